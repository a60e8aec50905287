#include "run/command_line.h"

#include <array>
#include <csignal>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/ini_file.h"
#include "core/number_format.h"
#include "core/parameters.h"
#include "platform/paths.h"
#include "run/console_host.h"
#include "run/run_engine.h"
#include "run/startup.h"

namespace tavo {

namespace {

using FittedValues = std::array<double, max_parameters + 1>;

// A command-line path is meant from where the command was given, not from
// the program directory that relative paths inside the settings file use.
std::string from_current_directory(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(to_native_separators(path), ec);
    return ec ? path : absolute.string();
}

// The fitted values of a single inversion (fitted, by parameter number), as
// the result frame and the parameter frame of the window show them at its end.
void print_fit_result(const State& s, const FittedValues& fitted, std::ostream& out) {
    out << "Fit of " << s.spectra.spec_meas->FName << ": iterations " << s.run.fit_iterations
        << ", residual " << format_significant(s.run.fit_residuum, 3) << '\n';
    for (int number = 1; number <= max_parameters; ++number)
        if (s.params.by_number(number)->fit == 1)
            out << "  " << s.par.name[number] << " = " << format_significant(fitted[number], 4) << '\n';
    out << std::flush;
}

// The first value of a single inversion's result that is not finite, as
// "name = value"; empty when all are finite.
std::string non_finite_fit_value(const State& s, const FittedValues& fitted) {
    if (!std::isfinite(s.run.fit_residuum)) return "the residual = " + shortest_number(s.run.fit_residuum);
    for (int number = 1; number <= max_parameters; ++number)
        if (s.params.by_number(number)->fit == 1 && !std::isfinite(fitted[number]))
            return s.par.name[number] + " = " + shortest_number(fitted[number]);
    return {};
}

// The exit status of a run stopped by a signal: 128 + its number, as a shell
// reports a program ended by it (130 for Ctrl-C, 143 for SIGTERM).
int stopped_status() {
    const int signal_number = interrupt_signal();
    return signal_number > 0 ? 128 + signal_number : exit_interrupted;
}

std::string signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "interrupt (SIGINT)";
        case SIGTERM: return "termination request (SIGTERM)";
        case SIGHUP: return "hangup (SIGHUP)";
        default: return "interrupt";
    }
}

// The result files that a failed run left incomplete, each under its
// temporary name: a sentence to add to the error message, or empty.
std::string incomplete_files(const State& s) {
    std::string text;
    for (const ResultFile* f : {&s.streams.file_changes, &s.streams.file_fitpars}) {
        const std::string name = f->incomplete();
        if (name.empty()) continue;
        // A file whose temporary file could not be made has nothing to show.
        std::error_code ec;
        const bool kept = std::filesystem::is_regular_file(temporary_name(name), ec);
        text += (text.empty() ? "" : "; ") + name +
                (kept ? " (what was written is in " + temporary_name(name) + ")" : " (nothing of it was written)");
    }
    return text.empty() ? text : "\nLeft incomplete: " + text;
}

// The result of a single inversion, only when it is a result: a fitted value
// that is not finite fails the run.
void print_single_inversion(const State& s, const FittedValues& fitted, std::ostream& out) {
    const std::string bad = non_finite_fit_value(s, fitted);
    if (!bad.empty())
        throw std::runtime_error("The fit of " + s.spectra.spec_meas->FName + " gives " + bad +
                                 ", not a finite number");
    print_fit_result(s, fitted, out);
}

// What the inversion of files found: the files without a spectrum as
// warnings, the counts on out.
void report_file_inversion(const State& s, const RunEngine::FileInversionCount& files, Services& services,
                           std::ostream& out) {
    for (const std::string& name : files.unusable_files)
        services.warning("No spectrum read from " + name + " (not readable, or fewer than three rows of numbers)");
    out << "Files matching " << s.directories.mask_ldBatch << ": " << files.files_matched
        << ", spectra inverted: " << files.spectra_inverted << '\n';
}

// Why an inversion of files inverted nothing.
std::string nothing_inverted(const State& s, const RunEngine::FileInversionCount& files) {
    return "Nothing was inverted: " + std::string(files.files_matched == 0
                                                      ? "no file matches " + s.directories.mask_ldBatch
                                                      : "no matching file holds a readable spectrum");
}

// The message of a run stopped by a signal, with the files not begun after a second one.
std::string stop_message(const RunSummary& run) {
    std::string skipped;
    for (const std::string& name : run.skipped_files) skipped += (skipped.empty() ? "" : ", ") + name;
    return "Run stopped by " + signal_name(interrupt_signal()) + "; the files written so far are complete." +
           (skipped.empty() ? "" : " Not written after the second signal: " + skipped + ".");
}

}  // namespace

std::string settings_file_hint(const std::string& reason, const std::string& program_dir) {
    return "tavo: " + reason + ".\nTo run a settings file without a window:  tavo SETTINGS_FILE\nfor example:  " +
           program_dir + "tavo " + program_dir + "TAVO4_demo.INI\n";
}

int run_settings_file(const std::string& settings_file, std::ostream& out, std::ostream& err) {
    ConsoleHost host(err);
    Services& services = host.services();
    auto state = std::make_unique<State>();
    State& s = *state;
    s.session.path_exe = executable_directory();

    int status = exit_ok;
    bool initialised = false;
    try {
        // The name passes a 200-character buffer as given, before it is made absolute.
        const std::string given = settings_file.substr(0, ini_path_limit);
        const bool closed_cleanly = initialise_program(s, {from_current_directory(given)});
        initialised = true;
        set_parameter_names(s);
        RunEngine engine(s, host);
        // The run starts from the values the window shows before its first
        // Start (the frames' rules, the reflection factors of the angles).
        engine.window_setup(false);
        // In the window a single inversion fits the spectrum loaded before;
        // on the command line that is the measurement the settings name.
        const bool single_inversion = !s.batch.fl_batch;
        if (single_inversion) engine.load_measured_spectrum();
        const RunSummary run = engine.StartButtonClick();
        // A single inversion writes no file; its result is shown instead.
        if (single_inversion) print_single_inversion(s, run.fitted_values, out);
        const bool from_files = s.batch.fl_batch && s.batch.fl_invert && s.batch.fl_read_file;
        if (from_files) report_file_inversion(s, engine.file_inversion_count(), services, out);
        out << "Run finished in " << format_significant(run.seconds, 3) << " s";
        if (run.spectra_computed > 0) out << ", spectra: " << run.spectra_computed;
        out << '\n' << std::flush;
        engine.finish_window_setup();
        if (from_files && engine.file_inversion_count().spectra_inverted == 0) {
            services.error(nothing_inverted(s, engine.file_inversion_count()), "Error");
            status = exit_failed;
        }
        if (run.stopped_by_user || interrupt_signal() != 0) {
            services.message(stop_message(run));
            status = stopped_status();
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
        initialised = s.run.INI_status != 1;
    } catch (const std::exception& e) {
        // The loaders' own messages begin with "ERROR" already.
        const std::string text = e.what();
        services.error(text + incomplete_files(s), text.rfind("ERROR", 0) == 0 ? "" : "Error");
        status = exit_failed;
        initialised = initialised || s.run.INI_status == 0;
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
