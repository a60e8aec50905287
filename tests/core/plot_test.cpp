/*
 * Checks rounding to even, the automatic y range, the axis caption, the curve colours and the
 * display of a single spectrum. The tests share no state: each builds its own State, sets curves
 * and display limits, calls the plot function and reads the result back from display, session and
 * run. Curve slots and channels count from 1, and run.nr_curves says how many slots are shown.
 * Plot_Spectrum brings the pieces together, as it fills slot 1, sets caption, title and colour,
 * and scales the y axis when fl_autoscale is on.
 */
#include "core/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/rounding.h"
#include "tests/support/plot_grid.h"

namespace tavo {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

using testing_support::grid_state;

// 0.49999999999999994 is the largest double below 0.5; adding 0.5 and rounding down would give 1,
// because the sum itself rounds up to 1. 4503599627370495.5 lies just below 2^52, where doubles
// are 0.5 apart, and goes to the even neighbour. For -0.5 the comparison accepts 0 and -0 alike.
TEST(RoundHalfEven, ExactHalvesGoToTheEvenNeighbour) {
    const struct {
        double x, expected;
    } cases[] = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},     {3.5, 4},        {-0.5, 0},   {-1.5, -2},
        {-2.5, -2}, {2.4, 2},   {2.6, 3},     {-2.6, -3},      {0, 0},      {7, 7},
        {0.49999999999999994, 0},             {4503599627370495.5, 4503599627370496},
        {1e300, 1e300},
    };
    for (const auto& c : cases) EXPECT_EQ(round_half_even(c.x), c.expected) << "x = " << c.x;
    // NaN is unequal even to itself, so it needs isnan instead of a row in the table.
    EXPECT_TRUE(std::isnan(round_half_even(nan_value)));
}


// One curve in slot 1 with values lo at 400 nm and hi at 800 nm, linear between.
void fill_ramp(State& s, double lo, double hi) {
    s.run.nr_curves = 1;
    // Channel 1 gets exactly lo, channel 201 the middle and channel 401 exactly hi, so minimum and
    // maximum of the curve are known.
    for (int k = 1; k <= 401; ++k) s.curves[1]->y[k] = lo + (hi - lo) * (k - 1) / 400.0;
}

TEST(AutoscaleY, FivePerCentOfTheLargerEndOnEachSide) {
    auto s = grid_state();
    fill_ramp(*s, 0.002, 0.02);
    autoscale_y(*s);
    EXPECT_DOUBLE_EQ(s->display.ymin, 0.001);
    EXPECT_DOUBLE_EQ(s->display.ymax, 0.021);

    fill_ramp(*s, -3, -1);  // the margin is 5 % of |hi| = 1
    autoscale_y(*s);
    EXPECT_DOUBLE_EQ(s->display.ymin, -3.05);
    EXPECT_DOUBLE_EQ(s->display.ymax, -0.95);
}

// First the range is 1 to 100 with a margin of 5, hence -4 to 105. Without 849 nm it is 1 to 2
// with a margin of 0.1. Once slot 2 is shown its -50 becomes the minimum, while the margin still
// follows from the maximum 2.
TEST(AutoscaleY, OnlyShownSlotsAndChannelsInsideTheXRange) {
    auto s = grid_state(500);  // channels up to 899 nm
    s->run.nr_curves = 1;
    s->curves[1]->y.fill(1.5);
    s->curves[1]->y[1] = 1;
    s->curves[1]->y[2] = 2;
    s->curves[1]->y[450] = 100;  // 849 nm: inside 395..905 and in use
    s->curves[1]->y[600] = 1e6;  // beyond N_channels
    s->curves[2]->y[10] = -50;   // slot 2 is not shown
    autoscale_y(*s);
    EXPECT_DOUBLE_EQ(s->display.ymin, -4);
    EXPECT_DOUBLE_EQ(s->display.ymax, 105);
    s->display.xmax = 800;  // now 849 nm lies outside the x range
    autoscale_y(*s);
    EXPECT_DOUBLE_EQ(s->display.ymin, 0.9);
    EXPECT_DOUBLE_EQ(s->display.ymax, 2.1);
    s->run.nr_curves = 2;
    autoscale_y(*s);
    EXPECT_DOUBLE_EQ(s->display.ymin, -50 - 0.1);
}

// Without data the present limits are treated like the ends of a curve: 0 to 3 with a margin of
// 0.15 gives -0.15 to 3.15. Each further call widens the range again, the second one by 0.05 *
// 3.15 = 0.1575.
TEST(AutoscaleY, NoChannelInRangeWidensTheCurrentRange) {
    auto s = grid_state();
    s->run.nr_curves = 1;
    s->display.xmin = 100;
    s->display.xmax = 200;  // no channel of 400..800 nm
    autoscale_y(*s);
    EXPECT_DOUBLE_EQ(s->display.ymin, -0.15);
    EXPECT_DOUBLE_EQ(s->display.ymax, 3.15);
    autoscale_y(*s);
    EXPECT_DOUBLE_EQ(s->display.ymin, -0.15 - 0.05 * 3.15);
    EXPECT_DOUBLE_EQ(s->display.ymax, 3.15 * 1.05);
    // Nothing shown at all and limits upside down: they come out ordered.
    s->run.nr_curves = 0;
    s->display.ymin = 3;
    s->display.ymax = 1;
    autoscale_y(*s);
    EXPECT_DOUBLE_EQ(s->display.ymin, 1 - 0.15);
    EXPECT_DOUBLE_EQ(s->display.ymax, 3.15);
}

// A constant 5 gets 0.25 on each side. For 0 and for the smallest doubles 5 % comes to zero, which
// would leave both limits equal, so the range becomes -0.1 to 0.1.
TEST(AutoscaleY, ConstantAndZeroSpectraGiveAnOrderedRange) {
    const struct {
        double value, ymin, ymax;
    } cases[] = {
        {0, -0.1, 0.1},
        {5, 4.75, 5.25},
        {-2, -2.1, -1.9},
        {4.9406564584124654e-324, -0.1, 0.1},  // too small for a margin
        {-4.9406564584124654e-324, -0.1, 0.1},
    };
    for (const auto& c : cases) {
        auto s = grid_state();
        fill_ramp(*s, c.value, c.value);
        autoscale_y(*s);
        EXPECT_DOUBLE_EQ(s->display.ymin, c.ymin) << c.value;
        EXPECT_DOUBLE_EQ(s->display.ymax, c.ymax) << c.value;
    }
    // A sweep over magnitudes, both signs, up to the largest double.
    auto s = grid_state();
    for (double m = 1e-320; m < 1e308; m *= 7.3) {
        // For the largest double, adding 5 % would overflow to infinity, which is why the limits
        // are also checked to be finite.
        for (double v : {m, -m, std::numeric_limits<double>::max()}) {
            fill_ramp(*s, v, v);
            autoscale_y(*s);
            EXPECT_LT(s->display.ymin, s->display.ymax) << v;
            EXPECT_TRUE(std::isfinite(s->display.ymin) && std::isfinite(s->display.ymax)) << v;
            EXPECT_TRUE(plot_limits_ordered(*s)) << v;
        }
    }
}

// The two replaced channels lie inside the ramp, so its ends 1 and 2 still set the range. An
// infinity taken as maximum would make the margin infinite as well.
TEST(AutoscaleY, ValuesThatAreNotNumbersAreIgnored) {
    auto s = grid_state();
    fill_ramp(*s, 1, 2);
    s->curves[1]->y[5] = nan_value;
    s->curves[1]->y[6] = std::numeric_limits<double>::infinity();
    autoscale_y(*s);
    EXPECT_DOUBLE_EQ(s->display.ymin, 0.9);
    EXPECT_DOUBLE_EQ(s->display.ymax, 2.1);
}

TEST(SetYAxisCaption, ByTypeAndBottomFlag) {
    const struct {
        // Kept as int because a uint8_t would appear as a character in the failure message.
        int type;
        bool brdf;
        const char* expected;
    } cases[] = {
        {0, true, "Downwelling irradiance (mW m^-2 nm^-1)"},
        {8, true, "Downwelling irradiance (mW m^-2 nm^-1)"},
        {1, true, "Upwelling radiance (mW m^-2 nm^-1 sr^-1)"},
        {2, true, "Remote sensing reflectance (sr^-1)"},
        {9, true, "Remote sensing reflectance (sr^-1)"},
        {3, true, "Irradiance reflectance"},
        {4, true, "Surface reflectance (sr^-1)"},
        {5, true, "Absorption (m^-1)"},
        {6, true, "Attenuation of downwelling irradiance (m^-1)"},
        {7, true, "Bottom reflectance (sr^-1)"},
        {7, false, "Bottom reflectance"},
        {10, true, "unchanged"},
        {255, false, "unchanged"},
    };
    for (const auto& c : cases) {
        State s;
        s.session.ylabel = "unchanged";
        s.mode.spec_type = static_cast<uint8_t>(c.type);
        s.model_options.fl_bottom_BRDF = c.brdf;
        set_y_axis_caption(s);
        EXPECT_EQ(s.session.ylabel, c.expected) << "type " << c.type;
    }
}

TEST(CurveColours, BlueFirstRedSecondOrAllBlue) {
    State s;
    // A filler colour that none of the three functions sets, so slots they leave alone can be
    // recognised. Blue sits in the high byte here (0xFF0000) and red in the low one (0x0000FF).
    s.run.curve_colors.fill(0x123456);
    Farben1(s);
    EXPECT_EQ(s.run.curve_colors[1], 0xFF0000u);
    EXPECT_EQ(s.run.curve_colors[2], 0x123456u);
    Farben2(s);
    EXPECT_EQ(s.run.curve_colors[1], 0xFF0000u);
    EXPECT_EQ(s.run.curve_colors[2], 0x0000FFu);
    EXPECT_EQ(s.run.curve_colors[3], 0x123456u);
    FarbenSucc(s);
    for (int nr = 1; nr <= 130; ++nr) EXPECT_EQ(s.run.curve_colors[nr], 0xFF0000u) << nr;
}

TEST(PlotSpectrum, OneSlotCaptionTitleAndScale) {
    auto s = grid_state();
    // Values other than 1, so that the reset to a single curve in slot 1 is visible.
    s->run.nr_curves = 7;
    s->run.curve_index = 5;
    Attr_spec measured;
    measured.ParText = "Rrs of the lake";
    // Both separators occur in the name: the short title must begin after the last one of either
    // kind.
    measured.FName = "data\\lake/rrs_01.txt";
    for (int k = 1; k <= 401; ++k) measured.y[k] = 0.002 + 0.018 * (k - 1) / 400.0;
    Plot_Spectrum(*s, measured);
    EXPECT_EQ(s->run.nr_curves, 1);
    EXPECT_EQ(s->run.curve_index, 1);
    EXPECT_EQ(s->session.ylabel, "Rrs of the lake");
    EXPECT_EQ(s->session.plot_title, "rrs_01.txt");
    EXPECT_EQ(s->curves[1]->y, measured.y);
    EXPECT_EQ(s->curves[1]->FName, measured.FName);
    EXPECT_DOUBLE_EQ(s->display.ymin, 0.001);
    EXPECT_DOUBLE_EQ(s->display.ymax, 0.021);
    EXPECT_EQ(s->run.curve_colors[1], clBlue);

    s->display.fl_path = true;
    Plot_Spectrum(*s, measured);
    EXPECT_EQ(s->session.plot_title, "data\\lake/rrs_01.txt");
    // fl_path is still on here, so hiding the file name outranks showing the path.
    s->display.fl_ShowFilename = false;
    Plot_Spectrum(*s, measured);
    EXPECT_EQ(s->session.plot_title, "");

    // The title of a calculated spectrum appears although fl_ShowFilename is still off. With
    // autoscaling off the limits set by hand survive.
    measured.sim = true;
    s->display.fl_autoscale = false;
    s->display.ymin = -1;
    s->display.ymax = 1;
    Plot_Spectrum(*s, measured);
    EXPECT_EQ(s->session.plot_title, "Calculated spectrum");
    EXPECT_EQ(s->display.ymin, -1);
    EXPECT_EQ(s->display.ymax, 1);
}

TEST(PlotSpectrum, ShowingSlotOneItselfKeepsItsValues) {
    auto s = grid_state();
    s->curves[1]->ParText = "slot one";
    s->curves[1]->y[3] = 0.5;
    // Source and target are the same object. Clearing slot 1 before copying into it would wipe the
    // caption and values being shown.
    Plot_Spectrum(*s, *s->curves[1]);
    EXPECT_EQ(s->curves[1]->ParText, "slot one");
    EXPECT_EQ(s->curves[1]->y[3], 0.5);
    EXPECT_EQ(s->session.ylabel, "slot one");
}

}  // namespace
}  // namespace tavo
