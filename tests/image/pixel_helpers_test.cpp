// The start-value window, neighbour means, grey levels, area average and
// result name of the image inversion's pixel helpers.

#include <gtest/gtest.h>

#include <cmath>

#include "core/numbers.h"
#include "fit/fit_ranges.h"
#include "image/pixel_helpers.h"
#include "tests/core/temp_dir.h"
#include "tests/image/image_fixture.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

using testing_support::ScriptedServices;
using testing_support::TempDir;

// A State with an image of width x height pixels, all valid unless listed.
void set_image(State& s, int width, int height, const std::vector<std::pair<int, int>>& masked = {}) {
    s.image_options.HSI_width = width;
    s.image_options.HSI_height = height;
    s.image.HSI_mask.assign(static_cast<std::size_t>(width), line_bool(static_cast<std::size_t>(height), true));
    for (const auto& [x, y] : masked)
        s.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = false;
    s.image.area_x1 = 0;
    s.image.area_x2 = width - 1;
}

struct WindowCase {
    int n_avg, width, line, x;
    int pixmin, pixmax;
};

TEST(SetRangesAvg2D, WindowAroundThePixelInsideTheArea) {
    const WindowCase cases[] = {
        // 15 in line 0: x - 5 .. x + 4, widened by the 10 valid pixels of the line.
        {15, 300, 0, 100, 95, 114},
        // Line 1: only the current line counts (line 0 only from line 2 on): 10 valid pixels.
        {15, 300, 1, 100, 95, 114},
        // Line 2: lines 1 (95..98) and 2 (95..99): (9 + 10) / 2 = 9.
        {15, 300, 2, 100, 95, 113},
        // The rightmost pixels of a 300-column image stay inside column 299.
        {15, 300, 0, 299, 280, 299},
        {15, 300, 5, 298, 281, 299},
        // At the left edge the window moves right.
        {15, 300, 0, 0, 0, 19},
        // N_avg_2D 1: the single pixel to the left, widened by itself.
        {1, 300, 0, 10, 9, 10},
        {1, 300, 0, 0, 0, 1},
    };
    for (const WindowCase& c : cases) {
        State s;
        set_image(s, c.width, 10);
        s.image_options.N_avg_2D = c.n_avg;
        int pixmin = -99, pixmax = -99;
        set_ranges_avg_2D(s, c.line, c.x, pixmin, pixmax);
        EXPECT_EQ(pixmin, c.pixmin) << c.n_avg << " line " << c.line << " x " << c.x;
        EXPECT_EQ(pixmax, c.pixmax) << c.n_avg << " line " << c.line << " x " << c.x;
    }
    // Masked pixels do not widen the window.
    State s;
    set_image(s, 300, 2, {{96, 0}, {97, 0}, {98, 0}});
    s.image_options.N_avg_2D = 15;
    int pixmin = 0, pixmax = 0;
    set_ranges_avg_2D(s, 0, 100, pixmin, pixmax);
    EXPECT_EQ(pixmin, 95);
    EXPECT_EQ(pixmax, 111);  // 7 valid pixels
}

class NeighbourMeans : public ::testing::Test {
protected:
    NeighbourMeans() : fitted(6, 3) {
        set_image(s, 6, 3);
        s.par.fit.fill(0);
        s.par.fit[p_C0] = 1;
        s.par.fit[p_zB] = 1;
        s.params.C[0].fit = 1;
        s.params.zB.fit = 1;
        layers = {p_C0, p_zB};
        s.image.fit_cube.assign_zero(6, 3, 4);
        s.params.C[0].actual = 7;
        s.params.zB.actual = 9;
    }
    void fit(int x, int y, float c0, float zB) {
        s.image.fit_cube.at(x, y, 0) = c0;
        s.image.fit_cube.at(x, y, 1) = zB;
        fitted.mark(x, y);
    }
    State s;
    FittedPixels fitted;
    std::vector<int> layers;
};

TEST_F(NeighbourMeans, AreWhatTheFitStartsFrom) {
    fit(1, 0, 2, 10);
    fit(2, 0, 4, 20);
    fit(1, 1, 6, 30);  // left of x = 2 in the current line
    fit(3, 1, 100, 100);  // right of x: not yet reached in a real run, not used
    average_fitparameters_2D(s, fitted, layers, 1, 2, 0, 4);
    EXPECT_DOUBLE_EQ(s.par.c[p_C0], 4.0);
    EXPECT_DOUBLE_EQ(s.par.c[p_zB], 20.0);
    // Every fit step begins by copying the actual values into the fit record.
    FitSetup{s}.all_fitpar_to_param();
    EXPECT_DOUBLE_EQ(s.par.c[p_C0], 4.0);
    EXPECT_DOUBLE_EQ(s.par.c[p_zB], 20.0);
}

TEST_F(NeighbourMeans, SkipPixelsNotFittedInThisRun) {
    // Zeros of the line above an area and of masked pixels are not results.
    fit(4, 2, 3, 5);
    average_fitparameters_2D(s, fitted, layers, 2, 5, 0, 5);
    EXPECT_DOUBLE_EQ(s.params.C[0].actual, 3.0);
    // No fitted neighbour at all: the values stay.
    State fresh;
    set_image(fresh, 6, 3);
    fresh.image.fit_cube.assign_zero(6, 3, 4);
    fresh.params.C[0].actual = 7;
    fresh.par.c[p_C0] = 7;
    const FittedPixels none(6, 3);
    average_fitparameters_2D(fresh, none, layers, 1, 3, 0, 5);
    EXPECT_DOUBLE_EQ(fresh.params.C[0].actual, 7.0);
    EXPECT_DOUBLE_EQ(fresh.par.c[p_C0], 7.0);
}

struct GreyCase {
    int parameter;
    double min, max, value;
    int grey;
};

TEST(GreyLevel, StretchesThePreviewParameterBetweenItsLimits) {
    const GreyCase cases[] = {
        {p_zB, 0, 6, 3, 128},      // 127.5 to the even 128
        {p_zB, 0, 6, -1, 0},       // below Prv_min
        {p_zB, 0, 6, 9, 255},      // above Prv_max
        {p_zB, 6, 0, 1.5, 191},    // reversed: 255 - round(63.75)
        {p_zB, 6, 0, 7, 0},        // reversed, above the range: 255 - 255
        {p_zB, 2, 2, 5, 0},        // empty range: black
        {0, 0, 6, 3, 0},           // no parameter chosen
        {51, 0, 6, 3, 0},
    };
    for (const GreyCase& c : cases) {
        State s;
        s.image_options.Prv_par = c.parameter;
        s.image_options.Prv_min = c.min;
        s.image_options.Prv_max = c.max;
        s.par.c[p_zB] = c.value;
        EXPECT_EQ(grey_level(s), c.grey) << c.parameter << " " << c.min << " " << c.max << " " << c.value;
    }
}

TEST(ResultFileName, ProposedFromTheImageAndChosenByTheUser) {
    State s;
    s.spectra.spec_image->FName = "/data/scene.bil";
    EXPECT_EQ(proposed_result_name(s, 5), "scene_5p.fit");
    ScriptedServices services;
    s.directories.dir_svFit = "results";
    EXPECT_FALSE(Select_Filename_Output_HSI(s, services, 5));
    EXPECT_EQ(services.save_requests.at(0), "results/scene_5p.fit");
    services.save_file = "/tmp/out/lake";
    EXPECT_TRUE(Select_Filename_Output_HSI(s, services, 5));
    EXPECT_EQ(s.image.HSI_out_file, "/tmp/out/lake.fit");
    EXPECT_EQ(s.directories.dir_svFit, "/tmp/out");
}

TEST(AverageSpectrum, MeanAndDeviationOfTheValidPixels) {
    TempDir dir;
    State s;
    RawImageLayout l;
    l.samples = 4;
    l.lines = 3;
    l.bands = 2;
    l.datatype = 4;
    // Band 1: 0.1 everywhere (its deviation must come out 0, never NaN); band 2: x.
    RawImage image(dir.write("a.raw", test::encode_cube(l, [](int64_t x, int64_t, int64_t b) {
                       return b == 1 ? 0.1 : static_cast<double>(x);
                   })),
                   l);
    LineCache cache(image, 1.0f);
    set_image(s, 4, 3, {{3, 1}});
    s.image_options.HSI_bands = 2;
    s.image.rect_x1 = 2;
    s.image.rect_y1 = 0;
    s.image.rect_x2 = 4;  // one beyond the last column: clamped
    s.image.rect_y2 = 1;
    ASSERT_TRUE(average_spectrum(s, cache));
    // Line by line: one read of each of the rectangle's two lines (BIL).
    EXPECT_EQ(image.reads(), 2);
    EXPECT_EQ(s.image.area_x1, 2);
    EXPECT_EQ(s.image.area_x2, 3);
    EXPECT_EQ(s.image.area_y2, 1);
    // Pixels (2,0), (3,0), (2,1); (3,1) is masked.
    EXPECT_NEAR(s.spectra.spec_image->y[1], 0.1, 1e-7);
    EXPECT_FALSE(std::isnan(s.curves[2]->y[1]));
    EXPECT_GE(s.curves[2]->y[1], 0.0);
    EXPECT_DOUBLE_EQ(s.spectra.spec_image->y[2], 7.0 / 3);
    EXPECT_NEAR(s.curves[2]->y[2], std::sqrt(17.0 / 3 - 49.0 / 9), 1e-12);
    EXPECT_EQ(s.curves[1]->ParText, "Mean");
    EXPECT_EQ(s.curves[2]->ParText, "Stddev");
    EXPECT_TRUE(s.batch.fl_batch);
    EXPECT_FALSE(s.batch.fl_invert);
    EXPECT_TRUE(s.run.flag_area_avg);
    s.image.rect_x1 = 4;
    EXPECT_FALSE(average_spectrum(s, cache));
}

TEST(AverageSpectrum, DeviationOfEqualValuesIsZeroWhenRoundingMakesTheVarianceNegative) {
    // 38 equal values for which the mean of squares falls below the squared mean.
    TempDir dir;
    State s;
    RawImageLayout l;
    l.samples = 19;
    l.lines = 2;
    l.bands = 1;
    l.datatype = 4;
    RawImage image(dir.write("e.raw", test::encode_cube(l, [](int64_t, int64_t, int64_t) {
                       return static_cast<double>(0.9646329283714294f);
                   })),
                   l);
    LineCache cache(image, 1.0f);
    set_image(s, 19, 2);
    s.image_options.HSI_bands = 1;
    s.image.rect_x1 = s.image.rect_y1 = 0;
    s.image.rect_x2 = 18;
    s.image.rect_y2 = 1;
    ASSERT_TRUE(average_spectrum(s, cache));
    EXPECT_EQ(s.curves[2]->y[1], 0.0);
}

}  // namespace
}  // namespace tavo
