#pragma once
// What the tests of runs from the window share, with and without a
// toolkit: the thread count of an image run, and the waits of the window's
// thread for its events while a run goes on.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ui/main/window_system.h"

namespace tavo::testing_support {

// Sets TAVO_THREADS, the thread count of the image inversion, while it lives.
class ImageThreads {
  public:
    explicit ImageThreads(int n) { setenv("TAVO_THREADS", std::to_string(n).c_str(), 1); }
    ~ImageThreads() { unsetenv("TAVO_THREADS"); }
    ImageThreads(const ImageThreads&) = delete;
    ImageThreads& operator=(const ImageThreads&) = delete;
};

// Two waits of ws for events of ten minutes each that a wake ends, one woken
// before it began, one from another thread while it waits, then three waits
// of a millisecond that end at their timeout; returns how long they took
// together (ten minutes or more when a wake was lost).
inline std::chrono::steady_clock::duration woken_waits(WindowSystem& ws) {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    ws.wake();
    ws.wait_for_events(10min);
    std::thread waker([&ws] {
        std::this_thread::sleep_for(10ms);
        ws.wake();
    });
    ws.wait_for_events(10min);
    waker.join();
    for (int i = 0; i < 3; ++i) ws.wait_for_events(1ms);
    return std::chrono::steady_clock::now() - start;
}

}  // namespace tavo::testing_support
