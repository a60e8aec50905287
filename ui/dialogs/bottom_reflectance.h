#pragma once
// The dialog "Calculate bottom reflectance": the depth offsets of the Ed, Eu
// and Lu sensors from the z sensor and the switch that derives bottom
// reflectance from the input spectra. Its fields are public; the main window
// copies them into the settings on OK.

#include "core/state.h"
#include "ui/vcl/dialog.h"

namespace tavo {

// The dialog's public fields.
struct BottomReflectanceFields {
    // Depth of the Ed, Lu and Eu sensors minus the depth of the z sensor (m,
    // positive when the sensor is deeper).
    double dzEd = 0, dzLu = 0, dzEu = 0;
    bool fl_Rbottom = false;  // calculate bottom reflectance from input spectra
};

class TFormRbottom : public vcl::TableDialog<BottomReflectanceFields> {
  public:
    TFormRbottom(const State& s, Services& services);
    // The fields from dz_Ed, dz_Lu, dz_Eu and fl_Rbottom_input, the depths
    // shown with 3 significant digits, the box set.
    void FormCreate(const State& s);
    // The fields into the settings (the main window's part on OK).
    void copy_to(State& s) const;
};

}  // namespace tavo
