#pragma once
// The RunHost of the desktop window: the run's plot refreshes, counter, busy
// cursor and result frame go to the main window; its polls of the Pause
// request let the window handle its input first, so that the Pause key, Esc
// and the close button reach a running series. An image run goes on a
// thread of its own (run_on_thread) while the window keeps its event loop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "run/run_host.h"
#include "ui/main/plot_drawing.h"
#include "ui/main/run_thread.h"
#include "ui/vcl/controls.h"

namespace tavo {

class TForm1;

// The window's services as the engine reaches them: shown on the window's
// thread (a run on a thread of its own waits for the answer), and "Abort
// inversion?" answered Yes without asking once the user has already
// confirmed the abort (by closing the window during a run).
class AbortAwareServices : public Services {
  public:
    AbortAwareServices(Services& inner, const bool& abort_confirmed, RunThread& thread)
        : inner_(inner), abort_confirmed_(abort_confirmed), thread_(thread) {}
    void message(const std::string& text) override {
        thread_.on_window([&] { inner_.message(text); });
    }
    void warning(const std::string& text) override {
        thread_.on_window([&] { inner_.warning(text); });
    }
    void error(const std::string& text, const std::string& caption) override {
        thread_.on_window([&] { inner_.error(text, caption); });
    }
    bool ask_yes_no(const std::string& question) override;
    std::optional<std::string> choose_open_file(const std::string& title,
                                                const std::string& initial_dir,
                                                const std::string& filter) override {
        return thread_.on_window([&] { return inner_.choose_open_file(title, initial_dir, filter); });
    }
    std::optional<std::string> choose_save_file(const std::string& title,
                                                const std::string& initial_dir,
                                                const std::string& filter) override {
        return thread_.on_window([&] { return inner_.choose_save_file(title, initial_dir, filter); });
    }
    std::optional<std::string> choose_directory(const std::string& title,
                                                const std::string& initial_dir) override {
        return thread_.on_window([&] { return inner_.choose_directory(title, initial_dir); });
    }
    std::optional<uint32_t> choose_colour(uint32_t initial) override {
        return thread_.on_window([&] { return inner_.choose_colour(initial); });
    }
    Answer ask_yes_no_cancel(const std::string& question) override {
        return thread_.on_window([&] { return inner_.ask_yes_no_cancel(question); });
    }
    bool ask_ok_cancel(const std::string& question) override {
        return thread_.on_window([&] { return inner_.ask_ok_cancel(question); });
    }
    std::optional<std::string> choose_open_file_named(const std::string& title,
                                                      const std::string& initial_file,
                                                      const std::string& filter) override {
        return thread_.on_window([&] { return inner_.choose_open_file_named(title, initial_file, filter); });
    }
    std::optional<uint32_t> choose_colour_with_custom(uint32_t initial,
                                                      CustomColours& custom) override {
        return thread_.on_window([&] { return inner_.choose_colour_with_custom(initial, custom); });
    }

  private:
    Services& inner_;
    const bool& abort_confirmed_;
    RunThread& thread_;
};

// While a run is going on the window shows it at the screen's pace: the
// redraws of the whole plot, the result frame, the panels, the progress bar
// and the marks on the image that the run asks for are kept and shown
// together once a frame (at most about 30 times a second, however often the
// run asks). A run on the window's thread lets the window handle its events
// then. A run on a thread of its own never waits for a repaint: it hands the
// progress, the marks and the cursor over as it goes, and for what the
// window reads of the State and the engine (the plot, the frames) it stops
// once a frame, where it would let the window handle its events (after a
// pixel, before it polls the Pause request), while the window takes the
// plot's drawing commands and the frames' texts; the window paints them
// after. Outside a run everything is shown at once.
class GuiHost : public RunHost {
  public:
    explicit GuiHost(TForm1& form);

    // From now on the window is shown once a frame.
    void begin_run();
    // Shows what the run left to show and goes back to showing at once.
    void end_run();
    // Runs work (an image run of the engine, after begin_run) on a thread of
    // its own while this thread handles the window's events and shows the
    // run; returns when work has ended, with its exception.
    void run_on_thread(const std::function<void()>& work);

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
    // The scene of a redraw of the whole plot that waits for the frame.
    PlotScene pending_plot_scene();
    // Draws a redraw of the whole plot that waits for the frame, if any.
    void draw_pending_plot();
    // Shows what the window took from the State and the engine, if anything:
    // the frames' controls on the toolkit, the plot painted.
    void show_taken();
    // Shows the result frame and the panels when they wait to be shown.
    void show_frames();
    // Shows what is pending; with events, lets the window handle them too.
    void show_pending(bool events);
    // The marks and the progress that the run handed over, shown.
    void show_handed_over();
    // On the window's thread while the run's waits: the plot's scene, the
    // result frame and the panels, taken from the State and the engine.
    void take_frame();
    // On the window's thread between two rounds of events of a run on a
    // thread of its own: once a frame shows what was handed over and takes
    // (then shows) what the run has to show of the State; returns how long
    // the next round may wait.
    std::chrono::milliseconds between_events();

    TForm1& form_;
    RunThread thread_;
    AbortAwareServices services_;
    PauseRequest* pause_ = nullptr;

    static constexpr std::chrono::milliseconds frame_interval{33};
    // How long the window waits for a run on a thread of its own to stop
    // for a frame before it goes back to its events (the run then stops at
    // its next such point and the window takes the frame in its next round).
    static constexpr std::chrono::milliseconds stop_patience{4};
    bool running_ = false;
    // Guarded by the run: written by the thread that runs, read by the
    // window's only while the run waits or has ended.
    bool plot_pending_ = false, result_pending_ = false, panels_pending_ = false;
    bool result_visible_ = false;
    std::chrono::steady_clock::time_point next_frame_{};

    // Handed over by the run as it goes, guarded by handed_over_mutex_.
    struct Mark {
        int x, y, grey;
    };
    std::mutex handed_over_mutex_;
    std::vector<Mark> marks_;
    // The busy cursor switched on (true) and off, in order; a switch off
    // cancels the switch on before it.
    std::vector<bool> cursor_switches_;
    bool progress_pending_ = false;
    int64_t progress_position_ = 0, progress_maximum_ = 0;

    // The run of a thread of its own has something to show that the window
    // takes from the State or the engine.
    std::atomic<bool> to_take_{false};
    // The plot and the frames' controls taken while the run waited, shown after.
    std::optional<PlotScene> taken_scene_;
    vcl::ChangeQueue taken_controls_;
};

}  // namespace tavo
