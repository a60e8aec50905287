// The scheduler of the multi-threaded image inversion on plain data: which
// lane takes which line, in what order ready lanes run, when a pixel is ready
// (the line above past its window, the run's first fit, the end of the line
// above without reset), what is handed over between lines (the first fit's
// State, the fit before, the weights), failures, the stop, and a run on
// threads that keeps to all of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run/image_scheduler.h"

namespace tavo {
namespace {

using Area = ImageScheduler::Area;
using Pixel = ImageScheduler::Pixel;
using Weights = ImageScheduler::Weights;

// An image's plain data: the valid pixels and the start windows, columns
// x - before .. x + after of the line above, kept inside the area.
struct Image {
    Area area;
    std::function<bool(int, int)> valid = [](int, int) { return true; };
    int before = 1, after = 1;

    ImageScheduler::LinePlanner planner() const {
        return [*this](int, int y, std::vector<Pixel>& pixels) {
            for (int x = area.x1; x <= area.x2; ++x)
                pixels[static_cast<std::size_t>(x - area.x1)] = {valid(x, y), std::max(x - before, area.x1),
                                                                 std::min(x + after, area.x2)};
        };
    }
};

// Runs the next pixel of lane k as a context does: its hand-over, a fit of
// iterations iterations when it is valid, and done.
void run_pixel(ImageScheduler& s, int k, int iterations = 7, uint8_t fit_step = 2,
               const std::function<void()>& keep_first_fit = [] {}) {
    ImageScheduler::Lane& lane = s.lane(k);
    s.start_values(lane);
    if (s.pixel(lane).valid) {
        lane.previous_iterations = iterations;
        s.fitted(lane, keep_first_fit);
    }
    s.pixel_done(lane, fit_step);
}

// Takes the lane that runs next, runs its pixel and releases it; returns the
// pixel (x, y), or nothing when no lane was ready.
std::optional<std::pair<int, int>> step(ImageScheduler& s, int iterations = 7) {
    const std::optional<int> k = s.take();
    if (!k) return std::nullopt;
    const std::pair<int, int> pixel{s.lane(*k).x, s.lane(*k).y};
    run_pixel(s, *k, iterations);
    s.release(*k);
    return pixel;
}

TEST(ImageScheduler, LanesForAFewMoreThanTheThreadsButNoMoreThanTheLines) {
    EXPECT_EQ(ImageScheduler::lanes_for(1, 100), 3);
    EXPECT_EQ(ImageScheduler::lanes_for(8, 100), 10);
    EXPECT_EQ(ImageScheduler::lanes_for(8, 5), 5);
    EXPECT_EQ(ImageScheduler::lanes_for(0, 5), 3);
    const Image image{{0, 3, 0, 9}};
    const ImageScheduler s(image.area, 4, true, image.planner());
    EXPECT_EQ(s.lead(), 8);
    EXPECT_EQ(s.columns(), 4);
    EXPECT_EQ(s.lines(), 10);
}

TEST(ImageScheduler, LanesTakeTheLinesInOrderAndTheLongestWaitingReadyLaneRunsFirst) {
    const Image image{{0, 2, 0, 3}};
    ImageScheduler s(image.area, 2, true, image.planner());
    // The first round gives every lane a line; only line 0 is ready.
    EXPECT_EQ(s.take(), 0);
    EXPECT_EQ(s.lane(0).y, 0);
    EXPECT_EQ(s.lane(1).y, 1);
    run_pixel(s, 0);
    s.release(0);
    // Pixel 0 of line 1 reads columns 0..1 of line 0: not yet.
    EXPECT_EQ(step(s), std::make_pair(1, 0));
    // Both are ready now: lane 1 has waited longer.
    EXPECT_EQ(step(s), std::make_pair(0, 1));
    EXPECT_EQ(step(s), std::make_pair(2, 0));
    // Lane 0 takes line 2 on its way; lane 1 has waited longer.
    EXPECT_EQ(step(s), std::make_pair(1, 1));
    EXPECT_EQ(s.lane(0).y, 2);
    EXPECT_EQ(step(s), std::make_pair(0, 2));
}

TEST(ImageScheduler, APixelWaitsUntilTheLineAboveHasPassedTheEndOfItsWindow) {
    Image image{{2, 9, 0, 1}};
    image.after = 3;
    ImageScheduler s(image.area, 2, true, image.planner());
    std::vector<std::pair<int, int>> order;
    while (const auto pixel = step(s)) order.push_back(*pixel);
    ASSERT_EQ(order.size(), 16u);
    // Pixel x of line 1 comes after column min(x + 3, 9) of line 0.
    for (int x = 2; x <= 9; ++x) {
        const auto at = [&](int px, int py) {
            return std::find(order.begin(), order.end(), std::make_pair(px, py)) - order.begin();
        };
        EXPECT_GT(at(x, 1), at(std::min(x + 3, 9), 0)) << x;
        if (x + 4 <= 9) {
            EXPECT_LT(at(x, 1), at(x + 4, 0)) << x;  // and not later than needed
        }
    }
}

TEST(ImageScheduler, LinesStartOnlyWithinTheLeadOfTheHostsLine) {
    const Image image{{0, 0, 0, 9}};
    ImageScheduler s(image.area, 1, true, image.planner());  // lead 2
    EXPECT_EQ(step(s), std::make_pair(0, 0));
    EXPECT_EQ(step(s), std::make_pair(0, 1));
    EXPECT_FALSE(s.take());
    s.host_reached(1);
    EXPECT_EQ(step(s), std::make_pair(0, 2));
    EXPECT_FALSE(s.take());
    s.host_reached(5);
    EXPECT_EQ(step(s), std::make_pair(0, 3));
    for (int y = 4; y <= 6; ++y) EXPECT_EQ(step(s), std::make_pair(0, y));
    EXPECT_FALSE(s.take());
    s.host_reached(9);
    for (int y = 7; y <= 9; ++y) EXPECT_EQ(step(s), std::make_pair(0, y));
    EXPECT_FALSE(s.take());  // all done
}

TEST(ImageScheduler, NoLineFitsBeforeTheRunsFirstFitWhichTakesNoStateOfAnother) {
    // Line 0 is masked: the run's first fit is on line 1.
    Image image{{0, 1, 0, 3}};
    image.valid = [](int, int y) { return y != 0; };
    image.before = image.after = 0;
    ImageScheduler s(image.area, 3, true, image.planner());
    EXPECT_EQ(s.take(), 0);
    EXPECT_EQ(s.lane(1).y, 1);
    EXPECT_EQ(s.lane(2).y, 2);
    run_pixel(s, 0);
    s.release(0);
    EXPECT_EQ(s.fit_floor(), 0);
    // Line 1 could start (line 0 has passed its window) but waits for the floor.
    EXPECT_EQ(s.take(), 0);
    run_pixel(s, 0);
    s.release(0);
    EXPECT_EQ(s.fit_floor(), 1);
    // Lane 0 has line 3 now; it cannot fit before the run's first fit either.
    const std::optional<int> first = s.take();
    ASSERT_EQ(first, 1);
    const ImageScheduler::StartHandOver start = s.start_values(s.lane(1));
    EXPECT_FALSE(start.takes_first_fit_state);
    int kept = 0;
    s.lane(1).previous_iterations = 5;
    s.fitted(s.lane(1), [&] { ++kept; });
    s.pixel_done(s.lane(1), 1);
    s.release(1);
    EXPECT_EQ(kept, 1);
    // The next lane's first fit takes the first fit's State; later fits keep none.
    const std::optional<int> next = s.take();
    ASSERT_TRUE(next);
    EXPECT_NE(*next, 1);
    EXPECT_EQ(s.lane(*next).y, 2);
    EXPECT_TRUE(s.start_values(s.lane(*next)).takes_first_fit_state);
    s.fitted(s.lane(*next), [&] { ++kept; });
    s.pixel_done(s.lane(*next), 1);
    s.release(*next);
    EXPECT_EQ(kept, 1);
    while (step(s)) {
    }
    EXPECT_EQ(kept, 1);
    for (int y = 0; y <= 3; ++y) EXPECT_EQ(s.done(y), 2) << y;
}

TEST(ImageScheduler, ALaneThatHasFittedKeepsItsStateOnItsNextLine) {
    const Image image{{0, 1, 0, 4}};
    ImageScheduler s(image.area, 1, true, image.planner());
    ASSERT_EQ(s.take(), 0);
    EXPECT_FALSE(s.start_values(s.lane(0)).takes_first_fit_state);  // the run's first fit
    run_pixel(s, 0);
    s.release(0);
    EXPECT_EQ(step(s), std::make_pair(1, 0));
    ASSERT_EQ(s.take(), 0);
    EXPECT_EQ(s.lane(0).y, 1);
    EXPECT_FALSE(s.start_values(s.lane(0)).takes_first_fit_state);
}

TEST(ImageScheduler, WithoutResetAFirstFitRightOfItsWindowsStartWaitsForTheEndOfTheLineAboveAndTakesItsFit) {
    // Line 1 has a masked left margin: its first fit (column 1) is not at the
    // left end of its window, so its start depends on the fit before it.
    Image image{{0, 3, 0, 2}};
    image.valid = [](int x, int y) { return !(y == 1 && x == 0); };
    ImageScheduler s(image.area, 2, false, image.planner());
    int iterations = 10;
    std::vector<std::pair<int, int>> order;
    for (;;) {
        const std::optional<int> k = s.take();
        if (!k) break;
        ImageScheduler::Lane& lane = s.lane(*k);
        order.emplace_back(lane.x, lane.y);
        const ImageScheduler::StartHandOver start = s.start_values(lane);
        if (lane.y == 1 && lane.x == 1) {
            EXPECT_EQ(s.done(0), 4);
            ASSERT_NE(start.fit_before, nullptr);
            EXPECT_EQ(start.fit_before->iterations, 13);  // line 0's last
            EXPECT_EQ(start.fit_before->fit_step, 3);
            EXPECT_EQ(lane.previous_iterations, 13);
        } else {
            EXPECT_EQ(start.fit_before, nullptr) << lane.x << " " << lane.y;
        }
        if (s.pixel(lane).valid) {
            lane.previous_iterations = iterations++;
            s.fitted(lane, [] {});
        }
        s.pixel_done(lane, 3);
        s.release(*k);
    }
    EXPECT_EQ(order.size(), 12u);
    EXPECT_TRUE(s.line_end(0).had_fit);
    EXPECT_EQ(s.line_end(0).iterations, 13);
    EXPECT_EQ(s.line_end(0).fit_step, 3);
    // Column 0 of line 1 (masked) ran after column 1 of line 0, column 1 only after line 0's end.
    const auto at = [&](int x, int y) {
        return std::find(order.begin(), order.end(), std::make_pair(x, y)) - order.begin();
    };
    EXPECT_GT(at(0, 1), at(1, 0));
    EXPECT_LT(at(0, 1), at(3, 0));
    EXPECT_GT(at(1, 1), at(3, 0));
}

TEST(ImageScheduler, WithResetAFirstFitRightOfItsWindowsStartDoesNotWait) {
    Image image{{0, 3, 0, 1}};
    image.valid = [](int x, int y) { return !(y == 1 && x == 0); };
    ImageScheduler s(image.area, 2, true, image.planner());
    std::vector<std::pair<int, int>> order;
    while (const auto pixel = step(s)) order.push_back(*pixel);
    const auto at = [&](int x, int y) {
        return std::find(order.begin(), order.end(), std::make_pair(x, y)) - order.begin();
    };
    EXPECT_LT(at(1, 1), at(3, 0));
}

TEST(ImageScheduler, TheFitBeforeIsTheLastOfTheNearestLineAboveWithAFit) {
    // Line 1 is masked, line 2's first fit reads the fit before it: that of line 0.
    Image image{{0, 1, 0, 2}};
    image.valid = [](int x, int y) { return y != 1 && !(y == 2 && x == 0); };
    ImageScheduler s(image.area, 3, false, image.planner());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(step(s, 20 + i));
    EXPECT_TRUE(s.line_end(0).had_fit);
    EXPECT_FALSE(s.line_end(1).had_fit);
    const std::optional<int> k = s.take();
    ASSERT_TRUE(k);
    ASSERT_EQ(s.lane(*k).y, 2);
    ASSERT_EQ(s.lane(*k).x, 0);
    run_pixel(s, *k);
    s.release(*k);
    const std::optional<int> again = s.take();
    ASSERT_EQ(again, k);
    const ImageScheduler::StartHandOver start = s.start_values(s.lane(*k));
    ASSERT_EQ(start.fit_before, &s.line_end(0));
    EXPECT_EQ(s.lane(*k).previous_iterations, 21);
}

TEST(ImageScheduler, KeptWeightsComeFromTheNearestLineAboveWithAFitOnceTheLineAboveHasEnded) {
    Image image{{0, 1, 0, 2}};
    image.valid = [](int, int y) { return y != 1; };
    image.before = image.after = 0;
    ImageScheduler s(image.area, 3, true, image.planner());
    // Line 0: the first line keeps its own.
    ASSERT_EQ(s.take(), 0);
    EXPECT_EQ(s.weights(s.lane(0), true).from, Weights::own);
    run_pixel(s, 0);
    s.release(0);
    EXPECT_EQ(step(s), std::make_pair(0, 1));  // masked
    std::optional<int> k = s.take();
    ASSERT_EQ(k, 2);
    ASSERT_EQ(s.lane(2).y, 2);
    // Line 1 has not ended: the pixel runs again after it.
    EXPECT_EQ(s.weights(s.lane(2), true).from, Weights::wait);
    s.after_line_above(s.lane(2));
    s.release(2);
    while (const std::optional<int> other = s.take()) {
        EXPECT_NE(*other, 2) << "ran again before line 1 ended";
        run_pixel(s, *other);
        s.release(*other);
        if (s.done(1) == 2) break;
    }
    EXPECT_EQ(s.done(1), 2);
    k = s.take();
    ASSERT_EQ(k, 2);
    EXPECT_EQ(s.lane(2).x, 0);
    const ImageScheduler::WeightsHandOver from = s.weights(s.lane(2), true);
    EXPECT_EQ(from.from, Weights::of_line);
    EXPECT_EQ(from.weights_line, 0);
    // The line has its weights now: its next fits keep those.
    EXPECT_EQ(s.weights(s.lane(2), true).from, Weights::own);
}

TEST(ImageScheduler, WithoutALineAboveWithAFitTheWeightsAreThoseOfTheRunsStart) {
    Image image{{0, 0, 0, 1}};
    image.valid = [](int, int y) { return y == 1; };
    ImageScheduler s(image.area, 2, true, image.planner());
    ASSERT_TRUE(step(s));
    const std::optional<int> k = s.take();
    ASSERT_TRUE(k);
    EXPECT_EQ(s.weights(s.lane(*k), true).from, Weights::of_run_start);
}

TEST(ImageScheduler, WeightsChosenByTheFitItselfAreTheLines) {
    const Image image{{0, 0, 0, 1}};
    ImageScheduler s(image.area, 2, true, image.planner());
    ASSERT_TRUE(step(s));
    const std::optional<int> k = s.take();
    ASSERT_TRUE(k);
    EXPECT_EQ(s.weights(s.lane(*k), false).from, Weights::own);
    EXPECT_TRUE(s.lane(*k).weights_valid);
}

TEST(ImageScheduler, AFailedPixelEndsItsLineHoldsUpTheLineBelowAndReachesTheHost) {
    const Image image{{0, 2, 0, 2}};
    ImageScheduler s(image.area, 3, true, image.planner());
    ASSERT_TRUE(step(s));  // (0, 0)
    ASSERT_EQ(s.take(), 0);
    s.fail(s.lane(0), std::make_exception_ptr(std::runtime_error("line 0 cannot be read")));
    s.release(0);
    EXPECT_FALSE(s.take());  // line 1 waits for column 2 of line 0, which does not come
    EXPECT_EQ(s.wait_for(0, 1), 1);
    EXPECT_EQ(s.wait_for(0, 2), 1);  // does not wait
    EXPECT_FALSE(s.line_error(1));
    try {
        std::rethrow_exception(s.line_error(0));
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "line 0 cannot be read");
    }
}

TEST(ImageScheduler, AStopEndsEveryWaitAndNoLaneRunsAfterIt) {
    const Image image{{0, 2, 0, 2}};
    ImageScheduler s(image.area, 3, true, image.planner());
    std::atomic<int32_t> waited{-1};
    std::thread host([&] { waited = s.wait_for(2, 3); });
    std::atomic<int> served{0};
    std::thread worker([&] { s.serve([&](int) { ++served; }); });  // fake pixels that never end a column
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.stop();
    host.join();
    worker.join();
    EXPECT_EQ(waited.load(), 0);
    EXPECT_TRUE(s.stopped());
    EXPECT_FALSE(s.take());
}

// A run on threads: every pixel once, each after the line above passed its
// window, the weights waits of deep irradiance reflectance run again, and the
// host sees the pixels in the order of one core.
TEST(ImageScheduler, ThreadsRunEveryPixelOnceAndOnlyWhenItIsReady) {
    Image image{{1, 12, 2, 31}};
    image.valid = [](int x, int y) { return (x + 3 * y) % 7 != 0 && !(y == 9 && x < 4); };
    image.before = 2;
    image.after = 2;
    for (const bool reset : {true, false}) {
        for (const int threads : {1, 2, 4, 8}) {
            ImageScheduler s(image.area, ImageScheduler::lanes_for(threads, 30), reset, image.planner());
            std::mutex record;
            std::vector<std::vector<int>> order(30);  // columns in the order they ran, per line
            std::atomic<int> early{0}, retries{0};
            const auto run = [&](int k) {
                ImageScheduler::Lane& lane = s.lane(k);
                const int x = lane.x, y = lane.y;
                if (y > image.area.y1 && s.done(y - 1) < std::min(x + 2, image.area.x2) - image.area.x1 + 1) ++early;
                s.start_values(lane);
                if (s.pixel(lane).valid && !lane.line_fit && s.weights(lane, true).from == Weights::wait) {
                    ++retries;
                    s.after_line_above(lane);
                    return;
                }
                if (s.pixel(lane).valid) {
                    lane.previous_iterations = x + y;
                    s.fitted(lane, [] {});
                }
                {
                    std::lock_guard lock(record);
                    order[s.line_index(y)].push_back(x);
                }
                s.pixel_done(lane, 1);
            };
            std::vector<std::thread> pool;
            for (int w = 0; w < threads; ++w) pool.emplace_back([&] { s.serve(run); });
            bool complete = true;
            for (int y = image.area.y1; y <= image.area.y2; ++y) {
                s.host_reached(y);
                for (int x = image.area.x1; x <= image.area.x2; ++x)
                    complete = complete && s.wait_for(y, x - image.area.x1 + 1) >= x - image.area.x1 + 1;
            }
            s.stop();
            for (std::thread& t : pool) t.join();
            EXPECT_TRUE(complete) << threads;
            EXPECT_EQ(early.load(), 0) << threads;
            for (int y = image.area.y1; y <= image.area.y2; ++y) {
                std::vector<int> columns(12);
                for (int x = 0; x < 12; ++x) columns[static_cast<std::size_t>(x)] = image.area.x1 + x;
                EXPECT_EQ(order[s.line_index(y)], columns) << threads << " threads, line " << y;
                EXPECT_TRUE(s.line_end(y).had_fit) << y;
            }
            // On one thread a line's first fit comes before the line above has ended.
            if (threads == 1) {
                EXPECT_GT(retries.load(), 0);
            }
        }
    }
}

}  // namespace
}  // namespace tavo
