#include "model/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tavo {
namespace {

constexpr double marker = -123.25;

// A state with 401 channels in use and a spectrum y[k] = 0.001 k on all 1300.
struct SeriesFixture : ::testing::Test {
    std::unique_ptr<State> s = std::make_unique<State>();
    spektrum y{};
    void SetUp() override {
        s->N_channels = 401;
        y[0] = marker;
        for (int k = 1; k <= max_channels; ++k) y[k] = 0.001 * k;
    }
};

using OffsetScale = SeriesFixture;

TEST_F(OffsetScale, ConstantOffsetOnAll1300Channels) {
    s->fl_offset = true;
    s->fl_offset_c = true;
    s->offset_const = 0.0001;
    SimulatedSeries(*s).apply_offset_scale(y);
    for (int k = 1; k <= max_channels; ++k) EXPECT_EQ(y[k], 0.001 * k + 0.0001) << k;
    EXPECT_EQ(y[0], marker);  // index 0 is no channel
}

TEST_F(OffsetScale, OffsetFirstThenScaleFromConstantsOrSpectra) {
    for (int k = 1; k <= max_channels; ++k) {
        s->spec_offset->y[k] = 0.5 * k;
        s->spec_scale->y[k] = 1.0 + k / 1300.0;
    }
    const struct {
        bool offset, offset_c, scale, scale_c;
    } cases[] = {
        {false, false, false, false}, {true, false, false, false}, {true, true, false, false},
        {false, false, true, false},  {false, false, true, true},   {true, false, true, false},
        {true, true, true, true},     {true, false, true, true},   {true, true, true, false},
    };
    for (const auto& c : cases) {
        s->fl_offset = c.offset;
        s->fl_offset_c = c.offset_c;
        s->fl_scale = c.scale;
        s->fl_scale_c = c.scale_c;
        s->offset_const = 0.25;
        s->scale_const = 3;
        spektrum v = y;
        SimulatedSeries(*s).apply_offset_scale(v);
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

TEST_F(NoiseResolution, RoundingToTheResolutionHalvesToEven) {
    s->fl_radiom = true;
    s->fl_noise = false;
    const struct {
        double dynamics, value, expected;
    } cases[] = {
        {0.001, 0.0124, 0.012}, {0.001, 0.0126, 0.013}, {0.001, -0.0126, -0.013},
        {0.5, 0.25, 0.0},       {0.5, 0.75, 1.0},       {0.5, 1.25, 1.0},
        {0.5, 1.75, 2.0},       {0.5, -0.75, -1.0},     {0.5, 0.3, 0.5},
        {2e-12, 3.1e-12, 4e-12},  // just above the threshold: rounding applies
    };
    for (const auto& c : cases) {
        s->dynamics = c.dynamics;
        spektrum v{};
        v.fill(c.value);
        RandomNumbers random(1);
        SimulatedSeries(*s).apply_noise_resolution(v, random);
        EXPECT_NEAR(v[1], c.expected, 1e-15 * std::fabs(c.expected) + 1e-25)
            << c.value << " at " << c.dynamics;
        EXPECT_EQ(v[1300], v[1]);  // every channel, also beyond N_channels
    }
}

TEST_F(NoiseResolution, NoRoundingForResolutionAtOrBelow1e12) {
    s->fl_radiom = true;
    s->fl_noise = false;
    for (double dynamics : {0.0, 1e-12, -0.001}) {
        s->dynamics = dynamics;
        spektrum v = y;
        RandomNumbers random(1);
        SimulatedSeries(*s).apply_noise_resolution(v, random);
        EXPECT_EQ(v, y) << dynamics;
    }
    // Neither flag: unchanged whatever dynamics is.
    s->fl_radiom = false;
    s->dynamics = 0.001;
    spektrum v = y;
    v[5] = 0.0123456;
    const spektrum before = v;
    RandomNumbers random(1);
    SimulatedSeries(*s).apply_noise_resolution(v, random);
    EXPECT_EQ(v, before);
}

// Mean and standard deviation of v[k] - y[k] over channels 1..1300.
std::pair<double, double> deviation_statistics(const spektrum& v, const spektrum& y) {
    double sum = 0, sum2 = 0;
    for (int k = 1; k <= max_channels; ++k) {
        const double d = v[k] - y[k];
        sum += d;
        sum2 += d * d;
    }
    const double mean = sum / max_channels;
    return {mean, std::sqrt(sum2 / max_channels - mean * mean)};
}

TEST_F(NoiseResolution, GaussianNoiseWithTheGivenStandardDeviation) {
    s->fl_noise = true;
    s->fl_noise_c = true;
    s->noise_const = 0.0001;
    const struct {
        bool radiom;
        double dynamics;
    } cases[] = {{false, 0.001}, {true, 0.0}};  // noise only: no rounding either way
    for (const auto& c : cases) {
        s->fl_radiom = c.radiom;
        s->dynamics = c.dynamics;
        spektrum v = y;
        RandomNumbers random(42);
        SimulatedSeries(*s).apply_noise_resolution(v, random);
        const auto [mean, sd] = deviation_statistics(v, y);
        // 1300 draws: the mean lies within 5 standard errors, sd within 10 %.
        EXPECT_LT(std::fabs(mean), 5 * 0.0001 / std::sqrt(1300.0));
        EXPECT_NEAR(sd, 0.0001, 0.00001);
        // A fresh number per channel, beyond N_channels too, and not rounded.
        int not_multiple = 0;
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
    s->fl_noise = true;
    s->fl_noise_c = true;
    s->noise_const = 0.0004;
    s->fl_radiom = true;
    s->dynamics = 0.001;
    for (int k = 1; k <= max_channels; ++k) y[k] = 0.0123 + 0.0000013 * k;
    spektrum v = y;
    RandomNumbers random(7);
    SimulatedSeries(*s).apply_noise_resolution(v, random);
    int moved = 0;  // channels whose noise pushed them to another step than y's own
    for (int k = 1; k <= max_channels; ++k) {
        const double steps = v[k] / 0.001;
        EXPECT_NEAR(steps, std::nearbyint(steps), 1e-9) << k;
        EXPECT_LE(std::fabs(v[k] - y[k]), 0.0005 + 6 * 0.0004) << k;
        moved += std::nearbyint(steps) != std::nearbyint(y[k] / 0.001);
    }
    EXPECT_GT(moved, 100);  // the noise acts before the rounding
}

TEST_F(NoiseResolution, StandardDeviationFromTheNoiseSpectrum) {
    s->fl_noise = true;
    s->fl_noise_c = false;
    for (int k = 1; k <= max_channels; ++k) s->spec_noise->y[k] = k <= 650 ? 0.0 : 0.01;
    spektrum v = y;
    RandomNumbers random(3);
    SimulatedSeries(*s).apply_noise_resolution(v, random);
    for (int k = 1; k <= 650; ++k) EXPECT_EQ(v[k], y[k]) << k;
    int changed = 0;
    for (int k = 651; k <= max_channels; ++k) changed += v[k] != y[k];
    EXPECT_EQ(changed, 650);
}

TEST_F(NoiseResolution, SameSeedSameSpectraOtherSeedOthers) {
    s->fl_noise = true;
    s->fl_radiom = true;
    s->dynamics = 0.0001;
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

}  // namespace
}  // namespace tavo
