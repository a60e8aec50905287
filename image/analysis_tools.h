#pragma once
// Analysis tools outside the model: the rainbow colour table, the
// correlation histograms of the preview bands, the heat map and the depth
// statistics of an x/y table, the averaging of spectra stored column-wise in
// text files, and the difference of two images. Their images are ENVI files
// with headers from write_envi_header; their tables are text files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/services.h"

namespace tavo {

// Fills LUT_R, LUT_G, LUT_B with the ramp from black over blue, green,
// yellow and red to white.
void make_palette(ImageState& image);

// The file "create LUT" writes: test.lut in data/lut/ below path_exe.
std::string lut_file_path(const State& s);
// Writes LUT_R, LUT_G and LUT_B (256 bytes each, 768 in all) to path (a
// file-system path; the folder is created when missing, one level). Throws
// ImageFormatError naming the file when it cannot be written.
void write_LUT_file(const State& s, const std::string& path);

// The counts of one pair of preview channels: bins of the first channel
// along a line, of the second along the lines, saturated at 32767.
struct CorrelationHistograms {
    int32_t size = 0;               // bins per axis
    std::vector<int16_t> counts;    // [layer][line k][sample j], layers 0..2
    int16_t at(int layer, int32_t j, int32_t k) const {
        return counts[(static_cast<std::size_t>(layer) * static_cast<std::size_t>(size) + static_cast<std::size_t>(k)) *
                          static_cast<std::size_t>(size) +
                      static_cast<std::size_t>(j)];
    }
};
// The three histograms of cube_prv over the whole image (masked pixels
// included): blue against green, blue against red, green against red, with
// the ranges correl_min_*..correl_max_* cut into correl_size bins (edges by
// repeated addition in single precision; a value on an upper edge belongs to
// the bin below it).
CorrelationHistograms correl_histograms(const State& s);
// The file "regression" writes: correl_1.img in dir_svFit (below path_exe).
std::string correl_file_path(const State& s);
// Computes the histograms and writes them to path as signed 16-bit BSQ with
// its header (path with ".hdr"). Throws ImageFormatError naming the file.
void calc_correl_images(State& s, const std::string& path);

// The heat map counts of CalVal_table: count (column, row) at
// [row * n + column], saturated at 65535; n = heatmap_size.
std::vector<uint16_t> heatmap_counts(const State& s);
// Bins CalVal_table and writes the heat map beside the table file (its name
// with ".img" and ".hdr"). Returns the image's path. Throws ImageFormatError
// naming the file when either name is the table's own, or a write fails.
std::string make_heatmap(State& s);

// Replaces every x and y of the table by its absolute value.
void abs_CalVal(CalVal_data& table);
// Sorts points first..last (1-based) by x ascending, each y with its x.
void sort_CalVal(CalVal_data& table, int first, int last);
// One column of the depth statistics.
struct DepthBin {
    double lower = 0, upper = 0;
    int n = 0, outliers = 0;
    double bias = 0, deviation = 0, rmse = 0;  // metres
};
// The bins of the retrieved (y) against the reference (x) depths of
// CalVal_table from first to last in steps of step; differences of outlier
// or more count as outliers. Only bins with more than one difference are
// returned. The table is made absolute and sorted first.
std::vector<DepthBin> depth_statistics(CalVal_data& table, double first, double last, double step, double outlier);
// Writes the statistics of CalVal_table to the table file with "_sta.txt"
// in place of its extension; returns that path. Throws ImageFormatError
// naming the file when it cannot be written or would replace the table.
std::string write_depth_statistics(const State& s, double first, double last, double step, double outlier);

// What the averaging did.
struct AverageReport {
    std::vector<std::string> written;  // the ".avg" files
    std::vector<std::string> skipped;  // inputs that are outputs of the averaging (".avg")
};
// Averages the spectra in columns spec_meas.YColumn, YColumn + 1, ... (at
// most YColMax) of every file of files (names in folder, a snapshot the
// caller took) into the file's name with ".avg": mean of the values, sigma
// and variance of the relative deviations. Files named ".avg" are skipped,
// so that no input is overwritten. Throws ImageFormatError naming a file
// that cannot be written.
AverageReport average_spectra(State& s, const std::string& folder, const std::vector<std::string>& files);

// The name of the difference of the images a and b: a without extension,
// "-", b's name without folder and extension, ".DIF".
std::string difference_file_name(const std::string& a, const std::string& b);
// What the difference wrote.
struct DifferenceReport {
    std::string file;
    bool stopped = false;  // the user stopped it; lines after the stop are 0
};
// Writes the image b - a band by band (32-bit float, HSI_interleave_out) to
// difference_file_name(a, b) with a header that gives the wavelengths and
// one name per band. The images' sizes come from their headers read into
// records of their own when flag_ENVI (the open image's settings stay as
// they are), else from the image settings. After each pixel the Pause key
// asks "Abort inversion?"; progress(lines done, lines) after each line.
// Throws ImageFormatError naming the file when the sizes differ, a file
// cannot be read or written, or the output would replace an input.
DifferenceReport subtract_images(State& s, Services& services, const std::string& a, const std::string& b,
                                 const std::function<void(int64_t, int64_t)>& progress = {});

}  // namespace tavo
