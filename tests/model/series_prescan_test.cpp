/*
 * Tests SimulatedSeries::autoscale_batch_corners, which computes one spectrum for each combination
 * of the ends of three batch ranges and derives the axis limits from them. batch_state prepares
 * the ranges and fills the curve slots with a marker, so a slot that was never written can be
 * recognised. corner_spectrum then computes the reference for one corner with a ForwardModel on a
 * separate state, and the tests compare slot by slot. The slot order follows the nested loops,
 * with the third range running fastest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/plot.h"
#include "model/forward.h"
#include "model/series.h"
#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;
using test::marker;

// The demonstration water with batch ranges over C[0], C_X and C_Y.
std::unique_ptr<State> batch_state() {
    auto s = demo_state();
    s->spec_type = 2;
    s->batch_par1 = 1;  // C[0]
    s->batch_par2 = 7;  // C_X
    s->batch_par3 = 9;  // C_Y
    s->batch_start1 = s->batch_start2 = s->batch_start3 = 0;
    s->batch_end1 = s->batch_end2 = s->batch_end3 = 10;
    s->bottom_fill = 255;
    for (int nr = 1; nr <= max_curves; ++nr) s->curves[nr]->y.fill(marker);
    return s;
}

// The spectrum of spec_type at one corner, computed directly on a fresh state.
spektrum corner_spectrum(uint8_t type, double c0, double cx, double cy) {
    // A fresh state per corner keeps the reference independent of the order in which the pre-scan
    // visits the corners. The casts to float match the single precision in which the pre-scan
    // passes its values, otherwise the exact comparisons would fail for values such as 0.1.
    auto s = batch_state();
    s->spec_type = type;
    s->C[0].fw = static_cast<float>(c0);
    s->C_X.fw = static_cast<float>(cx);
    s->C_Y.fw = static_cast<float>(cy);
    ForwardModel model{*s};
    model.calc_spectrum();
    return model.result_spectrum(type)->y;
}

struct Corner {
    double c0, cx, cy;
};

// Corners in the order of the loops, outer C[0], then C_X, inner C_Y.
std::vector<Corner> all_corners(double end1, double end2, double end3) {
    // Assumes that every range starts at 0, as batch_state sets it. With ends of 10, index 5 is
    // {10, 0, 10} and belongs to slot 6.
    std::vector<Corner> v;
    for (double a : {0.0, end1})
        for (double b : {0.0, end2})
            for (double c : {0.0, end3}) v.push_back({a, b, c});
    return v;
}

TEST(AutoscaleBatchCorners, EightCornersInLoopOrder) {
    for (uint8_t type : {2, 3, 5}) {
        auto s = batch_state();
        s->spec_type = type;
        // Leftovers of an earlier run: the pre-scan must reset both counters.
        s->curve_index = 17;
        s->nr_curves = 4;
        SimulatedSeries(*s).autoscale_batch_corners();
        const auto corners = all_corners(10, 10, 10);
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto& c = corners[i];
            const spektrum expected = corner_spectrum(type, c.c0, c.cx, c.cy);
            const int slot = static_cast<int>(i) + 1;
            for (int k = 1; k <= s->N_channels; ++k)
                ASSERT_EQ(s->curves[slot]->y[k], expected[k])
                    << "type " << int(type) << " slot " << slot << " channel " << k;
            EXPECT_TRUE(s->curves[slot]->sim);
            for (int k = 1; k <= s->N_channels; ++k) {
                const double lambda = s->spec_lambda->y[k];
                // Only channels from 395 to 905 nm count for the axis, although the curves hold
                // all channels.
                if (lambda < 395 || lambda > 905) continue;
                lo = std::min(lo, expected[k]);
                hi = std::max(hi, expected[k]);
            }
        }
        if (type == 2) {
            // Every corner gives another reflectance, so the order above is tested.
            for (int a = 1; a <= 8; ++a)
                for (int b = a + 1; b <= 8; ++b)
                    EXPECT_NE(s->curves[a]->y[150], s->curves[b]->y[150]) << a << " " << b;
        }
        // The ninth slot was not touched: exactly eight spectra.
        EXPECT_EQ(s->curves[9]->y[1], marker);
        EXPECT_EQ(s->nr_curves, 0);
        EXPECT_EQ(s->curve_index, 1);
        EXPECT_EQ(s->plot_title, "simulated spectra");
        // The margin is 5 % of the magnitude of the maximum on both sides. With lo = 0.01 and hi =
        // 0.02 the axis would run from 0.009 to 0.021.
        EXPECT_DOUBLE_EQ(s->ymin, lo - 0.05 * std::fabs(hi));
        EXPECT_DOUBLE_EQ(s->ymax, hi + 0.05 * std::fabs(hi));
        // The parameters keep the last corner; par_number is the innermost loop's.
        EXPECT_EQ(s->C[0].fw, 10);
        EXPECT_EQ(s->C_X.fw, 10);
        EXPECT_EQ(s->C_Y.fw, 10);
        EXPECT_EQ(s->par_number, 9);
    }
}

// A range with equal ends contributes its value once, so three of them give 1 x 1 x 1 spectra and
// slot 2 stays untouched.
TEST(AutoscaleBatchCorners, EqualEndsGiveOneSpectrum) {
    auto s = batch_state();
    s->batch_start1 = s->batch_end1 = 3;
    s->batch_start2 = s->batch_end2 = 0.5;
    s->batch_start3 = s->batch_end3 = 0.1;
    SimulatedSeries(*s).autoscale_batch_corners();
    const spektrum expected = corner_spectrum(2, 3, 0.5, 0.1);
    for (int k = 1; k <= s->N_channels; ++k) ASSERT_EQ(s->curves[1]->y[k], expected[k]) << k;
    EXPECT_EQ(s->curves[2]->y[1], marker);
    EXPECT_EQ(s->C[0].fw, 3);
    EXPECT_EQ(s->C_X.fw, 0.5);
    EXPECT_EQ(s->C_Y.fw, static_cast<double>(0.1f));  // passed in single precision
}

TEST(AutoscaleBatchCorners, MixedRangesAndRangesUpsideDown) {
    // One range with equal ends, one upside down: 1 x 2 x 2 = 4 corners.
    auto s = batch_state();
    s->batch_end1 = 0;  // equal to its start
    s->batch_start2 = 5;
    s->batch_end2 = 1;  // below its start: the corners 5 and 1
    SimulatedSeries(*s).autoscale_batch_corners();
    // The start comes first even when it is the larger end, so C_X takes 5 in slots 1 and 2 and 1
    // in slots 3 and 4.
    const Corner corners[] = {{0, 5, 0}, {0, 5, 10}, {0, 1, 0}, {0, 1, 10}};
    for (int i = 0; i < 4; ++i) {
        const spektrum expected = corner_spectrum(2, corners[i].c0, corners[i].cx, corners[i].cy);
        EXPECT_EQ(s->curves[i + 1]->y[100], expected[100]) << i;
    }
    EXPECT_EQ(s->curves[5]->y[1], marker);
}

// Noise and rounding are switched on but must have no effect here; the exact comparisons below
// would fail if either were applied.
TEST(AutoscaleBatchCorners, OffsetAndScaleButNoNoise) {
    auto s = batch_state();
    s->batch_end2 = s->batch_start2;
    s->batch_end3 = s->batch_start3;
    s->fl_offset = true;
    s->fl_offset_c = true;
    s->offset_const = 0.0001;
    s->fl_scale = true;
    s->fl_scale_c = true;
    s->scale_const = 2;
    s->fl_noise = true;
    s->fl_radiom = true;
    s->spec_Rrs->y.fill(0.5);  // channels above N_channels keep this
    SimulatedSeries(*s).autoscale_batch_corners();
    // Above N_channels both slots must hold (0.5 + 0.0001) * 2 = 1.0002. If the offset and scale
    // changed spec_Rrs itself, slot 2 would start from 1.0002 instead of 0.5.
    for (int slot : {1, 2}) {
        const spektrum direct = corner_spectrum(2, slot == 1 ? 0 : 10, 0, 0);
        for (int k = 1; k <= s->N_channels; ++k)
            ASSERT_EQ(s->curves[slot]->y[k], (direct[k] + 0.0001) * 2) << slot << " " << k;
        for (int k = s->N_channels + 1; k <= max_channels; ++k)
            ASSERT_EQ(s->curves[slot]->y[k], (0.5 + 0.0001) * 2) << slot << " " << k;
    }
}

// The flag governs the axis limits only: all eight spectra are still computed, as slot 8 shows.
TEST(AutoscaleBatchCorners, WithoutAutoscaleTheAxisStays) {
    auto s = batch_state();
    s->fl_autoscale = false;
    s->ymin = -7;
    s->ymax = 7;
    SimulatedSeries(*s).autoscale_batch_corners();
    EXPECT_EQ(s->ymin, -7);
    EXPECT_EQ(s->ymax, 7);
    EXPECT_NE(s->curves[8]->y[1], marker);
}

// With a type that has no spectrum no slot is written, yet the counters end at the same values as
// after a full scan.
TEST(AutoscaleBatchCorners, NoSpectrumTypeComputesNothing) {
    auto s = batch_state();
    s->spec_type = 12;
    SimulatedSeries(*s).autoscale_batch_corners();
    EXPECT_EQ(s->curves[1]->y[1], marker);
    EXPECT_EQ(s->nr_curves, 0);
    EXPECT_EQ(s->curve_index, 1);
}

}  // namespace
}  // namespace tavo
