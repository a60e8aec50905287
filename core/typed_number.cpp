#include "core/typed_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/rounding.h"
#include "platform/concatenate.h"

namespace tavo {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of text[first..] that is a number of the
// syntax, or 0 when none is.
size_t number_length(std::string_view text, size_t first) {
    size_t i = first;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent counts only with at least one digit; "1e" is the number 1
    // followed by a character that is not part of it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        size_t exponent_digits = 0;
        while (j < text.size() && is_digit(text[j])) ++j, ++exponent_digits;
        if (exponent_digits > 0) i = j;
    }
    return i - first;
}

// The number of the syntax in single precision, rounded once from its decimal
// text; nothing when its magnitude exceeds the largest single.
std::optional<float> to_single(std::string_view number) {
    // from_chars takes no "+" and no "5." with nothing after the point in
    // every library; both mean the same number without them.
    std::string plain(number);
    if (!plain.empty() && plain.front() == '+') plain.erase(0, 1);
    float v = 0;
    const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v,
                                           std::chars_format::general);
    if (ec == std::errc() && ptr == plain.data() + plain.size()) return v;
    // Out of range: an underflow is rounded to 0 or a subnormal by way of
    // double; an overflow is no single.
    double d = 0;
    const auto [dptr, dec] = std::from_chars(plain.data(), plain.data() + plain.size(), d,
                                             std::chars_format::general);
    if (dec == std::errc::result_out_of_range) {
        // Beyond double too: a negative exponent is an underflow to 0.
        const auto e = plain.find_first_of("eE");
        if (e != std::string::npos && e + 1 < plain.size() && plain[e + 1] == '-')
            return plain.front() == '-' ? -0.0f : 0.0f;
        return std::nullopt;
    }
    if (dec != std::errc() || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(d);
}

// True when the number of the text, read as value, is one the program can
// hold as typed: not a negative zero ("-0" would be shown and written as a
// sign without a value), and not a non-zero number that became 0 or lost
// digits to an underflow below the smallest normal number (1e-320 held as 0).
template <class Real>
bool representable(std::string_view number, Real value, Real smallest_normal) {
    if (value == 0) {
        if (std::signbit(value)) return false;
        const auto e = number.find_first_of("eE");
        for (char c : number.substr(0, e)) if (c >= '1' && c <= '9') return false;
        return true;
    }
    return std::fabs(value) >= smallest_normal;
}

}  // namespace

TypedNumber parse_typed_number(std::string_view text) {
    TypedNumber result;
    size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    const size_t length = number_length(text, first);
    if (length == 0) {
        result.error = static_cast<int32_t>(first + 1);
        return result;
    }
    const std::optional<float> value = to_single(text.substr(first, length));
    if (!value) {
        result.error = static_cast<int32_t>(first + 1);
        return result;
    }
    if (!representable(text.substr(first, length), *value, std::numeric_limits<float>::min())) {
        result.error = static_cast<int32_t>(first + 1);
        return result;
    }
    result.value = *value;
    result.error = first + length == text.size() ? 0 : static_cast<int32_t>(first + length + 1);
    return result;
}

std::optional<double> parse_typed_double(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    const size_t length = number_length(text, first);
    if (length == 0 || first + length != text.size()) return std::nullopt;
    std::string plain(text.substr(first, length));
    if (plain.front() == '+') plain.erase(0, 1);
    // "5." and "5.e3" mean 5 and 5e3; not every library reads the bare point.
    if (const auto point = plain.find('.');
        point != std::string::npos && (point + 1 == plain.size() || plain[point + 1] == 'e' || plain[point + 1] == 'E'))
        plain.erase(point, 1);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v, std::chars_format::general);
    // Beyond the double range either way (an overflow, or an underflow that
    // would hold the number as 0) it is no number the program can keep.
    if (ec == std::errc::result_out_of_range) return std::nullopt;
    if (ec != std::errc() || ptr != plain.data() + plain.size()) return std::nullopt;
    if (!representable(std::string_view(plain), v, std::numeric_limits<double>::min())) return std::nullopt;
    return v;
}

std::optional<int32_t> parse_typed_integer(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return std::nullopt;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - '0');
        // Beyond 2^31 no digit can bring it back into range.
        if (magnitude > int64_t{1} << 31) return std::nullopt;
    }
    // "-0" is no value a user means; it would be shown and saved as 0.
    if (negative && magnitude == 0) return std::nullopt;
    const int64_t v = negative ? -magnitude : magnitude;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<int64_t> typed_whole_number(double value, int64_t lo, int64_t hi) {
    const double whole = round_half_even(value);
    if (!(whole >= static_cast<double>(lo) && whole <= static_cast<double>(hi))) return std::nullopt;
    return static_cast<int64_t>(whole);
}

std::optional<int64_t> parse_typed_whole(std::string_view text, int64_t lo, int64_t hi) {
    const std::optional<double> v = parse_typed_double(text);
    return v ? typed_whole_number(*v, lo, hi) : std::nullopt;
}

std::string refused_number_reason(std::string_view text) {
    const std::string quoted = concatenate({"\"", text, "\""});
    if (text.find(',') != std::string_view::npos)
        return quoted + " is not a number: the decimal point is \".\".";
    return quoted + " is not a number that can be kept.";
}

std::string refused_whole_number_reason(std::string_view text, int64_t lo, int64_t hi) {
    const std::string comma = text.find(',') != std::string_view::npos ? " (the decimal point is \".\")" : "";
    return concatenate({"\"", text, "\" is not a whole number from ", std::to_string(lo), " to ", std::to_string(hi),
                        comma, "."});
}

}  // namespace tavo
