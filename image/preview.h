#pragma once
// The image preview without a screen: preview bands, mask, stretch maxima,
// colour bytes and look-up tables.

#include "core/state.h"

namespace tavo {

// Keeps the preview bands inside the image: one band switches the three-band
// preview off; band_R beyond the bands resets band_R, band_G, band_B;
// band_mask beyond the bands becomes band_G; bands below 1 become 1.
void check_bands_preview(State& s);

}  // namespace tavo
