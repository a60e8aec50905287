#pragma once
// The dialog "2D options": the geometry and data format of hyperspectral
// images, the preview bands, contrast, colour table and mask, and the colour
// coding of the preview during an image inversion. Most settings are edited
// in working copies that OK commits; the colour table, the mask colour and
// the colour-coded parameter with its range are written at once and stay
// changed after Cancel.

#include <cstdint>

#include "core/state.h"
#include "ui/vcl/dialog.h"

namespace tavo {

// The working copies of "2D options", and the settings written at once.
struct ImageOptionsCopy {
    bool flag_ENVI = false;
    int32_t HSI_width = 0, HSI_height = 0, HSI_bands = 0, HSI_header = 0;
    uint8_t HSI_datatype = 0, HSI_interleave = 0;
    float HSI_xscale = 1, HSI_yscale = 1;
    bool flag_3bands = false, flag_JoinBands = false;
    int32_t band_B = 0, band_G = 0, band_R = 0;
    float HSI_contrast = 1;
    bool flag_LUT = false;
    int32_t band_mask = 0;
    float mask_below = 0, mask_above = 0;
    int32_t HSI_updt = 0;
    // The settings the "direct" controls write: LUT_file, mask_color,
    // Prv_par, Prv_min, Prv_max.
    Settings* live = nullptr;
};

// What a commit changed for an open image, and so what the window must do.
struct ImageOptionsResult {
    // An image is open and its geometry and preview bands are unchanged: the
    // preview is rebuilt (mask, colours, painting) with the new settings.
    bool redraw = false;
    // An image is open and its width, height, bands or header offset
    // changed: its arrays no longer fit the settings, it must be closed.
    bool geometry_changed = false;
    // An image is open and the mask band changed: the preview and mask bands
    // must be read from the image file again before the redraw.
    bool mask_band_changed = false;
    // An image is open and the y scale changed: its preview bands must be
    // read again with the new scale.
    bool yscale_changed = false;
};

class TOptions_2D : public vcl::TableDialog<ImageOptionsCopy> {
  public:
    // The dialog on the settings of s, whose direct controls write s at
    // once; s must outlive the dialog.
    TOptions_2D(State& s, Services& services);

    // The parameter names into the list, the mask colour into the swatch,
    // define_temp_parameters, update_parameters.
    void FormCreate();
    // Every working copy from its setting; the green and red band copies
    // from band_G and band_R in three-band mode, from band_B otherwise.
    void define_temp_parameters();
    // The green and red copies again from the settings, every control
    // filled (the scales from the settings), the colour-table controls
    // enabled in one-band mode, the green, red and join controls in
    // three-band mode.
    void update_parameters();
    // The commit after OK: flag_redraw_2D from the open image and the
    // geometry, every working copy into the settings. Returns what changed
    // for the open image.
    ImageOptionsResult set_temp_parameters(State& s) const;

  protected:
    void couple(int id) override;

  private:
    void enable_band_controls();
    State& s_;
    vcl::Busy updating_;
};

}  // namespace tavo
