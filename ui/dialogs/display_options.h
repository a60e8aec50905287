#pragma once
// The dialogs "Display options" (axis ranges, grid, dots, file name display
// and background colour of the plot) and "General options" (saving the
// settings at shutdown and the factors of Ed, E0 and Rrs). Their working
// copies are public; the main window copies them into the settings on OK.

#include "core/state.h"
#include "ui/vcl/dialog.h"

namespace tavo {

// The working copies of "Display options", with the limits the edits clamp to.
struct DisplayOptions {
    float xxu = 0, xxo = 0;  // x axis
    uint16_t tdotsize = 0, tdotMaxN = 0;
    float yyu = 0, yyo = 0;  // y axis
    bool fl_grid = false, fl_dots = false, fl_subgrid = false, fl_autoscale = false;
    bool fl_ShowFilename = false, fl_path = false;
    // Limits that no dialog edits.
    double xmin_lim = 0, xmax_lim = 0, ymin_lim = 0, ymax_lim = 0;
};

class TFormDisplay : public vcl::TableDialog<DisplayOptions> {
  public:
    // The dialog on the settings of s; its colour button writes color_bk of s
    // at once, so s must outlive the dialog.
    TFormDisplay(State& s, Services& services);

    // Working copies from the settings, the edits and boxes filled, the
    // swatch painted; the y limits are enabled without autoscale, the dot
    // controls with dots.
    void FormCreate();
    // The working copies into the settings (the main window's part on OK).
    void copy_to(Settings& settings) const;

  protected:
    void couple(int id) override;
    std::optional<std::string> refuse_ok() override;

  private:
    State& s_;
};

class TFormGeneral : public vcl::TableDialog<GeneralSettings> {
  public:
    TFormGeneral(const State& s, Services& services);
    // The seven settings copied, the boxes set, the factors with 5 digits.
    void FormCreate(const State& s);
};

}  // namespace tavo
