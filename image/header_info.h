#pragma once
// The ENVI header of an image file other than the open one, read into a
// record of its own: the tools that read a second image (the difference of
// two images, the BIL copy) take its size and lists from here, so that the
// open image's settings and the model grid stay as they are.

#include <string>
#include <vector>

#include "core/state.h"
#include "image/raw_image.h"

namespace tavo {

struct ImageHeaderInfo {
    RawImageLayout layout;
    std::vector<double> wavelengths, fwhm;  // as the header gives them, or empty
    std::string wavelength_units;           // as the header gives it, or empty
    std::vector<std::string> band_names;    // one per band, or empty
    std::string map_info;                   // the header's "map info" line, or empty
};

// Reads and checks the header of image_file (its name with the extension
// ".hdr", relative names below path_exe) without changing s: samples, lines,
// bands, data type and interleave must be given ("header offset" defaults to
// 0). Throws ImageFormatError naming the file, and the key and value where
// one is at fault.
ImageHeaderInfo read_image_header_info(const State& s, const std::string& image_file);

// The header record of the open image as the image settings describe it
// (no lists, the map info of the open image).
ImageHeaderInfo header_info_from_settings(const State& s);

}  // namespace tavo
