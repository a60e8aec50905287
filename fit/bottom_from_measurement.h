#pragma once
// Spectrum type 9: the bottom reflectance implied by a measured remote sensing
// reflectance of shallow water, by inverting the shallow-water model channel
// by channel with the water column and the depths given.

#include "core/state.h"

namespace tavo {

class BottomFromMeasurement {
  public:
    explicit BottomFromMeasurement(State& s) : s_(s) {}

    // Bottom reflectance (0..1) at channel k implied by plot slot 1, from the actual
    // z and zB; a non-finite result counts as 0.
    double calc_R_bottom_meas_k(int k);
    // The inversion of type 9: fills the fit record and the measured values, runs
    // no simplex and changes no parameter.
    void start_fit_spectrum();

  private:
    State& s_;
};

}  // namespace tavo
