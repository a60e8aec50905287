#pragma once
// The dialog "2D options": the geometry and data format of hyperspectral
// images, the preview bands, contrast, colour table and mask, and the colour
// coding of the preview during an image inversion. Its working copy is the
// image settings, which OK commits by one assignment. The colour table, the
// mask colour and the colour-coded parameter with its range act at once: what
// the user changes there is written to the settings as well and stays after
// Cancel; filling the dialog writes nothing.

#include <cstdint>

#include "core/state.h"
#include "ui/vcl/dialog.h"

namespace tavo {

// The working copy of "2D options": the image settings, whole.
using ImageOptionsCopy = ImageSettings;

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
    // The dialog on the settings of s, into which the controls that act at
    // once write what the user changes; s must outlive the dialog.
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
    // geometry, then the working copy as the image settings. Returns what
    // changed for the open image.
    ImageOptionsResult set_temp_parameters(State& s) const;

  protected:
    void couple(int id) override;

  private:
    void enable_band_controls();
    // The setting of a control that acts at once (its coupling id) written
    // from the working copy; a value the user leaves as it was shown, also
    // through a refused text, leaves the setting as it was at the opening.
    void act_at_once(int id);
    template <class T>
    void act_at_once(T ImageSettings::*setting);
    State& s_;
    // The settings at the opening, and the working copy as filling left it.
    ImageSettings opened_, shown_;
    vcl::Busy updating_;
};

}  // namespace tavo
