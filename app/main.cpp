// The tavo executable. With a settings file as its argument it performs the
// run that file describes without a screen and creates no Qt object; without
// an argument it opens the desktop window.

#include <iostream>

#include "run/command_line.h"
#ifdef TAVO_WITH_WINDOW
#include "ui/qt/main_window.h"
#endif

int main(int argc, char** argv) {
    if (argc < 2) {
#ifdef TAVO_WITH_WINDOW
        return tavo::run_desktop(argc, argv);
#else
        std::cerr << "tavo: the desktop window is not part of this build.\n"
                     "To run a settings file without a window:  tavo SETTINGS_FILE\n"
                     "for example:  tavo build/app/TAVO4_demo.INI\n";
        return tavo::exit_usage;
#endif
    }
    return tavo::run_settings_file(argv[1], std::cout, std::cerr);
}
