/*
 * Handles pending events once, then sleeps until another thread sets the mutex-guarded flag or the
 * timeout passes.
 */
#include "ui/main/window_system.h"

namespace tavo {

void WindowSystem::wait_for_events(std::chrono::milliseconds timeout) {
    process_events();
    std::unique_lock lock(wake_mutex_);
    woken_up_.wait_for(lock, timeout, [this] { return woken_; });
    // Several wakes before this reset count as one.
    woken_ = false;
}

void WindowSystem::wake() {
    {
        std::lock_guard lock(wake_mutex_);
        woken_ = true;
    }
    woken_up_.notify_one();
}

}  // namespace tavo
