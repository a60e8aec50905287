#include "core/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

// Rounding rule. "Halves away from zero" is applied to the exact value of the binary double,
// not to the shortest decimal that reads back as it: 2.675 is stored as 2.67499999999999982...
// and rounds to 2.67, while 0.125 and 2.5 are exact halves and round to 0.13 and 3. Rounding the
// stored value is what keeps the strings identical to those in existing settings files and result
// tables. The exact expansion comes from std::to_chars with exactly as many decimals as the binary
// fraction has, so no rounding happens inside to_chars and no locale is consulted; rounding is
// then done on the digit string.

namespace tavo {

namespace {

// Longest exact fixed-point text of a finite double: 309 digits for the largest value,
// "0." and 1074 decimals for the smallest subnormal one.
constexpr std::size_t exact_text_capacity = 1100;

// Exact decimal expansion of a non-negative finite double: value = 0.d1 d2 d3 ... * 10^point.
struct DecimalDigits {
    std::array<char, exact_text_capacity> digit{};  // significant digits, no leading zeros
    int32_t count = 0;                              // digits in use; 0 for the value zero
    int32_t point = 1;

    // Digit at position i (0 = first significant digit); zero outside the stored digits.
    char at(int64_t i) const {
        return (i >= 0 && i < count) ? digit[static_cast<std::size_t>(i)] : '0';
    }
};

// Number of decimals of the exact decimal expansion of the non-negative finite a: a binary
// fraction whose lowest set bit is 2^-j has exactly j decimals.
int32_t exact_decimal_count(double a) {
    if (a == 0.0) return 0;
    int binary_exponent = 0;
    const double fraction = std::frexp(a, &binary_exponent);  // a = fraction * 2^binary_exponent
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int32_t lowest_bit = binary_exponent - 53 + std::countr_zero(mantissa);
    return lowest_bit < 0 ? -lowest_bit : 0;
}

DecimalDigits exact_decimal(double a) {
    DecimalDigits value;
    char* const begin = value.digit.data();
    const auto result = std::to_chars(begin, begin + value.digit.size(), a,
                                      std::chars_format::fixed, exact_decimal_count(a));
    // The capacity covers every finite double, so to_chars cannot run out of room.
    const char* const end = result.ptr;

    // Compact in place: drop the point and the leading zeros, remembering where the point was.
    int32_t integer_digits = 0;
    int32_t leading_zeros = 0;
    bool after_point = false;
    for (const char* c = begin; c != end; ++c) {
        if (*c == '.') {
            after_point = true;
            continue;
        }
        if (!after_point) ++integer_digits;
        if (value.count == 0 && *c == '0') {
            ++leading_zeros;
            continue;
        }
        value.digit[static_cast<std::size_t>(value.count++)] = *c;
    }
    value.point = value.count == 0 ? 1 : integer_digits - leading_zeros;
    return value;
}

// Keeps the first `keep` significant digits, rounding halves away from zero. The expansion is
// exact, so the dropped part is at least one half exactly when its first digit is 5 or more.
void round_to_digits(DecimalDigits& value, int64_t keep) {
    if (keep >= value.count) return;
    if (keep < 0) {  // the dropped part starts with a zero: less than one half of the last place
        value.count = 0;
        return;
    }
    const auto kept = static_cast<int32_t>(keep);
    const bool round_up = value.digit[static_cast<std::size_t>(kept)] >= '5';
    value.count = kept;
    if (!round_up) return;
    for (int32_t i = kept - 1; i >= 0; --i) {
        char& d = value.digit[static_cast<std::size_t>(i)];
        if (d != '9') {
            ++d;
            return;
        }
        d = '0';
    }
    // All kept digits were nines (or none was kept): the value becomes one unit of a higher place.
    value.digit[0] = '1';
    value.count = 1;
    ++value.point;
}

// Text of a NaN or an infinity, spelled as std::to_chars writes it so std::from_chars reads it
// back.
std::string non_finite_text(double x) {
    if (std::isnan(x)) return "nan";
    return x < 0 ? "-inf" : "inf";
}

std::string pad_left(std::string text, int32_t width) {
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

}  // namespace

int32_t order_of_magnitude(double x) {
    if (std::isnan(x)) return 0;
    double a = std::fabs(x);
    if (a == 0.0) a = 1.0;
    if (std::isinf(a)) return std::numeric_limits<int32_t>::max();
    // The quotient of natural logarithms is deliberately not corrected at exact powers of ten
    // (ln(1000)/ln(10) is just below 3), so that the chosen form matches the established strings.
    const double quotient = std::log(a) / std::log(10.0);
    const double order = a >= 1.0 ? quotient : quotient - 1.0;
    return static_cast<int32_t>(order);  // truncation toward zero; |order| < 326 for finite a
}

std::string format_fixed(double x, int32_t width, int32_t decimals) {
    if (!std::isfinite(x)) return pad_left(non_finite_text(x), width);
    decimals = std::max(decimals, 0);
    DecimalDigits value = exact_decimal(std::fabs(x));
    round_to_digits(value, int64_t{value.point} + decimals);

    const int32_t integer_digits = std::max(value.point, 1);
    std::string text;
    text.reserve(static_cast<std::size_t>(1 + integer_digits + 1) +
                 static_cast<std::size_t>(decimals));
    if (x < 0) text += '-';
    if (value.point <= 0) {
        text += '0';
    } else {
        for (int32_t i = 0; i < value.point; ++i) text += value.at(i);
    }
    if (decimals > 0) {
        text += '.';
        for (int32_t j = 0; j < decimals; ++j) text += value.at(int64_t{value.point} + j);
    }
    return pad_left(std::move(text), width);
}

std::string format_exponent(double x, int32_t width) {
    width = std::max(width, 10);
    if (!std::isfinite(x)) return pad_left(non_finite_text(x), width);
    const int32_t significant = width - 8;
    DecimalDigits value = exact_decimal(std::fabs(x));
    round_to_digits(value, significant);
    const int32_t exponent = value.count == 0 ? 0 : value.point - 1;
    const int32_t magnitude = exponent < 0 ? -exponent : exponent;  // at most 324 for a double

    std::string text;
    text.reserve(static_cast<std::size_t>(width));
    text += x < 0 ? '-' : ' ';
    text += value.at(0);
    text += '.';
    for (int32_t i = 1; i < significant; ++i) text += value.at(i);
    text += 'E';
    text += exponent < 0 ? '-' : '+';
    text += static_cast<char>('0' + magnitude / 1000 % 10);
    text += static_cast<char>('0' + magnitude / 100 % 10);
    text += static_cast<char>('0' + magnitude / 10 % 10);
    text += static_cast<char>('0' + magnitude % 10);
    return text;
}

std::string tidy_exponent(const std::string& s) {
    const std::size_t e_position = s.find('E');
    if (e_position == std::string::npos || e_position + 1 >= s.size())
        return s;  // no exponent sign
    // Skip the exponent's leading zeros but keep its last digit, so an exponent of 0 stays "0".
    std::size_t first_digit = e_position + 2;
    while (first_digit + 1 < s.size() && s[first_digit] == '0') ++first_digit;
    const std::size_t start = s.front() == ' ' ? 1 : 0;
    // The whole mantissa and exponent are kept even past 12 characters: cutting there would drop
    // exponent digits (1.2345678E+23 would read back as 1.2345678E+2).
    return s.substr(start, e_position + 2 - start) + s.substr(first_digit, 4);
}

std::string format_significant(double x, uint8_t digits) {
    if (!std::isfinite(x)) return non_finite_text(x);
    if (x == 0.0) return "0";
    const int32_t n = digits;
    if (x == 1.0 && n > 2) return "1";
    const int32_t e = order_of_magnitude(x);
    if (e >= 0) {
        if (e < n) return format_fixed(x, e, n - e - 1);  // n significant digits
        // Rounded to an integer; the width gives a positive value one leading blank at e = n + 2.
        if (e <= n + 2) return format_fixed(x, 2 * e - n, 0);
        std::string text = format_exponent(x, n + 8);
        if (x > 0) text.erase(0, 1);
        return tidy_exponent(text);
    }
    if (e + n >= 0) return format_fixed(x, -e, n - e - 1);
    if (e >= -3) return format_fixed(x, 3 - e, 1 - e);
    return tidy_exponent(format_exponent(x, n + 8));
}

std::string shortest_number(double x) {
    char buffer[40];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace tavo
