#pragma once
// The demonstration measurement and the demonstration image, simulated by the
// program's own forward model at the shipped settings, so that a fit with
// those settings can recover the values they were made with.

#include <filesystem>

namespace demo {

// Reads the settings file TAVO4.INI of program_dir and the input spectra it
// names (below program_dir, written before), and writes
//   data/meas/Rrs_demo.txt     one measured spectrum of deep water,
//   data/image/demo.hdr, .bil  the demonstration image (ENVI, float32, BIL),
//   data/image/demo_truth.hdr, .bil  the values each pixel was made with,
//   data/image/demo_bands.txt  the image's band centres and band widths.
// Throws std::runtime_error naming the file or setting that is unusable.
void write_simulated_data(const std::filesystem::path& program_dir);

// A lake scene of samples x lines pixels for pictures of the image window,
// simulated from the settings file TAVO4.INI of program_dir without noise:
// deep water whose phytoplankton rises to the east and whose particles and
// Gelbstoff rise to the south in steps of 4 x 4 pixels, an island and the land around the lake (the
// land reflectance of the settings, which the near-infrared mask band masks).
// Writes image_file (ENVI, float32, BIL, the demonstration image's bands) and
// its header beside it (extension ".hdr").
void write_lake_scene(const std::filesystem::path& program_dir, const std::filesystem::path& image_file,
                      int samples, int lines);

}  // namespace demo
