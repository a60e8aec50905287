#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <type_traits>
#include <utility>

#include "core/ini_file.h"
#include "core/ini_layout.h"
#include "core/input_spectra.h"
#include "core/number_format.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace tavo {

namespace {

// Longest token of an integer and of a real line.
constexpr std::size_t integer_token_length = 32;
constexpr std::size_t real_token_length = 64;
// Characters of a colour line that hold the colour.
constexpr std::size_t colour_field_length = 9;

// Blanks and control characters separate tokens.
bool is_separator(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool parse_int32(const std::string& token, int32_t& value) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    int32_t v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v, 10);
    if (ec != std::errc() || ptr != last) return false;
    value = v;
    return true;
}

// A decimal real with "." as point and an optional exponent; no "inf" or "nan".
bool parse_double(const std::string& token, double& value) {
    for (char c : token)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return false;
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr != last) return false;
    value = v;
    return true;
}

struct ColourName {
    const char* name;
    TColor value;
};

// Standard colour identifiers in the order in which a colour is named; the
// first match wins, so clSilver and clGray name 0xC0C0C0 and 0x808080.
constexpr std::array<ColourName, 24> colour_names{{
    {"clBlack", 0x000000},     {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080},     {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},      {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},       {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},      {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},     {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},     {"clMedGray", 0xA4A0A0},    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000}, {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},
}};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string trim_blanks(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return std::string(text.substr(first, last - first));
}

// Creates the last level of an output directory named by the settings file.
void ensure_directory(const State& s, const std::string& directory) {
    if (directory.empty()) return;
    std::string path = resolve_path(s.session.path_exe, directory);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!create_last_directory_level(path)) throw IniDirectoryError(path);
}

// Reads one line of the layout into its variable.
void read_line_value(IniTextReader& in, State& s, const IniLineSpec& l) {
    switch (l.kind) {
        case IniKind::skipped: in.skip_line(); return;
        case IniKind::string: *std::get<std::string*>(l.field) = in.read_line(); return;
        case IniKind::integer:
        case IniKind::byte_integer:
        case IniKind::short_integer:
        case IniKind::word_integer:
        case IniKind::flag:
        case IniKind::real:
        case IniKind::single:
        case IniKind::fit_step:
        case IniKind::reals:
            // The numbers of the line in order, each in the type it is kept in.
            for (const IniNumber& n : ini_numbers(s, l)) read_ini_number(in, n);
            in.skip_line();
            return;
        case IniKind::colour: {
            const int line = in.line_number();
            const std::string text =
                trim_blanks(std::string_view(in.read_line()).substr(0, colour_field_length));
            TColor colour = 0;
            if (!string_to_colour(text, colour)) {
                in.raise_if_failed();  // an earlier malformed number is the first fault
                throw IniFormatError(in.file_name(), line, text, "colour");
            }
            *std::get<TColor*>(l.field) = colour;
            return;
        }
        case IniKind::parameter:
            read_Fitparameters_line(in, *std::get<Fitparameters*>(l.field));
            in.raise_if_failed();
            return;
    }
}

// The model computes with fw (forward runs) and actual (fits) and keeps its
// parameters within min and max everywhere else (the edits and the fit clamp
// to them); a record whose values lie outside its own bounds can give
// non-finite spectra (WV = -1, n = 1e30), so it is refused where it is read.
void check_parameter_bounds(const IniTextReader& in, int line, const Fitparameters& p) {
    const auto inside = [&](double v) { return v >= p.min && v <= p.max; };
    for (const auto& [value, field] : {std::pair{p.fw, "forward value"}, std::pair{p.actual, "start value"}})
        if (!inside(value))
            throw IniRangeError(in.file_name(), line,
                                std::string(field) + " " + shortest_number(value) +
                                    " outside the parameter's minimum " + shortest_number(p.min) +
                                    " and maximum " + shortest_number(p.max));
}

// Batch values are handed to the model in single precision: a value beyond
// its range has no single-precision value to become.
void check_single_range(const IniTextReader& in, int line, double v) {
    if (std::fabs(v) > std::numeric_limits<float>::max())
        throw IniRangeError(in.file_name(), line,
                            "batch value " + shortest_number(v) + " beyond single precision (" +
                                shortest_number(std::numeric_limits<float>::max()) + ")");
}

}  // namespace

int count_ini_lines(const std::string& text) {
    const auto breaks = std::count(text.begin(), text.end(), '\n');
    const bool open_last_line = !text.empty() && text.back() != '\n';
    return static_cast<int>(breaks) + (open_last_line ? 1 : 0);
}

IniTruncatedError::IniTruncatedError(const std::string& file, int last_line)
    : std::runtime_error("Settings file " + file + " ends after line " + std::to_string(last_line) +
                         ", before its last line " + std::to_string(ini_line_count) +
                         ": the file is incomplete"),
      last_line_(last_line) {}

IniNotTextError::IniNotTextError(const std::string& file, int line, unsigned char byte)
    : std::runtime_error([&] {
          static const char* const hex = "0123456789ABCDEF";
          return "Settings file " + file + " is not a text file: byte 0x" + hex[byte >> 4] + hex[byte & 15] +
                 " in line " + std::to_string(line);
      }()),
      line_(line) {}

IniRangeError::IniRangeError(const std::string& file, int line, const std::string& what_value)
    : std::runtime_error("Invalid value in line " + std::to_string(line) + " of settings file " +
                         file + ": " + what_value),
      line_(line) {}

IniFormatError::IniFormatError(const std::string& file, int line, const std::string& value,
                               const std::string& what_kind)
    : std::runtime_error("Invalid " + what_kind + " \"" + value + "\" in line " +
                         std::to_string(line) + " of settings file " + file),
      line_(line) {}

IniTextReader::IniTextReader(std::string text, std::string file_name)
    : text_(std::move(text)), file_name_(std::move(file_name)) {}

std::string IniTextReader::read_line() {
    const std::size_t end = text_.find('\n', pos_);
    std::string line;
    if (end == std::string::npos) {
        line = text_.substr(pos_);
        pos_ = text_.size();
    } else {
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++line_;
    }
    // Only LF ends a line; a CR directly before it belongs to the line end.
    if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string IniTextReader::next_token(std::size_t max_length) {
    while (pos_ < text_.size() && is_separator(text_[pos_])) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && pos_ - start < max_length && !is_separator(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
}

void IniTextReader::mark_failed(const std::string& token, const char* what_kind) {
    if (failed_) return;
    failed_ = true;
    failed_line_ = line_;
    failed_token_ = token;
    failed_kind_ = what_kind;
}

void IniTextReader::read_integer(int32_t& value) {
    const std::string token = next_token(integer_token_length);
    if (token.empty()) {
        value = 0;  // past the end of the text
        return;
    }
    if (!parse_int32(token, value)) mark_failed(token, "integer");
}

void IniTextReader::read_real(double& value) {
    const std::string token = next_token(real_token_length);
    if (token.empty()) {
        value = 0;
        return;
    }
    if (!parse_double(token, value)) mark_failed(token, "number");
}

void IniTextReader::read_single(float& value) {
    const std::string token = next_token(real_token_length);
    if (token.empty()) {
        value = 0;
        return;
    }
    double v = 0;
    // A value beyond the single-precision range has no float to go to.
    if (!parse_double(token, v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        mark_failed(token, "number");
        return;
    }
    value = static_cast<float>(v);
}

void IniTextReader::raise_if_failed() const {
    if (failed_) throw IniFormatError(file_name_, failed_line_, failed_token_, failed_kind_);
}

void read_ini_number(IniTextReader& in, const IniNumber& n) {
    std::visit(
        [&](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, double>) {
                in.read_real(*p);
            } else if constexpr (std::is_same_v<T, float>) {
                in.read_single(*p);
            } else if constexpr (std::is_same_v<T, bool>) {
                int32_t v = *p ? 1 : 0;  // the previous value stays when the token is malformed
                in.read_integer(v);
                *p = v == 1;
            } else if constexpr (std::is_same_v<T, int32_t>) {
                in.read_integer(*p);
            } else {
                // Byte, short and word integers keep the low bits of the 32-bit value.
                int32_t v = *p;
                in.read_integer(v);
                *p = static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint32_t>(v)));
            }
        },
        n);
}

void read_Fitparameters_line(IniTextReader& in, Fitparameters& p) {
    in.read_real(p.fw);
    in.read_real(p.default_);
    in.read_real(p.actual);
    in.read_real(p.min);
    in.read_real(p.max);
    int32_t fit = p.fit;
    int32_t sv = p.sv;
    in.read_integer(fit);
    in.read_integer(sv);
    p.fit = static_cast<uint8_t>(fit);
    p.sv = static_cast<uint8_t>(sv);
    in.skip_line();
}

bool string_to_colour(std::string_view text, TColor& colour) {
    for (const ColourName& c : colour_names)
        if (equal_ignoring_case(text, c.name)) {
            colour = c.value;
            return true;
        }
    std::string_view digits = text;
    int base = 10;
    bool negative = false;
    if (!digits.empty() && digits.front() == '$') {
        digits.remove_prefix(1);
        base = 16;
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    } else if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return false;
    uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return false;
    // A colour is a 32-bit value: hexadecimal up to $FFFFFFFF, decimal within the signed range.
    if (base == 16 ? v > 0xFFFFFFFFull : v > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return false;
    colour = static_cast<TColor>(negative ? (0x100000000ull - v) : v);
    return true;
}

std::string colour_to_string(TColor colour) {
    for (std::size_t i = 0; i < 22; ++i)  // the named colours, without the aliases
        if (colour_names[i].value == colour) return colour_names[i].name;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "$";
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(hex[(colour >> shift) & 0xF]);
    return out;
}

bool read_settings_text(const std::string& path, std::string& text, bool& read_ok) {
    std::string reason;
    return read_settings_text(path, text, read_ok, reason);
}

bool read_settings_text(const std::string& path, std::string& text, bool& read_ok, std::string& reason) {
    // A settings file has 477 short lines; one larger than max_settings_file_bytes is none.
    read_ok = true;
    return read_input_file(path, max_settings_file_bytes, text, reason) == InputStatus::opened;
}

bool read_INI_file(State& s, const std::vector<std::string>& args) {
    std::string path;
    if (args.empty()) {
        path = join_path(s.session.path_exe, ini_file_name);
        s.run.flag_cmdline_INI = false;
    } else {
        // A name given on the command line passes a 200-character buffer; the
        // command line cuts it as given, before it is made absolute (a deep
        // current directory does not shorten a short name).
        path = args.front();
        s.run.flag_cmdline_INI = true;
    }
    const std::string native = resolve_path(s.session.path_exe, path);

    std::string text;
    bool read_ok = true;
    std::string reason;
    if (!read_settings_text(native, text, read_ok, reason)) {
        s.run.INI_status = 1;
        if (path_exists(native)) throw IniFileRefused(native, reason);
        throw IniFileNotFound(path);
    }
    s.run.INI_status = 0;
    // A file cut short (a failed copy, a full disk) would read its missing
    // lines as zeros and run with them; the files this program writes and
    // ships always have every line.
    // Random or binary bytes are no settings file, however many lines they hold.
    int line_of_byte = 1;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n') ++line_of_byte;
        if (b < ' ' && b != '\t' && b != '\r' && b != '\n') throw IniNotTextError(path, line_of_byte, b);
    }
    read_INI_text(s, std::move(text), path, ini_layout(s));
    for (int i = 1; i <= max_curves; ++i) s.run.curve_colors[static_cast<std::size_t>(i)] = 0xFF0000;
    if (!read_ok) {
        s.run.INI_status = 2;
        return false;
    }
    return true;
}

int complete_ini_text(std::string& text, const std::vector<IniLineSpec>& layout) {
    const int lines = count_ini_lines(text);
    const int last = static_cast<int>(layout.size()) - 1;
    for (int line = lines + 1; line <= last; ++line)
        if (layout[static_cast<std::size_t>(line)].added_line == nullptr) return line;
    if (lines < last && !text.empty() && text.back() != '\n') text += "\r\n";
    for (int line = lines + 1; line <= last; ++line) {
        text += layout[static_cast<std::size_t>(line)].added_line;
        text += "\r\n";
    }
    return 0;
}

void read_INI_text(State& s, std::string text, const std::string& path, const std::vector<IniLineSpec>& layout) {
    if (complete_ini_text(text, layout) != 0) throw IniTruncatedError(path, count_ini_lines(text));
    IniTextReader in(std::move(text), path);
    const int last = static_cast<int>(layout.size()) - 1;
    for (int line = 1; line <= last; ++line) {
        const IniLineSpec& spec = layout[static_cast<std::size_t>(line)];
        read_line_value(in, s, spec);
        if (spec.kind == IniKind::parameter)
            check_parameter_bounds(in, line, *std::get<Fitparameters*>(spec.field));
        if (spec.single_range) check_single_range(in, line, *std::get<double*>(spec.field));
        if (line == 209)
            ensure_directory(s, directory_part(s.directories.mask_ldBatch.substr(0, ini_path_limit)));
        if (line == 212) ensure_directory(s, s.directories.dir_svFwd);
        if (line == 213) ensure_directory(s, s.directories.dir_svInv);
        if (line == 214) ensure_directory(s, s.directories.dir_svFit);
        if (line == 362) {
            s.run.sun_earth_dist_factor = sun_earth_distance_factor(s.model_options.day);
        }
    }
}

}  // namespace tavo
