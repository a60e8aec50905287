#include "ui/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "platform/paths.h"
#include "run/command_line.h"
#include "run/startup.h"
#include "ui/qt/qt_services.h"

namespace tavo {

namespace {

// The key code of the control layer for a Qt key; 0 for keys the window ignores.
int window_key(int qt_key) {
    switch (qt_key) {
        case Qt::Key_Escape: return vcl::vk_escape;
        case Qt::Key_Pause: return vcl::vk_pause;
        default: return 0;
    }
}

}  // namespace

MainWindow::MainWindow(State& s, Services& services)
    : services_(services), canvas_(new PlotCanvas), binder_(services), dialogs_(services, this), form_(s, *this) {
    setWindowTitle(QString::fromStdString(form_.caption()));
    setCentralWidget(canvas_);
    binder_.bind(form_, canvas_, menuBar());
    image_window_ = new ImageWindow(form_.image_window(), services_, this);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screen_size = screen ? screen->size() : QSize(1920, 1080);
    guarded(services_, [this, screen_size] {
        form_.FormCreate(screen_size.width(), screen_size.height());
    });
    // Border style single: the window keeps its size.
    canvas_->setFixedSize(form_.width(), form_.height());
    canvas_->on_resize = [this](int width, int height) {
        guarded(services_, [this, width, height] { form_.client_resized(width, height); });
    };
    adjustSize();
    setFixedSize(sizeHint());
    if (screen) {
        const QRect area = screen->geometry();
        const int x = area.x() + (area.width() - form_.geometry().width) / 2;
        const int y = form_.geometry().align_top
                          ? area.y()
                          : area.y() + (area.height() - form_.geometry().height) / 2;
        move(std::max(x, area.x()), std::max(y, area.y()));
    }
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    delete image_window_;
    while (busy_cursors_ > 0) set_busy_cursor(false);
}

void MainWindow::paint(const PlotScene& scene) { canvas_->execute(scene); }

TextExtent MainWindow::measure_text(const std::string& text, bool bold) {
    return canvas_->measure(text, bold);
}

void MainWindow::process_events() { QCoreApplication::processEvents(); }

void MainWindow::wait_for_events(std::chrono::milliseconds timeout) {
    // The timer's event ends the wait when nothing else comes first.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(timeout);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void MainWindow::wake() {
    // A posted call is an event: it ends the wait going on, or the next one.
    QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
}

void MainWindow::set_busy_cursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++busy_cursors_;
    } else if (busy_cursors_ > 0) {
        QApplication::restoreOverrideCursor();
        --busy_cursors_;
    }
}

void MainWindow::close_window() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    bool may_close = true;
    guarded(services_, [this, &may_close] { may_close = form_.FormCloseQuery(); });
    if (may_close)
        event->accept();
    else
        event->ignore();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this || QApplication::activeModalWidget()) return false;
    const int key = window_key(static_cast<QKeyEvent*>(event)->key());
    if (key == 0) return false;
    guarded(services_, [this, key] { form_.key_down(key); });
    return true;
}

void set_up_application() {
    // Qt takes the C library's locale from the environment; numbers keep
    // their decimal point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("TAVO4");
    // The window is laid out for a font 11 pixels high and as narrow as the
    // one it was designed with; the usual sans fonts of the desktop are
    // wider, a little narrower than their semi-condensed form about as wide.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setStretch(84);
    QApplication::setFont(font);
}

int run_desktop(int argc, char** argv) {
    // Without a display Qt would abort; say instead how to run without one.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        std::cerr << settings_file_hint("no display for the desktop window (DISPLAY is not set)",
                                        executable_directory());
        return exit_usage;
    }
    QApplication app(argc, argv);
    set_up_application();

    QtServices services;
    auto state = std::make_unique<State>();
    state->session.path_exe = executable_directory();
    return desktop_program(*state, services, [&services](MainWindow& window) {
        services.set_parent(&window);
        const int status = QApplication::exec();
        services.set_parent(nullptr);
        return status;
    });
}

int desktop_program(State& s, Services& services,
                    const std::function<int(MainWindow&)>& event_loop) {
    try {
        if (!initialise_program(s, {})) {
            // Settings that were not read to their end are not saved over
            // the file either.
            services.error("The settings file " + s.session.path_exe + "TAVO4.INI" +
                               " could not be read to its end.",
                           "Error");
            return exit_failed;
        }
    } catch (const StartupError& e) {
        services.error(e.what(), e.caption());
        // Settings read completely are saved as the program ends (fl_ini).
        if (s.run.INI_status == 0) {
            try {
                finalise_program(s);
            } catch (const std::exception& failure) {
                services.error(failure.what(), "Error");
            }
        }
        return exit_failed;
    } catch (const std::exception& e) {
        services.error(e.what(), "Error");
        return exit_failed;
    }

    int status = exit_ok;
    {
        MainWindow window(s, services);
        window.show();
        status = event_loop(window);
    }
    try {
        finalise_program(s);
    } catch (const std::exception& e) {
        services.error(e.what(), "Error");
        status = exit_failed;
    }
    return status;
}

}  // namespace tavo
