// The exponential and the natural logarithm of vectors of doubles, with the
// same bits on every Highway target. Included once per target (no include
// guard of its own).
//
// Highway's own Exp and Log build their polynomials from multiply-adds,
// which are fused (rounded once) where the instruction set has fused
// multiply-add (AVX2, AVX-512) and a product and a sum (rounded twice)
// elsewhere (SSE4, SSSE3, the baseline), so the last bits of a result, and
// with them the path of a fit, would depend on the processor. These are the
// same algorithms, operation for operation (Highway's Exp after Cephes, its
// Log after musl), with every multiply-add fused: by the instruction where
// there is one, so that they give Highway's bits there at Highway's speed,
// and by an exact emulation in vector registers elsewhere (the C library's
// fma, without the instruction, costs some hundred times as much; it serves
// the rare operands that the emulation does not cover).

#if defined(TAVO_PLATFORM_EXACT_MATH_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TAVO_PLATFORM_EXACT_MATH_INL_H_
#undef TAVO_PLATFORM_EXACT_MATH_INL_H_
#else
#define TAVO_PLATFORM_EXACT_MATH_INL_H_
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tavo {
namespace HWY_NAMESPACE {

// True where the target multiplies and adds with one rounding in one instruction.
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
inline constexpr bool fused_multiply_add_instruction = true;
#else
inline constexpr bool fused_multiply_add_instruction = false;
#endif

// m x + a, rounded once, without a fused multiply-add instruction: the
// product exactly as a sum of two doubles (Dekker's, with Veltkamp's split),
// its high part added to a exactly (Knuth's two-sum), and the low parts
// added with rounding to odd before the last, correctly rounded addition
// (Boldo and Melquiond, 2008), which gives the correctly rounded m x + a.
// That holds where the split cannot overflow and the product's parts lie
// above the subnormal numbers; a vector with a lane outside (|m| or |x|
// from 2^995 on, a product below 2^-960, infinities, NaN: none in the
// polynomials of ordinary arguments) is left to the C library's fma.
template <class V>
HWY_INLINE V emulated_fused_mul_add(V m, V x, V a) {
    namespace hn = hwy::HWY_NAMESPACE;
    const hn::DFromV<V> d;
    const hn::RebindToSigned<decltype(d)> di;
    const auto two_sum = [](V p, V q, V& error) {
        const V sum = hn::Add(p, q);
        const V q_part = hn::Sub(sum, p);
        const V p_part = hn::Sub(sum, q_part);
        error = hn::Add(hn::Sub(p, p_part), hn::Sub(q, q_part));
        return sum;
    };
    const auto split = [&](V v, V& low) {
        const V c = hn::Mul(hn::Set(d, 134217729.0), v);  // 2^27 + 1
        const V high = hn::Sub(c, hn::Sub(c, v));
        low = hn::Sub(v, high);
        return high;
    };
    // m x = uh + ul exactly.
    const V uh = hn::Mul(m, x);
    V m_lo, x_lo;
    const V m_hi = split(m, m_lo);
    const V x_hi = split(x, x_lo);
    const V ul = hn::Add(
        hn::Add(hn::Add(hn::Sub(hn::Mul(m_hi, x_hi), uh), hn::Mul(m_hi, x_lo)), hn::Mul(m_lo, x_hi)),
        hn::Mul(m_lo, x_lo));
    // a + uh = th + tl exactly.
    V tl;
    const V th = two_sum(a, uh, tl);
    // v = tl + ul rounded to odd: where the sum was inexact and rounded to
    // an even last bit, the neighbour on the side of the exact sum.
    V v_error;
    const V v_nearest = two_sum(tl, ul, v_error);
    const auto v_bits = hn::BitCast(di, v_nearest);
    const auto inexact_even = hn::And(hn::Ne(v_error, hn::Zero(d)),
                                      hn::RebindMask(d, hn::Eq(hn::And(v_bits, hn::Set(di, 1)), hn::Zero(di))));
    // +1 (away from zero) where the error has the sign of the sum, else -1.
    const auto step = hn::Or(hn::BroadcastSignBit(hn::Xor(v_bits, hn::BitCast(di, v_error))), hn::Set(di, 1));
    const V v = hn::IfThenElse(inexact_even, hn::BitCast(d, hn::Add(v_bits, step)), v_nearest);
    const V fused = hn::Add(th, v);
    const V limit = hn::Set(d, 0x1p995);
    const V zero = hn::Zero(d);
    const auto exact_product = hn::Or(hn::Ge(hn::Abs(uh), hn::Set(d, 0x1p-960)),
                                      hn::Or(hn::Eq(m, zero), hn::Eq(x, zero)));
    const auto exact = hn::And(hn::And(hn::Lt(hn::Abs(m), limit), hn::Lt(hn::Abs(x), limit)),
                               hn::And(exact_product, hn::Lt(hn::Abs(fused), hn::Inf(d))));
    if (HWY_LIKELY(hn::AllTrue(d, exact))) return fused;
    constexpr std::size_t most_lanes = HWY_MAX_BYTES / sizeof(double);
    HWY_ALIGN double lm[most_lanes], lx[most_lanes], la[most_lanes];
    hn::Store(m, d, lm);
    hn::Store(x, d, lx);
    hn::Store(a, d, la);
    for (std::size_t j = 0; j < hn::Lanes(d); ++j) lm[j] = std::fma(lm[j], lx[j], la[j]);
    return hn::Load(d, lm);
}

// m x + a, rounded once.
template <class V>
HWY_INLINE V fused_mul_add(V m, V x, V a) {
    if constexpr (fused_multiply_add_instruction)
        return hwy::HWY_NAMESPACE::MulAdd(m, x, a);
    else
        return emulated_fused_mul_add(m, x, a);
}

// m x - s, rounded once.
template <class V>
HWY_INLINE V fused_mul_sub(V m, V x, V s) {
    return fused_mul_add(m, x, hwy::HWY_NAMESPACE::Neg(s));
}

// c0 + c1 x + ... + c10 x^10 by Estrin's scheme, in Highway's grouping.
template <class V>
HWY_INLINE V estrin_10(V x, V c0, V c1, V c2, V c3, V c4, V c5, V c6, V c7, V c8, V c9, V c10) {
    namespace hn = hwy::HWY_NAMESPACE;
    const V x2 = hn::Mul(x, x);
    const V x4 = hn::Mul(x2, x2);
    const V x8 = hn::Mul(x4, x4);
    return fused_mul_add(
        x8, fused_mul_add(x2, c10, fused_mul_add(c9, x, c8)),
        fused_mul_add(x4, fused_mul_add(x2, fused_mul_add(c7, x, c6), fused_mul_add(c5, x, c4)),
                      fused_mul_add(x2, fused_mul_add(c3, x, c2), fused_mul_add(c1, x, c0))));
}

// e^x of every lane: 0 below -1000, as Highway's Exp.
template <class D, class V>
HWY_INLINE V exp_of(D d, V x) {
    namespace hn = hwy::HWY_NAMESPACE;
    const V one = hn::Set(d, 1.0);
    // q = x / ln 2 rounded half away from zero, as an int32.
    const V half_with_sign_of_x = hn::Or(hn::Set(d, 0.5), hn::And(x, hn::Set(d, -0.0)));
    const auto q =
        hn::DemoteTo(hn::Rebind<std::int32_t, D>(), fused_mul_add(x, hn::Set(d, 1.442695040888963407359924681),
                                                                  half_with_sign_of_x));
    // x - q ln 2 in two parts (ln 2 = -(part0 + part1)).
    const V qf = hn::PromoteTo(d, q);
    V r = fused_mul_add(qf, hn::Set(d, -0.6931471805596629565116018), x);
    r = fused_mul_add(qf, hn::Set(d, -0.28235290563031577122588448175e-12), r);
    // e^r - 1 = r + r^2 P(r).
    const V poly = estrin_10(r, hn::Set(d, +0.5), hn::Set(d, +0.166666666666666851703837),
                             hn::Set(d, +0.0416666666666665047591422), hn::Set(d, +0.00833333333331652721664984),
                             hn::Set(d, +0.00138888888889774492207962),
                             hn::Set(d, +0.000198412698960509205564975), hn::Set(d, +2.4801587159235472998791e-5),
                             hn::Set(d, +2.75572362911928827629423e-6), hn::Set(d, +2.75573911234900471893338e-7),
                             hn::Set(d, +2.51112930892876518610661e-8), hn::Set(d, +2.08860621107283687536341e-9));
    const V e_r = hn::Add(fused_mul_add(poly, hn::Mul(r, r), r), one);
    // Times 2^q, in two factors so that neither leaves the exponent range.
    const hn::Rebind<std::int32_t, D> di32;
    const hn::Rebind<std::int64_t, D> di64;
    const auto pow2 = [&](auto e) {
        return hn::BitCast(d, hn::ShiftLeft<52>(hn::PromoteTo(di64, hn::Add(e, hn::Set(di32, 0x3FF)))));
    };
    const auto q_half = hn::ShiftRight<1>(q);
    const V y = hn::Mul(hn::Mul(e_r, pow2(q_half)), pow2(hn::Sub(q, q_half)));
    return hn::IfThenElseZero(hn::Ge(x, hn::Set(d, -1000.0)), y);
}

// ln x of every lane, subnormal x included, as Highway's Log.
template <class D, class V>
HWY_INLINE V log_of(D d, V x) {
    namespace hn = hwy::HWY_NAMESPACE;
    const hn::RebindToSigned<D> di;
    using VI = hn::Vec<decltype(di)>;
    const V one = hn::Set(d, 1.0);
    const VI magic = hn::Set(di, 0x3FE6A09E00000000LL);
    // A subnormal x is scaled by 2^54 first.
    const auto subnormal = hn::Lt(x, hn::Set(d, 2.2250738585072014e-308));
    x = hn::IfThenElse(subnormal, hn::Mul(x, hn::Set(d, 1.8014398509481984e+16)), x);
    // The exponent, such that the mantissa y lies in [sqrt(2) / 2, sqrt(2)).
    const VI exp_bits = hn::Add(hn::BitCast(di, x), hn::Sub(hn::Set(di, 0x3FF0000000000000LL), magic));
    const VI exp_scale = hn::BitCast(di, hn::IfThenElseZero(subnormal, hn::BitCast(d, hn::Set(di, -54))));
    const hn::RebindToUnsigned<D> du;
    const VI log2p1 = hn::Sub(hn::BitCast(di, hn::ShiftRight<52>(hn::BitCast(du, exp_bits))), hn::Set(di, 0x3FF));
    const V e = hn::ConvertTo(d, hn::Add(exp_scale, log2p1));
    const V y = hn::Or(hn::And(x, hn::BitCast(d, hn::Set(di, 0xFFFFFFFFLL))),
                       hn::BitCast(d, hn::Add(hn::And(exp_bits, hn::Set(di, 0xFFFFF00000000LL)), magic)));
    // ln y = 2 atanh(z), z = (y - 1) / (y + 1), by musl's polynomial.
    const V ym1 = hn::Sub(y, one);
    const V z = hn::Div(ym1, hn::Add(y, one));
    const V z2 = hn::Mul(z, z);
    const V z4 = hn::Mul(z2, z2);
    const V odd = fused_mul_add(
        fused_mul_add(fused_mul_add(hn::Set(d, 0.1479819860511658591), z4, hn::Set(d, 0.1818357216161805012)), z4,
                      hn::Set(d, 0.2857142874366239149)),
        z4, hn::Set(d, 0.6666666666666735130));
    const V even = hn::Mul(
        fused_mul_add(fused_mul_add(hn::Set(d, 0.1531383769920937332), z4, hn::Set(d, 0.2222219843214978396)), z4,
                      hn::Set(d, 0.3999999999940941908)),
        z4);
    const V poly = fused_mul_add(odd, z2, even);
    const V ln2_hi = hn::Set(d, 0.693147180369123816490);
    const V ln2_lo = hn::Set(d, 1.90821492927058770002e-10);
    return fused_mul_sub(e, ln2_hi, hn::Sub(fused_mul_sub(z, hn::Sub(ym1, poly), hn::Mul(e, ln2_lo)), ym1));
}

}  // namespace HWY_NAMESPACE
}  // namespace tavo
HWY_AFTER_NAMESPACE();

#endif  // TAVO_PLATFORM_EXACT_MATH_INL_H_
