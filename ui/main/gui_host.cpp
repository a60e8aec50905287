#include "ui/main/gui_host.h"

#include <cstdint>

#include "core/scope_guard.h"
#include "ui/main/main_form.h"

namespace tavo {

bool AbortAwareServices::ask_yes_no(const std::string& question) {
    // The abort was confirmed when the window was closed; the run's own
    // question would only repeat it.
    if (abort_confirmed_ && question == "Abort inversion?") return true;
    return inner_.ask_yes_no(question);
}

GuiHost::GuiHost(TForm1& form)
    : form_(form), services_(form.window_system().services(), form.abort_confirmed()) {}

void GuiHost::begin_run() {
    running_ = true;
    next_frame_ = std::chrono::steady_clock::now();
}

void GuiHost::end_run() {
    running_ = false;
    show_pending(false);
}

bool GuiHost::frame_due() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_frame_) return false;
    next_frame_ = now + frame_interval;
    return true;
}

void GuiHost::draw_pending_plot() {
    if (!plot_pending_) return;
    plot_pending_ = false;
    // Only a redraw of the whole plot waits for the frame.
    const ScopedSetting<bool> whole_plot(form_.state().run.flag_clear_plot, true);
    form_.Zeichne();
}

void GuiHost::show_pending(bool events) {
    draw_pending_plot();
    if (result_pending_) {
        form_.Frame_Res1.show();
        form_.Frame_Res1.set_visible(result_visible_);
    }
    if (panels_pending_) form_.show_state();
    // The pixels marked since the last frame, repainted as one area.
    if (marks_pending_) form_.image_window().show_marks();
    if (progress_pending_) {
        // The bar counts in int: a larger run is shown in proportion.
        const int64_t scale = progress_maximum_ > INT32_MAX ? progress_maximum_ / INT32_MAX + 1 : 1;
        form_.ProgressBar1.set_max(static_cast<int>(progress_maximum_ / scale));
        form_.ProgressBar1.set_position(static_cast<int>(progress_position_ / scale));
        form_.ProgressBar1.set_visible(true);
    }
    result_pending_ = panels_pending_ = progress_pending_ = marks_pending_ = false;
    if (events) form_.window_system().process_events();
}

void GuiHost::refresh_plot() {
    // The measurement and fit of an image pixel, a redraw of the whole plot,
    // wait for the frame, and a later one replaces them. A series draws each
    // spectrum over those before: that is drawn at once, or a curve would be
    // lost.
    const State& s = form_.state();
    if (running_ && s.run.flag_2D_window && s.run.flag_clear_plot) {
        plot_pending_ = true;
        return;
    }
    draw_pending_plot();
    form_.Zeichne();
}

void GuiHost::show_counter(const std::string& text, bool visible) {
    form_.Counter.set_text_silently(text);
    form_.Counter.set_visible(visible);
}

void GuiHost::set_busy_cursor(bool busy) { form_.window_system().set_busy_cursor(busy); }

void GuiHost::process_messages() {
    if (!running_)
        form_.window_system().process_events();
    else if (frame_due())
        show_pending(true);
}

void GuiHost::show_fit_result(bool visible) {
    result_pending_ = true;
    result_visible_ = visible;
    if (!running_) show_pending(false);
}

void GuiHost::panels_changed() {
    panels_pending_ = true;
    if (!running_) show_pending(false);
}

void GuiHost::poll_input() { process_messages(); }

void GuiHost::show_progress(int64_t position, int64_t maximum) {
    progress_pending_ = true;
    progress_position_ = position;
    progress_maximum_ = maximum;
    if (!running_) show_pending(false);
}

void GuiHost::mark_as_processed(int x, int y, int grey) {
    form_.image_window().mark_as_processed(x, y, grey);
    marks_pending_ = true;
    if (!running_) show_pending(false);
}

void GuiHost::draw_rectangle(int xmin, int xmax, int ymin, int ymax, uint32_t colour) {
    form_.image_window().draw_rectangle(xmin, xmax, ymin, ymax, colour);
}

}  // namespace tavo
