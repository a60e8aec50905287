// The tavo executable. With a settings file as its argument it performs the
// run that file describes without a screen (and with --help or --version it
// says how it is called or which version it is); it does not link the
// window's libraries, so a command-line run does not load them. Without an
// argument it starts the desktop window, the program tavo-window beside it.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/paths.h"
#include "run/command_line.h"

namespace {

// True when the environment variable is set and not empty.
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) return tavo::run_command_line({argv + 1, argv + argc}, std::cout, std::cerr);
    const std::string dir = tavo::executable_directory();
    // Without a display the window could not open; say instead how to run without one.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        std::cerr << tavo::settings_file_hint("no display for the desktop window (DISPLAY is not set)", dir);
        return tavo::exit_usage;
    }
    const std::string window = dir + "tavo-window";
    if (!tavo::file_exists(window)) {
        std::cerr << tavo::settings_file_hint("the desktop window is not part of this build (" + window +
                                                  " is missing)",
                                              dir);
        return tavo::exit_usage;
    }
    execv(window.c_str(), argv);
    std::cerr << "tavo: cannot start the desktop window " << window << ": " << std::strerror(errno) << "\n";
    return tavo::exit_failed;
}
