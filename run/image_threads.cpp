/*
 * Turns the text of an environment variable, or the hardware's count when it is unset, into a
 * thread count of at least 1.
 */
#include "run/image_threads.h"

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace tavo {

int image_threads(const std::optional<std::string>& value, int hardware_threads) {
    // hardware_concurrency() may give 0 for unknown, which becomes 1 here.
    if (!value) return hardware_threads < 1 ? 1 : hardware_threads;
    const std::string& text = *value;
    int n = 0;
    bool digits = !text.empty() && text.size() <= 4;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        n = n * 10 + (c - '0');
    }
    // Set but empty throws too, as do "0", "+8" and "2048".
    if (!digits || n < 1 || n > 1024)
        throw std::runtime_error("TAVO_THREADS = \"" + text +
                                 "\" is not a number of threads from 1 to 1024");
    return n;
}

int image_threads() {
    const char* value = std::getenv("TAVO_THREADS");
    // A std::string must not be built from a null pointer.
    return image_threads(value ? std::optional<std::string>(value) : std::nullopt,
                         static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace tavo
