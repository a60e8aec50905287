#pragma once
// Scoped restoration: a setting changed for the duration of a call, or a
// clean-up action (restoring remembered values), is undone when the scope
// ends, normally or by an exception, so that a call that fails leaves the
// settings as a finished call does.

#include <exception>
#include <utility>

namespace tavo {

// Remembers a setting on construction, optionally gives it a temporary value,
// and puts the remembered value back in its destructor. The setting must
// outlive the guard; copying a plain value back cannot fail.
template <class T>
class ScopedSetting {
public:
    explicit ScopedSetting(T& setting) : setting_(setting), saved_(setting) {}
    ScopedSetting(T& setting, T temporary) : setting_(setting), saved_(setting) {
        setting_ = std::move(temporary);
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;
    ~ScopedSetting() { setting_ = saved_; }

    // The value the setting had when the guard was made.
    const T& saved() const { return saved_; }

private:
    T& setting_;
    T saved_;
};

// Runs a clean-up action when the scope ends. The actions are plain copies of
// remembered values and must not throw.
template <class Action>
class ScopeGuard {
public:
    explicit ScopeGuard(Action action) : action_(std::move(action)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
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
