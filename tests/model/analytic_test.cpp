/*
 * Checks the closed-form spectra and reflection factors of AnalyticSpectra against the same
 * formulas written out by hand. Each test builds its own State with grid_state, sets the few
 * inputs a method reads, runs it and compares single channels of the spectrum it left in the
 * State. Channels count from 1 and channel k lies at 399 + k nm, so the channel numbers in the
 * checks stand for wavelengths. Some tests also look at a channel past N_channels to pin down what
 * happens to the unused part.
 */
#include "model/analytic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tavo {
namespace {

// A grid of 400..800 nm in 1 nm steps; entries above N_channels hold a marker.
std::unique_ptr<State> grid_state() {
    auto s = std::make_unique<State>();
    s->run.N_channels = 401;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_lambda->y[k] = k <= 401 ? 399 + k : 0;
    return s;
}

// Negative, so no exponential can produce it, and exact in binary, so EXPECT_EQ shows whether the
// channel was touched.
constexpr double marker = -123.25;

TEST(AnalyticSpectra, GelbstoffExponentialWithClip) {
    auto s = grid_state();
    s->spectra.spec_aY->y[500] = marker;
    AnalyticSpectra(*s).calc_aY(0.014);
    EXPECT_EQ(s->spectra.spec_aY->y[41], 1.0);  // 440 nm = Lambda_0
    EXPECT_DOUBLE_EQ(s->spectra.spec_aY->y[1], std::exp(0.014 * 40));
    EXPECT_DOUBLE_EQ(s->spectra.spec_aY->y[401], std::exp(-0.014 * 360));
    EXPECT_EQ(s->spectra.spec_aY->y[500], marker);
    EXPECT_EQ(s->spectra.spec_aY->ParText, "Normalised Gelbstoff absorption");
    EXPECT_TRUE(s->spectra.spec_aY->sim);
    // -S (lambda - 440) = 40 at 400 nm exceeds 30; -100 is the lower limit.
    AnalyticSpectra(*s).calc_aY(1.0);
    // At 800 nm the exponent would be -(800 - 440) = -360, so the lower limit decides channel 401.
    EXPECT_EQ(s->spectra.spec_aY->y[1], std::exp(30.0));
    EXPECT_EQ(s->spectra.spec_aY->y[401], std::exp(-100.0));
}

TEST(AnalyticSpectra, PowerLawsOfWaterAndParticlesTypeII) {
    auto s = grid_state();
    s->params.n.fw = -1;
    // fw and actual differ so that the result shows which one was read: at 400 nm exponent -1
    // gives 0.8^-1 = 1.25, exponent -2 gives 1.5625.
    s->params.n.actual = -2;
    s->spectra.spec_lambda->y[2] = 0;  // q <= 1e-12 gives 0
    AnalyticSpectra a(*s);
    a.calc_bbW();
    a.calc_bb_Mie();
    a.calc_b_Mie();
    EXPECT_DOUBLE_EQ(s->spectra.spec_bbW->y[101], 0.00111);  // 500 nm
    EXPECT_DOUBLE_EQ(s->spectra.spec_bbW->y[1], 0.00111 * std::pow(400.0 / 500, -4.32));
    EXPECT_EQ(s->spectra.spec_bbW->y[2], 0.0);
    EXPECT_DOUBLE_EQ(s->spectra.spec_bb_Mie->y[301], 0.01 * 500 / 700);
    EXPECT_DOUBLE_EQ(s->spectra.spec_bb_Mie->y[301], 0.01 * std::pow(700.0 / 500, -1));
    EXPECT_DOUBLE_EQ(s->spectra.spec_b_Mie->y[1], 0.3 * std::pow(400.0 / 500, -1));
    EXPECT_EQ(s->spectra.spec_b_Mie->y[2], 0.0);
    EXPECT_EQ(s->spectra.spec_b_Mie->ParText, "Specific scattering coeff. of suspended particles Type II (m^2/g)");
    // With fl_fw off the exponent comes from the actual value.
    s->session.fl_fw = false;
    a.calc_bb_Mie();
    EXPECT_DOUBLE_EQ(s->spectra.spec_bb_Mie->y[1], 0.01 * std::pow(400.0 / 500, -2));
}

TEST(AnalyticSpectra, ParticleTypeIScatteringFromFileOrPhytoplankton) {
    auto s = grid_state();
    for (int k = 1; k <= 401; ++k) s->spectra.spec_bX->y[k] = 2.0 * k;
    s->spectra.spec_bX->ParText = "bX from file";
    AnalyticSpectra(*s).calc_bX();
    // The spectrum is divided by its own value at 550 nm: 302 / 302 here and 2 / 302 in channel 1.
    EXPECT_DOUBLE_EQ(s->spectra.spec_bX->y[151], 1.0);  // 550 nm
    EXPECT_DOUBLE_EQ(s->spectra.spec_bX->y[1], 2.0 / 302);
    EXPECT_EQ(s->spectra.spec_bX->ParText, "bX from file");
    EXPECT_FALSE(s->spectra.spec_bX->sim);

    // Without the file the shape is the absorption at 550 nm over that of each channel, 0.0349 /
    // 0.0499 or about 0.70 at 400 nm.
    s->model_options.fl_bX_file = false;
    for (int k = 1; k <= 401; ++k) s->spectra.spec_aP[0]->y[k] = 0.05 - 0.0001 * k;
    s->spectra.spec_aP[0]->y[10] = 0.0005;  // below the 0.001 guard
    AnalyticSpectra(*s).calc_bX();
    EXPECT_DOUBLE_EQ(s->spectra.spec_bX->y[151], 1.0);
    EXPECT_DOUBLE_EQ(s->spectra.spec_bX->y[1], (0.05 - 0.0151) / (0.05 - 0.0001));
    EXPECT_EQ(s->spectra.spec_bX->y[10], 0.0);
    // The absorption here is 0.05 - 0.0302 = 0.0198, well above the guard, so this zero comes from
    // the wavelength limit.
    EXPECT_EQ(s->spectra.spec_bX->y[302], 0.0);  // 701 nm
    EXPECT_NE(s->spectra.spec_bX->y[301], 0.0);  // 700 nm
}

TEST(AnalyticSpectra, AerosolShapeIsScaledToItsIrradianceIntegral) {
    auto s = grid_state();
    s->run.fit_first = 1;
    s->run.fit_last = 401;
    for (int k = 1; k <= 401; ++k) s->spectra.spec_E0->y[k] = 1.5 + 0.001 * k;
    s->spectra.spec_tM->y[500] = marker;
    s->params.alpha.fw = 1.3;
    AnalyticSpectra(*s).calc_aerosol_shape();
    double I = 0;
    for (int k = 1; k <= 400; ++k) I += s->spectra.spec_E0->y[k] * s->spectra.spec_tM->y[k];
    I += s->spectra.spec_E0->y[401] * s->spectra.spec_tM->y[401];
    EXPECT_NEAR(I, 10000, 1e-8);
    // The scaling moves lambda_ref_tM instead of applying a separate factor, so the plain power
    // law with the new reference must give the shape.
    EXPECT_DOUBLE_EQ(s->spectra.spec_tM->y[1], std::pow(400 / s->model.lambda_ref_tM, -1.3));
    EXPECT_EQ(s->spectra.spec_tM->y[500], 0.0);

    // alpha 0: the reference stays and the shape is 1.
    auto s0 = grid_state();
    s0->run.fit_last = 401;
    for (int k = 1; k <= 401; ++k) s0->spectra.spec_E0->y[k] = 2;
    // A ratio to the power 0 is 1 for every reference, so no reference could bring the integral to
    // its target.
    s0->params.alpha.fw = 0;
    AnalyticSpectra(*s0).calc_aerosol_shape();
    EXPECT_EQ(s0->model.lambda_ref_tM, 549.66);
    EXPECT_EQ(s0->spectra.spec_tM->y[1], 1.0);
    EXPECT_EQ(s0->spectra.spec_tM->y[401], 1.0);

    // No irradiance: nothing to scale to, the reference is kept.
    auto sz = grid_state();
    sz->run.fit_last = 401;
    sz->params.alpha.fw = 1;
    AnalyticSpectra(*sz).calc_aerosol_shape();
    EXPECT_EQ(sz->model.lambda_ref_tM, 549.66);
    EXPECT_TRUE(std::isfinite(sz->spectra.spec_tM->y[1]));
}

TEST(AnalyticSpectra, FresnelAndDiffuseReflection) {
    auto s = grid_state();
    AnalyticSpectra a(*s);
    EXPECT_NEAR(a.calc_Fresnel(0), 0.020059, 1e-6);
    // At normal incidence the sine and tangent quotients are 0 / 0, so the limit ((n - 1) / (n +
    // 1))^2 with n = 1.33 is expected.
    EXPECT_DOUBLE_EQ(a.calc_Fresnel(0), std::pow(0.33 / 2.33, 2));
    const double i = 30 * 3.141592653589793 / 180;
    const double t = std::asin(std::sin(i) / 1.33);
    const double expected =
        0.5 * (std::pow(std::sin(i - t) / std::sin(i + t), 2) + std::pow(std::tan(i - t) / std::tan(i + t), 2));
    EXPECT_DOUBLE_EQ(a.calc_Fresnel(30), expected);
    EXPECT_NEAR(a.calc_Fresnel(89.9), 1.0, 0.02);  // grazing incidence reflects nearly all
    EXPECT_DOUBLE_EQ(a.calc_rho_ds(0), 0.05825);
    // This method takes radians while calc_Fresnel takes degrees. With cos 60 degrees = 0.5 the
    // sum is 0.123325.
    EXPECT_DOUBLE_EQ(a.calc_rho_ds(3.141592653589793 / 3), 0.05825 + 0.04405 * 0.5 + 0.1722 * 0.25);
}

}  // namespace
}  // namespace tavo
