/*
 * Checks the numeric helpers for spectra on small hand-computed cases. The grid has N channels in
 * 1 nm steps from 400 nm, stored from index 1, and SpectrumUtils reads that grid and the smoothing
 * width from the State it is given. Values planted just past channel N show that the helpers stop
 * there.
 */
#include "model/spectrum_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tavo {
namespace {

std::unique_ptr<State> grid_state(int N) {
    auto s = std::make_unique<State>();
    s->run.N_channels = N;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_lambda->y[k] = k <= N ? 399 + k : 0;
    return s;
}

TEST(SpectrumUtils, Gauss) {
    EXPECT_DOUBLE_EQ(gauss(0, 10.6, 1), 1 / (10.6 * std::sqrt(2 * 3.141592653589793)));
    EXPECT_DOUBLE_EQ(gauss(5, 2, 3), 3 / (2 * std::sqrt(2 * 3.141592653589793)) * std::exp(-3.125));
    // Beyond sqrt(60) sigma the exponent stays at 30.
    EXPECT_EQ(gauss(100, 10, 1), gauss(80, 10, 1));
    // A sigma of 0 must not turn into an infinity or NaN.
    EXPECT_TRUE(std::isfinite(gauss(1, 0, 1)));
    EXPECT_EQ(larger_magnitude(-0.5, 0.1), -0.5);
    EXPECT_EQ(larger_magnitude(0.05, 0.1), 0.1);
    EXPECT_EQ(larger_magnitude(-0.05, 0.1), 0.1);
}

TEST(SpectrumUtils, SmoothingUsesUnsmoothedValues) {
    auto s = grid_state(5);
    Attr_spec spec;
    const double v[] = {0, 1, 2, 6, 4, 10};
    for (int k = 1; k <= 5; ++k) spec.y[k] = v[k];
    spec.y[6] = 99;
    s->model_options.dsmpl = 0;
    SpectrumUtils(*s).smooth_spectrum(spec);
    EXPECT_EQ(spec.y[3], 6.0);
    // Half-width 1 averages each channel with its neighbours: channel 3 gives (2 + 6 + 4) / 3 = 4,
    // where reusing the smoothed channel 2 would give 4.33. At the ends only existing neighbours
    // count, so channel 5 is (4 + 10) / 2 = 7 without the 99.
    s->model_options.dsmpl = 1;
    SpectrumUtils(*s).smooth_spectrum(spec);
    EXPECT_DOUBLE_EQ(spec.y[1], 1.5);
    EXPECT_DOUBLE_EQ(spec.y[2], 3.0);
    EXPECT_DOUBLE_EQ(spec.y[3], 4.0);
    EXPECT_DOUBLE_EQ(spec.y[5], 7.0);
    EXPECT_EQ(spec.y[6], 99.0);
}

TEST(SpectrumUtils, ClearNormaliseIntegrate) {
    auto s = grid_state(401);
    Attr_spec spec;
    for (int k = 1; k <= max_channels; ++k) spec.y[k] = k;
    spec.ParText = "x";
    SpectrumUtils u(*s);
    EXPECT_DOUBLE_EQ(u.integrate_spectrum(spec, 400, 402), (1 + 2 + 3) * 1.0);

    spektrum y{};
    for (int k = 1; k <= 401; ++k) y[k] = 2;
    y[50] = 8;
    y[402] = 5;
    // The maximum is sought in 400 to 500 nm only, here 8 at channel 50, but it divides the
    // channels outside that range as well.
    u.normalise_to_max(y, 400, 500);
    EXPECT_EQ(y[50], 1.0);
    EXPECT_EQ(y[1], 0.25);
    EXPECT_EQ(y[402], 5.0);
    spektrum z{};
    z[300] = 7;
    u.normalise_to_max(z, 400, 450);  // zero inside the range: divides by 1
    EXPECT_EQ(z[300], 7.0);

    u.clear_spectrum(spec);
    EXPECT_EQ(spec.y[401], 0.0);
    EXPECT_EQ(spec.y[402], 402.0);
    EXPECT_TRUE(spec.ParText.empty());
}

}  // namespace
}  // namespace tavo
