// The analysis tools: colour ramp and look-up table file, correlation
// histograms, heat map, depth statistics, averaged spectra, the difference
// of two images and the BIL copy of a BSQ image.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/number_format.h"
#include "image/analysis_tools.h"
#include "image/envi_header.h"
#include "image/header_info.h"
#include "image/image_error.h"
#include "image/preview.h"
#include "image/raw_image.h"
#include "tests/core/temp_dir.h"
#include "tests/image/image_fixture.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

using testing_support::ScriptedServices;
using testing_support::TempDir;

// The ramp climbs by 5 per index, and the cases sit on both sides of each joint. The first stretch
// has only 50 steps, so it jumps from 245 at index 49 straight to 255 at 50; the later ones take
// 51 steps of 5, for example green 250 at 100 and 255 at 101. Pure red appears twice, at 203 and
// 204, which lets the last stretch end exactly on white at 255.
TEST(MakePalette, RunsFromBlackOverBlueGreenYellowRedToWhite) {
    State s;
    // A leftover value shows whether the zeros of the red table are really written: index 0 must
    // come out as 0, not 9.
    s.image.LUT_R.fill(9);
    make_palette(s.image);
    struct Case {
        int index, r, g, b;
    };
    const Case cases[] = {
        {0, 0, 0, 0},       {1, 0, 0, 5},       {49, 0, 0, 245},   {50, 0, 0, 255},  // blue 255 at 50
        {51, 0, 5, 250},    {100, 0, 250, 5},   {101, 0, 255, 0},  // green 255, red 0 at 101
        {151, 250, 255, 0}, {152, 255, 255, 0}, {203, 255, 0, 0},  // red 255, green 0 at 203
        {204, 255, 0, 0},   {254, 255, 250, 250}, {255, 255, 255, 255},  // white at 255
    };
    for (const Case& c : cases) {
        const auto i = static_cast<std::size_t>(c.index);
        EXPECT_EQ(s.image.LUT_R[i], c.r) << c.index;
        EXPECT_EQ(s.image.LUT_G[i], c.g) << c.index;
        EXPECT_EQ(s.image.LUT_B[i], c.b) << c.index;
    }
}

// The file is read back into a second State, so equal tables can only come from the bytes on disk
// and not from memory shared with the writer.
TEST(LookUpTableFile, Writes768BytesThatReadBack) {
    TempDir dir;
    State s;
    s.session.path_exe = dir.dir();
    make_palette(s.image);
    dir.write("data/readme.txt", "");
    const std::string path = lut_file_path(s);
    EXPECT_EQ(path, dir.path("data/lut/test.lut"));
    write_LUT_file(s, path);  // data/ exists below the program; lut/ is created
    // Three tables of 256 entries with one byte each: 3 * 256 = 768, with no room for a header.
    EXPECT_EQ(std::filesystem::file_size(path), 768u);
    State t;
    read_LUT_file(t, path);
    EXPECT_EQ(t.image.LUT_R, s.image.LUT_R);
    EXPECT_EQ(t.image.LUT_G, s.image.LUT_G);
    EXPECT_EQ(t.image.LUT_B, s.image.LUT_B);
    // The tables lie one after the other, red first, so green entry 101 is at offset 256 + 101 =
    // 357. A file with interleaved colours would also read back correctly through a matching
    // reader; this byte pins down the order.
    EXPECT_EQ(dir.read("data/lut/test.lut").substr(256 + 101, 1), std::string(1, '\xff'));  // green at 101
}

// Fixture with four bins per channel over a different range for each colour, so that a mix-up of
// two channels puts a pixel in another bin. A bin excludes its lower edge and includes its upper
// one.
class Correlation : public ::testing::Test {
protected:
    Correlation() {
        s.session.path_exe = dir.dir();
        s.tools.correl_size = 4;
        s.tools.correl_min_B = 0, s.tools.correl_max_B = 4;  // bins (0,1], (1,2], (2,3], (3,4]
        // Green bins are 0.5 wide and red bins, on the next line, 2 wide: green 0.5 belongs to bin
        // 0 and green 1 to bin 1, while red 1 is in bin 0 and red 8 in bin 3.
        s.tools.correl_min_G = 0, s.tools.correl_max_G = 2;
        s.tools.correl_min_R = 0, s.tools.correl_max_R = 8;
    }
    // Pixels of cube_prv given as (red, green, blue).
    void set_pixels(const std::vector<std::array<float, 3>>& pixels) {
        // The pixels form one image line. Channels 0, 1 and 2 take red, green and blue in the
        // order of the array; the fourth channel is not filled here, as the histograms pair only
        // the three colours.
        s.image.cube_prv.assign_zero(static_cast<int32_t>(pixels.size()), 1, 4);
        for (std::size_t x = 0; x < pixels.size(); ++x)
            for (int c = 0; c < 3; ++c)
                s.image.cube_prv.at(static_cast<int32_t>(x), 0, c) = pixels[x][static_cast<std::size_t>(c)];
    }
    TempDir dir;
    State s;
};

// The four pixels cover the edge rules: upper edge of a bin, upper edge of the range, lower edge
// of the range, and a value beyond the range.
TEST_F(Correlation, CountsPairsOfPreviewChannelsInTheirBins) {
    set_pixels({{1, 0.5f, 1},    // blue on the upper edge of bin 0
                {8, 2, 4},       // every channel on its top edge: the last bins
                {0, 0.25f, 0},   // red and blue 0: on the lowest edge, in no bin
                {9, 1, 2.5f}});  // red above its range
    const CorrelationHistograms h = correl_histograms(s);
    ASSERT_EQ(h.size, 4);
    struct Case {
        // Layer 0 pairs blue with green, layer 1 blue with red, layer 2 green with red; j is the
        // bin of the first channel named and k the bin of the second.
        int layer, j, k, count;
    };
    const Case cases[] = {
        {0, 0, 0, 1},  // blue 1 vs. green 0.5: bin 0, bin 0
        {0, 3, 3, 1},
        {0, 2, 1, 1},  // blue 2.5 vs. green 1
        {1, 0, 0, 1},  // blue 1 vs. red 1
        {1, 3, 3, 1},
        {2, 0, 0, 1},  // green 0.5 vs. red 1
        {2, 3, 3, 1},
    };
    // The sum catches counts in bins that the cases do not list. The first two pixels count in all
    // three layers, the third in none, and the fourth only in blue vs. green because its red is
    // out of range: 3 + 3 + 0 + 1 = 7.
    int total = 0;
    for (int layer = 0; layer < 3; ++layer)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) total += h.at(layer, j, k);
    EXPECT_EQ(total, 7);
    for (const Case& c : cases) EXPECT_EQ(h.at(c.layer, c.j, c.k), c.count) << c.layer << " " << c.j << " " << c.k;
}

// With a single bin per channel, all 40000 equal pixels fall together. The counts go to a signed
// 16-bit file, where 40000 would turn negative, so counting has to stop at 32767.
TEST_F(Correlation, AFullBinStaysAtTheLargestSignedCount) {
    s.tools.correl_size = 1;
    set_pixels(std::vector<std::array<float, 3>>(40000, {1, 1, 1}));
    const CorrelationHistograms h = correl_histograms(s);
    EXPECT_EQ(h.at(0, 0, 0), 32767);
    EXPECT_EQ(h.at(2, 0, 0), 32767);
}

TEST_F(Correlation, WritesSigned16BitBsqWithItsHeader) {
    set_pixels({{1, 0.5f, 1}, {8, 2, 4}});
    // Three different band numbers, so the band names in the header show which pair belongs to
    // which layer: blue (2) vs. green (7), blue vs. red (11), green vs. red.
    s.image_options.band_R = 11, s.image_options.band_G = 7, s.image_options.band_B = 2;
    s.spectra.spec_image->FName = "scene_3p.fit";
    const std::string path = correl_file_path(s);
    EXPECT_EQ(path, dir.path("results/correl_1.img"));
    calc_correl_images(s, path);
    const std::string bytes = dir.read("results/correl_1.img");
    // Three layers of 4 x 4 bins with two bytes per count, 96 bytes in all.
    ASSERT_EQ(bytes.size(), 3u * 4 * 4 * 2);
    // Layer 1 (blue vs. red), line k = 3, sample j = 3: the last count of the layer.
    EXPECT_EQ(bytes[(16 + 15) * 2], 1);
    // The low byte comes first, in line with "byte order = 0" in the header; the high byte of a
    // count of 1 is 0.
    EXPECT_EQ(bytes[(16 + 15) * 2 + 1], 0);
    EXPECT_EQ(bytes[0], 1);
    const std::string header = dir.read("results/correl_1.hdr");
    EXPECT_EQ(header,
              "ENVI\r\ndescription = {\r\n  This file was generated by the program TAVO-2D\r\n  " +
                  s.session.version_text +
                  "\r\n  Input file: scene_3p.fit }\r\nsamples = 4\r\nlines = 4\r\nbands = 3\r\nheader offset = 0\r\n"
                  "data type = 2\r\ninterleave = bsq\r\nbyte order = 0\r\ndefault bands = 1\r\nband names = {\r\n"
                  "  band 2 vs. 7, band 2 vs. 11, band 7 vs. 11 }\r\n");
}

// Fixture for tools that work on a table of point pairs. The points are put straight into the
// State, so a file of that name exists only where a test writes one.
class HeatMap : public ::testing::Test {
protected:
    HeatMap() { s.session.path_exe = dir.dir(); }
    void set_table(const std::string& name, const std::vector<std::array<double, 2>>& points) {
        CalVal_data& t = *s.image.CalVal_table;
        // The outputs are named after the table and placed beside it, so this path decides where
        // they go even though the points come from memory.
        t.FName = dir.path(name);
        t.N = static_cast<int32_t>(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The first value of a pair is the x coordinate, which selects the column, and the
            // second is y, which selects the row.
            t.map_E[i] = points[i][0];
            t.map_N[i] = points[i][1];
        }
    }
    TempDir dir;
    State s;
};

// The test leaves size and range at their defaults, which give 400 x 400 bins at 40 bins per unit:
// 2.5 * 40 = 100 and 7.49 * 40 = 299.6, rounded to 300. The largest valid index is 399, so 10.0 *
// 40 = 400 drops out.
TEST_F(HeatMap, BinsPointsFromZeroWithTheScale) {
    set_table("depths.txt", {{2.5, 7.49},    // column 100, row 300 (299.6)
                             {10.0, 1.0},    // column 400: not counted
                             {-2.5, -7.49},  // the absolute bin: the same as the first
                             {0.0125, 0},    // 0.5 rounds to even: column 0
                             {0.0375, 0}});  // 1.5 rounds to even: column 2
    const std::vector<uint16_t> counts = heatmap_counts(s);
    ASSERT_EQ(counts.size(), 400u * 400u);
    // Counts are stored row by row, index = row * 400 + column, with row 0 for the smallest y. The
    // count is 2 because the point with both signs reversed lands in the same bin.
    EXPECT_EQ(counts[300 * 400 + 100], 2);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[2], 1);
    int total = 0;
    for (const uint16_t c : counts) total += c;
    // Five points less the one at column 400.
    EXPECT_EQ(total, 4);
    s.tools.heatmap_max = s.tools.heatmap_min;  // no scale: nothing counted
    total = 0;
    for (const uint16_t c : heatmap_counts(s)) total += c;
    EXPECT_EQ(total, 0);
}

TEST_F(HeatMap, WritesTheHighestYBinFirstBesideTheTable) {
    s.tools.heatmap_size = 4;
    s.tools.heatmap_max = 4;  // bins of width 1
    set_table("depths.txt", {{1, 3}, {1, 3}, {2, 0}});
    // The table is put on disk only to show afterwards that writing the image and its header
    // beside it leaves it alone.
    dir.write("depths.txt", "table\n");
    const std::string image = make_heatmap(s);
    EXPECT_EQ(image, dir.path("depths.img"));
    const std::string bytes = dir.read("depths.img");
    ASSERT_EQ(bytes.size(), 4u * 4 * 2);
    // Counts take two bytes, low byte first, so the index is doubled. The header declares data
    // type 12, unsigned 16-bit, unlike the signed type 2 of the correlation image.
    EXPECT_EQ(bytes[(0 * 4 + 1) * 2], 2);  // image line 0 = row 3
    EXPECT_EQ(bytes[(3 * 4 + 2) * 2], 1);  // image line 3 = row 0
    EXPECT_EQ(dir.read("depths.txt"), "table\n");
    const std::string header = dir.read("depths.hdr");
    EXPECT_NE(header.find("  Heatmap created from the following ASCII table:\r\n  " + dir.path("depths.txt") + " }\r\n"),
              std::string::npos);
    EXPECT_NE(header.find("samples = 4\r\nlines = 4\r\nbands = 1\r\nheader offset = 0\r\ndata type = 12\r\n"
                          "interleave = bil\r\nbyte order = 0\r\ndefault bands = 1\r\n"),
              std::string::npos);
}

// The output names come from swapping the table's extension for .img and .hdr. A table that
// already has one of these extensions would be replaced by the image or by its header, so both
// names must be refused.
TEST_F(HeatMap, RefusesToReplaceTheTable) {
    for (const std::string name : {"depths.img", "depths.hdr"}) {
        dir.write(name, "1 2\n");
        set_table(name, {{1, 2}});
        EXPECT_THROW(make_heatmap(s), ImageFormatError) << name;
        EXPECT_EQ(dir.read(name), "1 2\n");
    }
}

// Takes over the table helper of the heat map tests, since the statistics read the same pairs; the
// separate name only groups the tests.
class DepthStatistics : public HeatMap {};

TEST_F(DepthStatistics, OneBinWithAnOutlier) {
    set_table("depths.txt", {{-9.9, 13.0}, {5.2, 5.0}, {6.0, 6.5}});
    // The first value of a pair, taken without its sign, selects the range: -9.9 belongs to 5-10.
    // Its difference of 13 - 9.9 = 3.1 makes it an outlier, which is counted in its own row and
    // left out of N, bias and deviation.
    const std::string path = write_depth_statistics(s, 5, 10, 5, 2);
    EXPECT_EQ(path, dir.path("depths_sta.txt"));
    // The differences -0.2 and 0.5 (9.9 -> 13 is an outlier): bias 15 cm,
    // deviation sqrt(0.29 - 0.045) = 0.495 m, RMSE sqrt(0.245 + 0.0225) m.
    EXPECT_EQ(dir.read("depths_sta.txt"), "This file was generated by the program TAVO\r\n" + s.session.version_text +
                                              "\r\n\r\nRange [m]\t5-10\t\r\nN\t2\t\r\noutliers\t1\t\r\n"
                                              "bias [cm]\t15\t\r\nstddev [cm]\t49\t\r\nRMSE [cm]\t52\t\r\n");
}

// The edges of the ranges and the cases in which the deviation has no ordinary value. The lower
// edge belongs to a bin and the upper edge to the next one.
TEST_F(DepthStatistics, BinsEdgesAndTheDeviationOfEqualDifferences) {
    struct Case {
        std::vector<std::array<double, 2>> points;
        std::vector<std::array<int, 3>> bins;  // upper edge, n, outliers
    };
    // The deviation divides by n - 1, so a bin with one point has none and gives no column. With
    // three differences of 0.1 the sum of squares and n times the squared mean are equal only up
    // to rounding; a slightly negative remainder under the square root would give NaN, hence the
    // expected 0.
    const Case cases[] = {
        {{{5.1, 5.2}, {6.1, 6.2}, {7.3, 7.4}}, {{10, 3, 0}}},  // equal differences: deviation 0, not NaN
        {{{1, 1}, {2, 2}}, {}},                                 // below first: skipped
        {{{5, 5}, {9.99, 10}, {10, 10}, {14, 14}}, {{10, 2, 0}}},  // 10 opens the next bin, which exceeds last
        {{{5, 5}}, {}},                                         // one point: no column
        {{}, {}},
    };
    for (const Case& c : cases) {
        set_table("depths.txt", c.points);
        const std::vector<DepthBin> bins = depth_statistics(*s.image.CalVal_table, 5, 10, 5, 2);
        // An assertion that ends the test, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(bins.size(), c.bins.size()) << c.points.size();
        for (std::size_t i = 0; i < bins.size(); ++i) {
            EXPECT_DOUBLE_EQ(bins[i].upper, c.bins[i][0]);
            EXPECT_EQ(bins[i].n, c.bins[i][1]);
            EXPECT_EQ(bins[i].outliers, c.bins[i][2]);
            EXPECT_FALSE(std::isnan(bins[i].deviation));
            EXPECT_GE(bins[i].deviation, 0.0);
        }
    }
}

// Fixture for text tables whose y columns are averaged row by row.
class Averaging : public ::testing::Test {
protected:
    Averaging() {
        s.session.path_exe = dir.dir();
        // The layout of the test table: one header line, x in column 1, y values from column 2 on,
        // separated by tabs.
        s.spectra.spec_meas->Header = 1;
        s.spectra.spec_meas->XColumn = 1;
        s.spectra.spec_meas->YColumn = 2;
        s.data_format.fl_tab = true;
    }
    TempDir dir;
    State s;
};

TEST_F(Averaging, WritesOneAvgFilePerInputAndSkipsItsOwnOutputs) {
    // The rows at 400 and 500 differ by a factor of 2, yet share sigma and variance because
    // deviations are taken relative to the mean: for 2, 4, 6 they are again -0.5, 0 and 0.5. The
    // variance divides by n, 0.5 / 3 = 0.16667. Equal values at 600 give a plain 0.
    const std::string table = "x\ty1\ty2\ty3\r\n400\t1\t2\t3\r\n500\t2\t4\t6\r\n600\t3\t3\t3\r\n";
    dir.write("spectra/a.txt", table);
    // The same table a second time: sums or counts carried over from a.txt would make b.avg
    // differ.
    dir.write("spectra/b.txt", table);
    dir.write("spectra/old.avg", "kept\r\n");
    // The names are appended to the directory as they stand, hence the closing slash. old.avg is
    // in the selection on purpose: it has the extension of the outputs and must be reported as
    // skipped, with its content kept.
    const AverageReport report =
        average_spectra(s, dir.path("spectra") + "/", {"a.txt", "b.txt", "old.avg"});
    ASSERT_EQ(report.written.size(), 2u);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(dir.read("spectra/old.avg"), "kept\r\n");
    for (const std::string name : {"spectra/a.avg", "spectra/b.avg"}) {
        const std::string text = dir.read(name);
        // At 400 nm: mean 2, relative deviations -0.5, 0, 0.5: variance 1/6.
        EXPECT_EQ(text, "This file was generated by the program TAVO\r\n" + s.session.version_text +
                            "\r\n\r\n3\t= number of averaged spectra\r\n100\t= day of year\r\n" +
                            format_significant(s.params.sun.actual, 2) +
                            "\t= sun zenith angle\r\n\r\nx    \tmean \tsigma\tvariance\r\n"
                            "400.0\t2.0000\t0.40825\t0.16667\r\n500.0\t4.0000\t0.40825\t0.16667\r\n600.0\t3.0000\t0\t0\r\n")
            << name;
    }
}

// Two images of 3 x 2 pixels and 4 bands with headers.
class Difference : public ::testing::Test {
protected:
    Difference() {
        s.session.path_exe = dir.dir();
        l.samples = 3;
        l.lines = 2;
        l.bands = 4;
        l.datatype = 2;
        l.interleave = interleave_bsq;
    }
    // Writes an image with its header beside it and returns the image path. The header name
    // depends only on the stem, so two images in one test need different stems. The header always
    // says data type 2, which the layout passed in has to match. In the value function x and y
    // count from 0 and bands from 1.
    std::string write_image(const std::string& name, const std::function<double(int64_t, int64_t, int64_t)>& value,
                            const RawImageLayout& layout) {
        dir.write(replace_extension(name, ".hdr"),
                  "ENVI\nsamples = " + std::to_string(layout.samples) + "\nlines = " + std::to_string(layout.lines) +
                      "\nbands = " + std::to_string(layout.bands) + "\ndata type = 2\ninterleave = " +
                      (layout.interleave == interleave_bsq ? "bsq" : "bil") +
                      "\nwavelength units = Nanometers\nwavelength = {443.1, 500, 550, 600.5}\n"
                      "band names = {b1, b2, b3, b4}\n");
        return dir.write(name, test::encode_cube(layout, value));
    }
    // The difference image as floats, BIL.
    std::vector<float> read_difference(const std::string& path) {
        RawImageLayout out = l;
        out.datatype = 4;
        out.interleave = interleave_bil;
        RawImage image(path, out);
        std::vector<float> all, line;
        for (int64_t y = 0; y < out.lines; ++y)
            for (int64_t b = 1; b <= out.bands; ++b) {
                image.read_band_line(y, b, line);
                all.insert(all.end(), line.begin(), line.end());
            }
        return all;
    }
    TempDir dir;
    State s;
    ScriptedServices services;
    RawImageLayout l;
};

// The same path may be given for both images; the output name then repeats the stem. The values
// differ from pixel to pixel, so reading the two inputs at different positions would leave a
// non-zero difference.
TEST_F(Difference, AnImageMinusItselfIsZeroEverywhere) {
    const std::string a = write_image("scene.bsq", [](int64_t x, int64_t y, int64_t b) { return 7.0 + x + 3 * y + 11 * b; }, l);
    const DifferenceReport r = subtract_images(s, services, a, a);
    EXPECT_EQ(r.file, dir.path("scene-scene.DIF"));
    EXPECT_FALSE(r.stopped);
    const std::vector<float> values = read_difference(r.file);
    ASSERT_EQ(values.size(), 3u * 2 * 4);
    for (const float v : values) EXPECT_EQ(v, 0.0f);
}

// One input is BSQ and the other BIL, so each has to be read by its own header. The values encode
// band, line and sample in separate digits, which makes a swapped axis visible in the result.
TEST_F(Difference, SecondMinusFirstWithWavelengthsAndBandNames) {
    // Reading the inputs involves sizes and wavelengths of other images than the open one; these
    // two settings are compared at the end to show that nothing of that stays behind.
    const int32_t width = s.image_options.HSI_width, channels = s.run.N_channels;
    const std::string a = write_image("d1.bsq", [](int64_t x, int64_t, int64_t) { return static_cast<double>(x); }, l);
    RawImageLayout bil = l;
    bil.interleave = interleave_bil;
    const std::string b = write_image("d2.bil", [](int64_t x, int64_t y, int64_t k) { return 100.0 * k + 10 * y + 2 * x; }, bil);
    const DifferenceReport r = subtract_images(s, services, a, b);
    EXPECT_EQ(r.file, dir.path("d1-d2.DIF"));
    const std::vector<float> v = read_difference(r.file);
    // Line 1, band 3, sample 2: 300 + 10 + 4 - 2.
    EXPECT_EQ(v[(1 * 4 + 2) * 3 + 2], 312.0f);
    EXPECT_EQ(v[0], 100.0f);
    const std::string header = dir.read("d1-d2.hdr");
    EXPECT_NE(header.find("samples = 3\r\nlines = 2\r\nbands = 4\r\nheader offset = 0\r\ndata type = 4\r\n"
                          "interleave = bil\r\nbyte order = 0\r\nband names = {\r\n"
                          "  difference b1, difference b2, difference b3, difference b4 }\r\n"
                          "wavelength units = Nanometers\r\nwavelength = {443.1, 500, 550, 600.5}\r\n"),
              std::string::npos)
        << header;
    // The open image's settings and the model grid stay as they were.
    EXPECT_EQ(s.image_options.HSI_width, width);
    EXPECT_EQ(s.run.N_channels, channels);
    // The written header has to be readable by the program itself, not just match the expected
    // text.
    const ImageHeaderInfo info = read_image_header_info(s, r.file);
    EXPECT_EQ(info.layout.samples, 3);
    EXPECT_EQ(info.wavelengths.size(), 4u);
}

TEST_F(Difference, ResultImagesAreNotDividedByTheYScaleOfAnImageOpenedBefore) {
    // A radiance image in counts was open with y scale 1000; result images
    // hold fitted values, read with scale 1 as when they are opened.
    s.image_options.HSI_yscale = 1000;
    const std::string a = write_image("r1.fit", [](int64_t x, int64_t, int64_t) { return static_cast<double>(x); }, l);
    // The extension in capitals must be recognised as a result image too; otherwise its 10 would
    // be divided by 1000.
    const std::string b = write_image("r2.FIT", [](int64_t x, int64_t, int64_t) { return 5.0 * x; }, l);
    const std::vector<float> fits = read_difference(subtract_images(s, services, a, b).file);
    EXPECT_EQ(fits[2], 8.0f);  // sample 2: 10 - 2
    // Other images are divided by it.
    const std::string c = write_image("c1.bsq", [](int64_t x, int64_t, int64_t) { return 1000.0 * x; }, l);
    const std::string d = write_image("c2.bsq", [](int64_t x, int64_t, int64_t) { return 3000.0 * x; }, l);
    // This runs after the result images on the same State, so it would also fail if the scale of 1
    // used for them were left in place.
    const std::vector<float> counts = read_difference(subtract_images(s, services, c, d).file);
    EXPECT_EQ(counts[2], 4.0f);  // sample 2: (6000 - 2000) / 1000
    EXPECT_EQ(s.image_options.HSI_yscale, 1000.0f);
}

// The sizes come from the two headers, which differ only in the number of samples. The comparison
// has to come before the output is created, as the last expectation shows.
TEST_F(Difference, ImagesOfDifferentSizesAreRefused) {
    const std::string a = write_image("d1.bsq", [](int64_t, int64_t, int64_t) { return 1.0; }, l);
    RawImageLayout wider = l;
    wider.samples = 4;
    const std::string b = write_image("d2.bsq", [](int64_t, int64_t, int64_t) { return 1.0; }, wider);
    try {
        subtract_images(s, services, a, b);
        FAIL() << "different sizes accepted";
    } catch (const ImageFormatError& e) {
        EXPECT_EQ(std::string(e.what()), "Image " + b + " has 4 x 2 x 4 samples x lines x bands, but " + a +
                                             " has 3 x 2 x 4: only images of the same size can be subtracted");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("d1-d2.DIF")));
}

TEST_F(Difference, ThePauseKeyStopsAfterThePixel) {
    const std::string a = write_image("d1.bsq", [](int64_t, int64_t, int64_t) { return 1.0; }, l);
    const std::string b = write_image("d2.bsq", [](int64_t, int64_t, int64_t) { return 5.0; }, l);
    // The scripted answer is Yes to the question whether to abort.
    services.answers = {true};
    int lines = 0;
    const DifferenceReport r = subtract_images(s, services, a, b, [&](int64_t, int64_t) {
        if (++lines == 1) s.streams.pause_request.press();
    });
    EXPECT_TRUE(r.stopped);
    ASSERT_EQ(services.questions, std::vector<std::string>{"Abort inversion?"});
    // The stopped image still has its full size, with zeros for the pixels not reached, so it can
    // be read with the normal layout; the header carries the note that it is incomplete.
    const std::vector<float> v = read_difference(r.file);
    EXPECT_EQ(v[0], 4.0f);                   // line 0 done
    EXPECT_EQ(v[4 * 3], 4.0f);               // line 1, sample 0: the pixel before the question
    EXPECT_EQ(v[4 * 3 + 1], 0.0f);           // after the stop: 0
    EXPECT_NE(dir.read("d1-d2.hdr").find("Stopped by the user"), std::string::npos);
}

// Uses the image and header helpers of the difference tests for the BSQ to BIL copy.
class BsqToBilHeader : public Difference {};

TEST_F(BsqToBilHeader, TheCopyGetsAHeaderWithBilAndTheInputKeepsItsOwn) {
    s.image_options.flag_ENVI = true;
    // A different value at each position, so comparing the whole file with a direct BIL encoding
    // finds any misplaced sample.
    const auto value = [](int64_t x, int64_t y, int64_t b) { return 1000.0 * b + 10 * y + x; };
    const std::string bsq = write_image("scene.bsq", value, l);
    const std::string input_header = dir.read("scene.hdr");
    BSQtoBIL(s, services, bsq);
    RawImageLayout bil = l;
    bil.interleave = interleave_bil;
    EXPECT_EQ(dir.read("scene_bil.bil"), test::encode_cube(bil, value));
    EXPECT_EQ(dir.read("scene.hdr"), input_header);
    const ImageHeaderInfo info = read_image_header_info(s, dir.path("scene_bil.bil"));
    EXPECT_EQ(info.layout.interleave, interleave_bil);
    EXPECT_EQ(info.layout.samples, 3);
    EXPECT_EQ(info.band_names, (std::vector<std::string>{"b1", "b2", "b3", "b4"}));
    // The lists are kept in single precision.
    EXPECT_EQ(info.wavelengths, (std::vector<double>{static_cast<float>(443.1), 500, 550, 600.5}));
}

// The refusal must come before the output file is created, so no partial copy may be left.
TEST_F(BsqToBilHeader, ABilImageIsRefused) {
    s.image_options.flag_ENVI = true;
    RawImageLayout bil = l;
    bil.interleave = interleave_bil;
    const std::string input = write_image("scene.img", [](int64_t, int64_t, int64_t) { return 1.0; }, bil);
    EXPECT_THROW(BSQtoBIL(s, services, input), ImageFormatError);
    EXPECT_FALSE(std::filesystem::exists(dir.path("scene_bil.bil")));
}

// Every tool that writes an image refuses, before it writes anything, an
// output that is one of its inputs (an image, its header, the table, the
// settings file), also when reached through a link; the message names both,
// and every input keeps its bytes.
TEST_F(Difference, NoToolWritesAnImageOverOneOfItsInputs) {
    s.image_options.flag_ENVI = true;
    const std::string scene = write_image("scene.bsq", [](int64_t x, int64_t, int64_t) { return 1.0 + x; }, l);
    write_image("d1.bsq", [](int64_t, int64_t, int64_t) { return 1.0; }, l);
    write_image("d2.bsq", [](int64_t, int64_t, int64_t) { return 2.0; }, l);
    // The contents of these files do not matter for the tools here; they only have to be
    // recognisable when compared afterwards.
    dir.write("TAVO4.INI", "settings");
    dir.write("depths.txt", "1 2\n");
    dir.write("depths.img", "1 2\n");
    // The correlation tool takes this name as its input image, so its outputs are compared with
    // this file and with the header beside it.
    s.spectra.spec_image->FName = scene;
    s.image.cube_prv.assign_zero(3, 2, 4);
    CalVal_data& table = *s.image.CalVal_table;
    table.N = 1;
    const std::string ini = dir.path("TAVO4.INI");
    const std::vector<std::string> inputs = {"scene.bsq", "scene.hdr", "d1.bsq", "d1.hdr", "d2.bsq",
                                             "d2.hdr",    "TAVO4.INI", "depths.txt", "depths.img"};
    std::vector<std::string> before;
    for (const std::string& name : inputs) before.push_back(dir.read(name));
    // These helpers return a function to be run later. The name is captured by value because the
    // parameter is gone by then; the fixture's members outlive the call and are captured by
    // reference.
    const auto correl = [&](const std::string& name) { return [&, name] { calc_correl_images(s, dir.path(name)); }; };
    const auto heatmap = [&](const std::string& name) {
        return [&, name] {
            // Set when the case runs and not when the list is built, as the cases share one table
            // and the last name would otherwise apply to all of them.
            table.FName = dir.path(name);
            make_heatmap(s);
        };
    };
    // Both inputs keep their names in all cases, so a collision with the output d1-d2.DIF or its
    // header can only come from a planted link.
    const auto difference = [&] { subtract_images(s, services, dir.path("d1.bsq"), dir.path("d2.bsq")); };
    const auto bil_copy = [&] { BSQtoBIL(s, services, scene); };
    const struct {
        const char* tool;
        std::function<void()> run;
        std::string link, to;  // a link planted at an output's name
        std::string refused;   // what the message says
    } cases[] = {
        {"correlation", correl("scene.bsq"), "", "",
         "The correlation image " + scene + " would write its image " + scene + " over the input image " + scene},
        {"correlation", correl("scene.img"), "", "",
         "its header " + dir.path("scene.hdr") + " over the header of the input image " + dir.path("scene.hdr")},
        {"correlation", correl("TAVO4.INI"), "", "", "its image " + ini + " over the settings file " + ini},
        {"heat map", heatmap("depths.img"), "", "", "its image " + dir.path("depths.img") + " over the table"},
        {"heat map", heatmap("depths.txt"), "depths.hdr", "TAVO4.INI",
         "its header " + dir.path("depths.hdr") + " over the settings file " + ini},
        {"difference", difference, "d1-d2.DIF", "d1.bsq",
         "The difference image " + dir.path("d1-d2.DIF") + " would write its image " + dir.path("d1-d2.DIF") +
             " over the first image " + dir.path("d1.bsq")},
        {"difference", difference, "d1-d2.hdr", "d2.hdr", "over the header of the second image " + dir.path("d2.hdr")},
        {"BIL copy", bil_copy, "scene_bil.bil", "scene.bsq",
         "The BIL copy of " + scene + " would write its image " + dir.path("scene_bil.bil") + " over the input image"},
        {"BIL copy", bil_copy, "scene_bil.hdr", "scene.hdr", "its header " + dir.path("scene_bil.hdr") + " over the header"},
    };
    for (const auto& c : cases) {
        // The link stands at the output's name and points to an input. The two paths differ as
        // text, so only a comparison of the files they lead to can find the collision.
        if (!c.link.empty()) std::filesystem::create_symlink(dir.path(c.to), dir.path(c.link));
        try {
            c.run();
            ADD_FAILURE() << c.tool << ": no error";
        } catch (const ImageFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).substr(std::string(e.what()).size() - 20), "Nothing was written.");
        }
        // Comparing all inputs also shows that the refusal precedes the first write: with
        // depths.txt as the table only the header collides, yet depths.img, where the image would
        // go, must keep its bytes.
        for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(dir.read(inputs[i]), before[i]) << c.tool << " " << inputs[i];
        // symlink_status looks at the link itself instead of its target, so the only output name
        // that may exist is the one where this case planted a link.
        for (const char* output : {"d1-d2.DIF", "d1-d2.hdr", "scene_bil.bil", "scene_bil.hdr", "depths.hdr", "scene.img"})
            EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir.path(output))), c.link == output)
                << c.tool << " wrote " << output;
        // The next case has to start without any output name taken, or it would be refused for the
        // wrong reason.
        if (!c.link.empty()) std::filesystem::remove(dir.path(c.link));
    }
}

}  // namespace
}  // namespace tavo
