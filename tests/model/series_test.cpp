/*
 * Tests the three steps of SimulatedSeries: apply_offset_scale, apply_noise_resolution and
 * autoscale_batch_corners. The first two change a spectrum in place, so their tests pass a copy or
 * the fixture's own y and compare it with the input. Noise is drawn from a RandomNumbers object
 * supplied by the caller, and a fixed seed makes every run repeatable. The pre-scan tests work on
 * the demonstration water instead and compare each filled curve slot with a spectrum computed
 * directly on a separate state. Markers show which slots and indices must stay untouched.
 */
#include "model/series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "model/forward.h"
#include "model_fixture.h"

namespace tavo {
namespace {

// A binary fraction, so it is stored exactly and can be compared with EXPECT_EQ.
constexpr double marker = -123.25;

// A state with 401 channels in use and a spectrum y[k] = 0.001 k on all 1300.
struct SeriesFixture : ::testing::Test {
    std::unique_ptr<State> s = std::make_unique<State>();
    spektrum y{};
    void SetUp() override {
        // Fewer channels in use than exist, so that the tests can tell a loop over N_channels from
        // one over all 1300.
        s->run.N_channels = 401;
        y[0] = marker;
        for (int k = 1; k <= max_channels; ++k) y[k] = 0.001 * k;
    }
};

using OffsetScale = SeriesFixture;

// The expected value uses the same operations as the offset itself, so exact equality is required
// rather than a tolerance.
TEST_F(OffsetScale, ConstantOffsetOnAll1300Channels) {
    s->forward.fl_offset = true;
    s->forward.fl_offset_c = true;
    s->forward.offset_const = 0.0001;
    SimulatedSeries(*s).apply_offset_scale(y);
    for (int k = 1; k <= max_channels; ++k) EXPECT_EQ(y[k], 0.001 * k + 0.0001) << k;
    EXPECT_EQ(y[0], marker);  // index 0 is no channel
}

// The order matters: at channel 401 with both constants, (0.401 + 0.25) * 3 is 1.953, while
// scaling first would give 1.453. The _c flags choose between the constant and the spectrum,
// separately for offset and scale.
TEST_F(OffsetScale, OffsetFirstThenScaleFromConstantsOrSpectra) {
    // Both spectra vary with the channel, so reading a wrong index shows up. Channel 1300 has
    // offset 650 and scale 2, which turns 1.3 into 1302.6.
    for (int k = 1; k <= max_channels; ++k) {
        s->spectra.spec_offset->y[k] = 0.5 * k;
        s->spectra.spec_scale->y[k] = 1.0 + k / 1300.0;
    }
    const struct {
        bool offset, offset_c, scale, scale_c;
    } cases[] = {
        {false, false, false, false}, {true, false, false, false}, {true, true, false, false},
        {false, false, true, false},  {false, false, true, true},   {true, false, true, false},
        {true, true, true, true},     {true, false, true, true},   {true, true, true, false},
    };
    for (const auto& c : cases) {
        s->forward.fl_offset = c.offset;
        s->forward.fl_offset_c = c.offset_c;
        s->forward.fl_scale = c.scale;
        s->forward.fl_scale_c = c.scale_c;
        s->forward.offset_const = 0.25;
        s->forward.scale_const = 3;
        spektrum v = y;
        SimulatedSeries(*s).apply_offset_scale(v);
        // The first two channels, the two on either side of N_channels and the last one.
        for (int k : {1, 2, 401, 402, 1300}) {
            double expected = 0.001 * k;
            if (c.offset) expected = expected + (c.offset_c ? 0.25 : 0.5 * k);
            if (c.scale) expected = expected * (c.scale_c ? 3.0 : 1.0 + k / 1300.0);
            EXPECT_EQ(v[k], expected) << "channel " << k << " flags " << c.offset << c.offset_c
                                      << c.scale << c.scale_c;
        }
    }
}

using NoiseResolution = SeriesFixture;

// The value is divided by the resolution, rounded to a whole number of steps and multiplied back.
// With steps of 0.5, 0.75 is 1.5 steps and goes to 2, giving 1.0; 1.25 is 2.5 steps and also goes
// to 2, giving 1.0. A half step is exact in binary here, so these are true ties.
TEST_F(NoiseResolution, RoundingToTheResolutionHalvesToEven) {
    s->forward.fl_radiom = true;
    s->forward.fl_noise = false;
    const struct {
        double dynamics, value, expected;
    } cases[] = {
        {0.001, 0.0124, 0.012}, {0.001, 0.0126, 0.013}, {0.001, -0.0126, -0.013},
        {0.5, 0.25, 0.0},       {0.5, 0.75, 1.0},       {0.5, 1.25, 1.0},
        {0.5, 1.75, 2.0},       {0.5, -0.75, -1.0},     {0.5, 0.3, 0.5},
        {2e-12, 3.1e-12, 4e-12},  // just above the threshold: rounding applies
    };
    for (const auto& c : cases) {
        s->forward.dynamics = c.dynamics;
        spektrum v{};
        v.fill(c.value);
        RandomNumbers random(1);
        SimulatedSeries(*s).apply_noise_resolution(v, random);
        // The relative part allows for the last digits of the multiplication. The absolute part
        // covers an expected value of 0, where a relative tolerance would vanish.
        EXPECT_NEAR(v[1], c.expected, 1e-15 * std::fabs(c.expected) + 1e-25)
            << c.value << " at " << c.dynamics;
        EXPECT_EQ(v[1300], v[1]);  // every channel, also beyond N_channels
    }
}

// The limit itself counts as no resolution. Without this guard a resolution of 0 would mean a
// division by zero, and the spectrum would no longer equal y.
TEST_F(NoiseResolution, NoRoundingForResolutionAtOrBelow1e12) {
    s->forward.fl_radiom = true;
    s->forward.fl_noise = false;
    for (double dynamics : {0.0, 1e-12, -0.001}) {
        s->forward.dynamics = dynamics;
        spektrum v = y;
        RandomNumbers random(1);
        SimulatedSeries(*s).apply_noise_resolution(v, random);
        EXPECT_EQ(v, y) << dynamics;
    }
    // Neither flag: unchanged whatever dynamics is.
    s->forward.fl_radiom = false;
    s->forward.dynamics = 0.001;
    spektrum v = y;
    // The values of y are already multiples of 0.001, so rounding them would hardly show. This one
    // lies between two steps and would become 0.012.
    v[5] = 0.0123456;
    const spektrum before = v;
    RandomNumbers random(1);
    SimulatedSeries(*s).apply_noise_resolution(v, random);
    EXPECT_EQ(v, before);
}

// Mean and standard deviation of v[k] - y[k] over channels 1..1300.
std::pair<double, double> deviation_statistics(const spektrum& v, const spektrum& y) {
    // Index 0 is left out because it holds the marker and is no channel.
    double sum = 0, sum2 = 0;
    for (int k = 1; k <= max_channels; ++k) {
        const double d = v[k] - y[k];
        sum += d;
        sum2 += d * d;
    }
    const double mean = sum / max_channels;
    // Variance as the mean square minus the squared mean, divided by the full count and not by the
    // count less one.
    return {mean, std::sqrt(sum2 / max_channels - mean * mean)};
}

// Rounding is prevented in two ways: by the flag in the first case and by a resolution of 0 in the
// second. In both the noise must come through unrounded.
TEST_F(NoiseResolution, GaussianNoiseWithTheGivenStandardDeviation) {
    s->forward.fl_noise = true;
    s->forward.fl_noise_c = true;
    s->forward.noise_const = 0.0001;
    const struct {
        bool radiom;
        double dynamics;
    } cases[] = {{false, 0.001}, {true, 0.0}};  // noise only: no rounding either way
    for (const auto& c : cases) {
        s->forward.fl_radiom = c.radiom;
        s->forward.dynamics = c.dynamics;
        spektrum v = y;
        RandomNumbers random(42);
        SimulatedSeries(*s).apply_noise_resolution(v, random);
        const auto [mean, sd] = deviation_statistics(v, y);
        // 1300 draws: the mean lies within 5 standard errors, sd within 10 %.
        EXPECT_LT(std::fabs(mean), 5 * 0.0001 / std::sqrt(1300.0));
        // The standard error of sd is about 0.0001 / sqrt(2600), roughly 0.000002, so the
        // tolerance of 10 % is about five of them.
        EXPECT_NEAR(sd, 0.0001, 0.00001);
        // A fresh number per channel, beyond N_channels too, and not rounded.
        int not_multiple = 0;
        // Equal deviations on neighbouring channels would mean that one draw was shared. Since y
        // lies on multiples of 0.001, noise of 0.0001 shifts a value by about a tenth of a step,
        // so nearly all of the 1299 channels checked here must be off the grid.
        for (int k = 2; k <= max_channels; ++k) {
            EXPECT_NE(v[k] - y[k], v[k - 1] - y[k - 1]) << k;
            const double steps = v[k] / 0.001;
            not_multiple += std::fabs(steps - std::nearbyint(steps)) > 1e-6;
        }
        EXPECT_GT(not_multiple, 1200);
        EXPECT_NE(v[1300], y[1300]);
        EXPECT_EQ(v[0], marker);
    }
}

TEST_F(NoiseResolution, NoiseThenRoundingGivesMultiplesNearTheValue) {
    s->forward.fl_noise = true;
    s->forward.fl_noise_c = true;
    s->forward.noise_const = 0.0004;
    s->forward.fl_radiom = true;
    s->forward.dynamics = 0.001;
    // Starts 12.3 steps above zero and rises slowly to about 14, so many channels lie near a
    // rounding limit, where noise of 0.4 steps tips them over.
    for (int k = 1; k <= max_channels; ++k) y[k] = 0.0123 + 0.0000013 * k;
    spektrum v = y;
    RandomNumbers random(7);
    SimulatedSeries(*s).apply_noise_resolution(v, random);
    int moved = 0;  // channels whose noise pushed them to another step than y's own
    for (int k = 1; k <= max_channels; ++k) {
        const double steps = v[k] / 0.001;
        EXPECT_NEAR(steps, std::nearbyint(steps), 1e-9) << k;
        // Rounding moves a value by at most half a step, 0.0005, and six standard deviations are
        // allowed for the noise.
        EXPECT_LE(std::fabs(v[k] - y[k]), 0.0005 + 6 * 0.0004) << k;
        moved += std::nearbyint(steps) != std::nearbyint(y[k] / 0.001);
    }
    EXPECT_GT(moved, 100);  // the noise acts before the rounding
}

// With fl_noise_c off, each channel takes its own standard deviation from spec_noise. A deviation
// of 0 must leave the value exactly as it was, and all 650 channels above must change, including
// those beyond N_channels.
TEST_F(NoiseResolution, StandardDeviationFromTheNoiseSpectrum) {
    s->forward.fl_noise = true;
    s->forward.fl_noise_c = false;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_noise->y[k] = k <= 650 ? 0.0 : 0.01;
    spektrum v = y;
    RandomNumbers random(3);
    SimulatedSeries(*s).apply_noise_resolution(v, random);
    for (int k = 1; k <= 650; ++k) EXPECT_EQ(v[k], y[k]) << k;
    int changed = 0;
    for (int k = 651; k <= max_channels; ++k) changed += v[k] != y[k];
    EXPECT_EQ(changed, 650);
}

TEST_F(NoiseResolution, SameSeedSameSpectraOtherSeedOthers) {
    s->forward.fl_noise = true;
    s->forward.fl_radiom = true;
    s->forward.dynamics = 0.0001;
    // Each run builds its own generator from the seed and hands it to both calls, so the
    // comparison covers the continued sequence of numbers as well as its start. The noise strength
    // is left at the state's default, which has to be above zero for different seeds to give
    // different spectra.
    auto run = [&](uint64_t seed) {
        spektrum v = y;
        RandomNumbers random(seed);
        SimulatedSeries(*s).apply_noise_resolution(v, random);
        SimulatedSeries(*s).apply_noise_resolution(v, random);  // a second spectrum of the run
        return v;
    };
    EXPECT_EQ(run(11), run(11));
    EXPECT_NE(run(11), run(12));
}

// Pre-scan of the batch corners on the demonstration water.


using test::demo_state;

// The demonstration water with batch ranges over C[0], C_X and C_Y.
std::unique_ptr<State> batch_state() {
    auto s = demo_state();
    s->mode.spec_type = type_Rrs;
    s->batch.batch_par1 = p_C0;  // C[0]
    s->batch.batch_par2 = p_C_X;  // C_X
    s->batch.batch_par3 = p_C_Y;  // C_Y
    s->batch.batch_start1 = s->batch.batch_start2 = s->batch.batch_start3 = 0;
    s->batch.batch_end1 = s->batch.batch_end2 = s->batch.batch_end3 = 10;
    s->forward.bottom_fill = 255;
    // Slots are numbered from 1. The marker stays in each one that the pre-scan does not write.
    for (int nr = 1; nr <= max_curves; ++nr) s->curves[nr]->y.fill(marker);
    return s;
}

// The spectrum of spec_type at one corner, computed directly on a fresh state.
spektrum corner_spectrum(uint8_t type, double c0, double cx, double cy) {
    // Computed on a state of its own, so nothing from a neighbouring corner can leak into the
    // reference. The parameters are narrowed to float because the pre-scan does the same, and the
    // spectra are compared exactly.
    auto s = batch_state();
    s->mode.spec_type = type;
    s->params.C[0].fw = static_cast<float>(c0);
    s->params.C_X.fw = static_cast<float>(cx);
    s->params.C_Y.fw = static_cast<float>(cy);
    ForwardModel model{*s};
    model.calc_spectrum();
    return model.result_spectrum(type)->y;
}

struct Corner {
    double c0, cx, cy;
};

// Corners in the order of the loops, outer C[0], then C_X, inner C_Y.
std::vector<Corner> all_corners(double end1, double end2, double end3) {
    // Only valid for ranges that start at 0 and have different ends; an end of 0 would list
    // corners twice, whereas the pre-scan visits them once. The third value changes fastest, so
    // slot 2 is {0, 0, end3} and slot 5 is {end1, 0, 0}.
    std::vector<Corner> v;
    for (double a : {0.0, end1})
        for (double b : {0.0, end2})
            for (double c : {0.0, end3}) v.push_back({a, b, c});
    return v;
}

TEST(AutoscaleBatchCorners, EightCornersInLoopOrder) {
    for (uint8_t type : {2, 3, 5}) {
        auto s = batch_state();
        s->mode.spec_type = type;
        // Deliberately stale counters, which the pre-scan has to set back.
        s->run.curve_index = 17;
        s->run.nr_curves = 4;
        SimulatedSeries(*s).autoscale_batch_corners();
        const auto corners = all_corners(10, 10, 10);
        // Start values that any finite number replaces; lo is initialised first, so hi can be
        // taken from it.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto& c = corners[i];
            const spektrum expected = corner_spectrum(type, c.c0, c.cx, c.cy);
            const int slot = static_cast<int>(i) + 1;
            for (int k = 1; k <= s->run.N_channels; ++k)
                ASSERT_EQ(s->curves[slot]->y[k], expected[k])
                    << "type " << int(type) << " slot " << slot << " channel " << k;
            EXPECT_TRUE(s->curves[slot]->sim);
            for (int k = 1; k <= s->run.N_channels; ++k) {
                const double lambda = s->spectra.spec_lambda->y[k];
                // Channels outside 395 to 905 nm are compared above but have no influence on the
                // axis.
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
        EXPECT_EQ(s->run.nr_curves, 0);
        EXPECT_EQ(s->run.curve_index, 1);
        EXPECT_EQ(s->session.plot_title, "simulated spectra");
        // Both limits are widened by 5 % of the maximum's magnitude, not of the span. The absolute
        // value keeps the margin pointing outwards when hi is negative.
        EXPECT_DOUBLE_EQ(s->display.ymin, lo - 0.05 * std::fabs(hi));
        EXPECT_DOUBLE_EQ(s->display.ymax, hi + 0.05 * std::fabs(hi));
        // The parameters keep the last corner; par_number is the innermost loop's.
        EXPECT_EQ(s->params.C[0].fw, 10);
        EXPECT_EQ(s->params.C_X.fw, 10);
        EXPECT_EQ(s->params.C_Y.fw, 10);
        EXPECT_EQ(s->batch.par_number, 9);
    }
}

// Equal ends must not produce the same corner twice: one spectrum in slot 1 and nothing in slot 2.
// The values 3 and 0.5 are exact in single precision, 0.1 is not, hence the cast in the last
// check.
TEST(AutoscaleBatchCorners, EqualEndsGiveOneSpectrum) {
    auto s = batch_state();
    s->batch.batch_start1 = s->batch.batch_end1 = 3;
    s->batch.batch_start2 = s->batch.batch_end2 = 0.5;
    s->batch.batch_start3 = s->batch.batch_end3 = 0.1;
    SimulatedSeries(*s).autoscale_batch_corners();
    const spektrum expected = corner_spectrum(2, 3, 0.5, 0.1);
    for (int k = 1; k <= s->run.N_channels; ++k) ASSERT_EQ(s->curves[1]->y[k], expected[k]) << k;
    EXPECT_EQ(s->curves[2]->y[1], marker);
    EXPECT_EQ(s->params.C[0].fw, 3);
    EXPECT_EQ(s->params.C_X.fw, 0.5);
    EXPECT_EQ(s->params.C_Y.fw, static_cast<double>(0.1f));  // passed in single precision
}

TEST(AutoscaleBatchCorners, MixedRangesAndRangesUpsideDown) {
    // One range with equal ends, one upside down: 1 x 2 x 2 = 4 corners.
    auto s = batch_state();
    s->batch.batch_end1 = 0;  // equal to its start
    s->batch.batch_start2 = 5;
    s->batch.batch_end2 = 1;  // below its start: the corners 5 and 1
    SimulatedSeries(*s).autoscale_batch_corners();
    // The start value is visited before the end value whatever their order, so the larger C_X
    // comes first.
    const Corner corners[] = {{0, 5, 0}, {0, 5, 10}, {0, 1, 0}, {0, 1, 10}};
    for (int i = 0; i < 4; ++i) {
        const spektrum expected = corner_spectrum(2, corners[i].c0, corners[i].cx, corners[i].cy);
        EXPECT_EQ(s->curves[i + 1]->y[100], expected[100]) << i;
    }
    EXPECT_EQ(s->curves[5]->y[1], marker);
}

TEST(AutoscaleBatchCorners, EndCornerKeptWhenStartPlusStepRoundsAboveIt) {
    // 0.3 + (0.9 - 0.3) is 0.9000000000000001 in doubles: stepping from the
    // start would pass the end and lose the end corner.
    ASSERT_GT(0.3 + (0.9 - 0.3), 0.9);
    // The other two ranges are collapsed, which leaves slot 1 for 0.3 and slot 2 for 0.9. Slot 3
    // must stay empty, so the end may be neither lost nor visited twice.
    auto s = batch_state();
    s->batch.batch_start1 = 0.3;
    s->batch.batch_end1 = 0.9;
    s->batch.batch_end2 = s->batch.batch_start2;
    s->batch.batch_end3 = s->batch.batch_start3;
    SimulatedSeries(*s).autoscale_batch_corners();
    const spektrum expected = corner_spectrum(2, 0.9, 0, 0);
    EXPECT_EQ(s->curves[2]->y[100], expected[100]);
    EXPECT_EQ(s->curves[3]->y[1], marker);
    EXPECT_EQ(s->params.C[0].fw, static_cast<double>(0.9f));
}

// The pre-scan applies the offset and scale but ignores the flags for noise and rounding, so each
// value can be predicted exactly.
TEST(AutoscaleBatchCorners, OffsetAndScaleButNoNoise) {
    auto s = batch_state();
    s->batch.batch_end2 = s->batch.batch_start2;
    s->batch.batch_end3 = s->batch.batch_start3;
    s->forward.fl_offset = true;
    s->forward.fl_offset_c = true;
    s->forward.offset_const = 0.0001;
    s->forward.fl_scale = true;
    s->forward.fl_scale_c = true;
    s->forward.scale_const = 2;
    s->forward.fl_noise = true;
    s->forward.fl_radiom = true;
    s->spectra.spec_Rrs->y.fill(0.5);  // channels above N_channels keep this
    SimulatedSeries(*s).autoscale_batch_corners();
    // Channels above N_channels are not recomputed between corners, so they reveal whether the
    // adjustment works on a copy. Both slots must hold 1.0002; a change made in spec_Rrs itself
    // would give slot 2 (1.0002 + 0.0001) * 2 = 2.0006.
    for (int slot : {1, 2}) {
        const spektrum direct = corner_spectrum(2, slot == 1 ? 0 : 10, 0, 0);
        for (int k = 1; k <= s->run.N_channels; ++k)
            ASSERT_EQ(s->curves[slot]->y[k], (direct[k] + 0.0001) * 2) << slot << " " << k;
        for (int k = s->run.N_channels + 1; k <= max_channels; ++k)
            ASSERT_EQ(s->curves[slot]->y[k], (0.5 + 0.0001) * 2) << slot << " " << k;
    }
}

// Switching autoscale off protects the limits the user has set but does not skip the spectra, so
// the last slot is filled all the same.
TEST(AutoscaleBatchCorners, WithoutAutoscaleTheAxisStays) {
    auto s = batch_state();
    s->display.fl_autoscale = false;
    s->display.ymin = -7;
    s->display.ymax = 7;
    SimulatedSeries(*s).autoscale_batch_corners();
    EXPECT_EQ(s->display.ymin, -7);
    EXPECT_EQ(s->display.ymax, 7);
    EXPECT_NE(s->curves[8]->y[1], marker);
}

// Type 12 has no result spectrum, so no curve may be written, while the counters must still read
// as after a reset.
TEST(AutoscaleBatchCorners, NoSpectrumTypeComputesNothing) {
    auto s = batch_state();
    s->mode.spec_type = 12;
    SimulatedSeries(*s).autoscale_batch_corners();
    EXPECT_EQ(s->curves[1]->y[1], marker);
    EXPECT_EQ(s->run.nr_curves, 0);
    EXPECT_EQ(s->run.curve_index, 1);
}

}  // namespace
}  // namespace tavo
