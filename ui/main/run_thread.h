#pragma once
// A run on a thread of its own while the window's thread goes on with its
// event loop: the window paints, answers the keys and the close button, and
// carries out what the run asks of it (its dialogs), and the run never waits
// for a repaint. What the window shows of the data the run works on, it
// takes while the run waits for it at a safe point, and paints after.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavo {

class WindowSystem;

class RunThread {
  public:
    // The window's events come from ws, which must outlive the object.
    explicit RunThread(WindowSystem& ws) : ws_(ws) {}
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    // Runs work on a thread of its own. Meanwhile the calling (window's)
    // thread handles the window's events, carries out the calls that work
    // makes through on_window() and the looks of look_at_run(), and after
    // every round of them calls between(), which returns how long the next
    // round may wait for an event. Returns once work has ended, whatever
    // happens meanwhile, and rethrows its exception (else one that between()
    // threw).
    void run(const std::function<void()>& work, const std::function<std::chrono::milliseconds()>& between);

    // True on the thread of a run going on.
    bool on_run_thread() const;

    // Runs f on the window's thread and returns its result: from the run's
    // thread it waits until the window's thread has carried f out, and f's
    // exception comes back to it; on any other thread f runs at once.
    template <class F>
    std::invoke_result_t<F&> on_window(F&& f) {
        using Result = std::invoke_result_t<F&>;
        if (!on_run_thread()) return f();
        if constexpr (std::is_void_v<Result>) {
            call([&f] { f(); });
        } else {
            std::optional<Result> result;
            call([&] { result.emplace(f()); });
            return std::move(*result);
        }
    }

    // On the window's thread during run(): asks the run's thread to stop at
    // its next safe point (or while it waits for a call), where look runs on
    // the window's thread while the run waits, then after as soon as the run
    // goes on; waits for that at most patience. Returns true when look and
    // after have run; otherwise the request stands and they run in a later
    // round, once the run has stopped (or never, if the run ends first). A
    // later request replaces a standing one.
    bool look_at_run(std::function<void()> look, std::function<void()> after, std::chrono::milliseconds patience);
    // On the run's thread: a point at which the window may look at what the
    // run works on; waits there while the window does, if it asked.
    void safe_point();

  private:
    // A call of the run's thread, carried out by the window's.
    struct Call {
        const std::function<void()>* f = nullptr;
        std::exception_ptr error;
        bool done = false;
    };
    // Where a look of the window stands.
    enum class Look { none, asked, stopped };

    // From the run's thread: hands f over and waits until it has run.
    void call(const std::function<void()>& f);
    // On the window's thread: carries out the call waiting, if any.
    void serve();
    // On the window's thread: the look asked for, if the run waits now.
    void look_if_stopped();
    // True while the run's thread waits for the window.
    bool run_waits() const { return look_state_.load() == Look::stopped || waiting_.load() != nullptr; }
    // Runs the look asked for, lets the run go on and runs what follows the
    // look; lock is held, and released on return.
    void look_now(std::unique_lock<std::mutex>& lock);
    // The window's side of run(): rounds of events, calls, looks and
    // between() until the run's thread has ended; the first exception of
    // between().
    std::exception_ptr follow_run(const std::function<std::chrono::milliseconds()>& between);

    WindowSystem& ws_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Written under mutex_, read also without it while a thread spins: the
    // call waiting (the run's thread makes one at a time) and the look.
    std::atomic<Call*> waiting_{nullptr};
    std::atomic<Look> look_state_{Look::none};
    // A look is asked for: read at every safe point without the lock.
    std::atomic<bool> look_asked_{false};
    // Guarded by mutex_.
    bool finished_ = false;
    std::function<void()> look_, after_look_;
    bool window_waits_ = false;  // in look_at_run, for the run's safe point
};

}  // namespace tavo
