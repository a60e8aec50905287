/*
 * Tests the irradiance model that builds a transmission from four weighted basis spectra, turns it
 * into irradiance above water, carries that below the surface and derives a variance spectrum from
 * it. set_weights chooses the four weights, and the tests fill the basis spectra themselves where
 * they matter. Ed is both input and output in the State: depending on the switches a given Ed is
 * kept, replaced or attenuated in place, so the tests preset it and refill it between runs.
 */
#include "model/old_irradiance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/atmosphere.h"
#include "model/attenuation.h"
#include "model/reflectance.h"
#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;

constexpr double pi = 3.141592653589793;

// The weights belong to tA, tR, tM and tC in this order. In calc_Ed_test the same four parameters
// serve as variance coefficients instead.
void set_weights(State& s, double a, double b, double g, double d) {
    s.params.alpha_d.fw = a;
    s.params.beta_d.fw = b;
    s.params.gamma_d.fw = g;
    s.params.delta_d.fw = d;
}

TEST(OldIrradiance, TransmissionIsTheWeightedSumOfFourBasisSpectra) {
    auto s = demo_state();
    set_weights(*s, 0.5, 0.25, 2, 3);
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_tM->y[k] = 0.001 * k;
    // Nothing fills tA, tR and tC: T_old is gamma_d tM.
    OldIrradianceModel{*s}.calc_T_old();
    for (int k : {1, 200, 651}) EXPECT_DOUBLE_EQ(s->spectra.spec_T_old->y[k], 2 * 0.001 * k);
    for (int k = 1; k <= max_channels; ++k) {
        s->spectra.spec_tA->y[k] = 1;
        s->spectra.spec_tR->y[k] = 2;
        s->spectra.spec_tC->y[k] = 4;
    }
    OldIrradianceModel{*s}.calc_T_old();
    // The terms are 0.5 * 1, 0.25 * 2, 2 * tM and 3 * 4. The first two products are both 0.5, but
    // swapping their weights would give 1 + 0.25 and fail.
    for (int k : {1, 651}) EXPECT_DOUBLE_EQ(s->spectra.spec_T_old->y[k], 0.5 + 0.5 + 2 * 0.001 * k + 12);
}

TEST(OldIrradiance, AboveWaterOnlyWhenModelled) {
    struct Case {
        uint8_t type;
        bool above, use_Ed, computed;
    };
    // Ed is computed whenever use_Ed is off. With use_Ed on it is computed just for type 8 above
    // water; the other cases must keep the preset Ed.
    const Case cases[] = {{8, true, true, true},
                          {8, false, true, false},
                          {8, false, false, true},
                          {0, true, true, false},
                          {0, true, false, true}};
    for (const Case& c : cases) {
        auto s = demo_state();
        s->mode.spec_type = c.type;
        s->mode.fl_above = c.above;
        s->fit_tuning.fl_use_Ed = c.use_Ed;
        // A value other than 1 shows that the distance factor is applied, and applied once rather
        // than squared.
        s->run.sun_earth_dist_factor = 0.97;
        set_weights(*s, 0, 0, 0.8, 0);
        for (int k = 1; k <= max_channels; ++k) {
            s->spectra.spec_tM->y[k] = 1;
            // A negative irradiance cannot come out of the model, so -5 left in place proves that
            // nothing was written.
            s->spectra.spec_Ed->y[k] = -5;
        }
        s->spectra.spec_Ed->sim = false;
        OldIrradianceModel{*s}.calc_Ed_old_above();
        const double expected = c.computed ? 0.8 * s->spectra.spec_E0->y[300] * 0.97 : -5;
        EXPECT_DOUBLE_EQ(s->spectra.spec_Ed->y[300], expected) << int(c.type) << c.above << c.use_Ed;
        EXPECT_EQ(s->spectra.spec_Ed->sim, c.computed);
    }
}

TEST(OldIrradiance, BelowWaterTransmitsAndAttenuates) {
    auto s = demo_state();
    s->mode.spec_type = type_Ed_old;
    s->mode.fl_above = false;
    s->fit_tuning.fl_use_Ed = true;  // the measured irradiance is transmitted in place
    s->model_options.fl_use_R = false;
    s->params.z.fw = 2;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_Ed->y[k] = 1000;
    OldIrradianceModel{*s}.calc_Ed_old();
    const int k = 250;
    // R and Kd are read after the call, which fills them. The divisor accounts for upwelling light
    // that the surface reflects down again.
    const double once = (1 - s->model_options.rho_Ed) * 1000 / (1 - s->model_options.rho_u * s->spectra.spec_R->y[k]) *
                        std::exp(-s->spectra.spec_Kd->y[k] * 2);
    EXPECT_NEAR(s->spectra.spec_Ed->y[k], once, 1e-9 * once);
    // A second call transmits the already transmitted values once more.
    OldIrradianceModel{*s}.calc_Ed_old();
    const double twice = (1 - s->model_options.rho_Ed) * once / (1 - s->model_options.rho_u * s->spectra.spec_R->y[k]) *
                         std::exp(-s->spectra.spec_Kd->y[k] * 2);
    EXPECT_NEAR(s->spectra.spec_Ed->y[k], twice, 1e-9 * twice);
    // A very large Kd z gives exp(-100), not 0.
    s->params.z.fw = 1e6;
    // The two runs above have attenuated Ed in place, so it needs its starting value again.
    for (int j = 1; j <= max_channels; ++j) s->spectra.spec_Ed->y[j] = 1000;
    OldIrradianceModel{*s}.calc_Ed_old();
    const double floor = (1 - s->model_options.rho_Ed) * 1000 / (1 - s->model_options.rho_u * s->spectra.spec_R->y[k]) *
                         std::exp(-100.0);
    EXPECT_GT(s->spectra.spec_Ed->y[k], 0);
    // The expected value is near 1000 * 3.7e-44, so the tolerance has to be relative; a fixed one
    // such as 1e-14 would accept 0 as well.
    EXPECT_NEAR(s->spectra.spec_Ed->y[k], floor, 1e-9 * floor);
}

TEST(OldIrradiance, TestSpectrumIsTheRelativeVarianceOfIrradiance) {
    auto s = demo_state();
    s->mode.fl_above = false;
    s->fit_tuning.fl_use_Ed = false;
    set_weights(*s, 0.01, 0.002, 0.03, 0.004);
    s->params.sun.fw = 30;
    s->params.view.fw = 10;
    OldIrradianceModel{*s}.calc_Ed_test();
    EXPECT_EQ(s->spectra.spec_Stest->ParText, "var[dEd/Ed]");
    EXPECT_EQ(s->session.ylabel, "var[dEd/Ed]");
    const double tw = std::asin(std::sin(30 * pi / 180) / 1.33);
    // The sun angle is refracted to about 22.1 degrees, but the view angle is added as it stands:
    // tan^2 of 32.1 degrees is about 0.393.
    const double t2 = std::pow(std::tan(tw + 10 * pi / 180), 2);
    for (int k : {1, 200, 500}) {
        const double r = s->spectra.spec_r_d->y[k];
        // r weights Kdd against a weight of 1 for Kds; dividing by (1 + r)^2 below turns both
        // weights into shares of the total.
        const double K = s->spectra.spec_Kdd->y[k] * r + s->spectra.spec_Kds->y[k];
        const double expected =
            (r * r * (0.01 + t2 * 0.004) + K * K * 0.03 + 0.002) / ((1 + r) * (1 + r));
        EXPECT_NEAR(s->spectra.spec_Stest->y[k], expected, 1e-12 * expected) << k;
    }
}

}  // namespace
}  // namespace tavo
