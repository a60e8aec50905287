#pragma once
// Which pixel of the multi-threaded image inversion runs next, on plain data.
//
// A pixel's start values are the mean of the results of fitted pixels in the
// line above (up to the right end of its window xa..xb) and to its left, and
// the reset rule reads the iteration count of the fit before it. So the pixels
// of a line run in order, one lane (a line context of the wavefront) after the
// other taking the next line, and pixel x of line y runs only when line y - 1
// has passed the last column of its window. What the scheduler hands over
// between lines besides the results: the State of the run's first fit (a lane
// whose line has not fitted yet starts from it), the iteration count and fit
// step of the last fit of the lines above (when a first fit without reset
// depends on it), and the weights of deep irradiance reflectance (from the end
// of the nearest line above with a fit).
//
// Lanes ask for their pixels through serve() or take(); the lane's holder (the
// thread that took it) tells the scheduler what became of its pixel. The
// host's thread waits for the pixels in the order of one core. The scheduler
// knows the image only by the area, the lanes' lines (which pixels are valid
// and their windows) and the reset rule: image_wavefront.cpp runs the fits.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavo {

class ImageScheduler {
public:
    // Columns x1..x2 and lines y1..y2, bounds included.
    struct Area {
        int32_t x1, x2, y1, y2;
    };
    // A pixel of a lane's line: whether it is valid (it is fitted when its
    // spectrum is finite) and the columns xa..xb of the line above that its
    // start values read.
    struct Pixel {
        bool valid = false;
        int xa = 0, xb = 0;
    };
    // Fills pixels (one per column x1..x2) with line y as lane's State sees it.
    using LinePlanner = std::function<void(int lane, int y, std::vector<Pixel>& pixels)>;

    // What one lane does: the pixel it runs next and what its line has done.
    struct Lane {
        int y = -1, x = 0;              // the next pixel; y -1: no line yet
        bool line_fit = false;          // a pixel of line y was fitted
        bool fitted_before = false;     // its State is a State that a fit left
        bool held = false;              // a thread runs its pixel
        bool failed = false;            // its line failed: it runs no more
        bool weights_valid = false;     // the weights are those of one core in this line
        bool after_line_above = false;  // its next pixel waits for the line above to end
        int previous_iterations = 0;    // the iteration count of the fit before
        uint64_t turn = 0;              // when it last ran
        std::vector<Pixel> pixels;      // the pixels of line y
    };
    // How a line ended: whether it had a fit, and the iteration count and fit
    // step its last fit left.
    struct LineEnd {
        bool had_fit = false;
        int iterations = 0;
        uint8_t fit_step = 0;
    };
    // Before a lane's pixel: the start values it is handed over.
    struct StartHandOver {
        // The line's first fit takes the State that the run's first fit left.
        bool takes_first_fit_state = false;
        // The last fit of the lines above, whose iteration count and fit step
        // the pixel's start depends on (no reset); nullptr otherwise.
        const LineEnd* fit_before = nullptr;
    };
    // Where the weights of a lane's fit come from.
    enum class Weights {
        own,           // the lane's: nothing to hand over
        wait,          // the line above has not ended: the pixel runs again after it
        of_run_start,  // no line above had a fit: those the run started with
        of_line,       // those that line weights_line left at its end
    };
    struct WeightsHandOver {
        Weights from = Weights::own;
        int weights_line = -1;  // of Weights::of_line
    };

    // Lanes for a run of threads threads over lines lines: a few more lanes
    // than threads, so that a slow core delays the line of its pixel only.
    static int lanes_for(int threads, int lines);

    // lanes lanes over area; reset is the fit's reset rule (fl_b_Reset).
    ImageScheduler(const Area& area, int lanes, bool reset, LinePlanner planner);
    ImageScheduler(const ImageScheduler&) = delete;
    ImageScheduler& operator=(const ImageScheduler&) = delete;

    const Area& area() const { return area_; }
    int columns() const { return columns_; }
    int lines() const { return lines_; }
    // A lane starts line y only from the host's line y - lead() on, so that
    // the lines stay near the pixels the host shows.
    int lead() const { return lead_; }
    Lane& lane(int k) { return lanes_[static_cast<std::size_t>(k)]; }
    const Lane& lane(int k) const { return lanes_[static_cast<std::size_t>(k)]; }
    int lane_count() const { return static_cast<int>(lanes_.size()); }
    // Index 0.. of line y in the area.
    std::size_t line_index(int y) const { return static_cast<std::size_t>(y - area_.y1); }

    // --- The workers' side.
    // Runs run_pixel(lane) for the ready lane that waited longest, again and
    // again, until the run stops; waits while no lane is ready. Each thread
    // of the pool serves.
    void serve(const std::function<void(int lane)>& run_pixel);
    // Without waiting: the ready lane that waited longest, now held by the
    // caller until release(); nullopt when none is ready. (serve's choice.)
    std::optional<int> take();
    void release(int lane);
    // Whether the lane can run its next pixel now; gives it the next line
    // when it has none. Called under the lock by take.
    bool ready(Lane& lane);

    // --- The holder of a lane: what its pixel is handed over and what became of it.
    // The lane's next pixel.
    const Pixel& pixel(const Lane& lane) const {
        return lane.pixels[static_cast<std::size_t>(lane.x - area_.x1)];
    }
    // Before the pixel: its hand-over; sets the lane's previous iteration count.
    StartHandOver start_values(Lane& lane);
    // The pixel was fitted. keep_first_fit (under the lock) keeps the lane's
    // State when this is the run's first fit. Returns true once, when every
    // lane has fitted: no lane takes the first fit's State any more.
    bool fitted(Lane& lane, const std::function<void()>& keep_first_fit);
    // The pixel is done: its line's end (fit_step: the one its State has now)
    // when it ends the line, and one column more of the line done.
    void pixel_done(Lane& lane, uint8_t fit_step);
    // The pixel's fit needs the weights of the line above, which has not ended:
    // it runs again from its start when it has.
    void after_line_above(Lane& lane) { lane.after_line_above = true; }
    // The pixel failed with error: its line goes no further.
    void fail(Lane& lane, std::exception_ptr error);
    // The weights of the lane's fit, which kept those of the fit before (kept)
    // or chose its own; marks them valid for the line unless it must wait.
    WeightsHandOver weights(Lane& lane, bool kept);
    // How line y ended (valid once its last column is done).
    const LineEnd& line_end(int y) const { return line_end_[line_index(y)]; }

    // --- The host's side.
    // The host has reached line y: lanes may start the lines up to y + lead - 1.
    void host_reached(int y);
    // Waits until line y has count columns done, has failed or the run stops;
    // returns the columns done.
    int32_t wait_for(int y, int32_t count) const;
    // Columns of line y done so far.
    int32_t done(int y) const;
    // The error of line y's failed pixel, or nullptr.
    std::exception_ptr line_error(int y);
    // Ends the run: lanes take no more pixels, and every wait ends.
    void stop();
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }
    // The first line that may still give the run's first fit.
    int fit_floor() const { return fit_floor_; }

private:
    // Line y's progress: columns done, with flags in the high bits.
    std::atomic<int32_t>& progress(int y) const { return progress_[line_index(y)]; }
    // The next line for a lane without one, when the host is near enough.
    bool begin_next_line(Lane& lane);
    // Whether the line above lets the lane's pixel at column x start.
    bool line_above_allows(const Lane& lane, bool first_fit) const;
    // The ready lane that waited longest, held; under the lock.
    std::optional<int> take_locked();
    // The last fit of the lines above line y, or nullptr.
    const LineEnd* last_fit_above(int y) const;
    // Nearest line above y with a fit, or -1.
    int last_line_with_fit_above(int y) const;
    // Wakes whoever waits on line y's progress.
    void publish(int y, int32_t flags);

    const Area area_;
    const int columns_, lines_, lead_;
    const bool reset_;
    const LinePlanner planner_;
    std::unique_ptr<std::atomic<int32_t>[]> progress_;  // per line
    std::vector<LineEnd> line_end_;                     // per line: written at its end
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> host_line_;

    // Guarded by mutex_: the lanes (but for what their holder uses), the next
    // line, whether the run's first fit was made, the first line whose first
    // fit is the run's first, and the errors.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Lane> lanes_;
    int next_line_;
    bool have_first_fit_ = false;
    int lanes_without_fit_;
    int fit_floor_;
    std::vector<bool> complete_without_fit_;
    std::vector<std::exception_ptr> line_error_;
    int idle_ = 0;  // threads waiting for a ready lane
    uint64_t turns_ = 0;
};

}  // namespace tavo
