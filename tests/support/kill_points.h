#pragma once
// Runs an action in a child process that is ended just before its n-th name
// change (a rename into place or the removal of a name, see
// set_name_change_hook), as a kill or a power cut would end it there. The
// files it leaves are then checked by the parent.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

#include "platform/result_file.h"

namespace tavo::testing_support {

enum class KillOutcome { killed, completed, failed };

namespace kill_points_detail {
inline int countdown = 0;
inline void count_down(const char*, const char*) {
    if (--countdown == 0) ::_exit(99);
}
}  // namespace kill_points_detail

// The child runs action with the n-th name change (from 1) ending it; it ends
// with completed when the action finishes with fewer name changes, failed
// when the action throws (its message on stderr).
inline KillOutcome run_killed_at(int n, const std::function<void()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        kill_points_detail::countdown = n;
        set_name_change_hook(&kill_points_detail::count_down);
        int code = 0;
        try {
            action();
        } catch (const std::exception& e) {
            ::write(2, e.what(), std::char_traits<char>::length(e.what()));
            code = 2;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return KillOutcome::failed;
    if (WEXITSTATUS(status) == 99) return KillOutcome::killed;
    return WEXITSTATUS(status) == 0 ? KillOutcome::completed : KillOutcome::failed;
}

// Runs action killed at its first, second, ... name change until it
// completes; after each kill (and after the completed run) check looks at the
// files. prepare sets the files up before each run. Returns the number of
// kills (0 when the action never got to a name change, or failed).
inline int kill_at_every_name_change(const std::function<void()>& prepare, const std::function<void()>& action,
                                     const std::function<void(int n, bool completed)>& check) {
    for (int n = 1; n < 200; ++n) {
        prepare();
        const KillOutcome outcome = run_killed_at(n, action);
        if (outcome == KillOutcome::failed) {
            ADD_FAILURE() << "the action failed when killed at name change " << n;
            return 0;
        }
        check(n, outcome == KillOutcome::completed);
        if (outcome == KillOutcome::completed) return n - 1;
    }
    ADD_FAILURE() << "the action did not complete within 200 name changes";
    return 0;
}

}  // namespace tavo::testing_support
