#pragma once
// Whole-spectrum helpers of the inversion built from the per-channel model:
// the attenuation spectra and the irradiance just below the surface that the
// fluorescence model reads, and the fitted model spectrum in plot slot 2.

#include "core/state.h"

namespace tavo {

class SupportSpectra {
  public:
    explicit SupportSpectra(State& s) : s_(s) {}

    // spec_Kd and spec_KuW_L (1/m) from the per-channel model at every channel in use.
    void calc_Kd_kuW_spectra();
    // spec_Ed0 (mW m^-2 nm^-1) := the per-channel irradiance with the sensor just
    // below the surface; fl_above and par.c of z are restored.
    void calc_Ed0_spectrum();
    // Plot slot 2 := the model function at every channel in use, smoothed over
    // +- dsmpl channels when dsmpl > 0, with its average.
    void calc_model_spectrum();

  private:
    State& s_;
};

}  // namespace tavo
