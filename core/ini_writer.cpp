#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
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

double numeric_value(const IniField& field) {
    return std::visit(
        [](const auto& p) -> double {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, std::monostate> || std::is_same_v<P, std::string*> ||
                          std::is_same_v<P, Fitparameters*>)
                return 0;
            else if constexpr (std::is_same_v<P, bool*>)
                return *p ? 1 : 0;
            else
                return static_cast<double>(*p);
        },
        field);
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

// What the reader makes of a value text on the line l, converted to the
// variable's type as the reader stores it; nothing when it cannot read it
// or when the text is more than one token.
std::optional<double> read_back(const IniLineSpec& l, const std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    if (first == text.size() || text.find(' ', first) != std::string::npos) return std::nullopt;
    IniTextReader in(text, "");
    try {
        switch (l.kind) {
            case IniKind::integer:
            case IniKind::byte_integer:
            case IniKind::short_integer:
            case IniKind::word_integer:
            case IniKind::flag: {
                int32_t v = 0;
                in.read_integer(v);
                in.raise_if_failed();
                if (l.kind == IniKind::byte_integer) return static_cast<uint8_t>(v);
                if (l.kind == IniKind::short_integer) return static_cast<int16_t>(static_cast<uint16_t>(v));
                if (l.kind == IniKind::word_integer) return static_cast<uint16_t>(v);
                if (l.kind == IniKind::flag) return v == 1 ? 1 : 0;
                return v;
            }
            case IniKind::real: {
                double v = 0;
                in.read_real(v);
                in.raise_if_failed();
                return v;
            }
            case IniKind::single: {
                float v = 0;
                in.read_single(v);
                in.raise_if_failed();
                return v;
            }
            default: return std::nullopt;
        }
    } catch (const IniFormatError&) {
        return std::nullopt;
    }
}

// True when the value read back is the value x as far as the line's format
// keeps it: whole numbers exactly, reals to the format's significant digits
// (and decimals), never 0 for a value that is not 0.
bool keeps_value(const IniLineSpec& l, double x, double back) {
    if (back == x) return true;
    if (l.kind != IniKind::real && l.kind != IniKind::single) return false;
    if (!std::isfinite(back) || back == 0 || x == 0) return false;
    const double slack = 1 + 1e-9;
    double tolerance = std::fabs(x) * 0.5 * std::pow(10.0, 1 - std::max(l.digits, 1)) * slack;
    if (l.write == IniWrite::fixed) tolerance = std::max(tolerance, 0.5 * std::pow(10.0, -l.decimals) * slack);
    return std::fabs(back - x) <= tolerance;
}

// The shortest text that reads back as x on the line l.
std::string exact_text(const IniLineSpec& l, double x) {
    if (l.kind == IniKind::single) {
        // The shortest single-precision text, unless the reader's double of it
        // lies beyond the single range (the largest single); then the double's.
        char buffer[40];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(x));
        const std::string text(buffer, result.ptr);
        const std::optional<double> back = read_back(l, text);
        if (back && *back == x) return text;
        return shortest_number(x);
    }
    if (l.kind == IniKind::real) return shortest_number(x);
    return std::to_string(static_cast<long long>(x));
}

// The value of a line as the writer puts it into the value field: in the
// line's format, unless the reader would read that text as another value
// (a whole number in an exponent form, a small number shown as 0, a number
// beyond the range of its type); then the shortest text that reads back.
std::string value_text(const IniLineSpec& l) {
    const double x = numeric_value(l.field);
    std::string text;
    switch (l.write) {
        case IniWrite::integer: text = std::to_string(static_cast<long long>(x)); break;
        case IniWrite::sig: text = format_significant(x, static_cast<uint8_t>(l.digits)); break;
        case IniWrite::fixed: text = format_fixed_precision(x, l.digits, l.decimals); break;
        case IniWrite::flag: return x == 1 ? "1" : "0";
        // Types above 9 do not exist; they are saved as the last type.
        case IniWrite::spec_type: return format_significant(x <= type_test ? x : type_test, 0);
        default: return {};
    }
    const std::optional<double> back = read_back(l, commas_to_points(text));
    if (!back || !keeps_value(l, x, *back)) return exact_text(l, x);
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

void write_INI_value(IniTextReader& tmpl, std::ostream& out, const std::string& value, int n) {
    std::string line = tmpl.read_line();
    if (line.size() > template_line_length) line.resize(template_line_length);
    const std::string v = commas_to_points(value);
    if (!v.empty()) {
        // The template's old value: the first token, when it starts within the value field.
        std::size_t token_begin = 0;
        while (token_begin < line.size() && line[token_begin] == ' ') ++token_begin;
        std::size_t token_end = token_begin;
        if (token_begin < value_field_length)
            while (token_end < line.size() && line[token_end] != ' ') ++token_end;
        if (v.size() <= value_field_length && line.size() >= value_field_length) {
            // The value overwrites the field; blanks follow up to column n and
            // over the rest of a longer old value, so that none of its digits survive.
            line.replace(0, v.size(), v);
            const std::size_t end =
                std::max(std::min(static_cast<std::size_t>(std::max(n, 0)), line.size()), token_end);
            for (std::size_t i = v.size(); i < end; ++i) line[i] = ' ';
        } else {
            // A value longer than the field, or a line too short for the field:
            // the whole value, then the description at its column or one blank
            // after the value.
            std::size_t description = token_end;
            while (description < line.size() && line[description] == ' ') ++description;
            std::string written = v;
            if (description < line.size()) {
                written.resize(std::max(v.size() + 1, description), ' ');
                written += line.substr(description);
            }
            line = written;
        }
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

void write_Fitparameters_line(IniTextReader& tmpl, std::ostream& out, const Fitparameters& p,
                              int column, uint8_t digits) {
    const std::string line = tmpl.read_line();
    std::string text;
    for (double v : {p.fw, p.default_, p.actual, p.min, p.max})
        text += right_aligned(format_significant(v, digits), parameter_value_width) + " ";
    text += separated_column(std::to_string(p.fit), parameter_flag_width);
    text += separated_column(std::to_string(p.sv), parameter_flag_width);
    text += "   ";
    const std::size_t from = static_cast<std::size_t>(std::max(column, 1) - 1);
    if (line.size() > from) text += line.substr(from);
    out << text << line_end;
}

std::string compose_INI_file(const State& s, const std::string& template_text,
                             const std::string& template_name) {
    // The layout holds pointers into s; the writer only reads through them.
    const std::vector<IniLineSpec> layout = ini_layout(const_cast<State&>(s));
    IniTextReader tmpl(template_text, template_name);
    std::ostringstream out;
    for (int line = 1; line <= ini_line_count; ++line) {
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
            case IniWrite::spec_type: write_INI_value(tmpl, out, value_text(l), l.column); break;
            case IniWrite::colour:
                write_INI_string(tmpl, out,
                                 right_aligned(colour_to_string(*std::get<TColor*>(l.field)),
                                               colour_field_width));
                break;
            case IniWrite::fit_step: {
                const std::size_t i = static_cast<std::size_t>(l.count);
                const double lo = l.shallow ? s.fit_tuning.fitsh_min[i] : s.fit_tuning.fit_min[i];
                const double hi = l.shallow ? s.fit_tuning.fitsh_max[i] : s.fit_tuning.fit_max[i];
                const int dl = l.shallow ? s.fit_tuning.fitsh_dL[i] : s.fit_tuning.fit_dL[i];
                const int iter = l.shallow ? s.fit_tuning.MaxItersh[i] : s.fit_tuning.MaxIter[i];
                write_INI_string(tmpl, out,
                                 nearest_integer(lo) + separated_column(nearest_integer(hi), 7) +
                                     separated_column(std::to_string(dl), 6) + separated_column(std::to_string(iter), 6));
                break;
            }
            case IniWrite::nearest: {
                const double* first = std::get<double*>(l.field);
                std::string text = nearest_integer(first[0]);
                for (int i = 1; i < l.count; ++i)
                    text += separated_column(nearest_integer(first[i]), 7);
                write_INI_string(tmpl, out, text);
                break;
            }
            case IniWrite::parameter:
                write_Fitparameters_line(tmpl, out, *std::get<Fitparameters*>(l.field), l.column,
                                         static_cast<uint8_t>(l.digits));
                break;
        }
    }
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

    // TAVO4.INI is never missing: the backup is a copy of it (complete under
    // its name too, written like the settings file itself), and the new
    // settings take the name in one rename. A save stopped at any point
    // leaves the old or the new settings file.
    // The new file is written first: when it cannot be, the backup stays too.
    std::string error;
    ReplacementFile new_settings;
    if (!new_settings.write(ini, content, error))
        throw IniWriteError("Cannot write settings file " + ini + ": " + error);
    if (have_ini && !replace_file_contents(bak, text, error))
        throw IniWriteError("Cannot write the backup " + bak + " of settings file " + ini + ": " + error);
    if (!new_settings.commit(error)) throw IniWriteError("Cannot write settings file " + ini + ": " + error);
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
