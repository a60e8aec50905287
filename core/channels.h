#pragma once
// Conversion from a wavelength to a channel of the wavelength grid, and the
// arithmetic on a spectrum over channels chosen by wavelength.

#include "core/state.h"

namespace tavo {

// The channel 1..1300 whose wavelength in spec_lambda is closest to w (nm),
// scanning all 1300 entries; ties go to the lower channel. The distance is
// left in s.dist_min. Callers that need a channel in use clamp to N_channels.
int nearest_channel(State& s, double w);

// spec.avg := mean of spec.y over the channels nearest to E_min..E_max (the
// same channels when the interval is given upside down).
void calc_spectrum_average(State& s, Attr_spec& spec);

// Divides channels 1..N_channels of y by its value at the channel nearest to
// wavelength (nm); leaves y unchanged when that value is below 1e-12 in magnitude.
void normalise_at_wavelength(State& s, spektrum& y, double wavelength);

}  // namespace tavo
