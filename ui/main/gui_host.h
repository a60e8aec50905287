#pragma once
// The RunHost of the desktop window: the run's plot refreshes, counter, busy
// cursor and result frame go to the main window; its polls of the Pause
// request let the window handle its input first, so that the Pause key, Esc
// and the close button reach a running series.

#include <chrono>
#include <cstdint>

#include "run/run_host.h"

namespace tavo {

class TForm1;

// Services that answer "Abort inversion?" with Yes without asking once the
// user has already confirmed the abort (by closing the window during a run);
// everything else goes to the window's own services.
class AbortAwareServices : public Services {
  public:
    AbortAwareServices(Services& inner, const bool& abort_confirmed)
        : inner_(inner), abort_confirmed_(abort_confirmed) {}
    void message(const std::string& text) override { inner_.message(text); }
    void warning(const std::string& text) override { inner_.warning(text); }
    void error(const std::string& text, const std::string& caption) override {
        inner_.error(text, caption);
    }
    bool ask_yes_no(const std::string& question) override;
    std::optional<std::string> choose_open_file(const std::string& title,
                                                const std::string& initial_dir,
                                                const std::string& filter) override {
        return inner_.choose_open_file(title, initial_dir, filter);
    }
    std::optional<std::string> choose_save_file(const std::string& title,
                                                const std::string& initial_dir,
                                                const std::string& filter) override {
        return inner_.choose_save_file(title, initial_dir, filter);
    }
    std::optional<std::string> choose_directory(const std::string& title,
                                                const std::string& initial_dir) override {
        return inner_.choose_directory(title, initial_dir);
    }
    std::optional<uint32_t> choose_colour(uint32_t initial) override {
        return inner_.choose_colour(initial);
    }
    Answer ask_yes_no_cancel(const std::string& question) override {
        return inner_.ask_yes_no_cancel(question);
    }
    bool ask_ok_cancel(const std::string& question) override {
        return inner_.ask_ok_cancel(question);
    }
    std::optional<std::string> choose_open_file_named(const std::string& title,
                                                      const std::string& initial_file,
                                                      const std::string& filter) override {
        return inner_.choose_open_file_named(title, initial_file, filter);
    }
    std::optional<uint32_t> choose_colour_with_custom(uint32_t initial,
                                                      CustomColours& custom) override {
        return inner_.choose_colour_with_custom(initial, custom);
    }

  private:
    Services& inner_;
    const bool& abort_confirmed_;
};

// While a run is going on the window shows it at the screen's pace: the
// redraws of the whole plot, the result frame, the panels, the progress bar
// and the marks on the image that the run asks for are kept and shown
// together once a frame (at most about 30 times a second, however often the
// run asks), and the window handles its events then. Outside a run
// everything is shown at once.
class GuiHost : public RunHost {
  public:
    explicit GuiHost(TForm1& form);

    // From now on the window is shown once a frame.
    void begin_run();
    // Shows what the run left to show and goes back to showing at once.
    void end_run();

    void refresh_plot() override;
    void show_counter(const std::string& text, bool visible) override;
    void set_busy_cursor(bool busy) override;
    void process_messages() override;
    void show_fit_result(bool visible) override;
    void panels_changed() override;
    // The window's key handler presses the request; no signal is involved.
    void connect_pause_request(PauseRequest& request) override { pause_ = &request; }
    Services& services() override { return services_; }
    void poll_input() override;
    // The image run's progress bar and marks on the image window.
    void show_progress(int64_t position, int64_t maximum) override;
    void mark_as_processed(int x, int y, int grey) override;
    void draw_rectangle(int xmin, int xmax, int ymin, int ymax, uint32_t colour) override;

    // The request the run polls; null before an engine was made for the host.
    PauseRequest* pause_request() const { return pause_; }

  private:
    // True when a frame is due during a run.
    bool frame_due();
    // Draws a redraw of the whole plot that waits for the frame, if any.
    void draw_pending_plot();
    // Shows what is pending; with events, lets the window handle them too.
    void show_pending(bool events);

    TForm1& form_;
    AbortAwareServices services_;
    PauseRequest* pause_ = nullptr;

    static constexpr std::chrono::milliseconds frame_interval{33};
    bool running_ = false;
    bool plot_pending_ = false, result_pending_ = false, panels_pending_ = false, progress_pending_ = false,
         marks_pending_ = false;
    bool result_visible_ = false;
    int64_t progress_position_ = 0, progress_maximum_ = 0;
    std::chrono::steady_clock::time_point next_frame_{};
};

}  // namespace tavo
