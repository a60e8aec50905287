/*
 * Tests the radiances seen by a sensor, from the sky and the bottom to the upwelling radiance
 * below and above the surface. Radiance reads irradiances and reflectances from the State and, in
 * several calls, has them computed first, so the tests check both the values and which inputs are
 * left untouched. Preset values such as -5, 42 or 1000 show whether a step ran. Expected upwelling
 * radiances come from a second State on which Atmosphere and Reflectance are run directly. Spectra
 * whose switch marks them as measured must survive the calls.
 */
#include "model/radiance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/atmosphere.h"
#include "model/reflectance.h"
#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;

constexpr double pi = 3.141592653589793;

TEST(Radiance, SkyRadianceFromTheIrradianceParts) {
    auto s = demo_state();
    Atmosphere{*s}.calc_Ed();
    // Marking comes after calc_Ed and before calc_L_sky, so a marker that is gone was overwritten
    // during calc_L_sky.
    test::mark_unused_channels(*s);
    Radiance{*s}.calc_L_sky();
    for (int k : {1, 200, 651}) {
        // The direct part has the weight 0.02 from g_dd. The two diffuse parts have 1/pi, the
        // ratio of radiance to irradiance for a uniformly bright sky.
        const double Ls = 0.02 * s->spectra.spec_Edd->y[k] + (1 / pi) * s->spectra.spec_Edsr->y[k] +
                          (1 / pi) * s->spectra.spec_Edsa->y[k];
        EXPECT_NEAR(s->spectra.spec_Ls->y[k], Ls, 1e-12 * Ls);
    }
    EXPECT_EQ(s->spectra.spec_Ls->ParText, "Sky radiance (mW m^-2 nm^-1 sr^-1)");
    EXPECT_TRUE(test::unused_channels_marked(*s, *s->spectra.spec_Ls));
    // A measured sky radiance is left as it is.
    s->model_options.fl_use_Ls = true;
    s->spectra.spec_Ls->y[200] = 42;
    s->spectra.spec_Ls->ParText = "measured";
    Radiance{*s}.calc_L_sky();
    EXPECT_EQ(s->spectra.spec_Ls->y[200], 42);
    EXPECT_EQ(s->spectra.spec_Ls->ParText, "measured");
}

TEST(Radiance, SurfaceReflectanceConstantOrWavelengthDependent) {
    auto s = demo_state();
    s->forward.fl_wv_Surf = false;
    s->params.rho_L.fw = 0.025;
    // The constant form is rho_L / pi and needs no irradiance, so this impossible value has to
    // survive the call.
    s->spectra.spec_Ed->y[100] = -5;  // no irradiance is computed
    Radiance{*s}.calc_R_surf();
    // ASSERT leaves the test at the first bad channel, which avoids up to 651 messages for one
    // cause.
    for (int k = 1; k <= s->run.N_channels; ++k) ASSERT_DOUBLE_EQ(s->spectra.spec_R_surf->y[k], 0.025 / pi);
    EXPECT_EQ(s->spectra.spec_Ed->y[100], -5);
    EXPECT_EQ(s->spectra.spec_R_surf->ParText, "Surface reflectance (1/sr)");

    s->forward.fl_wv_Surf = true;
    // With the wavelength-dependent form the same State now gets its irradiance computed inside
    // the call, as the caption of spec_Ed shows.
    Radiance{*s}.calc_R_surf();
    EXPECT_EQ(s->spectra.spec_Ed->ParText, "Downwelling irradiance (mW m^-2 nm^-1)");
    for (int k : {101, 251, 401}) {
        const double Ls =
            0.02 * s->spectra.spec_Edd->y[k] + (1 / pi) * (s->spectra.spec_Edsr->y[k] + s->spectra.spec_Edsa->y[k]);
        EXPECT_NEAR(s->spectra.spec_R_surf->y[k], 0.025 * Ls / s->spectra.spec_Ed->y[k], 1e-12);
    }
    // The sky is bluer than the sun: more reflected at 400 than at 700 nm.
    EXPECT_GT(s->spectra.spec_R_surf->y[101], s->spectra.spec_R_surf->y[401]);
}

TEST(Radiance, SurfaceReflectanceGuardsZeroIrradiance) {
    auto s = demo_state();
    s->forward.fl_wv_Surf = true;
    s->model_options.fl_use_Ls = true;  // keep a given sky radiance
    for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_Ls->y[k] = 2;
    // E0 scales the irradiance, so a zero here carries through to Ed on channel 50, which is 349
    // nm.
    s->spectra.spec_E0->y[50] = 0;  // no light on one channel: Ed = 0 there
    s->model_options.dsmpl = 0;
    Radiance{*s}.calc_R_surf();
    // Without an Ed of exactly 0 the next check would not reach the lower limit of the divisor, so
    // the test stops here if that fails.
    ASSERT_EQ(s->spectra.spec_Ed->y[50], 0.0);
    // The divisor is replaced by 1e-12, which gives a huge but finite 4e10 instead of infinity.
    EXPECT_DOUBLE_EQ(s->spectra.spec_R_surf->y[50], 0.02 * 2 / 1e-12);
}

TEST(Radiance, BottomReflectanceMixtures) {
    for (bool brdf : {false, true}) {
        auto s = demo_state();
        s->model_options.fl_bottom_BRDF = brdf;
        s->params.fA[0].fw = 0.5;
        s->params.fA[1].fw = 0.3;
        s->params.fA[4].fw = 0.4;  // fractions enter unscaled (sum 1.2)
        // The three bottom types in use, 0, 1 and 4, have different factors, so a factor taken
        // from the wrong type changes the sum. The others have a fraction of 0.
        s->model_options.BRDF = {0.3, 0.2, 0.31, 0.31, 0.1, 0.31};
        test::mark_unused_channels(*s);
        Radiance{*s}.calc_R_bottom();
        for (int k : {1, 251, 376}) {
            const double a0 = s->spectra.spec_albedo[0]->y[k], a1 = s->spectra.spec_albedo[1]->y[k],
                         a4 = s->spectra.spec_albedo[4]->y[k];
            // At 550 nm the albedos are about 0.177, 0.1 and 0.2. The sum is about 0.198 as an
            // albedo and 0.041 with the BRDF factors.
            const double expected = brdf ? 0.5 * 0.3 * a0 + 0.3 * 0.2 * a1 + 0.4 * 0.1 * a4
                                         : 0.5 * a0 + 0.3 * a1 + 0.4 * a4;
            EXPECT_NEAR(s->spectra.spec_R_bottom->y[k], expected, 1e-15);
        }
        EXPECT_EQ(s->spectra.spec_R_bottom->ParText,
                  brdf ? "Bottom remote sensing reflectance (1/sr)" : "Bottom albedo");
        EXPECT_TRUE(test::unused_channels_marked(*s, *s->spectra.spec_R_bottom));
        // With no bottom at all the result must be exactly 0, which also shows that the second
        // call does not add to the first.
        for (auto& f : s->params.fA) f.fw = 0;
        Radiance{*s}.calc_R_bottom();
        for (int k = 1; k <= s->run.N_channels; ++k) ASSERT_EQ(s->spectra.spec_R_bottom->y[k], 0.0);
    }
}

TEST(Radiance, UpwellingRadianceBelowTheSurface) {
    auto s = demo_state();
    s->mode.fl_above = false;
    s->params.z.fw = 2;
    // demo_state() switches fluorescence off, so the call does not recompute Lf but still adds
    // whatever is stored there.
    for (int k = 1; k <= s->run.N_channels; ++k)
        s->spectra.spec_Lf->y[k] = 1e-4;  // stored fluorescence radiance
    Radiance{*s}.calc_Lu();
    for (int k : {101, 251, 401})
        EXPECT_NEAR(s->spectra.spec_Lu->y[k], s->spectra.spec_Ed->y[k] * s->spectra.spec_Rrs->y[k] + 1e-4, 1e-13);
    EXPECT_EQ(s->spectra.spec_Lu->ParText, "Upwelling radiance (mW m^-2 nm^-1 sr^-1)");
    // The irradiance is that at 2 m.
    auto at_depth = demo_state();
    at_depth->mode.fl_above = false;
    at_depth->params.z.fw = 2;
    Atmosphere{*at_depth}.calc_Ed();
    // Exact equality holds because both States go through the same irradiance calculation with the
    // same inputs.
    EXPECT_EQ(s->spectra.spec_Ed->y[251], at_depth->spectra.spec_Ed->y[251]);
}

TEST(Radiance, UpwellingRadianceAboveTheSurface) {
    struct Case {
        bool wv_Surf;
        double f_nw;
    };
    for (const auto& c : {Case{false, 0}, Case{true, 0}, Case{false, 0.25}}) {
        auto s = demo_state();
        s->forward.fl_wv_Surf = c.wv_Surf;
        s->params.f_nw.fw = c.f_nw;
        // A sensor above water must not feel the depth. The expected values use depth 0, and z has
        // to be back at 4 after the call.
        s->params.z.fw = 4;
        Radiance{*s}.calc_Lu();
        EXPECT_EQ(s->params.z.fw, 4);
        // The water-leaving part: below-surface Rrs at depth 0 times Ed above water.
        auto below = demo_state();
        below->params.z.fw = 0;
        Atmosphere{*below}.calc_Ed();
        // This stops below the surface, so the passage through the surface can be applied by hand
        // further down.
        Reflectance{*below}.calc_Rrs_below();
        for (int k : {101, 251, 401}) {
            const double Ed = below->spectra.spec_Ed->y[k];
            const double Lu_w = Ed * below->spectra.spec_Rrs->y[k];
            const double Ls = 0.02 * below->spectra.spec_Edd->y[k] +
                              (1 / pi) * (below->spectra.spec_Edsr->y[k] + below->spectra.spec_Edsa->y[k]);
            // The constant form treats the sky as uniformly bright, with radiance Ed / pi; the
            // other form uses the sky radiance of the channel.
            const double Lr = c.wv_Surf ? 0.02 * Ls : 0.02 * Ed / pi;
            // The factor on the water part is 0.98 / 1.7689, about 0.554: the loss by reflection
            // and the spread of the beam on leaving the water.
            double Lu = (1 - 0.02) / (1.33 * 1.33) * Lu_w + Lr;
            // The non-water share acts on the whole radiance, including the reflected part. With
            // f_nw = 0.25, three quarters of Lu remain and a diffuse surface of reflectance 0.3
            // supplies the rest.
            if (c.f_nw != 0) Lu = (1 - c.f_nw) * Lu + c.f_nw * Ed * 0.3 / pi;
            EXPECT_NEAR(s->spectra.spec_Lu->y[k], Lu, 1e-12 * Lu) << k;
            // spec_Lr is stored without the non-water share, so it does not shrink when f_nw is
            // set.
            EXPECT_NEAR(s->spectra.spec_Lr->y[k], Lr, 1e-12 * Lr);
        }
        EXPECT_EQ(s->spectra.spec_Lr->ParText,
                  "Radiance reflected at the water surface (mW m^-2 nm^-1 sr^-1)");
    }
}

// Fluorescence switched on with a quantum yield of 0 adds nothing: the
// radiance multiplies the reflectance by the irradiance at the sensor in
// both cases (above the surface for a sensor above water).
TEST(Radiance, FluorescenceOfYieldZeroLeavesTheRadiance) {
    for (bool above : {true, false}) {
        auto off = demo_state();
        off->mode.fl_above = above;
        off->params.z.fw = 1.5;
        off->model_options.fl_fluo = false;
        // The stored Lf is added even with fluorescence off, so it has to be 0 for the two runs to
        // be comparable.
        for (int k = 1; k <= off->run.N_channels; ++k) off->spectra.spec_Lf->y[k] = 0;
        Radiance{*off}.calc_Lu();
        auto on = demo_state();
        on->mode.fl_above = above;
        on->params.z.fw = 1.5;
        on->model_options.fl_fluo = true;
        on->params.fluo.fw = 0;
        Radiance{*on}.calc_Lu();
        for (int k : {1, 101, 251, 401})
            EXPECT_NEAR(on->spectra.spec_Lu->y[k], off->spectra.spec_Lu->y[k], 1e-12 * off->spectra.spec_Lu->y[k])
                << (above ? "above" : "below") << " water, channel " << k;
    }
}

TEST(Radiance, ReflectedRadianceWithMeasuredSkyKeepsTheIrradiance) {
    auto s = demo_state();
    s->model_options.fl_use_Ls = true;
    s->forward.fl_wv_Surf = false;
    for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_Ed->y[k] = 1000;  // left by a preceding step
    Radiance{*s}.calc_L_refl();
    EXPECT_EQ(s->spectra.spec_Ed->y[100], 1000);
    // Lr comes from the stored Ed, 0.02 * 1000 / pi or about 6.37. The measured sky radiance plays
    // no part while fl_wv_Surf is off.
    EXPECT_DOUBLE_EQ(s->spectra.spec_Lr->y[100], 0.02 * 1000 / pi);
}

}  // namespace
}  // namespace tavo
