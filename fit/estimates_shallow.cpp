#include "fit/estimates_shallow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/channels.h"
#include "core/scope_guard.h"
#include "fit/fit_ranges.h"
#include "fit/fit_steps.h"
#include "fit/per_channel.h"
#include "fit/simplex.h"
#include "model/analytic.h"
#include "model/conventions.h"
#include "model/formulas.h"
#include "model/reflectance.h"

namespace tavo {

namespace {

// Exponent limited to the range of the shallow-water model.
double clip_exponent(double e) {
    return std::clamp(e, -100.0, 30.0);
}

// Cosine of the refracted angle of an above-water zenith angle (degrees).
double cos_in_water(double angle_deg, double n_W) {
    return std::cos(std::asin(std::sin(deg_to_rad(angle_deg)) / n_W));
}

// Cosine with its magnitude floored, for divisions.
double guarded_cos(double c) {
    return std::fabs(c) < model_tiny ? model_tiny : c;
}
}  // namespace

void ShallowEstimates::estimate_z() {
    State& s = s_;
    PerChannelModel model{s};
    const auto& c = s.par.c;
    const double theta = deg_to_rad(c[p_sun]);
    const double cos_w = std::cos(std::asin(std::sin(theta) / s.model_options.n_W));
    const double M = model.calc_M_k(theta);
    const double M_p = M * s.session.P / 1013.25;
    const double cos_theta = std::cos(theta);
    const double M_oz = 1.0035 / std::sqrt(cos_theta * cos_theta + 0.007);
    const double rho = AnalyticSpectra{s}.calc_Fresnel(c[p_sun]);

    struct Band {
        double model_sum = 0, meas_sum = 0, Kd_sum = 0;
        int n = 0;
    };
    // Direct irradiance of the model at depth 0, measured irradiance and Kd of one band.
    auto band = [&](double wl_lo, double wl_hi) {
        Band b;
        const int k1 = nearest_channel(s, wl_lo), k2 = nearest_channel(s, wl_hi);
        for (int k = k1; k <= k2; ++k) {
            const double tau_a = model.calc_tau_a_k(k);
            const double Kd = model.calc_Kd_k(k);
            b.model_sum += model.calc_Edd_k(
                k, cos_theta, model.calc_T_r_k(M, s.session.P, k), model.calc_T_aa_k(tau_a, M),
                model.calc_T_as_k(tau_a, M), model.calc_T_oz_k(M_oz, c[p_H_oz], k),
                model.calc_T_o2_k(M_p, k), model.calc_T_wv_k(c[p_WV], M, k), Kd, 0.0, rho);
            b.meas_sum += s.curves[1]->y[k];
            b.Kd_sum += Kd;
            ++b.n;
        }
        return b;
    };
    const Band a = band(675, 685);
    const Band b = band(795, 805);
    const double Ma = a.n > 0 ? a.meas_sum / a.n : 0, Mb = b.n > 0 ? b.meas_sum / b.n : 0;
    const double Ka = a.n > 0 ? a.Kd_sum / a.n : 0, Kb = b.n > 0 ? b.Kd_sum / b.n : 0;
    // The model's band values are compared as means, like the measured ones, so
    // that the two ratios stay comparable when the bands hold unequal channel counts.
    const double Sa = a.n > 0 ? a.model_sum / a.n : 0, Sb = b.n > 0 ? b.model_sum / b.n : 0;

    const double r1 = std::fabs(Sa) > model_tiny ? Sb / Sa : 1;
    const double r2 = std::fabs(Ma) > model_tiny ? Mb / Ma : 1;
    const double L = r2 / r1 > model_tiny ? std::log(r2 / r1) : 0;
    // Beer's law over the path z / cos(theta_w): ln of the ratio change = (Ka - Kb) z.
    const double z = std::fabs(Kb - Ka) > model_tiny ? 1.2 * cos_w * L / (Ka - Kb) : 0;
    s.params.z.actual = z > 0.1 ? z : 0.1;
}

double ShallowEstimates::estimate_zB_k(int k) {
    PerChannelModel model{s_};
    return estimate_zB_k(k, model, cos_in_water(s_.par.c[p_view], s_.model_options.n_W));
}

double ShallowEstimates::estimate_zB_k(int k, PerChannelModel& model, double cos_v) {
    State& s = s_;
    const double m = s.curves[s.run.curve_index]->y[k];
    double RB, Rd, A1, A2, K;
    if (s.mode.spec_type == type_Rrs) {
        RB = model.calc_R_bottom_L_k(k);
        Rd = model.calc_Rrs_deep_k(k);
        A1 = s.session.A1_Rrs;
        A2 = s.session.A2_Rrs;
        // The optics that calc_Rrs_deep_k left at k are those calc_Kd_k
        // would compute again.
        K = model.Kd_of_stored_optics_k(k) * (1 + 1 / cos_v);
    } else if (s.mode.spec_type == type_R) {
        RB = model.calc_R_bottom_k(k);
        Rd = model.calc_R_deep_k(k);
        A1 = s.session.A1_R;
        A2 = s.session.A2_R;
        K = 2 * model.Kd_of_stored_optics_k(k);
    } else {
        return 0;
    }
    // Shallow-water reflectance R = Rd (1 - A1 e^(-K zB)) + A2 RB e^(-K zB),
    // solved for zB.
    const double d = Rd - m;
    if (std::fabs(d) < model_tiny) return s.fit_tuning.anzB_min;
    const double x = (A1 * Rd - A2 * RB) / d;
    const double L = std::fabs(x) < model_tiny ? std::log(model_tiny) : std::log(std::fabs(x));
    return L / guard_divisor(K);
}

void ShallowEstimates::estimate_zB(uint8_t mode, int k1, int k2) {
    State& s = s_;
    // One model for every channel and concentration: it keeps the terms of
    // the angles, which do not change here, and recomputes any term whose
    // inputs differ, so each estimate is the one estimate_zB_k(k) gives.
    PerChannelModel model{s};
    const double cos_v = cos_in_water(s.par.c[p_view], s.model_options.n_W);
    const int n = std::abs(k2 - k1) + 1;
    if (mode == 1) {
        double sum = 0;
        double last = 0;  // last non-negative estimate
        for (int k = k1; k <= k2; ++k) {
            double z = estimate_zB_k(k, model, cos_v);
            if (z < 0)
                z = last;
            else
                last = z;
            sum += z;
        }
        double zB = sum / n;
        if (s.fit_tuning.anzB_min >= zB) zB = s.fit_tuning.anzB_min;
        if (zB >= s.params.zB.max) zB = s.params.zB.max;
        s.params.zB.actual = zB;
        FitSetup{s}.fitpar_to_param(p_zB, s.params.zB);
    } else if (mode == 0) {
        // The concentration, in steps of 0.5, at which the depth implied at the
        // channel reaches zB.max: the bottom is no longer seen. Each channel scans
        // again from C_X.min, so the last channel decides.
        double x = s.params.C_X.min;
        bool reached = false;
        for (int k = k1; k <= k2; ++k) {
            x = s.params.C_X.min;
            double z;
            do {
                s.par.c[p_C_X] = x;
                z = estimate_zB_k(k, model, cos_v);
                x += 0.5;
            } while (!(z >= s.params.zB.max || x > s.params.C_X.max));
            reached = z >= s.params.zB.max;
        }
        // The implied depth peaks where the deep-water reflectance crosses the
        // measurement and is a few metres there on the 0.5 grid, so the scan
        // mostly ends at C_X.max. Half of that bound says nothing about the
        // water and misleads every later estimate: the start value stays.
        double C_X = s.params.C_X.actual;
        if (reached) {
            C_X = (x - 1) / 2;
            if (s.fit_tuning.anX_min > C_X) C_X = s.fit_tuning.anX_min;
        }
        s.params.C_X.actual = C_X;
        s.par.c[p_C_X] = C_X;
    }
}

void ShallowEstimates::estimate_C_X() {
    State& s = s_;
    PerChannelModel model{s};
    Reflectance refl{s};
    const auto& c = s.par.c;
    const int k1 = nearest_channel(s, s.fit_tuning.LambdaLfsh - s.fit_tuning.dLambdaLfsh);
    const int k2 = nearest_channel(s, s.fit_tuning.LambdaLfsh + s.fit_tuning.dLambdaLfsh);
    const int n = std::abs(k2 - k1) + 1;
    const double cos_s = guarded_cos(cos_in_water(c[p_sun], s.model_options.n_W));
    const double cos_v = guarded_cos(cos_in_water(c[p_view], s.model_options.n_W));
    const double zB = s.params.zB.actual;
    double sum = 0;
    for (int k = k1; k <= k2; ++k) {
        const double bbW = s.spectra.spec_bbW->y[k];
        // Attenuation of pure water at the forward water temperature.
        const double Kw =
            s.model_options.ld *
            (s.spectra.spec_aW->y[k] + (s.params.T_W.fw - s.model_options.T_W0) * s.spectra.spec_daW_dT->y[k] + bbW) /
            cos_s;
        const double omega = bbW / (model.calc_a_k(k) + bbW);
        // The spectrum being fitted, on every road: in an inversion of files
        // spec_meas is the measurement the settings name, not the file.
        const double m = s.curves[s.run.curve_index]->y[k];
        const double b = guard_divisor(s.spectra.spec_bb->y[k]);
        double F, B, u, D;
        if (s.mode.spec_type == type_Rrs) {
            F = refl.calc_f_rs_factor(omega, bbW / b, c[p_sun], c[p_view], c[p_Q]);
            B = s.session.A2_Rrs * model.calc_R_bottom_L_k(k);
            u = 1 + 1 / cos_v;
            D = 1 - s.session.A1_Rrs * std::exp(-Kw * u * zB);
        } else {
            F = refl.calc_f_factor(omega, bbW / b, c[p_sun]);
            B = s.session.A2_R * model.calc_R_bottom_k(k);
            u = 2;
            D = 1 - s.session.A1_R * std::exp(-2 * Kw * zB);
        }
        const double x = (m - B * std::exp(-u * Kw * zB)) / (F * guard_divisor(D));
        const double E = guard_divisor(s.model_options.bbX * (1 - x));
        sum += (x * Kw - bbW) / E;
    }
    double C_X = sum / n;
    if (s.fit_tuning.anX_min >= C_X) C_X = s.fit_tuning.anX_min;
    if (C_X >= s.params.C_X.max) C_X = s.params.C_X.max;
    s.params.C_X.actual = C_X;
    FitSetup{s}.fitpar_to_param(p_C_X, s.params.C_X);
}

ShallowEstimates::AngleTerms ShallowEstimates::angle_terms() const {
    const State& s = s_;
    AngleTerms a;
    a.mu_s = cos_in_water(s.par.c[p_sun], s.model_options.n_W);
    a.mu_v = cos_in_water(s.par.c[p_view], s.model_options.n_W);
    a.cos_s = guarded_cos(a.mu_s);
    a.cos_v = guarded_cos(a.mu_v);
    return a;
}

ShallowEstimates::ChannelTerms ShallowEstimates::channel_terms(int k, const AngleTerms& angles) {
    State& s = s_;
    PerChannelModel model{s};
    ChannelTerms t;
    t.mu_s = angles.mu_s;
    t.mu_v = angles.mu_v;
    t.cos_s = angles.cos_s;
    t.cos_v = angles.cos_v;
    t.bb = model.calc_bb_k(k);
    t.Aw = s.spectra.spec_aW->y[k] + (s.params.T_W.fw - s.model_options.T_W0) * s.spectra.spec_daW_dT->y[k] + t.bb;
    t.b = guard_divisor(s.spectra.spec_bb->y[k]);
    t.bbW = s.spectra.spec_bbW->y[k];
    t.RB = s.mode.spec_type == type_Rrs ? model.calc_R_bottom_L_k(k) : model.calc_R_bottom_k(k);
    return t;
}

double ShallowEstimates::shallow_model_k(const ChannelTerms& t, double a) {
    State& s = s_;
    Reflectance refl{s};
    const auto& c = s.par.c;
    const double omega = t.bb / (t.Aw + a);
    double u = 1 + omega;
    if (u < model_tiny) u = model_tiny;
    const double lu = std::log(u);
    const double Kd = s.model_options.ld * (t.Aw + a) / t.cos_s;
    const double zB = s.params.zB.actual;
    // Upwelling attenuation (Albert and Mobley 2003) along the path of the
    // water column and of the bottom-reflected light.
    auto path = [&](double e, double c2) {
        return clip_exponent(-zB * (Kd + (t.Aw + a) / t.cos_v * std::exp(e) * (1 + c2 / t.cos_s)));
    };
    if (s.mode.spec_type == type_Rrs) {
        // The cosines are those that calc_f_rs_factor computes from the angles.
        const double F =
            refl.calc_f_rs_factor_mu(omega, t.bbW / t.b, c[p_sun], t.mu_s, t.mu_v, c[p_Q]);
        const double x1 = path(clip_exponent(s.session.KuW_L_c1 * lu), s.session.KuW_L_c2);
        const double x2 = path(clip_exponent(s.session.KuB_L_c1 * lu), s.session.KuB_L_c2);
        return F * omega * (1 - s.session.A1_Rrs * std::exp(x1)) + s.session.A2_Rrs * t.RB * std::exp(x2);
    }
    const double F = refl.calc_f_factor_mu(omega, t.bbW / t.b, c[p_sun], t.mu_s);
    const double x1 = path(clip_exponent(s.session.KuW_E_c1 * lu), s.session.KuW_L_c2);
    const double x2 = path(clip_exponent(s.session.KuB_E_c1 * lu), s.session.KuB_L_c2);
    return F * omega * (1 - s.session.A1_R * std::exp(x1)) + s.session.A2_R * t.RB * std::exp(x2);
}

double ShallowEstimates::iterate_estimate_k(double a0, double da, double m, int k) {
    return iterate_estimate_k(a0, da, m, k, angle_terms());
}

double ShallowEstimates::iterate_estimate_k(double a0, double da, double m, int k,
                                            const AngleTerms& angles) {
    State& s = s_;
    const ChannelTerms terms = channel_terms(k, angles);
    if (std::fabs(m) < model_tiny) m = model_tiny;
    double a = a0;
    int i = 1;
    double dev;
    // The model at the current a: each pass starts at the a where the pass
    // before ended, so its value there is the one computed last.
    double model_at_a = shallow_model_k(terms, a);
    do {
        dev = model_at_a / m - 1;
        // The reflectance falls with absorption: a model below the measurement
        // asks for less absorption. The step shrinks as da / i.
        if (dev < 0)
            a -= da / i;
        else
            a += da / i;
        model_at_a = shallow_model_k(terms, a);
        dev = model_at_a / m - 1;
        ++i;
    } while (!(std::fabs(dev) < s.fit_tuning.anCY_tol || i > s.fit_tuning.MaxItersh[1]));
    return a;
}

void ShallowEstimates::prefit_C0_CY() {
    State& s = s_;
    s.run.fit_step = 1;
    s.run.fit_channel_step = FitSteps{s}.channel_stride(s.fit_tuning.fitsh_min[1], s.fit_tuning.fitsh_dL[1]);
    // The implied absorption is needed only at the channels that the residual
    // of step 1 visits (the first one always); the iteration is the costly part.
    spektrum A{};
    const int k_last = std::min(s.fit.fit_ch_max[1], s.run.N_channels);
    // The angles stay as they are while the absorption is estimated.
    const AngleTerms angles = angle_terms();
    for (int k = s.fit.fit_ch_min[1]; k >= 1 && k <= s.run.N_channels;) {
        A[k] = iterate_estimate_k(s.fit_tuning.anCY_a0, s.fit_tuning.anCY_da, s.curves[s.run.curve_index]->y[k], k,
                                  angles) +
               s.spectra.spec_aW->y[k] + (s.params.T_W.fw - s.model_options.T_W0) * s.spectra.spec_daW_dT->y[k];
        k += s.run.fit_channel_step;
        if (k > k_last) break;
    }

    // The pre-fit fits the absorption model; the model of the spectrum type
    // comes back when it ends.
    const ScopedSetting<ModelFunction> absorption_model(
        s.fit.model_function, bound_model<&PerChannelModel::calc_a_k>(s));
    FitSetup setup{s};
    setup.all_fitpar_to_param();
    for (int k = 1; k <= s.run.N_channels; ++k) s.fit.fit_pairs[k].meas = A[k];
    for (int i = 1; i <= max_parameters; ++i) s.par.map[i] = 0;
    for (int i : {p_C0, p_C_Y})
        if (s.par.fit[i] == 1) s.par.map[i] = static_cast<uint8_t>(i);
    Simplex simplex{s};
    simplex.set_simplex_steps();
    simplex.init_simplex();
    simplex.run_simplex();
    setup.param_to_fitpar();

    if (s.params.C[0].fit == 1) {
        if (s.fit_tuning.anC0_min >= s.params.C[0].actual) s.params.C[0].actual = s.fit_tuning.anC0_min;
        if (s.params.C[0].actual >= s.params.C[0].max) s.params.C[0].actual = s.params.C[0].max;
    }
    if (s.params.C_Y.fit == 1) {
        if (s.fit_tuning.anCY_min >= s.params.C_Y.actual) s.params.C_Y.actual = s.fit_tuning.anCY_min;
        if (s.params.C_Y.actual >= s.params.C_Y.max) s.params.C_Y.actual = s.params.C_Y.max;
    }
}

double ShallowEstimates::Rrs_below_from_above_k(double Rrs_above, int k) {
    State& s = s_;
    PerChannelModel model{s};
    double y = Rrs_above;
    // Inverse of Rrs = (1 - f_nw) Rrs_water + f_nw R_nw / pi.
    const double f_nw = s.par.c[p_f_nw];
    if (std::fabs(f_nw) > model_tiny)
        y = (y - f_nw * s.spectra.spec_R_nw->y[k] / pi) / guard_divisor(1 - f_nw);
    // Inverse of Rrs_water = xi Rrs_from_below + R_surf.
    y = (y - model.calc_R_surf_k(k)) /
        guard_divisor(Rrs_surface_transmission(s.model_options.rho_Ed, s.model_options.rho_Lu, s.model_options.n_W));
    switch (s.model_options.Model_R_rsA) {
        case 0:
        case 1:
            // y = rrs / (1 - rho_u Q rrs), or R / (Q (1 - rho_u R)) with R = Q rrs.
            return y / guard_divisor(1 + s.model_options.rho_u * s.par.c[p_Q] * y);
        default: {
            // y = rrs / (1 - rho_u R) with the irradiance reflectance in use.
            const double R = s.model_options.fl_use_R ? s.spectra.spec_R->y[k] : model.calc_R_k(k);
            return y * (1 - s.model_options.rho_u * R);
        }
    }
}

void ShallowEstimates::estimate_fA() {
    State& s = s_;
    int n = 0;
    for (const Fitparameters& f : s.params.fA) n += f.fit == 1 ? 1 : 0;
    if (n == 0) return;
    for (Fitparameters& f : s.params.fA)
        if (f.fit == 1) f.actual = 1.0 / n;
}

}  // namespace tavo
