#pragma once
// The text of an ENVI header as entries ("key = value", lists in braces) and
// the check that refuses a header before anything of it is applied.

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"

namespace tavo {

// Most bands a header may give: the channels are numbered 1..1300 and the
// list readers may store one value beyond the band count.
inline constexpr int max_header_bands = max_channels - 1;

// text in lower case (ASCII letters only).
std::string header_lower_case(std::string text);
// text without leading and trailing blanks and TABs.
std::string header_trim(const std::string& text);
// An integer with leading blanks and an optional sign, nothing after its
// digits; false when text is not one or does not fit 64 bits.
bool parse_header_integer(const std::string& text, int64_t& value);

// One "key = value" of a header: the key in lower case with single blanks,
// the value trimmed; a value that opens with "{" is a list whose entries
// (split at commas, trimmed) run up to the closing brace, on later lines too.
struct HeaderEntry {
    std::string key;
    std::string value;
    int line = 0;  // 1-based line of the key
    bool is_list = false;
    bool closed = false;  // the list has its closing brace
    std::vector<std::string> items;
};

// The entries of a header text whose lines end in LF, CR LF or CR.
std::vector<HeaderEntry> tokenize_envi_header(const std::string& text);

// The wavelength and band-width lists of a header that passed the check
// (empty when the header has none).
struct EnviHeaderCheck {
    std::vector<double> wavelengths;
    std::vector<double> fwhm;
};

// Checks a header text before anything is applied: refuses (ImageFormatError
// naming file_name, the key and the value) samples or lines below 2, bands
// outside 1..1299, a negative header offset, values of these that are not
// whole numbers, a data type other than 1, 2, 3, 4 or 12, an interleave other
// than BIL or BSQ, a byte order other than 0, and wavelength or fwhm lists
// whose entry count differs from the bands (of the header, else
// bands of s), with an empty entry, one that is not a number or not
// positive, wavelengths that do not rise, and band widths outside the
// settings' fwhm_min..fwhm_max (in nm, at the x scale the reader will use).
// With the size of the image file the header belongs to (image_file_size
// 0 or more), a header offset is refused when offset + samples x lines x
// bands x value size (in 64 bits, of the layout the header leaves) reaches
// beyond the end of that file; with an image file named, an offset above
// 2147483647 (more than the settings hold) is refused in any case.
EnviHeaderCheck validate_envi_header_text(const std::string& text, const std::string& file_name,
                                          const State& s, const std::string& image_file = {},
                                          int64_t image_file_size = -1);

}  // namespace tavo
