/*
 * Builds a private working copy of the program in a temporary directory and runs it there as a
 * child process. The constructor fills the directory, the settings writer derives new files from
 * the copied template, and run_and_signal, which both other run methods end in, starts the child,
 * polls it and gathers its exit status and logs. While it polls, the child's process id is kept in
 * running_pid_, so that a readiness callback can ask whether a signal handler is installed yet.
 */
#include "tests/run/program_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Handed to posix_spawn below, so the child gets this process's environment.
extern char** environ;

namespace tavo::testing_support {

namespace fs = std::filesystem;

// temp_ is declared before dir_ in the class and so is initialized first; swapping the members
// would read an unconstructed temp_.
ProgramDir::ProgramDir() : dir_(temp_.dir()) {
    fs::copy_file(TAVO_EXECUTABLE, path("tavo"));
    fs::copy_file(std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI", path("TAVO4.INI"));
    // Without the recursive option the subdirectories of data would be left out.
    fs::copy(std::string(TAVO_SOURCE_DIR) + "/data", path("data"), fs::copy_options::recursive);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::stringstream buffer;
    buffer << f.rdbuf();
    const std::string text = buffer.str();
    std::vector<std::string> lines;
    std::string line;
    // Blank lines are kept, so the line at index i is line i + 1 of the file, which write_settings
    // relies on.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // CR LF counts as one line end: "a\r\nb" gives two lines, not three.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line end; a file that ends with one gets no extra empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> file_names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, and it lists subdirectories as well as files.
    std::sort(names.begin(), names.end());
    return names;
}

// The match is at the start of the line only, and file order is kept; an empty prefix selects
// every line.
std::vector<std::string> lines_starting_with(const std::vector<std::string>& lines,
                                             const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
}

std::vector<std::string> ProgramDir::template_lines() const { return read_lines(path("TAVO4.INI")); }

std::string ProgramDir::write_settings(const std::string& name,
                                       const std::map<int, std::string>& values) const {
    return write_settings(name, values, {});
}

std::string ProgramDir::write_settings(const std::string& name,
                                       const std::map<int, std::string>& values,
                                       const std::map<int, std::string>& whole_lines) const {
    std::vector<std::string> lines = template_lines();
    for (const auto& [number, value] : values) {
        // at() throws for a number beyond the template, and also for 0, which wraps to a huge
        // index.
        std::string& l = lines.at(static_cast<std::size_t>(number - 1));
        // The value is the first run of non-blanks: with "12", the line "  5 channels" becomes "
        // 12 channels". A value containing spaces would be replaced only up to its first space.
        const std::size_t value_start = l.find_first_not_of(' ');
        const std::size_t value_end = l.find(' ', value_start);
        // substr would throw on npos, which is what a value ending the line gives.
        const std::string rest = value_end == std::string::npos ? "" : l.substr(value_end);
        l = l.substr(0, value_start) + value + rest;
    }
    // Comes after the values, so a line number given in both maps ends up with the whole-line
    // text.
    for (const auto& [number, text] : whole_lines) lines.at(static_cast<std::size_t>(number - 1)) = text;
    return write_text(name, lines);
}

std::string ProgramDir::write_text(const std::string& name, const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return temp_.write(name, text);
}

bool ProgramDir::running_process_catches(int signal_number) const {
    // Process id 0 means that no run is going on.
    if (running_pid_ == 0) return false;
    // The mask of caught signals, in hexadecimal: "SigCgt:\t0000000000004002".
    std::ifstream status("/proc/" + std::to_string(running_pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1u;
    // Reached when the process has already gone and its status file can't be opened. In the mask,
    // signal n is bit n - 1: 4002 has bits 1 and 14 set, so SIGINT (2) and SIGTERM (15) are
    // caught.
    return false;
}

ProcessResult ProgramDir::run(const std::vector<std::string>& args, double timeout_seconds) const {
    // The condition never becomes true, so no signal is sent and only the time limit can stop the
    // child.
    return run_and_interrupt(args, [] { return false; }, timeout_seconds);
}

ProcessResult ProgramDir::run_and_interrupt(const std::vector<std::string>& args,
                                            const std::function<bool()>& ready_to_interrupt,
                                            double timeout_seconds) const {
    return run_and_signal(args, ready_to_interrupt, SIGINT, timeout_seconds);
}

ProcessResult ProgramDir::run_and_signal(const std::vector<std::string>& args,
                                         const std::function<bool()>& ready_to_interrupt,
                                         int signal_number, double timeout_seconds) const {
    // A run started while another is going on must not share its log files.
    const std::string run_number = runs_++ == 0 ? "" : "." + std::to_string(runs_);
    // The first run logs to stdout.log, the second to stdout.2.log.
    const std::string out_file = path("stdout" + run_number + ".log");
    const std::string err_file = path("stderr" + run_number + ".log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    std::vector<std::string> argv_text{executable()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers refer to the strings in argv_text, which must stay unchanged until the child
    // is started.
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The child inherits the limit; this process has it only while it starts the child.
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    if (file_size_limit > 0) {
        // Only the soft limit is lowered; the hard limit stays, since an unprivileged process
        // could not raise it again.
        const rlimit limit{static_cast<rlim_t>(file_size_limit), before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int spawn_error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Restored before the error check, so a failed start doesn't leave this process limited.
    if (file_size_limit > 0) ::setrlimit(RLIMIT_FSIZE, &before);
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0) throw std::runtime_error("cannot start " + argv_text[0]);

    ProcessResult result;
    result.pid = pid;
    // Set before the loop, because the callback may call running_process_catches.
    running_pid_ = pid;
    int status = 0;
    bool interrupted = false;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(timeout_seconds * 1000));
    while (true) {
        // Returns 0 at once while the child runs. Until this call reaps the child its process id
        // can't be reused, so the kills below can't hit another process.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (!interrupted && ready_to_interrupt()) {
            for (int i = 0; i < signal_repeats; ++i) {
                kill(pid, signal_number);
                // Delivered one after the other, not merged into one pending signal.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // The callback isn't asked again after this, and the child may still finish by itself
            // until the deadline.
            interrupted = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, which fills in status; death by SIGKILL
            // gives exit status 128 + 9 = 137.
            waitpid(pid, &status, 0);
            result.err = "(killed after the time limit)";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    running_pid_ = 0;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exit_status = 128 + WTERMSIG(status);
    const auto slurp = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream b;
        b << f.rdbuf();
        return b.str();
    };
    result.out = slurp(out_file);
    // Appended, so the time limit note stays in front of what the child wrote.
    result.err += slurp(err_file);
    return result;
}

}  // namespace tavo::testing_support
