#pragma once
// Line reading shared by every reader of settings, measurement and data files,
// so that files with CR LF, bare LF or bare CR line ends read correctly.

#include <istream>
#include <string>

namespace tavo {

// Longest line, in characters, that the character-wise reader collects.
inline constexpr int max_text_line = 10001;

// True when the first line of the named file ends with CR followed by LF.
// Reads at most 10001 characters; false when the file cannot be opened.
bool test_CRLF(const std::string& file_name);
// The same test on text already read: true when its first line ends with CR LF.
bool test_CRLF_text(const std::string& text);

// Reads the next line into line. With crlf true a line ends at LF (a CR just
// before it is dropped, a bare CR stays in the line); with crlf false it ends
// at the first CR or LF, or after 10001 characters. The stream should be
// opened in binary mode.
void read_text_line(std::istream& f, std::string& line, bool crlf);

}  // namespace tavo
