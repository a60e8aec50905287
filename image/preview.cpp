#include "image/preview.h"

namespace tavo {

void check_bands_preview(State& s) {
    if (s.HSI_bands == 1) s.flag_3bands = false;
    if (s.band_R > s.HSI_bands) {
        s.band_R = s.HSI_bands;
        s.band_G = s.HSI_bands / 2;
        s.band_B = s.HSI_bands < 2 ? 1 : 2;
    }
    if (s.band_mask > s.HSI_bands) s.band_mask = s.band_G;
    for (int32_t* band : {&s.band_R, &s.band_G, &s.band_B})
        if (*band <= 0) *band = 1;
    // The mask band is read like the preview bands, so it is kept inside the image too.
    if (s.band_mask <= 0) s.band_mask = 1;
}

}  // namespace tavo
