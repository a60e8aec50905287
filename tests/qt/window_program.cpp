/*
 * Sets up and drives a real main window for tests. The constructor prepares the settings file,
 * open() loads it into a fresh State and shows a window bound to that State and to the recording
 * services, and the click and menu helpers then act on that window. Both helpers dereference
 * window, so open() must come first. Setup that fails ends in an exception rather than in a
 * half-ready window.
 */
#include "tests/qt/window_program.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

#include <filesystem>

#include "run/startup.h"

namespace tavo::testing_support {

namespace fs = std::filesystem;

WindowProgram::WindowProgram(bool example, const std::map<int, std::string>& values,
                             const std::map<int, std::string>& whole_lines) {
    if (example)
        fs::copy_file(std::string(TAVO_SOURCE_DIR) + "/TAVO4_demo.INI", program.path("TAVO4.INI"),
                      fs::copy_options::overwrite_existing);
    // Comes after the copy, which overwrites TAVO4.INI and would discard the replaced lines.
    if (!values.empty() || !whole_lines.empty())
        program.write_settings("TAVO4.INI", values, whole_lines);
}

WindowProgram::~WindowProgram() {
    // The window was constructed on *state, so it has to go before the state does.
    window.reset();
    state.reset();
}

void WindowProgram::open() {
    state = std::make_unique<State>();
    state->session.path_exe = program.dir() + "/";
    if (!initialise_program(*state, {}))
        throw std::runtime_error("settings not read to their end");
    window = std::make_unique<MainWindow>(*state, services);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        throw std::runtime_error("the window was not shown");
}

void WindowProgram::click_start() {
    auto* button = qobject_cast<QAbstractButton*>(window->binder().widget(window->form().StartButton));
    if (!button) throw std::runtime_error("no Start widget");
    QTest::mouseClick(button, Qt::LeftButton);
}

void WindowProgram::load_measurement(const std::string& path) {
    // The chooser's answer must be in place before trigger() sets off the load.
    services.open_file = path;
    QAction* load = window->binder().action(window->form().LoadSpec);
    if (!load) throw std::runtime_error("no File > Load action");
    load->trigger();
}

void post_key(QWidget* target, int qt_key) {
    // postEvent takes ownership of the event, hence the bare new; the key is delivered once the
    // event loop runs, not before this returns.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qt_key, Qt::NoModifier));
}

std::map<std::string, std::vector<std::string>> read_directory(const std::string& directory) {
    std::map<std::string, std::vector<std::string>> files;
    for (const std::string& name : file_names(directory))
        files[name] = read_lines(directory + "/" + name);
    return files;
}

}  // namespace tavo::testing_support
