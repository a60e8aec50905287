#include "core/spectrum_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/channels.h"
#include "core/text_file.h"
#include "platform/input_file.h"
#include "platform/paths.h"
#include "platform/result_file.h"

namespace tavo {

namespace {

// Attempts at a first row that may fail before reading gives up: lines of
// text between the header and the data are passed over this often.
constexpr int max_failed_first_rows = 999;
// Longest number token taken; a longer one does not parse.
constexpr std::size_t max_number_length = 64;

std::string trim(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

// Reads one character-wise pass over a line as the column reader needs it.
class LineCursor {
  public:
    LineCursor(std::istream& f, bool crlf) : f_(f), crlf_(crlf) {}

    // Reads up to and including the next tab or line end (or to the end of
    // the file). Returns false when the field ended at a line end or the end
    // of the file, so that the row lacks further columns.
    bool skip_field() {
        for (;;) {
            const int c = next();
            if (c == EOF) return false;
            if (c == '\t') return true;
            if (c == '\r' || c == '\n') {
                take_line_end(c);
                return false;
            }
        }
    }

    // Reads a number: blanks, tabs, line ends and other control characters
    // before it are skipped; it ends before the next blank or control
    // character. Returns false (value 0) when no number parses.
    bool read_number(double& value) {
        value = 0;
        int c = look();
        while (c != EOF && static_cast<unsigned char>(c) <= ' ') {
            next();
            c = look();
        }
        if (c == EOF) return false;
        line_done_ = false;
        std::string token;
        bool too_long = false;
        while ((c = look()) != EOF && static_cast<unsigned char>(c) > ' ') {
            next();
            if (token.size() < max_number_length)
                token.push_back(static_cast<char>(c));
            else
                too_long = true;
        }
        if (too_long || token.empty()) return false;
        const char* first = token.data();
        const char* last = token.data() + token.size();
        if (*first == '+') ++first;
        double parsed = 0;
        const auto [end, error] = std::from_chars(first, last, parsed);
        // A wavelength or value of inf or nan would poison the regridding.
        if (error != std::errc() || end != last || !std::isfinite(parsed)) return false;
        value = parsed;
        return true;
    }

    // Reads the rest of the current line, unless its line end was already read.
    void finish_line() {
        if (line_done_) return;
        for (;;) {
            const int c = next();
            if (c == EOF || c == '\n') return;
            if (c == '\r' && !crlf_) return;
        }
    }

    bool at_end() { return look() == EOF; }

  private:
    // Consumes a whole line end whose first character c was just read.
    void take_line_end(int c) {
        if (c == '\n') {
            line_done_ = true;
        } else if (crlf_) {
            // In a CR LF file the LF after the CR belongs to the same line end.
            if (look() == '\n') {
                next();
                line_done_ = true;
            }
        } else {
            line_done_ = true;
        }
    }

    // The stream's buffer is read directly: the stream's own get and peek
    // build a sentry for every character, which made reading the data files
    // a tenth of a single run. At the end both give EOF as the stream would.
    int next() { return f_.rdbuf()->sbumpc(); }
    int look() { return f_.rdbuf()->sgetc(); }

    std::istream& f_;
    bool crlf_;
    bool line_done_ = false;
};

// Turns every blank into a tab, then every pair of adjacent tabs into one tab
// in a single pass from the left (so three tabs become two).
std::string blanks_to_tabs(const std::string& text) {
    std::string tabs = text;
    std::replace(tabs.begin(), tabs.end(), ' ', '\t');
    std::string out;
    out.reserve(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i] == '\t' && i + 1 < tabs.size() && tabs[i + 1] == '\t') {
            out.push_back('\t');
            ++i;
        } else {
            out.push_back(tabs[i]);
        }
    }
    return out;
}

}  // namespace

std::string collapse_blanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
    return out;
}

std::string normalise_separators_text(std::istream& in, bool crlf, int header) {
    constexpr int max_lines = 10001;
    std::string out;
    std::string line;
    int lines_read = 0;
    for (int i = 0; i < header && in.peek() != EOF; ++i) {
        read_text_line(in, line, crlf);
        ++lines_read;
        out += line;
        out += "\r\n";
    }
    while (lines_read < max_lines && in.peek() != EOF) {
        read_text_line(in, line, crlf);
        ++lines_read;
        std::size_t start = 0;
        while (start < line.size() && line[start] == ' ') ++start;
        if (start == line.size()) continue;
        const std::string normalised = blanks_to_tabs(collapse_blanks(line.substr(start)));
        if (normalised.size() > 1) {
            out += normalised;
            out += "\r\n";
        }
    }
    return out;
}

bool normalise_separators(const std::string& source, const std::string& target, int header) {
    std::string content, reason;
    if (read_input_file(source, max_spectrum_file_bytes, content, reason) != InputStatus::opened) return false;
    std::istringstream in(content);
    const std::string text = normalise_separators_text(in, test_CRLF_text(content), header);
    std::string error;
    return replace_file_contents(target, text, error);
}

bool read_xy_columns(std::istream& f, bool crlf, int column_a, int column_b, double& value_a,
                     double& value_b) {
    const int lo = std::max(1, std::min(column_a, column_b));
    const int hi = std::max(lo, std::max(column_a, column_b));
    LineCursor cursor(f, crlf);
    double first = 0;
    double second = 0;
    bool complete = true;
    // A line end met while skipping fails the row; the skipping never goes
    // on into the next line.
    for (int i = 1; i < lo && complete; ++i) complete = cursor.skip_field();
    if (complete) complete = cursor.read_number(first);
    if (complete) {
        for (int i = lo; i < hi && complete; ++i) complete = cursor.skip_field();
        if (complete) {
            if (hi == lo)
                second = first;
            else
                complete = cursor.read_number(second);
        }
    }
    if (column_a <= column_b) {
        value_a = first;
        value_b = second;
    } else {
        value_a = second;
        value_b = first;
    }
    cursor.finish_line();
    return complete && !cursor.at_end();
}

namespace {

// The stream a spectrum file is read from: with tab_flag the file as it
// is, else its copy with normalised separators, written with CR LF; both
// held in memory. Only regular files of at most max_spectrum_file_bytes are
// read: a pipe would block, a device such as /dev/zero would never end;
// either counts as a file that cannot be opened, and nullptr is returned
// (missing_file_message then says what stands there). crlf is the line end
// to read with.
std::istream* open_spectrum_input(const std::string& path, bool tab_flag, int header,
                                  std::istringstream& input, bool& crlf) {
    crlf = true;
    std::string content, reason;
    if (read_input_file(path, max_spectrum_file_bytes, content, reason) != InputStatus::opened) return nullptr;
    const bool content_crlf = test_CRLF_text(content);
    if (tab_flag) {
        crlf = content_crlf;
        input.str(std::move(content));
        return &input;
    }
    std::istringstream source(std::move(content));
    input.str(normalise_separators_text(source, content_crlf, header));
    return &input;
}

// Reads the data rows into spec_x_read and spec.y from row 1 on, up to the
// first row that fails after a row was read (or max_failed_first_rows
// failures before), or up to max_channels - 1; returns the number of the row
// after the last one read (max_channels - 1 at the limit).
int read_spectrum_rows(State& s, Attr_spec& spec, std::istream& in, bool crlf, int x_column, int y_column) {
    spektrum& x_read = s.spectra.spec_x_read->y;
    int i = 1;
    int failed = 0;
    for (;;) {
        double x = 0;
        double y = 0;
        const bool ok = read_xy_columns(in, crlf, x_column, y_column, x, y);
        x_read[i] = x;
        spec.y[i] = y;
        if (ok) {
            ++i;
            if (i >= max_channels) return max_channels - 1;
        } else if (i > 1 || ++failed >= max_failed_first_rows) {
            return i;
        }
    }
}

}  // namespace

uint8_t read_spectrum_file(State& s, Attr_spec& spec, const std::string& file_name, int x_column,
                           int y_column, int header, int& row_count, bool tab_flag) {
    const std::string path = resolve_path(s.session.path_exe, trim(file_name));
    std::istringstream input;
    bool crlf = true;
    std::istream* in = open_spectrum_input(path, tab_flag, header, input, crlf);

    std::fill(spec.y.begin() + 1, spec.y.end(), 0.0);
    uint8_t status = spectrum_not_found;
    if (in != nullptr) {
        read_text_line(*in, spec.ParText, crlf);
        spec.sim = false;
        std::string skipped;
        for (int i = 1; i < header && in->peek() != EOF; ++i) read_text_line(*in, skipped, crlf);
        row_count = read_spectrum_rows(s, spec, *in, crlf, x_column, y_column);
        status = row_count < 3 ? spectrum_too_few_rows : spectrum_read;
    }
    calc_spectrum_average(s, spec);
    return status;
}

bool regrid_spectrum(const State& s, spektrum& values, int count) {
    count = std::min(count, max_channels);
    if (count < 1) return false;
    const int n = std::clamp(s.run.N_channels, 0, max_channels);
    std::array<double, max_channels + 1> grid;
    std::array<double, max_channels + 1> distance;
    grid.fill(empty_channel);
    distance.fill(0);
    const spektrum& x = s.spectra.spec_x_read->y;
    int lowest = max_channels + 1;
    int highest = 0;
    // The grid does not change while the rows are placed.
    const ChannelFinder finder(s.spectra.spec_lambda->y);
    for (int k = 1; k <= count; ++k) {
        double dist = 0;
        const int c = finder.nearest(x[k], dist);
        lowest = std::min(lowest, c);
        highest = std::max(highest, c);
        // Of equally close values the first one stays.
        if (grid[c] == empty_channel || distance[c] > dist) {
            grid[c] = values[k];
            distance[c] = dist;
        }
    }
    if (n >= 1) {
        if (grid[1] == empty_channel) grid[1] = values[1];
        if (grid[n] == empty_channel) grid[n] = values[count];
        const int middle = n / 2;
        for (int c = 2; c <= middle; ++c)
            if (grid[c] == empty_channel) grid[c] = grid[c - 1];
        for (int c = n - 1; c >= middle && c >= 1; --c)
            if (grid[c] == empty_channel) grid[c] = grid[c + 1];
        for (int c = 1; c <= n; ++c) values[c] = grid[c];
    }
    return lowest != highest;
}

bool all_channels_empty(const State& s, const spektrum& values) {
    const int n = std::clamp(s.run.N_channels, 0, max_channels);
    for (int c = 1; c <= n; ++c)
        if (values[c] != empty_channel) return false;
    return n > 0;
}

}  // namespace tavo
