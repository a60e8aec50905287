#include "run/engine_support.h"

#include <cerrno>
#include <cstring>

#include "core/ini_file.h"
#include "platform/input_file.h"
#include "platform/paths.h"
#include "platform/result_file.h"

namespace tavo {

double elapsed_seconds(std::chrono::steady_clock::time_point start) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<double>(ms.count()) / 1000;
}

namespace {

// The whole content of the regular file at path (a settings copy); false,
// with the reason, when it cannot be read or is no settings file by its kind or size.
bool read_whole_file(const std::string& path, std::string& text, std::string& reason) {
    return read_input_file(path, max_settings_file_bytes, text, reason) == InputStatus::opened;
}

}  // namespace

RunStartValues RunStartValues::of(const State& s) {
    return {s.params,
            {s.batch.batch_par1, s.batch.batch_par2, s.batch.batch_par3},
            s.display.xmin,
            s.display.xmax,
            s.display.ymin,
            s.display.ymax};
}

void write_settings_copy(State& s, const RunStartValues& start, const std::string& path) {
    const std::string from = resolve_path(s.session.path_exe, ini_file_name);
    const std::string to = resolve_path(s.session.path_exe, path);
    std::string template_text;
    bool read_ok = true;
    if (!read_settings_text(from, template_text, read_ok) || !read_ok)
        throw IniWriteError("Cannot read settings file " + from);
    std::string content;
    {
        const ScopedSetting<ParameterRecords> params(s.params, start.params);
        const ScopedSetting<int32_t> par1(s.batch.batch_par1, start.batch_par[0]),
            par2(s.batch.batch_par2, start.batch_par[1]), par3(s.batch.batch_par3, start.batch_par[2]);
        const ScopedSetting<double> xmin(s.display.xmin, start.xmin), xmax(s.display.xmax, start.xmax),
            ymin(s.display.ymin, start.ymin), ymax(s.display.ymax, start.ymax);
        content = compose_INI_file(s, template_text, from);
    }
    // A file the copy replaces is kept as its .bak.
    std::string old_text, reason;
    const bool replaces = file_exists(to);
    if (replaces && !read_whole_file(to, old_text, reason))
        throw IniWriteError("Cannot read " + to + " to keep it as " + to + ".bak: " + reason);
    replace_settings_file(to, content, replaces ? &old_text : nullptr);
}

void keep_as_backup(const std::string& path) {
    if (!file_exists(path)) return;
    // A folder, pipe, socket or device at the backup's name is never renamed over.
    const std::string standing = non_file_at(path + ".bak");
    if (!standing.empty())
        throw IniWriteError("Cannot keep " + path + " as " + path + ".bak: " + standing + " has that name, not a file");
    if (rename_name(path, path + ".bak") != 0)
        throw IniWriteError("Cannot keep " + path + " as " + path + ".bak: " + std::strerror(errno));
}

}  // namespace tavo
