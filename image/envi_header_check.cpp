#include "image/envi_header_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/number_format.h"
#include "image/image_error.h"
#include "image/raw_image.h"

namespace tavo {

std::string header_lower_case(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string header_trim(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

bool parse_header_integer(const std::string& text, int64_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    const auto r = std::from_chars(first, last, value);
    return r.ec == std::errc{} && r.ptr == last;
}

namespace {

// Lines end in LF, CR LF or a bare CR (headers saved on old Macs).
std::vector<std::string> header_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The key in lower case with its blanks and TABs reduced to single blanks.
std::string entry_key(const std::string& text) {
    std::string key;
    for (const char c : header_lower_case(header_trim(text))) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && (key.empty() || key.back() == ' ')) continue;
        key.push_back(blank ? ' ' : c);
    }
    return key;
}

// A list runs up to its closing brace, on this line or a later one; i is
// left at the line where it closes (or the last line).
void take_list(HeaderEntry& e, const std::vector<std::string>& lines, std::size_t& i) {
    std::string body = e.value.substr(1);
    while (body.find('}') == std::string::npos && i + 1 < lines.size()) body += "\n" + lines[++i];
    const std::size_t close = body.find('}');
    e.closed = close != std::string::npos;
    if (e.closed) body.erase(close);
    e.is_list = true;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = body.find(',', from);
        e.items.push_back(header_trim(body.substr(from, comma == std::string::npos ? comma : comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // "{ }" is a list without entries, not one empty entry.
    if (e.items.size() == 1 && e.items.front().empty()) e.items.clear();
}

}  // namespace

std::vector<HeaderEntry> tokenize_envi_header(const std::string& text) {
    const std::vector<std::string> lines = header_lines(text);
    std::vector<HeaderEntry> entries;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t eq = lines[i].find('=');
        if (eq == std::string::npos) continue;
        HeaderEntry e;
        e.line = static_cast<int>(i) + 1;
        e.key = entry_key(lines[i].substr(0, eq));
        e.value = header_trim(lines[i].substr(eq + 1));
        if (!e.value.empty() && e.value.front() == '{') take_list(e, lines, i);
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {

// A whole list entry as a number: an optional sign, digits with a point and
// an exponent ("4.000e+02", "6e0"), nothing else; rounded to single
// precision as the lists are kept. False when it does not parse or does not
// fit a single.
bool parse_list_number(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc{} || r.ptr != last || !std::isfinite(v) ||
        std::fabs(v) > std::numeric_limits<float>::max())
        return false;
    value = static_cast<double>(static_cast<float>(v));
    return true;
}

// What an ENVI data type the reader does not take holds, for the message.
std::string unsupported_type_name(int64_t type) {
    switch (type) {
        case 5: return "64-bit float; ";
        case 6: return "complex 32-bit float; ";
        case 9: return "complex 64-bit float; ";
        case 13: return "unsigned 32-bit integer; ";
        case 14: return "signed 64-bit integer; ";
        case 15: return "unsigned 64-bit integer; ";
        default: return "";
    }
}

// The refusals of one header, each naming the file, then the key and value.
class HeaderRefusal {
public:
    explicit HeaderRefusal(const std::string& file_name) : file_name_(file_name) {}
    [[noreturn]] void operator()(const std::string& what) const {
        throw ImageFormatError("ENVI header " + file_name_ + ": " + what);
    }
    [[noreturn]] void operator()(const std::string& key, const std::string& value, const std::string& why) const {
        (*this)(key + " = " + value + " " + why);
    }
    // The entry's value as a whole number of at least lowest; rule says why.
    int64_t whole_number(const HeaderEntry& e, int64_t lowest, const std::string& rule) const {
        int64_t v = 0;
        if (!parse_header_integer(e.value, v)) {
            const std::size_t first = e.value.find_first_not_of(" +-");
            const bool digits =
                first != std::string::npos && e.value.find_first_not_of("0123456789", first) == std::string::npos;
            if (digits) (*this)(e.key, e.value, "is too large a number (at most 9223372036854775807)");
            (*this)(e.key, e.value, "is not a whole number (" + rule + ")");
        }
        if (v < lowest) (*this)(e.key, e.value, "(" + rule + ")");
        return v;
    }

private:
    const std::string& file_name_;
};

// The layout the header leaves (its values over those of the settings), for
// the check of the offset against the image file and of the lists against
// the band count.
struct HeaderLayout {
    int64_t samples = 0, lines = 0, offset = 0;
    int32_t bands = 0;
    int value_bytes = 0;
    const HeaderEntry* offset_entry = nullptr;
};

// What one key of the header must hold, and what it sets in the layout.
struct KeyRule {
    const char* key;
    void (*take)(const HeaderEntry& e, HeaderLayout& layout, const HeaderRefusal& refuse);
};

const KeyRule key_rules[] = {
    {"samples",
     [](const HeaderEntry& e, HeaderLayout& l, const HeaderRefusal& refuse) {
         l.samples = refuse.whole_number(e, 2, "an image needs at least 2 samples");
     }},
    {"lines",
     [](const HeaderEntry& e, HeaderLayout& l, const HeaderRefusal& refuse) {
         l.lines = refuse.whole_number(e, 2, "an image needs at least 2 lines");
     }},
    {"header offset",
     [](const HeaderEntry& e, HeaderLayout& l, const HeaderRefusal& refuse) {
         l.offset = refuse.whole_number(e, 0, "the offset must not be negative");
         l.offset_entry = &e;
     }},
    {"bands",
     [](const HeaderEntry& e, HeaderLayout& l, const HeaderRefusal& refuse) {
         const int64_t v = refuse.whole_number(e, 1, "an image needs at least 1 band");
         if (v > max_header_bands)
             refuse(e.key, e.value, "(at most " + std::to_string(max_header_bands) + " bands can be read)");
         l.bands = static_cast<int32_t>(v);
     }},
    {"data type",
     [](const HeaderEntry& e, HeaderLayout& l, const HeaderRefusal& refuse) {
         int64_t v = 0;
         if (!parse_header_integer(e.value, v) || bytes_per_value(static_cast<int>(std::clamp<int64_t>(v, 0, 99))) == 0)
             refuse(e.key, e.value,
                    "(" + unsupported_type_name(v) +
                        "only 1, 2, 3, 4 and 12 can be read: unsigned 8-bit, signed 16-bit, "
                        "signed 32-bit integers, 32-bit float, unsigned 16-bit integers)");
         l.value_bytes = bytes_per_value(static_cast<int>(v));
     }},
    {"byte order",
     [](const HeaderEntry& e, HeaderLayout&, const HeaderRefusal& refuse) {
         if (e.value != "0") refuse(e.key, e.value, "(only little-endian data, byte order = 0, can be read)");
     }},
    {"interleave",
     [](const HeaderEntry& e, HeaderLayout&, const HeaderRefusal& refuse) {
         const std::string lower = header_lower_case(e.value);
         if (lower.find("bil") == std::string::npos && lower.find("bsq") == std::string::npos)
             refuse(e.key, e.value, "(only bil and bsq can be read)");
     }},
};

// a * b of two sizes that are not negative, -1 when it exceeds 64 bits.
int64_t size_product(int64_t a, int64_t b) {
    return a > 0 && b > std::numeric_limits<int64_t>::max() / a ? int64_t{-1} : a * b;
}

// The header offset with the data the layout declares must lie within the
// image file, counted in 64 bits: an offset near 2^32 or 2^62 must not pass
// as a small one.
void check_offset(const HeaderLayout& l, const HeaderRefusal& refuse, const std::string& image_file,
                  int64_t image_file_size) {
    const HeaderEntry& e = *l.offset_entry;
    const int64_t records = size_product(std::max<int64_t>(l.lines, 0), std::max<int32_t>(l.bands, 0));
    const int64_t data =
        records < 0 ? -1 : size_product(records, size_product(std::max<int64_t>(l.samples, 0), l.value_bytes));
    const bool beyond_any = data < 0 || l.offset > std::numeric_limits<int64_t>::max() - data;
    const int64_t needed = beyond_any ? -1 : l.offset + data;
    if (image_file_size >= 0 && (beyond_any || needed > image_file_size)) {
        const std::string size = "header offset + samples x lines x bands x value size = " +
                                 (beyond_any ? std::string("more than 2^63") : std::to_string(needed)) +
                                 " bytes, the file has " + std::to_string(image_file_size) + " bytes";
        // An offset within the file leaves the data too short for the size the header declares.
        if (l.offset > 0 && l.offset >= image_file_size)
            refuse(e.key, e.value, "lies beyond the end of the image file " + image_file + ": " + size);
        refuse("the image file " + image_file + " is too short for the image the header declares: " + size);
    }
    if (!image_file.empty() && l.offset > std::numeric_limits<int32_t>::max())
        refuse(e.key, e.value, "(at most 2147483647 header bytes can be skipped)");
}

// A wavelength or band-width list: in braces, one positive number per band,
// wavelengths rising.
std::vector<double> checked_list(const HeaderEntry& e, int32_t bands, const HeaderRefusal& refuse) {
    const bool wavelengths = e.key == "wavelength";
    const auto refuse_entry = [&](std::size_t k, const std::string& why) {
        refuse(e.key + " entry " + std::to_string(k + 1) + (e.items[k].empty() ? "" : " = " + e.items[k]) + " " + why);
    };
    if (!e.is_list || !e.closed) refuse(e.key, e.value.substr(0, 40), "is not a list in braces closed by \"}\"");
    if (e.items.size() != static_cast<std::size_t>(bands))
        refuse(e.key + " has " + std::to_string(e.items.size()) + " entries for bands = " + std::to_string(bands));
    std::vector<double> values;
    for (std::size_t k = 0; k < e.items.size(); ++k) {
        double v = 0;
        if (e.items[k].empty()) refuse_entry(k, "is empty");
        if (!parse_list_number(e.items[k], v)) refuse_entry(k, "is not a number");
        if (!(v > 0)) refuse_entry(k, wavelengths ? "is not a positive wavelength" : "is not a positive band width");
        if (wavelengths && k > 0 && !(v > values.back()))
            refuse_entry(k, "is not above the wavelength before it, " + e.items[k - 1]);
        values.push_back(v);
    }
    return values;
}

// The band widths in nanometres, with the x scale the reader will use (that
// of the header's wavelength units, corrected as the wavelength check
// corrects it), must be widths the settings allow.
void check_band_widths(const EnviHeaderCheck& check, const std::vector<HeaderEntry>& entries, const State& s,
                       const HeaderRefusal& refuse) {
    double scale = s.image_options.HSI_xscale;
    for (const HeaderEntry& e : entries) {
        if (e.key != "wavelength units") continue;
        const std::string unit = header_lower_case(e.value);
        if (unit.find("nanometers") != std::string::npos) scale = 1;
        if (unit.find("micrometers") != std::string::npos) scale = 1000;
    }
    const auto inside = [&](double w) { return w > s.limits.xmin_lim && w < s.limits.xmax_lim; };
    const double first = check.wavelengths.front();
    if (!inside(first * scale) && !inside(first)) return;  // the wavelengths will not be used
    if (!inside(first * scale)) scale = 1;
    const auto fwhm_entry =
        std::find_if(entries.begin(), entries.end(), [](const HeaderEntry& e) { return e.key == "fwhm"; });
    for (std::size_t k = 0; k < check.fwhm.size(); ++k) {
        const double nm = check.fwhm[k] * scale;
        if (nm >= s.limits.fwhm_min && nm <= s.limits.fwhm_max) continue;
        refuse("fwhm entry " + std::to_string(k + 1) + " = " + fwhm_entry->items[k] + " (" +
               shortest_number(static_cast<float>(nm)) + " nm) lies outside the band widths the settings allow, " +
               shortest_number(s.limits.fwhm_min) + " to " + shortest_number(s.limits.fwhm_max) + " nm");
    }
}

}  // namespace

EnviHeaderCheck validate_envi_header_text(const std::string& text, const std::string& file_name,
                                          const State& s, const std::string& image_file, int64_t image_file_size) {
    const std::vector<HeaderEntry> entries = tokenize_envi_header(text);
    const HeaderRefusal refuse(file_name);
    HeaderLayout layout;
    layout.samples = s.image_options.HSI_width;
    layout.lines = s.image_options.HSI_height;
    layout.offset = s.image_options.HSI_header;
    layout.bands = s.image_options.HSI_bands;
    layout.value_bytes = bytes_per_value(s.image_options.HSI_datatype);
    for (const HeaderEntry& e : entries)
        for (const KeyRule& rule : key_rules)
            if (e.key == rule.key) rule.take(e, layout, refuse);
    if (layout.offset_entry != nullptr) check_offset(layout, refuse, image_file, image_file_size);
    // The lists are checked against the band count the header leaves.
    EnviHeaderCheck check;
    for (const HeaderEntry& e : entries) {
        if (e.key == "wavelength") check.wavelengths = checked_list(e, layout.bands, refuse);
        if (e.key == "fwhm") check.fwhm = checked_list(e, layout.bands, refuse);
    }
    if (!check.wavelengths.empty() && !check.fwhm.empty()) check_band_widths(check, entries, s, refuse);
    return check;
}

}  // namespace tavo
