#include "run/command_line.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/number_format.h"
#include "core/parameters.h"
#include "platform/paths.h"
#include "run/console_host.h"
#include "run/run_engine.h"
#include "run/startup.h"

namespace tavo {

namespace {

// A command-line path is meant from where the command was given, not from
// the program directory that relative paths inside the settings file use.
std::string from_current_directory(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(to_native_separators(path), ec);
    return ec ? path : absolute.string();
}

// The fitted values of a single inversion, as the result frame and the
// parameter frame of the window would show them.
void print_fit_result(const State& s, std::ostream& out) {
    out << "Fit of " << s.spec_meas->FName << ": iterations " << s.fit_iterations
        << ", residual " << format_significant(s.fit_residuum, 3) << '\n';
    for (int number = 1; number <= max_parameters; ++number) {
        const Fitparameters* p = s.by_number(number);
        if (p->fit == 1)
            out << "  " << s.par.name[number] << " = " << format_significant(p->actual, 4) << '\n';
    }
    out << std::flush;
}

}  // namespace

int run_settings_file(const std::string& settings_file, std::ostream& out, std::ostream& err) {
    ConsoleHost host(err);
    Services& services = host.services();
    auto state = std::make_unique<State>();
    State& s = *state;
    s.path_exe = executable_directory();

    int status = exit_ok;
    bool initialised = false;
    try {
        const bool closed_cleanly = initialise_program(s, {from_current_directory(settings_file)});
        initialised = true;
        set_parameter_names(s);
        RunEngine engine(s, host);
        // In the window a single inversion fits the spectrum loaded before;
        // on the command line that is the measurement the settings name.
        const bool single_inversion = !s.fl_batch;
        if (single_inversion) engine.load_measured_spectrum();
        engine.StartButtonClick();
        // A single inversion writes no file; its result is shown instead.
        if (single_inversion) print_fit_result(s, out);
        out << "Run finished in " << format_significant(s.calc_time, 3) << " s";
        if (!host.counter().empty() && host.counter().rfind("N = ", 0) == 0)
            out << ", spectra: " << host.counter().substr(4);
        out << '\n' << std::flush;
        engine.finish_window_setup();
        if (engine.stopped_by_user()) {
            services.message("Run stopped by interrupt; the files written so far are complete.");
            status = exit_interrupted;
        }
        if (!closed_cleanly) {
            services.error("The settings file " + settings_file + " could not be read to its end.",
                           "Error");
            status = exit_failed;
        }
    } catch (const StartupError& e) {
        services.error(e.what(), e.caption());
        status = exit_failed;
        // A settings file that was read decides whether the settings are saved.
        initialised = s.INI_status != 1;
    } catch (const std::exception& e) {
        services.error(e.what(), "Error");
        status = exit_failed;
        initialised = initialised || s.INI_status == 0;
    }
    if (initialised) {
        try {
            finalise_program(s);
        } catch (const std::exception& e) {
            services.error(e.what(), "Error");
            status = exit_failed;
        }
    }
    return status;
}

}  // namespace tavo
