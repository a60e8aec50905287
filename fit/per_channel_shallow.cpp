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

#include <algorithm>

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

// Channels per block of the stages: their intermediate values stay in the
// level-1 cache between the stages. A multiple of every vector width.
constexpr int block_channels = 256;

// The stages of shallow_channels on m channels from b (m a multiple of the
// vector width, at most block_channels).
HWY_INLINE void shallow_block(const ShallowChannels& c, int b, int m) {
    const D d;
    const int N = static_cast<int>(hn::Lanes(d));
    HWY_ALIGN double log_1_omega_b[block_channels];
    HWY_ALIGN double ab[block_channels];
    const V one = hn::Set(d, 1.0);
    // Stage 1: the attenuations of the path and ln(1 + omega_b).
    {
        const V ld = hn::Set(d, c.ld), mu_s = hn::Set(d, c.mu_s), mu_v = hn::Set(d, c.mu_v);
        for (int j = 0; j < m; j += N) {
            const V apb = hn::Add(hn::LoadU(d, c.a + b + j), hn::LoadU(d, c.bb + b + j));
            hn::StoreU(hn::Div(hn::Mul(ld, apb), mu_s), d, c.Kd + b + j);
            hn::Store(hn::Div(apb, mu_v), d, ab + j);
            hn::Store(log_v(d, hn::Add(one, hn::LoadU(d, c.omega_b + b + j))), d, log_1_omega_b + j);
        }
    }
    // Stage 2: the upwelling attenuations.
    {
        const V cW1 = hn::Set(d, c.cW1), cB1 = hn::Set(d, c.cB1);
        const V pathW = hn::Set(d, 1 + c.cW2 / c.mu_s), pathB = hn::Set(d, 1 + c.cB2 / c.mu_s);
        for (int j = 0; j < m; j += N) {
            const V l = hn::Load(d, log_1_omega_b + j);
            const V path = hn::Load(d, ab + j);
            hn::StoreU(hn::Mul(hn::Mul(path, exp_v(d, hn::Mul(cW1, l))), pathW), d, c.Ku_W + b + j);
            hn::StoreU(hn::Mul(hn::Mul(path, exp_v(d, hn::Mul(cB1, l))), pathB), d, c.Ku_B + b + j);
        }
    }
    // Stage 3: the bottom reflectance and the reflectance of the column.
    {
        const V A1 = hn::Set(d, c.A1), A2 = hn::Set(d, c.A2), depth = hn::Set(d, c.d);
        V w[6];
        for (int i = 0; i < 6; ++i) w[i] = hn::Set(d, c.albedo_weight[i]);
        for (int j = 0; j < m; j += N) {
            const int at = b + j;
            V R_B = hn::Zero(d);
            for (int i = 0; i < 6; ++i) R_B = hn::Add(R_B, hn::Mul(w[i], hn::LoadU(d, c.albedo[i] + at)));
            const V Kd = hn::LoadU(d, c.Kd + at);
            const V water = exp_v(d, hn::Mul(hn::Neg(hn::Add(Kd, hn::LoadU(d, c.Ku_W + at))), depth));
            const V bottom = exp_v(d, hn::Mul(hn::Neg(hn::Add(Kd, hn::LoadU(d, c.Ku_B + at))), depth));
            const V value = hn::Add(hn::Mul(hn::LoadU(d, c.R_deep + at), hn::Sub(one, hn::Mul(A1, water))),
                                    hn::Mul(hn::Mul(A2, R_B), bottom));
            hn::StoreU(value, d, c.value + at);
        }
    }
}

// The same operations on the vector of channels that load(p) gives from
// each array p, in one pass without stage buffers: for a few channels
// alone (the last partial vector, a single channel), where the latency of
// one vector counts rather than the throughput of many.
template <class Load, class Store>
HWY_INLINE void shallow_vector(const ShallowChannels& c, const Load& load, const Store& store) {
    const D d;
    const V one = hn::Set(d, 1.0);
    const V apb = hn::Add(load(c.a), load(c.bb));
    const V Kd = hn::Div(hn::Mul(hn::Set(d, c.ld), apb), hn::Set(d, c.mu_s));
    const V ab = hn::Div(apb, hn::Set(d, c.mu_v));
    const V l = log_v(d, hn::Add(one, load(c.omega_b)));
    const V Ku_W = hn::Mul(hn::Mul(ab, exp_v(d, hn::Mul(hn::Set(d, c.cW1), l))), hn::Set(d, 1 + c.cW2 / c.mu_s));
    const V Ku_B = hn::Mul(hn::Mul(ab, exp_v(d, hn::Mul(hn::Set(d, c.cB1), l))), hn::Set(d, 1 + c.cB2 / c.mu_s));
    V R_B = hn::Zero(d);
    for (int i = 0; i < 6; ++i) R_B = hn::Add(R_B, hn::Mul(hn::Set(d, c.albedo_weight[i]), load(c.albedo[i])));
    const V depth = hn::Set(d, c.d);
    const V water = exp_v(d, hn::Mul(hn::Neg(hn::Add(Kd, Ku_W)), depth));
    const V bottom = exp_v(d, hn::Mul(hn::Neg(hn::Add(Kd, Ku_B)), depth));
    const V value = hn::Add(hn::Mul(load(c.R_deep), hn::Sub(one, hn::Mul(hn::Set(d, c.A1), water))),
                            hn::Mul(hn::Mul(hn::Set(d, c.A2), R_B), bottom));
    store(Kd, c.Kd);
    store(Ku_W, c.Ku_W);
    store(Ku_B, c.Ku_B);
    store(value, c.value);
}

void ShallowChannelsV(const ShallowChannels& c, int n) {
    const D d;
    const int N = static_cast<int>(hn::Lanes(d));
    const int whole = n - n % N;
    for (int b = 0; b < whole; b += block_channels) shallow_block(c, b, std::min(block_channels, whole - b));
    if (whole == n) return;
    // The last partial vector: its channels copied into lane buffers (the
    // other lanes 0), so that every lane runs the same code. A single
    // channel (as the model function of one channel has) fills every lane
    // with its value instead, which is cheaper; the lanes do not mix.
    const int rest = n - whole;
    if (rest == 1) {
        shallow_vector(
            c, [&](const double* p) { return hn::Set(d, p[whole]); },
            [&](V v, double* p) { p[whole] = hn::GetLane(v); });
        return;
    }
    shallow_vector(
        c,
        [&](const double* p) {
            HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)] = {};
            for (int j = 0; j < rest; ++j) lanes[j] = p[whole + j];
            return hn::Load(d, lanes);
        },
        [&](V v, double* p) {
            HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)];
            hn::Store(v, d, lanes);
            for (int j = 0; j < rest; ++j) p[whole + j] = lanes[j];
        });
}

HWY_INLINE V guard_divisor_v(D d, V x) {
    const V tiny = hn::Set(d, 1e-12);
    return hn::IfThenElse(hn::Lt(hn::Abs(x), tiny), tiny, x);
}

template <bool with_backscattering, bool over_a_bb>
HWY_INLINE void optics_lanes(const OpticsChannels& c, int n) {
    const D d;
    V C[6];
    for (int i = 0; i < 6; ++i) C[i] = hn::Set(d, c.C[i]);
    const V C_Y = hn::Set(d, c.C_Y), C_D = hn::Set(d, c.C_D), dT = hn::Set(d, c.dT);
    const V X_bb_X = hn::Set(d, c.X_bb_X), C_Mie = hn::Set(d, c.C_Mie), one = hn::Set(d, 1.0);
    over_lanes(n, [&](const auto& load, const auto& store) {
        V aPh = hn::Zero(d);
        for (int i = 0; i < 6; ++i) aPh = hn::Add(aPh, hn::Mul(C[i], load(c.aP[i])));
        store(aPh, c.aPh);
        const V constituents =
            hn::Add(hn::Add(aPh, hn::Mul(C_Y, load(c.aY))), hn::Mul(C_D, load(c.aD)));
        const V a = hn::Add(hn::Add(constituents, load(c.aW)), hn::Mul(dT, load(c.daW_dT)));
        store(a, c.a);
        if constexpr (with_backscattering) {
            const V bb = hn::Add(hn::Add(load(c.bbW), hn::Mul(X_bb_X, load(c.bX))),
                                 hn::Mul(C_Mie, load(c.bb_Mie)));
            store(bb, c.bb);
            const V omega = hn::Div(bb, guard_divisor_v(d, over_a_bb ? hn::Add(a, bb) : a));
            store(hn::IfThenElse(hn::Gt(omega, one), one, omega), c.omega_b);
        }
    });
}

void OpticsChannelsV(const OpticsChannels& c, int n) {
    if (!c.bb)
        optics_lanes<false, true>(c, n);
    else if (c.omega_over_a_bb)
        optics_lanes<true, true>(c, n);
    else
        optics_lanes<true, false>(c, n);
}

void DeepChannelsV(const DeepChannels& c, int n) {
    const D d;
    const V one = hn::Set(d, 1.0), p1 = hn::Set(d, c.p[1]), p2 = hn::Set(d, c.p[2]),
            p3 = hn::Set(d, c.p[3]), p4 = hn::Set(d, c.p[4]);
    const V path_1 = hn::Set(d, c.path_1), path_2 = hn::Set(d, c.path_2);
    const V q = hn::Set(d, c.fluorescence_factor), tiny = hn::Set(d, 1e-12);
    over_lanes(n, [&](const auto& load, const auto& store) {
        const V w = load(c.omega_b);
        // p1 (1 + p2 w + p3 w w + p4 w w w), the products from the left.
        const V cubic = hn::Add(hn::Add(hn::Add(one, hn::Mul(p2, w)), hn::Mul(hn::Mul(p3, w), w)),
                                hn::Mul(hn::Mul(hn::Mul(p4, w), w), w));
        V factor = hn::Mul(hn::Mul(hn::Mul(p1, cubic), path_1), path_2);
        if (c.zero_without_bb)
            factor = hn::IfThenZeroElse(hn::Le(hn::Abs(load(c.bb)), tiny), factor);
        store(factor, c.factor);
        store(hn::Add(hn::Mul(factor, w), hn::Mul(q, load(c.fluorescence))), c.value);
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

HWY_EXPORT(ShallowChannelsV);
HWY_EXPORT(OpticsChannelsV);
HWY_EXPORT(DeepChannelsV);
HWY_EXPORT(ExpOfValuesV);
HWY_EXPORT(LogOfValuesV);

void shallow_channels(const ShallowChannels& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(ShallowChannelsV)(c, n);
}

void optics_channels(const OpticsChannels& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(OpticsChannelsV)(c, n);
}

void deep_channels(const DeepChannels& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(DeepChannelsV)(c, n);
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
