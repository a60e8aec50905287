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

// The working copy of "Data format": the data format settings, whole, with
// the directories, the batch switches and the limits, and what the dialog
// holds of its own.
struct DataFormatCopy : DataFormatSettings {
    DirectorySettings directories;  // the series mask and the output directory of fit results
    BatchSettings batch;            // fl_read_file: a series of files is inverted
    LimitSettings limits;           // the bounds of the grid edits; not committed
    // The grid as its edits hold it, in single precision. The commit leaves
    // it and the two grid switches alone: the menu handler applies them.
    float xxu = 0, xxo = 0, dxx = 0, t_fwhm0 = 0;
    // The wavelength file (its y column holds the band widths), part of the grid.
    SpectrumFileCopy lambda;
    // The saving interval, committed as dxs.
    int32_t t_dxs = 0;
    // The format of measurement files, in the measurement's record.
    int32_t Header_m = 0;
    uint8_t XColumn_m = 0, YColumn_m = 0;
    // The fixed day of year, committed through set_day_of_year.
    int32_t Day_b = 0;
    // Whether an offset or a scale is in use ("Manipulate measurements").
    bool fl_manipulate = false;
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
