#pragma once
// What the main window's logic needs from the toolkit that shows it: the
// canvas of the plot, the event loop, the cursor, closing the window, and the
// dialogs. ui/qt implements it; tests use a fake.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/services.h"
#include "ui/main/plot_drawing.h"
#include "ui/vcl/dialog.h"

namespace tavo {

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // Executes the drawing commands on the window's canvas and shows the result.
    virtual void paint(const PlotScene& scene) = 0;
    // Measures a text in the canvas font (bold for the axis titles).
    virtual TextExtent measure_text(const std::string& text, bool bold) = 0;
    // Handles the pending input and repaints once, then returns.
    virtual void process_events() = 0;
    // Handles the window's events as they come, for at most timeout, and
    // returns early once wake() was called (also when it was called before
    // the wait began, since the last return). Without an event queue of its
    // own (a test's or a benchmark's toolkit) it handles the pending events
    // once and then sleeps until woken or timed out.
    virtual void wait_for_events(std::chrono::milliseconds timeout);
    // Ends a wait_for_events of the window's thread, or the next one, soon.
    // The only call that another thread may make.
    virtual void wake();
    // Switches the busy cursor on or off.
    virtual void set_busy_cursor(bool busy) = 0;
    // Closes the main window (which ends the program).
    virtual void close_window() = 0;
    // Messages, questions and choosers.
    virtual Services& services() = 0;
    // Shows the settings dialogs modally.
    virtual vcl::DialogRunner& dialogs() = 0;

  private:
    // The sleep of wait_for_events without an event queue.
    std::mutex wake_mutex_;
    std::condition_variable woken_up_;
    bool woken_ = false;
};

}  // namespace tavo
