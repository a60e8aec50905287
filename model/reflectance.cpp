/*
 * Turns omega_b and the f factors into irradiance reflectance (spec_R) and remote sensing
 * reflectance (spec_Rrs), for deep or shallow water. calc_R and calc_Rrs hold the depth at 0
 * during the call if the sensor is above water. The deep-water result is written first, and the
 * shallow step then rewrites the same spectrum with the bottom included. Above water,
 * calc_Rrs_above carries the result through the surface and adds the surface reflectance. The
 * steps pass their data through the State, so their order matters.
 */
#include "model/reflectance.h"

#include <cmath>

#include "core/scope_guard.h"
#include "model/attenuation.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/fluorescence.h"
#include "model/iop.h"
#include "model/radiance.h"

namespace tavo {

namespace {

// Uses the depth as it stands in the State, so for a sensor above water the caller must already
// have set it to 0, as calc_R and calc_Rrs do.
void fluorescence_at_current_depth(State& s) {
    Fluorescence{s}.calc_Rrs_fluo(s.params.fluo.fw, s.params.z.fw, s.params.zB.fw, s.params.C[0].fw, s.params.C[1].fw,
                                  s.params.C[2].fw, s.params.C[3].fw, s.params.C[4].fw, s.params.C[5].fw);
}

}  // namespace

// Form for a single value; loops over the channels compute the cosine once and call
// calc_f_factor_mu directly.
double Reflectance::calc_f_factor(double x, double n, double sun_deg) const {
    return calc_f_factor_mu(x, n, sun_deg, cos_below_surface(sun_deg, s_.model_options.n_W));
}

// Callers pass omega_b as x, the pure water share of the backscattering as n, and the cosine of
// the sun angle below the surface as mu. x matters only in case 4 and n only in case 2. With the
// sun in the zenith (mu = 1) case 1 gives 0.346 and case 3 about 0.333.
double Reflectance::calc_f_factor_mu(double x, double n, double sun_deg, double mu) const {
    switch (s_.model_options.Model_f) {
        case 1:  // Kirk (1984)
            return 0.975 - 0.629 * mu;
        case 2:  // Morel and Gentili (1991), with the above-water sun angle
            return 0.6279 - 0.2227 * n - 0.0513 * n * n +
                   (-0.3119 + 0.2465 * n) * std::cos(deg_to_rad(sun_deg));
        case 3:  // Sathyendranath and Platt (1997)
            return 0.5 / (0.5 + mu);
        case 4:  // Albert and Mobley (2003)
            return albert_mobley_cubic(f_p, x) * albert_mobley_path(f_p[5], mu);
        default:  // constant, Gordon et al. (1975)
            return s_.params.f.fw;
    }
}

double Reflectance::calc_f_rs_factor(double x, double n, double sun_deg, double view_deg,
                                     double Q) const {
    return calc_f_rs_factor_mu(x, n, sun_deg, cos_below_surface(sun_deg, s_.model_options.n_W),
                               cos_below_surface(view_deg, s_.model_options.n_W), Q);
}

double Reflectance::calc_f_rs_factor_mu(double x, double n, double sun_deg, double mu_sun,
                                        double mu_view, double Q) const {
    // Any model but 0 derives f_rs from f, so Model_f decides and the view angle has no effect: f
    // 0.33 and Q 5 give 0.066. Model 0 ignores both Q and Model_f.
    if (s_.model_options.Model_f_rs != 0) return calc_f_factor_mu(x, n, sun_deg, mu_sun) / Q;
    // Albert and Mobley (2003): polynomial in omega_b with sun and view path terms.
    return albert_mobley_cubic(f_rs_p, x) * albert_mobley_path(f_rs_p[5], mu_sun) *
           albert_mobley_path(f_rs_p[6], mu_view);
}

void Reflectance::calc_R() {
    State& s = s_;
    // Above the water the water body is evaluated at depth 0.
    const ScopedSetting<double> depth(s.params.z.fw, s.mode.fl_above ? 0 : s.params.z.fw);
    // Must come before the shallow step, which reads spec_R as the reflectance of deep water and
    // replaces it.
    calc_R_deep();
    if (s.mode.fl_shallow) calc_R_shallow();
}

void Reflectance::calc_R_deep() {
    State& s = s_;
    // Also refreshes omega_b, which the loop below needs along with f.
    InherentOptics{s}.calc_f();
    if (s.model_options.fl_fluo) fluorescence_at_current_depth(s);
    // The fluorescence is held as a remote sensing reflectance; the factor Q converts it to an
    // irradiance reflectance, for example 5 * 0.0002 = 0.001.
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_R->y[k] = deep_water_reflectance(s.spectra.spec_f->y[k], s.spectra.spec_omega_b->y[k],
                                                s.params.Q.fw * s.spectra.spec_Rrs_fluo->y[k]);
    finish_spectrum(*s.spectra.spec_R, "Irradiance reflectance");
}

void Reflectance::calc_R_shallow() {
    State& s = s_;
    // Irradiance reflects from the bottom as albedo; that bottom model stays
    // selected afterwards (the bottom reflectance of type 7 and its box show it).
    Radiance{s}.calc_R_bottom(false);
    s.model_options.fl_bottom_BRDF = false;
    Attenuation att{s};
    att.calc_K();
    att.calc_KuW_E(s.params.sun.fw);
    att.calc_KuB_E(s.params.sun.fw);
    // z is the depth in force during the call, so for a sensor above water the path starts at the
    // surface.
    const double d = water_path(s.params.z.fw, s.params.zB.fw);
    // Each channel's deep-water value is consumed here, so calc_R_deep has to run again before
    // this loop is repeated.
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_R->y[k] = shallow_water_reflectance(
            s.spectra.spec_R->y[k], s.session.A1_R, s.session.A2_R, s.spectra.spec_Kd->y[k], s.spectra.spec_KuW_E->y[k],
            s.spectra.spec_R_bottom->y[k], s.spectra.spec_KuB_E->y[k], d);
    finish_spectrum(*s.spectra.spec_R, "Irradiance reflectance");
}

void Reflectance::calc_Rrs() {
    State& s = s_;
    // Above the water the water body is evaluated at depth 0.
    const ScopedSetting<double> depth(s.params.z.fw, s.mode.fl_above ? 0 : s.params.z.fw);
    // calc_Rrs_deep reads spec_Rrs_fluo without computing it in its f_rs branch, so the
    // fluorescence has to be ready before either path below.
    if (s.model_options.fl_fluo) fluorescence_at_current_depth(s);
    if (s.mode.fl_above)
        calc_Rrs_above();
    else
        calc_Rrs_below();
    // The factor applies to the water signal with its surface reflection, not to the non-water
    // part, and so comes before the mixture.
    if (s.general.fl_Rrs) apply_mult_Rrs();
    mix_non_water_Rrs();
    finish_spectrum(*s.spectra.spec_Rrs, "Remote sensing reflectance (sr^-1)");
}

// Relies on the caller for the depth and the fluorescence; calc_Rrs and calc_Lu_below set up both.
// omega_b comes first because calc_Rrs_deep reads it together with spec_bb.
void Reflectance::calc_Rrs_below() {
    InherentOptics{s_}.calc_omega_b();
    calc_Rrs_deep();
    if (s_.mode.fl_shallow) calc_Rrs_shallow();
}

void Reflectance::calc_Rrs_deep() {
    State& s = s_;
    if (s.model_options.Model_R_rsB <= 1) {
        // The angles are the same on every channel.
        const double mu_s = cos_below_surface(s.params.sun.fw, s.model_options.n_W);
        const double mu_v = cos_below_surface(s.params.view.fw, s.model_options.n_W);
        for (int k = 1; k <= s.run.N_channels; ++k) {
            const double w = s.spectra.spec_omega_b->y[k];
            const double f_rs = calc_f_rs_factor_mu(w, s.spectra.spec_bbW->y[k] / s.spectra.spec_bb->y[k],
                                                    s.params.sun.fw, mu_s, mu_v, s.params.Q.fw);
            s.spectra.spec_f_rs->y[k] = f_rs;
            s.spectra.spec_Rrs->y[k] = deep_water_reflectance(f_rs, w, s.spectra.spec_Rrs_fluo->y[k]);
        }
        finish_spectrum(*s.spectra.spec_f_rs, "f_rs factor");
    } else {
        // calc_R_deep rather than calc_R: calc_Rrs_shallow adds the bottom later, and calc_R would
        // already have included it. With fl_use_R the spectrum in the State is taken as it is.
        if (!s.model_options.fl_use_R) calc_R_deep();
        for (int k = 1; k <= s.run.N_channels; ++k) s.spectra.spec_Rrs->y[k] = s.spectra.spec_R->y[k] / s.params.Q.fw;
    }
    finish_spectrum(*s.spectra.spec_Rrs, "Remote sensing reflectance (sr^-1)");
}

void Reflectance::calc_Rrs_shallow() {
    State& s = s_;
    // Radiance reflects from the bottom towards the sensor: the bidirectional
    // factors, which stay selected afterwards.
    Radiance{s}.calc_R_bottom(true);
    s.model_options.fl_bottom_BRDF = true;
    // Upward attenuation is taken in its L form here, paired with A1_Rrs and A2_Rrs, where
    // calc_R_shallow uses the E form with A1_R and A2_R.
    Attenuation att{s};
    att.calc_K();
    att.calc_KuW_L();
    att.calc_KuB_L();
    const double d = water_path(s.params.z.fw, s.params.zB.fw);
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Rrs->y[k] = shallow_water_reflectance(
            s.spectra.spec_Rrs->y[k], s.session.A1_Rrs, s.session.A2_Rrs, s.spectra.spec_Kd->y[k],
            s.spectra.spec_KuW_L->y[k], s.spectra.spec_R_bottom->y[k], s.spectra.spec_KuB_L->y[k], d);
    finish_spectrum(*s.spectra.spec_Rrs, "Remote sensing reflectance (sr^-1)");
}

void Reflectance::calc_Rrs_from_rrs() {
    State& s = s_;
    // Leaves Rrs below the surface, bottom included, in spec_Rrs. The loop needs Q as well because
    // rho_u acts on irradiance: Rrs 0.01 with Q 5 stands for R = 0.05.
    calc_Rrs_below();
    // Light reflected back down at the underside of the surface and scattered up again.
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Rrs->y[k] = Rrs_from_rrs(s.spectra.spec_Rrs->y[k], s.model_options.rho_u, s.params.Q.fw);
}

void Reflectance::calc_Rrs_from_R() {
    State& s = s_;
    // The full calc_R is needed here, since no later step on this path adds the bottom. Its own
    // depth setting nests inside that of calc_Rrs and puts back the same 0.
    if (!s.model_options.fl_use_R) calc_R();
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Rrs->y[k] = Rrs_from_R(s.spectra.spec_R->y[k], s.model_options.rho_u, s.params.Q.fw);
}

void Reflectance::calc_Rrs_from_rrs_R() {
    State& s = s_;
    if (!s.model_options.fl_use_R) calc_R();
    // Rrs below the surface as R / Q computes spec_R again for deep water;
    // the light reflected back down at the surface is that of the water's own
    // R, bottom included, so that R is put back (in deep water the two agree).
    const bool R_replaced = !s.model_options.fl_use_R && s.model_options.Model_R_rsB > 1;
    // The copy is needed in one combination only: with fl_use_R, or with Model_R_rsB up to 1,
    // calc_Rrs_below does not write spec_R.
    spektrum R_water;
    if (R_replaced) R_water = s.spectra.spec_R->y;
    calc_Rrs_below();
    // Has to happen before the loop, which reads spec_R for the light reflected at the surface.
    if (R_replaced) s.spectra.spec_R->y = R_water;
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Rrs->y[k] =
            Rrs_from_rrs_R(s.spectra.spec_Rrs->y[k], s.spectra.spec_R->y[k], s.model_options.rho_u);
}

void Reflectance::calc_Rrs_above() {
    State& s = s_;
    switch (s.model_options.Model_R_rsA) {
        case 0: calc_Rrs_from_rrs(); break;
        case 1: calc_Rrs_from_R(); break;
        case 2: calc_Rrs_from_rrs_R(); break;
        default: break;
    }
    // The surface reflectance is added after the scaling by xi because this light never enters the
    // water. With xi 0.5, Rrs 0.01 and R_surf 0.006 the result is 0.011.
    Radiance{s}.calc_R_surf();
    const double xi = Rrs_surface_transmission(s.model_options.rho_Ed, s.model_options.rho_Lu, s.model_options.n_W);
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Rrs->y[k] = xi * s.spectra.spec_Rrs->y[k] + s.spectra.spec_R_surf->y[k];
}

void Reflectance::apply_mult_Rrs() {
    State& s = s_;
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Rrs->y[k] = s.general.mult_Rrs * s.spectra.spec_Rrs->y[k];
}

void Reflectance::mix_non_water_Rrs() {
    State& s = s_;
    const double f_nw = s.params.f_nw.fw;
    // Same threshold as in calc_Lu_above, so radiance and reflectance switch the mixture on at the
    // same fraction.
    if (std::fabs(f_nw) <= model_tiny) return;
    for (int k = 1; k <= s.run.N_channels; ++k)
        s.spectra.spec_Rrs->y[k] = non_water_mixture_Rrs(f_nw, s.spectra.spec_Rrs->y[k], s.spectra.spec_R_nw->y[k]);
}

}  // namespace tavo
