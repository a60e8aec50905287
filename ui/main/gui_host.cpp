#include "ui/main/gui_host.h"

#include <cstdint>
#include <utility>

#include "core/scope_guard.h"
#include "ui/main/main_form.h"

namespace tavo {

bool AbortAwareServices::ask_yes_no(const std::string& question) {
    return thread_.on_window([&] {
        // The abort was confirmed when the window was closed; the run's own
        // question would only repeat it.
        if (abort_confirmed_ && question == "Abort inversion?") return true;
        return inner_.ask_yes_no(question);
    });
}

GuiHost::GuiHost(TForm1& form)
    : form_(form),
      thread_(form.window_system()),
      services_(form.window_system().services(), form.abort_confirmed(), thread_) {}

void GuiHost::begin_run() {
    running_ = true;
    next_frame_ = std::chrono::steady_clock::now();
}

void GuiHost::end_run() {
    running_ = false;
    // A plot taken in the last frame of a run on a thread of its own, unless
    // a later refresh replaces it.
    if (plot_pending_) taken_scene_.reset();
    show_taken();
    show_pending(false);
}

void GuiHost::run_on_thread(const std::function<void()>& work) {
    to_take_ = false;
    next_frame_ = std::chrono::steady_clock::now();
    thread_.run(work, [this] { return between_events(); });
}

bool GuiHost::frame_due() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_frame_) return false;
    next_frame_ = now + frame_interval;
    return true;
}

PlotScene GuiHost::pending_plot_scene() {
    plot_pending_ = false;
    // Only a redraw of the whole plot waits for the frame.
    const ScopedSetting<bool> whole_plot(form_.state().run.flag_clear_plot, true);
    return form_.plot_scene();
}

void GuiHost::draw_pending_plot() {
    if (!plot_pending_) return;
    form_.window_system().paint(pending_plot_scene());
}

void GuiHost::show_taken() {
    form_.defer_changes(nullptr);
    taken_controls_.show();
    if (!taken_scene_) return;
    const PlotScene scene = std::move(*taken_scene_);
    taken_scene_.reset();
    form_.window_system().paint(scene);
}

void GuiHost::show_frames() {
    if (result_pending_) {
        form_.Frame_Res1.show();
        form_.Frame_Res1.set_visible(result_visible_);
    }
    if (panels_pending_) form_.show_state();
    result_pending_ = panels_pending_ = false;
}

void GuiHost::show_pending(bool events) {
    draw_pending_plot();
    show_frames();
    show_handed_over();
    if (events) form_.window_system().process_events();
}

void GuiHost::show_handed_over() {
    std::vector<Mark> marks;
    std::vector<bool> cursor_switches;
    bool progress = false;
    int64_t position = 0, maximum = 0;
    {
        std::lock_guard lock(handed_over_mutex_);
        marks.swap(marks_);
        cursor_switches.swap(cursor_switches_);
        progress = std::exchange(progress_pending_, false);
        position = progress_position_;
        maximum = progress_maximum_;
    }
    for (const bool busy : cursor_switches) form_.window_system().set_busy_cursor(busy);
    // The pixels marked since the last frame, repainted as one area.
    if (!marks.empty()) {
        TForm2& image = form_.image_window();
        for (const Mark& m : marks) image.mark_as_processed(m.x, m.y, m.grey);
        image.show_marks();
    }
    if (progress) {
        // The bar counts in int: a larger run is shown in proportion.
        const int64_t scale = maximum > INT32_MAX ? maximum / INT32_MAX + 1 : 1;
        form_.ProgressBar1.set_max(static_cast<int>(maximum / scale));
        form_.ProgressBar1.set_position(static_cast<int>(position / scale));
        form_.ProgressBar1.set_visible(true);
    }
}

void GuiHost::take_frame() {
    to_take_ = false;
    // The frames' controls take their texts now; their widgets follow when
    // the run has gone on.
    form_.defer_changes(&taken_controls_);
    if (plot_pending_) taken_scene_ = pending_plot_scene();
    show_frames();
}

std::chrono::milliseconds GuiHost::between_events() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_frame_)
        return std::chrono::ceil<std::chrono::milliseconds>(next_frame_ - now);
    next_frame_ = now + frame_interval;
    show_handed_over();
    if (to_take_.load()) thread_.look_at_run([this] { take_frame(); }, [this] { show_taken(); }, stop_patience);
    return frame_interval;
}

void GuiHost::refresh_plot() {
    // The measurement and fit of an image pixel, a redraw of the whole plot,
    // wait for the frame, and a later one replaces them. A series draws each
    // spectrum over those before: that is drawn at once, or a curve would be
    // lost.
    const State& s = form_.state();
    if (running_ && s.run.flag_2D_window && s.run.flag_clear_plot) {
        plot_pending_ = true;
        to_take_ = true;
        return;
    }
    thread_.on_window([this] {
        draw_pending_plot();
        form_.Zeichne();
    });
}

void GuiHost::show_counter(const std::string& text, bool visible) {
    thread_.on_window([&] {
        form_.Counter.set_text_silently(text);
        form_.Counter.set_visible(visible);
    });
}

void GuiHost::set_busy_cursor(bool busy) {
    if (!thread_.on_run_thread()) {
        form_.window_system().set_busy_cursor(busy);
        return;
    }
    // The switches of a run on a thread of its own (an image inversion
    // switches it on and off for every pixel) are shown once a frame.
    std::lock_guard lock(handed_over_mutex_);
    if (!busy && !cursor_switches_.empty() && cursor_switches_.back())
        cursor_switches_.pop_back();
    else
        cursor_switches_.push_back(busy);
}

void GuiHost::process_messages() {
    if (thread_.on_run_thread())
        thread_.safe_point();
    else if (!running_)
        form_.window_system().process_events();
    else if (frame_due())
        show_pending(true);
}

void GuiHost::show_fit_result(bool visible) {
    result_pending_ = true;
    result_visible_ = visible;
    to_take_ = true;
    if (!running_) show_pending(false);
}

void GuiHost::panels_changed() {
    panels_pending_ = true;
    to_take_ = true;
    if (!running_) show_pending(false);
}

void GuiHost::poll_input() { process_messages(); }

void GuiHost::show_progress(int64_t position, int64_t maximum) {
    {
        std::lock_guard lock(handed_over_mutex_);
        progress_pending_ = true;
        progress_position_ = position;
        progress_maximum_ = maximum;
    }
    if (!running_) show_pending(false);
}

void GuiHost::mark_as_processed(int x, int y, int grey) {
    {
        std::lock_guard lock(handed_over_mutex_);
        marks_.push_back({x, y, grey});
    }
    if (!running_) show_pending(false);
}

void GuiHost::draw_rectangle(int xmin, int xmax, int ymin, int ymax, uint32_t colour) {
    thread_.on_window([&] { form_.image_window().draw_rectangle(xmin, xmax, ymin, ymax, colour); });
}

}  // namespace tavo
