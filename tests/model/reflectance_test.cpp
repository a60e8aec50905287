/*
 * Tests the reflectance chain from the f and f_rs factors through irradiance reflectance R to
 * remote sensing reflectance Rrs below and above the surface, over deep and shallow water. Tests
 * usually select models through switches in a State, run calc_R or calc_Rrs, and rebuild the
 * expected value from the a and bb left in that State. The calls do more than fill one spectrum:
 * they set fl_bottom_BRDF for a shallow bottom, work at depth 0 for a sensor above water and
 * restore z afterwards. Stored spectra serve as inputs where a switch or an unknown model skips
 * their calculation.
 */
#include "model/reflectance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/attenuation.h"
#include "model/iop.h"
#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;

constexpr double pi = 3.141592653589793;

// Cosine of the angle under water for an angle in air, by Snell's law with a refractive index of
// 1.33. It gives 1 for 0 degrees and 0.9266 for 30, and does not fit a State whose n_W was
// changed.
double cos_w(double angle_deg) {
    return std::cos(std::asin(std::sin(angle_deg * pi / 180) / 1.33));
}

TEST(Reflectance, FFactorByModel) {
    struct Case {
        uint8_t model;
        double sun;
        double expected;
    };
    // x enters model 4 alone and n model 2 alone, so the other rows also show that these arguments
    // are ignored there.
    const double x = 0.05, n = 0.3;
    const double m30 = cos_w(30);
    const Case cases[] = {
        {0, 30, 0.33},  // the parameter f
        {1, 30, 0.975 - 0.629 * m30},
        {2, 30,
         0.6279 - 0.2227 * n - 0.0513 * n * n + (-0.3119 + 0.2465 * n) * std::cos(30 * pi / 180)},
        {2, 0, 0.6279 - 0.2227 * n - 0.0513 * n * n + (-0.3119 + 0.2465 * n)},  // cos 0 = 1
        {3, 30, 0.5 / (0.5 + m30)},
        {4, 30,
         0.1034 * (1 + 3.3586 * x - 6.5358 * x * x + 4.6638 * x * x * x) * (1 + 2.4121 / m30)},
        {4, 0, 0.1034 * (1 + 3.3586 * x - 6.5358 * x * x + 4.6638 * x * x * x) * (1 + 2.4121)},
        {7, 30, 0.33},  // any other model: constant
    };
    // One State serves all rows because x, n and the sun angle are arguments; the model number is
    // the one setting that changes.
    auto s = demo_state();
    for (const auto& c : cases) {
        s->model_options.Model_f = c.model;
        // Model 2 takes the cosine of the sun angle in air, 0.866 for 30 degrees, while models 1,
        // 3 and 4 take the refracted one. For 30 degrees this gives 0.350 for model 2 and 0.429
        // for model 4.
        EXPECT_NEAR(Reflectance{*s}.calc_f_factor(x, n, c.sun), c.expected, 1e-15)
            << int(c.model) << " " << c.sun;
    }
}

TEST(Reflectance, FrsFactorByModel) {
    auto s = demo_state();
    const double x = 0.04;
    s->model_options.Model_f_rs = 0;
    const double ms = cos_w(40), mv = cos_w(15);
    EXPECT_NEAR(Reflectance{*s}.calc_f_rs_factor(x, 0.2, 40, 15, 5),
                0.0512 * (1 + 4.6659 * x - 7.8387 * x * x + 5.4571 * x * x * x) *
                    (1 + 0.1098 / ms) * (1 + 0.4021 / mv),
                1e-15);
    s->model_options.Model_f_rs = 1;
    s->model_options.Model_f = 3;
    // This form is f / Q. The argument Q = 4 differs from the 5 stored in the State, so the result
    // shows that the argument is used.
    EXPECT_NEAR(Reflectance{*s}.calc_f_rs_factor(x, 0.2, 40, 15, 4), 0.5 / (0.5 + ms) / 4, 1e-15);
    // A zero cosine under water needs n_W = 1 and a horizontal angle.
    s->model_options.n_W = 1;
    s->model_options.Model_f_rs = 0;
    const double f = Reflectance{*s}.calc_f_rs_factor(x, 0.2, 90, 0, 5);
    // The factor is near 1.1e11 times its usual size, so the tolerance is relative. Dividing by
    // the raw cosine would be larger by a factor of more than 10000 and fail.
    EXPECT_NEAR(f,
                0.0512 * (1 + 4.6659 * x - 7.8387 * x * x + 5.4571 * x * x * x) *
                    (1 + 0.1098 / 1e-12) * (1 + 0.4021),
                1e-3 * f);
    s->model_options.Model_f = 4;
    const double f4 = Reflectance{*s}.calc_f_factor(x, 0.2, 90);
    EXPECT_NEAR(
        f4, 0.1034 * (1 + 3.3586 * x - 6.5358 * x * x + 4.6638 * x * x * x) * (1 + 2.4121 / 1e-12),
        1e-3 * f4);
}

// Stored fluorescence share, to see that the formulas add it.
void fill_fluorescence_share(State& s) {
    // These values last because demo_state() switches fluorescence off, so the calls under test
    // add them without recomputing them. The slope ties each value to its channel.
    for (int k = 1; k <= s.run.N_channels; ++k) s.spectra.spec_Rrs_fluo->y[k] = 1e-6 * k;
}

TEST(Reflectance, DeepIrradianceReflectance) {
    auto s = demo_state();
    s->model_options.Model_f = 1;
    s->mode.fl_above = false;
    fill_fluorescence_share(*s);
    test::mark_unused_channels(*s);
    Reflectance{*s}.calc_R();
    const double f = 0.975 - 0.629 * cos_w(30);
    for (int k : {1, 141, 376, 651}) {
        const double a = s->spectra.spec_a->y[k], bb = s->spectra.spec_bb->y[k];
        // The stored share is a remote sensing reflectance, so it is multiplied by Q = 5 to become
        // part of R. On channel 141 that adds 7.05e-4.
        EXPECT_NEAR(s->spectra.spec_R->y[k], f * bb / (a + bb) + 5 * 1e-6 * k, 1e-15) << k;
    }
    EXPECT_EQ(s->spectra.spec_R->ParText, "Irradiance reflectance");
    EXPECT_TRUE(s->spectra.spec_R->sim);
    EXPECT_TRUE(test::unused_channels_marked(*s, *s->spectra.spec_R));
}

double bottom(const State& s, int k, bool brdf) {
    double R = 0;
    for (int i = 0; i < 6; ++i)
        R += s.params.fA[i].fw * (brdf ? s.model_options.BRDF[i] : 1.0) * s.spectra.spec_albedo[i]->y[k];
    return R;
}

TEST(Reflectance, ShallowIrradianceReflectance) {
    struct Case {
        bool above;
        // Sensor depth, bottom depth and the path d between them that the calculation is expected
        // to use.
        double z, zB, d;
    };
    // The path is zB - z, but at least 0.001 when the sensor is at or below the bottom, as with 4
    // and 2. Above water the sensor counts as being at depth 0, so zB = 2.5 gives 2.5 although z
    // is 1.
    const Case cases[] = {
        {false, 1, 5, 4}, {false, 3, 3, 0.001}, {false, 4, 2, 0.001}, {true, 1, 2.5, 2.5}};
    for (const auto& c : cases) {
        auto s = demo_state();
        s->model_options.Model_f = 3;
        s->mode.fl_shallow = true;
        s->mode.fl_above = c.above;
        // Set the wrong way on purpose: R needs bottom albedos, so calc_R has to clear the flag,
        // and it stays cleared in the State afterwards.
        s->model_options.fl_bottom_BRDF = true;
        s->params.z.fw = c.z;
        s->params.zB.fw = c.zB;
        s->params.fA[1].fw = 0.4;
        Reflectance{*s}.calc_R();
        EXPECT_FALSE(s->model_options.fl_bottom_BRDF);
        EXPECT_EQ(s->params.z.fw, c.z);
        EXPECT_EQ(s->spectra.spec_R_bottom->ParText, "Bottom albedo");
        const double ms = cos_w(30), f = 0.5 / (0.5 + ms);
        for (int k : {101, 251, 401}) {
            const double a = s->spectra.spec_a->y[k], bb = s->spectra.spec_bb->y[k], w = bb / (a + bb);
            const double Kd = (a + bb) * 1.0546 / ms;
            const double KuW = (a + bb) * std::pow(1 + w, 1.9991) * (1 + 0.2995 / ms);
            const double KuB = (a + bb) * std::pow(1 + w, 1.2441) * (1 + 0.5182 / ms);
            // The first term is the water column without the part cut off by the bottom, the
            // second the bottom seen through the water. With d = 0.001 both exponentials are close
            // to 1 and the bottom term dominates.
            const double expected = f * w * (1 - 1.0546 * std::exp(-(Kd + KuW) * c.d)) +
                                    0.9755 * bottom(*s, k, false) * std::exp(-(Kd + KuB) * c.d);
            EXPECT_NEAR(s->spectra.spec_R->y[k], expected, 1e-14) << k << " zB " << c.zB;
        }
    }
}

// Expected below-surface Rrs of deep water from the IOPs left in the State.
double rrs_deep(const State& s, int k, uint8_t model_B) {
    // w is bb / (a + bb) here, so the function fits States that use this form of omega_b and not
    // bb / a.
    const double a = s.spectra.spec_a->y[k], bb = s.spectra.spec_bb->y[k], w = bb / (a + bb);
    const double x = w;
    const double ms = cos_w(s.params.sun.fw), mv = cos_w(s.params.view.fw);
    // Models 0 and 1 multiply an f_rs factor by w and add the fluorescence share; the higher ones
    // divide R by Q.
    if (model_B <= 1)
        return 0.0512 * (1 + 4.6659 * x - 7.8387 * x * x + 5.4571 * x * x * x) * (1 + 0.1098 / ms) *
                   (1 + 0.4021 / mv) * w +
               s.spectra.spec_Rrs_fluo->y[k];
    // The f written here belongs to Model_f = 1, so a caller that passes a model_B above 1 must
    // select it.
    return (0.975 - 0.629 * ms) * w / s.params.Q.fw;  // R / Q with f model 1
}

TEST(Reflectance, DeepRrsBelowSurfaceByModel) {
    for (uint8_t model_B : {0, 1, 2, 3}) {
        auto s = demo_state();
        s->mode.fl_above = false;
        s->model_options.Model_f = 1;
        s->model_options.Model_R_rsB = model_B;
        // Marks the f_rs spectrum, so that the R / Q forms can be seen to leave it alone.
        if (model_B >= 2) s->spectra.spec_f_rs->y[251] = -1;
        Reflectance{*s}.calc_Rrs();
        for (int k : {101, 251, 401})
            EXPECT_NEAR(s->spectra.spec_Rrs->y[k], rrs_deep(*s, k, model_B), 1e-15);
        EXPECT_EQ(s->spectra.spec_Rrs->ParText, "Remote sensing reflectance (sr^-1)");
        if (model_B <= 1) {
            EXPECT_EQ(s->spectra.spec_f_rs->ParText, "f_rs factor");
        } else {
            EXPECT_EQ(s->spectra.spec_f_rs->y[251], -1);  // written only by the f_rs forms
        }
    }
}

TEST(Reflectance, ShallowRrsWithBottomReflectionFactors) {
    // Bottom depths of 6 and 1 with the sensor at 1 give a path of 5 and the lower limit of 0.001.
    for (double zB : {6.0, 1.0}) {
        auto s = demo_state();
        s->mode.fl_above = false;
        s->mode.fl_shallow = true;
        // The opposite of the calc_R test: Rrs needs the bottom as a remote sensing reflectance,
        // so calc_Rrs has to set this flag and leaves it set.
        s->model_options.fl_bottom_BRDF = false;
        s->params.z.fw = 1;
        s->params.zB.fw = zB;
        s->model_options.BRDF[0] = 0.25;
        Reflectance{*s}.calc_Rrs();
        EXPECT_TRUE(s->model_options.fl_bottom_BRDF);
        EXPECT_EQ(s->spectra.spec_R_bottom->ParText, "Bottom remote sensing reflectance (1/sr)");
        const double d = zB > 1 ? zB - 1 : 0.001;
        const double ms = cos_w(30), mv = cos_w(10);
        for (int k : {101, 251, 401}) {
            const double a = s->spectra.spec_a->y[k], bb = s->spectra.spec_bb->y[k], w = bb / (a + bb);
            const double Kd = (a + bb) * 1.0546 / ms;
            // Upward attenuation here follows the line of sight and is divided by the view cosine,
            // unlike the one for R, which depends on the sun angle alone.
            const double kuW = (a + bb) / mv * std::pow(1 + w, 3.5421) * (1 - 0.2786 / ms);
            const double kuB = (a + bb) / mv * std::pow(1 + w, 2.2658) * (1 + 0.0577 / ms);
            const double expected =
                rrs_deep(*s, k, 0) * (1 - 1.1576 * std::exp(-(Kd + kuW) * d)) +
                1.0389 * 0.25 * s->spectra.spec_albedo[0]->y[k] * std::exp(-(Kd + kuB) * d);
            EXPECT_NEAR(s->spectra.spec_Rrs->y[k], expected, 1e-14) << k;
        }
    }
}

TEST(Reflectance, AboveSurfaceFormsTable) {
    struct Case {
        uint8_t model_A, model_B, model_R;
    };
    // With model_B = 2, rrs equals R / Q and the three above-surface forms give the same number.
    // Rows with model_B 0 or 1 are the ones that tell the forms apart.
    const Case cases[] = {{0, 0, 0}, {0, 2, 0}, {1, 0, 0}, {1, 2, 1},
                          {2, 0, 0}, {2, 1, 1}, {2, 2, 0}, {0, 1, 1}};
    for (const auto& c : cases) {
        auto s = demo_state();
        s->mode.fl_above = true;
        s->forward.fl_wv_Surf = false;
        s->general.fl_Rrs = false;
        s->model_options.Model_f = 1;
        s->model_options.Model_f_rs = 0;
        s->model_options.Model_R_rsA = c.model_A;
        s->model_options.Model_R_rsB = c.model_B;
        s->model_options.Model_R = c.model_R;
        s->params.z.fw = 3;
        fill_fluorescence_share(*s);
        Reflectance{*s}.calc_Rrs();
        EXPECT_EQ(s->params.z.fw, 3);
        // Transmission through the surface: 0.97 * 0.98 / 1.7689, about 0.537.
        const double xi = (1 - 0.03) * (1 - 0.02) / (1.33 * 1.33);
        const double R_surf = 0.02 / pi;
        const double ms = cos_w(30), mv = cos_w(10), Q = 5;
        for (int k : {101, 201, 301}) {
            const double a = s->spectra.spec_a->y[k], bb = s->spectra.spec_bb->y[k];
            // The same w feeds R and the polynomial in f_rs, so Model_R changes both.
            const double w = c.model_R == 0 ? bb / (a + bb) : bb / a;
            const double R = (0.975 - 0.629 * ms) * w + Q * s->spectra.spec_Rrs_fluo->y[k];
            const double rrs =
                c.model_B <= 1 ? 0.0512 * (1 + 4.6659 * w - 7.8387 * w * w + 5.4571 * w * w * w) *
                                         (1 + 0.1098 / ms) * (1 + 0.4021 / mv) * w +
                                     s->spectra.spec_Rrs_fluo->y[k]
                               : R / Q;
            double before_surface = 0;
            // The forms differ in where the divisor gets its R: from Q * rrs, from R for the whole
            // expression, or from R beside a separate rrs. With R = 0.05 and rrs = 0.01 each gives
            // 0.01 / 0.973.
            switch (c.model_A) {
                case 0: before_surface = rrs / (1 - 0.54 * Q * rrs); break;
                case 1: before_surface = R / (Q * (1 - 0.54 * R)); break;
                default: before_surface = rrs / (1 - 0.54 * R); break;
            }
            EXPECT_NEAR(s->spectra.spec_Rrs->y[k], xi * before_surface + R_surf, 1e-15)
                << int(c.model_A) << int(c.model_B) << int(c.model_R) << " k " << k;
        }
        EXPECT_EQ(s->spectra.spec_R_surf->ParText, "Surface reflectance (1/sr)");
    }
}

TEST(Reflectance, UnknownAboveSurfaceFormTransmitsTheStoredRrs) {
    auto s = demo_state();
    s->forward.fl_wv_Surf = false;
    s->general.fl_Rrs = false;
    s->model_options.Model_R_rsA = 3;
    // No form matches number 3, so nothing replaces this spectrum before the surface step. On
    // channel 10 the result is 0.537 * 0.01 + 0.00637, about 0.0117.
    for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_Rrs->y[k] = 0.001 * k;
    Reflectance{*s}.calc_Rrs();
    const double xi = (1 - 0.03) * (1 - 0.02) / (1.33 * 1.33);
    EXPECT_NEAR(s->spectra.spec_Rrs->y[10], xi * 0.01 + 0.02 / pi, 1e-15);
}

TEST(Reflectance, FormWithMeasuredReflectanceSkipsBelowSurfaceRrs) {
    auto s = demo_state();
    // R now counts as measured and the form chosen below needs nothing but R, so the steps that
    // would produce omega_b and f_rs are not needed.
    s->model_options.fl_use_R = true;
    s->forward.fl_wv_Surf = false;
    s->general.fl_Rrs = false;
    s->model_options.Model_R_rsA = 1;
    for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_R->y[k] = 0.03;
    // These two impossible values would be overwritten if the below-surface calculation ran.
    s->spectra.spec_f_rs->y[100] = -7;
    s->spectra.spec_omega_b->y[100] = -7;
    Reflectance{*s}.calc_Rrs();
    EXPECT_EQ(s->spectra.spec_R->y[100], 0.03);
    EXPECT_EQ(s->spectra.spec_f_rs->y[100], -7);
    EXPECT_EQ(s->spectra.spec_omega_b->y[100], -7);
    const double xi = (1 - 0.03) * (1 - 0.02) / (1.33 * 1.33);
    // For R = 0.03 the divisor is 5 * 0.9838 = 4.919, and Rrs comes to about 0.00964, of which
    // 0.00637 is reflected sky light.
    EXPECT_NEAR(s->spectra.spec_Rrs->y[100], xi * 0.03 / (5 * (1 - 0.54 * 0.03)) + 0.02 / pi, 1e-15);
}

TEST(Reflectance, AboveSurfaceDenominatorsAreGuarded) {
    auto s = demo_state();
    s->model_options.fl_use_R = true;
    s->forward.fl_wv_Surf = false;
    s->general.fl_Rrs = false;
    s->model_options.Model_R_rsA = 1;
    for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_R->y[k] = 1 / 0.54;  // 1 - rho_u R = 0
    Reflectance{*s}.calc_Rrs();
    const double xi = (1 - 0.03) * (1 - 0.02) / (1.33 * 1.33);
    const double R = 1 / 0.54;
    const double denominator = 5 * (1 - 0.54 * R);
    // Rounding may leave a tiny remainder instead of 0. The check makes sure it is below the
    // limit, so that the divisor really is replaced by 1e-12.
    ASSERT_LT(std::fabs(denominator), 1e-12);
    EXPECT_DOUBLE_EQ(s->spectra.spec_Rrs->y[50], xi * (R / 1e-12) + 0.02 / pi);
}

TEST(Reflectance, MultiplierAndNonWaterMixture) {
    struct Case {
        bool fl_Rrs;
        double f_nw;
        bool above;
    };
    const Case cases[] = {{false, 0, false},  {true, 0, false},  {false, 1, false},
                          {true, 0.3, false}, {true, 0.3, true}, {false, 1, true}};
    for (const auto& c : cases) {
        // The same setup without multiplier and mixture gives the reference value, so this test
        // does not depend on the formulas checked above.
        auto plain = demo_state();
        plain->mode.fl_above = c.above;
        plain->forward.fl_wv_Surf = false;
        plain->general.fl_Rrs = false;
        Reflectance{*plain}.calc_Rrs();
        auto s = demo_state();
        s->mode.fl_above = c.above;
        s->forward.fl_wv_Surf = false;
        s->general.fl_Rrs = c.fl_Rrs;
        s->params.f_nw.fw = c.f_nw;
        Reflectance{*s}.calc_Rrs();
        for (int k : {1, 200, 651}) {
            // The multiplier 0.319 acts on the water signal before mixing. The non-water part is
            // not scaled by it.
            const double scaled = (c.fl_Rrs ? 0.319 : 1.0) * plain->spectra.spec_Rrs->y[k];
            // With f_nw = 0.3, 70 percent of the scaled signal remains and 0.09 / pi, about
            // 0.0286, is added. With f_nw = 1 the water disappears and 0.3 / pi is left.
            const double expected =
                c.f_nw == 0 ? scaled : (1 - c.f_nw) * scaled + c.f_nw * 0.3 / pi;
            EXPECT_NEAR(s->spectra.spec_Rrs->y[k], expected, 1e-15) << c.fl_Rrs << " " << c.f_nw;
        }
    }
}

TEST(Reflectance, AboveWaterSensorIsEvaluatedAtDepthZero) {
    // The shallow-water path d = zB - z shows the depth used inside.
    auto s = demo_state();
    s->mode.fl_above = true;
    s->mode.fl_shallow = true;
    s->forward.fl_wv_Surf = false;
    // Used directly, this depth would leave a path of 0.5 instead of 3, and the bottom would look
    // much brighter.
    s->params.z.fw = 2.5;
    s->params.zB.fw = 3;
    Reflectance{*s}.calc_Rrs();
    EXPECT_EQ(s->params.z.fw, 2.5);
    auto at_zero = demo_state();
    at_zero->mode.fl_above = true;
    at_zero->mode.fl_shallow = true;
    at_zero->forward.fl_wv_Surf = false;
    at_zero->params.z.fw = 0;
    at_zero->params.zB.fw = 3;
    Reflectance{*at_zero}.calc_Rrs();
    // Compares the whole arrays for exact equality, which is possible because both runs must do
    // the same arithmetic.
    EXPECT_EQ(s->spectra.spec_Rrs->y, at_zero->spectra.spec_Rrs->y);
}

TEST(Reflectance, PlausibleDeepClearWater) {
    auto s = demo_state();
    // Lower concentrations than in demo_state(), so that water itself shapes the spectrum and the
    // maximum falls in the blue to green.
    s->params.C[0].fw = 0.3;
    s->params.C_X.fw = 0.2;
    s->params.C_Mie.fw = 0;
    s->params.C_Y.fw = 0.02;
    s->params.C_D.fw = 0;
    s->general.fl_Rrs = false;
    s->forward.fl_wv_Surf = true;  // wavelength-dependent sky reflection
    s->params.rho_L.fw = 0.02;
    Reflectance{*s}.calc_Rrs();
    int k_max = 1;
    for (int k = 1; k <= s->run.N_channels; ++k) {
        // Stops at the first infinity or NaN, which would make the search for the maximum
        // meaningless.
        ASSERT_TRUE(std::isfinite(s->spectra.spec_Rrs->y[k])) << k;
        if (s->spectra.spec_Rrs->y[k] > s->spectra.spec_Rrs->y[k_max]) k_max = k;
    }
    const double lambda_max = s->spectra.spec_lambda->y[k_max];
    EXPECT_GE(lambda_max, 380);  // blue to green
    EXPECT_LE(lambda_max, 560);
    EXPECT_GT(s->spectra.spec_Rrs->y[k_max], 0.001);
    EXPECT_LT(s->spectra.spec_Rrs->y[k_max], 0.02);
    // Water absorbs 0.65 per metre at 700 nm against 0.0204 at 500 nm, so little light returns
    // from there.
    EXPECT_LT(s->spectra.spec_Rrs->y[401], 0.3 * s->spectra.spec_Rrs->y[k_max]);  // dark at 700 nm
}

TEST(Reflectance, ShallowBrightBottomRaisesRrs) {
    auto deep = demo_state();
    deep->forward.fl_wv_Surf = false;
    Reflectance{*deep}.calc_Rrs();
    auto shallow = demo_state();
    shallow->forward.fl_wv_Surf = false;
    shallow->mode.fl_shallow = true;
    // The sensor is above water and counts as depth 0, so the light crosses 2 m of water on its
    // way down.
    shallow->params.zB.fw = 2;
    shallow->params.fA[0].fw = 1;  // bright sand
    Reflectance{*shallow}.calc_Rrs();
    // Limited to wavelengths where water is clear enough for the bottom to show through 2 m.
    for (int k : {151, 201, 251, 301})  // 450 .. 600 nm
        EXPECT_GT(shallow->spectra.spec_Rrs->y[k], 1.2 * deep->spectra.spec_Rrs->y[k]) << k;
    // A deeper bottom contributes less.
    auto deeper = demo_state();
    deeper->forward.fl_wv_Surf = false;
    deeper->mode.fl_shallow = true;
    deeper->params.zB.fw = 8;
    Reflectance{*deeper}.calc_Rrs();
    // At 550 nm the order has to be 2 m, then 8 m, then deep water, so even the bottom at 8 m must
    // still add something.
    EXPECT_LT(deeper->spectra.spec_Rrs->y[251], shallow->spectra.spec_Rrs->y[251]);
    EXPECT_GT(deeper->spectra.spec_Rrs->y[251], deep->spectra.spec_Rrs->y[251]);
}

// Above shallow water, the form Rrs- / (1 - rho_u R) with Rrs- as R / Q
// divides by the R of the water over its bottom, not by the deep-water R
// that Rrs- is made from, and leaves that R in spec_R, as R alone gives it;
// in deep water the two R agree.
TEST(Reflectance, AboveShallowWaterTheSurfaceTermTakesTheShallowR) {
    for (const bool shallow : {true, false}) {
        // Builds the same water for a sensor on either side of the surface. With z = 0 both see
        // the full path of 2 m, so their results can be compared.
        auto setup = [&](bool above) {
            auto s = demo_state();
            s->mode.fl_above = above;
            s->mode.fl_shallow = shallow;
            s->forward.fl_wv_Surf = false;
            s->general.fl_Rrs = false;
            s->model_options.Model_f = 1;
            // Form 2 takes Rrs- and R as separate inputs, so a mix-up between the deep and the
            // shallow R changes the result.
            s->model_options.Model_R_rsA = 2;
            s->model_options.Model_R_rsB = 2;
            s->params.z.fw = 0;
            s->params.zB.fw = 2;
            s->params.fA[0].fw = 1;
            return s;
        };
        auto below = setup(false);
        Reflectance{*below}.calc_Rrs();
        auto water = setup(false);
        // Running calc_R alone gives the R of the water over its bottom, the value the surface
        // term must use.
        Reflectance{*water}.calc_R();
        auto above = setup(true);
        Reflectance{*above}.calc_Rrs();
        const double xi = (1 - 0.03) * (1 - 0.02) / (1.33 * 1.33);
        for (int k : {101, 201, 301}) {
            const double R = water->spectra.spec_R->y[k];
            // spec_R must hold this R after calc_Rrs, even though the deep-water R is needed on
            // the way to Rrs-.
            EXPECT_EQ(above->spectra.spec_R->y[k], R) << shallow << " k " << k;
            EXPECT_NEAR(above->spectra.spec_Rrs->y[k],
                        xi * below->spectra.spec_Rrs->y[k] / (1 - 0.54 * R) + 0.02 / pi, 1e-15)
                << shallow << " k " << k;
        }
    }
}

}  // namespace
}  // namespace tavo
