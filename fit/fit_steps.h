#pragma once
// The fit steps of every spectrum type: each step copies the actual values
// into the fit record, selects the parameters it varies, runs the downhill
// simplex over its wavelength interval with its channel stride and iteration
// budget, and copies the result back into the actual values.

#include <cstdint>
#include <functional>

#include "core/state.h"

namespace tavo {

// spec_bb_Mie for the fit record's n on channels 1..N_channels, as a fit
// step starts: taken again from the last step where n, Lambda_S, bbMie and
// the wavelengths were the same to the bit (its logarithms and exponentials
// are most of a deep step's fixed cost), else computed and kept.
void refresh_Mie_backscattering(State& s);

class FitSteps {
  public:
    explicit FitSteps(State& s) : s_(s) {}

    // One step s (2..4) of downwelling irradiance (type 0, also the irradiance
    // pre-fit of types 1 and 2); fits plot slot 1 with the current model function.
    void fit_step_Ed(int step);
    // One step s of upwelling radiance (type 1).
    void fit_step_Lu(int step);
    // One step s of remote sensing reflectance (type 2), surface reflection constant.
    void fit_step_Rrs(int step);
    // One step s of remote sensing reflectance with wavelength-dependent surface reflection.
    void fit_step_Rrs_wvsurf(int step);
    // One step s of irradiance reflectance (type 3), deep or shallow water by fl_shallow.
    void fit_step_R(int step);
    // One-step fit of specular reflectance (type 4) over step 4's interval, stride and budget.
    void fit_R_surf();
    // One-step fit of absorption (type 5); T_W only with fl_aW.
    void fit_a();
    // One-step fit of attenuation (type 6).
    void fit_K();
    // One-step fit of the bottom fractions to a bottom reflectance (type 7).
    void fit_R_bottom();

    // Selections of step s (1..4) into par.map, a parameter only when its fit flag
    // is set; step 1 selects nothing. Downwelling irradiance:
    void select_fitpar_Ed(int step);
    // Upwelling radiance; the sky radiance factors only with fl_wv_Surf_inv.
    void select_fitpar_Lu(int step);
    // Remote sensing reflectance, surface reflection constant.
    void select_fitpar_Rrs(int step);
    // Remote sensing reflectance, wavelength-dependent surface reflection.
    void select_fitpar_Rrs_wvsurf(int step);
    // Deep or shallow by fl_shallow.
    void select_fitpar_R(int step);
    // Step 2 also rewrites the weight spectrum from the sensitivities of C_X, C_Mie
    // and C_Y; with none of them fitted the weights are left as they are.
    void select_fitpar_R_deep(int step);
    // Irradiance reflectance of shallow water, zB in steps 2 and 3.
    void select_fitpar_R_shallow(int step);

    // Channel stride of the residual: |nearest_channel(wl_min + dL) - nearest_channel(wl_min)|,
    // at least 1; wl_min and dL in nm.
    int channel_stride(double wl_min, double dL);

  private:
    // The common frame of every step: fit_step, stride, all_fitpar_to_param, the
    // measured values from plot slot 1, the selection, the simplex, param_to_fitpar.
    void run_step(int step, bool refresh_bb_Mie, const std::function<void()>& selection);
    // Marks parameter number i in par.map when its fit flag is set.
    void select(int i);
    // Clears par.map for all 50 parameters.
    void clear_selection();
    // Weights of the second deep-water R step: the normalised sum of the sensitivities.
    void rewrite_weights_R_deep(int step);

    State& s_;
};

}  // namespace tavo
