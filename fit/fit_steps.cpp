/*
 * Runs single fit steps, each varying a set of parameters that suits its spectrum type and step
 * number. The public fit methods hand their selection to run_step, which loads par, takes over the
 * measured curve, applies the selection, runs the simplex and stores the result. Because the
 * result goes back into the parameter records, a later step starts from what the earlier one
 * found. A selection is held in par.map, where entry i is i for a varied parameter and 0
 * otherwise. run_step does not choose model_function itself.
 */
#include "fit/fit_steps.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "core/channels.h"
#include "core/scope_guard.h"
#include "fit/fit_ranges.h"
#include "fit/per_channel.h"
#include "fit/simplex.h"
#include "model/conventions.h"
#include "model/sensitivity.h"
#include "model/spectrum_utils.h"

namespace tavo {

namespace {
// Caption of the reflected radiance when the sensor is above the water.
constexpr const char* caption_Lr = "Radiance reflected at the water surface (mW m^-2 nm^-1 sr^-1)";

}  // namespace

// Converts the spacing dL into a number of channels. With channels 1 nm apart, dL = 5 gives 5; dL
// = 0.3 finds the same channel twice, and the difference 0 becomes 1, since a stride of 0 would
// never advance.
int FitSteps::channel_stride(double wl_min, double dL) {
    const int d = std::abs(nearest_channel(s_, wl_min + dL) - nearest_channel(s_, wl_min));
    return d == 0 ? 1 : d;
}

// Reads par.fit, so the records must have been copied into par first. It only ever adds to the
// map, which is why the selections begin with clear_selection.
void FitSteps::select(int i) {
    if (s_.par.fit[i] == 1) s_.par.map[i] = static_cast<uint8_t>(i);
}

void FitSteps::clear_selection() {
    for (int i = 1; i <= max_parameters; ++i) s_.par.map[i] = 0;
}

void refresh_Mie_backscattering(State& s) {
    KeptMieBackscattering& kept = s.fit.kept_bb_Mie;
    // A negative channel count becomes 0 here, as the conversion to an unsigned size would
    // otherwise make it huge.
    const std::size_t N = static_cast<std::size_t>(std::max(s.run.N_channels, 0));
    const double n = s.par.c[p_n];
    // Element 0 is skipped because channels count from 1; lambda[0] is channel 1, and the kept
    // vectors are laid out the same way.
    const double* lambda = s.spectra.spec_lambda->y.data() + 1;
    double* bb_Mie = s.spectra.spec_bb_Mie->y.data() + 1;
    // These are the inputs on which the kept values depend. An input added to calc_bb_Mie_k must
    // be compared here and stored below too, or a stale spectrum would be copied back.
    const bool same = kept.valid && same_bits(kept.n, n) && same_bits(kept.Lambda_S, s.model_options.Lambda_S) &&
                      same_bits(kept.bbMie, s.model_options.bbMie) && same_bits(kept.lambda, lambda, N);
    if (same) {
        std::copy(kept.values.begin(), kept.values.end(), bb_Mie);
        return;
    }
    PerChannelModel model{s};
    for (int k = 1; k <= s.run.N_channels; ++k) model.calc_bb_Mie_k(n, k);
    kept.lambda.assign(lambda, lambda + N);
    kept.values.assign(bb_Mie, bb_Mie + N);
    kept.n = n;
    kept.Lambda_S = s.model_options.Lambda_S;
    kept.bbMie = s.model_options.bbMie;
    kept.valid = true;
}

void FitSteps::run_step(int step, bool refresh_bb_Mie, const std::function<void()>& selection) {
    State& s = s_;
    s.run.fit_step = static_cast<uint8_t>(step);
    s.run.fit_channel_step = channel_stride(s.fit_tuning.fit_min[step], s.fit_tuning.fit_dL[step]);
    FitSetup ranges{s};
    // Comes before the refresh and the selection, since the first reads n from par.c and the
    // second reads the flags in par.fit.
    ranges.all_fitpar_to_param();
    for (int k = 1; k <= s.run.N_channels; ++k) s.fit.fit_pairs[k].meas = s.curves[1]->y[k];
    // The specific backscattering of particles type II must match the start
    // value of n on every channel, not only on those the residual visits.
    if (refresh_bb_Mie) refresh_Mie_backscattering(s);
    // The map has to be complete before the simplex is set up. For step 2 of deep-water R this
    // call also replaces the weight spectrum, so the new weights are in place when the simplex
    // runs.
    selection();
    Simplex simplex{s};
    simplex.set_simplex_steps();
    simplex.init_simplex();
    simplex.run_simplex();
    // Without this the next step would reload the old start values from the records and lose the
    // result.
    ranges.param_to_fitpar();
}

void FitSteps::fit_step_Ed(int step) {
    run_step(step, false, [&] { select_fitpar_Ed(step); });
}

void FitSteps::fit_step_Lu(int step) {
    run_step(step, false, [&] { select_fitpar_Lu(step); });
    if (s_.mode.fl_above) s_.spectra.spec_Lr->ParText = caption_Lr;
}

void FitSteps::fit_step_Rrs(int step) {
    run_step(step, true, [&] { select_fitpar_Rrs(step); });
}

void FitSteps::fit_step_Rrs_wvsurf(int step) {
    run_step(step, true, [&] { select_fitpar_Rrs_wvsurf(step); });
}

void FitSteps::fit_step_R(int step) {
    run_step(step, true, [&] { select_fitpar_R(step); });
}

void FitSteps::fit_R_surf() {
    run_step(4, false, [&] {
        clear_selection();
        for (int i : {p_rho_L, p_rho_dd, p_rho_ds, p_beta, p_alpha, p_f_dd, p_f_ds, p_H_oz, p_WV,
                      p_g_dd, p_g_dsr, p_g_dsa, p_f_nw})
            select(i);
    });
}

void FitSteps::fit_a() {
    run_step(4, false, [&] {
        clear_selection();
        for (int i = p_C0; i <= p_C5; ++i) select(i);
        select(p_C_Y);
        select(p_S);
        if (s_.model_options.fl_aW) select(p_T_W);
    });
}

void FitSteps::fit_K() {
    run_step(4, false, [&] {
        clear_selection();
        for (int i = p_C0; i <= p_C5; ++i) select(i);
        for (int i : {p_C_X, p_C_Mie, p_C_Y, p_S, p_n, p_T_W, p_sun}) select(i);
    });
}

void FitSteps::fit_R_bottom() {
    run_step(4, false, [&] {
        clear_selection();
        for (int i = p_fA0; i <= p_fA5; ++i) select(i);
    });
}

void FitSteps::select_fitpar_Ed(int step) {
    State& s = s_;
    clear_selection();
    // Steps 1 and 3 match neither branch and leave the map empty.
    if (step == 2) {
        select(p_f_dd);
    } else if (step == 4) {
        select(p_sun);
        if (s.mode.fl_above) {
            for (int i : {p_beta, p_alpha, p_f_dd, p_f_ds, p_H_oz, p_WV}) select(i);
        } else {
            // With the measured irradiance in use the atmosphere is not modelled,
            // so its parameters cannot be determined below the water.
            if (!s.fit_tuning.fl_use_Ed) {
                select(p_beta);
                select(p_alpha);
            }
            // Below the water f_dd and f_ds are varied only with Model_Ed equal to 1, whereas
            // above it they are selected whatever the model.
            if (s.model_options.Model_Ed == 1 && !s.fit_tuning.fl_use_Ed) {
                select(p_f_dd);
                select(p_f_ds);
            }
            if (!s.fit_tuning.fl_use_Ed) {
                select(p_H_oz);
                select(p_WV);
            }
            // The remaining parameters are selected whether or not the measured irradiance is
            // used, so a fit below the water keeps its water parameters when the atmosphere is
            // left out.
            for (int i = p_C0; i <= p_C5; ++i) select(i);
            for (int i : {p_C_X, p_C_Mie, p_C_Y, p_S, p_n, p_T_W, p_Q, p_fluo, p_rho_L, p_rho_dd,
                          p_rho_ds, p_f, p_z, p_C_D, p_test})
                select(i);
        }
    }
}

void FitSteps::select_fitpar_Rrs(int step) {
    clear_selection();
    if (step == 2) {
        select(p_C_X);
        select(p_rho_L);
        if (s_.mode.fl_shallow) select(p_zB);
    } else if (step == 3) {
        for (int i : {p_C0, p_C_Y, p_S, p_Q}) select(i);
        if (s_.mode.fl_shallow) select(p_zB);
    } else if (step == 4) {
        for (int i = 1; i <= max_parameters; ++i) {
            // The range test relies on the parameter numbers from g_dd to delta_d being
            // consecutive. delta_d is 44, so f_nw with number 50 lies outside and can be varied.
            const bool excluded = i == p_alpha || (i >= p_g_dd && i <= p_delta_d);
            if (!excluded) select(i);
        }
    }
}

void FitSteps::select_fitpar_Rrs_wvsurf(int step) {
    clear_selection();
    if (step == 2) {
        for (int i : {p_C_X, p_C_Mie, p_Q, p_rho_L}) select(i);
        if (s_.mode.fl_shallow) select(p_zB);
    } else if (step == 3) {
        for (int i = p_C0; i <= p_C5; ++i) select(i);
        select(p_C_Y);
        select(p_Q);
        if (s_.mode.fl_shallow) select(p_zB);
    } else if (step == 4) {
        // Nothing is excluded here, in contrast to step 4 with constant surface reflection: alpha
        // and the g factors may vary as well, as far as their fit flags allow.
        for (int i = 1; i <= max_parameters; ++i) select(i);
    }
}

void FitSteps::select_fitpar_Lu(int step) {
    const bool wv = s_.model_options.fl_wv_Surf_inv;
    clear_selection();
    if (step == 2) {
        for (int i : {p_C_X, p_Q, p_rho_L, p_rho_dd, p_rho_ds}) select(i);
    } else if (step == 3) {
        for (int i : {p_C0, p_C_Y, p_S, p_Q}) select(i);
    } else if (step == 4) {
        // The g factors are left out here and added after the branches, so that fl_wv_Surf_inv
        // alone decides on them in steps 2, 3 and 4.
        for (int i = 1; i <= max_parameters; ++i)
            if (i < p_g_dd || i > p_g_dsa) select(i);
    }
    // The sky radiance factors are only seen with wavelength-dependent surface reflection.
    if (wv && step >= 2 && step <= 4)
        for (int i : {p_g_dd, p_g_dsr, p_g_dsa}) select(i);
}

void FitSteps::select_fitpar_R(int step) {
    if (s_.mode.fl_shallow)
        select_fitpar_R_shallow(step);
    else
        select_fitpar_R_deep(step);
}

void FitSteps::select_fitpar_R_deep(int step) {
    clear_selection();
    if (step == 2) {
        select(p_C_X);
        select(p_C_Mie);
        select(p_C_Y);
        rewrite_weights_R_deep(step);
    } else if (step == 3) {
        for (int i : {p_C0, p_C_Y, p_S}) select(i);
    } else if (step == 4) {
        for (int i = 1; i <= max_parameters; ++i) {
            // Surface, atmosphere, depth and bottom parameters have no influence on
            // the reflectance of deep water below the surface.
            const bool excluded = (i >= p_Q && i <= p_WV) || i == p_z || i == p_zB || i == p_view ||
                                  i == p_dphi || (i >= p_fA0 && i <= p_fA5);
            if (!excluded) select(i);
        }
    }
}

void FitSteps::select_fitpar_R_shallow(int step) {
    clear_selection();
    if (step == 2) {
        for (int i : {p_C_X, p_C_Mie, p_C_Y, p_zB}) select(i);
    } else if (step == 3) {
        for (int i : {p_C0, p_C_Y, p_S, p_zB}) select(i);
    } else if (step == 4) {
        for (int i = 1; i <= max_parameters; ++i) {
            // Unlike in deep water, z, zB, the viewing angle and the bottom fractions stay
            // available, since the bottom contributes to the reflectance.
            const bool excluded = (i >= p_Q && i <= p_WV) || i == p_dphi;
            if (!excluded) select(i);
        }
    }
}

void FitSteps::rewrite_weights_R_deep(int step) {
    State& s = s_;
    // Ties a parameter's number, which indexes par.fit and tells calc_sensitivity what to vary, to
    // its record, which supplies the actual value.
    struct Sensitive {
        int number;
        const Fitparameters& record;
    };
    const Sensitive candidates[] = {{p_C_X, s.params.C_X}, {p_C_Mie, s.params.C_Mie}, {p_C_Y, s.params.C_Y}};
    bool any = false;
    for (const Sensitive& c : candidates) any = any || s.par.fit[c.number] == 1;
    // Without a fitted concentration there is no sensitivity to weight by; zero
    // weights would leave this and every later fit without a single channel.
    if (!any) return;

    // The sensitivity runs of the whole-spectrum model change the forward value of
    // the parameter and the fluorescence spectra that the per-channel model reads.
    // Both come back when this routine ends, also by an exception.
    std::array<double, max_parameters + 1> fw_saved{};
    // All forward values are saved, not just those of the three candidates, so the restoring loop
    // need not know which ones a sensitivity run touches.
    for (int i = 1; i <= max_parameters; ++i) fw_saved[i] = s.params.by_number(i)->fw;
    const ScopedSetting<Attr_spec> keep_Rrs_fluo(*s.spectra.spec_Rrs_fluo);
    const ScopedSetting<Attr_spec> keep_Lf(*s.spectra.spec_Lf);

    spektrum weights{};
    for (const Sensitive& c : candidates) {
        if (s.par.fit[c.number] != 1) continue;
        // Each sensitivity is taken at the forward values of all other
        // parameters, not at the doubled value of the one before.
        ScopeGuard restore_fw([&] {
            for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->fw = fw_saved[i];
        });
        spektrum y{};
        // Compares the model at the actual value and at twice that value: a concentration of 0.5
        // is tested against 1. Parameters that are not fitted were skipped above and add nothing
        // to the weights.
        Sensitivity{s}.calc_sensitivity(y, static_cast<uint8_t>(c.number), c.record.actual,
                                        2 * c.record.actual, s.fit_tuning.fit_min[step], s.fit_tuning.fit_max[step]);
        for (int k = 1; k <= max_channels; ++k) weights[k] += y[k];
    }
    // Scaling follows the summation, so the candidates keep their relative sizes and the one with
    // the stronger sensitivity dominates the weights.
    SpectrumUtils{s}.normalise_to_max(weights, s.fit_tuning.fit_min[4], s.fit_tuning.fit_max[4]);

    // A concentration of 0 has no sensitivity (value1 = value2): keep the old
    // weights rather than silencing every channel.
    bool nonzero = false;
    for (int k = 1; k <= s.run.N_channels; ++k) nonzero = nonzero || weights[k] != 0;
    if (nonzero)
        for (int k = 1; k <= max_channels; ++k) s.spectra.spec_weight->y[k] = weights[k];
    // The optional callback receives true when the old weights were kept and false when new ones
    // were written. It is not called when no candidate is fitted, because the routine has returned
    // by then.
    if (s.streams.weights_chosen) s.streams.weights_chosen(!nonzero);
}

}  // namespace tavo
