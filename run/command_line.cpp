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
#include "core/scope_guard.h"
#include "platform/directory_lock.h"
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

// Every error of a command-line run is one line that begins with "ERROR":
// a message that begins so itself (the loaders' "ERROR: File ... not
// found", "ERROR reading file ...") as it stands, any other after "ERROR: ".
void report_error(Services& services, const std::string& text) {
    services.error(text, text.rfind("ERROR", 0) == 0 ? "" : "ERROR");
}

// The output directories that the settings file at path names (the
// directory of the file mask and the three output directories, lines 209
// and 212 to 214) and that do not exist yet: the settings reader creates
// them as it reads, also those into which the run writes nothing. Names that
// cannot be read are left out (the reader then says why).
std::vector<std::string> directories_not_there(const std::string& path, const std::string& path_exe) {
    std::string text;
    bool read_ok = true;
    if (!read_settings_text(path, text, read_ok) || !read_ok) return {};
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size() && lines.size() < 214;) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.size() < 214) return {};
    std::vector<std::string> missing;
    for (std::string name : {directory_part(lines[208].substr(0, ini_path_limit)), lines[211], lines[212], lines[213]}) {
        if (name.empty()) continue;
        name = resolve_path(path_exe, name);
        while (name.size() > 1 && name.back() == '/') name.pop_back();
        if (!directory_exists(name)) missing.push_back(name);
    }
    return missing;
}

// Removes those of the directories that are empty: made while the settings
// were read, they hold nothing a run wrote. A directory that another run
// holds is left to it.
void remove_empty_directories(const std::vector<std::string>& directories) {
    for (const std::string& d : directories) {
        std::error_code ec;
        if (!std::filesystem::is_directory(d, ec) || !std::filesystem::is_empty(d, ec) || ec) continue;
        DirectoryLock lock;
        if (lock.lock(d)) std::filesystem::remove(d, ec);
    }
}

// The message of a run stopped by a signal, with the files not begun after a second one.
std::string stop_message(const RunSummary& run) {
    std::string skipped;
    for (const std::string& name : run.skipped_files) skipped += (skipped.empty() ? "" : ", ") + name;
    return "Run stopped by " + signal_name(interrupt_signal()) + "; the files written so far are complete." +
           (skipped.empty() ? "" : " Not written after the second signal: " + skipped + ".");
}

}  // namespace

std::string usage_text(const std::string& program_dir) {
    return "Usage:\n"
           "  tavo SETTINGS_FILE  performs the run that the settings file describes, without a window\n"
           "  tavo                opens the desktop window\n"
           "  tavo --help, -h     shows this text\n"
           "  tavo --version      shows the version\n"
           "A settings file whose name begins with \"-\" is named with its directory (tavo ./-a.INI).\n"
           "To run a settings file without a window, for example:  " +
           program_dir + "tavo " + program_dir + "TAVO4_demo.INI\n";
}

std::string settings_file_hint(const std::string& reason, const std::string& program_dir) {
    return "tavo: " + reason + ".\n" + usage_text(program_dir);
}

int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string& first = args.at(0);
    if (args.size() == 1 && (first == "--help" || first == "-h")) {
        out << usage_text(executable_directory()) << std::flush;
        return exit_ok;
    }
    if (args.size() == 1 && first == "--version") {
        State s;
        mark_version_64bit(s);
        out << s.session.version_text << '\n' << std::flush;
        return exit_ok;
    }
    std::string refused;
    if (args.size() > 1) {
        refused = "one argument only; not taken:";
        for (std::size_t i = 1; i < args.size(); ++i) refused += " " + args[i];
    } else if (!first.empty() && first[0] == '-') {
        refused = "unknown option " + first;
    }
    if (!refused.empty()) {
        err << "tavo: " << refused << ".\n" << usage_text(executable_directory()) << std::flush;
        return exit_usage;
    }
    return run_settings_file(first, out, err);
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
        const std::string path = from_current_directory(settings_file.substr(0, ini_path_limit));
        if (directory_exists(path)) {
            report_error(services, path + " is a directory, not a settings file");
            return exit_failed;
        }
        const std::vector<std::string> made_by_reading = directories_not_there(path, s.session.path_exe);
        bool closed_cleanly = false;
        {
            ScopeGuard remove_empty([&] { remove_empty_directories(made_by_reading); });
            closed_cleanly = initialise_program(s, {path});
        }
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
            report_error(services, nothing_inverted(s, engine.file_inversion_count()));
            status = exit_failed;
        }
        if (run.stopped_by_user || interrupt_signal() != 0) {
            services.message(stop_message(run));
            status = stopped_status();
        }
        if (!closed_cleanly) {
            report_error(services, "The settings file " + settings_file + " could not be read to its end.");
            status = exit_failed;
        }
    } catch (const StartupError& e) {
        services.error(e.what(), e.caption());
        status = exit_failed;
        // A settings file that was read decides whether the settings are saved.
        initialised = s.run.INI_status != 1;
    } catch (const std::exception& e) {
        report_error(services, e.what() + incomplete_files(s));
        status = exit_failed;
        initialised = initialised || s.run.INI_status == 0;
    }
    if (initialised) {
        try {
            finalise_program(s);
        } catch (const std::exception& e) {
            report_error(services, e.what());
            status = exit_failed;
        }
    }
    return status;
}

}  // namespace tavo
