#include "run/startup.h"

#include "core/ini_file.h"
#include "core/input_spectra.h"
#include "core/parameters.h"
#include "fit/fit_ranges.h"
#include "image/resample.h"
#include "model/analytic.h"

namespace tavo {

bool initialise_program(State& s, const std::vector<std::string>& args) {
    mark_version_64bit(s);
    bool closed_cleanly = true;
    try {
        closed_cleanly = read_INI_file(s, args);
    } catch (const IniFileNotFound& e) {
        throw StartupError(e.what(), e.caption());
    }
    clear_spectrum_captions(s);
    FitSetup{s}.set_model_function();
    load_model_spectra(s);
    // Per-channel band widths: the model spectra are integrated over each band.
    if (s.data_format.fl_fwhm && s.run.msg_input_error.empty()) resample_for_2D(s);
    // The loader's message already says what failed ("ERROR: File ... not found").
    if (!s.run.msg_input_error.empty()) throw StartupError(s.run.msg_input_error, "");
    FitSetup{s}.set_fit_ranges();
    FitSetup{s}.all_fitpar_to_param();
    return closed_cleanly;
}

void finalise_program(const State& s) {
    if (s.general.fl_ini) save_INI_file(s);
}

}  // namespace tavo
