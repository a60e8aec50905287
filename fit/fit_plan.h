#pragma once
// The fit plan of an inversion: the sequence of analytic estimates, pre-fits
// and fit steps that each spectrum type runs on the spectrum in plot slot 1.

#include <array>
#include <cstdint>
#include <optional>

#include "core/state.h"
#include "fit/fit_steps.h"

namespace tavo {

class FitPlan {
  public:
    explicit FitPlan(State& s) : s_(s) {}

    // Runs the sequence of spec_type (0..9) after copying the actual values into
    // the fit record; the caller has reset fit_iterations and selected the model
    // function. Any other type fits nothing.
    void run_fit_plan();

    // Irradiance pre-fit of types 1 and 2 (with fl_use_Ed): with MaxIter[1] > 1 the
    // measured spec_Ed is fitted in plot slot 1 with the irradiance model, then the
    // measurement of the type (spec_Lu or spec_Rrs) goes back into slot 1 and the
    // model function of the type is selected again; otherwise the Kd, Ku and Ed0
    // support spectra are computed (type 1 only when fl_fluo).
    void irradiance_prefit();
    // spec_Rrs_fluo from the actual values: fluo, z, zB and C[0]..C[5], and the
    // water and atmosphere that give its light and attenuation.
    void calc_Rrs_fluo();
    // With fl_fluo: calc_Rrs_fluo again when any actual value differs from the
    // ones of its last call in this plan (or there was none). Within a step the
    // fluorescence follows the trial vectors' pigments and depths; its light
    // and attenuation follow the values fitted so far from step to step.
    void refresh_Rrs_fluo();
    // With fl_use_Ed: the sky radiance of the fit is made of the direct and
    // diffuse parts of the irradiance. A forward run leaves the parts of the
    // irradiance it computed, which add up to spec_Ed, and they stay; a
    // measured irradiance comes without them, so they are computed for the
    // atmosphere of the fit (the pre-fitted one when the pre-fit ran).
    // Type 1 at the end: R and Rrs of the fitted values, the measured
    // irradiance and reflectance in use kept.
    void reflectances_of_the_fit();
    void measured_irradiance_parts();
    // Shallow-water estimates of Rrs (type 2) or R (type 3): zB, C_X, the pre-fit
    // of C[0] and C_Y, the bottom fractions.
    void shallow_estimates();
    // Deep-water estimates of R: particles and f, then C[0] and C_Y (unless fl_b_Reset).
    void deep_R_estimates();

  private:
    // The sequences of the irradiance, the radiance, the remote sensing and
    // the irradiance reflectance.
    void fit_irradiance(FitSteps& steps);
    void fit_radiance(FitSteps& steps);
    void fit_remote_sensing_reflectance(FitSteps& steps);
    void fit_irradiance_reflectance(FitSteps& steps);
    // Fits the measured irradiance of spec_Ed, copied into plot slot 1, with the
    // per-channel irradiance model (steps 2 and 4 by their budgets); the
    // irradiance spectra that model overwrites and the model function are put
    // back afterwards, also when the fit fails.
    void fit_measured_irradiance();

    State& s_;
    // The actual values of the last fluorescence computation, by parameter
    // number: its light and attenuation depend on the whole water.
    using FluoArguments = std::array<double, max_parameters + 1>;
    FluoArguments fluo_arguments() const;
    std::optional<FluoArguments> fluo_arguments_;
};

}  // namespace tavo
