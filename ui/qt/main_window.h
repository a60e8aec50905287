#pragma once
// The main window on Qt: a QMainWindow whose client area is the plot canvas
// with the bound controls of TForm1 on it. It implements the WindowSystem the
// window logic uses, and turns Qt's keys, resizes and close requests into
// the form's handlers, each through the catch point.

#include <QMainWindow>

#include <functional>

#include "ui/main/main_form.h"
#include "ui/qt/binder.h"
#include "ui/qt/dialog_binder.h"
#include "ui/qt/image_window.h"
#include "ui/qt/plot_canvas.h"

namespace tavo {

class MainWindow : public QMainWindow, public WindowSystem {
  public:
    // The window works on s; dialogs and messages go to services. Both must
    // outlive the window. The form's creation handler runs at once, for the
    // size of the primary screen.
    MainWindow(State& s, Services& services);
    ~MainWindow() override;

    TForm1& form() { return form_; }
    PlotCanvas& canvas() { return *canvas_; }
    // The image window "TAVO-2D" (hidden while no image is open).
    ImageWindow& image_window() { return *image_window_; }
    Binder& binder() { return binder_; }

    // WindowSystem
    void paint(const PlotScene& scene) override;
    TextExtent measure_text(const std::string& text, bool bold) override;
    void process_events() override;
    void wait_for_events(std::chrono::milliseconds timeout) override;
    void wake() override;
    void set_busy_cursor(bool busy) override;
    void close_window() override;
    Services& services() override { return services_; }
    vcl::DialogRunner& dialogs() override { return dialogs_; }
    // The runner of the settings dialogs (tests drive the dialogs through it).
    QtDialogRunner& dialog_runner() { return dialogs_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Services& services_;
    PlotCanvas* canvas_;
    Binder binder_;
    QtDialogRunner dialogs_;
    TForm1 form_;
    ImageWindow* image_window_ = nullptr;  // deleted before the form it shows
    int busy_cursors_ = 0;
};

// What the desktop program sets on its application object before it opens a
// window: numbers in the C locale, the program's name, and the font of 11
// pixels that the window's layout is made for.
void set_up_application();

// The desktop program: the application object, the start-up of the shared
// state, the main window and its message loop, the save of the settings at
// the end. Returns the exit status (2 without a display).
int run_desktop(int argc, char** argv);

// The desktop program on an existing application object, for the settings
// beside the program (s.session.path_exe must be set): start-up (its failures shown
// through services, the window then not opened), the main window, the
// event loop (event_loop returns when the window has closed), the save of the
// settings when fl_ini is set. Returns the exit status.
int desktop_program(State& s, Services& services,
                    const std::function<int(MainWindow&)>& event_loop);

}  // namespace tavo
