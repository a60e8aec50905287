#pragma once
// How many threads the image inversion uses: every hardware thread, unless
// the environment variable TAVO_THREADS names a number (1 = one core).

#include <optional>
#include <string>

namespace tavo {

// The thread count that value (the text of TAVO_THREADS, nullopt when it is
// not set) asks for: a whole number 1..1024, or hardware_threads when unset.
// Throws std::runtime_error naming the variable and the value otherwise.
int image_threads(const std::optional<std::string>& value, int hardware_threads);

// The thread count of this process: TAVO_THREADS, or every hardware thread.
int image_threads();

}  // namespace tavo
