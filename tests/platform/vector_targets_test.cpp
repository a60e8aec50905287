// The targets the vector kernels may dispatch to, checked against the
// compiler's own, independent reading of the processor's features.

#include "platform/vector_targets.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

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

    const std::int64_t targets = tavo::processor_vector_targets();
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

// TAVO_VECTOR_TARGET on processors of each kind: a name leaves its target
// and every one below it; an unknown name, or one the processor cannot
// run, is refused with the names it runs.
TEST(VectorTargets, TheLimitLeavesTheNamedSetAndThoseBelowIt) {
    const std::int64_t baseline = HWY_EMU128 | HWY_SCALAR;
    const std::int64_t sse4_only = HWY_SSE4 | HWY_SSSE3 | baseline;
    const std::int64_t avx2_only = HWY_AVX2 | sse4_only;
    const std::int64_t avx512 = HWY_AVX3 | avx2_only;
    struct Case {
        std::optional<std::string> value;
        std::int64_t available;
        std::int64_t left;  // available & limit
        std::string error;  // "" when the value is taken
    };
    const Case cases[] = {
        {std::nullopt, avx512, avx512, ""},
        {"avx512", avx512, avx512, ""},
        {"avx512", avx512 | HWY_AVX3_DL, avx512 | HWY_AVX3_DL, ""},
        {"avx2", avx512, avx2_only, ""},
        {"avx2", avx2_only, avx2_only, ""},
        {"sse4", avx512, sse4_only, ""},
        {"ssse3", avx2_only, HWY_SSSE3 | baseline, ""},
        {"sse2", avx512, baseline, ""},
        {"sse2", baseline, baseline, ""},
        {"avx512", avx2_only, 0,
         "TAVO_VECTOR_TARGET = \"avx512\" names an instruction set that this processor cannot run; it runs avx2, "
         "sse4, ssse3, sse2"},
        {"avx2", sse4_only, 0,
         "TAVO_VECTOR_TARGET = \"avx2\" names an instruction set that this processor cannot run; it runs sse4, "
         "ssse3, sse2"},
        {"AVX2", avx512, 0,
         "TAVO_VECTOR_TARGET = \"AVX2\" names no instruction set of the vector routines; this processor runs "
         "avx512, avx2, sse4, ssse3, sse2"},
        {"avx3", avx2_only, 0,
         "TAVO_VECTOR_TARGET = \"avx3\" names no instruction set of the vector routines; this processor runs "
         "avx2, sse4, ssse3, sse2"},
        {"sse4 ", avx512, 0,
         "TAVO_VECTOR_TARGET = \"sse4 \" names no instruction set of the vector routines; this processor runs "
         "avx512, avx2, sse4, ssse3, sse2"},
    };
    for (const Case& c : cases) {
        const std::string what = (c.value ? *c.value : "unset") + " on " + tavo::vector_target_names(c.available);
        if (c.error.empty()) {
            EXPECT_EQ(tavo::limit_vector_targets(c.value, c.available) & c.available, c.left) << what;
            continue;
        }
        try {
            tavo::limit_vector_targets(c.value, c.available);
            ADD_FAILURE() << what << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << what;
        }
    }
}

// The limit of this process holds for every dispatch: what it may use is
// what the processor runs below the limit, and the dispatch takes the best.
TEST(VectorTargets, TheDispatchTakesTheBestTargetTheLimitLeaves) {
    const std::int64_t processor = tavo::processor_vector_targets();
    const char* value = std::getenv("TAVO_VECTOR_TARGET");
    const std::int64_t left =
        processor & tavo::limit_vector_targets(value && *value ? std::optional<std::string>(value) : std::nullopt,
                                               processor);
    EXPECT_EQ(hwy::SupportedTargets(), left);
    const auto targets = tavo::dispatchable_vector_targets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(tavo::dispatched_vector_target(), tavo::vector_target_names(targets.front()));
    for (const std::int64_t t : targets) EXPECT_NE(t & left, 0) << tavo::vector_target_names(t);
    // A test that picks one target sees it alone, and the list stays that of the process.
    tavo::dispatch_vector_target(targets.back());
    EXPECT_EQ(tavo::dispatched_vector_target(), tavo::vector_target_names(targets.back()));
    EXPECT_EQ(tavo::dispatchable_vector_targets(), targets);
    tavo::dispatch_vector_target(0);
    EXPECT_EQ(tavo::dispatched_vector_target(), tavo::vector_target_names(targets.front()));
}

}  // namespace
