#include "image/header_info.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "image/envi_header.h"
#include "image/image_error.h"
#include "platform/paths.h"

namespace tavo {

ImageHeaderInfo read_image_header_info(const State& s, const std::string& image_file) {
    const std::string path = resolve_path(s.session.path_exe, replace_extension(image_file, ".hdr"));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImageFormatError("ENVI header " + path + " cannot be opened");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // The check refuses bad values, the byte order and list lengths first.
    const EnviHeaderCheck check = validate_envi_header_text(text, path, s);
    ImageHeaderInfo info;
    info.wavelengths = check.wavelengths;
    info.fwhm = check.fwhm;
    bool have_samples = false, have_lines = false, have_bands = false, have_type = false, have_interleave = false;
    const auto number = [&](const HeaderEntry& e) {
        int64_t v = 0;
        const auto r = std::from_chars(e.value.data(), e.value.data() + e.value.size(), v);
        if (r.ec != std::errc{} || r.ptr != e.value.data() + e.value.size())
            throw ImageFormatError("ENVI header " + path + ": " + e.key + " = " + e.value + " is not a whole number");
        return v;
    };
    std::string map_line;
    for (const HeaderEntry& e : tokenize_envi_header(text)) {
        if (e.key == "samples") info.layout.samples = number(e), have_samples = true;
        if (e.key == "lines") info.layout.lines = number(e), have_lines = true;
        if (e.key == "bands") info.layout.bands = number(e), have_bands = true;
        if (e.key == "header offset") info.layout.header = number(e);
        if (e.key == "data type") info.layout.datatype = static_cast<int>(number(e)), have_type = true;
        if (e.key == "interleave") {
            have_interleave = true;
            info.layout.interleave = e.value.find("bsq") != std::string::npos || e.value.find("BSQ") != std::string::npos
                                         ? interleave_bsq
                                         : interleave_bil;
        }
        if (e.key == "wavelength units") info.wavelength_units = e.value;
        if (e.key == "band names" && e.is_list) info.band_names = e.items;
        if (e.key == "map info") info.map_info = "map info = " + e.value;
    }
    const auto require = [&](bool present, const char* key) {
        if (!present) throw ImageFormatError("ENVI header " + path + ": no " + key + " given");
    };
    require(have_samples, "samples");
    require(have_lines, "lines");
    require(have_bands, "bands");
    require(have_type, "data type");
    require(have_interleave, "interleave");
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
