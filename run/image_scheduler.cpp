#include "run/image_scheduler.h"

#include <algorithm>
#include <utility>

namespace tavo {

namespace {

// Columns done of a line, with flags in the high bits.
constexpr int32_t count_mask = 0x0FFFFFFF;
constexpr int32_t failed_bit = 0x10000000;  // the line's next pixel failed
constexpr int32_t wake_bit = 0x20000000;    // the run stops: waiting ends

}  // namespace

int ImageScheduler::lanes_for(int threads, int lines) {
    return std::min(std::clamp(threads, 1, lines) + 2, lines);
}

ImageScheduler::ImageScheduler(const Area& area, int lanes, bool reset, LinePlanner planner)
    : area_(area),
      columns_(area.x2 - area.x1 + 1),
      lines_(area.y2 - area.y1 + 1),
      lead_(2 * lanes),
      reset_(reset),
      planner_(std::move(planner)),
      progress_(new std::atomic<int32_t>[static_cast<std::size_t>(lines_)]),
      line_end_(static_cast<std::size_t>(lines_)),
      host_line_(area.y1),
      lanes_(static_cast<std::size_t>(lanes)),
      next_line_(area.y1),
      lanes_without_fit_(lanes),
      fit_floor_(area.y1),
      complete_without_fit_(static_cast<std::size_t>(lines_), false),
      line_error_(static_cast<std::size_t>(lines_)) {
    for (int i = 0; i < lines_; ++i) progress_[static_cast<std::size_t>(i)].store(0);
}

// --- Readiness and order.

bool ImageScheduler::begin_next_line(Lane& lane) {
    if (next_line_ > area_.y2 || next_line_ >= host_line_.load(std::memory_order_acquire) + lead_) return false;
    lane.y = next_line_++;
    lane.x = area_.x1;
    lane.line_fit = false;
    lane.weights_valid = false;
    lane.pixels.assign(static_cast<std::size_t>(columns_), Pixel{});
    planner_(static_cast<int>(&lane - lanes_.data()), lane.y, lane.pixels);
    return true;
}

bool ImageScheduler::line_above_allows(const Lane& lane, bool first_fit) const {
    const Pixel& p = pixel(lane);
    const int32_t above = progress(lane.y - 1).load(std::memory_order_acquire);
    const int32_t done_above = above & count_mask;
    if (above & failed_bit) return false;
    if (done_above < std::clamp(std::max(p.xb, lane.x) - area_.x1 + 1, 0, columns_)) return false;
    if (lane.after_line_above && done_above < columns_) return false;
    // No reset: the start depends on the fit before, at the end of the lines above.
    return !(first_fit && !reset_ && lane.x != p.xa && done_above < columns_);
}

bool ImageScheduler::ready(Lane& lane) {
    if (lane.held || lane.failed || stopped()) return false;
    if ((lane.y < area_.y1 || lane.x > area_.x2) && !begin_next_line(lane)) return false;
    // The line's first fit: it starts from the State the run's first fit left.
    const bool first_fit = pixel(lane).valid && !lane.line_fit;
    if (first_fit && !lane.fitted_before && !have_first_fit_ && fit_floor_ != lane.y) return false;
    return lane.y == area_.y1 || line_above_allows(lane, first_fit);
}

std::optional<int> ImageScheduler::take_locked() {
    Lane* next = nullptr;
    int waiting = 0;  // further ready lanes
    for (Lane& lane : lanes_) {
        if (!ready(lane)) continue;
        if (next) ++waiting;
        if (!next || lane.turn < next->turn) next = &lane;
    }
    if (!next) return std::nullopt;
    // Another idle thread takes the next ready lane.
    if (waiting > 0 && idle_ > 0) changed_.notify_one();
    next->held = true;
    next->turn = ++turns_;
    return static_cast<int>(next - lanes_.data());
}

std::optional<int> ImageScheduler::take() {
    std::lock_guard lock(mutex_);
    return take_locked();
}

void ImageScheduler::release(int k) {
    std::lock_guard lock(mutex_);
    lane(k).held = false;
    if (idle_ > 0) changed_.notify_one();
}

void ImageScheduler::serve(const std::function<void(int lane)>& run_pixel) {
    std::unique_lock lock(mutex_);
    while (!stopped()) {
        const std::optional<int> next = take_locked();
        if (!next) {
            ++idle_;
            changed_.wait(lock);
            --idle_;
            continue;
        }
        lock.unlock();
        run_pixel(*next);
        lock.lock();
        // The next take wakes an idle thread when it finds more than one lane ready.
        lane(*next).held = false;
    }
}

// --- The hand-over between lines.

int ImageScheduler::last_line_with_fit_above(int y) const {
    for (int k = y - 1; k >= area_.y1; --k)
        if (line_end(k).had_fit) return k;
    return -1;
}

const ImageScheduler::LineEnd* ImageScheduler::last_fit_above(int y) const {
    const int k = last_line_with_fit_above(y);
    return k < 0 ? nullptr : &line_end(k);
}

ImageScheduler::StartHandOver ImageScheduler::start_values(Lane& lane) {
    StartHandOver start;
    const Pixel& p = pixel(lane);
    if (!p.valid || lane.line_fit) return start;
    if (!lane.fitted_before) {
        // Before its first fit a lane takes the State the run's first fit
        // left, unless this is that fit.
        std::lock_guard lock(mutex_);
        start.takes_first_fit_state = fit_floor_ != lane.y;
    }
    if (lane.y > area_.y1 && !reset_ && lane.x != p.xa) {
        // The iteration count and fit step of the last fit before.
        start.fit_before = last_fit_above(lane.y);
        lane.previous_iterations = start.fit_before ? start.fit_before->iterations : 0;
    }
    return start;
}

bool ImageScheduler::fitted(Lane& lane, const std::function<void()>& keep_first_fit) {
    lane.line_fit = true;
    if (lane.fitted_before) return false;
    std::lock_guard lock(mutex_);
    if (!have_first_fit_) {
        keep_first_fit();
        have_first_fit_ = true;
    }
    lane.fitted_before = true;
    return --lanes_without_fit_ == 0;
}

void ImageScheduler::pixel_done(Lane& lane, uint8_t fit_step) {
    const std::size_t line = line_index(lane.y);
    if (lane.x == area_.x2) line_end_[line] = {lane.line_fit, lane.previous_iterations, fit_step};
    lane.x += 1;
    lane.after_line_above = false;
    if (lane.x > area_.x2 && !lane.line_fit) {
        // The first fit of the run may come in the next line.
        std::lock_guard lock(mutex_);
        complete_without_fit_[line] = true;
        while (fit_floor_ <= area_.y2 && complete_without_fit_[line_index(fit_floor_)]) ++fit_floor_;
    }
    // An increment keeps the flags that a stop may have set meanwhile.
    progress(lane.y).fetch_add(1, std::memory_order_release);
    progress(lane.y).notify_all();
}

void ImageScheduler::fail(Lane& lane, std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        line_error_[line_index(lane.y)] = std::move(error);
        lane.failed = true;
    }
    publish(lane.y, failed_bit);
}

// A fit of deep irradiance reflectance whose start values have no sensitivity
// keeps the weights of the fit before: in the order of one core the last fit
// of the lines above. Until the line has chosen weights of its own, those come
// from the end of the nearest line above with a fit (or from the run's start);
// the pixel waits for the line above to end, and runs again from its start
// (its reset makes it independent of the fit it broke off).
ImageScheduler::WeightsHandOver ImageScheduler::weights(Lane& lane, bool kept) {
    if (!kept || lane.y == area_.y1) lane.weights_valid = true;
    if (lane.weights_valid) return {};
    if (done(lane.y - 1) < columns_) return {Weights::wait};
    lane.weights_valid = true;
    const int k = last_line_with_fit_above(lane.y);
    if (k < 0) return {Weights::of_run_start};
    return {Weights::of_line, k};
}

// --- The host's side.

void ImageScheduler::publish(int y, int32_t flags) {
    progress(y).fetch_or(flags, std::memory_order_release);
    progress(y).notify_all();
}

void ImageScheduler::host_reached(int y) {
    host_line_.store(y, std::memory_order_release);
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

int32_t ImageScheduler::wait_for(int y, int32_t count) const {
    const std::atomic<int32_t>& line = progress(y);
    int32_t v = line.load(std::memory_order_acquire);
    while ((v & count_mask) < count && (v & (failed_bit | wake_bit)) == 0) {
        line.wait(v, std::memory_order_acquire);
        v = line.load(std::memory_order_acquire);
    }
    return v & count_mask;
}

int32_t ImageScheduler::done(int y) const { return progress(y).load(std::memory_order_acquire) & count_mask; }

std::exception_ptr ImageScheduler::line_error(int y) {
    std::lock_guard lock(mutex_);
    return line_error_[line_index(y)];
}

void ImageScheduler::stop() {
    stop_.store(true);
    for (int y = area_.y1; y <= area_.y2; ++y) publish(y, wake_bit);
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

}  // namespace tavo
