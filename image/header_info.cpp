/*
 * Turns the header of an image into an ImageHeaderInfo while the State it gets stays unchanged.
 * The header text is read once and checked as a whole, then split into entries, and a table of
 * keys decides which entry fills which field of the record. Once the entries are through, a
 * required key that was not met ends the call with an exception. A second function fills the
 * record from the image settings, without reading a header.
 */
#include "image/header_info.h"

#include <array>
#include <charconv>
#include <iterator>
#include <fstream>
#include <sstream>

#include "image/envi_header.h"
#include "image/image_error.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace tavo {

namespace {

// The entry's value as a whole number, nothing before or after it.
int64_t whole_number(const HeaderEntry& e, const std::string& path) {
    int64_t v = 0;
    const auto r = std::from_chars(e.value.data(), e.value.data() + e.value.size(), v);
    // from_chars stops at the first character it cannot use, so 12a or 3.5 leaves ptr before the
    // end and is refused; an empty value or one beyond 64 bits sets ec.
    if (r.ec != std::errc{} || r.ptr != e.value.data() + e.value.size())
        throw ImageFormatError("ENVI header " + path + ": " + e.key + " = " + e.value + " is not a whole number");
    return v;
}

// What one key of the header sets in the record, and whether the header
// must give it.
struct InfoRule {
    // Spelled as tokenize_envi_header delivers keys, in lower case with single blanks, because the
    // two are compared as they stand.
    const char* key;
    bool required;
    void (*take)(const HeaderEntry& e, ImageHeaderInfo& info, const std::string& path);
};

// A whole number of the layout: samples, lines, bands or header offset.
template <int64_t RawImageLayout::*field>
void take_layout_number(const HeaderEntry& e, ImageHeaderInfo& info, const std::string& path) {
    info.layout.*field = whole_number(e, path);
}

const InfoRule info_rules[] = {
    {"samples", true, take_layout_number<&RawImageLayout::samples>},
    {"lines", true, take_layout_number<&RawImageLayout::lines>},
    {"bands", true, take_layout_number<&RawImageLayout::bands>},
    {"header offset", false, take_layout_number<&RawImageLayout::header>},
    {"data type", true,
     [](const HeaderEntry& e, ImageHeaderInfo& info, const std::string& path) {
         // The narrowing loses nothing: the check has already refused types other than 1, 2, 3, 4
         // and 12.
         info.layout.datatype = static_cast<int>(whole_number(e, path));
     }},
    {"interleave", true,
     [](const HeaderEntry& e, ImageHeaderInfo& info, const std::string&) {
         info.layout.interleave = e.value.find("bsq") != std::string::npos || e.value.find("BSQ") != std::string::npos
                                      ? interleave_bsq
                                      : interleave_bil;
     }},
    {"wavelength units", false,
     [](const HeaderEntry& e, ImageHeaderInfo& info, const std::string&) { info.wavelength_units = e.value; }},
    {"band names", false,
     [](const HeaderEntry& e, ImageHeaderInfo& info, const std::string&) {
         if (e.is_list) info.band_names = e.items;
     }},
    {"map info", false,
     [](const HeaderEntry& e, ImageHeaderInfo& info, const std::string&) { info.map_info = "map info = " + e.value; }},
};

constexpr std::size_t info_rule_count = std::size(info_rules);

}  // namespace

ImageHeaderInfo read_image_header_info(const State& s, const std::string& image_file) {
    const std::string path = resolve_path(s.session.path_exe, replace_extension(image_file, ".hdr"));
    std::string text, reason;
    const InputStatus status = read_input_file(path, max_header_bytes, text, reason);
    if (status == InputStatus::missing) throw ImageFormatError("ENVI header " + path + " cannot be opened");
    if (status == InputStatus::refused) throw ImageFormatError("ENVI header " + path + " " + reason);
    // The check refuses bad values, the byte order and list lengths first.
    const EnviHeaderCheck check = validate_envi_header_text(text, path, s);
    ImageHeaderInfo info;
    info.wavelengths = check.wavelengths;
    info.fwhm = check.fwhm;
    std::array<bool, info_rule_count> given{};
    // A key that stands twice keeps its later value, and an entry without a rule is passed over.
    for (const HeaderEntry& e : tokenize_envi_header(text))
        for (std::size_t r = 0; r < info_rule_count; ++r)
            if (e.key == info_rules[r].key) info_rules[r].take(e, info, path), given[r] = true;
    // The check falls back on the bands of s when the header gives none; this record must not, so
    // a missing key is refused here.
    for (std::size_t r = 0; r < info_rule_count; ++r)
        if (info_rules[r].required && !given[r])
            throw ImageFormatError("ENVI header " + path + ": no " + info_rules[r].key + " given");
    // Done after the loop because the names may stand before the bands in the header. Three names
    // for four bands cannot be assigned, so the list is dropped rather than refused.
    if (info.band_names.size() != static_cast<std::size_t>(info.layout.bands)) info.band_names.clear();
    return info;
}

ImageHeaderInfo header_info_from_settings(const State& s) {
    ImageHeaderInfo info;
    info.layout = layout_from_settings(s);
    info.map_info = s.session.map_info;
    return info;
}

}  // namespace tavo
