#pragma once
// Conversion from a wavelength to a channel of the wavelength grid.

#include "core/state.h"

namespace tavo {

// The channel 1..1300 whose wavelength in spec_lambda is closest to w (nm),
// scanning all 1300 entries; ties go to the lower channel. The distance is
// left in s.dist_min. Callers that need a channel in use clamp to N_channels.
int nearest_channel(State& s, double w);

}  // namespace tavo
