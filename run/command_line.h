#pragma once
// The command-line run: `tavo SETTINGS_FILE` performs the run that the
// settings file describes, without a screen, and ends; `tavo --help` and
// `tavo --version` say how it is called and which version it is.

#include <ostream>
#include <string>
#include <vector>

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

// The command line `tavo ARGUMENTS`, args being the arguments after the
// program's name (at least one): "--help" or "-h" writes how the program is
// called on out (exit_ok), "--version" the version text (exit_ok); another
// argument that begins with "-", or more than one argument, is refused with
// how the program is called on err (exit_usage); one settings file is run
// (run_settings_file).
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// How the program is called, with an example that runs from any directory
// (the program and the example settings file in program_dir, which ends
// with a separator).
std::string usage_text(const std::string& program_dir);

// What the program says when it cannot open its window: the reason and how
// it is called (usage_text).
std::string settings_file_hint(const std::string& reason, const std::string& program_dir);

}  // namespace tavo
