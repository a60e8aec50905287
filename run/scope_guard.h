#pragma once
// Runs a clean-up action (restoring remembered values; it must not throw)
// when a scope ends, normally or by an exception, so
// that a run that fails leaves the parameters and settings as a finished run
// does.

#include <exception>
#include <utility>

namespace tavo {

template <class Action>
class ScopeGuard {
public:
    explicit ScopeGuard(Action action) : action_(std::move(action)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    // The actions are plain copies of remembered values and cannot fail.
    ~ScopeGuard() { action_(); }

private:
    Action action_;
};

// Runs its action only when the scope is left by an exception.
template <class Action>
class FailureGuard {
public:
    explicit FailureGuard(Action action)
        : action_(std::move(action)), exceptions_(std::uncaught_exceptions()) {}
    FailureGuard(const FailureGuard&) = delete;
    FailureGuard& operator=(const FailureGuard&) = delete;
    ~FailureGuard() {
        if (std::uncaught_exceptions() > exceptions_) action_();
    }

private:
    Action action_;
    int exceptions_;
};

}  // namespace tavo
