#pragma once
// The main window without a toolkit for the window tests: a recording
// window system with scripted dialogs, the window on a fresh State, and the
// window on a program directory with the shipped settings and data.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "core/ini_file.h"
#include "run/startup.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/dialog_rules.h"
#include "tests/ui/recording_services.h"
#include "ui/main/main_form.h"

namespace tavo::testing_support {

// The toolkit side of the window, recorded.
class FakeWindowSystem : public WindowSystem {
  public:
    void paint(const PlotScene& scene) override { scenes.push_back(scene); }
    TextExtent measure_text(const std::string& text, bool bold) override {
        return {static_cast<int>(text.size()) * (bold ? 7 : 6), 13};
    }
    void process_events() override {
        ++event_rounds;
        if (on_process_events) on_process_events();
    }
    void set_busy_cursor(bool) override {}
    void close_window() override { ++closes; }
    Services& services() override { return recorded; }
    vcl::DialogRunner& dialogs() override { return scripted_dialogs; }

    RecordingServices recorded;
    ScriptedDialogs scripted_dialogs;
    std::vector<PlotScene> scenes;
    int event_rounds = 0, closes = 0;
    // What the user does while the window handles its events (during a run).
    std::function<void()> on_process_events;
};

struct Window {
    std::unique_ptr<State> s = std::make_unique<State>();
    FakeWindowSystem ws;
    std::unique_ptr<TForm1> form;

    Window() { form = std::make_unique<TForm1>(*s, ws); }
    void create(int screen_width = 1920, int screen_height = 1080) {
        form->FormCreate(screen_width, screen_height);
    }
    std::set<std::string> visible_check_boxes() const {
        std::set<std::string> out;
        for (const vcl::CheckBox* b : {&form->CheckAbove, &form->CheckShallow, &form->CheckSurface,
                                       &form->CheckBoxaW, &form->CheckFresnel, &form->CheckBoxL})
            if (b->visible()) out.insert(b->caption());
        return out;
    }
};

// The window on a program directory with the shipped settings and data,
// started as the program starts.
struct ProgramWindow {
    testing_support::TempDir dir;
    std::unique_ptr<State> s = std::make_unique<State>();
    FakeWindowSystem ws;
    std::unique_ptr<TForm1> form;

    // settings: a settings file of the repository, used as TAVO4.INI.
    explicit ProgramWindow(const std::string& settings = "TAVO4.INI") {
        namespace fs = std::filesystem;
        fs::copy_file(std::string(TAVO_SOURCE_DIR) + "/" + settings, dir.path("TAVO4.INI"));
        fs::copy(std::string(TAVO_SOURCE_DIR) + "/data", dir.path("data"),
                 fs::copy_options::recursive);
        s->session.path_exe = dir.dir();
        if (!initialise_program(*s, {})) throw std::runtime_error("settings not read to their end");
        form = std::make_unique<TForm1>(*s, ws);
        form->FormCreate(1920, 1080);
    }
    std::string settings_file() const {
        std::ifstream f(dir.path("TAVO4.INI"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // The settings as the writer would save them now.
    std::string settings() const {
        return compose_INI_file(*s, settings_file(), dir.path("TAVO4.INI"));
    }
};

}  // namespace tavo::testing_support
