#pragma once
// The image window's pictures (the preview, the colour bar) as plain pixels,
// and the preview saved as a bitmap file.

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"

namespace tavo {

// A picture of width x height pixels, row by row, each red + 256 green +
// 65536 blue (0x00BBGGRR).
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    void resize(int w, int h, uint32_t fill = 0);
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// Writes bitmap as a 24-bit Windows bitmap file (".bmp") through a
// ReplacementFile: complete or absent under its name, never written through
// a link or into a pipe. Throws std::runtime_error naming the file and the
// reason when it cannot be written.
void write_bitmap_file(const Bitmap& bitmap, const std::string& path);

// The proposed file name of a saved preview: the image file name without
// folder, its extension replaced by "_", then "ch_" blue "-" green "-" red
// with three bands or "_par" blue with one, then ".bmp" (lake.bil with bands
// 2, 7, 11 gives lake_ch_2-7-11.bmp).
std::string proposed_preview_name(const State& s);

}  // namespace tavo
