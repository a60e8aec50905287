// The tavo executable. With a settings file as its argument it performs the
// run that file describes without a screen; the desktop window is not part
// of this build.

#include <iostream>

#include "run/command_line.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "tavo: the desktop window is not part of this build.\n"
                     "To run a settings file without a window:  tavo SETTINGS_FILE\n"
                     "for example:  tavo build/app/TAVO4_demo.INI\n";
        return tavo::exit_usage;
    }
    return tavo::run_settings_file(argv[1], std::cout, std::cerr);
}
