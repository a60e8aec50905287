#pragma once
// The dialog "Data format": the wavelength grid of every calculated
// spectrum (equidistant or from a wavelength file, optionally resampled to a
// band width) and the channel interval of saved spectra; the text format of
// measured spectrum files and where a day of year and a sun zenith angle
// stand in them; batch processing of measurement files; and, through "set
// details", the dialog "Manipulate measurements". Its commit leaves the grid
// alone: xmode_change tells the menu handler whether the grid changed, and
// the handler applies it and reloads the input spectra.

#include <string>
#include <vector>

#include "core/state.h"
#include "ui/dialogs/file_picker.h"
#include "ui/vcl/dialog.h"

namespace tavo {

struct DataFormatCopy {
    // Carried through without a control.
    bool fl_b_SaveFwd = false, fl_sv_table = false, fl_b_Reset = false;
    std::string dir_svFwd;
    bool fl_b_SaveInv = false, fl_b_LoadAll = false;
    bool fl_multi = false, fl_read_day = false, fl_read_sun = false, fl_sun_unit = false, fl_tab = false;
    std::string dir_svInv;
    // The series mask as it came; a series picked anew replaces it.
    std::string mask_ldBatch;
    int32_t Header_m = 0;
    uint8_t XColumn_m = 0, YColumn_m = 0;
    int32_t YColMax_m = 0;
    uint8_t Xsun_b = 0, Ysun_b = 0, Xday_b = 0, Yday_b = 0;
    int32_t Day_b = 0;
    // The wavelength file (its y column holds the band widths).
    SpectrumFileCopy lambda;
    bool fl_x_file = false, fl_fwhm = false;
    bool fl_manipulate = false;
    float xxu = 0, xxo = 0, dxx = 0, t_fwhm0 = 0;
    int32_t t_dxs = 0;
    // Limits of the grid edits (settings that no dialog edits).
    double xmin_lim = 0, xmax_lim = 0, dx_lim = 0, fwhm_min = 0, fwhm_max = 0;
};

class TFormDataFormat : public vcl::TableDialog<DataFormatCopy> {
  public:
    // The dialog on the settings of s. "set details" commits the dialog
    // "Manipulate measurements" into s at once and shows it through dialogs,
    // so s and dialogs must outlive this dialog.
    TFormDataFormat(State& s, Services& services, vcl::DialogRunner& dialogs);

    // Working copies, boxes and radio buttons (each change runs its rule),
    // the edits and displays; the rows' enabling and visibility rules follow
    // every change.
    void FormCreate();
    // The commit of everything but the grid. A day of year outside 1..365
    // (which OK refuses while its edit is enabled) keeps the day.
    void set_temp_parameters(State& s) const;
    // True when the grid of the dialog differs from the settings: a bound,
    // the step, the band width, the two switches, or, while the grid comes
    // from a file, that file's name or format.
    bool xmode_change(const State& s) const;
    // The files that "set details" could not read (already reported).
    const std::vector<std::string>& manipulate_failures() const { return manipulate_failures_; }

  protected:
    void couple(int id) override;
    std::optional<std::string> refuse_ok() override;

  private:
    void wavelength_source();
    // "set" of the series: a file picked sets the series mask to its
    // directory and extension.
    void choose_series();
    void set_details();
    State& s_;
    vcl::DialogRunner& dialogs_;
    std::vector<std::string> manipulate_failures_;
};

}  // namespace tavo
