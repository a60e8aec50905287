#pragma once
// The command-line run: `tavo SETTINGS_FILE` performs the run that the
// settings file describes, without a screen, and ends.

#include <ostream>
#include <string>

namespace tavo {

// Exit statuses of a command-line run.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;       // message on the error stream
inline constexpr int exit_usage = 2;        // no settings file named
inline constexpr int exit_interrupted = 130; // stopped by SIGINT; files so far complete

// Reads the settings file (a relative path is taken from the current
// directory), performs the run that Start would perform, writes its files and
// saves the settings when they ask for it. The result of a single inversion
// goes to out, messages to err. Returns one of the exit statuses above;
// never throws.
int run_settings_file(const std::string& settings_file, std::ostream& out, std::ostream& err);

// What the program says when it cannot open its window: how to run a
// settings file instead, with a command that runs from any directory (the
// program and the example settings file in program_dir, which ends with a
// separator).
std::string settings_file_hint(const std::string& reason, const std::string& program_dir);

}  // namespace tavo
