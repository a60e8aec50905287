// The emission sums and the Chebyshev series of the fluorescence in vector
// registers, built once per Highway target and dispatched at run time. Every
// lane performs the same correctly rounded operations (divisions, products
// and sums; the exponential and the logarithm by exp_of and log_of, whose
// multiply-adds are fused on every target) in the same order on every
// target, so every target gives the same bits.
//
// The sums are bound by the divider: four terms a/x + b/y + c/z + d/w are
// added as one quotient ((a y + b x) z w + (c w + d z) x y) / (x y z w),
// whose rounding errors are bounded by those of the four quotients (a few
// units in the last place of the sum), at a quarter of the divisions. The
// products stay far from overflow and underflow only where every term
// lies within pairing_limit; elsewhere every term is its own quotient.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "model/fluorescence.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include "model/fluorescence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include <hwy/highway.h>

#include "core/scope_guard.h"
#include "model/atmosphere.h"
#include "model/attenuation.h"
#include "model/conventions.h"
#include "model/iop.h"
#include "model/spectrum_utils.h"
#include "platform/exact_math-inl.h"
#include "platform/partial_vectors-inl.h"

#ifndef TAVO_FLUORESCENCE_BASIS_TERMS
#define TAVO_FLUORESCENCE_BASIS_TERMS
namespace tavo {
// The channels of a fluorescence basis for a trial vector: pointers at the
// first channel, the sums of the varied classes with their concentrations.
struct BasisTerms {
    double fluo = 0;
    const double* fixed = nullptr;
    std::array<const double*, 6> sums{};
    std::array<double, 6> C{};
    int classes = 0;
    const double *band = nullptr, *depth = nullptr, *Ed = nullptr;
    // Outside the emission band: band * depth, and that over the guarded Ed.
    const double *Lf_factor = nullptr, *Rrs_factor = nullptr;
    double *Lf = nullptr, *Rrs = nullptr;
};
}  // namespace tavo
#endif

HWY_BEFORE_NAMESPACE();
namespace tavo {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// At most eight lanes: the node sums keep eight partial sums on every target.
using D = hn::CappedTag<double, 8>;
using V = hn::Vec<D>;
constexpr std::size_t max_lanes = 8;

// Terms within these bounds may be added four to a quotient.
constexpr double pairing_limit = 1e60;

// a1/x1 + a2/x2 + a3/x3 + a4/x4 as one quotient.
template <class VT>
HWY_INLINE VT four_terms(VT a1, VT x1, VT a2, VT x2, VT a3, VT x3, VT a4, VT x4) {
    const VT x12 = hn::Mul(x1, x2), x34 = hn::Mul(x3, x4);
    const VT num = hn::Add(hn::Mul(hn::Add(hn::Mul(a1, x2), hn::Mul(a2, x1)), x34),
                          hn::Mul(hn::Add(hn::Mul(a3, x4), hn::Mul(a4, x3)), x12));
    return hn::Div(num, hn::Mul(x12, x34));
}

template <class DT, class VT = hn::Vec<DT>>
HWY_INLINE VT guard_divisor_v(DT d, VT x) {
    const VT tiny = hn::Set(d, model_tiny);
    return hn::IfThenElse(hn::Lt(hn::Abs(x), tiny), tiny, x);
}

// out[j] := exp(a + b * x[j]) for j < count, by exp_of.
void ExpOfLineV(double a, double b, const double* x, std::size_t count, double* out) {
    over_narrowing_lanes(D(), count, [&](auto d, std::size_t, const auto& load, const auto& store) {
        store(exp_of(d, hn::Add(hn::Set(d, a), hn::Mul(hn::Set(d, b), load(x)))), out);
    });
}

// out[j] := clamp((ln(u[j] + c) - mid) / half, -1, 1) for j < count, by
// log_of; every u[j] + c positive and finite.
void ScaledLogV(const double* u, double c, double mid, double half, std::size_t count, double* out) {
    over_narrowing_lanes(D(), count, [&](auto d, std::size_t, const auto& load, const auto& store) {
        // The padding lanes of a last partial vector take ln c.
        const auto one = hn::Set(d, 1.0);
        const auto w = hn::Add(load(u), hn::Set(d, c));
        const auto x = hn::Div(hn::Sub(log_of(d, w), hn::Set(d, mid)), hn::Set(d, half));
        store(hn::Min(hn::Max(x, hn::Neg(one)), one), out);
    });
}

// What the emission sums of A, K and u may take: out[0] is 1 when every
// K[n] is positive and finite and every A[n] and u[j] finite (the series),
// else 0; out[1] is 1 when every A[n], K[n] and u[j] lies within
// pairing_limit in size and every A[n] that is not 0 above its reciprocal
// (four terms to a quotient neither overflow nor underflow), else 0;
// out[2] the least K, out[3] and out[4] the least and the greatest u (with
// a NaN among them, any value: neither flag is then 1). Both flags follow
// from the least and greatest values and whether a NaN occurs; minima and
// maxima are exact, so the order of the scan changes nothing.
void SumRangesV(const double* A, const double* K, std::size_t P, const double* u, std::size_t count,
                double* out) {
    const D d;
    const std::size_t N = hn::Lanes(d);
    constexpr double inf = std::numeric_limits<double>::infinity();
    const V v_inf = hn::Set(d, inf);
    auto nan = hn::FirstN(d, 0);  // no lane yet
    // The greatest |A|, the least |A| that is not 0, the least and greatest K and u.
    V a_hi = hn::Zero(d), a_lo = v_inf, k_lo = v_inf, k_hi = hn::Neg(v_inf), lo = v_inf, hi = hn::Neg(v_inf);
    std::size_t n = 0;
    for (; n + N <= P; n += N) {
        const V a = hn::Abs(hn::LoadU(d, A + n)), k = hn::LoadU(d, K + n);
        nan = hn::Or(nan, hn::Or(hn::IsNaN(a), hn::IsNaN(k)));
        a_hi = hn::Max(a_hi, a);
        a_lo = hn::Min(a_lo, hn::IfThenElse(hn::Eq(a, hn::Zero(d)), v_inf, a));
        k_lo = hn::Min(k_lo, k);
        k_hi = hn::Max(k_hi, k);
    }
    std::size_t j = 0;
    for (; j + N <= count; j += N) {
        const V x = hn::LoadU(d, u + j);
        nan = hn::Or(nan, hn::IsNaN(x));
        lo = hn::Min(lo, x);
        hi = hn::Max(hi, x);
    }
    bool any_nan = !hn::AllFalse(d, nan);
    double A_hi = hn::GetLane(hn::MaxOfLanes(d, a_hi)), A_lo = hn::GetLane(hn::MinOfLanes(d, a_lo)),
           K_lo = hn::GetLane(hn::MinOfLanes(d, k_lo)), K_hi = hn::GetLane(hn::MaxOfLanes(d, k_hi)),
           u_lo = hn::GetLane(hn::MinOfLanes(d, lo)), u_hi = hn::GetLane(hn::MaxOfLanes(d, hi));
    for (; n < P; ++n) {
        const double a = std::fabs(A[n]), k = K[n];
        any_nan = any_nan || std::isnan(a) || std::isnan(k);
        A_hi = a > A_hi ? a : A_hi;
        A_lo = a != 0 && a < A_lo ? a : A_lo;
        K_lo = k < K_lo ? k : K_lo;
        K_hi = k > K_hi ? k : K_hi;
    }
    for (; j < count; ++j) {
        const double x = u[j];
        any_nan = any_nan || std::isnan(x);
        u_lo = x < u_lo ? x : u_lo;
        u_hi = u_hi < x ? x : u_hi;
    }
    const bool series = !any_nan && K_lo > 0 && K_hi < inf && A_hi < inf && u_lo > -inf && u_hi < inf;
    const bool paired = !any_nan && A_hi <= pairing_limit && A_lo >= 1 / pairing_limit &&
                        K_lo >= -pairing_limit && K_hi <= pairing_limit && u_lo >= -pairing_limit &&
                        u_hi <= pairing_limit;
    out[0] = series ? 1.0 : 0.0;
    out[1] = paired ? 1.0 : 0.0;
    out[2] = K_lo;
    out[3] = u_lo;
    out[4] = u_hi;
}

// S[j] += A[n] / guard(K[n] + kuW[j]) over n in increasing order, each
// channel's sum in a register across all n; with paired four terms to a
// quotient (n = 4m .. 4m + 3), the last P mod 4 one by one. Without guarded
// the caller has found every divisor beyond the guard's reach.
void AddEmissionSumsV(const double* A, const double* K, std::size_t P, const double* kuW,
                      std::size_t count, bool paired, bool guarded, double* S) {
    const std::size_t quads = paired ? P / 4 * 4 : 0;
    over_narrowing_lanes(D(), count, [&](auto d, std::size_t, const auto& load, const auto& store) {
        const auto u = load(kuW);
        auto sum = load(S);
        auto divisor = [&](std::size_t n) {
            const auto x = hn::Add(hn::Set(d, K[n]), u);
            return guarded ? guard_divisor_v(d, x) : x;
        };
        for (std::size_t n = 0; n < quads; n += 4)
            sum = hn::Add(sum, four_terms(hn::Set(d, A[n]), divisor(n), hn::Set(d, A[n + 1]), divisor(n + 1),
                                          hn::Set(d, A[n + 2]), divisor(n + 2), hn::Set(d, A[n + 3]),
                                          divisor(n + 3)));
        for (std::size_t n = quads; n < P; ++n)
            sum = hn::Add(sum, hn::Div(hn::Set(d, A[n]), divisor(n)));
        store(sum, S);
    });
}

// out[q] := sum over n < P of A[n] / ((K[n] - c) + t[q]) for the Q nodes
// t[0 .. Q - 1] side by side, each term loaded once for all of them: eight
// partial sums, the l-th of the terms n = l mod 8, added four to a quotient
// in blocks of 32 terms (lane l taking n, n + 8, n + 16, n + 24 of a
// block), then one by one in the blocks of eight that remain, then added up
// as ((0 + 1) + (2 + 3)) + ((4 + 5) + (6 + 7)), then the terms beyond the
// last multiple of eight, their quotients made side by side and added in
// increasing n. Every divisor positive and every term within pairing_limit.
template <std::size_t Q>
HWY_INLINE void node_sums_of(const double* A, const double* K, double c, std::size_t P, const double* t,
                             double* out) {
    const D d;
    const V vc = hn::Set(d, c);
    const std::size_t N = hn::Lanes(d);
    constexpr std::size_t block = 4 * max_lanes;
    const std::size_t blocks = P / block * block;
    const std::size_t full = P / max_lanes * max_lanes;
    V tq[Q];
    for (std::size_t i = 0; i < Q; ++i) tq[i] = hn::Set(d, t[i]);
    HWY_ALIGN double acc[Q][max_lanes];
    for (std::size_t g = 0; g < max_lanes; g += N) {
        V a[Q];
        for (std::size_t i = 0; i < Q; ++i) a[i] = hn::Zero(d);
        auto at = [&](const double* p, std::size_t n) { return hn::LoadU(d, p + n + g); };
        auto shifted = [&](std::size_t n) { return hn::Sub(at(K, n), vc); };
        for (std::size_t n = 0; n < blocks; n += block) {
            const V w0 = at(A, n), w1 = at(A, n + max_lanes), w2 = at(A, n + 2 * max_lanes),
                    w3 = at(A, n + 3 * max_lanes);
            const V k0 = shifted(n), k1 = shifted(n + max_lanes), k2 = shifted(n + 2 * max_lanes),
                    k3 = shifted(n + 3 * max_lanes);
            for (std::size_t i = 0; i < Q; ++i)
                a[i] = hn::Add(a[i], four_terms(w0, hn::Add(k0, tq[i]), w1, hn::Add(k1, tq[i]), w2,
                                                hn::Add(k2, tq[i]), w3, hn::Add(k3, tq[i])));
        }
        for (std::size_t n = blocks; n < full; n += max_lanes) {
            const V w = at(A, n), k = shifted(n);
            for (std::size_t i = 0; i < Q; ++i) a[i] = hn::Add(a[i], hn::Div(w, hn::Add(k, tq[i])));
        }
        for (std::size_t i = 0; i < Q; ++i) hn::Store(a[i], d, acc[i] + g);
    }
    // The quotients of the terms beyond the last multiple of eight.
    const std::size_t rest = P - full;
    HWY_ALIGN double quotients[Q][max_lanes];
    for (std::size_t g = 0; g < rest; g += N)
        partial_vector(d, full + g, std::min(N, rest - g), [&](const auto& load, const auto&) {
            const V w = load(A), k = hn::Sub(load(K), vc);
            for (std::size_t i = 0; i < Q; ++i) hn::Store(hn::Div(w, hn::Add(k, tq[i])), d, quotients[i] + g);
        });
    for (std::size_t i = 0; i < Q; ++i) {
        double r = 0;
        for (std::size_t j = 0; j < rest; ++j) r += quotients[i][j];
        const double* c = acc[i];
        out[i] = ((c[0] + c[1]) + (c[2] + c[3])) + ((c[4] + c[5]) + (c[6] + c[7])) + r;
    }
}

// The node sums of T nodes, four at a time: the terms' loads serve them all
// while the divisions of one node wait for their operands.
void NodeSumsV(const double* A, const double* K, double c, std::size_t P, const double* t, std::size_t T,
               double* out) {
    std::size_t q = 0;
    for (; q + 4 <= T; q += 4) node_sums_of<4>(A, K, c, P, t + q, out + q);
    if (q + 2 <= T) {
        node_sums_of<2>(A, K, c, P, t + q, out + q);
        q += 2;
    }
    if (q < T) node_sums_of<1>(A, K, c, P, t + q, out + q);
}

// a[k] += sum over i = 1 .. n-1 of values[i] * M[i][k] for k < row, in
// increasing i; M holds rows of row values, row a multiple of eight.
void CosineSumsV(const double* values, int n, const double* M, std::size_t row, double* a) {
    const D d;
    const std::size_t N = hn::Lanes(d);
    for (std::size_t k = 0; k < row; k += N) {
        V acc = hn::LoadU(d, a + k);
        for (int i = 1; i < n; ++i)
            acc = hn::Add(acc, hn::Mul(hn::Set(d, values[i]),
                                       hn::LoadU(d, M + static_cast<std::size_t>(i) * row + k)));
        hn::StoreU(acc, d, a + k);
    }
}

// Chebyshev series sum over k = 0..n of c[k] T_k(x[j]) for every j < count
// (Clenshaw's recurrence). Each recurrence is a chain of dependent steps,
// so four vectors of channels go through it side by side.
void ChebyshevValuesV(const double* c, int n, const double* x, std::size_t count, double* out) {
    const D d;
    const std::size_t N = hn::Lanes(d);
    constexpr std::size_t group = 4;
    const V two = hn::Set(d, 2.0);
    std::size_t i = 0;
    for (; i + group * N <= count; i += group * N) {
        V xs[group], two_x[group], b1[group], b2[group];
        for (std::size_t g = 0; g < group; ++g) {
            xs[g] = hn::LoadU(d, x + i + g * N);
            two_x[g] = hn::Mul(two, xs[g]);
            b1[g] = hn::Zero(d);
            b2[g] = hn::Zero(d);
        }
        for (int k = n; k >= 1; --k) {
            const V ck = hn::Set(d, c[k]);
            for (std::size_t g = 0; g < group; ++g) {
                const V b = hn::Sub(hn::Add(ck, hn::Mul(two_x[g], b1[g])), b2[g]);
                b2[g] = b1[g];
                b1[g] = b;
            }
        }
        for (std::size_t g = 0; g < group; ++g)
            hn::StoreU(hn::Sub(hn::Add(hn::Set(d, c[0]), hn::Mul(xs[g], b1[g])), b2[g]), d, out + i + g * N);
    }
    const double* const x_rest = x + i;
    double* const out_rest = out + i;
    over_narrowing_lanes(
        D(), count - i, [&](auto dt, std::size_t, const auto& load, const auto& store) {
            const auto xs = load(x_rest);
            const auto two_x = hn::Mul(hn::Set(dt, 2.0), xs);
            auto b1 = hn::Zero(dt), b2 = hn::Zero(dt);
            for (int k = n; k >= 1; --k) {
                const auto b = hn::Sub(hn::Add(hn::Set(dt, c[k]), hn::Mul(two_x, b1)), b2);
                b2 = b1;
                b1 = b;
            }
            store(hn::Sub(hn::Add(hn::Set(dt, c[0]), hn::Mul(xs, b1)), b2), out_rest);
        });
}

// Lf[j] := ((fluo * band[j]) * depth[j]) * S[j] with S[j] = fixed[j] +
// C[0] * sums[0][j] + ... over the classes given, and Rrs[j] := Lf[j] /
// guard(Ed[j]), for j < count.
// S = fixed + C[0] * sums[0] + ... of the channels that load gives.
template <class DT, class Load>
HWY_INLINE hn::Vec<DT> basis_sum_v(DT d, const BasisTerms& b, const Load& load) {
    auto S = load(b.fixed);
    for (int m = 0; m < b.classes; ++m) S = hn::Add(S, hn::Mul(hn::Set(d, b.C[m]), load(b.sums[m])));
    return S;
}

void ApplyBasisV(const BasisTerms& terms, std::size_t count) {
    // A copy that the stores cannot reach: its pointers stay in registers.
    const BasisTerms b = terms;
    over_narrowing_lanes(D(), count, [&](auto d, std::size_t, const auto& load, const auto& store) {
        const auto S = basis_sum_v(d, b, load);
        const auto Lf = hn::Mul(hn::Mul(hn::Mul(hn::Set(d, b.fluo), load(b.band)), load(b.depth)), S);
        store(Lf, b.Lf);
        store(hn::Div(Lf, guard_divisor_v(d, load(b.Ed))), b.Rrs);
    });
}

// The same outside the emission band from the kept factors: Lf[j] := (fluo
// * S[j]) * Lf_factor[j] and Rrs[j] := (fluo * S[j]) * Rrs_factor[j].
void ApplyKeptFactorsV(const BasisTerms& terms, std::size_t count) {
    const BasisTerms b = terms;
    over_narrowing_lanes(D(), count, [&](auto d, std::size_t, const auto& load, const auto& store) {
        const auto emitted = hn::Mul(hn::Set(d, b.fluo), basis_sum_v(d, b, load));
        store(hn::Mul(emitted, load(b.Lf_factor)), b.Lf);
        store(hn::Mul(emitted, load(b.Rrs_factor)), b.Rrs);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace tavo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavo {

HWY_EXPORT(AddEmissionSumsV);
HWY_EXPORT(NodeSumsV);
HWY_EXPORT(CosineSumsV);
HWY_EXPORT(ChebyshevValuesV);
HWY_EXPORT(ApplyBasisV);
HWY_EXPORT(ApplyKeptFactorsV);
HWY_EXPORT(ExpOfLineV);
HWY_EXPORT(ScaledLogV);
HWY_EXPORT(SumRangesV);

void add_emission_sums(std::span<const double> absorbed, std::span<const double> Kd_par,
                       const double* kuW, std::vector<double>& S) {
    if (S.empty() || Kd_par.empty()) return;
    const std::size_t P = std::min(absorbed.size(), Kd_par.size());
    std::array<double, 5> ranges{};
    HWY_DYNAMIC_DISPATCH(SumRangesV)(absorbed.data(), Kd_par.data(), P, kuW, S.size(), ranges.data());
    // Every divisor at least the least K plus the least u.
    const bool guarded = !(ranges[2] + ranges[3] >= model_tiny);
    HWY_DYNAMIC_DISPATCH(AddEmissionSumsV)(absorbed.data(), Kd_par.data(), P, kuW, S.size(), ranges[1] == 1.0,
                                           guarded, S.data());
}

void fluorescence_of_channels(double fluo, const double* band, const double* depth, const double* S,
                              const double* Ed, std::size_t count, double* Lf, double* Rrs) {
    if (count == 0) return;
    const BasisTerms b{.fluo = fluo, .fixed = S, .band = band, .depth = depth, .Ed = Ed, .Lf = Lf, .Rrs = Rrs};
    HWY_DYNAMIC_DISPATCH(ApplyBasisV)(b, count);
}

namespace {

// The degrees a series is tried at, each taking the nodes of the one
// before: base, 2 base and 4 base. Emission sums over an interval of v of a
// half width up to narrow_half (a band of some 150 nm) converge by degree
// 20; over wider ones, as of the whole grid, the series starts at 16.
struct SeriesLadder {
    int base = 0;
    // cos(pi m / (4 base)) for m = 0 .. 8 base - 1: the nodes and the cosine
    // transform of every degree index into it.
    std::vector<double> cosines;
    // The cosine transform of each degree as a matrix: row i, column k holds
    // cos(pi i k / n), the padding columns zero.
    std::array<std::vector<double>, 3> matrices;
    // cos(pi / (2 n)) of each degree: halfway between its two outermost nodes.
    std::array<double, 3> outer{};
    int max_degree() const { return 4 * base; }
    int level(int n) const { return n == base ? 0 : n == 2 * base ? 1 : 2; }
    const std::vector<double>& matrix(int n) const { return matrices[static_cast<std::size_t>(level(n))]; }
};
constexpr double narrow_half = 1.0;

// Row length of the cosine transform of degree n: its n + 1 coefficients
// padded to whole vectors.
std::size_t cosine_row(int n) { return (static_cast<std::size_t>(n) + 1 + 7) / 8 * 8; }

SeriesLadder make_ladder(int base) {
    SeriesLadder l;
    l.base = base;
    const int top = l.max_degree();
    l.cosines.resize(static_cast<std::size_t>(2 * top));
    for (int m = 0; m < 2 * top; ++m) l.cosines[static_cast<std::size_t>(m)] = std::cos(pi * m / top);
    for (int level = 0; level < 3; ++level) {
        const int degree = base << level;
        const int stride = top / degree;
        const std::size_t row = cosine_row(degree);
        l.outer[static_cast<std::size_t>(level)] = std::cos(pi / (2 * degree));
        std::vector<double>& m = l.matrices[static_cast<std::size_t>(level)];
        m.assign(row * static_cast<std::size_t>(degree + 1), 0.0);
        for (int i = 0; i <= degree; ++i)
            for (int k = 0; k <= degree; ++k)
                m[static_cast<std::size_t>(i) * row + static_cast<std::size_t>(k)] =
                    l.cosines[static_cast<std::size_t>((i * k) % (2 * degree) * stride)];
    }
    return l;
}

const SeriesLadder& ladder_for(double half) {
    static const SeriesLadder narrow = make_ladder(20), wide = make_ladder(16);
    return half <= narrow_half ? narrow : wide;
}

// The interval of v = ln(kuW + c) that the series spans, c the smallest
// attenuation of the sums.
struct SeriesInterval {
    double c = 0, mid = 0, half = 0;
};

// The interval of the channels' kuW; false where the series cannot serve:
// an attenuation not positive and finite, a divisor near the guard, or an
// interval of no width.
bool series_interval(std::span<const double> absorbed, std::span<const double> Kd_par,
                     const double* kuW, std::size_t count, SeriesInterval& out) {
    std::array<double, 5> ranges{};
    HWY_DYNAMIC_DISPATCH(SumRangesV)(absorbed.data(), Kd_par.data(), Kd_par.size(), kuW, count, ranges.data());
    // The node sums add four terms to a quotient.
    if (ranges[0] != 1.0 || ranges[1] != 1.0) return false;
    const double c = ranges[2], u_lo = ranges[3], u_hi = ranges[4];
    // Every divisor of the sums at least w_lo: far from the guard.
    if (!(u_lo + c > 1e-6)) return false;
    const double v_lo = std::log(u_lo + c);
    const double v_hi = std::log(u_hi + c);
    out.c = c;
    out.mid = 0.5 * (v_lo + v_hi);
    out.half = 0.5 * (v_hi - v_lo);
    return out.half > 1e-9;
}

// The scratch of one series, kept between the calls of a thread.
struct SeriesScratch {
    std::vector<double> values, fresh, nodes, coefficients, transform, x;
};

SeriesScratch& series_scratch() {
    thread_local SeriesScratch scratch;
    return scratch;
}

// values[i] at the node cos(pi i / n) of degree n: all of them at the base degree,
// else the odd ones, the even ones moved from the degree n / 2 before.
void node_values(std::span<const double> absorbed, std::span<const double> Kd_par, const SeriesInterval& iv,
                 const SeriesLadder& ladder, int n, SeriesScratch& w) {
    const auto& cosines = ladder.cosines;
    const int stride = ladder.max_degree() / n;  // table index of cos(pi / n)
    const int first = n == ladder.base ? 0 : 1, step = n == ladder.base ? 1 : 2;
    if (n > ladder.base)
        for (int i = n / 2; i >= 0; --i) w.values[static_cast<std::size_t>(2 * i)] = w.values[static_cast<std::size_t>(i)];
    w.nodes.clear();
    for (int i = first; i <= n; i += step) w.nodes.push_back(cosines[static_cast<std::size_t>(i * stride)]);
    HWY_DYNAMIC_DISPATCH(ExpOfLineV)(iv.mid, iv.half, w.nodes.data(), w.nodes.size(), w.nodes.data());
    w.fresh.resize(w.nodes.size());
    HWY_DYNAMIC_DISPATCH(NodeSumsV)(absorbed.data(), Kd_par.data(), iv.c, Kd_par.size(), w.nodes.data(),
                                    w.nodes.size(), w.fresh.data());
    for (std::size_t q = 0; q < w.nodes.size(); ++q)
        w.values[static_cast<std::size_t>(first + static_cast<int>(q) * step)] = w.fresh[q];
}

// The coefficients of the series of degree n through values[0..n] (a cosine
// transform, the first and last halved); true when it has converged: the
// last three terms together below 1e-14 of the smallest value, the terms
// beyond falling off faster still.
bool series_coefficients(const SeriesLadder& ladder, int n, SeriesScratch& w) {
    const auto& values = w.values;
    double smallest = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= n; ++i) smallest = std::min(smallest, std::fabs(values[static_cast<std::size_t>(i)]));
    const std::size_t row = cosine_row(n);
    w.transform.assign(row, 0.0);
    for (int k = 0; k <= n; ++k)
        w.transform[static_cast<std::size_t>(k)] =
            0.5 * (values[0] + (k % 2 == 0 ? 1 : -1) * values[static_cast<std::size_t>(n)]);
    HWY_DYNAMIC_DISPATCH(CosineSumsV)(values.data(), n, ladder.matrix(n).data(), row, w.transform.data());
    auto& a = w.coefficients;
    for (int k = 0; k <= n; ++k)
        a[static_cast<std::size_t>(k)] = (k == 0 || k == n ? 1.0 : 2.0) * w.transform[static_cast<std::size_t>(k)] / n;
    const double tail = std::fabs(a[static_cast<std::size_t>(n)]) + std::fabs(a[static_cast<std::size_t>(n - 1)]) +
                        std::fabs(a[static_cast<std::size_t>(n - 2)]);
    return tail <= 1e-14 * smallest;
}

// The coefficients' tail can be small by chance where they oscillate as
// they fall off: the series of degree n is also held against the sums
// themselves halfway between the two outermost nodes at either end, where
// an interpolation that has not converged strays most; true when both meet
// to 1e-13 of their value (the rounding of a series over a wide range of
// sums alone comes to some 5e-14 of the smallest).
bool series_meets_sums(std::span<const double> absorbed, std::span<const double> Kd_par, const SeriesInterval& iv,
                       const SeriesLadder& ladder, int n, SeriesScratch& w) {
    const double outer = ladder.outer[static_cast<std::size_t>(ladder.level(n))];
    const std::array<double, 2> x{outer, -outer};
    std::array<double, 2> t{}, sums{}, series{};
    HWY_DYNAMIC_DISPATCH(ExpOfLineV)(iv.mid, iv.half, x.data(), x.size(), t.data());
    HWY_DYNAMIC_DISPATCH(NodeSumsV)(absorbed.data(), Kd_par.data(), iv.c, Kd_par.size(), t.data(), t.size(),
                                    sums.data());
    HWY_DYNAMIC_DISPATCH(ChebyshevValuesV)(w.coefficients.data(), n, x.data(), x.size(), series.data());
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!(std::fabs(series[i] - sums[i]) <= 1e-13 * std::fabs(sums[i]))) return false;
    return true;
}

}  // namespace

bool interpolated_emission_sums(std::span<const double> absorbed,
                                std::span<const double> Kd_par, const double* kuW,
                                std::size_t count, std::vector<double>& S) {
    const std::size_t P = Kd_par.size();
    if (P == 0 || count == 0 || absorbed.size() != P) return false;
    // The cheapest series costs its node sums and, per channel, a logarithm
    // and the recurrence; below that the channel by channel sums are faster.
    auto cost = [&](int n) {
        return static_cast<double>(P) * (n + 1) + static_cast<double>(count) * (n + 40);
    };
    const double direct = static_cast<double>(P) * static_cast<double>(count);
    if (cost(16) >= direct) return false;
    SeriesInterval iv;
    if (!series_interval(absorbed, Kd_par, kuW, count, iv)) return false;
    const SeriesLadder& ladder = ladder_for(iv.half);
    const int max_degree = ladder.max_degree();

    // The sum at the node v is that of absorbed[n] / ((Kd_par[n] - c) + e^v).
    SeriesScratch& w = series_scratch();
    w.values.assign(max_degree + 1, 0.0);
    w.coefficients.assign(max_degree + 1, 0.0);
    for (int n = ladder.base; n <= max_degree; n *= 2) {
        if (cost(n) >= direct) return false;
        node_values(absorbed, Kd_par, iv, ladder, n, w);
        if (!series_coefficients(ladder, n, w) || !series_meets_sums(absorbed, Kd_par, iv, ladder, n, w)) continue;
        w.x.resize(count);
        HWY_DYNAMIC_DISPATCH(ScaledLogV)(kuW, iv.c, iv.mid, iv.half, count, w.x.data());
        S.resize(count);
        HWY_DYNAMIC_DISPATCH(ChebyshevValuesV)(w.coefficients.data(), n, w.x.data(), count, S.data());
        return true;
    }
    return false;
}

void emission_sums(std::span<const double> absorbed, std::span<const double> Kd_par,
                   const double* kuW, std::size_t count, std::vector<double>& S) {
    if (interpolated_emission_sums(absorbed, Kd_par, kuW, count, S)) return;
    S.assign(count, 0.0);
    add_emission_sums(absorbed, Kd_par, kuW, S);
}

void Fluorescence::calc_Ed0minus(double depth) {
    State& s = s_;
    // The irradiance below the surface: first just beneath it, then at depth.
    const ScopedSetting<bool> below(s.mode.fl_above, false);
    const ScopedSetting<double> sensor_depth(s.params.z.fw, 0.0);
    Atmosphere atm{s};
    atm.calc_Ed();
    *s.spectra.spec_Ed0 = *s.spectra.spec_Ed;
    finish_spectrum(*s.spectra.spec_Ed0,
                    "Downwelling irradiance just beneath water surface (mW m^-2 nm^-1)");
    s.params.z.fw = depth;
    atm.calc_Ed();
}

void Fluorescence::absorbed_light(const std::array<double, 6>& C, std::vector<double>& Kd_par,
                                  std::vector<double>& absorbed) const {
    const State& s = s_;
    const auto& lambda = s.spectra.spec_lambda->y;
    const auto& Kd = s.spectra.spec_Kd->y;
    // Light absorbed by phytoplankton on each absorption channel of the PAR
    // range, weighted by wavelength (photons) and channel width; it does not
    // depend on the emission channel and is computed once.
    for (int i = 1; i <= s.run.N_channels - 1; ++i) {
        if (lambda[i] < s.model_options.PAR_min || lambda[i] > s.model_options.PAR_max) continue;
        double a_ph = 0;
        for (int m = 0; m < 6; ++m) a_ph += C[m] * s.spectra.spec_aP[m]->y[i];
        Kd_par.push_back(Kd[i]);
        absorbed.push_back(a_ph * s.spectra.spec_Ed0->y[i] * lambda[i] * (lambda[i + 1] - lambda[i]));
    }
}

void Fluorescence::calc_Lu_fluo(double fluo, double z, double zB, double C0, double C1, double C2,
                                double C3, double C4, double C5) {
    State& s = s_;
    calc_Ed0minus(z);
    // The emitted light travels up with the attenuation of this water: a
    // stored attenuation (of the previous spectrum of a series, or of the
    // start-up) would give this spectrum the fluorescence of another water.
    InherentOptics{s}.calc_omega_b();
    Attenuation{s}.calc_KuW_L();
    if (!s.spectra.spec_Kd->sim) Attenuation{s}.calc_K();

    const int N = s.run.N_channels;
    const auto& lambda = s.spectra.spec_lambda->y;
    const auto& Kd = s.spectra.spec_Kd->y;

    std::vector<double> Kd_par;
    std::vector<double> absorbed;
    absorbed_light({C0, C1, C2, C3, C4, C5}, Kd_par, absorbed);

    // Excitation at depth and emission travel down and up: S_j is the sum of
    // absorbed(i) / (Kd(i) + k_uW(j)) over the absorption channels i, from
    // the series in k_uW where it converges (to 1e-14 of the sums, far below
    // the digits written), else channel by channel.
    std::vector<double> S;
    emission_sums(absorbed, Kd_par, &s.spectra.spec_KuW_L->y[1], static_cast<std::size_t>(std::max(N, 0)),
                  S);

    constexpr double four_pi = 12.566370614359172;
    for (int j = 1; j <= N; ++j) {
        const double D = s.mode.fl_above ? std::fabs(1 - std::exp(-Kd[j] * zB))
                                    : std::fabs(std::exp(-Kd[j] * z) - std::exp(-Kd[j] * zB));
        s.spectra.spec_Lf->y[j] = fluo * gauss(lambda[j] - s.model_options.chl_0, s.model_options.chl_sig, 1) *
                                  fluo_factor / (four_pi * lambda[j]) * D * S[j - 1];
    }
    finish_spectrum(*s.spectra.spec_Lf,
                    "Chl-a fluorescence component of upwelling radiance (mW m^-2 nm^-1 sr^-1)");
}

void Fluorescence::calc_fluo_basis(FluorescenceBasis& basis, double z,
                                   const std::array<double, 6>& C,
                                   const std::array<bool, 6>& varied) {
    State& s = s_;
    basis.valid = false;
    const int N = std::max(s.run.N_channels, 0);
    const auto& lambda = s.spectra.spec_lambda->y;
    basis.z = z;
    basis.above = s.mode.fl_above;
    basis.varied = varied;
    basis.band.assign(N, 0.0);
    basis.Kd.assign(s.spectra.spec_Kd->y.begin() + 1, s.spectra.spec_Kd->y.begin() + 1 + N);
    basis.Ed.assign(s.spectra.spec_Ed->y.begin() + 1, s.spectra.spec_Ed->y.begin() + 1 + N);
    constexpr double four_pi = 12.566370614359172;
    for (int j = 1; j <= N; ++j)
        basis.band[j - 1] =
            gauss(lambda[j] - s.model_options.chl_0, s.model_options.chl_sig, 1) * fluo_factor / (four_pi * lambda[j]);

    // One emission sum per varied class for a unit concentration, and one of
    // the fixed classes at their concentrations.
    std::array<double, 6> fixed{};
    bool any_fixed = false;
    for (int m = 0; m < 6; ++m) {
        basis.fixed_C[m] = varied[m] ? 0.0 : C[m];
        fixed[m] = basis.fixed_C[m];
        any_fixed = any_fixed || fixed[m] != 0;
    }
    // The absorbing channels of the PAR range, as the sums take them.
    basis.par_channels.clear();
    for (int i = 1; i <= N - 1; ++i)
        if (lambda[i] >= s.model_options.PAR_min && lambda[i] <= s.model_options.PAR_max)
            basis.par_channels.push_back(i);
    auto weighted_sums = [&](const std::array<double, 6>& weights, std::vector<double>& sums,
                             std::vector<double>& absorbed) {
        std::vector<double> Kd_par;
        absorbed.clear();
        absorbed_light(weights, Kd_par, absorbed);
        emission_sums(absorbed, Kd_par, &s.spectra.spec_KuW_L->y[1], static_cast<std::size_t>(N), sums);
    };
    for (int m = 0; m < 6; ++m) {
        basis.class_sums[m].clear();
        basis.class_absorbed[m].clear();
        if (!varied[m]) continue;
        std::array<double, 6> unit{};
        unit[m] = 1;
        weighted_sums(unit, basis.class_sums[m], basis.class_absorbed[m]);
    }
    if (any_fixed) {
        weighted_sums(fixed, basis.fixed_sum, basis.fixed_absorbed);
    } else {
        basis.fixed_sum.assign(N, 0.0);
        basis.fixed_absorbed.assign(basis.par_channels.size(), 0.0);
    }
    // The emission band: the channels where the Gaussian has not reached the
    // floor of its clipped exponent.
    basis.band_first = 0;
    basis.band_last = -1;
    for (int j = 1; j <= N; ++j) {
        const double x = (lambda[j] - s.model_options.chl_0) / s.model_options.chl_sig;
        if (!(0.5 * x * x < 30)) continue;
        if (basis.band_first == 0) basis.band_first = j;
        basis.band_last = j;
    }
    basis.depth_factor_zB = -1;
    basis.valid = true;
}

bool Fluorescence::apply_fluo_basis(FluorescenceBasis& basis, double fluo, double z, double zB,
                                    const std::array<double, 6>& C, bool band_follows) {
    State& s = s_;
    const int N = std::max(s.run.N_channels, 0);
    if (!basis.valid || basis.z != z || basis.above != s.mode.fl_above ||
        static_cast<int>(basis.band.size()) != N)
        return false;
    for (int m = 0; m < 6; ++m)
        if (!basis.varied[m] && C[m] != basis.fixed_C[m]) return false;

    // The emission band's channels first..last (from 0), where there is one.
    const bool has_band = basis.band_first >= 1 && basis.band_last >= basis.band_first;
    const int first = basis.band_first - 1, last = basis.band_last - 1;
    // The depth factor: emitted between the sensor and the bottom. Outside
    // the band the Gaussian is at its floor, some 1e-13 of its peak, and
    // Lf and Rrs_fluo are products of kept factors: a change of their last
    // bits there is far below the last bit of any reflectance they add to.
    if (basis.depth_factor_zB != zB || static_cast<int>(basis.depth_factor.size()) != N) {
        basis.depth_factor.resize(N);
        basis.Lf_factor.assign(N, 0.0);
        basis.Rrs_factor.assign(N, 0.0);
        for (int j = 0; j < N; ++j) {
            const double K = basis.Kd[j];
            basis.depth_factor[j] = s.mode.fl_above ? std::fabs(1 - std::exp(-K * zB))
                                               : std::fabs(std::exp(-K * z) - std::exp(-K * zB));
            if (has_band && j >= first && j <= last) continue;
            basis.Lf_factor[j] = basis.band[j] * basis.depth_factor[j];
            basis.Rrs_factor[j] = basis.Lf_factor[j] / guard_divisor(basis.Ed[j]);
        }
        basis.depth_factor_zB = zB;
    }
    // The channels from..to (from 0) side by side, in the band from the
    // basis, outside it from the kept factors.
    auto channels = [&](int from, int to, bool in_band) {
        if (to < from) return;
        const auto at = [from](const std::vector<double>& v) { return v.data() + from; };
        BasisTerms b;
        b.fluo = fluo;
        b.fixed = at(basis.fixed_sum);
        for (int m = 0; m < 6; ++m) {
            if (!basis.varied[m]) continue;
            b.sums[static_cast<std::size_t>(b.classes)] = at(basis.class_sums[m]);
            b.C[static_cast<std::size_t>(b.classes)] = C[m];
            ++b.classes;
        }
        b.band = at(basis.band);
        b.depth = at(basis.depth_factor);
        b.Ed = at(basis.Ed);
        b.Lf_factor = at(basis.Lf_factor);
        b.Rrs_factor = at(basis.Rrs_factor);
        b.Lf = s.spectra.spec_Lf->y.data() + 1 + from;
        b.Rrs = s.spectra.spec_Rrs_fluo->y.data() + 1 + from;
        const auto count = static_cast<std::size_t>(to - from + 1);
        if (in_band)
            HWY_DYNAMIC_DISPATCH(ApplyBasisV)(b, count);
        else
            HWY_DYNAMIC_DISPATCH(ApplyKeptFactorsV)(b, count);
    };
    if (!has_band) {
        channels(0, N - 1, false);
    } else {
        channels(0, first - 1, false);
        if (!band_follows) channels(first, last, true);
        channels(last + 1, N - 1, false);
    }
    finish_spectrum(*s.spectra.spec_Lf,
                    "Chl-a fluorescence component of upwelling radiance (mW m^-2 nm^-1 sr^-1)");
    finish_spectrum(*s.spectra.spec_Rrs_fluo,
                    "Chl-a fluorescence component of remote sensing reflectance (1/sr)");
    return true;
}

void Fluorescence::calc_Rrs_fluo(double fluo, double z, double zB, double C0, double C1, double C2,
                                 double C3, double C4, double C5) {
    State& s = s_;
    if (!s.model_options.fl_fluo) {
        for (int k = 1; k <= s.run.N_channels; ++k) s.spectra.spec_Rrs_fluo->y[k] = 0;
        s.spectra.spec_Rrs_fluo->ParText.clear();
        s.spectra.spec_Rrs_fluo->sim = true;
        return;
    }
    // Only the reflectance and radiance types recompute the fluorescence
    // radiance; the others reuse the stored one.
    if (spectrum_type_is(s.mode.spec_type, &SpectrumTypeRow::fluorescence))
        calc_Lu_fluo(fluo, z, zB, C0, C1, C2, C3, C4, C5);
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Rrs_fluo->y[k] = s.spectra.spec_Lf->y[k] / guard_divisor(s.spectra.spec_Ed->y[k]);
    finish_spectrum(*s.spectra.spec_Rrs_fluo,
                    "Chl-a fluorescence component of remote sensing reflectance (1/sr)");
}

}  // namespace tavo
#endif  // HWY_ONCE
