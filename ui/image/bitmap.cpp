/*
 * Turns pixels held as 0x00BBGGRR into the bytes of a 24-bit bitmap file and composes the name
 * proposed for a saved preview. The file is put together in memory, headers first and then the
 * pixel rows, and handed over for writing only when it is whole.
 */
#include "ui/image/bitmap.h"

#include <algorithm>
#include <stdexcept>

#include "image/envi_header.h"
#include "platform/paths.h"
#include "platform/result_file.h"

namespace tavo {

namespace {

// Appends the lowest byte first whatever the machine's own byte order: 0x1234 in 2 bytes becomes
// 34 12.
void put_le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

void Bitmap::resize(int w, int h, uint32_t fill) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    // assign overwrites every pixel, so nothing of the old picture survives a resize.
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

void write_bitmap_file(const Bitmap& bitmap, const std::string& path) {
    // Rows of 3 bytes (blue, green, red) per pixel padded to 4 bytes, bottom row first.
    const uint32_t row = (static_cast<uint32_t>(bitmap.width) * 3 + 3) / 4 * 4;
    // Width 5 needs 15 bytes, padded to 16; with 3 lines data is 48.
    const uint32_t data = row * static_cast<uint32_t>(bitmap.height);
    std::string out;
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels.
    out.reserve(54 + data);
    out += "BM";
    put_le(out, 54 + data, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);
    put_le(out, 40, 4);
    put_le(out, static_cast<uint32_t>(bitmap.width), 4);
    // A positive height tells readers that the bottom row comes first, matching the loop below.
    put_le(out, static_cast<uint32_t>(bitmap.height), 4);
    put_le(out, 1, 2);
    put_le(out, 24, 2);
    put_le(out, 0, 4);
    put_le(out, data, 4);
    put_le(out, 2835, 4);  // 72 dots per inch
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    for (int y = bitmap.height - 1; y >= 0; --y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const uint32_t c = bitmap.at(x, y);
            // Blue sits in the highest of the three bytes of c, so it is taken out first.
            out.push_back(static_cast<char>((c >> 16) & 0xFF));
            out.push_back(static_cast<char>((c >> 8) & 0xFF));
            out.push_back(static_cast<char>(c & 0xFF));
        }
        out.append(row - static_cast<uint32_t>(bitmap.width) * 3, '\0');
    }
    std::string error;
    if (!replace_file_contents(path, out, error)) throw std::runtime_error(error);
}

std::string proposed_preview_name(const State& s) {
    // With one band both underscores remain: lake.bil with band 5 gives lake__par5.bmp.
    std::string name = replace_extension(file_name_part(s.spectra.spec_image->FName), "_");
    if (s.image_options.flag_3bands)
        name += "ch_" + std::to_string(s.image_options.band_B) + "-" + std::to_string(s.image_options.band_G) + "-" +
                std::to_string(s.image_options.band_R);
    else
        name += "_par" + std::to_string(s.image_options.band_B);
    return name + ".bmp";
}

}  // namespace tavo
