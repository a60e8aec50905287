// Inherent optical properties, attenuation, reflectances, radiances and the
// bottom at one channel, with the fitted parameter values of par.c.

#include "fit/per_channel.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/scope_guard.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/iop.h"
#include "model/reflectance.h"

namespace tavo {

namespace {

constexpr char caption_aPh[] = "Phytoplankton absorption (1/m)";
constexpr char caption_bb[] = "Backscattering of water + constituents (1/m)";

// Sets a caption only when it differs, so that the inner loop of the fit
// does not rewrite the same text on every channel. The length is known at
// compile time, so the check is a length and a few word comparisons.
template <std::size_t N>
void set_caption(Attr_spec& spec, const char (&caption)[N]) {
    constexpr std::size_t length = N - 1;
    const std::string& text = spec.ParText;
    if (text.size() != length || std::memcmp(text.data(), caption, length) != 0)
        spec.ParText.assign(caption, length);
}

}  // namespace

const PerChannelModel::AngleTerms& PerChannelModel::update_angle_terms(AngleTerms& t,
                                                                      double angle_deg,
                                                                      bool sun) const {
    t.angle_deg = angle_deg;
    t.n_W = s_.n_W;
    t.mu = cos_below_surface(angle_deg, s_.n_W);
    t.f_rs_path = albert_mobley_path(sun ? f_rs_p[5] : f_rs_p[6], t.mu);
    t.f_path = sun ? albert_mobley_path(f_p[5], t.mu) : 0;  // f has no view-angle term
    t.valid = true;
    return t;
}

double PerChannelModel::specific_bb_X_k(double X) {
    if (s_.fl_bX_linear) return s_.bbX;
    PowerLawBackscattering& t = power_law_bb_;
    if (!t.valid || !same_bits(t.X, X) || !same_bits(t.bbL_A, s_.bbL_A) || !same_bits(t.bbL_B, s_.bbL_B)) {
        t.value = power_law_backscattering(s_.bbL_A, s_.bbL_B, X);
        t.X = X;
        t.bbL_A = s_.bbL_A;
        t.bbL_B = s_.bbL_B;
        t.valid = true;
    }
    return t.value;
}

// ---- Inherent optical properties ----

void PerChannelModel::calc_aY_k(double S, int k) {
    s_.spec_aY->y[k] = std::exp(gelbstoff_exponent(S, s_.spec_lambda->y[k], s_.Lambda_0));
}

void PerChannelModel::calc_bb_Mie_k(double n, int k) {
    double q = s_.spec_lambda->y[k] / s_.Lambda_S;
    if (q < model_tiny) q = model_tiny;
    // Outside [-100, 30] the exponent is held at the nearer limit, as for the
    // Gelbstoff exponential, so that the spectrum stays finite and continuous.
    double e = n * std::log(q);
    if (e < -100) e = -100;
    if (e > 30) e = 30;
    s_.spec_bb_Mie->y[k] = s_.bbMie * std::exp(e);
}

double PerChannelModel::calc_a_constituents_k(int k) {
    const auto& c = s_.par.c;
    if (s_.par.fit[p_S] == 1 && s_.fl_Y_exp) calc_aY_k(c[p_S], k);
    double aPh = 0;
    for (int i = 0; i < 6; ++i) aPh += c[p_C0 + i] * s_.spec_aP[i]->y[k];
    s_.spec_aPh_calc->y[k] = aPh;
    if (!aPh_caption_set_) {
        set_caption(*s_.spec_aPh_calc, caption_aPh);
        aPh_caption_set_ = in_pass_;
    }
    return aPh + c[p_C_Y] * s_.spec_aY->y[k] + c[p_C_D] * s_.spec_aD->y[k];
}

double PerChannelModel::calc_a_k(int k) {
    double a = calc_a_constituents_k(k);
    // Spectrum type 5 with fl_aW off is the absorption of the constituents alone.
    if (!(s_.spec_type == type_a && !s_.fl_aW))
        a = absorption_with_water(a, s_.spec_aW->y[k], s_.par.c[p_T_W] - s_.T_W0, s_.spec_daW_dT->y[k]);
    s_.spec_a_calc->y[k] = a;
    return a;
}

double PerChannelModel::calc_bb_k(int k) {
    const auto& c = s_.par.c;
    if (s_.par.fit[p_n] == 1) calc_bb_Mie_k(c[p_n], k);
    const double X = s_.fl_CLisCP ? c[p_C0] : c[p_C_X];
    const double bb = total_backscattering(s_.spec_bbW->y[k], X, specific_bb_X_k(X),
                                           s_.spec_bX->y[k], c[p_C_Mie], s_.spec_bb_Mie->y[k]);
    s_.spec_bb_calc->y[k] = bb;
    if (!bb_caption_set_) {
        set_caption(*s_.spec_bb_calc, caption_bb);
        s_.spec_bb_calc->sim = true;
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

double PerChannelModel::omega_b_k(int k, const Optics& o) {
    const double den = s_.Model_R == 0 ? o.a + o.bb : o.a;
    double omega_b = o.bb / guard_divisor(den);
    // A single-scattering ratio above 1 (negative absorption from a trial
    // vector) would drive the reflectance models outside their range.
    if (omega_b > 1) omega_b = 1;
    s_.spec_omega_b->y[k] = omega_b;
    return omega_b;
}

double PerChannelModel::calc_omega_b_k(int k) { return omega_b_k(k, optics_k(k)); }

// ---- Attenuation ----

double PerChannelModel::Kd_k(int k, const Optics& o) {
    const double Kd = s_.ld * (o.a + o.bb) / sun_terms().mu;
    s_.spec_Kd->y[k] = Kd;
    return Kd;
}

double PerChannelModel::calc_Kd_k(int k) {
    Optics o;
    o.a = calc_a_k(k);
    o.bb = calc_bb_k(k);
    return Kd_k(k, o);
}

double PerChannelModel::calc_Kdd_k(int k, double mu) {
    if (std::fabs(mu) < model_tiny) mu = model_tiny;
    const double a = calc_a_k(k);
    const double bb = calc_bb_k(k);
    const double Kdd = direct_attenuation(s_.Model_Kdd, a, bb, s_.ldd, s_.ldda, s_.lddb, mu);
    s_.spec_Kdd->y[k] = Kdd;
    return Kdd;
}

double PerChannelModel::calc_Kds_k(int k, double mu) {
    const double a = calc_a_k(k);
    const double bb = calc_bb_k(k);
    const double lds = diffuse_path_factor(s_.lds0, s_.lds1, mu);
    const double Kds = diffuse_attenuation(a, bb, s_.ldsb, mu, lds);
    s_.spec_Kds->y[k] = Kds;
    return Kds;
}

double PerChannelModel::calc_KuW_E_k(int k) {
    const double K = upwelling_attenuation(s_.spec_a_calc->y[k] + s_.spec_bb_calc->y[k],
                                           s_.spec_omega_b->y[k], s_.KuW_E_c1, s_.KuW_E_c2,
                                           sun_terms().mu);
    s_.spec_KuW_E->y[k] = K;
    return K;
}

double PerChannelModel::calc_KuB_E_k(int k) {
    const double K = upwelling_attenuation(s_.spec_a_calc->y[k] + s_.spec_bb_calc->y[k],
                                           s_.spec_omega_b->y[k], s_.KuB_E_c1, s_.KuB_E_c2,
                                           sun_terms().mu);
    s_.spec_KuB_E->y[k] = K;
    return K;
}

double PerChannelModel::calc_KuW_L_k(int k) {
    const double K = upwelling_attenuation(
        (s_.spec_a_calc->y[k] + s_.spec_bb_calc->y[k]) / view_terms().mu, s_.spec_omega_b->y[k],
        s_.KuW_L_c1, s_.KuW_L_c2, sun_terms().mu);
    s_.spec_KuW_L->y[k] = K;
    return K;
}

double PerChannelModel::calc_KuB_L_k(int k) {
    const double K = upwelling_attenuation(
        (s_.spec_a_calc->y[k] + s_.spec_bb_calc->y[k]) / view_terms().mu, s_.spec_omega_b->y[k],
        s_.KuB_L_c1, s_.KuB_L_c2, sun_terms().mu);
    s_.spec_KuB_L->y[k] = K;
    return K;
}

// ---- Reflectances ----

double PerChannelModel::f_factor_k(double omega_b, double bbW_over_bb) {
    // The constant f model (0 and every value outside 1..4) is the parameter
    // f, which the fit varies in par.c.
    if (s_.Model_f == 0 || s_.Model_f > 4) return s_.par.c[p_f];
    if (s_.Model_f == 4) return albert_mobley_cubic(f_p, omega_b) * sun_terms().f_path;
    return Reflectance{s_}.calc_f_factor_mu(omega_b, bbW_over_bb, s_.par.c[p_sun], sun_terms().mu);
}

double PerChannelModel::f_rs_factor_k(double omega_b, double bbW_over_bb) {
    if (s_.Model_f_rs == 0)
        return albert_mobley_cubic(f_rs_p, omega_b) * sun_terms().f_rs_path *
               view_terms().f_rs_path;
    return f_factor_k(omega_b, bbW_over_bb) / s_.par.c[p_Q];
}

double PerChannelModel::R_deep_k(int k, double omega_b) {
    const double f = f_factor_k(omega_b, s_.spec_bbW->y[k] / s_.spec_bb_calc->y[k]);
    s_.spec_f->y[k] = f;
    return deep_water_reflectance(f, omega_b, s_.par.c[p_Q] * s_.spec_Rrs_fluo->y[k]);
}

double PerChannelModel::calc_R_deep_k(int k) { return R_deep_k(k, calc_omega_b_k(k)); }

double PerChannelModel::shallow_k(int k, bool radiance) {
    // Absorption and backscattering serve Kd, omega_b and both upwelling
    // attenuations; they are the same at k for all of them.
    const Optics o = optics_k(k);
    const double Kd = Kd_k(k, o);
    const double d = water_path(s_.par.c[p_z], s_.par.c[p_zB]);
    const double omega_b = omega_b_k(k, o);
    const double deep = radiance ? Rrs_deep_k(k, omega_b) : R_deep_k(k, omega_b);
    const double mu_s = sun_terms().mu;
    // The radiance travels along the view direction.
    const double ab = radiance ? (o.a + o.bb) / view_terms().mu : o.a + o.bb;
    const double log_1_omega_b = std::log(1 + omega_b);
    const double K_uW = radiance
        ? upwelling_attenuation_log(ab, log_1_omega_b, s_.KuW_L_c1, s_.KuW_L_c2, mu_s)
        : upwelling_attenuation_log(ab, log_1_omega_b, s_.KuW_E_c1, s_.KuW_E_c2, mu_s);
    (radiance ? s_.spec_KuW_L : s_.spec_KuW_E)->y[k] = K_uW;
    const double R_B = radiance ? calc_R_bottom_L_k(k) : calc_R_bottom_k(k);
    const double K_uB = radiance
        ? upwelling_attenuation_log(ab, log_1_omega_b, s_.KuB_L_c1, s_.KuB_L_c2, mu_s)
        : upwelling_attenuation_log(ab, log_1_omega_b, s_.KuB_E_c1, s_.KuB_E_c2, mu_s);
    (radiance ? s_.spec_KuB_L : s_.spec_KuB_E)->y[k] = K_uB;
    return radiance ? shallow_water_reflectance(deep, s_.A1_Rrs, s_.A2_Rrs, Kd, K_uW, R_B, K_uB, d)
                    : shallow_water_reflectance(deep, s_.A1_R, s_.A2_R, Kd, K_uW, R_B, K_uB, d);
}

double PerChannelModel::calc_R_shallow_k(int k) { return shallow_k(k, false); }

double PerChannelModel::calc_R_k(int k) {
    return s_.fl_shallow ? calc_R_shallow_k(k) : calc_R_deep_k(k);
}

double PerChannelModel::Rrs_deep_k(int k, double omega_b) {
    if (s_.Model_R_rsB <= 1) {
        const double bb = s_.spec_bb_calc->y[k];
        const double f_rs =
            std::fabs(bb) <= model_tiny ? 0.0 : f_rs_factor_k(omega_b, s_.spec_bbW->y[k] / bb);
        s_.spec_f_rs->y[k] = f_rs;
        return deep_water_reflectance(f_rs, omega_b, s_.spec_Rrs_fluo->y[k]);
    }
    const double R = s_.fl_use_R ? s_.spec_R->y[k] : calc_R_k(k);
    return R / s_.par.c[p_Q];
}

double PerChannelModel::calc_Rrs_deep_k(int k) { return Rrs_deep_k(k, calc_omega_b_k(k)); }

double PerChannelModel::calc_Rrs_shallow_k(int k) { return shallow_k(k, true); }

double PerChannelModel::calc_Rrs_below_k(int k) {
    return s_.fl_shallow ? calc_Rrs_shallow_k(k) : calc_Rrs_deep_k(k);
}

double PerChannelModel::calc_Rrs_from_rrs_k(int k) {
    const double rrs = calc_Rrs_below_k(k);
    return Rrs_from_rrs(rrs, s_.rho_u, s_.par.c[p_Q]);
}

double PerChannelModel::calc_Rrs_from_R_k(int k) {
    const double R = s_.fl_use_R ? s_.spec_R->y[k] : calc_R_k(k);
    return Rrs_from_R(R, s_.rho_u, s_.par.c[p_Q]);
}

double PerChannelModel::calc_Rrs_from_rrs_R_k(int k) {
    const double R = s_.fl_use_R ? s_.spec_R->y[k] : calc_R_k(k);
    const double rrs = calc_Rrs_below_k(k);
    return Rrs_from_rrs_R(rrs, R, s_.rho_u);
}

double PerChannelModel::calc_Rrs_above_k(int k) {
    double Rrs;
    switch (s_.Model_R_rsA) {
        case 0: Rrs = calc_Rrs_from_rrs_k(k); break;
        case 1: Rrs = calc_Rrs_from_R_k(k); break;
        default: Rrs = calc_Rrs_from_rrs_R_k(k); break;
    }
    const double R_surf = calc_R_surf_k(k);
    const double xi = Rrs_surface_transmission(s_.rho_Ed, s_.rho_Lu, s_.n_W);
    Rrs = xi * Rrs + R_surf;
    const double f_nw = s_.par.c[p_f_nw];
    if (std::fabs(f_nw) > model_tiny) Rrs = non_water_mixture_Rrs(f_nw, Rrs, s_.spec_R_nw->y[k]);
    return Rrs;
}

// ---- Radiances, surface and bottom ----

double PerChannelModel::calc_L_sky_k(int k) {
    if (s_.fl_use_Ls) return s_.spec_Ls->y[k];
    const auto& c = s_.par.c;
    return sky_radiance(c[p_g_dd], s_.spec_Edd->y[k], c[p_g_dsr], s_.spec_Edsr->y[k], c[p_g_dsa],
                        s_.spec_Edsa->y[k]);
}

double PerChannelModel::get_Lf_k(int k) { return s_.fl_fluo ? s_.spec_Lf->y[k] : 0.0; }

double PerChannelModel::calc_R_surf_k(int k) {
    if (!s_.fl_wv_Surf_inv) return s_.par.c[p_rho_L] / pi;
    // The sky light is reflected at the surface, so the irradiance is the one above it.
    const ScopedSetting above{s_.fl_above, true};
    const double Ed = guard_divisor(s_.fl_use_Ed ? s_.spec_Ed->y[k] : calc_Ed_k(k));
    const double Ls = s_.fl_use_Ls ? s_.spec_Ls->y[k] : calc_L_sky_k(k);
    return s_.par.c[p_rho_L] * Ls / Ed;
}

double PerChannelModel::calc_Lu_below_k(int k) {
    const double Rrs = calc_Rrs_below_k(k);
    const double Ed = calc_Ed_k(k);
    return Rrs * Ed + get_Lf_k(k);
}

double PerChannelModel::calc_L_refl_k(int k) {
    double Lr;
    {
        // The reflected light is that of the sky above the surface.
        const ScopedSetting above{s_.fl_above, true};
        Lr = s_.fl_wv_Surf_inv ? s_.par.c[p_rho_L] * calc_L_sky_k(k)
                               : s_.par.c[p_rho_L] * calc_Ed_k(k) / pi;
    }
    s_.spec_Lr->y[k] = Lr;
    return Lr;
}

double PerChannelModel::calc_Lu_above_k(int k) {
    const double Lu_below = calc_Lu_below_k(k);
    const double Lr = calc_L_refl_k(k);
    double Lu = radiance_surface_transmission(s_.rho_Lu, s_.n_W) * Lu_below + Lr;
    const double f_nw = s_.par.c[p_f_nw];
    if (std::fabs(f_nw) > model_tiny)
        Lu = non_water_mixture_Lu(f_nw, Lu, calc_Ed_k(k), s_.spec_R_nw->y[k]);
    return Lu;
}

double PerChannelModel::calc_R_bottom_k(int k) {
    double R_B = 0;
    for (int i = 0; i < 6; ++i) R_B += s_.par.c[p_fA0 + i] * s_.spec_albedo[i]->y[k];
    return R_B;
}

double PerChannelModel::calc_R_bottom_L_k(int k) {
    double R_B = 0;
    for (int i = 0; i < 6; ++i) R_B += s_.par.c[p_fA0 + i] * s_.BRDF[i] * s_.spec_albedo[i]->y[k];
    return R_B;
}

void PerChannelModel::normalize_fA() {
    auto& c = s_.par.c;
    double sum = 0;
    for (int i = 0; i < 6; ++i) sum += c[p_fA0 + i];
    if (std::fabs(sum) < model_tiny) {
        // No bottom at all: the first fitted type (else type 5) gets the minimum.
        int first = 5;
        for (int i = 0; i < 6; ++i)
            if (s_.par.fit[p_fA0 + i] == 1) {
                first = i;
                break;
            }
        c[p_fA0 + first] = s_.SfA_min;
        sum = s_.SfA_min;
    }
    if (sum < s_.SfA_min)
        for (int i = 0; i < 6; ++i) c[p_fA0 + i] = c[p_fA0 + i] * (s_.SfA_min / sum);
    if (sum > s_.SfA_max)
        for (int i = 0; i < 6; ++i) c[p_fA0 + i] = c[p_fA0 + i] * (s_.SfA_max / sum);
}

}  // namespace tavo
