#pragma once
// Small helpers that the run modes share.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/scope_guard.h"
#include "core/spectrum_file.h"
#include "core/state.h"

namespace tavo {

// Seconds (with milliseconds) from start until now, on the monotonic clock.
double elapsed_seconds(std::chrono::steady_clock::time_point start);

// What a run changes while it lasts and puts back afterwards, as it was when
// the run began: the parameter records (the forward values the loops set,
// the bottom depth of deep water, the fitted values, the fit flags that a
// spectrum type cannot use), the batch parameters (0 while files or an image
// are inverted) and the axis ranges (which the fits scale to their spectra).
struct RunStartValues {
    ParameterRecords params;
    std::array<int32_t, 3> batch_par{};
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;

    static RunStartValues of(const State& s);
};

// Writes the copy of the settings beside the results of a run at path
// (relative to path_exe unless absolute) from the template "TAVO4.INI" in
// path_exe, with the values the run began with (start), so that the copy
// runs again as the run did. A file at path (an earlier copy, the settings
// file the run was started from, the program's own TAVO4.INI when the
// results go to the program directory) is kept as path + ".bak". Throws
// IniWriteError naming the file when a file cannot be read or written; path
// then holds what it held before.
void write_settings_copy(State& s, const RunStartValues& start, const std::string& path);

// Renames a file at path to path + ".bak" (replacing an older one), so that
// a result that takes its name does not destroy it; nothing when there is no
// file. Throws IniWriteError naming the file when the rename fails or a
// folder, pipe, socket or device (or a link to one) has the backup's name.
void keep_as_backup(const std::string& path);

// Reads column y_column of the measurement file file_name into spec (x
// column, header lines and tab flag of the measurement) and, when it reads,
// regrids it onto the channels. Returns the status of read_spectrum_file: a
// file that cannot be opened, or has fewer than three rows in that column
// (as past a file's last column), is the caller's to report; row_problem
// then says why. Throws std::runtime_error naming the file and why when it
// is damaged (a row that is not data among the data, a comma as decimal
// point, more header lines than lines) or its wavelengths do not reach both
// ends of the fit's range (the union of the ranges of fit steps 1 to 4).
uint8_t read_measurement_column(State& s, Attr_spec& spec, const std::string& file_name, int y_column,
                                SpectrumProblem& row_problem);

// The measured spectrum m becomes the measurement of the spectrum type: the
// record of that type (spectrum_of_type), which the model reads where it
// takes a measurement of it (the reflectance R in the light reflected back
// down below the surface), with the caption of the y axis; an irradiance is
// multiplied by mult_Ed there with fl_Ed. Types without a record: nothing.
void set_measurement_of_type(State& s, const Attr_spec& m);

// Keeps the measured irradiance that the fits use with "use Ed measurement"
// (fl_use_Ed) for the scope: the whole-spectrum model computes its own
// irradiance into the same record, spec_Ed. Keeps nothing with the switch off.
class KeepMeasuredIrradiance {
  public:
    explicit KeepMeasuredIrradiance(State& s) {
        if (s.fit_tuning.fl_use_Ed) kept_.emplace(*s.spectra.spec_Ed);
    }

  private:
    std::optional<ScopedSetting<Attr_spec>> kept_;
};

}  // namespace tavo
