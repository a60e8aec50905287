/*
 * Checks the irradiance model and fit selected by type_Ed_old, from the transmission at one
 * channel up to a complete fit. Hand-computed sums and attenuation formulas pin the channel
 * functions first, then the tests check which function set_model_function installs above and below
 * water. The last two tests run the fit itself, one to recover known parameters and one to see
 * which parameters are selected. Each case takes its state from fit_state and sets the inputs it
 * depends on before evaluating.
 */
#include "fit/old_irradiance_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fit/fit_plan.h"
#include "fit/fit_ranges.h"
#include "fit/per_channel.h"
#include "plan_fixture.h"

namespace tavo {
namespace {

using test::fit_state;

TEST(OldIrradianceFit, TransmissionAtOneChannel) {
    auto s = fit_state();
    s->model.lambda_ref_tM = 550;
    for (int k = 1; k <= max_channels; ++k) {
        s->spectra.spec_tA->y[k] = 0.5;
        s->spectra.spec_tR->y[k] = 0.25;
        s->spectra.spec_tC->y[k] = 0.125;
    }
    auto& c = s->par.c;
    // Each weight is paired with a spectrum so that 1 * 0.5, 2 * 0.25 and 4 * 0.125 all give 0.5.
    // Swapping any two weights would change the sum, so a mixed-up pairing fails.
    c[41] = 1, c[42] = 2, c[43] = 3, c[44] = 4;
    const int k = 101;  // 400 nm
    c[19] = 1.5;
    EXPECT_NEAR(OldIrradianceFit{*s}.calc_T_old_k(k),
                0.5 + 0.5 + 3 * std::pow(400.0 / 550, -1.5) + 0.5, 1e-12);
    // alpha 0: the shape is 1 whatever the reference wavelength.
    c[19] = 0;
    // A reference of 0 makes the wavelength ratio infinite, and raising that to a zero exponent
    // still gives 1, hence the exact comparison.
    s->model.lambda_ref_tM = 0;
    EXPECT_EQ(OldIrradianceFit{*s}.calc_T_old_k(k), 0.5 + 0.5 + 3 + 0.5);
}

TEST(OldIrradianceFit, IrradianceAboveAndBelowAtOneChannel) {
    auto s = fit_state();
    s->mode.spec_type = type_Ed_old;
    s->fit_tuning.fl_use_Ed = true;
    s->run.sun_earth_dist_factor = 1;
    auto& c = s->par.c;
    // With exponent 0 and the other weights 0, the transmission is just 0.9 at every wavelength.
    c[19] = 0, c[41] = 0, c[42] = 0, c[43] = 0.9, c[44] = 0;
    const int k = 201;
    // A marker value: above water it must be ignored although fl_use_Ed is set.
    s->spectra.spec_Ed->y[k] = 777;
    s->mode.fl_above = true;
    EXPECT_DOUBLE_EQ(OldIrradianceFit{*s}.calc_Ed_old_above_k(k), 0.9 * s->spectra.spec_E0->y[k]);
    s->mode.fl_above = false;  // below water with a measured irradiance: the measurement
    EXPECT_EQ(OldIrradianceFit{*s}.calc_Ed_old_above_k(k), 777);
    c[25] = 3;
    PerChannelModel m{*s};
    const double R = m.calc_R_deep_k(k);
    const double Kd = m.calc_Kd_k(k);
    EXPECT_NEAR(OldIrradianceFit{*s}.calc_Ed_old_k(k),
                (1 - s->model_options.rho_Ed) * 777 * std::exp(-Kd * 3) / (1 - s->model_options.rho_u * R), 1e-9);
    // The exponent is capped at 100. The expected value is near 1e-41, so the tolerance must be as
    // small as 1e-50 to tell it from 0.
    c[25] = 1e6;  // exp(-100), not 0
    EXPECT_NEAR(OldIrradianceFit{*s}.calc_Ed_old_k(k),
                (1 - s->model_options.rho_Ed) * 777 * std::exp(-100.0) / (1 - s->model_options.rho_u * R), 1e-50);
}

TEST(OldIrradianceFit, ModelFunctionsOfTypeEight) {
    auto s = fit_state();
    s->mode.spec_type = type_Ed_old;
    s->fit_tuning.fl_use_Ed = false;
    s->par.c[p_gamma_d] = 0.7;
    s->par.c[p_z] = 2;
    for (bool above : {true, false}) {
        s->mode.fl_above = above;
        // Selection depends on fl_above, so it is repeated after each change of the flag.
        FitSetup{*s}.set_model_function();
        const double expected = above ? OldIrradianceFit{*s}.calc_Ed_old_above_k(120)
                                      : OldIrradianceFit{*s}.calc_Ed_old_k(120);
        EXPECT_EQ(s->fit.model_function(120), expected) << above;
    }
    // Below water the irradiance is attenuated: the two selections differ.
    s->mode.fl_above = true;
    FitSetup{*s}.set_model_function();
    const double above_value = s->fit.model_function(120);
    s->mode.fl_above = false;
    FitSetup{*s}.set_model_function();
    EXPECT_LT(s->fit.model_function(120), above_value);
}

// Type 8 above water: the simulated irradiance (0.8 times the aerosol shape
// with alpha 1.2 and the extraterrestrial irradiance) is fitted back.
TEST(OldIrradianceFit, FitRecoversWeightAndExponentAboveWater) {
    auto s = fit_state();
    s->mode.spec_type = type_Ed_old;
    s->mode.fl_above = true;
    s->model.lambda_ref_tM = 550;
    // A residual limit of 0 keeps the fit from stopping early, which is why exactly 600 iterations
    // are expected below.
    s->fit_tuning.res_max = 0;
    s->fit_tuning.MaxIter[1] = 600;
    s->fit_tuning.fit_dL[1] = 2;
    for (int k = 1; k <= s->run.N_channels; ++k)
        s->curves[1]->y[k] = 0.8 * std::pow(s->spectra.spec_lambda->y[k] / 550, -1.2) * s->spectra.spec_E0->y[k];
    s->params.alpha.fit = 1;
    s->params.gamma_d.fit = 1;
    s->params.C[0].fit = 1;  // not a parameter of the irradiance above water
    // Both start values lie away from the solution, 1.2 and 0.8, so the fit has to move them.
    s->params.alpha.actual = 0.7;
    s->params.gamma_d.actual = 0.5;
    s->params.alpha.max = 5;
    s->params.gamma_d.max = 5;
    const double C0 = s->params.C[0].actual;
    FitSetup{*s}.set_fit_ranges();
    FitSetup{*s}.set_model_function();
    s->run.fit_iterations = 0;
    FitPlan{*s}.run_fit_plan();
    EXPECT_EQ(s->run.fit_step, 1);
    EXPECT_EQ(s->run.fit_channel_step, 2);
    EXPECT_EQ(s->run.fit_iterations, 600);
    EXPECT_NEAR(s->params.alpha.actual, 1.2, 1e-6);
    EXPECT_NEAR(s->params.gamma_d.actual, 0.8, 1e-6);
    EXPECT_EQ(s->params.C[0].actual, C0);
}

// Below water the water column is fitted too; with a measured irradiance the
// weights of the atmosphere are not.
TEST(OldIrradianceFit, SelectionBelowWater) {
    for (bool use_Ed : {false, true}) {
        auto s = fit_state();
        s->mode.spec_type = type_Ed_old;
        s->mode.fl_above = false;
        s->fit_tuning.fl_use_Ed = use_Ed;
        // Parameter 27 is switched on too, but is expected in neither selection.
        for (int i : {1, 7, 19, 25, 27, 36, 41, 44}) s->params.by_number(i)->fit = 1;
        // Two iterations are enough, as the test looks at the selection and not at the fitted
        // values.
        s->fit_tuning.MaxIter[1] = 2;
        std::vector<test::StepTrace> traces;
        test::install_recorder(*s, traces);
        OldIrradianceFit{*s}.fit_Ed_old();
        ASSERT_EQ(traces.size(), 1u);
        const std::set<int> expected =
            use_Ed ? std::set<int>{1, 7, 25, 36} : std::set<int>{1, 7, 19, 25, 36, 41, 44};
        EXPECT_EQ(traces[0].selected, expected) << use_Ed;
        EXPECT_EQ(traces[0].channels.front(), s->fit.fit_ch_min[1]);
    }
}

}  // namespace
}  // namespace tavo
