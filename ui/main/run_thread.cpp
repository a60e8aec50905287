#include "ui/main/run_thread.h"

#include <thread>

#include "ui/main/window_system.h"

namespace tavo {

namespace {

// The run whose thread this is; null on every other thread.
thread_local const RunThread* run_of_this_thread = nullptr;

// How long the window waits for events when between() failed.
constexpr std::chrono::milliseconds wait_after_failure{10};

// A look takes a fraction of a millisecond, and a run that polls often
// reaches its next safe point as soon: the two threads first wait for each
// other this long without giving up their processor, which would cost each
// of them the time to get it back (on a busy machine a yield or a sleep
// lasts as long as another thread's time slice).
constexpr std::chrono::microseconds spin_for_partner{1000};

// Waits until done() holds or spin_for_partner has passed, without sleeping.
template <class Done>
void spin_until(Done done) {
    const auto end = std::chrono::steady_clock::now() + spin_for_partner;
    while (!done() && std::chrono::steady_clock::now() < end) {
    }
}

}  // namespace

bool RunThread::on_run_thread() const { return run_of_this_thread == this; }

void RunThread::run(const std::function<void()>& work,
                    const std::function<std::chrono::milliseconds()>& between) {
    {
        std::lock_guard lock(mutex_);
        finished_ = false;
    }
    std::exception_ptr run_error;
    std::thread thread([&] {
        run_of_this_thread = this;
        try {
            work();
        } catch (...) {
            run_error = std::current_exception();
        }
        run_of_this_thread = nullptr;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        ws_.wake();
    });
    // follow_run returns only after the run's thread has ended: nothing that
    // the run reaches is destroyed while it goes on.
    const std::exception_ptr window_error = follow_run(between);
    thread.join();
    if (run_error) std::rethrow_exception(run_error);
    if (window_error) std::rethrow_exception(window_error);
}

std::exception_ptr RunThread::follow_run(const std::function<std::chrono::milliseconds()>& between) {
    std::exception_ptr first_error;
    const auto keep_first = [&first_error] {
        if (!first_error) first_error = std::current_exception();
    };
    for (;;) {
        try {
            look_if_stopped();
        } catch (...) {
            keep_first();
        }
        serve();
        {
            // The run's thread ends only after its last call was served; a
            // look still asked for is dropped.
            std::lock_guard lock(mutex_);
            if (finished_) {
                look_state_ = Look::none;
                look_ = after_look_ = nullptr;
                look_asked_ = false;
                return first_error;
            }
        }
        // A failure of the window's own work must not leave the run's
        // thread waiting: the rounds go on until it has ended.
        std::chrono::milliseconds wait = wait_after_failure;
        try {
            wait = between();
        } catch (...) {
            keep_first();
        }
        try {
            ws_.wait_for_events(wait);
        } catch (...) {
            keep_first();
        }
    }
}

void RunThread::call(const std::function<void()>& f) {
    Call c;
    c.f = &f;
    {
        std::lock_guard lock(mutex_);
        waiting_ = &c;
    }
    // A window waiting to look can look now; one that handles its events
    // serves the call in its next round.
    changed_.notify_all();
    ws_.wake();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&c] { return c.done; });
    if (c.error) std::rethrow_exception(c.error);
}

void RunThread::serve() {
    Call* c = nullptr;
    {
        std::lock_guard lock(mutex_);
        c = waiting_;
    }
    if (!c) return;
    try {
        (*c->f)();
    } catch (...) {
        c->error = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        waiting_ = nullptr;
        c->done = true;
    }
    changed_.notify_all();
}

bool RunThread::look_at_run(std::function<void()> look, std::function<void()> after,
                            std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    if (finished_) return false;
    look_ = std::move(look);
    after_look_ = std::move(after);
    if (look_state_ == Look::none) look_state_ = Look::asked;
    look_asked_ = true;
    window_waits_ = true;
    lock.unlock();
    spin_until([this] { return run_waits(); });
    lock.lock();
    const bool stopped = changed_.wait_for(lock, patience, [this] { return run_waits() || finished_; });
    window_waits_ = false;
    if (!stopped || finished_) return false;
    look_now(lock);
    return true;
}

void RunThread::look_if_stopped() {
    std::unique_lock lock(mutex_);
    if (look_state_ == Look::none || !run_waits()) return;
    look_now(lock);
}

void RunThread::look_now(std::unique_lock<std::mutex>& lock) {
    const std::function<void()> look = std::move(look_);
    const std::function<void()> after = std::move(after_look_);
    look_ = after_look_ = nullptr;
    lock.unlock();
    std::exception_ptr error;
    try {
        look();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    look_state_ = Look::none;
    look_asked_ = false;
    lock.unlock();
    changed_.notify_all();
    // What follows the look runs also after a failed look (it may close
    // what the look opened).
    try {
        if (after) after();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    if (error) std::rethrow_exception(error);
}

void RunThread::safe_point() {
    if (!look_asked_.load()) return;
    std::unique_lock lock(mutex_);
    if (look_state_ != Look::asked) return;
    look_state_ = Look::stopped;
    const bool window_waits = window_waits_;
    lock.unlock();
    changed_.notify_all();
    // A window that went back to its events looks in its next round; one
    // that waits here looks at once.
    if (window_waits)
        spin_until([this] { return look_state_.load() != Look::stopped; });
    else
        ws_.wake();
    lock.lock();
    changed_.wait(lock, [this] { return look_state_ != Look::stopped; });
}

}  // namespace tavo
