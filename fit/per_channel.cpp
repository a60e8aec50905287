// Inherent optical properties, attenuation, reflectances, radiances and the
// bottom at one channel, with the fitted parameter values of par.c.

#include "fit/per_channel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "core/scope_guard.h"
#include "fit/per_channel_shallow.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/iop.h"
#include "model/reflectance.h"

namespace tavo {

namespace {

// Turns one trial vector into model values, channel by channel: absorption and backscattering give
// the ratio omega_b, from which attenuations, reflectances and the above-surface terms follow. The
// functions ending in _k do this for a single channel, while the passes walk a ChannelRange stage
// by stage and switch to column loops where settings and stride allow. Results travel between
// steps through the shared spectra, so the optics must be stored at a channel before an
// attenuation or reflectance is taken from them. Values that do not depend on the channel are kept
// together with the inputs they came from.
constexpr char caption_aPh[] = "Phytoplankton absorption (1/m)";
constexpr char caption_bb[] = "Backscattering of water + constituents (1/m)";

// Sets a caption only when it differs, so that the inner loop of the fit
// does not rewrite the same text on every channel. The length is known at
// compile time, so the check is a length and a few word comparisons.
template <std::size_t N>
void set_caption(Attr_spec& spec, const char (&caption)[N]) {
    // N includes the terminating zero of the literal, which the string does not count: "abc" has N
    // = 4 and length 3.
    constexpr std::size_t length = N - 1;
    const std::string& text = spec.ParText;
    // The length is compared first, so memcmp runs only when both texts hold at least length
    // characters.
    if (text.size() != length || std::memcmp(text.data(), caption, length) != 0)
        spec.ParText.assign(caption, length);
}

// The value slots of the stages of a pass: the model values of the fit pairs,
// a spectrum, or one value for a single channel.
struct PairModels {
    // Indexed by the channel number itself, not by the position in the range, so pairs must point
    // at element 0 of the array even when a pass starts at a later channel.
    FitPair* pairs;
    double& operator[](int k) const { return pairs[k].model; }
};
struct SpectrumValues {
    double* values;
    double& operator[](int k) const { return values[k]; }
};
// The index is ignored. This lets shallow_k run the range code at an arbitrary k and still receive
// the result in one local variable.
struct OneSlot {
    double* value;
    double& operator[](int) const { return *value; }
};

}  // namespace

// Fills t in place and returns it. The angle and n_W are stored along with the results because
// angle_terms compares exactly these two to decide whether t can be reused; a term depending on a
// further input would need that input stored and compared as well.
const PerChannelModel::AngleTerms& PerChannelModel::update_angle_terms(AngleTerms& t,
                                                                      double angle_deg,
                                                                      bool sun) const {
    t.angle_deg = angle_deg;
    t.n_W = s_.model_options.n_W;
    t.mu = cos_below_surface(angle_deg, s_.model_options.n_W);
    t.f_rs_path = albert_mobley_path(sun ? f_rs_p[5] : f_rs_p[6], t.mu);
    // The view terms carry 0 here, so f_path may be read from sun_terms() only; a product with the
    // view's f_path would vanish.
    t.f_path = sun ? albert_mobley_path(f_p[5], t.mu) : 0;  // f has no view-angle term
    t.valid = true;
    return t;
}

// In the linear case the coefficient is constant and X is ignored. Otherwise the power law is
// evaluated once and reused while X and both coefficients keep their bits, which holds across the
// channels of a trial vector because X comes from par.c.
double PerChannelModel::specific_bb_X_k(double X) {
    if (s_.model_options.fl_bX_linear) return s_.model_options.bbX;
    PowerLawBackscattering& t = power_law_bb_;
    if (!t.valid || !same_bits(t.X, X) || !same_bits(t.bbL_A, s_.model_options.bbL_A) ||
        !same_bits(t.bbL_B, s_.model_options.bbL_B)) {
        t.value = power_law_backscattering(s_.model_options.bbL_A, s_.model_options.bbL_B, X);
        t.X = X;
        t.bbL_A = s_.model_options.bbL_A;
        t.bbL_B = s_.model_options.bbL_B;
        t.valid = true;
    }
    return t.value;
}

// ---- Inherent optical properties ----

void PerChannelModel::calc_aY_k(double S, int k) {
    s_.spectra.spec_aY->y[k] = std::exp(gelbstoff_exponent(S, s_.spectra.spec_lambda->y[k], s_.model_options.Lambda_0));
}

void PerChannelModel::calc_bb_Mie_k(double n, int k) {
    double q = s_.spectra.spec_lambda->y[k] / s_.model_options.Lambda_S;
    // Keeps the logarithm finite for a zero or negative ratio. In the ordinary range, lambda =
    // 400, Lambda_S = 500 and n = -1 give q = 0.8, e = 0.223 and a value of 1.25 bbMie.
    if (q < model_tiny) q = model_tiny;
    // Outside [-100, 30] the exponent is held at the nearer limit, as for the
    // Gelbstoff exponential, so that the spectrum stays finite and continuous.
    double e = n * std::log(q);
    if (e < -100) e = -100;
    if (e > 30) e = 30;
    s_.spectra.spec_bb_Mie->y[k] = s_.model_options.bbMie * std::exp(e);
}

// Sums six phytoplankton spectra weighted by c[p_C0..], then adds the Gelbstoff and detritus
// terms. Only the phytoplankton part is stored here; the total is returned and stored by calc_a_k
// after water has been dealt with.
double PerChannelModel::calc_a_constituents_k(int k) {
    const auto& c = s_.par.c;
    // A fitted S differs between trial vectors, so aY at k must be renewed before the sum below
    // reads it. Without the exponential model, or with S fixed, the spectrum already in spec_aY is
    // used as it stands.
    if (s_.par.fit[p_S] == 1 && s_.model_options.fl_Y_exp) calc_aY_k(c[p_S], k);
    double aPh = 0;
    for (int i = 0; i < 6; ++i) aPh += c[p_C0 + i] * s_.spectra.spec_aP[i]->y[k];
    s_.spectra.spec_aPh_calc->y[k] = aPh;
    if (!aPh_caption_set_) {
        set_caption(*s_.spectra.spec_aPh_calc, caption_aPh);
        // Copying in_pass_ rather than setting true means that outside a pass the flag stays false
        // and the next call checks the caption again.
        aPh_caption_set_ = in_pass_;
    }
    return aPh + c[p_C_Y] * s_.spectra.spec_aY->y[k] + c[p_C_D] * s_.spectra.spec_aD->y[k];
}

double PerChannelModel::calc_a_k(int k) {
    double a = calc_a_constituents_k(k);
    // Spectrum type 5 with fl_aW off is the absorption of the constituents alone.
    if (!(!s_.model_options.fl_aW && spectrum_type_is(s_.mode.spec_type, &SpectrumTypeRow::water_optional)))
        a = absorption_with_water(a, s_.spectra.spec_aW->y[k], s_.par.c[p_T_W] - s_.model_options.T_W0,
                                  s_.spectra.spec_daW_dT->y[k]);
    s_.spectra.spec_a_calc->y[k] = a;
    return a;
}

// Renews the Mie spectrum at k first when its exponent is fitted, since the total below reads it
// from there. The result is stored because the upwelling attenuations, f_factor_k and Rrs_deep_k
// take bb from the spectrum and not as an argument.
double PerChannelModel::calc_bb_k(int k) {
    const auto& c = s_.par.c;
    if (s_.par.fit[p_n] == 1) calc_bb_Mie_k(c[p_n], k);
    // With fl_CLisCP the first phytoplankton concentration also drives the particle
    // backscattering, so a change of c[p_C0] then moves both a and bb, and c[p_C_X] has no effect
    // here.
    const double X = s_.model_options.fl_CLisCP ? c[p_C0] : c[p_C_X];
    const double bb = total_backscattering(s_.spectra.spec_bbW->y[k], X, specific_bb_X_k(X),
                                           s_.spectra.spec_bX->y[k], c[p_C_Mie], s_.spectra.spec_bb_Mie->y[k]);
    s_.spectra.spec_bb_calc->y[k] = bb;
    if (!bb_caption_set_) {
        set_caption(*s_.spectra.spec_bb_calc, caption_bb);
        s_.spectra.spec_bb_calc->sim = true;
        bb_caption_set_ = in_pass_;
    }
    return bb;
}

PerChannelModel::Optics PerChannelModel::optics_k(int k) {
    Optics o;
    o.bb = calc_bb_k(k);
    o.a = calc_a_k(k);
    return o;
}

// Model_R picks the divisor. For a = 0.2 and bb = 0.05, Model_R 0 gives 0.05 / 0.25 = 0.2, another
// value gives 0.05 / 0.2 = 0.25.
double PerChannelModel::omega_b_k(int k, const Optics& o) {
    const double den = s_.model_options.Model_R == 0 ? o.a + o.bb : o.a;
    double omega_b = o.bb / guard_divisor(den);
    // A single-scattering ratio above 1 (negative absorption from a trial
    // vector) would drive the reflectance models outside their range.
    if (omega_b > 1) omega_b = 1;
    s_.spectra.spec_omega_b->y[k] = omega_b;
    return omega_b;
}

double PerChannelModel::calc_omega_b_k(int k) { return omega_b_k(k, optics_k(k)); }

// ---- Attenuation ----

double PerChannelModel::Kd_k(int k, const Optics& o) {
    // Dividing by the cosine of the under-water sun angle lengthens the path of slanting light: ld
    // = 1, a + bb = 0.25 and mu = 0.8 give 0.3125.
    const double Kd = s_.model_options.ld * (o.a + o.bb) / sun_terms().mu;
    s_.spectra.spec_Kd->y[k] = Kd;
    return Kd;
}

// Reads a and bb from the spectra without recomputing them, so they must belong to the current
// par.c. The pointers are moved to channel first, which makes index 0 of the loop that channel;
// both ends count, so 3..7 is a run of 5, and last < first does nothing.
void PerChannelModel::Kd_of_stored_optics(int first, int last) {
    if (last < first) return;
    AttenuationChannels c;
    c.a = s_.spectra.spec_a_calc->y.data() + first;
    c.bb = s_.spectra.spec_bb_calc->y.data() + first;
    c.ld = s_.model_options.ld;
    c.mu = sun_terms().mu;
    c.K = s_.spectra.spec_Kd->y.data() + first;
    downwelling_attenuation(c, last - first + 1);
}

double PerChannelModel::calc_Kd_k(int k) {
    Optics o;
    o.a = calc_a_k(k);
    o.bb = calc_bb_k(k);
    return Kd_k(k, o);
}

double PerChannelModel::Kdd_of(const Optics& o, double mu) const {
    // Replaces a cosine near zero, of either sign, by a small positive one, so that a sun at the
    // horizon does not lead to a division by zero.
    if (std::fabs(mu) < model_tiny) mu = model_tiny;
    return direct_attenuation(s_.model_options.Model_Kdd, o.a, o.bb, s_.model_options.ldd, s_.model_options.ldda,
                              s_.model_options.lddb, mu);
}

double PerChannelModel::Kds_of(const Optics& o, double mu) const {
    const double lds = diffuse_path_factor(s_.model_options.lds0, s_.model_options.lds1, mu);
    return diffuse_attenuation(o.a, o.bb, s_.model_options.ldsb, mu, lds);
}

double PerChannelModel::calc_Kdd_k(int k, double mu) {
    Optics o;
    o.a = calc_a_k(k);
    o.bb = calc_bb_k(k);
    const double Kdd = Kdd_of(o, mu);
    s_.spectra.spec_Kdd->y[k] = Kdd;
    return Kdd;
}

double PerChannelModel::calc_Kds_k(int k, double mu) {
    Optics o;
    o.a = calc_a_k(k);
    o.bb = calc_bb_k(k);
    const double Kds = Kds_of(o, mu);
    s_.spectra.spec_Kds->y[k] = Kds;
    return Kds;
}

// Takes a, bb and omega_b from the spectra at k. calc_omega_b_k, or an optics stage over that
// channel, must have run for the same trial vector; otherwise the result mixes in the values of an
// earlier one. The other three upwelling attenuations have the same precondition.
double PerChannelModel::calc_KuW_E_k(int k) {
    const double K = upwelling_attenuation(s_.spectra.spec_a_calc->y[k] + s_.spectra.spec_bb_calc->y[k],
                                           s_.spectra.spec_omega_b->y[k], s_.session.KuW_E_c1, s_.session.KuW_E_c2,
                                           sun_terms().mu);
    s_.spectra.spec_KuW_E->y[k] = K;
    return K;
}

double PerChannelModel::calc_KuB_E_k(int k) {
    const double K = upwelling_attenuation(s_.spectra.spec_a_calc->y[k] + s_.spectra.spec_bb_calc->y[k],
                                           s_.spectra.spec_omega_b->y[k], s_.session.KuB_E_c1, s_.session.KuB_E_c2,
                                           sun_terms().mu);
    s_.spectra.spec_KuB_E->y[k] = K;
    return K;
}

// For radiance the sum a + bb is first divided by the view cosine, as the light travels along the
// line of sight. The sun cosine still enters separately through the c2 term.
double PerChannelModel::calc_KuW_L_k(int k) {
    const double K = upwelling_attenuation(
        (s_.spectra.spec_a_calc->y[k] + s_.spectra.spec_bb_calc->y[k]) / view_terms().mu, s_.spectra.spec_omega_b->y[k],
        s_.session.KuW_L_c1, s_.session.KuW_L_c2, sun_terms().mu);
    s_.spectra.spec_KuW_L->y[k] = K;
    return K;
}

void PerChannelModel::KuW_L_of_stored_optics(int first, int last) {
    if (last < first) return;
    AttenuationChannels c;
    c.a = s_.spectra.spec_a_calc->y.data() + first;
    c.bb = s_.spectra.spec_bb_calc->y.data() + first;
    c.omega_b = s_.spectra.spec_omega_b->y.data() + first;
    c.c1 = s_.session.KuW_L_c1;
    c.mu = view_terms().mu;
    // The sun's share is the same on each channel, so it is formed once before the loop: c2 = 0.2
    // with a sun cosine of 0.8 gives 1.25.
    c.path = 1 + s_.session.KuW_L_c2 / sun_terms().mu;
    c.K = s_.spectra.spec_KuW_L->y.data() + first;
    upwelling_radiance_attenuation(c, last - first + 1);
}

double PerChannelModel::calc_KuB_L_k(int k) {
    const double K = upwelling_attenuation(
        (s_.spectra.spec_a_calc->y[k] + s_.spectra.spec_bb_calc->y[k]) / view_terms().mu, s_.spectra.spec_omega_b->y[k],
        s_.session.KuB_L_c1, s_.session.KuB_L_c2, sun_terms().mu);
    s_.spectra.spec_KuB_L->y[k] = K;
    return K;
}

// ---- Reflectances ----

double PerChannelModel::f_factor_k(int k, double omega_b) {
    // The constant f model (0 and every value outside 1..4) is the parameter
    // f, which the fit varies in par.c.
    if (s_.model_options.Model_f == 0 || s_.model_options.Model_f > 4) return s_.par.c[p_f];
    if (s_.model_options.Model_f == 4) return albert_mobley_cubic(f_p, omega_b) * sun_terms().f_path;
    // The ratio bbW/bb only where a model reads it.
    const double bbW_over_bb = s_.spectra.spec_bbW->y[k] / s_.spectra.spec_bb_calc->y[k];
    // Reads bb from the spectrum, so the optics must be stored at k before this model is used. The
    // cosine kept for the sun angle is handed over along with the angle.
    return Reflectance{s_}.calc_f_factor_mu(omega_b, bbW_over_bb, s_.par.c[p_sun], sun_terms().mu);
}

// Model 0 multiplies a cubic in omega_b by one path term for the sun and one for the view. Other
// models derive the factor from f by dividing by Q, which brings in the preconditions of
// f_factor_k.
double PerChannelModel::f_rs_factor_k(int k, double omega_b) {
    if (s_.model_options.Model_f_rs == 0)
        return albert_mobley_cubic(f_rs_p, omega_b) * sun_terms().f_rs_path *
               view_terms().f_rs_path;
    return f_factor_k(k, omega_b) / s_.par.c[p_Q];
}

double PerChannelModel::R_deep_k(int k, double omega_b) {
    const double f = f_factor_k(k, omega_b);
    s_.spectra.spec_f->y[k] = f;
    // The fluorescence is stored as a radiance reflectance; multiplying it by Q brings it to the
    // scale of an irradiance reflectance before it is added.
    return deep_water_reflectance(f, omega_b, s_.par.c[p_Q] * s_.spectra.spec_Rrs_fluo->y[k]);
}

double PerChannelModel::calc_R_deep_k(int k) { return R_deep_k(k, calc_omega_b_k(k)); }

// The returned omega_b is dropped on purpose: shallow_stages reads it from spec_omega_b. A null
// deep makes that function compute the deep-water value itself.
double PerChannelModel::shallow_k(int k, bool radiance) {
    // Absorption and backscattering serve Kd, omega_b and both upwelling
    // attenuations; they are the same at k for all of them.
    omega_b_k(k, optics_k(k));
    double value = 0;
    shallow_stages(ChannelRange{k, k, 1}, OneSlot{&value}, radiance, nullptr);
    return value;
}

// Collects the channel-independent factors once, obtains deep-water values if none are given, then
// runs shallow_channels on columns. Adjacent channels use the spectra directly as columns; others
// are gathered, computed and scattered back. Both ways leave Kd and the two upwelling attenuations
// stored at the channels of r, and a, bb and omega_b must be stored there beforehand.
template <class Out>
void PerChannelModel::shallow_stages(const ChannelRange& r, const Out& out, bool radiance,
                                     const double* deep) {
    auto& omega_b = s_.spectra.spec_omega_b->y;
    auto& a = s_.spectra.spec_a_calc->y;
    auto& bb = s_.spectra.spec_bb_calc->y;
    auto& Kd = s_.spectra.spec_Kd->y;
    auto& K_uW = (radiance ? s_.spectra.spec_KuW_L : s_.spectra.spec_KuW_E)->y;
    auto& K_uB = (radiance ? s_.spectra.spec_KuB_L : s_.spectra.spec_KuB_E)->y;
    const auto& c = s_.par.c;
    // shallow_channels evaluates the channels side by side in vector
    // registers from the optics stored at them, by the operations of Kd_k,
    // upwelling_attenuation, calc_R_bottom(_L)_k and shallow_water_reflectance.
    ShallowChannels col;
    // Folding the BRDF factors into the weights lets one loop serve both bottom reflectances, with
    // the same sum as calc_R_bottom_k or calc_R_bottom_L_k.
    for (int i = 0; i < 6; ++i)
        col.albedo_weight[i] =
            radiance ? c[p_fA0 + i] * s_.model_options.BRDF[i] : c[p_fA0 + i];
    col.ld = s_.model_options.ld;
    // The radiance travels along the view direction.
    col.mu_v = radiance ? view_terms().mu : 1;
    col.cW1 = radiance ? s_.session.KuW_L_c1 : s_.session.KuW_E_c1;
    col.cW2 = radiance ? s_.session.KuW_L_c2 : s_.session.KuW_E_c2;
    col.cB1 = radiance ? s_.session.KuB_L_c1 : s_.session.KuB_E_c1;
    col.cB2 = radiance ? s_.session.KuB_L_c2 : s_.session.KuB_E_c2;
    col.mu_s = sun_terms().mu;
    col.A1 = radiance ? s_.session.A1_Rrs : s_.session.A1_R;
    col.A2 = radiance ? s_.session.A2_Rrs : s_.session.A2_R;
    col.d = water_path(c[p_z], c[p_zB]);
    // The deep-water values where the caller has none: a spectrum of one
    // value per channel (index k).
    double* const values = scratch(5);
    // These values share scratch(5) with the results of adjacent channels. In that case R_deep and
    // value are the same memory, so shallow_channels has to read a channel's deep value before
    // writing its result.
    if (!deep) {
        r.each([&](int k) { values[k] = radiance ? Rrs_deep_k(k, omega_b[k]) : R_deep_k(k, omega_b[k]); });
        deep = values;
    }
    if (r.stride == 1) {
        // Adjacent channels: the stored spectra are the columns themselves,
        // from channel first on, and the results go straight into them.
        const int first = r.first;
        // The maximum keeps the rule that first is processed even when last lies before it: first
        // = 5 and last = 3 give n = 1.
        const int n = std::max(r.first, r.last) - first + 1;
        col.a = a.data() + first;
        col.bb = bb.data() + first;
        col.omega_b = omega_b.data() + first;
        col.R_deep = deep + first;
        for (int i = 0; i < 6; ++i) col.albedo[i] = s_.spectra.spec_albedo[i]->y.data() + first;
        col.Kd = Kd.data() + first;
        col.Ku_W = K_uW.data() + first;
        col.Ku_B = K_uB.data() + first;
        col.value = values + first;
        shallow_channels(col, n);
        r.each([&](int k) { out[k] = values[k]; });
        return;
    }
    // Channels apart: their inputs gathered side by side (index 0, 1, ...)
    // and the results put back at the channels after.
    double* const col_a = scratch(1);
    // Slots 0 and 2 are left out because callers may still hold data there: the R of the third
    // above-surface form in 0 and the deep-water values in 2. A new column needs a slot of its own
    // and a matching scratch_spectra.
    double* const col_bb = scratch(3);
    double* const col_omega_b = scratch(4);
    double* const col_deep = scratch(6);
    double* const col_Kd = scratch(7);
    double* const col_Ku_W = scratch(8);
    double* const col_Ku_B = scratch(9);
    double* const col_value = scratch(10);
    double* col_albedo[6];
    for (int i = 0; i < 6; ++i) col_albedo[i] = scratch(11 + i);
    int n = 0;
    // Position n follows the order of the walk: first = 10, stride = 3, last = 17 puts channels
    // 10, 13 and 16 at 0, 1 and 2.
    r.each([&](int k) {
        col_a[n] = a[k];
        col_bb[n] = bb[k];
        col_omega_b[n] = omega_b[k];
        col_deep[n] = deep[k];
        for (int i = 0; i < 6; ++i) col_albedo[i][n] = s_.spectra.spec_albedo[i]->y[k];
        ++n;
    });
    col.a = col_a;
    col.bb = col_bb;
    col.omega_b = col_omega_b;
    col.R_deep = col_deep;
    for (int i = 0; i < 6; ++i) col.albedo[i] = col_albedo[i];
    col.Kd = col_Kd;
    col.Ku_W = col_Ku_W;
    col.Ku_B = col_Ku_B;
    col.value = col_value;
    shallow_channels(col, n);
    // The second walk must visit the channels in the same order as the gathering one, or results
    // would land at the wrong channels.
    n = 0;
    r.each([&](int k) {
        Kd[k] = col_Kd[n];
        K_uW[k] = col_Ku_W[n];
        K_uB[k] = col_Ku_B[n];
        out[k] = col_value[n];
        ++n;
    });
}

double PerChannelModel::calc_R_shallow_k(int k) { return shallow_k(k, false); }

double PerChannelModel::calc_R_k(int k) {
    return s_.mode.fl_shallow ? calc_R_shallow_k(k) : calc_R_deep_k(k);
}

// Needs bb stored at k in addition to the omega_b argument. Model_R_rsB up to 1 forms Rrs from
// f_rs, a larger value from R divided by Q.
double PerChannelModel::Rrs_deep_k(int k, double omega_b) {
    if (s_.model_options.Model_R_rsB <= 1) {
        const double bb = s_.spectra.spec_bb_calc->y[k];
        // With practically no backscattering the factor is set to 0 without calling f_rs_factor_k,
        // whose route through f_factor_k can divide by bb.
        const double f_rs =
            std::fabs(bb) <= model_tiny ? 0.0 : f_rs_factor_k(k, omega_b);
        s_.spectra.spec_f_rs->y[k] = f_rs;
        return deep_water_reflectance(f_rs, omega_b, s_.spectra.spec_Rrs_fluo->y[k]);
    }
    // R / Q of deep water: in shallow water the bottom is added to this Rrs
    // afterwards, so the R it starts from must not hold the bottom already.
    const double R = s_.model_options.fl_use_R ? s_.spectra.spec_R->y[k] : R_deep_k(k, omega_b);
    return R / s_.par.c[p_Q];
}

double PerChannelModel::calc_Rrs_deep_k(int k) { return Rrs_deep_k(k, calc_omega_b_k(k)); }

double PerChannelModel::calc_Rrs_shallow_k(int k) { return shallow_k(k, true); }

double PerChannelModel::calc_Rrs_below_k(int k) {
    return s_.mode.fl_shallow ? calc_Rrs_shallow_k(k) : calc_Rrs_deep_k(k);
}

double PerChannelModel::calc_Rrs_from_rrs_k(int k) {
    const double rrs = calc_Rrs_below_k(k);
    return Rrs_from_rrs(rrs, s_.model_options.rho_u, s_.par.c[p_Q]);
}

// A measured R short-circuits the model: calc_R_k is then not called, and the optics at k are not
// refreshed by this form.
double PerChannelModel::calc_Rrs_from_R_k(int k) {
    const double R = s_.model_options.fl_use_R ? s_.spectra.spec_R->y[k] : calc_R_k(k);
    return Rrs_from_R(R, s_.model_options.rho_u, s_.par.c[p_Q]);
}

double PerChannelModel::calc_Rrs_from_rrs_R_k(int k) {
    const double R = s_.model_options.fl_use_R ? s_.spectra.spec_R->y[k] : calc_R_k(k);
    const double rrs = calc_Rrs_below_k(k);
    return Rrs_from_rrs_R(rrs, R, s_.model_options.rho_u);
}

// Model_R_rsA selects how the light crosses the surface, with values other than 0 and 1 taking the
// third form. The order matters afterwards: the transmission factor scales only the water's part,
// the surface reflection is added unscaled, and the non-water fraction mixes with that complete
// signal.
double PerChannelModel::calc_Rrs_above_k(int k) {
    double Rrs;
    switch (s_.model_options.Model_R_rsA) {
        case 0: Rrs = calc_Rrs_from_rrs_k(k); break;
        case 1: Rrs = calc_Rrs_from_R_k(k); break;
        default: Rrs = calc_Rrs_from_rrs_R_k(k); break;
    }
    const double R_surf = calc_R_surf_k(k);
    const double xi = Rrs_surface_transmission(s_.model_options.rho_Ed, s_.model_options.rho_Lu, s_.model_options.n_W);
    Rrs = xi * Rrs + R_surf;
    const double f_nw = s_.par.c[p_f_nw];
    if (std::fabs(f_nw) > model_tiny) Rrs = non_water_mixture_Rrs(f_nw, Rrs, s_.spectra.spec_R_nw->y[k]);
    return Rrs;
}

// ---- Passes over the channels of one trial vector ----

double* PerChannelModel::scratch(int i) {
    // Allocated once at full size, so pointers from earlier calls stay valid when further slots
    // are requested. Each slot has max_channels + 1 entries because channels count from 1 and
    // index directly. Contents are left over from previous use and must be written before they are
    // read.
    if (scratch_.empty()) scratch_.resize(scratch_spectra * (max_channels + 1));
    return scratch_.data() + i * (max_channels + 1);
}

bool PerChannelModel::optics_side_by_side_settings() const {
    const auto& fit = s_.par.fit;
    // Not when the Gelbstoff or the particle exponent is fitted (each
    // recomputes a spectrum at every channel) or when the water is left out
    // of the absorption.
    return !(fit[p_S] == 1 && s_.model_options.fl_Y_exp) && fit[p_n] != 1 &&
           !(!s_.model_options.fl_aW && spectrum_type_is(s_.mode.spec_type, &SpectrumTypeRow::water_optional));
}

// Builds the column view of what calc_a_k, calc_bb_k and omega_b_k read and write. The captions
// are set here because the column loop bypasses those functions. It renews neither aY nor bb_Mie,
// hence the conditions in optics_side_by_side_settings.
OpticsChannels PerChannelModel::optics_inputs(const ChannelRange& r, bool with_backscattering) {
    set_caption(*s_.spectra.spec_aPh_calc, caption_aPh);
    aPh_caption_set_ = in_pass_;
    if (with_backscattering) {
        set_caption(*s_.spectra.spec_bb_calc, caption_bb);
        s_.spectra.spec_bb_calc->sim = true;
        bb_caption_set_ = in_pass_;
    }
    const auto& c = s_.par.c;
    const double X = s_.model_options.fl_CLisCP ? c[p_C0] : c[p_C_X];
    // The channels first..last, from index first of every spectrum on.
    const int first = r.first;
    OpticsChannels in;
    for (int i = 0; i < 6; ++i) {
        in.aP[i] = s_.spectra.spec_aP[i]->y.data() + first;
        in.C[i] = c[p_C0 + i];
    }
    in.aY = s_.spectra.spec_aY->y.data() + first;
    in.C_Y = c[p_C_Y];
    in.aD = s_.spectra.spec_aD->y.data() + first;
    in.C_D = c[p_C_D];
    in.aW = s_.spectra.spec_aW->y.data() + first;
    in.dT = c[p_T_W] - s_.model_options.T_W0;
    in.daW_dT = s_.spectra.spec_daW_dT->y.data() + first;
    in.bbW = s_.spectra.spec_bbW->y.data() + first;
    // X bb_X as total_backscattering multiplies them, before bX.
    in.X_bb_X = with_backscattering ? X * specific_bb_X_k(X) : 0;
    in.bX = s_.spectra.spec_bX->y.data() + first;
    in.C_Mie = c[p_C_Mie];
    in.bb_Mie = s_.spectra.spec_bb_Mie->y.data() + first;
    in.omega_over_a_bb = s_.model_options.Model_R == 0;
    in.aPh = s_.spectra.spec_aPh_calc->y.data() + first;
    in.a = s_.spectra.spec_a_calc->y.data() + first;
    // The null pointer goes with the zero X_bb_X above: a pass for absorption alone leaves
    // spec_bb_calc and its caption untouched.
    in.bb = with_backscattering ? s_.spectra.spec_bb_calc->y.data() + first : nullptr;
    in.omega_b = s_.spectra.spec_omega_b->y.data() + first;
    return in;
}

void PerChannelModel::optics_side_by_side(const ChannelRange& r, bool with_backscattering) {
    optics_channels(optics_inputs(r, with_backscattering), channel_count(r));
}

// Must come before the below-surface stage, which reads a, bb and omega_b from the spectra. The
// fallback runs the single-channel functions and covers strides above 1 as well as fitted
// exponents.
[[gnu::flatten]] void PerChannelModel::optics_stage(const ChannelRange& r) {
    if (channels_side_by_side(r))
        optics_side_by_side(r, true);
    else
        r.each([&](int k) { omega_b_k(k, optics_k(k)); });
}

void PerChannelModel::a_pass(const ChannelRange& r, FitPair* out) {
    if (channels_side_by_side(r)) {
        optics_side_by_side(r, false);
        const auto& a = s_.spectra.spec_a_calc->y;
        r.each([&](int k) { out[k].model = a[k]; });
    } else {
        r.each([&](int k) { out[k].model = calc_a_k(k); });
    }
}

bool PerChannelModel::deep_side_by_side_settings(bool radiance) const {
    return radiance ? s_.model_options.Model_R_rsB <= 1 && s_.model_options.Model_f_rs == 0
                    : s_.model_options.Model_f == 4;
}

DeepChannels PerChannelModel::deep_inputs(const ChannelRange& r, bool radiance) {
    DeepChannels in;
    if (radiance) {
        // Only coefficients 1 to 4 belong to the cubic in omega_b. The angle coefficients, indices
        // 5 and 6, have already gone into the path terms through update_angle_terms.
        in.p = {0, f_rs_p[1], f_rs_p[2], f_rs_p[3], f_rs_p[4]};
        in.path_1 = sun_terms().f_rs_path;
        in.path_2 = view_terms().f_rs_path;
        // Mirrors the test on bb in Rrs_deep_k; R_deep_k has no such test, so the other branch
        // sets false. Changing one of these functions means changing its column form too.
        in.zero_without_bb = true;
        in.fluorescence_factor = 1;
    } else {
        in.p = {0, f_p[1], f_p[2], f_p[3], f_p[4]};
        in.path_1 = sun_terms().f_path;
        // A factor of 1 changes no bit.
        in.path_2 = 1;
        in.zero_without_bb = false;
        in.fluorescence_factor = s_.par.c[p_Q];
    }
    const int first = r.first;
    in.omega_b = s_.spectra.spec_omega_b->y.data() + first;
    in.bb = s_.spectra.spec_bb_calc->y.data() + first;
    in.fluorescence = s_.spectra.spec_Rrs_fluo->y.data() + first;
    in.factor = (radiance ? s_.spectra.spec_f_rs : s_.spectra.spec_f)->y.data() + first;
    return in;
}

void PerChannelModel::deep_values_side_by_side(const ChannelRange& r, bool radiance,
                                               double* values) {
    DeepChannels in = deep_inputs(r, radiance);
    // values is indexed by channel number like the spectra, so it is moved to first to line up
    // with the other columns.
    in.value = values + r.first;
    deep_channels(in, channel_count(r));
}

// Expects optics_stage to have run on r. Deep-water values go to scratch(2) if the column loop
// applies and are then either the result itself or the input of the shallow stages; if not, deep
// stays null and they are computed per channel.
template <class Out>
[[gnu::flatten]] void PerChannelModel::below_surface_stage(const ChannelRange& r, const Out& out,
                                                          bool radiance) {
    const auto& omega_b = s_.spectra.spec_omega_b->y;
    const double* deep = nullptr;
    if (deep_side_by_side(r, radiance)) {
        deep_values_side_by_side(r, radiance, scratch(2));
        deep = scratch(2);
    }
    if (s_.mode.fl_shallow)
        shallow_stages(r, out, radiance, deep);
    else if (deep)
        r.each([&](int k) { out[k] = deep[k]; });
    else if (radiance)
        r.each([&](int k) { out[k] = Rrs_deep_k(k, omega_b[k]); });
    else
        r.each([&](int k) { out[k] = R_deep_k(k, omega_b[k]); });
}

// With a measured R it returns before the optics stage, so a caller that also needs a, bb and
// omega_b has to run that stage itself.
template <class Out>
void PerChannelModel::R_for_Rrs_stage(const ChannelRange& r, const Out& out) {
    if (s_.model_options.fl_use_R) {
        const auto& R = s_.spectra.spec_R->y;
        r.each([&](int k) { out[k] = R[k]; });
        return;
    }
    optics_stage(r);
    below_surface_stage(r, out, false);
}

// Works in place: out holds the value before the surface term on entry and the finished Rrs on
// return, so it may be applied only once per pass.
template <class Out>
[[gnu::flatten]] void PerChannelModel::surface_stage(const ChannelRange& r, const Out& out) {
    // Neither the refractive index nor the reflection factors of the surface
    // depend on the channel.
    const double xi = Rrs_surface_transmission(s_.model_options.rho_Ed, s_.model_options.rho_Lu, s_.model_options.n_W);
    const double f_nw = s_.par.c[p_f_nw];
    const bool mixture = std::fabs(f_nw) > model_tiny;
    r.each([&](int k) {
        const double R_surf = calc_R_surf_k(k);
        double Rrs = xi * out[k] + R_surf;
        if (mixture) Rrs = non_water_mixture_Rrs(f_nw, Rrs, s_.spectra.spec_R_nw->y[k]);
        out[k] = Rrs;
    });
}

void PerChannelModel::R_pass(const ChannelRange& r, FitPair* out) {
    optics_stage(r);
    below_surface_stage(r, PairModels{out}, false);
}

void PerChannelModel::Rrs_below_pass(const ChannelRange& r, FitPair* out) {
    optics_stage(r);
    below_surface_stage(r, PairModels{out}, true);
}

void PerChannelModel::Rrs_above_pass(const ChannelRange& r, FitPair* out) {
    const PairModels Rrs{out};
    const double rho_u = s_.model_options.rho_u;
    const double Q = s_.par.c[p_Q];
    switch (s_.model_options.Model_R_rsA) {
        case 0:
            optics_stage(r);
            below_surface_stage(r, Rrs, true);
            r.each([&](int k) { Rrs[k] = Rrs_from_rrs(Rrs[k], rho_u, Q); });
            break;
        case 1:
            R_for_Rrs_stage(r, Rrs);
            r.each([&](int k) { Rrs[k] = Rrs_from_R(Rrs[k], rho_u, Q); });
            break;
        default: {
            // R needs storage apart from the pairs, because the below-surface stage fills those
            // with Rrs before the two are combined.
            const SpectrumValues R{scratch(0)};
            R_for_Rrs_stage(r, R);
            // R_for_Rrs_stage has already stored the optics unless R was measured; only then are
            // they still due for the Rrs stage.
            if (s_.model_options.fl_use_R) optics_stage(r);
            below_surface_stage(r, Rrs, true);
            r.each([&](int k) { Rrs[k] = Rrs_from_rrs_R(Rrs[k], R[k], rho_u); });
            break;
        }
    }
    surface_stage(r, Rrs);
}

bool PerChannelModel::deep_Rrs_in_one_pass(const ChannelRange& r, bool above) const {
    // Channels apart as well as adjacent ones: the loop gathers them.
    if (s_.mode.fl_shallow || r.stride < 1 || !optics_side_by_side_settings() || !deep_side_by_side_settings(true))
        return false;
    // Above the surface the first form, with a surface reflectance that
    // needs no irradiance model: constant, or of the measured irradiance.
    return !above || (s_.model_options.Model_R_rsA == 0 &&
                      (!s_.model_options.fl_wv_Surf_inv || s_.fit_tuning.fl_use_Ed));
}

// Uses the combined loop where deep_Rrs_in_one_pass permits, otherwise the staged pass. In both
// cases the model values end up in out; an empty ResidualSum tells the caller that the residual is
// still to be summed.
PerChannelModel::ResidualSum PerChannelModel::Rrs_pass_with_residual(const ChannelRange& r, FitPair* out,
                                                                     const ResidualRule& rule, bool above) {
    if (!deep_Rrs_in_one_pass(r, above)) {
        if (above)
            Rrs_above_pass(r, out);
        else
            Rrs_below_pass(r, out);
        return {};
    }
    const int first = r.first;
    DeepRrsChannels c;
    c.optics = optics_inputs(r, true);
    c.deep = deep_inputs(r, true);
    c.stride = r.stride;
    // The optics that this trial vector's fluorescence has computed are
    // taken as they stand: those of the channels of r from the first at or
    // after kept.first to the last at or before kept.last.
    const auto& kept = s_.fit.trial_optics;
    const int kept_first = std::max(kept.first, first), kept_last = std::min(kept.last, r.last);
    if (kept_last >= kept_first) {
        // Rounds up to a position in the range, then counts down to the last kept one. For first =
        // 10, stride = 3, last = 22 and kept 12..20: stored_first = (2 + 2) / 3 = 1 and
        // stored_count = 10 / 3 - 1 + 1 = 3, that is channels 13, 16 and 19. Kept 11..12 hits no
        // channel and gives 0.
        c.stored_first = (kept_first - first + r.stride - 1) / r.stride;
        c.stored_count = std::max(0, (kept_last - first) / r.stride - c.stored_first + 1);
    }
    c.above = above;
    const auto& options = s_.model_options;
    const auto& sp = s_.spectra;
    const auto& par = s_.par.c;
    if (above) {
        c.rho_u_Q = options.rho_u * par[p_Q];
        c.xi = Rrs_surface_transmission(options.rho_Ed, options.rho_Lu, options.n_W);
        c.R_surf = par[p_rho_L] / pi;
        c.surface_per_channel = options.fl_wv_Surf_inv;
        c.rho_L = par[p_rho_L];
        c.Ed = sp.spec_Ed->y.data() + first;
        // Null stands for sky radiance that is not measured, to be formed from the three weighted
        // irradiances below as in calc_L_sky_k.
        c.Ls = options.fl_use_Ls ? sp.spec_Ls->y.data() + first : nullptr;
        c.Edd = sp.spec_Edd->y.data() + first;
        c.Edsr = sp.spec_Edsr->y.data() + first;
        c.Edsa = sp.spec_Edsa->y.data() + first;
        c.g_dd = par[p_g_dd];
        c.g_dsr = par[p_g_dsr];
        c.g_dsa = par[p_g_dsa];
        c.f_nw = par[p_f_nw];
        c.mixture = std::fabs(c.f_nw) > model_tiny;
        c.R_nw = sp.spec_R_nw->y.data() + first;
    }
    c.pairs = out + first;
    // The residual of logarithms is left to the fit: the vector logarithm
    // differs from the C library's in the last bits.
    const bool summed = rule.weight && !rule.log;
    // Without a weight array there is nothing to sum, and the loop then only delivers the model
    // values.
    if (summed) {
        c.weight = rule.weight + first;
        c.res_mode = rule.mode;
        c.sum_start = rule.sum_start;
    }
    const DeepRrsResidual residual = deep_Rrs_channels(c, channel_count(r));
    if (!summed) return {};
    return {true, residual.sum, residual.weighted};
}

// ---- Radiances, surface and bottom ----

double PerChannelModel::calc_L_sky_k(int k) {
    if (s_.model_options.fl_use_Ls) return s_.spectra.spec_Ls->y[k];
    const auto& c = s_.par.c;
    return sky_radiance(c[p_g_dd], s_.spectra.spec_Edd->y[k], c[p_g_dsr], s_.spectra.spec_Edsr->y[k], c[p_g_dsa],
                        s_.spectra.spec_Edsa->y[k]);
}

double PerChannelModel::get_Lf_k(int k) { return s_.model_options.fl_fluo ? s_.spectra.spec_Lf->y[k] : 0.0; }

double PerChannelModel::calc_R_surf_k(int k) {
    if (!s_.model_options.fl_wv_Surf_inv) return s_.par.c[p_rho_L] / pi;
    // The sky light is reflected at the surface, so the irradiance is the one above it.
    const ScopedSetting above{s_.mode.fl_above, true};
    // Ed is taken before Ls because calc_Ed_k stores the irradiance parts from which calc_L_sky_k
    // may build the sky radiance. The divisor is guarded against an Ed of zero.
    const double Ed = guard_divisor(s_.fit_tuning.fl_use_Ed ? s_.spectra.spec_Ed->y[k] : calc_Ed_k(k));
    const double Ls = s_.model_options.fl_use_Ls ? s_.spectra.spec_Ls->y[k] : calc_L_sky_k(k);
    return s_.par.c[p_rho_L] * Ls / Ed;
}

double PerChannelModel::calc_Lu_below_k(int k) {
    const double Rrs = calc_Rrs_below_k(k);
    const double Ed = calc_Ed_k(k);
    return Rrs * Ed + get_Lf_k(k);
}

// The inner block limits the switch to above-surface light: fl_above has its former value again
// before the function returns, and calc_Lu_above_k calls calc_Ed_k afterwards under the caller's
// setting.
double PerChannelModel::calc_L_refl_k(int k) {
    double Lr;
    {
        // The reflected light is that of the sky above the surface.
        const ScopedSetting above{s_.mode.fl_above, true};
        Lr = s_.model_options.fl_wv_Surf_inv ? s_.par.c[p_rho_L] * calc_L_sky_k(k)
                               : s_.par.c[p_rho_L] * calc_Ed_k(k) / pi;
    }
    s_.spectra.spec_Lr->y[k] = Lr;
    return Lr;
}

double PerChannelModel::calc_Lu_above_k(int k) {
    const double Lu_below = calc_Lu_below_k(k);
    const double Lr = calc_L_refl_k(k);
    double Lu = radiance_surface_transmission(s_.model_options.rho_Lu, s_.model_options.n_W) * Lu_below + Lr;
    const double f_nw = s_.par.c[p_f_nw];
    if (std::fabs(f_nw) > model_tiny)
        Lu = non_water_mixture_Lu(f_nw, Lu, calc_Ed_k(k), s_.spectra.spec_R_nw->y[k]);
    return Lu;
}

// A plain weighted sum, not divided by the total of the fractions. Fractions adding up to 0.5 give
// half the albedo, so limits on the sum must be applied beforehand through normalize_fA.
double PerChannelModel::calc_R_bottom_k(int k) {
    double R_B = 0;
    for (int i = 0; i < 6; ++i) R_B += s_.par.c[p_fA0 + i] * s_.spectra.spec_albedo[i]->y[k];
    return R_B;
}

double PerChannelModel::calc_R_bottom_L_k(int k) {
    double R_B = 0;
    for (int i = 0; i < 6; ++i) R_B += s_.par.c[p_fA0 + i] * s_.model_options.BRDF[i] * s_.spectra.spec_albedo[i]->y[k];
    return R_B;
}

// Scales the six fractions by a common factor, which keeps their ratios. With SfA_max = 1,
// fractions 0.9 and 0.6 add up to 1.5 and become 0.6 and 0.4. A sum already within the limits
// changes nothing. The fractions are overwritten in par.c.
void PerChannelModel::normalize_fA() {
    auto& c = s_.par.c;
    double sum = 0;
    for (int i = 0; i < 6; ++i) sum += c[p_fA0 + i];
    // A sum near zero cannot be scaled up by division, so one fraction is set outright. Setting
    // sum to SfA_min as well keeps the first scaling below from acting on it.
    if (std::fabs(sum) < model_tiny) {
        // No bottom at all: the first fitted type (else type 5) gets the minimum.
        int first = 5;
        for (int i = 0; i < 6; ++i)
            if (s_.par.fit[p_fA0 + i] == 1) {
                first = i;
                break;
            }
        c[p_fA0 + first] = s_.model_options.SfA_min;
        sum = s_.model_options.SfA_min;
    }
    if (sum < s_.model_options.SfA_min)
        for (int i = 0; i < 6; ++i) c[p_fA0 + i] = c[p_fA0 + i] * (s_.model_options.SfA_min / sum);
    if (sum > s_.model_options.SfA_max)
        for (int i = 0; i < 6; ++i) c[p_fA0 + i] = c[p_fA0 + i] * (s_.model_options.SfA_max / sum);
}

}  // namespace tavo
