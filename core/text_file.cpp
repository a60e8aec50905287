#include "core/text_file.h"

#include <fstream>

namespace tavo {

bool test_CRLF(const std::string& file_name) {
    std::ifstream f(file_name, std::ios::binary);
    if (!f) return false;
    int count = 0;
    int c = 0;
    while (count < max_text_line && (c = f.get()) != EOF) {
        ++count;
        if (c == '\r') return f.get() == '\n';
        if (c == '\n') return false;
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
    while (count < max_text_line && (c = f.get()) != EOF) {
        ++count;
        if (c == '\r' || c == '\n') return;
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace tavo
