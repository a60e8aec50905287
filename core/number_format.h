#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// Decimal order of a number: trunc(ln(a)/ln(10)) for a = |x| >= 1, trunc(ln(a)/ln(10) - 1)
// for a < 1, with 0 taken as 1; returns 0 for NaN and INT32_MAX for infinities.
int32_t order_of_magnitude(double x);

// x as a short text with about `digits` significant digits, fixed or compact exponent form,
// always with "." as decimal point; "nan", "inf" or "-inf" for non-finite x.
std::string format_significant(double x, uint8_t digits);

// Shortens an exponent text made by format_exponent: drops a leading blank and the leading
// zeros of the exponent (keeping one digit); a text without "E" is returned unchanged.
std::string tidy_exponent(const std::string& s);

// |x| rounded to `decimals` decimals (halves away from zero, on the exact binary value),
// "-" in front for x < 0, no point for decimals <= 0, left-padded with blanks to `width`.
std::string format_fixed(double x, int32_t width, int32_t decimals);

// x as "[- ]d.dddE+dddd" of exactly max(width, 10) characters: width - 8 significant digits
// rounded halves away from zero, a four-digit exponent with its sign.
std::string format_exponent(double x, int32_t width);

// The shortest decimal text that reads back to x ("1e+30", "-3", "0.1"),
// for messages that quote a value; "nan" and "inf" as such.
std::string shortest_number(double x);

}  // namespace tavo
