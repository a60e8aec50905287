/*
 * Checks the path helpers: splitting and joining names, creating a directory, and finding the
 * program's own. Both slash and backslash count as separators on input.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavo {
namespace {

TEST(Paths, NamePartsAndJoining) {
    EXPECT_EQ(file_name_part("a\\b/c.txt"), "c.txt");
    EXPECT_EQ(file_name_part("c.txt"), "c.txt");
    EXPECT_EQ(file_name_part("dir/"), "");
    // The directory part keeps its last separator and the original backslashes; only join_path and
    // resolve_path turn them into slashes.
    EXPECT_EQ(directory_part("a\\b/c.txt"), "a\\b/");
    EXPECT_EQ(directory_part("c.txt"), "");
    EXPECT_EQ(join_path("/opt/tavo/", "data\\E0.txt"), "/opt/tavo/data/E0.txt");
    EXPECT_EQ(join_path("/opt/tavo", "/x"), "/opt/tavo/x");
    EXPECT_EQ(join_path("/", "x"), "/x");
    // An empty base adds no slash, which would make the relative name absolute.
    EXPECT_EQ(join_path("", "x"), "x");
    EXPECT_EQ(resolve_path("/opt/tavo/", "results\\run1"), "/opt/tavo/results/run1");
    EXPECT_EQ(resolve_path("/opt/tavo/", "/abs/run1"), "/abs/run1");
    EXPECT_EQ(resolve_path("/opt/tavo/", "\\abs\\run1"), "/abs/run1");
}

TEST(Paths, CreatesOnlyTheLastLevel) {
    const auto base = std::filesystem::path(::testing::TempDir()) / "tavo_paths_test";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    EXPECT_TRUE(create_last_directory_level((base / "one").string()));
    EXPECT_TRUE(directory_exists((base / "one").string()));
    // A directory that already exists counts as success, also with a trailing slash.
    EXPECT_TRUE(create_last_directory_level((base / "one").string() + "/"));
    // A missing parent makes the call fail and is not created on the way.
    EXPECT_FALSE(create_last_directory_level((base / "missing" / "two").string()));
    EXPECT_FALSE(directory_exists((base / "missing").string()));
    std::filesystem::remove_all(base);
}

TEST(Paths, ExecutableDirectoryEndsWithSeparator) {
    const std::string dir = executable_directory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(directory_exists(dir));
}

}  // namespace
}  // namespace tavo
