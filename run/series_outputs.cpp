// What a series needs before it starts: its output directories, the template
// of its settings copy, and the directories to itself. A series that would
// fail at its end (no template, an output directory that cannot be made) or
// mix its files with another run's fails here, before any spectrum is computed.

#include <string>
#include <vector>

#include "core/ini_file.h"
#include "platform/paths.h"
#include "run/engine_deps.h"
#include "run/run_engine.h"

namespace tavo {

namespace {

// The template of every settings copy that a series writes beside its results.
void check_settings_template(const State& s) {
    const std::string path = resolve_path(s.session.path_exe, ini_file_name);
    std::string text;
    bool read_ok = true;
    if (!read_settings_text(path, text, read_ok) || !read_ok)
        throw std::runtime_error("Cannot read settings file " + path +
                                 ", the template of the settings copy that this run writes "
                                 "beside its results; nothing was computed");
    const int lines = count_ini_lines(text);
    if (lines < ini_line_count)
        throw std::runtime_error("Settings file " + path + " ends after line " +
                                 std::to_string(lines) + ", before its last line " +
                                 std::to_string(ini_line_count) +
                                 ": it cannot serve as the template of the settings copy of this "
                                 "run; nothing was computed");
}

// The directories that the writers of a series will create and fill.
std::vector<std::string> series_directories(const State& s, bool inverting, bool from_files) {
    if (from_files) return {s.directories.dir_svInv};
    std::vector<std::string> directories;
    if (s.forward.fl_b_SaveFwd || inverting) directories.push_back(s.directories.dir_svFwd);
    if (inverting) directories.push_back(s.directories.dir_svInv);
    return directories;
}

// The results directory (directory as the settings name it, native as the
// program finds it) locked against a second run; throws when another run
// holds it or it cannot be opened.
DirectoryLock lock_results_directory(const std::string& directory, const std::string& native) {
    DirectoryLock lock;
    if (!lock.lock(native) && !lock.busy()) throw std::runtime_error("Cannot open the results directory " + directory);
    if (lock.locked()) return lock;
    const std::string who = lock.holder() > 0 ? "process " + std::to_string(lock.holder()) : "another process";
    throw std::runtime_error("The results directory " + directory + " is in use by another run (" + who +
                             "); two runs would mix their files there. Nothing was computed.");
}

bool locked_already(const std::vector<DirectoryLock>& locks, const std::string& native) {
    for (const DirectoryLock& l : locks)
        if (l.same_directory(native)) return true;
    return false;
}

}  // namespace

std::vector<DirectoryLock> RunEngine::prepare_series_outputs() {
    const bool inverting = s_.batch.fl_invert;
    const bool from_files = inverting && s_.batch.fl_read_file;
    const std::vector<std::string> directories = series_directories(s_, inverting, from_files);
    if (!directories.empty()) check_settings_template(s_);
    // The report of an inverting series needs a column per batch parameter.
    if (inverting && !from_files) FitReport{s_}.check_batch_parameters();

    std::vector<DirectoryLock> locks;
    for (const std::string& directory : directories) {
        // An empty directory line would give a message that names nothing.
        const bool simulated = &directory == &directories.front() && !from_files;
        if (directory.find_first_not_of(' ') == std::string::npos)
            throw std::runtime_error(std::string("The settings file names no directory for the ") +
                                     (simulated ? "simulated" : "fitted") +
                                     " spectra of this series (its line is empty). Nothing was computed.");
        const std::string native = resolve_path(s_.session.path_exe, directory);
        if (!create_last_directory_level(native))
            throw std::runtime_error("Directory " + directory + " cannot be created.");
        if (!locked_already(locks, native)) locks.push_back(lock_results_directory(directory, native));
    }
    return locks;
}

}  // namespace tavo
