// The shallow-water exponentials of many channels in vector registers,
// built once per Highway target and dispatched at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fit/per_channel_shallow.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <hwy/highway.h>

#include "fit/per_channel_shallow.h"
#include "model/conventions.h"
#include "platform/exact_math-inl.h"
#include "platform/partial_vectors-inl.h"

HWY_BEFORE_NAMESPACE();
namespace tavo {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// exp(x) with NaN kept (exp_of returns 0 for it); overflow to inf and
// underflow to 0 are already those of the C library.
template <class DT, class VT = hn::Vec<DT>>
HWY_INLINE VT exp_v(DT d, VT x) {
    return hn::IfThenElse(hn::IsNaN(x), x, exp_of(d, x));
}

// ln(x) with the special values of the C library: log_of is defined for
// positive finite x only.
template <class DT, class VT = hn::Vec<DT>>
HWY_INLINE VT log_v(DT d, VT x) {
    const VT inf = hn::Inf(d);
    VT y = log_of(d, x);
    y = hn::IfThenElse(hn::Eq(x, inf), inf, y);
    y = hn::IfThenElse(hn::Eq(x, hn::Zero(d)), hn::Neg(inf), y);
    return hn::IfThenElse(hn::Or(hn::Lt(x, hn::Zero(d)), hn::IsNaN(x)), hn::NaN(d), y);
}

// Applies f to the vectors at 0, N, 2N, ... of n values, the last one
// partial_vector. f(load, store, i, lanes) loads its inputs at i with
// load(p), stores with store(v, p), and is told the first value i and the
// values in use.
template <class F>
HWY_INLINE void over_lanes(int n, const F& f) {
    const D d;
    const int N = static_cast<int>(hn::Lanes(d));
    int i = 0;
    for (; i + N <= n; i += N)
        f([&](const double* p) { return hn::LoadU(d, p + i); },
          [&](V v, double* p) { hn::StoreU(v, d, p + i); }, i, N);
    if (i == n) return;
    partial_vector(d, static_cast<std::size_t>(i), static_cast<std::size_t>(n - i),
                   [&](const auto& load, const auto& store) { f(load, store, i, n - i); });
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
    // The last partial vector (the other lanes 0), so that every lane runs
    // the same code. A single channel (as the model function of one channel
    // has) fills every lane with its value instead, which is cheaper; the
    // lanes do not mix.
    const int rest = n - whole;
    if (rest == 1) {
        shallow_vector(
            c, [&](const double* p) { return hn::Set(d, p[whole]); },
            [&](V v, double* p) { p[whole] = hn::GetLane(v); });
        return;
    }
    partial_vector(d, static_cast<std::size_t>(whole), static_cast<std::size_t>(rest),
                   [&](const auto& load, const auto& store) { shallow_vector(c, load, store); });
}

HWY_INLINE V guard_divisor_v(D d, V x) {
    const V tiny = hn::Set(d, 1e-12);
    return hn::IfThenElse(hn::Lt(hn::Abs(x), tiny), tiny, x);
}

// The concentrations and coefficients of OpticsChannels in vector registers.
// A term whose concentration or coefficient is 0 adds +0 or -0 to a sum of
// finite spectra, which changes no bit of it: such terms are left out, and
// their spectra are not read.
struct OpticsTerms {
    V C[6];
    int classes = 0;  // the classes of a concentration other than 0, in order
    int class_index[6] = {};
    V C_Y, C_D, dT, X_bb_X, C_Mie;
    bool with_Y, with_D, with_dT, with_X, with_Mie;
    explicit OpticsTerms(const OpticsChannels& c) {
        const D d;
        for (int i = 0; i < 6; ++i) {
            if (c.C[i] == 0) continue;
            C[classes] = hn::Set(d, c.C[i]);
            class_index[classes++] = i;
        }
        C_Y = hn::Set(d, c.C_Y);
        C_D = hn::Set(d, c.C_D);
        dT = hn::Set(d, c.dT);
        X_bb_X = hn::Set(d, c.X_bb_X);
        C_Mie = hn::Set(d, c.C_Mie);
        with_Y = c.C_Y != 0;
        with_D = c.C_D != 0;
        with_dT = c.dT != 0;
        with_X = c.X_bb_X != 0;
        with_Mie = c.C_Mie != 0;
    }
};

// The backscattering and omega_b of a vector of channels.
struct BackscatteringLanes {
    V bb, omega_b;
};

// The optics of the channels that load gives, stored as OpticsChannels says;
// returns bb and omega_b (zeros without backscattering).
template <bool with_backscattering, bool over_a_bb, class Load, class Store>
HWY_INLINE BackscatteringLanes optics_vector(const OpticsChannels& c, const OpticsTerms& t, const Load& load, const Store& store) {
    const D d;
    V aPh = hn::Zero(d);
    for (int m = 0; m < t.classes; ++m) aPh = hn::Add(aPh, hn::Mul(t.C[m], load(c.aP[t.class_index[m]])));
    store(aPh, c.aPh);
    V a = aPh;
    if (t.with_Y) a = hn::Add(a, hn::Mul(t.C_Y, load(c.aY)));
    if (t.with_D) a = hn::Add(a, hn::Mul(t.C_D, load(c.aD)));
    a = hn::Add(a, load(c.aW));
    if (t.with_dT) a = hn::Add(a, hn::Mul(t.dT, load(c.daW_dT)));
    store(a, c.a);
    if constexpr (!with_backscattering) return {hn::Zero(d), hn::Zero(d)};
    V bb = load(c.bbW);
    if (t.with_X) bb = hn::Add(bb, hn::Mul(t.X_bb_X, load(c.bX)));
    if (t.with_Mie) bb = hn::Add(bb, hn::Mul(t.C_Mie, load(c.bb_Mie)));
    store(bb, c.bb);
    const V omega = hn::Div(bb, guard_divisor_v(d, over_a_bb ? hn::Add(a, bb) : a));
    const V omega_b = hn::IfThenElse(hn::Gt(omega, hn::Set(d, 1.0)), hn::Set(d, 1.0), omega);
    store(omega_b, c.omega_b);
    return {bb, omega_b};
}

template <bool with_backscattering, bool over_a_bb>
HWY_INLINE void optics_lanes(const OpticsChannels& c, int n) {
    const OpticsTerms t(c);
    over_lanes(n, [&](const auto& load, const auto& store, int, int) {
        optics_vector<with_backscattering, over_a_bb>(c, t, load, store);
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

// The factor and the deep-water value of DeepChannels for omega_b w and
// backscattering bb; the factor stored, the value returned.
template <class Load, class Store>
HWY_INLINE V deep_vector(const DeepChannels& c, V w, V bb, const Load& load, const Store& store) {
    const D d;
    const V one = hn::Set(d, 1.0);
    // p1 (1 + p2 w + p3 w w + p4 w w w), the products from the left.
    const V cubic = hn::Add(hn::Add(hn::Add(one, hn::Mul(hn::Set(d, c.p[2]), w)), hn::Mul(hn::Mul(hn::Set(d, c.p[3]), w), w)),
                            hn::Mul(hn::Mul(hn::Mul(hn::Set(d, c.p[4]), w), w), w));
    V factor = hn::Mul(hn::Mul(hn::Mul(hn::Set(d, c.p[1]), cubic), hn::Set(d, c.path_1)), hn::Set(d, c.path_2));
    if (c.zero_without_bb) factor = hn::IfThenZeroElse(hn::Le(hn::Abs(bb), hn::Set(d, 1e-12)), factor);
    store(factor, c.factor);
    return hn::Add(hn::Mul(factor, w), hn::Mul(hn::Set(d, c.fluorescence_factor), load(c.fluorescence)));
}

void DeepChannelsV(const DeepChannels& c, int n) {
    over_lanes(n, [&](const auto& load, const auto& store, int, int) {
        const V w = load(c.omega_b);
        const V bb = c.zero_without_bb ? load(c.bb) : w;
        store(deep_vector(c, w, bb, load, store), c.value);
    });
}

// Rrs above the surface of DeepRrsChannels, with its surface and mixture,
// from the Rrs below the surface rrs of the channels that load gives.
template <class Load>
HWY_INLINE V above_vector(const DeepRrsChannels& c, V rrs, const Load& load) {
    const D d;
    const V one = hn::Set(d, 1.0);
    V Rrs = hn::Div(rrs, guard_divisor_v(d, hn::Sub(one, hn::Mul(hn::Set(d, c.rho_u_Q), rrs))));
    V R_surf = hn::Set(d, c.R_surf);
    if (c.surface_per_channel) {
        const V Ls = c.Ls ? load(c.Ls)
                          : hn::Add(hn::Add(hn::Mul(hn::Set(d, c.g_dd), load(c.Edd)),
                                            hn::Mul(hn::Set(d, c.g_dsr), load(c.Edsr))),
                                    hn::Mul(hn::Set(d, c.g_dsa), load(c.Edsa)));
        R_surf = hn::Div(hn::Mul(hn::Set(d, c.rho_L), Ls), guard_divisor_v(d, load(c.Ed)));
    }
    Rrs = hn::Add(hn::Mul(hn::Set(d, c.xi), Rrs), R_surf);
    if (c.mixture) {
        const V f_nw = hn::Set(d, c.f_nw);
        Rrs = hn::Add(hn::Mul(hn::Sub(one, f_nw), Rrs), hn::Div(hn::Mul(f_nw, load(c.R_nw)), hn::Set(d, pi)));
    }
    return Rrs;
}

// The weighted residual term of the model values y and the measured m.
HWY_INLINE V residual_term_vector(int res_mode, V y, V m, V w) {
    const D d;
    V term;
    if (res_mode == 0) {
        const V diff = hn::Sub(y, m);
        term = hn::Mul(diff, diff);
    } else if (res_mode == 1) {
        term = hn::Abs(hn::Sub(y, m));
    } else {
        const V tiny = hn::Set(d, 1e-12);
        m = hn::IfThenElse(hn::Le(hn::Abs(m), tiny), tiny, m);
        term = hn::Abs(hn::Sub(hn::Set(d, 1.0), hn::Div(y, m)));
    }
    return hn::Mul(w, term);
}

// The places of a vector's values among values that lie stride apart: the
// lanes j = 0 .. N - 1 of a vector at p are the values p[j stride]. They
// lie in a few vectors of adjacent values, p + offset[m] for m < count,
// each holding the lanes of lanes[m]: a table moves them from their places
// there to theirs (to_lanes), another back (to_values, the places of
// values[m]). A vector is so loaded and stored by whole loads, permutations
// and masked stores, without a memory access per lane; the values between
// are neither changed nor written. Every second and every fourth value are
// taken by halving (ConcatEven). S is the stride where it is known when
// compiled (so the count is, and the loops over the vectors unroll), 0
// where it is not.
template <int S>
struct StridedPlaces {
    using Indices = decltype(hn::SetTableIndices(D(), static_cast<const std::int64_t*>(nullptr)));
    static constexpr int most_lanes = HWY_MAX_BYTES / sizeof(double);
    // The vectors of adjacent values that a vector's lanes lie in: as many
    // as the stride, or one a lane where the stride exceeds the lanes.
    static constexpr int fixed_count = S == 0 ? 0 : std::min(S, static_cast<int>(hn::MaxLanes(D())));
    static constexpr bool halving = hn::MaxLanes(D()) >= 2 && (S == 2 || S == 4);
    int count = 0;
    std::ptrdiff_t offset[most_lanes] = {};
    Indices to_lanes[most_lanes], to_values[most_lanes];
    hn::Mask<D> lanes[most_lanes], values[most_lanes];

    explicit StridedPlaces(std::ptrdiff_t stride) {
        const D d;
        const hn::RebindToSigned<D> di;
        const std::ptrdiff_t N = static_cast<std::ptrdiff_t>(hn::Lanes(d));
        // Lane j lies in the vector of adjacent values from (j stride) / N N.
        for (std::ptrdiff_t j = 0; j < N; ++j) {
            const std::ptrdiff_t vector = j * stride / N * N;
            if (count == 0 || offset[count - 1] != vector) offset[count++] = vector;
        }
        for (int m = 0; m < count; ++m) {
            HWY_ALIGN std::int64_t lane_index[most_lanes] = {}, value_index[most_lanes] = {};
            HWY_ALIGN std::int64_t in_lanes[most_lanes] = {}, in_values[most_lanes] = {};
            for (std::ptrdiff_t j = 0; j < N; ++j) {
                const std::ptrdiff_t at = j * stride - offset[m];
                if (at < 0 || at >= N) continue;
                lane_index[j] = at;
                in_lanes[j] = 1;
                value_index[at] = j;
                in_values[at] = 1;
            }
            to_lanes[m] = hn::SetTableIndices(d, lane_index);
            to_values[m] = hn::SetTableIndices(d, value_index);
            lanes[m] = hn::RebindMask(d, hn::Ne(hn::Load(di, in_lanes), hn::Zero(di)));
            values[m] = hn::RebindMask(d, hn::Ne(hn::Load(di, in_values), hn::Zero(di)));
        }
    }
    int vectors() const { return fixed_count ? fixed_count : count; }
    // The vector of p[0], p[stride], ...; reads p[0] .. p[N stride - 1].
    HWY_INLINE V load(const double* p) const {
        const D d;
#if HWY_TARGET != HWY_SCALAR
        if constexpr (halving) {
            const std::size_t N = hn::Lanes(d);
            V v = hn::ConcatEven(d, hn::LoadU(d, p + N), hn::LoadU(d, p));
            if constexpr (S == 4)
                v = hn::ConcatEven(d, hn::ConcatEven(d, hn::LoadU(d, p + 3 * N), hn::LoadU(d, p + 2 * N)), v);
            return v;
        }
#endif
        V v = hn::TableLookupLanes(hn::LoadU(d, p + offset[0]), to_lanes[0]);
        for (int m = 1; m < vectors(); ++m)
            v = hn::IfThenElse(lanes[m], hn::TableLookupLanes(hn::LoadU(d, p + offset[m]), to_lanes[m]), v);
        return v;
    }
    // p[0], p[stride], ... := the lanes of v.
    HWY_INLINE void store(V v, double* p) const {
        const D d;
        for (int m = 0; m < vectors(); ++m)
            hn::BlendedStore(hn::TableLookupLanes(v, to_values[m]), values[m], d, p + offset[m]);
    }
};

// Applies f as over_lanes does to n values that lie stride apart in every
// array (value i at p[i stride]), the lanes of a vector loaded from their
// places and stored back to them by StridedPlaces<S>. The last vector goes
// through lane buffers (its other lanes 0), as its whole loads would reach
// beyond its last value. f(load, store, i, lanes, whole): whole false for
// that last vector. The values are those of adjacent channels in the same
// lanes, so every lane runs the operations it runs there.
template <int S, class F>
HWY_INLINE void over_strided_lanes(int n, int stride, const F& f) {
    const D d;
    const int N = static_cast<int>(hn::Lanes(d));
    constexpr int most_lanes = HWY_MAX_BYTES / sizeof(double);
    const StridedPlaces<S> places(stride);
    int i = 0;
    for (; i + N < n; i += N) {
        const std::ptrdiff_t at = std::ptrdiff_t{i} * stride;
        f([&](const double* p) { return places.load(p + at); },
          [&](V v, double* p) { places.store(v, p + at); }, i, N, true);
    }
    const int rest = n - i;
    f(
        [&](const double* p) {
            HWY_ALIGN double lanes[most_lanes] = {};
            for (int j = 0; j < rest; ++j) lanes[j] = p[std::ptrdiff_t{i + j} * stride];
            return hn::Load(d, lanes);
        },
        [&](V v, double* p) {
            HWY_ALIGN double lanes[most_lanes];
            hn::Store(v, d, lanes);
            for (int j = 0; j < rest; ++j) p[std::ptrdiff_t{i + j} * stride] = lanes[j];
        },
        i, rest, false);
}

// The channels of DeepRrsChannels side by side (stride 1), or apart with
// the stride S (0: the stride c.stride, not known when compiled).
template <bool over_a_bb, bool apart, int S = 0>
HWY_INLINE DeepRrsResidual deep_Rrs_lanes(const DeepRrsChannels& c, int n) {
    const D d;
    const int N = static_cast<int>(hn::Lanes(d));
    constexpr int most_lanes = HWY_MAX_BYTES / sizeof(double);
    constexpr int full_lanes = static_cast<int>(hn::MaxLanes(D()));
    const OpticsTerms t(c.optics);
    DeepRrsResidual result{c.sum_start, 0};
    // The fit pairs as pairs of values (measured, model) side by side; those
    // of channels apart are values 2 stride apart, from pairs (measured) and
    // from pairs + 1 (model).
    static_assert(sizeof(FitPair) == 2 * sizeof(double) && offsetof(FitPair, model) == sizeof(double));
    double* const pairs = reinterpret_cast<double*>(c.pairs);
    const int stride = apart ? c.stride : 1;
    std::optional<StridedPlaces<2 * S>> pair_places;
    if constexpr (apart) pair_places.emplace(2 * std::ptrdiff_t{stride});
    // The eight partial sums of the residual, N to a vector: the vector of
    // channels i .. i + N - 1 adds to the group (i / N) mod (8 / N).
    constexpr int partial_sums = static_cast<int>(std::tuple_size_v<ResidualPartialSums>);
    static_assert(full_lanes <= partial_sums && partial_sums % full_lanes == 0);
    const int groups = partial_sums / N;
    V partial[partial_sums];
    for (V& v : partial) v = hn::Zero(d);
    // whole: a vector of N channels whose loads may read all values from
    // its first channel's to the next vector's.
    auto channels = [&](const auto& load, const auto& store, int i, int lanes, bool whole) {
        const bool stored = i >= c.stored_first && i + lanes <= c.stored_first + c.stored_count;
        const BackscatteringLanes o = stored ? BackscatteringLanes{load(c.optics.bb), load(c.optics.omega_b)}
                                             : optics_vector<true, over_a_bb>(c.optics, t, load, store);
        V Rrs = deep_vector(c.deep, o.omega_b, o.bb, load, store);
        if (c.above) Rrs = above_vector(c, Rrs, load);
        V m;
        if (whole && !apart) {
            V old_model;
            hn::LoadInterleaved2(d, pairs + 2 * i, m, old_model);
            hn::StoreInterleaved2(m, Rrs, d, pairs + 2 * i);
        } else if (whole) {
            const std::ptrdiff_t at = 2 * std::ptrdiff_t{i} * stride;
            m = pair_places->load(pairs + at);
            pair_places->store(Rrs, pairs + at + 1);
        } else {
            HWY_ALIGN double model[most_lanes];
            HWY_ALIGN double meas[most_lanes] = {};
            hn::Store(Rrs, d, model);
            for (int j = 0; j < lanes; ++j) {
                FitPair& pair = c.pairs[std::ptrdiff_t{i + j} * stride];
                pair.model = model[j];
                meas[j] = pair.meas;
            }
            m = hn::Load(d, meas);
        }
        if (!c.weight) return;
        // A weight that is no number counts, as w != 0 counts it; the lanes
        // beyond lanes hold weight 0 and add nothing.
        const V w = load(c.weight);
        result.weighted += static_cast<int>(hn::CountTrue(d, hn::Not(hn::Eq(w, hn::Zero(d)))));
        V& sum = partial[(i / N) % groups];
        sum = hn::IfThenElse(hn::FirstN(d, static_cast<std::size_t>(lanes)),
                             hn::Add(sum, residual_term_vector(c.res_mode, Rrs, m, w)), sum);
    };
    if constexpr (apart) {
        over_strided_lanes<S>(n, stride, channels);
    } else {
        over_lanes(n, [&](const auto& load, const auto& store, int i, int lanes) {
            channels(load, store, i, lanes, lanes == N);
        });
    }
    ResidualPartialSums sums{};
    for (int g = 0; g < groups; ++g) hn::StoreU(partial[g], d, sums.data() + g * N);
    result.sum = residual_of_partial_sums(c.sum_start, sums);
    return result;
}

// The strides of the grids a little finer than the fit step (2 to 4) are
// each compiled for their own, so that the loops over a vector's places
// unroll; any other counts the places when called.
template <bool over_a_bb>
HWY_INLINE DeepRrsResidual deep_Rrs_of_stride(const DeepRrsChannels& c, int n) {
    switch (c.stride) {
        case 2: return deep_Rrs_lanes<over_a_bb, true, 2>(c, n);
        case 3: return deep_Rrs_lanes<over_a_bb, true, 3>(c, n);
        case 4: return deep_Rrs_lanes<over_a_bb, true, 4>(c, n);
        default:
            return c.stride > 1 ? deep_Rrs_lanes<over_a_bb, true>(c, n) : deep_Rrs_lanes<over_a_bb, false>(c, n);
    }
}

// Flattened, so that the body of a vector is one loop without calls.
[[gnu::flatten]] DeepRrsResidual DeepRrsChannelsV(const DeepRrsChannels& c, int n) {
    return c.optics.omega_over_a_bb ? deep_Rrs_of_stride<true>(c, n) : deep_Rrs_of_stride<false>(c, n);
}

// Applies f to the vectors of the n values from 0, the last one a narrow
// partial vector. f(dt, load, store) with dt the tag of the vectors.
template <class F>
HWY_INLINE void over_narrowing(int n, const F& f) {
    over_narrowing_lanes(D(), static_cast<std::size_t>(n),
                         [&](auto dt, std::size_t, const auto& load, const auto& store) { f(dt, load, store); });
}

void ExpOfValuesV(const double* x, double* out, int n) {
    over_narrowing(n, [&](auto d, const auto& load, const auto& store) { store(exp_v(d, load(x)), out); });
}

void LogOfValuesV(const double* x, double* out, int n) {
    over_narrowing(n, [&](auto d, const auto& load, const auto& store) { store(log_v(d, load(x)), out); });
}

void DownwellingAttenuationV(const AttenuationChannels& c, int n) {
    over_narrowing(n, [&](auto d, const auto& load, const auto& store) {
        store(hn::Div(hn::Mul(hn::Set(d, c.ld), hn::Add(load(c.a), load(c.bb))), hn::Set(d, c.mu)), c.K);
    });
}

void UpwellingRadianceAttenuationV(const AttenuationChannels& c, int n) {
    over_narrowing(n, [&](auto d, const auto& load, const auto& store) {
        const auto power = exp_v(d, hn::Mul(hn::Set(d, c.c1), log_v(d, hn::Add(hn::Set(d, 1.0), load(c.omega_b)))));
        store(hn::Mul(hn::Mul(hn::Div(hn::Add(load(c.a), load(c.bb)), hn::Set(d, c.mu)), power), hn::Set(d, c.path)),
              c.K);
    });
}

void EmissionDepthFactorV(const double* Kd, double z, double zB, bool above, double* out, int n) {
    over_narrowing(n, [&](auto d, const auto& load, const auto& store) {
        const auto minus_K = hn::Neg(load(Kd));
        const auto bottom = exp_v(d, hn::Mul(minus_K, hn::Set(d, zB)));
        const auto top = above ? hn::Set(d, 1.0) : exp_v(d, hn::Mul(minus_K, hn::Set(d, z)));
        store(hn::Abs(hn::Sub(top, bottom)), out);
    });
}

void IrradianceChannelsV(const IrradianceChannels& channels, int n) {
    // A copy that the stores cannot reach: its pointers stay in registers.
    const IrradianceChannels c = channels;
    over_narrowing(n, [&](auto d, const auto& load, const auto& store) {
        const auto one = hn::Set(d, 1.0);
        const auto f_ds = hn::Set(d, c.f_ds);
        auto guard = [&](auto x) {
            const auto tiny = hn::Set(d, model_tiny);
            return hn::IfThenElse(hn::Lt(hn::Abs(x), tiny), tiny, x);
        };
        auto Edd = load(c.Edd), Edsr = load(c.Edsr), Edsa = load(c.Edsa);
        if (c.below) {
            // At the surface exp(-Kds 0) is 1 for a finite Kds, else the NaN of -Kds 0.
            const auto Kds = load(c.Kds);
            const auto way_down = hn::IfThenElse(hn::IsFinite(Kds), one, hn::Mul(hn::Neg(Kds), hn::Zero(d)));
            const auto t = hn::Mul(way_down, hn::Sub(one, hn::Set(d, c.rho_ds)));
            Edsr = hn::Mul(Edsr, t);
            Edsa = hn::Mul(Edsa, t);
        }
        // The ratio of direct to diffuse light below the surface.
        const auto T_as = load(c.T_as);
        const auto numerator = hn::Mul(hn::Mul(hn::Mul(hn::Mul(f_ds, hn::Set(d, 2.0)), load(c.T_r)), T_as),
                                       hn::Sub(one, hn::Set(d, c.rho_dd)));
        const auto scattered = hn::Mul(hn::Mul(hn::Mul(hn::Set(d, 2.0), load(c.T_r_15)), hn::Sub(one, T_as)),
                                       hn::Set(d, c.F_a));
        const auto denominator = hn::Mul(hn::Mul(f_ds, hn::Add(hn::Sub(one, load(c.T_r_095)), scattered)),
                                         hn::Sub(one, hn::Set(d, c.rho_ds)));
        const auto r = hn::Div(numerator, guard(denominator));
        if (c.two_parts) {
            Edd = hn::Mul(Edd, hn::Set(d, c.f_dd));
            Edsr = hn::Mul(Edsr, f_ds);
            Edsa = hn::Mul(Edsa, f_ds);
        }
        // Below the surface the upwelling light that the surface reflects back down.
        const auto diffuse = hn::Add(Edsr, Edsa);
        const auto reflected =
            c.below ? hn::Mul(hn::Mul(hn::Mul(hn::Mul(f_ds, hn::Set(d, c.rho_u)), load(c.R)), hn::Add(r, one)), diffuse)
                    : hn::Zero(d);
        const auto Eds = hn::Add(diffuse, reflected);
        store(hn::Div(Edd, guard(Eds)), c.r_d_out);
        store(Edd, c.Edd_out);
        store(Eds, c.Eds_out);
        store(Edsr, c.Edsr_out);
        store(Edsa, c.Edsa_out);
        store(hn::Add(Edd, Eds), c.Ed_out);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace tavo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavo {

HWY_EXPORT(ShallowChannelsV);
HWY_EXPORT(OpticsChannelsV);
HWY_EXPORT(DeepChannelsV);
HWY_EXPORT(DeepRrsChannelsV);
HWY_EXPORT(ExpOfValuesV);
HWY_EXPORT(LogOfValuesV);
HWY_EXPORT(DownwellingAttenuationV);
HWY_EXPORT(UpwellingRadianceAttenuationV);
HWY_EXPORT(EmissionDepthFactorV);
HWY_EXPORT(IrradianceChannelsV);

void shallow_channels(const ShallowChannels& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(ShallowChannelsV)(c, n);
}

void optics_channels(const OpticsChannels& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(OpticsChannelsV)(c, n);
}

void deep_channels(const DeepChannels& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(DeepChannelsV)(c, n);
}

DeepRrsResidual deep_Rrs_channels(const DeepRrsChannels& c, int n) {
    if (n <= 0) return {c.sum_start, 0};
    return HWY_DYNAMIC_DISPATCH(DeepRrsChannelsV)(c, n);
}

void exp_of_values(const double* x, double* out, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(ExpOfValuesV)(x, out, n);
}

void log_of_values(const double* x, double* out, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(LogOfValuesV)(x, out, n);
}

void downwelling_attenuation(const AttenuationChannels& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(DownwellingAttenuationV)(c, n);
}

void upwelling_radiance_attenuation(const AttenuationChannels& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(UpwellingRadianceAttenuationV)(c, n);
}

void emission_depth_factor(const double* Kd, double z, double zB, bool above, double* out, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(EmissionDepthFactorV)(Kd, z, zB, above, out, n);
}

void irradiance_channels(const IrradianceChannels& c, int n) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(IrradianceChannelsV)(c, n);
}

}  // namespace tavo
#endif  // HWY_ONCE
