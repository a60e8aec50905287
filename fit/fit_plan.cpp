#include "fit/fit_plan.h"

#include <optional>

#include "core/channels.h"
#include "core/parameters.h"
#include "core/scope_guard.h"
#include "fit/bottom_from_measurement.h"
#include "fit/estimates_deep.h"
#include "fit/estimates_shallow.h"
#include "fit/fit_ranges.h"
#include "fit/fit_steps.h"
#include "fit/old_irradiance_fit.h"
#include "fit/per_channel.h"
#include "fit/support_spectra.h"
#include "model/atmosphere.h"
#include "model/reflectance.h"
#include "model/spectrum_utils.h"

namespace tavo {

FitPlan::FluoArguments FitPlan::fluo_arguments() const {
    FluoArguments now{};
    for (int i = 1; i <= max_parameters; ++i) now[i] = s_.params.by_number(i)->actual;
    return now;
}

void FitPlan::calc_Rrs_fluo() {
    State& s = s_;
    fluo_arguments_ = fluo_arguments();
    // The light of the fluorescence is that of the water of the fit record:
    // the values fitted so far.
    FitSetup{s}.all_fitpar_to_param();
    SupportSpectra{s}.calc_Rrs_fluo(s.params.fluo.actual, s.params.z.actual, s.params.zB.actual,
                                    {s.params.C[0].actual, s.params.C[1].actual, s.params.C[2].actual,
                                     s.params.C[3].actual, s.params.C[4].actual, s.params.C[5].actual});
}

void FitPlan::refresh_Rrs_fluo() {
    if (!s_.model_options.fl_fluo) return;
    if (fluo_arguments_ != fluo_arguments()) calc_Rrs_fluo();
}

void FitPlan::irradiance_prefit() {
    State& s = s_;
    if (!s.fit_tuning.fl_use_Ed) return;
    if (s.fit_tuning.MaxIter[1] > 1) {
        // The spectrum being fitted goes back into slot 1 as it was: a file
        // of an inversion of files or a simulated spectrum with its noise is
        // in slot 1 only, not in the record of its type.
        const ScopedSetting<Attr_spec> measured(*s.curves[1]);
        fit_measured_irradiance();
    } else if (s.mode.spec_type != type_Lu || s.model_options.fl_fluo) {
        SupportSpectra support{s};
        support.calc_Kd_kuW_spectra();
        support.calc_Ed0_spectrum();
    }
}

void FitPlan::fit_measured_irradiance() {
    State& s = s_;
    // The measured irradiance is fitted with the irradiance model, and that
    // model must compute the irradiance rather than return the measurement:
    // fl_use_Ed is off for the duration. The per-channel model stores its
    // values in spec_Ed, which holds the measurement, and in the direct and
    // diffuse parts and their ratio, which the surface term of the
    // reflectance reads afterwards; the whole-spectrum model smooths those,
    // the per-channel one does not. All of them are put back as they were.
    const KeptIrradiance measured(s);
    *s.curves[1] = *s.spectra.spec_Ed;
    const ScopedSetting<ModelFunction> irradiance_model(
        s.fit.model_function, bound_model<&PerChannelModel::calc_Ed_k>(s));
    const ScopedSetting<bool> modelled_Ed(s.fit_tuning.fl_use_Ed, false);
    FitSteps steps{s};
    if (s.fit_tuning.MaxIter[2] > 1) steps.fit_step_Ed(2);
    if (s.fit_tuning.MaxIter[4] > 1) steps.fit_step_Ed(4);
}

void FitPlan::reflectances_of_the_fit() {
    State& s = s_;
    // R and Rrs of the fitted values. The measured irradiance and reflectance
    // that the fit used stay the measurements (the fluorescence of R
    // computes its own irradiance): the next spectrum of a series is fitted
    // with them again.
    std::optional<KeptIrradiance> measured_Ed;
    if (s.fit_tuning.fl_use_Ed) measured_Ed.emplace(s);
    std::optional<ScopedSetting<Attr_spec>> measured_R;
    if (s.model_options.fl_use_R) measured_R.emplace(*s.spectra.spec_R);
    Reflectance{s}.calc_R();
    Reflectance{s}.calc_Rrs();
}

void FitPlan::measured_irradiance_parts() {
    State& s = s_;
    if (!s.fit_tuning.fl_use_Ed) return;
    SupportSpectra support{s};
    if (!support.irradiance_parts_add_up()) support.calc_irradiance_parts();
}

void FitPlan::shallow_estimates() {
    State& s = s_;
    ShallowEstimates est{s};
    const bool reflectance_R = s.mode.spec_type == type_R;
    const int k1 = nearest_channel(s, s.fit_tuning.LambdazB - s.fit_tuning.dLambdazB);
    const int k2 = nearest_channel(s, s.fit_tuning.LambdazB + s.fit_tuning.dLambdazB);

    // The estimates model the reflectance below the surface. Above the water
    // the measurement also holds the transmission through the surface and the
    // reflected sky, so for the estimates it is converted into the reflectance
    // below the surface, and put back for the fit steps.
    Attr_spec& slot = *s.curves[s.run.curve_index];
    const spektrum slot_measured = slot.y;
    ScopeGuard restore_measurement([&] { slot.y = slot_measured; });
    if (s.mode.spec_type == type_Rrs && s.mode.fl_above)
        for (int k = 1; k <= s.run.N_channels; ++k) slot.y[k] = est.Rrs_below_from_above_k(slot_measured[k], k);

    if (s.params.zB.fit == 1 && (!reflectance_R || s.fit_tuning.fl_anzB)) {
        if (s.params.C_X.fit == 1) est.estimate_zB(0, k1, k2);
        est.estimate_zB(1, k1, k2);
    }
    if (reflectance_R) {
        if (s.params.C_X.fit == 1 && s.fit_tuning.fl_anX_Rsh) {
            est.estimate_C_X();
            est.estimate_C_X();
        }
        est.prefit_C0_CY();
    } else {
        if (s.params.C_X.fit == 1 && s.fit_tuning.MaxIter[2] > 1) est.estimate_C_X();
        if (s.fit_tuning.MaxIter[3] > 1) est.prefit_C0_CY();
    }
    est.estimate_fA();
}

void FitPlan::deep_R_estimates() {
    State& s = s_;
    if (s.fit_tuning.fl_b_Reset) return;
    DeepEstimates est{s};
    if (s.fit_tuning.fl_anX_R) {
        if (s.model_options.Model_f == 0 && s.params.f.fit == 1)
            est.estimate_f_C_X();
        else
            est.estimate_C_X_deep();
        if (s.model_options.Model_f == 2 || s.model_options.Model_f == 4) est.estimate_C_X_deep();
    }
    if (s.fit_tuning.fl_anCY_R) est.estimate_C0_CY();
}

void FitPlan::run_fit_plan() {
    State& s = s_;
    // The analytic estimates evaluate the model from the fit record before any
    // step has filled it: it must hold the start values, not what the previous
    // inversion of a series left there.
    FitSetup{s}.all_fitpar_to_param();
    for (int i = 1; i <= max_parameters; ++i) s.fit.inversion_start[i] = s.params.by_number(i)->actual;
    // The per-channel irradiance reads the aerosol single-scattering albedo
    // that the whole-spectrum irradiance computes (it depends on the air mass
    // type and the humidity only). Before the first whole-spectrum irradiance
    // it holds a start value above 1, an aerosol that adds light, and a lone
    // inversion would fit the atmosphere with it.
    Atmosphere{s}.calc_omega_a();
    FitSteps steps{s};
    if (!known_spectrum_type(s.mode.spec_type)) return;
    switch (spectrum_type(s.mode.spec_type)) {
        case SpectrumType::Ed: fit_irradiance(steps); break;
        case SpectrumType::Lu: fit_radiance(steps); break;
        case SpectrumType::Rrs: fit_remote_sensing_reflectance(steps); break;
        case SpectrumType::R: fit_irradiance_reflectance(steps); break;
        case SpectrumType::Rsurf: steps.fit_R_surf(); break;
        case SpectrumType::a: steps.fit_a(); break;
        case SpectrumType::Kd:
            s.model_options.fl_aW = true;
            steps.fit_K();
            break;
        case SpectrumType::R_bottom: steps.fit_R_bottom(); break;
        case SpectrumType::Ed_old: OldIrradianceFit{s}.fit_Ed_old(); break;
        case SpectrumType::test:
            s.mode.fl_above = false;
            BottomFromMeasurement{s}.start_fit_spectrum();
            break;
    }
}

void FitPlan::fit_irradiance(FitSteps& steps) {
    State& s = s_;
    if (s.params.z.fit == 1) ShallowEstimates{s}.estimate_z();
    // Both steps run whatever their budgets: the irradiance has no pre-fit.
    steps.fit_step_Ed(2);
    steps.fit_step_Ed(4);
    calc_spectrum_average(s, *s.spectra.spec_Edd);
    calc_spectrum_average(s, *s.spectra.spec_Eds);
}

void FitPlan::fit_radiance(FitSteps& steps) {
    State& s = s_;
    irradiance_prefit();
    measured_irradiance_parts();
    s.model_options.fl_aW = true;
    s.model_options.fl_bottom_BRDF = true;
    if (s.model_options.fl_fluo) calc_Rrs_fluo();
    for (int step = 2; step <= 4; ++step) {
        if (s.fit_tuning.MaxIter[step] <= 1) continue;
        refresh_Rrs_fluo();
        steps.fit_step_Lu(step);
    }
    set_fw_to_actual(s);
    reflectances_of_the_fit();
}

void FitPlan::fit_remote_sensing_reflectance(FitSteps& steps) {
    State& s = s_;
    if (s.run.nr_curves < 2 && s.fit_tuning.fl_b_Reset && s.fit_tuning.fl_use_Ed) irradiance_prefit();
    measured_irradiance_parts();
    s.model_options.fl_aW = true;
    s.model_options.fl_bottom_BRDF = true;
    s.run.fit_step = 1;
    if (s.model_options.fl_fluo) calc_Rrs_fluo();
    if (s.mode.fl_shallow && !s.run.flag_image_mode) shallow_estimates();
    for (int step = 2; step <= 4; ++step) {
        if (s.fit_tuning.MaxIter[step] <= 1) continue;
        refresh_Rrs_fluo();
        if (s.model_options.fl_wv_Surf_inv)
            steps.fit_step_Rrs_wvsurf(step);
        else
            steps.fit_step_Rrs(step);
    }
}

void FitPlan::fit_irradiance_reflectance(FitSteps& steps) {
    State& s = s_;
    s.model_options.fl_aW = true;
    s.model_options.fl_bottom_BRDF = false;
    if (s.mode.fl_shallow)
        shallow_estimates();
    else
        deep_R_estimates();
    if (s.model_options.fl_fluo) calc_Rrs_fluo();
    for (int step = 2; step <= 4; ++step) {
        if (s.fit_tuning.MaxIter[step] <= 1) continue;
        refresh_Rrs_fluo();
        steps.fit_step_R(step);
    }
}

}  // namespace tavo
