// Calibration and validation points: the readers, the pixel and colour of a
// point, the squares painted into the preview of a georeferenced image, and
// the comparison table of a result image.

#include <gtest/gtest.h>

#include "image/calval.h"
#include "image/envi_header.h"
#include "image/image_error.h"
#include "image/raw_image.h"
#include "tests/core/temp_dir.h"
#include "tests/image/image_fixture.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

using testing_support::ScriptedServices;
using testing_support::TempDir;

TEST(CalValColourIndex, StretchesTheAbsoluteValueOverThePreviewRange) {
    struct Case {
        double value, min, max;
        int index;
    };
    const Case cases[] = {
        {-2.5, 0, 6, 106},  // round(2.5 * 255 / 6) = round(106.25): the absolute value counts
        {2.5, 0, 6, 106},
        {0, 0, 6, 0},
        {6, 0, 6, 255},
        {7, 0, 6, 255},    // above the range: at most 255
        {6, 6, 0, 0},      // reversed scale: 255 - 255
        {0, 6, 0, 255},
        {-1, 6, 0, 213},   // |-1| = 1: 255 - round(42.5) = 255 - 42 (half to even)
        {3, 3, 3, 0},      // empty range
        {1e300, 0, 6, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calval_colour_index(c.value, c.min, c.max), c.index) << c.value << " " << c.min << " " << c.max;
}

class CalValPoints : public ::testing::Test {
protected:
    CalValPoints() { s.session.path_exe = dir.dir(); }
    TempDir dir;
    State s;
};

TEST_F(CalValPoints, ReadsFourNumbersPerPointInFreeFormat) {
    CalVal_data& p = *s.image.CalVal_points;
    p.FName = dir.write("points.txt",
                        "East North id depth\r\n"
                        "500010.0\t5999990.0 1 -2.5 comment after the value\r\n"
                        "500020 5999980\n7\n3.25\n"  // line ends separate numbers too
                        "500040 5999960 3 4\n");
    p.Header = 1;
    const auto skipped = read_CalVal_points(s, p);
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->empty());
    ASSERT_EQ(p.N, 3);
    EXPECT_DOUBLE_EQ(p.map_E[0], 500010.0);
    EXPECT_DOUBLE_EQ(p.map_N[0], 5999990.0);
    EXPECT_DOUBLE_EQ(p.map_p[0], -2.5);
    EXPECT_DOUBLE_EQ(p.map_E[1], 500020.0);
    EXPECT_DOUBLE_EQ(p.map_p[1], 3.25);
    EXPECT_DOUBLE_EQ(p.map_E[2], 500040.0);
    EXPECT_DOUBLE_EQ(p.map_p[2], 4.0);
}

// A malformed row is skipped and named with the file, its line and its
// value; the rows after it are still read.
TEST_F(CalValPoints, AMalformedRowIsReportedAndTheRowsAfterItAreRead) {
    struct Case {
        const char* text;
        std::vector<double> eastings;
        std::vector<std::string> skipped;
    };
    const Case cases[] = {
        {"E N id v\n1 10 0 5\n2 20 0 x\n3 30 0 7\n", {1, 3}, {"pts.txt, line 3: \"x\" is not a number; the row is skipped."}},
        {"E N id v\r\n1,5 10 0 5\r\n2 20 0 6\r\n", {2}, {"pts.txt, line 2: \"1,5\" is not a number; the row is skipped."}},
        {"E N id v\r1 10 0 5\r2 nan 0 6\r3 30 0 7\r", {1, 3},
         {"pts.txt, line 3: \"nan\" is not a number; the row is skipped."}},
        {"E N id v\n1 10 0 5\n\n2 20\n", {1}, {"pts.txt, line 4: the file ends after 2 of the 4 numbers of a point; the point is not read."}},
        {"E N id v\nabc\ndef 1\n4 40 0 8", {4},
         {"pts.txt, line 2: \"abc\" is not a number; the row is skipped.",
          "pts.txt, line 3: \"def\" is not a number; the row is skipped."}},
        {"E N id v\n1 10 0 5\n\n\n", {1}, {}},  // blank lines at the end lose nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CalVal_data& p = *s.image.CalVal_points;
        p.FName = "pts.txt";
        dir.write("pts.txt", c.text);
        p.Header = 1;
        const auto skipped = read_CalVal_points(s, p);
        ASSERT_TRUE(skipped);
        EXPECT_EQ(*skipped, c.skipped);
        ASSERT_EQ(p.N, static_cast<int>(c.eastings.size()));
        for (std::size_t i = 0; i < c.eastings.size(); ++i) EXPECT_DOUBLE_EQ(p.map_E[i], c.eastings[i]) << i;
    }
}

TEST_F(CalValPoints, AnUnreadableFileLeavesTheRecord) {
    CalVal_data& p = *s.image.CalVal_points;
    p.N = 5;
    p.FName = dir.path("missing.txt");
    EXPECT_FALSE(read_CalVal_points(s, p));
    EXPECT_EQ(p.N, 5);
}

TEST_F(CalValPoints, ReadsAtMost9999Points) {
    std::string text = "header\n";
    for (int i = 0; i < 10005; ++i) text += std::to_string(i) + " 1 0 2\n";
    CalVal_data& p = *s.image.CalVal_points;
    p.FName = dir.write("many.txt", text);
    p.Header = 1;
    const auto skipped = read_CalVal_points(s, p);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(p.N, 9999);
    EXPECT_DOUBLE_EQ(p.map_E[9998], 9998.0);
    // The points beyond the limit are not lost without a word.
    EXPECT_EQ(*skipped, (std::vector<std::string>{
                            p.FName + ", line 10001: only the first 9999 points are read; this line and the lines after it are not."}));
}

TEST_F(CalValPoints, TheTableReaderCountsOnlyValidLines) {
    struct Case {
        std::string text;
        int n;
        double last_x, last_y;
    };
    const Case cases[] = {
        {"x y\r\n1 2\r\n3 4\r\n", 2, 3, 4},
        {"x y\n1 2\n3 4", 2, 3, 4},           // no line end after the last line
        {"x y\n1 2\n3 4\nend of table\n5 6\n", 2, 3, 4},  // an invalid line is not counted and ends the table
        {"x y\n1 2\n3\n", 1, 1, 2},           // a line with one number is not valid
        {"x y\n", 0, 0, 0},
        {"x y\r1 2\r3 4\r", 2, 3, 4},         // bare CR line ends
    };
    for (const Case& c : cases) {
        CalVal_data& t = *s.image.CalVal_table;
        t = CalVal_data{};
        t.FName = dir.write("table.txt", c.text);
        t.Header = 1;
        t.XColumn = 1;
        t.YColumn = 2;
        ASSERT_TRUE(read_heatmap_table(s, t));
        EXPECT_EQ(t.N, c.n) << c.text;
        if (c.n > 0) {
            EXPECT_DOUBLE_EQ(t.map_E[static_cast<std::size_t>(c.n - 1)], c.last_x) << c.text;
            EXPECT_DOUBLE_EQ(t.map_N[static_cast<std::size_t>(c.n - 1)], c.last_y) << c.text;
        }
    }
}

// A georeferenced result image of 6 x 5 pixels and 5 bands (three layers,
// the residual and the iteration count): the top-left pixel centre lies at
// easting 500000, northing 6000000, pixels of 10 m. Layer k of pixel (x, y)
// holds 100 k + 10 y + x; the iteration count is 0 for pixel (1, 1).
class GeoreferencedImage : public CalValPoints {
protected:
    GeoreferencedImage() {
        RawImageLayout l;
        l.samples = 6;
        l.lines = 5;
        l.bands = 5;
        l.datatype = 4;
        l.interleave = interleave_bil;
        image = dir.write("scene_3p.fit", test::encode_cube(l, [](int64_t x, int64_t y, int64_t b) {
                              if (b == 5) return (x == 1 && y == 1) ? 0.0 : 12.0;
                              return 100.0 * static_cast<double>(b) + 10.0 * static_cast<double>(y) + static_cast<double>(x);
                          }));
        dir.write("scene_3p.hdr",
                  "ENVI\nsamples = 6\nlines = 5\nbands = 5\nheader offset = 0\ndata type = 4\ninterleave = bil\n"
                  "byte order = 0\n"
                  "map info = {UTM, 1.000, 1.000, 500000.000, 6000000.000, 10.0, 10.0, 33, North, WGS-84, units=Meters}\n");
        s.image_options.flag_3bands = false;
        EnviHeader(s, services).Read_Envi_Header(image);
        s.spectra.spec_image->FName = image;
        s.image_options.HSI_yscale = 1;
        s.run.flag_HSI_open = true;
        for (frame_byte* f : {&s.image.prv_R, &s.image.prv_G, &s.image.prv_B}) f->assign(6, line_byte(5, 7));
        for (int i = 0; i < 256; ++i) {
            s.image.LUT_R[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
            s.image.LUT_G[static_cast<std::size_t>(i)] = static_cast<uint8_t>(255 - i);
            s.image.LUT_B[static_cast<std::size_t>(i)] = 100;
        }
    }
    void set_points(const std::vector<std::array<double, 3>>& points) {
        CalVal_data& p = *s.image.CalVal_points;
        p.FName = dir.path("points.txt");
        p.N = static_cast<int32_t>(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            p.map_E[i] = points[i][0];
            p.map_N[i] = points[i][1];
            p.map_p[i] = points[i][2];
        }
    }
    // The painted pixels as a picture of R values, one text line per image line.
    std::string painted() const {
        std::string out;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x)
                out += s.image.prv_R[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == 7 ? '.' : '#';
            out += '\n';
        }
        return out;
    }
    ScriptedServices services;
    std::string image;
};

TEST_F(GeoreferencedImage, TheHeaderGivesTheGeoreference) {
    EXPECT_TRUE(georeferenced(s));
    EXPECT_DOUBLE_EQ(s.run.map_E0, 500000.0);
    EXPECT_DOUBLE_EQ(s.run.map_N0, 6000000.0);
    const PointPixel p = calval_pixel(s, 500025.0, 5999985.0);  // 2.5 and 1.5 pixels: halves to even
    EXPECT_EQ(p.column, 2);
    EXPECT_EQ(p.line, 2);
}

TEST_F(GeoreferencedImage, PaintsSquaresInsideTheBitmapOnly) {
    struct Case {
        double east, north;
        int size;
        std::string picture;
        int inside;
    };
    const Case cases[] = {
        // The top-left pixel centre with size 3 paints the 4 x 4 corner.
        {500000, 6000000, 3, "####..\n####..\n####..\n####..\n......\n", 1},
        // The bottom-right pixel: the square stops at column 5 and line 4
        // (nothing is painted at column W or line H).
        {500050, 5999960, 1, "......\n......\n......\n....##\n....##\n", 1},
        // A point one pixel past the right edge paints only its inner column.
        {500060, 5999980, 1, "......\n.....#\n.....#\n.....#\n......\n", 0},
        // Far outside: nothing.
        {499000, 6001000, 3, "......\n......\n......\n......\n......\n", 0},
    };
    for (const Case& c : cases) {
        for (frame_byte* f : {&s.image.prv_R, &s.image.prv_G, &s.image.prv_B}) f->assign(6, line_byte(5, 7));
        s.tools.CalVal_size = static_cast<uint16_t>(c.size);
        set_points({{c.east, c.north, 3.0}});
        EXPECT_EQ(plot_CalVal_data(s), c.inside) << c.east;
        EXPECT_EQ(painted(), c.picture) << c.east << " " << c.north;
    }
    // The colour is the table's at index round(3 * 255 / 6) = 128 (127.5 to even).
    s.tools.CalVal_size = 1;
    set_points({{500060, 5999980, 3.0}});
    plot_CalVal_data(s);
    EXPECT_EQ(s.image.prv_R[5][2], 128);
    EXPECT_EQ(s.image.prv_G[5][2], 127);
    EXPECT_EQ(s.image.prv_B[5][2], 100);
}

TEST_F(GeoreferencedImage, NoGeoreferenceNoPoints) {
    s.run.map_dx = 0;
    set_points({{500000, 6000000, 3.0}});
    EXPECT_EQ(plot_CalVal_data(s), 0);
    EXPECT_EQ(painted(), "......\n......\n......\n......\n......\n");
    EXPECT_FALSE(compare_CalVal_data(s).has_value());
}

TEST_F(GeoreferencedImage, ComparesInvertedPixelsAndSkipsTheOthers) {
    set_points({{500020, 5999990, -2.5},    // pixel (2, 1)
                {500010, 5999990, 1.0},     // pixel (1, 1): iteration count 0
                {500070, 5999990, 1.0},     // column 7: outside
                {500000, 6000010, 1.0},     // line -1: outside
                {500050, 5999960, 4.0}});   // pixel (5, 4)
    const std::optional<CalValComparison> c = compare_CalVal_data(s);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->file, dir.path("cmp_points.txt"));
    EXPECT_EQ(c->rows, 2);
    EXPECT_EQ(c->outside, 2);
    EXPECT_EQ(c->unprocessed, 1);
    const std::string text = dir.read("cmp_points.txt");
    const std::string head = "This file was generated by the program TAVO\r\n" + s.session.version_text +
                             "\r\n\r\nCalVal file:       " + dir.path("points.txt") +
                             "\r\nFitparameter file: " + image + "\r\n\r\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::vector<std::string> lines;
    std::size_t from = head.size();
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u);
    // map_digits from the georeference: 7 digits for the northing 6000000 / 10.
    EXPECT_EQ(s.run.map_digits, 7);
    EXPECT_EQ(lines[0], "    East\t   North\tCalVal\t    1\t    2\t    3\t    4\t    5\t");
    // 3 + 5 numbers: easting, northing, value, three layers, residual, count.
    EXPECT_EQ(lines[1], "500020.0\t5999990\t-2.500\t112.0\t212.0\t312.0\t412.0\t12");
    EXPECT_EQ(lines[2], "500050.0\t5999960\t4.000\t145.0\t245.0\t345.0\t445.0\t12");
}

TEST_F(GeoreferencedImage, OnlyAResultImageIsCompared) {
    s.spectra.spec_image->FName = dir.path("scene.bil");
    set_points({{500020, 5999990, 1.0}});
    EXPECT_FALSE(compare_CalVal_data(s).has_value());
}

}  // namespace
}  // namespace tavo
