/*
 * Checks how Attenuation derives the attenuation coefficients of down- and upwelling light, and
 * the depth where a given percentage of light remains, from absorption, backscattering and the
 * refracted sun and view angles. calc_K refreshes the optical properties itself, whereas the
 * upwelling methods work on values already in the State, so their test runs InherentOptics first.
 * Expected values are rebuilt from the a, bb and omega_b that the State holds after the call. The
 * captions carry averages over the PAR range, formatted by format_depth_mean, which has its own
 * table of cases.
 */
#include "model/attenuation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/iop.h"
#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;

constexpr double deg = 3.141592653589793 / 180;

// Cosine of the angle in water for an angle in air, by Snell's law with index 1.33. For 40 degrees
// the sine drops to 0.4833 and the result is about 0.8755.
double cos_w(double angle_deg) {
    return std::cos(std::asin(std::sin(angle_deg * deg) / 1.33));
}

TEST(Attenuation, DownwellingCoefficientsAndDepths) {
    auto s = demo_state();
    s->params.sun.fw = 40;
    s->model_options.ldsb = 0.3;
    test::mark_unused_channels(*s);
    // calc_K recomputes a, b and bb from the parameters: stale values are overwritten.
    s->spectra.spec_a->y[100] = s->spectra.spec_b->y[100] = s->spectra.spec_bb->y[100] = 77;
    Attenuation{*s}.calc_K();
    EXPECT_NE(s->spectra.spec_a->y[100], 77);
    EXPECT_NE(s->spectra.spec_b->y[100], 77);
    EXPECT_NE(s->spectra.spec_bb->y[100], 77);
    const double mu = cos_w(40);
    // The path factor of diffuse light grows as the sun sinks: at 40 degrees it is 1.139 + 0.5715
    // * 0.1245, about 1.210.
    const double lds = 1.139 + 0.5715 * (1 - mu);
    const double D = -std::log(0.01);
    for (int k : {1, 101, 251, 401, 651}) {
        const double a = s->spectra.spec_a->y[k], bb = s->spectra.spec_bb->y[k];
        EXPECT_NEAR(s->spectra.spec_Kd->y[k], (a + bb) * 1.0546 / mu, 1e-13) << k;
        EXPECT_NEAR(s->spectra.spec_Kdd->y[k], (a + bb) * 1.0 / mu, 1e-13);
        EXPECT_NEAR(s->spectra.spec_Kds->y[k], (a + bb * (1 + 0.3 * mu)) * lds, 1e-13);
        EXPECT_NEAR(s->spectra.spec_z_pEd->y[k], D / ((a + bb) * 1.0546 / mu), 1e-11);
    }
    // Mean Kd over 400..700 nm, channels 101..401.
    double sum = 0, depth = 0;
    // Depths are averaged channel by channel. This differs from the depth that belongs to the mean
    // Kd, so the caption needs its own sum.
    for (int k = 101; k <= 401; ++k) {
        sum += s->spectra.spec_Kd->y[k];
        depth += s->spectra.spec_z_pEd->y[k];
    }
    EXPECT_NEAR(s->spectra.spec_Kd->avg, sum / 301, 1e-13);
    EXPECT_EQ(s->spectra.spec_z_pEd->ParText,
              "Depth (m) where 1 % of downwelling irradiance remains. Euphotic depth: " +
                  format_depth_mean(depth / 301) + " m");
    EXPECT_EQ(s->spectra.spec_Kd->ParText, "Diffuse attenuation coefficient (1/m)");
    EXPECT_EQ(s->spectra.spec_Kdd->ParText, "Attenuation coefficient of direct irradiance (1/m)");
    EXPECT_EQ(s->spectra.spec_Kds->ParText, "Attenuation coefficient of diffuse irradiance (1/m)");
    EXPECT_TRUE(s->spectra.spec_Kd->sim && s->spectra.spec_Kdd->sim && s->spectra.spec_Kds->sim);
    for (const auto* p : {&s->spectra.spec_Kd, &s->spectra.spec_Kdd, &s->spectra.spec_Kds, &s->spectra.spec_z_pEd})
        EXPECT_TRUE(test::unused_channels_marked(*s, **p));
}

TEST(Attenuation, DirectAttenuationModelOne) {
    auto s = demo_state();
    s->model_options.Model_Kdd = 1;
    Attenuation{*s}.calc_K();
    // With ldda and lddb as demo_state leaves them, model 1 gives exactly 0. Once they are set,
    // only the absorption term is divided by the cosine; the backscattering term is not.
    for (int k = 1; k <= s->run.N_channels; ++k) ASSERT_EQ(s->spectra.spec_Kdd->y[k], 0.0) << k;
    s->model_options.ldda = 0.9;
    s->model_options.lddb = 2.0;
    Attenuation{*s}.calc_K();
    const double mu = cos_w(30);
    EXPECT_NEAR(s->spectra.spec_Kdd->y[251], 0.9 * s->spectra.spec_a->y[251] / mu + 2.0 * s->spectra.spec_bb->y[251],
                1e-14);
}

// The ending is compared as a prefix of what follows the number, so it may stop before the
// average, whose value depends on the demo water.
struct DepthCaptionCase {
    int32_t pEd;
    std::string ending;
};

TEST(Attenuation, DepthCaptionByPercentage) {
    const DepthCaptionCase cases[] = {
        {1, " % of downwelling irradiance remains. Euphotic depth: "},
        {10, " % of downwelling irradiance remains. Average over PAR: "},
        {0, " % of downwelling irradiance remains. Average over PAR: 0.00 m"},
    };
    for (const auto& c : cases) {
        auto s = demo_state();
        s->session.pEd = c.pEd;
        Attenuation{*s}.calc_K();
        const std::string head = "Depth (m) where " + std::to_string(c.pEd) + c.ending;
        EXPECT_EQ(s->spectra.spec_z_pEd->ParText.substr(0, head.size()), head) << s->spectra.spec_z_pEd->ParText;
        EXPECT_EQ(s->spectra.spec_z_pEd->ParText.substr(s->spectra.spec_z_pEd->ParText.size() - 2), " m");
        if (c.pEd == 10) {
            EXPECT_NEAR(s->spectra.spec_z_pEd->y[251], -std::log(0.1) / s->spectra.spec_Kd->y[251], 1e-12);
        }
        // The logarithm of 0 % is infinite, so the depth is expected to be 0 instead.
        if (c.pEd == 0) {
            EXPECT_EQ(s->spectra.spec_z_pEd->y[251], 0.0);
        }
    }
}

TEST(Attenuation, ClearChannelGetsDepth999AndLeavesTheAverages) {
    auto s = std::make_unique<State>();
    s->run.N_channels = 3;
    // Entry 0 is a filler because channels count from 1.
    s->spectra.spec_lambda->y = {0, 450, 500, 800};
    s->spectra.spec_aW->y = {0, 0.1, 0, 0.1};  // no water at 500 nm and nothing else there
    s->spectra.spec_bbW->y = {0, 0.01, 0, 0.01};
    s->params.sun.fw = 0;
    s->session.pEd = 1;
    Attenuation{*s}.calc_K();
    // Here a + bb is 0, so the depth would be a division by zero. The fixed 999 marks the channel,
    // and the averages skip it.
    EXPECT_EQ(s->spectra.spec_z_pEd->y[2], 999.0);
    const double Kd1 = 0.11 * 1.0546;
    EXPECT_NEAR(s->spectra.spec_Kd->avg, Kd1, 1e-15);  // only 450 nm counts; 800 nm is outside PAR
    // ln(100) / (0.11 * 1.0546) = 39.6977 m.
    EXPECT_EQ(s->spectra.spec_z_pEd->ParText,
              "Depth (m) where 1 % of downwelling irradiance remains. Euphotic depth: 39.70 m");
    // No channel in the PAR range: no suffix and averages 0.
    s->model_options.PAR_min = 900;
    s->model_options.PAR_max = 950;
    Attenuation{*s}.calc_K();
    EXPECT_EQ(s->spectra.spec_Kd->avg, 0.0);
    EXPECT_EQ(s->spectra.spec_z_pEd->ParText, "Depth (m) where 1 % of downwelling irradiance remains.");
}

TEST(Attenuation, HorizontalSunUsesVerticalPath) {
    // n_W = 1 keeps the sun at 90 degrees below the surface: cos is about 6e-17.
    auto s = demo_state();
    s->model_options.n_W = 1;
    s->params.sun.fw = 90;
    Attenuation{*s}.calc_K();
    const double a = s->spectra.spec_a->y[251], bb = s->spectra.spec_bb->y[251];
    // Dividing by a cosine of 6e-17 would blow up the coefficients; the expected values have a
    // divisor of 1.
    EXPECT_NEAR(s->spectra.spec_Kd->y[251], (a + bb) * 1.0546, 1e-14);
    EXPECT_NEAR(s->spectra.spec_Kdd->y[251], (a + bb), 1e-14);
}

TEST(Attenuation, UpwellingAttenuationsOfAlbertAndMobley) {
    auto s = demo_state();
    s->params.sun.fw = 35;
    s->params.view.fw = 20;
    // Supplies a, bb and omega_b, which the four methods below read from the State without
    // computing them.
    InherentOptics{*s}.calc_omega_b();
    test::mark_unused_channels(*s);
    Attenuation att{*s};
    // The argument 50 differs from the sun parameter 35 on purpose: the irradiance forms must
    // follow the argument, the radiance forms the parameters for sun and view.
    att.calc_KuW_E(50);  // the irradiance forms take the sun angle as argument
    att.calc_KuB_E(50);
    att.calc_KuW_L();
    att.calc_KuB_L();
    const double ms_arg = cos_w(50), ms = cos_w(35), mv = cos_w(20);
    for (int k : {1, 141, 376, 651}) {
        const double ab = s->spectra.spec_a->y[k] + s->spectra.spec_bb->y[k];
        const double w1 = 1 + s->spectra.spec_omega_b->y[k];
        EXPECT_NEAR(s->spectra.spec_KuW_E->y[k], ab * std::pow(w1, 1.9991) * (1 + 0.2995 / ms_arg), 1e-12);
        EXPECT_NEAR(s->spectra.spec_KuB_E->y[k], ab * std::pow(w1, 1.2441) * (1 + 0.5182 / ms_arg), 1e-12);
        EXPECT_NEAR(s->spectra.spec_KuW_L->y[k], ab / mv * std::pow(w1, 3.5421) * (1 - 0.2786 / ms), 1e-12);
        EXPECT_NEAR(s->spectra.spec_KuB_L->y[k], ab / mv * std::pow(w1, 2.2658) * (1 + 0.0577 / ms), 1e-12);
    }
    EXPECT_EQ(s->spectra.spec_KuW_E->ParText,
              "Diffuse attenuation of upwelling irradiance backscattered in water (1/m)");
    EXPECT_EQ(s->spectra.spec_KuB_E->ParText,
              "Diffuse attenuation of upwelling irradiance reflected from the bottom (1/m)");
    EXPECT_EQ(s->spectra.spec_KuW_L->ParText,
              "Attenuation of upwelling radiance backscattered in water (1/m)");
    EXPECT_EQ(s->spectra.spec_KuB_L->ParText,
              "Attenuation of upwelling radiance reflected from the bottom (1/m)");
    EXPECT_TRUE(test::unused_channels_marked(*s, *s->spectra.spec_KuB_L));
}

// Numbers are first rounded to five significant digits and then shown with two decimals, so
// 1234.567 becomes 1234.60. Once the rounded value reaches 100000 the scientific form takes over:
// 99999.4 stays plain while 99999.6 turns into 1E+05. The exact tie 0.125 goes up to 0.13, where
// rounding half to even would give 0.12.
TEST(Attenuation, DepthMeanText) {
    const std::pair<double, const char*> cases[] = {
        {0, "0.00"},
        {12.3456, "12.35"},
        {3.14159, "3.14"},
        {0.004, "0.00"},
        {999, "999.00"},
        {1234.567, "1234.60"},
        {12345.678, "12346.00"},
        {99999.4, "99999.00"},
        {99999.6, "1E+05"},
        {4605170.19, "4.6052E+06"},
        {-2.345, "-2.35"},
        {0.125, "0.13"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(format_depth_mean(x), text) << x;
}

}  // namespace
}  // namespace tavo
