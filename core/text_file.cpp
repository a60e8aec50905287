/*
 * Detects from the first line whether a text ends its lines with CR LF, then reads lines by that
 * rule. read_text_line detects nothing itself; it relies on its crlf argument, which either test
 * can supply.
 */
#include "core/text_file.h"

#include <unistd.h>

#include <algorithm>

#include <cerrno>

#include "platform/input_file.h"

namespace tavo {

bool test_CRLF(const std::string& file_name) {
    // Only the first line is looked at, so a file of any size may be tested;
    // anything but a regular file is not opened for it.
    InputFile f = open_input_file(file_name, unlimited_input_bytes);
    if (!f.is_open()) return false;
    // One character beyond the scan limit, so that a CR at the last scanned position, index 10000,
    // still has its LF in the buffer.
    std::string start(static_cast<std::size_t>(max_text_line) + 1, '\0');
    std::size_t done = 0;
    while (done < start.size()) {
        const ssize_t n = ::read(f.descriptor(), start.data() + done, start.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    start.resize(done);
    return test_CRLF_text(start);
}

bool test_CRLF_text(const std::string& text) {
    const std::size_t end = std::min(text.size(), static_cast<std::size_t>(max_text_line));
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n';
        if (text[i] == '\n') return false;
    }
    return false;
}

void read_text_line(std::istream& f, std::string& line, bool crlf) {
    line.clear();
    if (crlf) {
        std::getline(f, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return;
    }
    int count = 0;
    int c = 0;
    // The limit is tested before get(), so cutting a long line loses no character; the next call
    // continues with the rest.
    while (count < max_text_line && (c = f.get()) != EOF) {
        ++count;
        if (c == '\r' || c == '\n') return;
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace tavo
