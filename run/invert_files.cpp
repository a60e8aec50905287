// The inversion of files: every spectrum file (and, with multiple columns,
// every y column) that mask_ldBatch selects is fitted, and a row of
// FITPARS.TXT and optionally the fitted spectrum are written per fit.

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

}  // namespace

void RunEngine::Invert_Files() {
    const std::string dir = directory_part(s_.directories.mask_ldBatch);
    const std::string pattern = file_name_part(s_.directories.mask_ldBatch);
    int count = 0;
    bool stop = false;
    file_count_ = {};

    const int32_t par1 = s_.batch.batch_par1, par2 = s_.batch.batch_par2, par3 = s_.batch.batch_par3;
    s_.batch.batch_par1 = 0;
    s_.batch.batch_par2 = 0;
    s_.batch.batch_par3 = 0;
    store_actual(s_);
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
        const int count_before = count;
        int col = 0;
        s_.session.plot_title = dir + file_name;
        if (s_.data_format.fl_read_day) read_day_of_year(s_, s_.session.plot_title);
        if (s_.data_format.fl_read_sun) read_sun_zenith(s_, s_.session.plot_title);
        while (col < s_.data_format.YColMax && s_.spectra.spec_meas->YColumn + col <= last_file_column) {
            const int column = s_.spectra.spec_meas->YColumn + col;
            int rows = 0;
            const uint8_t status = read_spectrum_file(s_, *s_.curves[1], s_.session.plot_title,
                                                  s_.spectra.spec_meas->XColumn, column,
                                                  s_.spectra.spec_meas->Header, rows, s_.data_format.fl_tab);
            if (status != spectrum_read) break;
            regrid_spectrum(s_, s_.curves[1]->y, rows);
            // Nothing but empty-channel marks: no spectrum to fit.
            if (all_channels_empty(s_, s_.curves[1]->y)) break;
            if (s_.forward.fl_scale)
                for (int k = 1; k <= s_.run.N_channels; ++k)
                    s_.curves[1]->y[k] = s_.spectra.spec_scale->y[k] * s_.curves[1]->y[k];
            Run_Invers();
            const std::string name = name_without_extension(file_name);
            if (count == 0) FitReport{s_}.write_FITPARS_header(s_.directories.dir_svInv);
            // The fitted spectrum is on disk before the report names it.
            if (s_.data_format.fl_b_SaveInv)
                write_fit_spectrum(
                    s_, join_path(s_.directories.dir_svInv,
                                  name + column_suffix(s_.data_format.fl_multi, column) + "." + s_.session.ext_inv));
            FitReport{s_}.write_fit_result_line(name, column, 0, 0, 0);
            col = s_.data_format.fl_multi ? col + 1 : s_.data_format.YColMax;
            ++count;
            ++file_count_.spectra_inverted;
            if (s_.fit_tuning.fl_b_Reset) restore_actual(s_);
        }
        if (count == count_before) file_count_.unusable_files.push_back(s_.session.plot_title);
        if (user_wants_to_stop()) stop = true;
        if (stop) break;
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
