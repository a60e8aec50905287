// The desktop window program, which tavo starts when it is called without a
// settings file.

#include "ui/qt/main_window.h"

int main(int argc, char** argv) { return tavo::run_desktop(argc, argv); }
