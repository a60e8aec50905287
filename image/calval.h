#pragma once
// Calibration and validation points: field measurements with map
// coordinates and one value each. The point-file and x/y-table readers, the
// pixel and colour of a point, the squares painted into the preview, and the
// table that compares the points with a result image.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"

namespace tavo {

// Reads points.FName (relative names below path_exe): points.Header lines
// skipped, then per point four numbers (blanks, tabs and line ends separate
// them) easting, northing, an unused number and the value, the rest of the
// line skipped; at most max_calval_points - 1 points. A row with a text that
// is not a number is skipped from there to its line end and reading goes on
// with the next line. points.N := the points read. Returns what was not read,
// one text per row naming the file, the line and the value (a row cut short
// by the end of the file, rows beyond the point limit); nothing when the file
// cannot be opened, and the record is then left as it was.
std::optional<std::vector<std::string>> read_CalVal_points(const State& s, CalVal_data& points);

// Reads the x/y table table.FName: table.Header lines skipped, then per line
// the numbers of columns XColumn and YColumn (1-based) into map_E and map_N,
// up to the first line whose numbers are not both valid (not counted) or
// max_calval_points - 1 lines. table.N := the valid lines. A file that cannot
// be opened leaves the record as it was; returns false then.
bool read_heatmap_table(const State& s, CalVal_data& table);

// The pixel of a point of the open image: column round((E - map_E0) / map_dx),
// line round((map_N0 - N) / map_dy), halves to even.
struct PointPixel {
    int64_t column = 0, line = 0;
};
PointPixel calval_pixel(const State& s, double easting, double northing);

// The colour-table index 0..255 of a point value: |value| stretched from
// Prv_min to Prv_max (reversed when Prv_max < Prv_min); 0 when the range is
// below 1e-12.
int calval_colour_index(double value, double Prv_min, double Prv_max);

// True when the open image has a georeference (map_dx and map_dy above 0).
bool georeferenced(const State& s);

// Paints every point of CalVal_points as a square of half side CalVal_size
// in its colour-table colour into prv_R, prv_G, prv_B; pixels outside the
// image (0..HSI_width - 1, 0..HSI_height - 1) are skipped. Nothing is painted
// without a georeference. Returns the points whose centre lies in the image.
int plot_CalVal_data(State& s);

// What the comparison table received.
struct CalValComparison {
    std::string file;      // the table written
    int rows = 0;          // points compared
    int outside = 0;       // points whose pixel lies outside the image, skipped
    int unprocessed = 0;   // points on pixels with iteration count 0 (masked or not inverted), skipped
};

// For an open result image (upper-cased extension ".FIT") with a
// georeference: writes "cmp_" + the point file's name beside the point file,
// one row per point inside the image whose pixel was inverted (last band
// above 0). Returns nothing for another image. Throws ImageFormatError
// naming the file when the image cannot be read or the table written.
std::optional<CalValComparison> compare_CalVal_data(State& s);

}  // namespace tavo
