// The shallow-water exponentials of many channels in vector registers,
// built once per Highway target and dispatched at run time.

// Only the targets with fused multiply-add besides the baseline: exp and
// log of SSE4 and SSSE3 compute their polynomials without it and would
// give other last bits than AVX2 and AVX-512 on the same input.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSE4 | HWY_SSSE3)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fit/per_channel_shallow.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "fit/per_channel_shallow.h"

HWY_BEFORE_NAMESPACE();
namespace tavo {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// exp(x) with NaN kept (Highway's returns 0 for it); overflow to inf and
// underflow to 0 are already those of the C library.
HWY_INLINE V exp_v(D d, V x) { return hn::IfThenElse(hn::IsNaN(x), x, hn::Exp(d, x)); }

// ln(x) with the special values of the C library: Highway's is defined for
// positive finite x only.
HWY_INLINE V log_v(D d, V x) {
    const V inf = hn::Inf(d);
    V y = hn::Log(d, x);
    y = hn::IfThenElse(hn::Eq(x, inf), inf, y);
    y = hn::IfThenElse(hn::Eq(x, hn::Zero(d)), hn::Neg(inf), y);
    return hn::IfThenElse(hn::Or(hn::Lt(x, hn::Zero(d)), hn::IsNaN(x)), hn::NaN(d), y);
}

// Applies f to the vectors at 0, N, 2N, ... of n values; a last partial
// vector is copied into lane buffers, so every lane runs the same code.
// f(i, load, store) loads its inputs at i with load(p) and stores with
// store(v, p).
template <class F>
HWY_INLINE void over_lanes(int n, const F& f) {
    const D d;
    const int N = static_cast<int>(hn::Lanes(d));
    int i = 0;
    for (; i + N <= n; i += N)
        f([&](const double* p) { return hn::LoadU(d, p + i); },
          [&](V v, double* p) { hn::StoreU(v, d, p + i); });
    if (i == n) return;
    const int rest = n - i;
    f(
        [&](const double* p) {
            HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)] = {};
            for (int j = 0; j < rest; ++j) lanes[j] = p[i + j];
            return hn::Load(d, lanes);
        },
        [&](V v, double* p) {
            HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)];
            hn::Store(v, d, lanes);
            for (int j = 0; j < rest; ++j) p[i + j] = lanes[j];
        });
}

void ShallowColumnV(const ShallowColumn& c, int n) {
    const D d;
    const V one = hn::Set(d, 1.0);
    const V cW1 = hn::Set(d, c.cW1), cB1 = hn::Set(d, c.cB1);
    const V pathW = hn::Set(d, 1 + c.cW2 / c.mu_s), pathB = hn::Set(d, 1 + c.cB2 / c.mu_s);
    const V A1 = hn::Set(d, c.A1), A2 = hn::Set(d, c.A2), depth = hn::Set(d, c.d);
    over_lanes(n, [&](const auto& load, const auto& store) {
        const V log_1_omega_b = log_v(d, hn::Add(one, load(c.omega_b)));
        const V ab = load(c.ab);
        const V Ku_W = hn::Mul(hn::Mul(ab, exp_v(d, hn::Mul(cW1, log_1_omega_b))), pathW);
        const V Ku_B = hn::Mul(hn::Mul(ab, exp_v(d, hn::Mul(cB1, log_1_omega_b))), pathB);
        const V Kd = load(c.Kd);
        const V water = exp_v(d, hn::Mul(hn::Neg(hn::Add(Kd, Ku_W)), depth));
        const V bottom = exp_v(d, hn::Mul(hn::Neg(hn::Add(Kd, Ku_B)), depth));
        const V value = hn::Add(hn::Mul(load(c.R_deep), hn::Sub(one, hn::Mul(A1, water))),
                                hn::Mul(hn::Mul(A2, load(c.R_B)), bottom));
        store(Ku_W, c.Ku_W);
        store(Ku_B, c.Ku_B);
        store(value, c.value);
    });
}

void ExpOfValuesV(const double* x, double* out, int n) {
    const D d;
    over_lanes(n, [&](const auto& load, const auto& store) { store(exp_v(d, load(x)), out); });
}

void LogOfValuesV(const double* x, double* out, int n) {
    const D d;
    over_lanes(n, [&](const auto& load, const auto& store) { store(log_v(d, load(x)), out); });
}

}  // namespace HWY_NAMESPACE
}  // namespace tavo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavo {

HWY_EXPORT(ShallowColumnV);
HWY_EXPORT(ExpOfValuesV);
HWY_EXPORT(LogOfValuesV);

void shallow_column(const ShallowColumn& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(ShallowColumnV)(c, n);
}

void exp_of_values(const double* x, double* out, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(ExpOfValuesV)(x, out, n);
}

void log_of_values(const double* x, double* out, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(LogOfValuesV)(x, out, n);
}

std::vector<std::int64_t> shallow_column_targets() {
    std::vector<std::int64_t> targets;
    // The baseline target is left out where it lacks fused multiply-add.
    for (const std::int64_t t : hwy::SupportedAndGeneratedTargets())
        if (t & (HWY_AVX2 | HWY_AVX3 | HWY_AVX3_DL)) targets.push_back(t);
    return targets;
}

void use_shallow_column_target(std::int64_t target) { hwy::SetSupportedTargetsForTest(target); }

}  // namespace tavo
#endif  // HWY_ONCE
