#pragma once
// The dialog "Fit tuning": the fit intervals of the fit steps, the analytic
// first estimates and their wavelengths, the residual and its stop value, the
// weights file and the file of measured downwelling irradiance.

#include <optional>
#include <string>

#include "core/state.h"
#include "ui/dialogs/file_picker.h"
#include "ui/vcl/dialog.h"

namespace tavo {

// The working copies, with the wavelength grid the estimate wavelengths must lie in.
struct FitTuningCopy {
    FitTuningSettings settings;
    SpectrumFileCopy weights, Ed;
    double xmin_grid = 0, xmax_grid = 0;
};

class TPopup_FitTuning : public vcl::TableDialog<FitTuningCopy> {
  public:
    // The dialog on the settings of s, whose parameter records and Model_f
    // decide the captions; s must outlive the dialog.
    TPopup_FitTuning(const State& s, Services& services);

    // define_temp_parameters, update_parameterlist, then the one
    // "Irradiance reflectance" tab of the water depth (deep or shallow).
    void FormCreate();
    // Every working copy from its setting.
    void define_temp_parameters();
    // Edits and boxes from the working copies, the captions rebuilt from the
    // fit flags, then the rows' enabling rules.
    void update_parameterlist();
    // The commit: the settings, the formats and names of the weights and Ed
    // files; with fl_use_Ed the Ed spectrum is read again (and multiplied by
    // mult_Ed with fl_Ed). Returns the message of a failed read.
    std::optional<std::string> set_temp_parameters(State& s) const;

  protected:
    void couple(int id) override;

  private:
    void rebuild_captions();
    // Both "use Ed measurement" boxes show the one setting.
    void show_use_Ed();
    const State& s_;
};

}  // namespace tavo
