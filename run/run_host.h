#pragma once
// What the run engine needs from a screen. The desktop window implements it
// with its plot, counter and dialogs; a command-line run answers it without a
// screen (run/console_host.h). The engine never reaches the user otherwise.

#include <cstdint>
#include <string>

#include "platform/pause_request.h"
#include "platform/services.h"

namespace tavo {

class RunHost {
public:
    virtual ~RunHost() = default;

    // Redraws the plot from the plot slots (the window's Zeichne).
    virtual void refresh_plot() = 0;
    // Shows text in the run counter; visible false hides the counter.
    virtual void show_counter(const std::string& text, bool visible) = 0;
    // Switches the busy (hourglass) cursor on or off.
    virtual void set_busy_cursor(bool busy) = 0;
    // Lets the window handle its pending events once; called at the end of
    // every fit so that a long series stays responsive.
    virtual void process_messages() = 0;
    // Shows or hides the frame with the iterations and residual of the last
    // fit (the engine's result panel).
    virtual void show_fit_result(bool visible) = 0;
    // The engine's panels (parameters, batch, fit result) or the settings
    // they show have changed: the window shows them again. Nothing to do
    // without a screen.
    virtual void panels_changed() {}
    // Connects the front end's way of interrupting (the Pause key, SIGINT) to
    // the Pause request that the run polls between two spectra; called once
    // when an engine is made for the host.
    virtual void connect_pause_request(PauseRequest& request) = 0;
    // Progress of an image inversion: position of maximum steps (the window's
    // progress bar). A host without a screen may ignore it.
    virtual void show_progress(int64_t position, int64_t maximum) {
        (void)position;
        (void)maximum;
    }
    // Marks pixel (x, line y) of the image preview as processed, in the grey
    // level 0..255. A host without an image window ignores it.
    virtual void mark_as_processed(int x, int y, int grey) {
        (void)x;
        (void)y;
        (void)grey;
    }
    // Outlines columns xmin..xmax and lines ymin..ymax of the image preview in
    // colour (0x00BBGGRR). A host without an image window ignores it.
    virtual void draw_rectangle(int xmin, int xmax, int ymin, int ymax, uint32_t colour) {
        (void)xmin;
        (void)xmax;
        (void)ymin;
        (void)ymax;
        (void)colour;
    }
    // Messages, questions and choosers of the front end.
    virtual Services& services() = 0;
    // Lets the front end handle its pending input (a Pause key, a repaint)
    // just before the run polls the Pause request between two spectra.
    // Nothing to do without a screen.
    virtual void poll_input() {}
};

}  // namespace tavo
