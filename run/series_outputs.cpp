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

}  // namespace

std::vector<DirectoryLock> RunEngine::prepare_series_outputs() {
    const bool inverting = s_.batch.fl_invert;
    const bool from_files = inverting && s_.batch.fl_read_file;
    // The directories the writers of this series will create and fill.
    std::vector<std::string> directories;
    if (from_files) {
        directories.push_back(s_.directories.dir_svInv);
    } else {
        if (s_.forward.fl_b_SaveFwd || inverting) directories.push_back(s_.directories.dir_svFwd);
        if (inverting) directories.push_back(s_.directories.dir_svInv);
    }
    if (!directories.empty()) check_settings_template(s_);
    // The report of an inverting series needs a column per batch parameter.
    if (inverting && !from_files) FitReport{s_}.check_batch_parameters();

    std::vector<DirectoryLock> locks;
    for (const std::string& directory : directories) {
        // An empty directory line would give a message that names nothing.
        if (directory.find_first_not_of(' ') == std::string::npos)
            throw std::runtime_error(std::string("The settings file names no directory for the ") +
                                     (&directory == &directories.front() && !from_files ? "simulated" : "fitted") +
                                     " spectra of this series (its line is empty). Nothing was computed.");
        const std::string native = resolve_path(s_.session.path_exe, directory);
        if (!create_last_directory_level(native))
            throw std::runtime_error("Directory " + directory + " cannot be created.");
        bool already_locked = false;
        for (const DirectoryLock& l : locks) already_locked = already_locked || l.same_directory(native);
        if (already_locked) continue;
        DirectoryLock lock;
        if (!lock.lock(native) && !lock.busy())
            throw std::runtime_error("Cannot open the results directory " + directory);
        if (!lock.locked()) {
            const std::string who = lock.holder() > 0
                                        ? "process " + std::to_string(lock.holder())
                                        : "another process";
            throw std::runtime_error("The results directory " + directory +
                                     " is in use by another run (" + who +
                                     "); two runs would mix their files there. Nothing was "
                                     "computed.");
        }
        locks.push_back(std::move(lock));
    }
    return locks;
}

}  // namespace tavo
