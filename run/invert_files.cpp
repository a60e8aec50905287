// The inversion of files: every spectrum file (and, with multiple columns,
// every y column) that mask_ldBatch selects is fitted, and a row of
// FITPARS.TXT and optionally the fitted spectrum are written per fit.

#include <optional>
#include <string>

#include "core/scope_guard.h"
#include "run/engine_deps.h"
#include "run/file_mask.h"
#include "run/run_engine.h"

namespace tavo {

std::string column_suffix(bool multi, int column) {
    if (!multi) return "";
    return (column < 10 ? "_0" : "_") + std::to_string(column);
}

namespace {

// The file name without its extension ("B001.fwd" -> "B001").
std::string name_without_extension(const std::string& file_name) {
    const std::size_t dot = file_name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

// Column numbers of spectrum files are 8-bit.
constexpr int last_file_column = 255;

// Column column of the spectrum file plot_title into plot slot 1, on the
// channels and scaled as a measurement; false when it holds no spectrum.
bool read_file_column(State& s, int column) {
    SpectrumProblem problem;
    if (read_measurement_column(s, *s.curves[1], s.session.plot_title, column, problem) != spectrum_read) return false;
    // Nothing but empty-channel marks: no spectrum to fit.
    if (all_channels_empty(s, s.curves[1]->y)) return false;
    if (s.forward.fl_scale)
        for (int k = 1; k <= s.run.N_channels; ++k) s.curves[1]->y[k] = s.spectra.spec_scale->y[k] * s.curves[1]->y[k];
    // Its fit is that of the spectrum loaded alone (File > Load), which
    // becomes the measurement of its type as well.
    set_measurement_of_type(s, *s.curves[1]);
    return true;
}

// The report of the fit of column column of file_name: FITPARS.TXT (its
// header before the run's first fit) and, when it is asked for, the fitted
// spectrum, which is on disk before the report names it.
void report_file_fit(State& s, const std::string& file_name, int column, bool first_fit) {
    const std::string name = name_without_extension(file_name);
    if (first_fit) FitReport{s}.write_FITPARS_header(s.directories.dir_svInv);
    if (s.data_format.fl_b_SaveInv)
        write_fit_spectrum(s, join_path(s.directories.dir_svInv, name + column_suffix(s.data_format.fl_multi, column) +
                                                                     "." + s.session.ext_inv));
    FitReport{s}.write_fit_result_line(name, column, 0, 0, 0);
}

}  // namespace

int RunEngine::invert_file(const std::string& dir, const std::string& file_name, int count) {
    s_.session.plot_title = dir + file_name;
    if (s_.data_format.fl_read_day) read_day_of_year(s_, s_.session.plot_title);
    if (s_.data_format.fl_read_sun) read_sun_zenith(s_, s_.session.plot_title);
    int inverted = 0;
    int col = 0;
    while (col < s_.data_format.YColMax && s_.spectra.spec_meas->YColumn + col <= last_file_column) {
        const int column = s_.spectra.spec_meas->YColumn + col;
        if (!read_file_column(s_, column)) break;
        Run_Invers();
        report_file_fit(s_, file_name, column, count + inverted == 0);
        col = s_.data_format.fl_multi ? col + 1 : s_.data_format.YColMax;
        ++inverted;
        ++file_count_.spectra_inverted;
        if (s_.fit_tuning.fl_b_Reset) restore_actual(s_);
    }
    return inverted;
}

void RunEngine::Invert_Files() {
    const std::string dir = directory_part(s_.directories.mask_ldBatch);
    const std::string pattern = file_name_part(s_.directories.mask_ldBatch);
    int count = 0;
    file_count_ = {};

    const int32_t par1 = s_.batch.batch_par1, par2 = s_.batch.batch_par2, par3 = s_.batch.batch_par3;
    s_.batch.batch_par1 = 0;
    s_.batch.batch_par2 = 0;
    s_.batch.batch_par3 = 0;
    store_actual(s_);
    // The measurement of the type returns after the run, as the start values do.
    std::optional<ScopedSetting<Attr_spec>> measurement_of_type;
    if (Attr_spec* measured = spectrum_of_type(s_, s_.mode.spec_type)) measurement_of_type.emplace(*measured);
    ScopeGuard restore([&] {
        s_.batch.batch_par1 = par1;
        s_.batch.batch_par2 = par2;
        s_.batch.batch_par3 = par3;
        restore_actual(s_);
    });
    FailureGuard close_report([&] {
        s_.streams.file_fitpars.abandon();
    });

    // The list is taken before anything is written, so that the fitted
    // spectra and reports of this run are never read back as measurements.
    // A mask without a directory means the program directory, where the files
    // are then read from (as every relative path of the settings).
    const std::vector<std::string> files =
        matching_files(resolve_path(s_.session.path_exe, dir.empty() ? "." : dir), pattern);
    file_count_.files_matched = static_cast<int>(files.size());
    for (const std::string& file_name : files) {
        const int inverted = invert_file(dir, file_name, count);
        if (inverted == 0) file_count_.unusable_files.push_back(s_.session.plot_title);
        count += inverted;
        if (user_wants_to_stop()) break;
    }

    if (count > 0) {
        if (s_.batch.fl_fitpars_stat)
            FitReport{s_}.write_fit_statistics();
        else
            FitReport{s_}.close_report();
    }
    // batch_par1..3 go back before the settings copy, which must show them.
    s_.batch.batch_par1 = par1;
    s_.batch.batch_par2 = par2;
    s_.batch.batch_par3 = par3;
    if (count > 0) write_final_settings_copy(s_.directories.dir_svInv);
}

}  // namespace tavo
