#include "core/spectrum_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "core/channels.h"
#include "core/text_file.h"
#include "platform/input_file.h"
#include "platform/paths.h"
#include "platform/result_file.h"

namespace tavo {

namespace {

// Why a column of a row could not be read.
enum class TokenFault {
    none,
    missing,       // the line (or the file) ends before the column
    word,          // text that does not begin like a number
    broken,        // begins like a number but does not parse
    comma,         // a number with a comma where its decimal point belongs
    not_finite,    // nan, inf, infinity
    out_of_range,  // a number beyond the range of doubles, such as 1e400
};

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

// Starts like a number: a digit, or a sign or point before one.
bool starts_like_number(const std::string& token) {
    std::size_t k = 0;
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) ++k;
    if (k < token.size() && token[k] == '.') ++k;
    return k < token.size() && token[k] >= '0' && token[k] <= '9';
}

// Why a token is not a number, for the message of a damaged row.
TokenFault classify_bad_token(const std::string& token, std::errc error, bool parsed_whole) {
    if (error == std::errc::result_out_of_range) return TokenFault::out_of_range;
    // nan, inf and infinity parse, but as values that no spectrum can hold.
    if (error == std::errc() && parsed_whole) return TokenFault::not_finite;
    if (starts_like_number(token)) {
        std::string with_point = token;
        std::replace(with_point.begin(), with_point.end(), ',', '.');
        double ignored = 0;
        const char* first = with_point.data() + (with_point[0] == '+' ? 1 : 0);
        const char* last = with_point.data() + with_point.size();
        const auto [end, comma_error] = std::from_chars(first, last, ignored);
        if (with_point != token && comma_error == std::errc() && end == last) return TokenFault::comma;
        return TokenFault::broken;
    }
    return TokenFault::word;
}

// Reads one character-wise pass over a line as the column reader needs it,
// counting the characters it takes from the stream in position.
class LineCursor {
  public:
    LineCursor(std::istream& f, bool crlf, std::size_t& position) : f_(f), crlf_(crlf), position_(position) {}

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
        fault_ = TokenFault::missing;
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
        if (too_long) {
            fault_ = TokenFault::broken;
            return false;
        }
        const char* first = token.data();
        const char* last = token.data() + token.size();
        if (*first == '+') ++first;
        double parsed = 0;
        const auto [end, error] = std::from_chars(first, last, parsed);
        // A wavelength or value of inf or nan would poison the regridding.
        if (error != std::errc() || end != last || !std::isfinite(parsed)) {
            fault_ = classify_bad_token(token, error, end == last);
            return false;
        }
        fault_ = TokenFault::none;
        value = parsed;
        return true;
    }

    // Why the last read_number failed (none after a number).
    TokenFault fault() const { return fault_; }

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
    int next() {
        const int c = f_.rdbuf()->sbumpc();
        if (c != EOF) ++position_;
        return c;
    }
    int look() { return f_.rdbuf()->sgetc(); }

    std::istream& f_;
    bool crlf_;
    std::size_t& position_;
    bool line_done_ = false;
    TokenFault fault_ = TokenFault::none;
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

std::string normalise_separators_text(std::istream& in, bool crlf, int header, std::vector<int>* source_lines) {
    constexpr int max_lines = 10001;
    std::string out;
    std::string line;
    int lines_read = 0;
    for (int i = 0; i < header && in.peek() != EOF; ++i) {
        read_text_line(in, line, crlf);
        ++lines_read;
        out += line;
        out += "\r\n";
        if (source_lines) source_lines->push_back(lines_read);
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
            if (source_lines) source_lines->push_back(lines_read);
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

namespace {

// One attempt at a row of read_xy_columns and why it failed.
struct RowAttempt {
    bool complete = true;      // both columns read
    bool at_end = false;       // the file ended with this row
    bool first_number = false;  // the leftmost of the two columns held a number
    TokenFault fault = TokenFault::none;  // why a column was not read
    int fault_column = 0;      // the column that was not read
    std::size_t fault_position = 0;  // characters taken from the stream when the row failed
};

RowAttempt read_row(std::istream& f, bool crlf, int column_a, int column_b, double& value_a, double& value_b,
                    std::size_t& position) {
    const int lo = std::max(1, std::min(column_a, column_b));
    const int hi = std::max(lo, std::max(column_a, column_b));
    LineCursor cursor(f, crlf, position);
    RowAttempt row;
    double first = 0;
    double second = 0;
    const auto fail = [&](TokenFault fault, int column) {
        row.complete = false;
        row.fault = fault;
        row.fault_column = column;
        row.fault_position = position;
    };
    // A line end met while skipping fails the row; the skipping never goes
    // on into the next line.
    for (int i = 1; i < lo && row.complete; ++i)
        if (!cursor.skip_field()) fail(TokenFault::missing, lo);
    if (row.complete) {
        if (cursor.read_number(first))
            row.first_number = true;
        else
            fail(cursor.fault(), lo);
    }
    if (row.complete) {
        for (int i = lo; i < hi && row.complete; ++i)
            if (!cursor.skip_field()) fail(TokenFault::missing, hi);
        if (row.complete) {
            if (hi == lo)
                second = first;
            else if (!cursor.read_number(second))
                fail(cursor.fault(), hi);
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
    row.at_end = cursor.at_end();
    return row;
}

}  // namespace

bool read_xy_columns(std::istream& f, bool crlf, int column_a, int column_b, double& value_a,
                     double& value_b) {
    std::size_t position = 0;
    const RowAttempt row = read_row(f, crlf, column_a, column_b, value_a, value_b, position);
    return row.complete && !row.at_end;
}

namespace {

// The stream a spectrum file is read from: with tab_flag the file itself,
// else its copy with normalised separators, written with CR LF, together
// with the file's line number of every copied line, so that a message can
// name the line of the file itself; both held in memory.
struct SpectrumInput {
    std::istringstream file;
    std::istringstream normalised;
    std::vector<int> source_lines;  // empty when the file is read directly
    bool crlf = true;               // the line end of the file itself
    std::istream* in = nullptr;     // the stream the rows are read from
    bool read_crlf = true;          // the line end of that stream
};

// Opens the input of a spectrum file. Only regular files of at most
// max_spectrum_file_bytes are read: a pipe would block, a device such as
// /dev/zero would never end; either counts as a file that cannot be opened,
// and in stays nullptr (missing_file_message then says what stands there).
void open_spectrum_input(const std::string& path, bool tab_flag, int header, SpectrumInput& input) {
    std::string content, reason;
    if (read_input_file(path, max_spectrum_file_bytes, content, reason) != InputStatus::opened) return;
    input.crlf = test_CRLF_text(content);
    input.file.str(std::move(content));
    if (tab_flag) {
        input.in = &input.file;
        input.read_crlf = input.crlf;
        return;
    }
    input.normalised.str(normalise_separators_text(input.file, input.crlf, header, &input.source_lines));
    input.in = &input.normalised;
    input.read_crlf = true;
}

// The number (from 1) and the text of the line of in that holds the
// character at offset, read again from the start of the stream.
std::pair<int, std::string> line_at(std::istream& in, bool crlf, std::size_t offset) {
    in.clear();
    in.seekg(0);
    std::string line;
    int number = 0;
    while (in.peek() != EOF) {
        read_text_line(in, line, crlf);
        ++number;
        const std::streamoff end = in.tellg();
        if (end < 0 || static_cast<std::size_t>(end) > offset) break;
    }
    return {number, line};
}

// The line of the file itself, from 1, and its text.
std::string file_line_text(SpectrumInput& input, int line) {
    input.file.clear();
    input.file.seekg(0);
    std::string text;
    for (int i = 1; i <= line && input.file.peek() != EOF; ++i) read_text_line(input.file, text, input.crlf);
    return text;
}

// "line N "TEXT": reason" of the row of the input that failed after its
// reading had taken `taken` characters of the stream the rows are read from;
// the last character taken (a token's or the line end's) is on that row.
std::string damaged_row(SpectrumInput& input, std::size_t taken, const std::string& reason) {
    auto [line, text] = line_at(*input.in, input.read_crlf, taken > 0 ? taken - 1 : 0);
    if (input.in == &input.normalised) {
        line = line >= 1 && line <= static_cast<int>(input.source_lines.size())
                   ? input.source_lines[static_cast<std::size_t>(line) - 1]
                   : line;
        text = file_line_text(input, line);
    }
    // A row of a binary file may be long: its beginning shows where it is.
    constexpr std::size_t longest_text = 80;
    if (text.size() > longest_text) text = text.substr(0, longest_text) + "...";
    return "line " + std::to_string(line) + " \"" + text + "\": " + reason;
}

// Why a column was not a number, as a message says it.
std::string fault_text(TokenFault fault, int column) {
    switch (fault) {
        case TokenFault::missing:
            return "no column " + std::to_string(column);
        case TokenFault::comma:
            return "comma as decimal point";
        case TokenFault::not_finite:
            return "not a finite number in column " + std::to_string(column);
        case TokenFault::out_of_range:
            return "a number out of range in column " + std::to_string(column);
        case TokenFault::word:
        case TokenFault::broken:
        case TokenFault::none:
            break;
    }
    return "not a number in column " + std::to_string(column);
}

// A token that was meant as a number, even though it is none.
bool number_like(TokenFault fault) {
    return fault == TokenFault::broken || fault == TokenFault::comma || fault == TokenFault::not_finite ||
           fault == TokenFault::out_of_range;
}

// Where reading the rows ended, and what is wrong with the file when the
// rows cannot be used: a row that is not data where data stand.
struct RowsRead {
    int count = 0;
    bool damaged = false;
    std::string problem;
};

// True when a complete row of the two columns follows in the rest of in.
bool data_rows_follow(std::istream& in, bool crlf, int x_column, int y_column, std::size_t position) {
    while (in.rdbuf()->sgetc() != EOF) {
        double x = 0;
        double y = 0;
        if (read_row(in, crlf, x_column, y_column, x, y, position).complete) return true;
    }
    return false;
}

// Reads the data rows into spec_x_read and spec.y from row 1 on, up to the
// first row that fails after a row was read (or max_failed_first_rows
// failures before), or up to max_channels - 1; the count is the number of
// the row after the last one read (max_channels - 1 at the limit). The row
// at which reading stops ends the data when it is text and no data follow
// it (a footer, or the file's end); a row that begins with a number but
// lacks its value, a value that is not a finite number, or any row that is
// not data while data follow it, damages the file. So does, before the
// first row, a row that begins with a number and whose value is not one.
RowsRead read_spectrum_rows(State& s, Attr_spec& spec, SpectrumInput& input, int x_column, int y_column) {
    std::istream& in = *input.in;
    const bool crlf = input.read_crlf;
    spektrum& x_read = s.spectra.spec_x_read->y;
    // Offsets count from the start of the stream, caption and header included.
    const std::streamoff data_start = in.tellg();
    std::size_t position = data_start < 0 ? 0 : static_cast<std::size_t>(data_start);
    RowsRead rows;
    rows.count = 1;
    int failed = 0;
    bool comma_seen = false;
    std::size_t comma_position = 0;
    const auto refuse = [&](std::size_t offset, const std::string& reason) {
        rows.damaged = true;
        rows.problem = damaged_row(input, offset, reason);
        return rows;
    };
    for (;;) {
        double x = 0;
        double y = 0;
        const RowAttempt row = read_row(in, crlf, x_column, y_column, x, y, position);
        x_read[rows.count] = x;
        spec.y[rows.count] = y;
        if (row.complete && !row.at_end) {
            ++rows.count;
            if (rows.count >= max_channels) {
                rows.count = max_channels - 1;
                return rows;
            }
            continue;
        }
        if (rows.count == 1) {
            // Lines before the data are passed over, unless a row of data is
            // plainly meant: a wavelength whose value is damaged.
            if (!row.complete && row.first_number && row.fault != TokenFault::missing)
                return refuse(row.fault_position, fault_text(row.fault, row.fault_column));
            if (row.fault == TokenFault::comma && !comma_seen) {
                comma_seen = true;
                comma_position = row.fault_position;
            }
            if (++failed < max_failed_first_rows) continue;
            // Numbers with commas throughout leave no row at all.
            if (comma_seen) return refuse(comma_position, fault_text(TokenFault::comma, 0));
            return rows;
        }
        if (row.complete) return rows;  // the file's last row
        if (row.first_number || number_like(row.fault))
            return refuse(row.fault_position, fault_text(row.fault, row.fault_column));
        if (!row.at_end && data_rows_follow(in, crlf, x_column, y_column, position))
            return refuse(row.fault_position, "not a row of numbers, and data rows follow it");
        return rows;
    }
}

}  // namespace

uint8_t read_spectrum_file(State& s, Attr_spec& spec, const std::string& file_name, int x_column,
                           int y_column, int header, int& row_count, bool tab_flag) {
    SpectrumProblem problem;
    return read_spectrum_file(s, spec, file_name, x_column, y_column, header, row_count, tab_flag, problem);
}

uint8_t read_spectrum_file(State& s, Attr_spec& spec, const std::string& file_name, int x_column,
                           int y_column, int header, int& row_count, bool tab_flag, SpectrumProblem& problem) {
    const std::string path = resolve_path(s.session.path_exe, trim(file_name));
    SpectrumInput input;
    open_spectrum_input(path, tab_flag, header, input);
    problem = {};

    std::fill(spec.y.begin() + 1, spec.y.end(), 0.0);
    uint8_t status = spectrum_not_found;
    if (input.in != nullptr) {
        std::istream& in = *input.in;
        const bool empty = in.peek() == EOF;
        read_text_line(in, spec.ParText, input.read_crlf);
        spec.sim = false;
        std::string skipped;
        int lines = empty ? 0 : 1;
        for (int i = 1; i < header && in.peek() != EOF; ++i, ++lines) read_text_line(in, skipped, input.read_crlf);
        const bool header_beyond_file = header > 1 && in.peek() == EOF;
        const RowsRead rows = read_spectrum_rows(s, spec, input, x_column, y_column);
        row_count = rows.count;
        status = row_count < 3 || rows.damaged ? spectrum_too_few_rows : spectrum_read;
        if (empty) {
            problem.reason = "the file is empty";
        } else if (header_beyond_file) {
            problem.reason = "fewer rows than header lines (the file has " + std::to_string(lines) +
                             (lines == 1 ? " line" : " lines") + ", Header is " + std::to_string(header) + ")";
            problem.damaged = true;
        } else if (rows.damaged) {
            problem.reason = rows.problem;
            problem.damaged = true;
        } else if (status == spectrum_too_few_rows) {
            problem.reason = "fewer than three rows of numbers in columns " + std::to_string(x_column) + " and " +
                             std::to_string(y_column);
        }
    }
    calc_spectrum_average(s, spec);
    return status;
}

std::string spectrum_read_error(const std::string& file_name, const SpectrumProblem& problem) {
    return "ERROR reading file " + file_name + (problem.reason.empty() ? "" : ": " + problem.reason);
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
