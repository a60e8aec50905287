// The targets the vector kernels may dispatch to, checked against the
// compiler's own, independent reading of the processor's features.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>

namespace {

#if HWY_ARCH_X86
TEST(VectorTargets, EachTargetIsReportedExactlyWhenTheProcessorHasAllItsFeatures) {
    __builtin_cpu_init();
    const bool ssse3 = __builtin_cpu_supports("sse2") && __builtin_cpu_supports("sse3") &&
                       __builtin_cpu_supports("ssse3");
    const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("movbe") && __builtin_cpu_supports("abm");
    const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    const bool avx3_dl = avx3 && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                         __builtin_cpu_supports("gfni") && __builtin_cpu_supports("vaes") &&
                         __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512vnni") &&
                         __builtin_cpu_supports("avx512bitalg") && __builtin_cpu_supports("avx512vpopcntdq");

    const std::int64_t targets = hwy::SupportedTargets();
    EXPECT_EQ((targets & HWY_SSSE3) != 0, ssse3);
    EXPECT_EQ((targets & HWY_SSE4) != 0, sse4);
    EXPECT_EQ((targets & HWY_AVX2) != 0, avx2);
    EXPECT_EQ((targets & HWY_AVX3) != 0, avx3);
    EXPECT_EQ((targets & HWY_AVX3_DL) != 0, avx3_dl);
    // The fallbacks, and the target the program was compiled for, which runs here.
    EXPECT_EQ(targets & (HWY_SCALAR | HWY_EMU128 | HWY_STATIC_TARGET), HWY_SCALAR | HWY_EMU128 | HWY_STATIC_TARGET);
}
#endif

TEST(VectorTargets, AnOverrideHoldsUntilItIsCleared) {
    const std::int64_t detected = hwy::SupportedTargets();
    hwy::GetChosenTarget().Update(detected);
    hwy::SetSupportedTargetsForTest(HWY_EMU128);
    EXPECT_EQ(hwy::SupportedTargets(), HWY_EMU128);
    // The choice is made again at the next dispatch.
    EXPECT_FALSE(hwy::GetChosenTarget().IsInitialized());
    hwy::SetSupportedTargetsForTest(0);
    EXPECT_EQ(hwy::SupportedTargets(), detected);
}

}  // namespace
