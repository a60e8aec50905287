#pragma once
// Relative sensitivity of the reflectance spectrum of the current spectrum
// type to one model parameter; the fit of deep-water irradiance reflectance
// weights its channels with it.

#include <cstdint>

#include "core/state.h"

namespace tavo {

// Relative change between reflectance t at the first and r at the second
// parameter value: t / r - 1 when r <= t, else r / t - 1 (never negative for
// positive values). t and a divisor r below 1e-12 in magnitude count as 1e-12.
double relative_change(double t, double r);

class Sensitivity {
public:
    explicit Sensitivity(State& s) : s_(s) {}

    // For spectrum types 2 (Rrs) and 3 (R): y := relative change of the
    // reflectance between parameter `number` at value1 and at value2 per
    // channel, normalised to its maximum between wl_min and wl_max (nm);
    // channels above N_channels := 0. The reflectance spectrum and par_number
    // are restored, the parameter is left at value2. Other types leave
    // everything, y included, unchanged.
    void calc_sensitivity(spektrum& y, uint8_t number, double value1, double value2,
                          double wl_min, double wl_max);

private:
    State& s_;
};

}  // namespace tavo
