// A run on a thread of its own beside the window's events: the work runs
// off the window's thread; what it asks of the window runs on the window's
// thread, in order, its results and exceptions coming back; the window's
// rounds of events go on while the work runs without asking; and run()
// returns only when the work has ended, with its exception, also when the
// window's own work between the rounds fails.

#include "ui/main/run_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/run_support.h"
#include "tests/ui/window_fixture.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeWindowSystem;

TEST(RunThread, WorkRunsOffTheWindowsThreadAndWhatItAsksOnIt) {
    FakeWindowSystem ws;
    RunThread run(ws);
    const std::thread::id window = std::this_thread::get_id();
    std::thread::id worker = window;
    bool work_on_run_thread = false;
    std::vector<std::thread::id> asked_on;
    std::vector<int> results;
    std::string error;
    int rounds = 0;
    run.run(
        [&] {
            worker = std::this_thread::get_id();
            work_on_run_thread = run.on_run_thread();
            for (int i = 0; i < 3; ++i)
                results.push_back(run.on_window([&] {
                    asked_on.push_back(std::this_thread::get_id());
                    return 10 * i;
                }));
            try {
                run.on_window([] { throw std::runtime_error("shown on the window's thread"); });
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
        },
        [&] {
            ++rounds;
            return 1h;  // only a call or the work's end ends a round
        });
    EXPECT_NE(worker, window);
    EXPECT_TRUE(work_on_run_thread);
    EXPECT_FALSE(run.on_run_thread());
    EXPECT_EQ(asked_on, std::vector<std::thread::id>(3, window));
    EXPECT_EQ(results, (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(error, "shown on the window's thread");
    EXPECT_GE(rounds, 4);
    // Outside a run a call runs at once, on the caller's thread.
    EXPECT_EQ(run.on_window([&] { return std::this_thread::get_id() == window ? 7 : 0; }), 7);
}

TEST(RunThread, TheWindowsRoundsGoOnWhileTheWorkRunsWithoutAsking) {
    FakeWindowSystem ws;
    RunThread run(ws);
    std::atomic<int> rounds{0};
    ws.on_process_events = [&] { ++rounds; };
    run.run(
        [&] {
            // Ends when the window has handled its events five times (or
            // after a minute, which the check below reports).
            const auto give_up = std::chrono::steady_clock::now() + 1min;
            while (rounds.load() < 5 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
        },
        [] { return 1ms; });
    EXPECT_GE(rounds.load(), 5);
}

TEST(RunThread, ReturnsOnlyWhenTheWorkHasEndedAndRethrowsItsError) {
    struct Case {
        const char* name;
        bool work_fails, between_fails;
        const char* error;  // what run() throws
    };
    const Case cases[] = {
        {"work fails", true, false, "work"},
        {"between fails", false, true, "between"},
        {"both fail", true, true, "work"},
        {"none fails", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem ws;
        RunThread run(ws);
        std::atomic<int> betweens{0};
        bool asked_after_failure = false, ended = false;
        std::string error;
        try {
            run.run(
                [&] {
                    // What the work asks after the window's work between
                    // the rounds failed is still carried out.
                    while (betweens.load() < 2) std::this_thread::sleep_for(1ms);
                    asked_after_failure = run.on_window([] { return true; });
                    std::this_thread::sleep_for(20ms);
                    ended = true;
                    if (c.work_fails) throw std::runtime_error("work");
                },
                [&] {
                    ++betweens;
                    if (c.between_fails) throw std::runtime_error("between");
                    return 1ms;
                });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(asked_after_failure);
        EXPECT_TRUE(ended);
    }
}

// The window looks at what the run works on only while the run waits for
// it at a safe point: the run's data (a plain counter here, which only the
// run writes) stands still during the look, and the look runs on the
// window's thread.
TEST(RunThread, ALookRunsWhileTheRunWaitsAtItsSafePoint) {
    FakeWindowSystem ws;
    RunThread run(ws);
    const std::thread::id window = std::this_thread::get_id();
    long steps = 0;  // written by the run only
    std::atomic<int> looks{0};
    bool still = true, on_window_thread = true, after_on_window_thread = true;
    run.run(
        [&] {
            while (looks.load() < 3) {
                ++steps;
                run.safe_point();
            }
        },
        [&] {
            run.look_at_run(
                [&] {
                    const long before = steps;
                    std::this_thread::sleep_for(2ms);
                    still = still && steps == before;
                    on_window_thread = on_window_thread && std::this_thread::get_id() == window;
                    ++looks;
                },
                [&] { after_on_window_thread = after_on_window_thread && std::this_thread::get_id() == window; },
                50ms);
            return 1ms;
        });
    EXPECT_EQ(looks.load(), 3);
    EXPECT_TRUE(still);
    EXPECT_TRUE(on_window_thread);
    EXPECT_TRUE(after_on_window_thread);
    EXPECT_GE(steps, 3);
}

// A look that the run did not stop for in time stands: it runs in a later
// round once the run reaches a safe point, or once the run waits for a
// call (before the call is carried out), and what follows it right after;
// a run that ends first drops both.
TEST(RunThread, ALookNotTakenInTimeRunsWhenTheRunStopsOrIsDropped) {
    struct Case {
        const char* name;
        bool safe_point, call;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"at the next safe point", true, false, {"asked", "look", "went on"}},
        {"while the run waits for a call", false, true, {"asked", "look", "call", "went on"}},
        {"dropped at the run's end", false, false, {"asked", "went on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem ws;
        RunThread run(ws);
        std::vector<std::string> order;  // written by each thread while the other waits for it
        std::atomic<bool> asked{false};
        // Written by the window's thread only.
        bool refused = false, look_ran = false, after_the_look = false, after_alone = false;
        run.run(
            [&] {
                while (!asked.load()) std::this_thread::sleep_for(1ms);
                if (c.safe_point) run.safe_point();
                if (c.call) run.on_window([&] { order.push_back("call"); });
                order.push_back("went on");
            },
            [&] {
                if (!asked.load()) {
                    order.push_back("asked");
                    // The run polls no safe point before it has been asked.
                    refused = !run.look_at_run(
                        [&] {
                            order.push_back("look");
                            look_ran = true;
                        },
                        [&] {
                            after_the_look = look_ran;
                            after_alone = !look_ran;
                        },
                        0ms);
                    asked = true;
                }
                return 1ms;
            });
        EXPECT_TRUE(refused);
        EXPECT_EQ(order, c.order);
        const bool looked = std::find(c.order.begin(), c.order.end(), "look") != c.order.end();
        EXPECT_EQ(after_the_look, looked);
        EXPECT_FALSE(after_alone);
    }
}

// The wait of a window system without an event queue ends when woken, also
// by a wake that came before it, or at its timeout; it handles the events
// once each time.
TEST(RunThread, AWaitForEventsEndsWhenWokenOrTimedOut) {
    FakeWindowSystem ws;
    EXPECT_LT(testing_support::woken_waits(ws), 5min);
    EXPECT_EQ(ws.event_rounds, 5);
}

}  // namespace
}  // namespace tavo
