#pragma once
// The one parser of every number a person types into the window: the frames'
// edits and every settings dialog. Settings files and ENVI headers keep their
// own scanners.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavo {

// A typed text read as a number.
struct TypedNumber {
    // The number in single precision when error is 0; otherwise the value of
    // the text's numeric beginning (0 when there is none), which the few
    // edits that take a value whether or not the text parses store.
    float value = 0;
    // 0 when the whole text is a number, otherwise the 1-based position of
    // the first character that is not part of one (1 for an empty text).
    int32_t error = 1;
    bool parsed() const { return error == 0; }
};

// Reads text as one decimal number: optional leading blanks, an optional sign,
// digits with an optional "." and fraction digits (".5" and "5." count), an
// optional exponent ("e" or "E", optional sign, digits); nothing may follow.
// The point is "." whatever the locale. The value is rounded once to single
// precision; a magnitude below the smallest single becomes 0 or a subnormal, one
// above the largest is not a number (error at the number's first character).
TypedNumber parse_typed_number(std::string_view text);

// The same syntax read in double precision (for the few edits that keep a
// double); nothing when the text is no number or beyond the double range.
std::optional<double> parse_typed_double(std::string_view text);

// Reads text as one decimal integer: optional leading blanks, an optional
// sign and digits, nothing else (no point, no exponent); nothing when the
// text is no such integer or lies outside the 32-bit range.
std::optional<int32_t> parse_typed_integer(std::string_view text);

// A parsed value rounded to the nearest whole number (an exact half to the
// even one) when it lies within lo..hi; nothing otherwise.
std::optional<int64_t> typed_whole_number(float value, int64_t lo, int64_t hi);

}  // namespace tavo
