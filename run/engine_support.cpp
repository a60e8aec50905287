#include "run/engine_support.h"

#include "core/ini_file.h"
#include "platform/paths.h"

namespace tavo {

double elapsed_seconds(std::chrono::steady_clock::time_point start) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<double>(ms.count()) / 1000;
}

void write_settings_copy(const State& s, const std::string& directory) {
    write_INI_file(s, join_path(s.session.path_exe, ini_file_name), join_path(directory, ini_file_name));
}

}  // namespace tavo
