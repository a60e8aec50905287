#pragma once
// A program directory made by a test: a copy of the tavo executable, the
// shipped settings file as template and the demonstration spectra, in a fresh
// temporary directory. Settings files are made from the template by
// replacing values at their line numbers, and the executable runs as a child
// process with its output captured.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/core/temp_dir.h"

namespace tavo::testing_support {

// Line numbers of the settings file used by the tests.
namespace ini_line {
inline constexpr int aW_file = 55;
inline constexpr int meas_file = 163, meas_header = 164, meas_xcolumn = 165, meas_ycolumn = 166;
inline constexpr int mask_ldBatch = 209, dir_svFwd = 212, dir_svInv = 213;
inline constexpr int spec_type = 240;
inline constexpr int fl_ini = 259, fl_sv_table = 260, fl_sv_time = 261, fl_fwhm = 266;
inline constexpr int batch_log1 = 270, batch_log2 = 271, batch_log3 = 272;
inline constexpr int fl_batch = 273, fl_b_SaveFwd = 274, fl_b_SaveInv = 275, fl_read_file = 276;
inline constexpr int fl_b_Reset = 277, fl_invert = 278, fl_fitpars_stat = 279, fl_multi = 280;
inline constexpr int batch_par1 = 317, batch_par2 = 318, batch_par3 = 319;
inline constexpr int batch_start1 = 320, batch_start2 = 321, batch_start3 = 322;
inline constexpr int batch_end1 = 323, batch_end2 = 324, batch_end3 = 325;
inline constexpr int batch_steps1 = 326, batch_steps2 = 327, batch_steps3 = 328;
inline constexpr int YColMax = 329;
inline constexpr int fit_step1 = 333;  // four lines: min, max, stride, iterations
}  // namespace ini_line

struct ProcessResult {
    int exit_status = -1;  // exit code, or 128 + signal number
    std::string out, err;
    long pid = 0;  // process id the run had
};

class ProgramDir {
public:
    ProgramDir();

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return temp_.path(name); }
    // Path of the program directory's executable.
    std::string executable() const { return path("tavo"); }

    // The template's lines (without line ends).
    std::vector<std::string> template_lines() const;
    // Writes a settings file: the template with the value of each given line
    // (1-based) replaced; the description after the value stays.
    std::string write_settings(const std::string& name, const std::map<int, std::string>& values) const;
    // Same, but the whole line is replaced (paths, which take the line alone).
    std::string write_settings(const std::string& name, const std::map<int, std::string>& values,
                               const std::map<int, std::string>& whole_lines) const;
    // Writes a text file with CR LF line ends.
    std::string write_text(const std::string& name, const std::vector<std::string>& lines) const;

    // Runs the executable with args, working directory the program directory;
    // kills it after timeout_seconds (the result then says so).
    ProcessResult run(const std::vector<std::string>& args, double timeout_seconds = 120) const;
    // Same, and sends SIGINT once, as soon as ready_to_interrupt() returns true.
    ProcessResult run_and_interrupt(const std::vector<std::string>& args,
                                    const std::function<bool()>& ready_to_interrupt,
                                    double timeout_seconds = 120) const;
    // How many times run_and_signal sends its signal, one right after the other.
    int signal_repeats = 1;
    // A file-size limit (bytes, as ulimit -f sets it) for the runs started from
    // now on; 0 for none.
    long file_size_limit = 0;

    // Process id of the run going on while a ready() callback is asked; 0 otherwise.
    long running_pid() const { return running_pid_; }
    // True when the running process catches the signal (its handler is installed).
    bool running_process_catches(int signal_number) const;
    // Same with the signal of one's choice (SIGTERM, SIGHUP, ...).
    ProcessResult run_and_signal(const std::vector<std::string>& args,
                                 const std::function<bool()>& ready, int signal_number,
                                 double timeout_seconds = 120) const;

private:
    TempDir temp_;
    std::string dir_;
    mutable int runs_ = 0;  // each run logs to files of its own
    mutable long running_pid_ = 0;
};

// The lines of a file without their line ends (CR LF, LF or CR).
std::vector<std::string> read_lines(const std::string& path);
// The names of the files in a directory, sorted.
std::vector<std::string> file_names(const std::string& directory);
// Lines of a tab-separated table that start with the given prefix.
std::vector<std::string> lines_starting_with(const std::vector<std::string>& lines,
                                             const std::string& prefix);

}  // namespace tavo::testing_support
