#pragma once
// Small helpers that the run modes share.

#include <chrono>
#include <string>

#include "core/state.h"

namespace tavo {

// Seconds (with milliseconds) from start until now, on the monotonic clock.
double elapsed_seconds(std::chrono::steady_clock::time_point start);

// Writes the copy of the settings beside the results: directory + "/TAVO4.INI"
// from the template "TAVO4.INI" in path_exe. Throws when it cannot be written.
void write_settings_copy(const State& s, const std::string& directory);

}  // namespace tavo
