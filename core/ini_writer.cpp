#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <type_traits>
#include <vector>

#include "core/ini_file.h"
#include "core/ini_layout.h"
#include "core/number_format.h"
#include "platform/paths.h"
#include "platform/result_file.h"

namespace tavo {

namespace {

// Longest value written into a value field, and the template line buffer.
constexpr std::size_t value_field_length = 7;
constexpr std::size_t template_line_length = 255;
// Widths of the numbers and of the two flags of a parameter line.
constexpr std::size_t parameter_value_width = 8;
constexpr std::size_t parameter_flag_width = 3;
// Width of the colour field.
constexpr std::size_t colour_field_width = 9;
constexpr const char* line_end = "\r\n";

std::string commas_to_points(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

std::string right_aligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Right-aligned in width, and always after a blank, so that a number wider
// than its column stays a token of its own.
std::string separated_column(const std::string& text, std::size_t width) {
    return text.size() >= width ? " " + text : right_aligned(text, width);
}

// Nearest integer with an exact half going to the even neighbour (412.5 -> 412).
std::string nearest_integer(double x) {
    if (!std::isfinite(x)) return format_significant(x, 0);
    const double r = std::nearbyint(x);  // the default rounding mode rounds ties to even
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::fixed, 0);
    std::string out(buffer, result.ptr);
    return out == "-0" ? "0" : out;
}

// Exact decimal expansion of a non-negative finite double:
// value = 0.digits * 10^exponent, no leading or trailing zeros; empty digits for 0.
struct DecimalValue {
    std::string digits;
    int exponent = 0;
};

DecimalValue exact_decimal(double a) {
    // 1074 decimals hold every binary fraction of a double exactly.
    std::vector<char> buffer(1500);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), a,
                                      std::chars_format::fixed, 1074);
    DecimalValue v;
    int integer_digits = 0;
    bool after_point = false;
    for (const char* c = buffer.data(); c != result.ptr; ++c) {
        if (*c == '.') {
            after_point = true;
            continue;
        }
        if (!after_point) ++integer_digits;
        v.digits.push_back(*c);
    }
    v.exponent = integer_digits;
    std::size_t leading = 0;
    while (leading < v.digits.size() && v.digits[leading] == '0') ++leading;
    v.digits.erase(0, leading);
    v.exponent -= static_cast<int>(leading);
    while (!v.digits.empty() && v.digits.back() == '0') v.digits.pop_back();
    if (v.digits.empty()) v.exponent = 0;
    return v;
}

// Keeps the first `keep` significant digits, rounding halves away from zero.
void round_decimal(DecimalValue& v, int keep) {
    if (keep < 0) {
        v = {};
        return;
    }
    if (static_cast<std::size_t>(keep) >= v.digits.size()) return;
    const bool up = v.digits[static_cast<std::size_t>(keep)] >= '5';
    v.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && v.digits[static_cast<std::size_t>(i)] == '9') {
            v.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++v.digits[static_cast<std::size_t>(i)];
        } else {
            v.digits.insert(v.digits.begin(), '1');
            ++v.exponent;
        }
    }
    while (!v.digits.empty() && v.digits.back() == '0') v.digits.pop_back();
    if (v.digits.empty()) v.exponent = 0;
}

char digit_at(const DecimalValue& v, int i) {
    return (i >= 0 && static_cast<std::size_t>(i) < v.digits.size())
               ? v.digits[static_cast<std::size_t>(i)]
               : '0';
}

bool is_separator(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// True when the reader, taking text as the only token of a line into a
// number of n's type, stores exactly the value that n holds (a single as that
// single, a double as that double, a whole number as that whole number).
bool reads_back(const IniNumber& n, const std::string& text) {
    if (std::all_of(text.begin(), text.end(), is_separator)) return false;
    return std::visit(
        [&](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            IniTextReader in(text, "");
            T v{};
            read_ini_number(in, &v);
            try {
                in.raise_if_failed();
            } catch (const IniFormatError&) {
                return false;
            }
            // A token longer than the reader takes is read as two.
            const std::string rest = in.read_line();
            return std::all_of(rest.begin(), rest.end(), is_separator) && v == *p;
        },
        n);
}

// The shortest text from which the reader stores exactly the value n holds.
std::string shortest_text(const IniNumber& n) {
    return std::visit(
        [&](auto* p) -> std::string {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, double>) {
                return shortest_number(*p);
            } else if constexpr (std::is_same_v<T, float>) {
                // The shortest single-precision text, unless the reader's double of it
                // lies beyond the single range (the largest single) or rounds to
                // another single; then the shortest text of the double it is.
                char buffer[40];
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, *p);
                const std::string text(buffer, result.ptr);
                return reads_back(n, text) ? text : shortest_number(static_cast<double>(*p));
            } else if constexpr (std::is_same_v<T, bool>) {
                return *p ? "1" : "0";
            } else {
                return std::to_string(*p);
            }
        },
        n);
}

// The format's text of a number when the reader stores exactly the value n
// holds from it, else the shortest text that it does: no tolerance, so a
// value is never saved as its neighbour (4405 with three digits is 4405,
// not 4.41E+3, which reads back 4410).
std::string exact_text(const IniNumber& n, const std::string& formatted) {
    return reads_back(n, formatted) ? formatted : shortest_text(n);
}

// Of a double that is not a number of the State (a field of a record passed as const).
std::string exact_text(double x, const std::string& formatted) {
    return exact_text(IniNumber{&x}, formatted);
}

double as_double(const IniNumber& n) {
    return std::visit([](auto* p) { return static_cast<double>(*p); }, n);
}

// The value of a line as the writer puts it into the value field: in the
// line's format when the reader reads that text as the value held, else the
// shortest text that it reads as that value.
std::string value_text(const IniLineSpec& l, const IniNumber& n) {
    const double x = as_double(n);
    std::string text;
    switch (l.write) {
        case IniWrite::integer: text = shortest_text(n); break;
        case IniWrite::sig: text = format_significant(x, static_cast<uint8_t>(l.digits)); break;
        case IniWrite::fixed: text = format_fixed_precision(x, l.digits, l.decimals); break;
        case IniWrite::flag: return x == 1 ? "1" : "0";
        // A number beyond the last type names none; it is saved as the last type.
        case IniWrite::spec_type: {
            const double last = static_cast<double>(last_spectrum_type);
            return format_significant(x <= last ? x : last, 0);
        }
        default: return {};
    }
    text = exact_text(n, text);
    // A text too long for the value field loses the zeros that end its
    // fraction, as far as it needs to fit (-0.37000 is written -0.3700).
    if (text.size() > value_field_length && text.find_first_of("eE") == std::string::npos) {
        const std::size_t point = text.find_first_of(".,");
        while (point != std::string::npos && text.size() > value_field_length && text.back() == '0')
            text.pop_back();
        if (!text.empty() && (text.back() == '.' || text.back() == ',')) text.pop_back();
    }
    return text;
}

// The numbers of a fit step or nearest-integer line, as nearest integers
// where these read back as the value, each after at least one blank.
std::string numbers_text(const IniLineSpec& l, const std::vector<IniNumber>& ns) {
    std::string text;
    for (std::size_t i = 0; i < ns.size(); ++i) {
        // Whole numbers (fit_dL, MaxIter) are written as they are.
        const std::string t = std::holds_alternative<double*>(ns[i])
                                  ? exact_text(ns[i], nearest_integer(as_double(ns[i])))
                                  : shortest_text(ns[i]);
        // The first number unaligned; a fit step's maximum right-aligned in 7,
        // its stride and iterations in 6; further wavelengths in 7 each.
        const std::size_t width = i == 0 ? 0 : (l.kind == IniKind::fit_step && i >= 2 ? 6 : 7);
        text += i == 0 ? t : separated_column(t, width);
    }
    return text;
}

// write_INI_string for a line whose first `tokens` tokens are its numbers:
// the text over the start of the template line, as write_INI_string puts it,
// when a blank follows the text and the text ends before the description;
// else (an old value longer than the new one, or a text that reaches the
// description) the old values are blanked and the description follows at its
// column, or one blank after the text when the text reaches that column.
void write_INI_numbers(IniTextReader& tmpl, std::ostream& out, const std::string& text,
                       std::size_t tokens) {
    const std::string line = tmpl.read_line();
    std::size_t description = 0;
    for (std::size_t t = 0; t < tokens; ++t) {
        while (description < line.size() && is_separator(line[description])) ++description;
        while (description < line.size() && !is_separator(line[description])) ++description;
    }
    while (description < line.size() && is_separator(line[description])) ++description;

    std::string written = line;
    if (written.size() < text.size()) written.resize(text.size(), ' ');
    written.replace(0, text.size(), text);
    const bool joined = written.size() > text.size() && !is_separator(written[text.size()]);
    const bool over_description = description < line.size() && text.size() >= description;
    if (joined || over_description) {
        written = text;
        if (description < line.size()) {
            written.resize(std::max(text.size() + 1, description), ' ');
            written += line.substr(description);
        }
    }
    out << written << line_end;
}

// A colour string of at most the 9 characters that the reader takes: the
// identifier where one exists and fits, else "$" and eight hexadecimal
// digits; right-aligned in the field.
std::string colour_field(TColor colour) {
    std::string text = colour_to_string(colour);
    if (text.size() > colour_field_width) {
        static constexpr char hex[] = "0123456789ABCDEF";
        text = "$";
        for (int shift = 28; shift >= 0; shift -= 4) text.push_back(hex[(colour >> shift) & 0xF]);
    }
    return right_aligned(text, colour_field_width);
}

std::string read_whole_file(const std::string& path, bool& ok) {
    std::string text;
    bool read_ok = false;
    ok = read_settings_text(path, text, read_ok) && read_ok;
    return text;
}

}  // namespace

std::string format_fixed_precision(double x, int precision, int decimals) {
    if (!std::isfinite(x)) return format_significant(x, 3);
    precision = std::max(precision, 1);
    decimals = std::max(decimals, 0);
    DecimalValue v = exact_decimal(std::fabs(x));
    round_decimal(v, std::min(precision, v.exponent + decimals));
    const bool negative = x < 0 && !v.digits.empty();
    std::string out = negative ? "-" : "";
    if (v.exponent > precision) {
        // Too many integer digits for the precision: exponent form d.ddE+n.
        DecimalValue m = exact_decimal(std::fabs(x));
        round_decimal(m, precision);
        out.push_back(m.digits.empty() ? '0' : m.digits[0]);
        if (m.digits.size() > 1) {
            out += '.';
            out.append(m.digits, 1, std::string::npos);
        }
        out += "E+" + std::to_string(m.exponent - 1);
        return out;
    }
    if (v.exponent <= 0) {
        out.push_back('0');
    } else {
        for (int i = 0; i < v.exponent; ++i) out.push_back(digit_at(v, i));
    }
    if (decimals > 0) {
        out.push_back('.');
        for (int i = 0; i < decimals; ++i) out.push_back(digit_at(v, v.exponent + i));
    }
    return out;
}

namespace {

// The end of the template's old value: the first token, when it starts
// within the value field; else where the blanks before it end.
std::size_t old_value_end(const std::string& line) {
    std::size_t token_begin = 0;
    while (token_begin < line.size() && line[token_begin] == ' ') ++token_begin;
    std::size_t token_end = token_begin;
    if (token_begin < value_field_length)
        while (token_end < line.size() && line[token_end] != ' ') ++token_end;
    return token_end;
}

// The value v written over the field of line; blanks follow up to column n
// and over the rest of a longer old value (ending at token_end), so that none
// of its digits survive. False, line unchanged, when v is longer than the
// field, the line is too short for it, or the value would run into a
// description that starts within the field.
bool overwrite_value_field(std::string& line, const std::string& v, int n, std::size_t token_end) {
    if (v.size() > value_field_length || line.size() < value_field_length) return false;
    std::string over = line;
    over.replace(0, v.size(), v);
    const std::size_t end = std::max(std::min(static_cast<std::size_t>(std::max(n, 0)), over.size()), token_end);
    for (std::size_t i = v.size(); i < end; ++i) over[i] = ' ';
    if (over.size() != v.size() && !is_separator(over[v.size()])) return false;
    line = over;
    return true;
}

// The whole value v, then the description of line at its column or one
// blank after the value.
std::string value_before_description(const std::string& line, const std::string& v, std::size_t token_end) {
    std::size_t description = token_end;
    while (description < line.size() && line[description] == ' ') ++description;
    std::string written = v;
    if (description < line.size()) {
        written.resize(std::max(v.size() + 1, description), ' ');
        written += line.substr(description);
    }
    return written;
}

}  // namespace

void write_INI_value(IniTextReader& tmpl, std::ostream& out, const std::string& value, int n) {
    std::string line = tmpl.read_line();
    if (line.size() > template_line_length) line.resize(template_line_length);
    const std::string v = commas_to_points(value);
    if (!v.empty()) {
        const std::size_t token_end = old_value_end(line);
        if (!overwrite_value_field(line, v, n, token_end)) line = value_before_description(line, v, token_end);
    }
    out << line << line_end;
}

void write_INI_string(IniTextReader& tmpl, std::ostream& out, const std::string& text) {
    std::string line = tmpl.read_line();
    const std::string t = commas_to_points(text);
    // A template line shorter than the text grows to hold it.
    if (line.size() < t.size()) line.resize(t.size(), ' ');
    line.replace(0, t.size(), t);
    out << line << line_end;
}

void write_INI_line(IniTextReader& tmpl, std::ostream& out, const std::string& text) {
    tmpl.skip_line();
    out << commas_to_points(text) << line_end;
}

namespace {

// The description of a parameter line: the text from column `from` on, as
// the layout places it. A line that an earlier save wrote with values wider
// than their columns has its seven fields reaching past that place; there
// the description follows the three blanks after the seventh field, so that
// every save keeps it as it was instead of taking the fields' end into it.
std::string parameter_description(const std::string& line, std::size_t from) {
    constexpr int fields = 7;
    constexpr std::size_t gap = 3;
    std::size_t end = 0;
    for (int i = 0; i < fields; ++i) {
        const std::size_t start = line.find_first_not_of(' ', end);
        if (start == std::string::npos) return line.size() > from ? line.substr(from) : std::string();
        end = std::min(line.find(' ', start), line.size());
    }
    if (end + gap > from) return line.size() > end + gap ? line.substr(end + gap) : std::string();
    return line.size() > from ? line.substr(from) : std::string();
}

}  // namespace

void write_Fitparameters_line(IniTextReader& tmpl, std::ostream& out, const Fitparameters& p,
                              int column, uint8_t digits) {
    const std::string line = tmpl.read_line();
    std::string text;
    for (double v : {p.fw, p.default_, p.actual, p.min, p.max})
        text += right_aligned(exact_text(v, format_significant(v, digits)), parameter_value_width) +
                " ";
    text += separated_column(std::to_string(p.fit), parameter_flag_width);
    text += separated_column(std::to_string(p.sv), parameter_flag_width);
    text += "   ";
    text += parameter_description(line, static_cast<std::size_t>(std::max(column, 1) - 1));
    out << text << line_end;
}

std::string compose_INI_file(const State& s, const std::string& template_text,
                             const std::string& template_name) {
    // The layout holds pointers into s; the writer only reads through them.
    return compose_INI_text(s, template_text, template_name, ini_layout(const_cast<State&>(s)));
}

std::string compose_INI_text(const State& s, std::string template_text, const std::string& template_name,
                             const std::vector<IniLineSpec>& layout) {
    State& state = const_cast<State&>(s);
    // A template written before a line was added gets the line; one cut short
    // keeps its lines as they are (the settings file reader refuses it).
    complete_ini_text(template_text, layout);
    IniTextReader tmpl(template_text, template_name);
    std::ostringstream out;
    const int last = static_cast<int>(layout.size()) - 1;
    for (int line = 1; line <= last; ++line) {
        const IniLineSpec& l = layout[static_cast<std::size_t>(line)];
        switch (l.write) {
            case IniWrite::copy: write_INI_value(tmpl, out, "", 0); break;
            case IniWrite::version:
                tmpl.skip_line();
                out << "TAVO4.EXE " << s.session.version_text << line_end;
                break;
            case IniWrite::raw:
                tmpl.skip_line();
                out << *std::get<std::string*>(l.field) << line_end;
                break;
            case IniWrite::line: write_INI_line(tmpl, out, *std::get<std::string*>(l.field)); break;
            case IniWrite::integer:
            case IniWrite::sig:
            case IniWrite::fixed:
            case IniWrite::flag:
            case IniWrite::spec_type:
                write_INI_value(tmpl, out, value_text(l, ini_numbers(state, l).front()), l.column);
                break;
            case IniWrite::colour:
                write_INI_string(tmpl, out, colour_field(*std::get<TColor*>(l.field)));
                break;
            case IniWrite::fit_step:
            case IniWrite::nearest: {
                const std::vector<IniNumber> numbers = ini_numbers(state, l);
                write_INI_numbers(tmpl, out, numbers_text(l, numbers), numbers.size());
                break;
            }
            case IniWrite::parameter:
                write_Fitparameters_line(tmpl, out, *std::get<Fitparameters*>(l.field), l.column,
                                         static_cast<uint8_t>(l.digits));
                break;
        }
    }
    // Lines that a later version of the program added stay as they are.
    for (int line = last + 1; line <= count_ini_lines(template_text); ++line) out << tmpl.read_line() << line_end;
    return out.str();
}

void write_INI_file(const State& s, const std::string& template_path, const std::string& new_path) {
    const std::string from = resolve_path(s.session.path_exe, template_path);
    const std::string to = resolve_path(s.session.path_exe, new_path);
    bool ok = false;
    const std::string text = read_whole_file(from, ok);
    if (!ok) throw IniWriteError("Cannot read settings file " + from);
    const std::string content = compose_INI_file(s, text, from);
    // The new file takes the target's name only when it is complete, so a
    // failed write never leaves a truncated settings file behind.
    std::string error;
    if (!replace_file_contents(to, content, error)) throw IniWriteError("Cannot write settings file " + to + ": " + error);
}

void save_INI_file(const State& s) {
    const std::string ini = resolve_path(s.session.path_exe, ini_file_name);
    const std::string bak = ini + ".bak";
    // Without a settings file the backup copy from an earlier save serves as template.
    const bool have_ini = file_exists(ini);
    bool ok = false;
    const std::string text = read_whole_file(have_ini ? ini : bak, ok);
    if (!ok) throw IniWriteError("Cannot read settings file " + ini);
    const std::string content = compose_INI_file(s, text, have_ini ? ini : bak);

    replace_settings_file(ini, content, have_ini ? &text : nullptr, settings_file_target(ini));
}

std::string settings_file_target(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (!error) return target.string();
    const std::string why = error.message();
    throw IniWriteError("Cannot save settings file " + path + ": it is a link to " +
                        std::filesystem::read_symlink(path, error).string() + ", which cannot be reached (" + why + ")");
}

void replace_settings_file(const std::string& path, const std::string& content, const std::string* old_text,
                           const std::string& target) {
    // The file is never missing: the backup is a copy of the old one
    // (complete under its name too, written like the settings file itself),
    // and the new settings take the name in one rename. A write stopped at
    // any point leaves the old or the new file. The new file is written
    // first: when it cannot be, the backup stays too.
    const std::string bak = path + ".bak";
    std::string error;
    ReplacementFile new_settings;
    if (!new_settings.write(target.empty() ? path : target, content, error))
        throw IniWriteError("Cannot write settings file " + path + ": " + error);
    if (old_text && !replace_file_contents(bak, *old_text, error))
        throw IniWriteError("Cannot write the backup " + bak + " of settings file " + path + ": " + error);
    if (!new_settings.commit(error)) throw IniWriteError("Cannot write settings file " + path + ": " + error);
}

void mark_version_64bit(State& s) {
    const std::string from = " - ";
    const std::string to = " (64bit) - ";
    std::string& v = s.session.version_text;
    for (std::size_t pos = v.find(from); pos != std::string::npos;
         pos = v.find(from, pos + to.size()))
        v.replace(pos, from.size(), to);
}

}  // namespace tavo
