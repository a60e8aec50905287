#pragma once
// A program directory for the window tests: the executable, the settings
// (the example series or the shipped settings, with values replaced) as
// TAVO4.INI and the demonstration data, and a main window started on it as
// the desktop program starts it, with recording services in place of dialogs.

#include <map>
#include <memory>
#include <string>

#include "tests/run/program_dir.h"
#include "tests/ui/recording_services.h"
#include "ui/qt/main_window.h"

namespace tavo::testing_support {

class WindowProgram {
  public:
    // example: the example series (TAVO4_demo.INI) as settings, else the
    // shipped TAVO4.INI; values and whole_lines replace settings lines.
    explicit WindowProgram(bool example, const std::map<int, std::string>& values = {},
                           const std::map<int, std::string>& whole_lines = {});
    ~WindowProgram();

    // Reads the settings and input spectra beside the program and opens the
    // main window (shown, on the current platform).
    void open();
    // A user's click on the Start button's widget.
    void click_start();
    // File > Load through its menu action, the chooser answering path.
    void load_measurement(const std::string& path);

    ProgramDir program;
    RecordingServices services;
    std::unique_ptr<State> state;
    std::unique_ptr<MainWindow> window;
};

// Posts a key press to the window, as the keyboard would.
void post_key(QWidget* target, int qt_key);

// The lines of every file in directory, by file name.
std::map<std::string, std::vector<std::string>> read_directory(const std::string& directory);

}  // namespace tavo::testing_support
