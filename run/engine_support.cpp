#include "run/engine_support.h"

#include "core/ini_file.h"

namespace tavo {

double elapsed_seconds(std::chrono::system_clock::time_point start) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - start);
    return static_cast<double>(ms.count()) / 1000;
}

void write_settings_copy(const State& s, const std::string& directory) {
    write_INI_file(s, s.path_exe + ini_file_name, directory + "\\" + ini_file_name);
}

}  // namespace tavo
