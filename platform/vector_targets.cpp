// The entry points of Highway's library that the vector kernels call: which
// instruction sets this processor and its operating system support, the
// chosen target, the override the target tests use, and the end of a failed
// check; and the limit that TAVO_VECTOR_TARGET sets on the targets.
//
// Linking Highway's shared library for them costs every start of the program
// about 14 ms of processor time on this class of machine: its static
// initialisers calibrate the benchmark timer, which the program never uses.
// A single run takes about 30 ms in all, so the detection is done here
// instead, with the same groups of CPU features per target as Highway's.

#include "platform/vector_targets.h"

#include <hwy/targets.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace hwy {
namespace {

constinit ChosenTarget chosen_target;
// 0: no override; else the targets the next dispatch may choose from.
constinit std::atomic<std::int64_t> targets_for_test{0};

#if HWY_ARCH_X86

struct CpuidWords {
    std::uint32_t a = 0, b = 0, c = 0, d = 0;
};

CpuidWords cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
    CpuidWords w;
    __cpuid_count(leaf, subleaf, w.a, w.b, w.c, w.d);
    return w;
}

bool all_bits(std::uint32_t word, std::uint32_t bits) { return (word & bits) == bits; }

constexpr std::uint32_t bit(int n) { return std::uint32_t{1} << n; }

// The state components the operating system saves on a context switch.
std::uint64_t saved_state_components() {
    std::uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (std::uint64_t{hi} << 32) | lo;
}

std::int64_t detect_targets() {
    std::int64_t targets = HWY_SCALAR | HWY_EMU128;
    const std::uint32_t max_leaf = __get_cpuid_max(0, nullptr);
    if (max_leaf < 1) return targets;
    const CpuidWords l1 = cpuid(1, 0);
    const CpuidWords l7 = max_leaf >= 7 ? cpuid(7, 0) : CpuidWords{};
    const std::uint32_t max_ext = __get_cpuid_max(0x80000000u, nullptr);
    const CpuidWords e1 = max_ext >= 0x80000001u ? cpuid(0x80000001u, 0) : CpuidWords{};

    // SSE, SSE2; SSE3, SSSE3.
    const bool ssse3 = all_bits(l1.d, bit(25) | bit(26)) && all_bits(l1.c, bit(0) | bit(9));
    // SSE4.1, SSE4.2, PCLMULQDQ, AES.
    const bool sse4 = ssse3 && all_bits(l1.c, bit(19) | bit(20) | bit(1) | bit(25));
    // AVX, FMA, F16C, MOVBE; AVX2, BMI1, BMI2; LZCNT.
    const bool avx2 = sse4 && all_bits(l1.c, bit(28) | bit(12) | bit(29) | bit(22)) &&
                      all_bits(l7.b, bit(5) | bit(3) | bit(8)) && all_bits(e1.c, bit(5));
    // AVX-512 F, DQ, BW, VL.
    const bool avx3 = avx2 && all_bits(l7.b, bit(16) | bit(17) | bit(30) | bit(31));
    // VBMI, VBMI2, GFNI, VAES, VPCLMULQDQ, VNNI, BITALG, VPOPCNTDQ.
    const bool avx3_dl =
        avx3 && all_bits(l7.c, bit(1) | bit(6) | bit(8) | bit(9) | bit(10) | bit(11) | bit(12) | bit(14));

    // The vector registers are usable only where the system saves them:
    // XMM and YMM for AVX, the mask and ZMM registers besides for AVX-512.
    const bool osxsave = all_bits(l1.c, bit(27));
    const std::uint64_t saved = osxsave ? saved_state_components() : 0;
    const bool ymm_saved = (saved & 0x6) == 0x6;
    const bool zmm_saved = (saved & 0xE6) == 0xE6;

    if (ssse3) targets |= HWY_SSSE3;
    if (sse4) targets |= HWY_SSE4;
    if (avx2 && ymm_saved) targets |= HWY_AVX2;
    if (avx3 && zmm_saved) targets |= HWY_AVX3;
    if (avx3_dl && zmm_saved) targets |= HWY_AVX3_DL;
    return targets;
}

#else

std::int64_t detect_targets() { return HWY_STATIC_TARGET | HWY_SCALAR | HWY_EMU128; }

#endif

// The targets TAVO_VECTOR_TARGET leaves, read once. A value that cannot be
// followed ends the program with status 2: a run on another instruction set
// than the one asked for would prove nothing.
std::int64_t target_limit() {
    static const std::int64_t limit = [] {
        const char* value = std::getenv("TAVO_VECTOR_TARGET");
        try {
            return tavo::limit_vector_targets(value && *value ? std::optional<std::string>(value) : std::nullopt,
                                              detect_targets());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ERROR: %s\n", e.what());
            std::exit(2);
        }
    }();
    return limit;
}

// Read at the start of every program with vector routines, so that a wrong
// value ends it before it has done anything, not at its first fit.
[[maybe_unused]] const std::int64_t limit_at_start = target_limit();

}  // namespace

HWY_DLLEXPORT ChosenTarget& GetChosenTarget() { return chosen_target; }

HWY_DLLEXPORT std::int64_t SupportedTargets() {
    std::int64_t targets = targets_for_test.load();
    if (targets == 0) targets = detect_targets();
    targets &= target_limit();
    return targets == 0 ? HWY_STATIC_TARGET : targets;
}

// What a failed check of Highway's own ends in (its debug builds check, for
// instance, that a permutation's indices lie within the vector): the
// message on stderr, then the end of the program.
HWY_DLLEXPORT HWY_NORETURN void HWY_FORMAT(3, 4) Abort(const char* file, int line, const char* format, ...) {
    std::fprintf(stderr, "Abort at %s:%d: ", file, line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

HWY_DLLEXPORT void SetSupportedTargetsForTest(std::int64_t targets) {
    targets_for_test.store(targets);
    // The next dispatch chooses again.
    chosen_target.DeInit();
}

}  // namespace hwy

namespace tavo {
namespace {

// A name of TAVO_VECTOR_TARGET and the Highway targets it stands for.
struct VectorTargetName {
    const char* name;
    std::int64_t targets;
};

// Best first. AVX-512 covers both of Highway's AVX-512 targets; sse2 is the
// portable form of the vector routines, built for the x86-64 baseline.
constexpr VectorTargetName vector_target_table[] = {
    {"avx512", HWY_AVX3_DL | HWY_AVX3}, {"avx2", HWY_AVX2},  {"sse4", HWY_SSE4},
    {"ssse3", HWY_SSSE3},               {"sse2", HWY_EMU128 | HWY_SCALAR},
};

// The lowest bit of a set of targets: Highway numbers better targets lower.
std::int64_t best_of(std::int64_t targets) { return targets & -targets; }

}  // namespace

std::int64_t limit_vector_targets(const std::optional<std::string>& value, std::int64_t available) {
    if (!value) return ~std::int64_t{0};
    for (const VectorTargetName& row : vector_target_table) {
        if (*value != row.name) continue;
        if ((available & row.targets) == 0)
            throw std::runtime_error("TAVO_VECTOR_TARGET = \"" + *value +
                                     "\" names an instruction set that this processor cannot run; it runs " +
                                     vector_target_names(available));
        // That target and every one below it.
        return ~(best_of(row.targets) - 1);
    }
    throw std::runtime_error("TAVO_VECTOR_TARGET = \"" + *value +
                             "\" names no instruction set of the vector routines; this processor runs " +
                             vector_target_names(available));
}

std::int64_t processor_vector_targets() { return hwy::detect_targets(); }

std::string vector_target_names(std::int64_t targets) {
    std::string names;
    for (const VectorTargetName& row : vector_target_table) {
        if ((targets & row.targets) == 0) continue;
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

std::string dispatched_vector_target() {
    return vector_target_names(best_of(hwy::SupportedTargets() & HWY_TARGETS));
}

std::vector<std::int64_t> dispatchable_vector_targets() {
    std::vector<std::int64_t> targets;
    // Whatever target a test chose last: these are the process's own.
    for (std::int64_t left = hwy::detect_targets() & hwy::target_limit() & HWY_TARGETS; left != 0;
         left &= left - 1)
        targets.push_back(best_of(left));
    return targets;
}

void dispatch_vector_target(std::int64_t target) { hwy::SetSupportedTargetsForTest(target); }

}  // namespace tavo
