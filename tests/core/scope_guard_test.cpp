/*
 * Checks that guards put things right when a scope ends, by its normal end or by an exception.
 * ScopedSetting writes back the value a variable had before, ScopeGuard runs its action in both
 * cases, and FailureGuard runs its action only when an exception leaves the scope.
 */
#include "core/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tavo {
namespace {

TEST(ScopedSetting, RestoresOnNormalExitAndOnException) {
    bool flag = false;
    std::string name = "before";
    {
        const ScopedSetting<bool> guard(flag, true);
        const ScopedSetting<std::string> name_guard(name, "during");
        EXPECT_TRUE(flag);
        EXPECT_EQ(name, "during");
        EXPECT_FALSE(guard.saved());
    }
    EXPECT_FALSE(flag);
    EXPECT_EQ(name, "before");

    double depth = 2.5;
    // The guard lives inside the braces, so unwinding has destroyed it before depth is compared
    // below.
    EXPECT_THROW(
        {
            const ScopedSetting<double> guard(depth, 0.0);
            EXPECT_EQ(depth, 0.0);
            throw std::runtime_error("model failed");
        },
        std::runtime_error);
    EXPECT_EQ(depth, 2.5);
}

TEST(ScopedSetting, ChangesInsideTheScopeAreUndoneToo) {
    int model = 3;
    {
        const ScopedSetting<int> guard(model);  // remembers only
        model = 7;
        model = 9;
    }
    EXPECT_EQ(model, 3);
    // Nested guards of one setting unwind in reverse order.
    {
        // inner remembers 4, the value set by outer, so it must end first.
        const ScopedSetting<int> outer(model, 4);
        {
            const ScopedSetting<int> inner(model, 5);
            EXPECT_EQ(model, 5);
        }
        EXPECT_EQ(model, 4);
    }
    EXPECT_EQ(model, 3);
}

TEST(ScopeGuards, CleanUpAlwaysOrOnlyOnFailure) {
    int always = 0;
    int on_failure = 0;
    {
        ScopeGuard a([&] { ++always; });
        FailureGuard f([&] { ++on_failure; });
    }
    EXPECT_EQ(always, 1);
    EXPECT_EQ(on_failure, 0);
    // Only on_failure distinguishes the two scopes: always rises in both.
    try {
        ScopeGuard a([&] { ++always; });
        FailureGuard f([&] { ++on_failure; });
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(always, 2);
    EXPECT_EQ(on_failure, 1);
}

}  // namespace
}  // namespace tavo
