#pragma once
// What the main window's logic needs from the toolkit that shows it: the
// canvas of the plot, the event loop, the cursor, closing the window, and the
// dialogs. ui/qt implements it; tests use a fake.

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
    // Switches the busy cursor on or off.
    virtual void set_busy_cursor(bool busy) = 0;
    // Closes the main window (which ends the program).
    virtual void close_window() = 0;
    // Messages, questions and choosers.
    virtual Services& services() = 0;
    // Shows the settings dialogs modally.
    virtual vcl::DialogRunner& dialogs() = 0;
};

}  // namespace tavo
