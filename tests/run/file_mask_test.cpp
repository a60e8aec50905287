// File masks: wildcard matching and the sorted snapshot of matching files.

#include <gtest/gtest.h>

#include <filesystem>

#include "run/file_mask.h"
#include "tests/core/temp_dir.h"

namespace tavo {
namespace {

// Checks wildcard_match as a pure table of pattern, name and expected result, and matching_files
// against real entries in a temporary folder that each test creates for itself.
struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(WildcardMatch, TableOfPatterns) {
    const MatchCase cases[] = {
        {"*.fwd", "B001.fwd", true},   {"*.fwd", "B001.FWD", true},  {"*.fwd", "B001.inv", false},
        {"*.fwd", ".fwd", true},       {"*.fwd", "fwd", false},      {"*", "", true},
        {"*", "anything.txt", true},   {"B??.fwd", "B01.fwd", true}, {"B??.fwd", "B1.fwd", false},
        {"B??.fwd", "B001.fwd", false}, {"*a*b*", "xxaxxbxx", true}, {"*a*b*", "xxbxxaxx", false},
        {"meas.txt", "MEAS.TXT", true}, {"a*", "ba", false},         {"*.txt", "a.txt.bak", false},
        {"**.txt", "a.txt", true},     {"?", "", false}};
    for (const MatchCase& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(MatchingFiles, IsASortedListOfRegularFiles) {
    testing_support::TempDir dir;
    for (const char* name : {"c.txt", "a.txt", "B.TXT", "b.inv"}) dir.write(name, "x\r\n");
    std::filesystem::create_directories(dir.path("d.txt"));  // a directory that matches
    // Names sort case-sensitively although they match without regard to case: 'B' (66) comes
    // before 'a' (97).
    EXPECT_EQ(matching_files(dir.path(""), "*.txt"),
              (std::vector<std::string>{"B.TXT", "a.txt", "c.txt"}));
}

TEST(MatchingFiles, MissingDirectoryGivesNoFiles) {
    testing_support::TempDir dir;
    // A missing folder counts as empty, whereas an existing path that is no folder throws.
    EXPECT_TRUE(matching_files(dir.path("absent"), "*").empty());
}

// A folder that cannot be read is reported, not taken for one without matches.
TEST(MatchingFiles, UnreadableDirectoryIsReportedByName) {
    testing_support::TempDir dir;
    // A regular file in the folder's place forces the read error without changing permissions.
    dir.write("plain.txt", "a file, not a folder");
    try {
        matching_files(dir.path("plain.txt"), "*");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The compared text ends at the bracket, leaving the detail after it free to vary.
        EXPECT_NE(std::string(e.what()).find("Cannot read the folder " + dir.path("plain.txt") + " of the file mask ("),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace tavo
