#include "core/channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <utility>

namespace tavo {
namespace {

TEST(NearestChannel, ClosestFirstChannelOverAllEntries) {
    auto s = std::make_unique<State>();
    s->N_channels = 3;
    for (int k = 1; k <= max_channels; ++k) s->spec_lambda->y[k] = 0;  // unused entries at 0 nm
    s->spec_lambda->y[1] = 400;
    s->spec_lambda->y[2] = 410;
    s->spec_lambda->y[3] = 420;
    struct Case {
        double w;
        int channel;
        double dist;
    };
    const Case cases[] = {
        {400, 1, 0},     {404.9, 1, 4.9}, {405, 1, 5},  // a tie goes to the lower channel
        {405.1, 2, 4.9}, {430, 3, 10},    {1000, 3, 580},
        {150, 4, 150},  // closer to the unused entries at 0 nm than to 400 nm
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_channel(*s, c.w), c.channel) << c.w;
        EXPECT_NEAR(s->dist_min, c.dist, 1e-9) << c.w;
    }
}

// The first entry at the smallest distance, as a plain scan finds it.
std::pair<int, double> first_nearest(const spektrum& lambda, double w) {
    int best = 1;
    double best_dist = std::fabs(lambda[1] - w);
    for (int k = 2; k <= max_channels; ++k)
        if (std::fabs(lambda[k] - w) < best_dist) best_dist = std::fabs(lambda[k] - w), best = k;
    return {best, best_dist};
}

TEST(NearestChannel, SameAsAPlainScanOnGridsWithTiesAndEntriesThatAreNoNumber) {
    // Random grids whose entries repeat (ties at every lane position), with
    // stale entries above the channels in use, entries that are no number
    // (also the first) and wavelengths inside, beside and far off the grid.
    auto s = std::make_unique<State>();
    std::mt19937 random(18);
    std::uniform_int_distribution<int> nm(300, 900), kind(0, 9);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int grid = 0; grid < 200; ++grid) {
        for (int k = 1; k <= max_channels; ++k) {
            const int c = kind(random);
            s->spec_lambda->y[k] = c == 0 ? nan : c == 1 ? 0 : nm(random) / (c == 2 ? 1.0 : 4.0);
        }
        if (grid % 10 == 0) s->spec_lambda->y[1] = nan;
        for (const double w : {300.0, 512.25, 612.0, 899.75, 2000.0, -5.0, 150.0, nan}) {
            const auto [channel, dist] = first_nearest(s->spec_lambda->y, w);
            ASSERT_EQ(nearest_channel(*s, w), channel) << grid << " " << w;
            if (std::isnan(dist))
                EXPECT_TRUE(std::isnan(s->dist_min)) << grid << " " << w;
            else
                EXPECT_EQ(s->dist_min, dist) << grid << " " << w;
        }
    }
}

// A grid of 400..800 nm in 1 nm steps; the unused entries stay at 0 nm.
std::unique_ptr<State> grid_state() {
    auto s = std::make_unique<State>();
    s->N_channels = 401;
    for (int k = 1; k <= max_channels; ++k) s->spec_lambda->y[k] = k <= 401 ? 399 + k : 0;
    return s;
}

TEST(SpectrumAverage, MeanOverTheAveragingInterval) {
    auto s = grid_state();
    Attr_spec spec;
    for (int k = 1; k <= max_channels; ++k) spec.y[k] = k;
    struct Case {
        int32_t E_min, E_max;  // nm
        double avg;
    };
    const Case cases[] = {
        {400, 800, (1.0 + 401.0) / 2},  // 400..800 nm are channels 1..401
        {800, 400, 201.0},              // upside down: the same channels
        {450, 450, 51.0},               // a single channel
        {449, 452, (50.0 + 51 + 52 + 53) / 4},
        {300, 1000, (1.0 + 401.0) / 2},  // beyond the grid: its first and last channel
    };
    for (const Case& c : cases) {
        s->E_min = c.E_min;
        s->E_max = c.E_max;
        calc_spectrum_average(*s, spec);
        EXPECT_DOUBLE_EQ(spec.avg, c.avg) << c.E_min << " " << c.E_max;
    }
}

TEST(NormaliseAtWavelength, DividesTheChannelsInUse) {
    auto s = grid_state();
    for (int k = 1; k <= max_channels; ++k) s->spec_aD->y[k] = 4;
    s->spec_aD->y[41] = 2;  // 440 nm
    normalise_at_wavelength(*s, s->spec_aD->y, 440.2);
    EXPECT_EQ(s->spec_aD->y[1], 2.0);
    EXPECT_EQ(s->spec_aD->y[41], 1.0);
    EXPECT_EQ(s->spec_aD->y[401], 2.0);
    EXPECT_EQ(s->spec_aD->y[402], 4.0);  // above N_channels: untouched
    // A value of (almost) zero at the wavelength leaves the spectrum unchanged.
    s->spec_aD->y[41] = 1e-13;
    s->spec_aD->y[1] = 3;
    normalise_at_wavelength(*s, s->spec_aD->y, 440);
    EXPECT_EQ(s->spec_aD->y[1], 3.0);
    EXPECT_EQ(s->spec_aD->y[41], 1e-13);
}

}  // namespace
}  // namespace tavo
