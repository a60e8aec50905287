#pragma once
// The one parser of every number a person types into the window: the frames'
// edits and every settings dialog. Settings files and ENVI headers keep their
// own scanners.

#include <cstdint>
#include <optional>
#include <string>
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
// precision. A number the program cannot hold as typed is refused (error at
// the number's first character): a magnitude above the largest single, a
// non-zero one below the smallest normal single (it would be held as 0 or
// with lost digits), and a negative zero.
TypedNumber parse_typed_number(std::string_view text);

// The same syntax read in double precision (for the few edits that keep a
// double); nothing when the text is no number, beyond the double range,
// non-zero below the smallest normal double, or a negative zero.
std::optional<double> parse_typed_double(std::string_view text);

// Reads text as one decimal integer: optional leading blanks, an optional
// sign and digits, nothing else (no point, no exponent); nothing when the
// text is no such integer, a negative zero, or lies outside the 32-bit range.
std::optional<int32_t> parse_typed_integer(std::string_view text);

// A parsed value rounded to the nearest whole number (an exact half to the
// even one) when it lies within lo..hi; nothing otherwise.
std::optional<int64_t> typed_whole_number(double value, int64_t lo, int64_t hi);

// A typed text read as a whole number: the syntax of parse_typed_double, read
// exactly in double precision (so that a count of nine digits keeps every
// digit), rounded as typed_whole_number; nothing when it is no number or the
// whole number lies outside lo..hi.
std::optional<int64_t> parse_typed_whole(std::string_view text, int64_t lo, int64_t hi);

// Why a typed text is refused, as the mark at its edit says it: not a
// number the program can keep, or not a whole number within lo..hi.
std::string refused_number_reason(std::string_view text);
std::string refused_whole_number_reason(std::string_view text, int64_t lo, int64_t hi);

}  // namespace tavo
