/*
 * Checks that concatenate joins its pieces in order, whether literals, strings or views, and that
 * empty pieces add nothing.
 */
#include "platform/concatenate.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tavo {
namespace {

TEST(Concatenate, ThePiecesInTheirOrder) {
    using namespace std::string_view_literals;
    const std::string pid = "4711";
    struct Case {
        std::string text;
        // The view carries its own length, so the expected text with NULs is compared whole; a
        // plain char pointer would end at the first one.
        std::string_view expected;
    };
    const Case cases[] = {
        {concatenate({}), ""},
        {concatenate({"", ""}), ""},
        {concatenate({"abc"}), "abc"},
        {concatenate({"", "a", "", "bc", ""}), "abc"},
        {concatenate({".", pid, ".tmp"}), ".4711.tmp"},
        {concatenate({"\"", "1,5", "\" is not a whole number from ", "-3", " to ", "12", "", "."}),
         "\"1,5\" is not a whole number from -3 to 12."},
        // A NUL inside a piece is a character like any other.
        {concatenate({"a\0b"sv, "\0"sv}), "a\0b\0"sv},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.expected;
}

}  // namespace
}  // namespace tavo
