#pragma once
// The older empirical model of downwelling irradiance (spectrum type 8): the
// atmospheric transmission is a weighted sum of four basis spectra; and the
// test spectrum (type 9), a relative variance spectrum of irradiance built
// from the same four weights.

#include "core/state.h"

namespace tavo {

class OldIrradianceModel {
  public:
    explicit OldIrradianceModel(State& s) : s_(s) {}

    // spec_T_old := alpha_d tA + beta_d tR + gamma_d tM + delta_d tC.
    void calc_T_old();
    // spec_Ed := T_old E0 sun_earth_dist_factor when (type 8 above water) or not
    // fl_use_Ed; otherwise the measured spec_Ed is left unchanged.
    void calc_Ed_old_above();
    // spec_Ed transmitted through the surface and attenuated with Kd down to z.
    void calc_Ed_old_below();
    // Type 8 driver: below or above water by fl_above.
    void calc_Ed_old();
    // spec_Stest := relative variance of irradiance from alpha_d..delta_d and the
    // current direct-to-diffuse ratio; caption "var[dEd/Ed]".
    void calc_var_Ed();
    // Type 9 driver: calc_Ed, then calc_var_Ed.
    void calc_Ed_test();

  private:
    State& s_;
};

}  // namespace tavo
