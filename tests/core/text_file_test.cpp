/*
 * Checks how the end of the first line in a file is classified and how a stream is then split into
 * lines, either at LF or character by character at CR or LF. Files are needed only for test_CRLF;
 * the line reader is fed from strings through all_lines. Both the classification and the
 * character-wise reader have a limit of 10001 characters, tested from both sides.
 */
#include "core/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace tavo {
namespace {

// Binary mode keeps CR and LF exactly as given. The stream is a temporary, so the file is flushed
// and closed before the path is returned. A repeated name overwrites the earlier file.
std::string write_temp(const std::string& name, const std::string& content) {
    const auto path = std::filesystem::path(::testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

TEST(TestCRLF, FirstLineEnding) {
    struct Case {
        const char* content;
        bool crlf;
    };
    // Only the first line end counts, and a CR not followed by LF already settles the answer as
    // false.
    const Case cases[] = {{"abc\r\ndef\n", true}, {"abc\ndef\r\n", false}, {"abc\rdef\r\n", false},
                          {"abc", false},          {"", false},              {"\r\n", true}};
    for (const Case& c : cases)
        EXPECT_EQ(test_CRLF(write_temp("crlf_case.txt", c.content)), c.crlf) << c.content;
    // A file that cannot be opened gives false as well.
    EXPECT_FALSE(test_CRLF("/nonexistent/dir/file.txt"));
    // Beyond 10001 characters without a line end the answer is false.
    EXPECT_FALSE(test_CRLF(write_temp("crlf_long.txt", std::string(10001, 'x') + "\r\n")));
    // With 10000 characters in front, the CR is character 10001 and still within the limit.
    EXPECT_TRUE(test_CRLF(write_temp("crlf_long.txt", std::string(10000, 'x') + "\r\n")));
}

// Peeking before each read means that a final line end adds no empty line: "a\nb\n" gives two
// lines. The loop ends only if each call of read_text_line consumes something.
std::vector<std::string> all_lines(const std::string& content, bool crlf) {
    std::istringstream in(content);
    std::vector<std::string> lines;
    std::string line;
    while (in.peek() != EOF) {
        read_text_line(in, line, crlf);
        lines.push_back(line);
    }
    return lines;
}

TEST(ReadTextLine, LineEndsOfBothReaders) {
    using V = std::vector<std::string>;
    EXPECT_EQ(all_lines("a\r\nb\r\nc", true), (V{"a", "b", "c"}));
    EXPECT_EQ(all_lines("a\nb\n", true), (V{"a", "b"}));
    EXPECT_EQ(all_lines("a\rb\nc", true), (V{"a\rb", "c"}));  // a bare CR stays in the line
    EXPECT_EQ(all_lines("a\rb\rc", false), (V{"a", "b", "c"}));
    EXPECT_EQ(all_lines("a\nb\n", false), (V{"a", "b"}));
    // CR LF read character-wise gives an empty line after each line.
    EXPECT_EQ(all_lines("a\r\nb", false), (V{"a", "", "b"}));
    // The character-wise reader stops after 10001 characters.
    const auto long_lines = all_lines(std::string(10005, 'x'), false);
    // The 10005 characters split into 10001 and 4: the rest stays in the stream for the next call.
    ASSERT_EQ(long_lines.size(), 2u);
    EXPECT_EQ(long_lines[0].size(), 10001u);
    EXPECT_EQ(long_lines[1].size(), 4u);
}

}  // namespace
}  // namespace tavo
