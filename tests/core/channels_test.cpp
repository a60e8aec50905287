#include "core/channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tavo {
namespace {

TEST(NearestChannel, ClosestFirstChannelOverAllEntries) {
    auto s = std::make_unique<State>();
    s->run.N_channels = 3;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_lambda->y[k] = 0;  // unused entries at 0 nm
    s->spectra.spec_lambda->y[1] = 400;
    s->spectra.spec_lambda->y[2] = 410;
    s->spectra.spec_lambda->y[3] = 420;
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
    const ChannelFinder finder(s->spectra.spec_lambda->y);
    for (const Case& c : cases) {
        double dist = -1;
        EXPECT_EQ(nearest_channel(*s, c.w, &dist), c.channel) << c.w;
        EXPECT_NEAR(dist, c.dist, 1e-9) << c.w;
        dist = -1;
        EXPECT_EQ(finder.nearest(c.w, dist), c.channel) << c.w;
        EXPECT_NEAR(dist, c.dist, 1e-9) << c.w;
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

// nearest_channel and a ChannelFinder of the grid against the plain scan,
// channel and distance (both no number where the scan's is).
void expect_as_plain_scan(const State& s, double w, const std::string& where) {
    const auto [channel, dist] = first_nearest(s.spectra.spec_lambda->y, w);
    const ChannelFinder finder(s.spectra.spec_lambda->y);
    double from_scan = 0, from_finder = 0;
    ASSERT_EQ(nearest_channel(s, w, &from_scan), channel) << where << " " << w;
    ASSERT_EQ(finder.nearest(w, from_finder), channel) << where << " " << w;
    for (const double d : {from_scan, from_finder}) {
        if (std::isnan(dist))
            EXPECT_TRUE(std::isnan(d)) << where << " " << w;
        else
            EXPECT_EQ(d, dist) << where << " " << w;
    }
}

TEST(NearestChannel, SameAsAPlainScanOnGridsWithTiesAndEntriesThatAreNoNumber) {
    // Random grids whose entries repeat (ties at every lane position), with
    // stale entries above the channels in use, entries that are no number
    // (also the first) and wavelengths inside, beside and far off the grid.
    auto s = std::make_unique<State>();
    std::mt19937 random(18);
    std::uniform_int_distribution<int> nm(300, 900), kind(0, 9);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int grid = 0; grid < 200; ++grid) {
        for (int k = 1; k <= max_channels; ++k) {
            const int c = kind(random);
            s->spectra.spec_lambda->y[k] = c == 0 ? nan : c == 1 ? 0 : nm(random) / (c == 2 ? 1.0 : 4.0);
        }
        if (grid % 10 == 0) s->spectra.spec_lambda->y[1] = nan;
        if (grid % 10 == 5) s->spectra.spec_lambda->y[700] = grid % 20 == 5 ? inf : -1e308;
        for (const double w : {300.0, 512.25, 612.0, 899.75, 2000.0, -5.0, 150.0, nan, inf, 1e308})
            expect_as_plain_scan(*s, w, "grid " + std::to_string(grid));
    }
}

TEST(NearestChannel, SameAsAPlainScanOnAnAscendingGridWithStaleEntriesAndRoundedTies) {
    // Channels in use ascending, the entries above them a file's stale
    // column (band widths, zeros, wavelengths of an earlier grid), and
    // wavelengths midway between channels, on them and one ulp beside them,
    // where rounded distances of neighbouring entries can be equal.
    auto s = std::make_unique<State>();
    std::mt19937 random(38);
    std::uniform_real_distribution<double> off(-3, 3);
    for (int grid = 0; grid < 40; ++grid) {
        const int n = 50 + 31 * grid;
        const double step = grid % 3 == 0 ? 1 : grid % 3 == 1 ? 0.25 : 1.0 / 3;
        for (int k = 1; k <= max_channels; ++k) {
            const double stale = grid % 4 == 0 ? 0 : grid % 4 == 1 ? 10 : 350 + (k % 97) * step;
            s->spectra.spec_lambda->y[k] = k <= n ? 300 + (k - 1) * step : stale;
        }
        // Two channels a single ulp apart.
        s->spectra.spec_lambda->y[n / 2 + 1] = std::nextafter(s->spectra.spec_lambda->y[n / 2], 1e9);
        std::vector<double> ws;
        for (int k = 1; k <= n; k += 7) {
            const double c = s->spectra.spec_lambda->y[k];
            ws.insert(ws.end(), {c, c + step / 2, c - step / 2, std::nextafter(c, 0.0),
                                 std::nextafter(c + step / 2, 1e9), c + off(random)});
        }
        ws.insert(ws.end(), {s->spectra.spec_lambda->y[n / 2], 0, 5, 10, 12, -1, 1e5});
        for (const double w : ws) expect_as_plain_scan(*s, w, "grid " + std::to_string(grid));
    }
}

// A grid of 400..800 nm in 1 nm steps; the unused entries stay at 0 nm.
std::unique_ptr<State> grid_state() {
    auto s = std::make_unique<State>();
    s->run.N_channels = 401;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_lambda->y[k] = k <= 401 ? 399 + k : 0;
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
        s->model_options.E_min = c.E_min;
        s->model_options.E_max = c.E_max;
        calc_spectrum_average(*s, spec);
        EXPECT_DOUBLE_EQ(spec.avg, c.avg) << c.E_min << " " << c.E_max;
    }
}

TEST(NormaliseAtWavelength, DividesTheChannelsInUse) {
    auto s = grid_state();
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_aD->y[k] = 4;
    s->spectra.spec_aD->y[41] = 2;  // 440 nm
    normalise_at_wavelength(*s, s->spectra.spec_aD->y, 440.2);
    EXPECT_EQ(s->spectra.spec_aD->y[1], 2.0);
    EXPECT_EQ(s->spectra.spec_aD->y[41], 1.0);
    EXPECT_EQ(s->spectra.spec_aD->y[401], 2.0);
    EXPECT_EQ(s->spectra.spec_aD->y[402], 4.0);  // above N_channels: untouched
    // A value of (almost) zero at the wavelength leaves the spectrum unchanged.
    s->spectra.spec_aD->y[41] = 1e-13;
    s->spectra.spec_aD->y[1] = 3;
    normalise_at_wavelength(*s, s->spectra.spec_aD->y, 440);
    EXPECT_EQ(s->spectra.spec_aD->y[1], 3.0);
    EXPECT_EQ(s->spectra.spec_aD->y[41], 1e-13);
}

}  // namespace
}  // namespace tavo
