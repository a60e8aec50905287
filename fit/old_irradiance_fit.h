#pragma once
// The per-channel forms of the old downwelling irradiance model (type 8) for
// the fit, and the fit set-up of that type.

#include "core/state.h"

namespace tavo {

class OldIrradianceFit {
  public:
    explicit OldIrradianceFit(State& s) : s_(s) {}

    // Transmission at channel k: the four basis spectra weighted by par.c 41..44,
    // the aerosol shape evaluated with par.c of alpha.
    double calc_T_old_k(int k);
    // Irradiance above the surface (mW m^-2 nm^-1) at channel k; the measured spec_Ed
    // unless (type 8 above water) or fl_use_Ed is off. Model function of type 8 above water.
    double calc_Ed_old_above_k(int k);
    // Irradiance at depth par.c[25] below the surface at channel k. Model function of
    // type 8 below water.
    double calc_Ed_old_k(int k);
    // Sets up and runs the simplex of type 8 over step 1's stride and every channel.
    void fit_Ed_old();

  private:
    State& s_;
};

}  // namespace tavo
