// The fused multiply-add of the vector routines on every instruction set:
// the correctly rounded m x + a of the C library's fma, bit for bit, where
// the instruction set has the instruction and where it is emulated.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tests/platform/exact_math_test.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "platform/exact_math-inl.h"

HWY_BEFORE_NAMESPACE();
namespace tavo {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// out[j] := fused_mul_add(m[j], x[j], a[j]); n a multiple of every vector's lanes.
void FusedMulAddV(const double* m, const double* x, const double* a, double* out, std::size_t n) {
    const hn::ScalableTag<double> d;
    for (std::size_t i = 0; i < n; i += hn::Lanes(d))
        hn::StoreU(fused_mul_add(hn::LoadU(d, m + i), hn::LoadU(d, x + i), hn::LoadU(d, a + i)), d, out + i);
}

}  // namespace HWY_NAMESPACE
}  // namespace tavo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/vector_targets.h"

namespace tavo {
HWY_EXPORT(FusedMulAddV);
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ExactMath, FusedMultiplyAddIsTheCorrectlyRoundedOneOnEveryTarget) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Triple {
        double m, x, a;
    };
    std::vector<Triple> t = {
        // The exact sum lies just below a midpoint that the low parts,
        // rounded to nearest, would reach: 1 + 2^-52 + 2^-53 - 2^-111
        // gives 1 + 2^-52 (a product and a sum give 1 + 2^-51).
        {1 - 0x1p-29, 0x1p-53 * (1 + 0x1p-29), 1 + 0x1p-52},
        {-(1 - 0x1p-29), 0x1p-53 * (1 + 0x1p-29), -(1 + 0x1p-52)},
        // Cancellation to the product's low part, and exact zeros.
        {1 + 0x1p-30, 1 - 0x1p-30, -1.0},
        {3.0, 1.0 / 3.0, -1.0},
        {0.0, 5.0, -0.0},
        {-0.0, 5.0, 0.0},
        // The special values and the ends of the range.
        {inf, 2.0, 1.0},
        {0.0, inf, 1.0},
        {2.0, 3.0, -inf},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0},
        {0x1p1000, 0x1p20, -0x1p1020},
        {0x1p-600, 0x1p-500, 0x1p-1074},
        {1e300, 1e10, 1.0},
        {1.5e-300, 1e-10, 1e-310},
    };
    // Operands like those of the polynomials of exp and log, of every sign.
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    const auto uniform = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * 0x1p-53;
    };
    for (int i = 0; i < 200000; ++i) {
        const double scale = std::ldexp(1.0, static_cast<int>(uniform() * 120) - 60);
        t.push_back({(uniform() - 0.5) * scale, uniform() - 0.5, (uniform() - 0.5) * scale * (i % 3 ? 1 : 1e-8)});
    }
    while (t.size() % 8) t.push_back({1, 1, 1});
    std::vector<double> m, x, a;
    for (const Triple& v : t) {
        m.push_back(v.m);
        x.push_back(v.x);
        a.push_back(v.a);
    }
    const test::EachVectorTarget each;
    std::vector<double> out(t.size());
    for (const std::int64_t target : each.targets()) {
        const std::string name = each.use(target);
        HWY_DYNAMIC_DISPATCH(FusedMulAddV)(m.data(), x.data(), a.data(), out.data(), t.size());
        int differing = 0;
        for (std::size_t i = 0; i < t.size() && differing < 5; ++i) {
            const double want = std::fma(m[i], x[i], a[i]);
            if (same_bits(out[i], want) || (std::isnan(out[i]) && std::isnan(want))) continue;
            ++differing;
            ADD_FAILURE() << name << ": " << m[i] << " * " << x[i] << " + " << a[i] << " = " << out[i]
                          << ", fma " << want;
        }
    }
}

}  // namespace
}  // namespace tavo

#endif  // HWY_ONCE
