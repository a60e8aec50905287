#include "fit/fit_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/channels.h"
#include "fit/estimates_shallow.h"
#include "fit/fit_ranges.h"
#include "fit/per_channel.h"
#include "fit/support_spectra.h"
#include "model/atmosphere.h"
#include "model/forward.h"
#include "model/reflectance.h"
#include "plan_fixture.h"

namespace tavo {
namespace {

using test::fit_state;
using test::install_recorder;
using test::set_fit_flags;
using test::StepTrace;

struct BudgetCase {
    const char* name;
    uint8_t type;
    std::array<int32_t, 5> MaxIter;
    // Expected (step, passes) of the simplex runs, in order.
    std::vector<std::pair<int, int>> runs;
};

// A budget of 1 switches a step off for Lu, Rrs and R; Ed runs both its steps
// whatever the budget says; the one-step types take step 4's budget.
TEST(FitPlan, BudgetsSwitchStepsOff) {
    const BudgetCase cases[] = {
        {"Rrs all 1", 2, {0, 1, 1, 1, 1}, {}},
        {"Rrs step 3 only", 2, {0, 50, 1, 5, 1}, {{3, 5}}},
        {"Rrs 2 and 4", 2, {0, 1, 3, 1, 4}, {{2, 3}, {4, 4}}},
        {"Lu all 1", 1, {0, 1, 1, 1, 1}, {}},
        {"Lu 2 3 4", 1, {0, 1, 2, 3, 4}, {{2, 2}, {3, 3}, {4, 4}}},
        {"R all 1", 3, {0, 1, 1, 1, 1}, {}},
        {"R 4 only", 3, {0, 1, 1, 1, 6}, {{4, 6}}},
        {"Ed budget 1", 0, {0, 1, 1, 1, 1}, {{2, 1}, {4, 1}}},
        {"Ed", 0, {0, 9, 2, 9, 3}, {{2, 2}, {4, 3}}},
        {"a", 5, {0, 9, 9, 9, 3}, {{4, 3}}},
    };
    for (const BudgetCase& c : cases) {
        auto s = fit_state();
        s->mode.spec_type = c.type;
        s->fit_tuning.fl_use_Ed = false;  // no irradiance pre-fit
        s->fit_tuning.fl_b_Reset = true;  // no deep-water estimates
        s->model_options.fl_fluo = false;
        s->fit_tuning.MaxIter = c.MaxIter;
        // Parameters that every step of these types selects.
        set_fit_flags(*s, {1, 7, 9, 13, 15, 20, 27});
        std::vector<StepTrace> traces;
        install_recorder(*s, traces);
        s->run.fit_iterations = 0;
        FitPlan{*s}.run_fit_plan();
        ASSERT_EQ(traces.size(), c.runs.size()) << c.name;
        int total = 0;
        for (std::size_t i = 0; i < traces.size(); ++i) {
            EXPECT_EQ(traces[i].step, c.runs[i].first) << c.name << " run " << i;
            EXPECT_EQ(traces[i].passes(), c.runs[i].second) << c.name << " run " << i;
            total += c.runs[i].second;
        }
        EXPECT_EQ(s->run.fit_iterations, total) << c.name;
    }
}

// Sensitivity of R to one parameter between two values as the weights use it,
// computed here from the whole-spectrum reflectance.
spektrum sensitivity_of_R(State& s, Fitparameters& p, double v1, double v2) {
    const double fw = p.fw;
    p.fw = static_cast<float>(v1);
    Reflectance{s}.calc_R();
    const spektrum t = s.spectra.spec_R->y;
    p.fw = static_cast<float>(v2);
    Reflectance{s}.calc_R();
    const spektrum r = s.spectra.spec_R->y;
    p.fw = fw;
    spektrum y{};
    for (int k = 1; k <= s.run.N_channels; ++k) y[k] = r[k] <= t[k] ? t[k] / r[k] - 1 : r[k] / t[k] - 1;
    // Normalised to the maximum within the interval of step 2 (450..750 nm here).
    double m = y[151];
    for (int k = 151; k <= 451; ++k) m = std::max(m, y[k]);
    for (int k = 1; k <= s.run.N_channels; ++k) y[k] /= m;
    return y;
}

TEST(FitPlan, DeepReflectanceRewritesWeightsInStepTwoAndKeepsThem) {
    auto s = fit_state();
    s->mode.spec_type = 3;
    s->mode.fl_shallow = false;
    s->fit_tuning.fl_b_Reset = true;
    s->model_options.fl_fluo = false;
    s->forward.bottom_fill = 255;
    // Each sensitivity is normalised over step 2's interval, their sum over step 4's.
    s->fit_tuning.fit_min = {0, 400, 450, 400, 400};
    s->fit_tuning.fit_max = {0, 800, 750, 800, 800};
    FitSetup{*s}.set_fit_ranges();
    s->fit_tuning.MaxIter = {0, 1, 3, 1, 4};
    set_fit_flags(*s, {1, 7, 9});
    s->params.C_X.actual = 2;  // start values differ from the forward values
    s->params.C_Y.actual = 0.5;

    // Expected weights: normalised sum of the two sensitivities of the whole
    // reflectance spectrum, each again normalised, at the forward values of the rest.
    const spektrum sx = sensitivity_of_R(*s, s->params.C_X, 2, 4);
    const spektrum sy = sensitivity_of_R(*s, s->params.C_Y, 0.5, 1);
    spektrum expected{};
    double m = 0;
    for (int k = 101; k <= 501; ++k) m = std::max(m, sx[k] + sy[k]);
    for (int k = 1; k <= s->run.N_channels; ++k) expected[k] = (sx[k] + sy[k]) / m;

    std::array<double, 51> fw_before{};
    for (int i = 1; i <= 50; ++i) fw_before[i] = s->params.by_number(i)->fw;
    std::vector<StepTrace> traces;
    install_recorder(*s, traces);
    FitPlan{*s}.run_fit_plan();
    for (int k : {1, 100, 150, 301, 501, 651})
        EXPECT_NEAR(s->spectra.spec_weight->y[k], expected[k], 1e-9) << k;
    // The sensitivity runs leave no forward value changed.
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(s->params.by_number(i)->fw, fw_before[i]) << i;

    // Step 4 weighted its residual with the new weights: a model 1 against
    // measured 0 gives sqrt(sum of weights) / number of weighted channels.
    auto weighted_residual = [&](const spektrum& w) {
        double sum = 0;
        int n = 0;
        for (int k = 101; k <= 501; ++k) {
            sum += w[k];
            n += w[k] != 0 ? 1 : 0;
        }
        return std::sqrt(sum) / n;
    };
    EXPECT_NEAR(s->run.fit_residuum, weighted_residual(expected), 1e-12);

    // A second inversion without step 2 fits with the weights the first one left.
    s->fit_tuning.MaxIter = {0, 1, 1, 1, 2};
    FitPlan{*s}.run_fit_plan();
    EXPECT_NEAR(s->run.fit_residuum, weighted_residual(expected), 1e-12);
}

// Without any fitted concentration there is no sensitivity to weight with; the
// weights stay as loaded instead of turning every channel off.
TEST(FitPlan, DeepReflectanceWithoutConcentrationsKeepsWeights) {
    for (bool concentration_zero : {false, true}) {
        auto s = fit_state();
        s->mode.spec_type = 3;
        s->mode.fl_shallow = false;
        s->fit_tuning.fl_b_Reset = true;
        s->model_options.fl_fluo = false;
        s->fit_tuning.MaxIter = {0, 1, 2, 1, 3};
        if (concentration_zero) {
            // Fitted but 0: twice 0 is 0 and the sensitivity vanishes.
            set_fit_flags(*s, {1, 7});
            s->params.C_X.actual = 0;
        } else {
            set_fit_flags(*s, {1, 10});
        }
        for (int k = 1; k <= max_channels; ++k) s->spectra.spec_weight->y[k] = k % 2 == 0 ? 1 : 0.5;
        const spektrum before = s->spectra.spec_weight->y;
        std::vector<StepTrace> traces;
        install_recorder(*s, traces);
        FitPlan{*s}.run_fit_plan();
        EXPECT_EQ(s->spectra.spec_weight->y, before) << concentration_zero;
        EXPECT_TRUE(std::isfinite(s->run.fit_residuum));
        EXPECT_GT(s->run.fit_residuum, 0);
        ASSERT_EQ(traces.size(), 2u);
        EXPECT_EQ(traces[1].passes(), 3);
    }
}

// The irradiance pre-fit of Rrs compares measured irradiance with the
// irradiance model, leaves the measured irradiance as it was and gives the
// model function of Rrs back.
TEST(FitPlan, IrradiancePrefitFitsIrradianceWithTheIrradianceModel) {
    auto s = fit_state();
    s->mode.fl_above = true;
    s->fit_tuning.fl_use_Ed = false;
    s->params.sun.fw = 40;
    Atmosphere{*s}.calc_Ed();  // the "measured" irradiance at a sun zenith angle of 40 degrees
    const Attr_spec measured_Ed = *s->spectra.spec_Ed;
    s->params.sun.fw = 30;
    s->params.sun.actual = 30;
    s->fit_tuning.fl_use_Ed = true;
    s->mode.spec_type = 2;
    s->fit_tuning.MaxIter = {0, 100, 1, 1, 200};
    set_fit_flags(*s, {27});
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_Rrs->y[k] = 0.001 * k;
    // The parts of the irradiance that the surface term of Rrs reads later,
    // marked so that any value the irradiance model leaves in them shows.
    Attr_spec* const parts[] = {s->spectra.spec_Edd.get(), s->spectra.spec_Eds.get(), s->spectra.spec_Edsr.get(),
                                s->spectra.spec_Edsa.get(), s->spectra.spec_r_d.get()};
    for (std::size_t i = 0; i < std::size(parts); ++i)
        for (int k = 1; k <= max_channels; ++k) parts[i]->y[k] = -1.0 - i - 1e-3 * k;
    std::vector<Attr_spec> parts_before;
    for (const Attr_spec* p : parts) parts_before.push_back(*p);
    std::vector<StepTrace> traces;
    install_recorder(*s, traces);
    // The spectrum being fitted, which need not be the one of the type's record
    // (a file of an inversion of files, a simulated spectrum with its noise).
    for (int k = 1; k <= max_channels; ++k) s->curves[1]->y[k] = 0.002 * k;
    const spektrum fitted = s->curves[1]->y;
    FitPlan{*s}.irradiance_prefit();
    EXPECT_NEAR(s->params.sun.actual, 40, 0.05);
    EXPECT_TRUE(traces.empty());  // the Rrs model was not asked
    EXPECT_EQ(s->spectra.spec_Ed->y, measured_Ed.y);
    for (std::size_t i = 0; i < std::size(parts); ++i)
        EXPECT_EQ(parts[i]->y, parts_before[i].y) << "irradiance part " << i;
    EXPECT_TRUE(s->fit_tuning.fl_use_Ed);
    EXPECT_EQ(s->curves[1]->y, fitted);
    s->fit.model_function(5);
    EXPECT_EQ(traces.size(), 1u);  // the selection of the type is back
}

// With the pre-fit budget of 1 the support spectra are computed instead; for
// radiance only when fluorescence is on.
TEST(FitPlan, WithoutPrefitTheSupportSpectraAreComputed) {
    struct Case {
        uint8_t type;
        bool fluo;
        bool computed;
    };
    for (const Case c : {Case{2, false, true}, Case{1, false, false}, Case{1, true, true}}) {
        auto s = fit_state();
        s->mode.spec_type = c.type;
        s->model_options.fl_fluo = c.fluo;
        s->fit_tuning.MaxIter[1] = 1;
        s->fit_tuning.fl_use_Ed = true;
        for (int k = 1; k <= max_channels; ++k) s->spectra.spec_Ed0->y[k] = -1;
        const spektrum slot1 = s->curves[1]->y;
        FitPlan{*s}.irradiance_prefit();
        EXPECT_EQ(s->spectra.spec_Ed0->y[100] != -1, c.computed) << int(c.type) << c.fluo;
        EXPECT_EQ(s->curves[1]->y, slot1);
    }
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// A series that resets the start values leaves the previous fit in the fit
// record; the sensor-depth estimate must see the start values.
TEST(FitPlan, EstimatesSeeTheStartValuesNotThePreviousFit) {
    auto fresh = test::fit_state();
    fresh->mode.spec_type = 0;
    fresh->params.z.fit = 1;
    fresh->fit_tuning.MaxIter = {0, 1, 1, 1, 1};
    auto stale = test::fit_state();
    stale->mode.spec_type = 0;
    stale->params.z.fit = 1;
    stale->fit_tuning.MaxIter = fresh->fit_tuning.MaxIter;
    stale->par.c[1] = 40;   // C[0] of an earlier fit
    stale->par.c[27] = 60;  // and its sun angle
    std::vector<test::StepTrace> t1, t2;
    test::install_recorder(*fresh, t1);
    test::install_recorder(*stale, t2);
    // Far less measured irradiance at 800 nm than at 680 nm: a deep sensor.
    for (int k = 1; k <= max_channels; ++k) {
        const double y = k < 450 ? 1.0 : 0.01;
        fresh->curves[1]->y[k] = y;
        stale->curves[1]->y[k] = y;
    }
    // Only the estimate moves z here: both steps have no selection.
    FitPlan{*fresh}.run_fit_plan();
    FitPlan{*stale}.run_fit_plan();
    EXPECT_EQ(stale->params.z.actual, fresh->params.z.actual);
    EXPECT_GT(fresh->params.z.actual, 0.1);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Rrs fits the measured irradiance first only for the first spectrum of a
// series that resets its start values, and only with a measured irradiance.
TEST(FitPlan, WhenRrsRunsTheIrradiancePrefit) {
    struct Case {
        int nr_curves;
        bool reset, use_Ed, runs;
    };
    const Case cases[] = {{0, true, true, true},
                          {1, true, true, true},
                          {2, true, true, false},
                          {0, false, true, false},
                          {0, true, false, false}};
    for (const Case& c : cases) {
        auto s = test::fit_state();
        s->mode.spec_type = 2;
        s->run.nr_curves = c.nr_curves;
        s->fit_tuning.fl_b_Reset = c.reset;
        s->fit_tuning.fl_use_Ed = c.use_Ed;
        s->model_options.fl_fluo = false;
        // The pre-fit is on; step 2 runs two passes of its simplex, of the
        // irradiance when the pre-fit runs and then of Rrs.
        s->fit_tuning.MaxIter = {0, 2, 2, 1, 1};
        for (int k = 1; k <= max_channels; ++k) {
            s->curves[1]->y[k] = 7;
            s->spectra.spec_Rrs->y[k] = 0.003;
        }
        FitPlan{*s}.run_fit_plan();
        EXPECT_EQ(s->run.fit_iterations, c.runs ? 4 : 2) << c.nr_curves << c.reset << c.use_Ed;
        // The spectrum being fitted stays in slot 1 whether or not it ran.
        EXPECT_EQ(s->curves[1]->y[50], 7) << c.nr_curves << c.reset << c.use_Ed;
    }
}

// Shallow Rrs with every budget 1: no simplex runs, only the depth estimate
// and the equal bottom fractions change the start values.
TEST(FitPlan, ShallowRrsWithoutStepsKeepsOnlyTheEstimates) {
    auto s = test::fit_state();
    s->mode.spec_type = 2;
    s->mode.fl_shallow = true;
    s->mode.fl_above = false;
    s->fit_tuning.fl_use_Ed = false;
    s->model_options.fl_fluo = false;
    s->fit_tuning.MaxIter = {0, 1, 1, 1, 1};
    set_fit_flags(*s, {1, 7, 9, 26, 30, 31});
    s->params.zB.actual = 2;
    // A measurement made by the model at zB = 5 m.
    s->params.zB.fw = 5;
    s->par.c[26] = 5;
    std::vector<StepTrace> traces;
    install_recorder(*s, traces);
    for (int k = 1; k <= s->run.N_channels; ++k)
        s->curves[1]->y[k] = PerChannelModel{*s}.calc_Rrs_below_k(k);
    const double C0 = s->params.C[0].actual, CY = s->params.C_Y.actual, C_X = s->params.C_X.actual;
    s->run.fit_iterations = 0;
    FitPlan{*s}.run_fit_plan();
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(s->run.fit_iterations, 0);
    // The bottom-consistent C_X scan ran to C_X.max = 20 without reaching the
    // depth bound and kept the start value; the particle estimate of the near
    // infrared did not run (MaxIter[2] = 1).
    EXPECT_EQ(s->params.C_X.actual, C_X);
    EXPECT_NE(s->params.zB.actual, 2);  // the bottom-depth estimate ran
    EXPECT_GE(s->params.zB.actual, s->fit_tuning.anzB_min);
    EXPECT_EQ(s->params.fA[0].actual, 0.5);  // equal fractions of the two fitted types
    EXPECT_EQ(s->params.fA[1].actual, 0.5);
    EXPECT_EQ(s->params.C[0].actual, C0);  // no pre-fit of C[0] and C_Y (MaxIter[3] = 1)
    EXPECT_EQ(s->params.C_Y.actual, CY);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// After the radiance steps the fitted values become the forward values and the
// whole reflectance spectra are computed from them.
TEST(FitPlan, RadianceEndsWithForwardReflectances) {
    auto s = test::fit_state();
    s->mode.spec_type = 1;
    s->fit_tuning.fl_use_Ed = false;
    s->model_options.fl_fluo = false;
    s->mode.fl_above = false;
    s->fit_tuning.MaxIter = {0, 1, 3, 1, 1};
    set_fit_flags(*s, {7});
    for (int k = 1; k <= max_channels; ++k) {
        s->spectra.spec_R->y[k] = -1;
        s->spectra.spec_Rrs->y[k] = -1;
    }
    std::vector<StepTrace> traces;
    install_recorder(*s, traces);
    FitPlan{*s}.run_fit_plan();
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(s->params.by_number(i)->fw, s->params.by_number(i)->actual) << i;
    EXPECT_NE(s->params.C_X.fw, 1.0);  // moved by the recorder's fit
    // The spectra left by the plan are those of the fitted values.
    const spektrum R = s->spectra.spec_R->y, Rrs = s->spectra.spec_Rrs->y;
    EXPECT_NE(R[200], -1);
    EXPECT_NE(Rrs[200], -1);
    Reflectance{*s}.calc_R();
    EXPECT_EQ(s->spectra.spec_R->y, R);
    Reflectance{*s}.calc_Rrs();
    EXPECT_EQ(s->spectra.spec_Rrs->y, Rrs);
    EXPECT_TRUE(s->model_options.fl_aW);
    EXPECT_TRUE(s->model_options.fl_bottom_BRDF);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Deep-water Rrs with fluorescence, fitted by a model that records, at the
// first evaluation of each step, the fluorescence reflectance at 685 nm and
// the value of C[0] the step started from.
struct FluorescenceAtStep {
    int step;
    double C0, C_X, C_Y;
    double Rrs_fluo;
};

std::vector<FluorescenceAtStep> fluorescence_per_step(State& s) {
    std::vector<FluorescenceAtStep> seen;
    const int k685 = 386;
    s.fit.model_function = [&s, &seen, k685](int) {
        if (seen.empty() || seen.back().step != s.run.fit_step)
            seen.push_back({s.run.fit_step, s.params.C[0].actual, s.params.C_X.actual, s.params.C_Y.actual,
                            s.spectra.spec_Rrs_fluo->y[k685]});
        return 1.0;
    };
    for (int k = 1; k <= max_channels; ++k) s.curves[1]->y[k] = 0;
    FitPlan{s}.run_fit_plan();
    return seen;
}

// Each step starts from a fluorescence spectrum computed from the values
// fitted so far, not from the start values: the one the whole-spectrum model
// gives the water of those values, its light and attenuation included.
TEST(FitPlan, FluorescenceFollowsTheFittedValuesFromStepToStep) {
    for (uint8_t type : {type_Rrs, type_R}) {
        auto setup = [type] {
            auto s = fit_state();
            s->mode.spec_type = type;
            s->model_options.fl_fluo = true;
            s->mode.fl_shallow = false;
            s->mode.fl_above = type == type_Rrs;
            s->fit_tuning.fl_use_Ed = false;
            s->fit_tuning.fl_b_Reset = true;  // no deep-water estimates of R
            s->fit_tuning.MaxIter = {0, 1, 5, 5, 5};
            for (int i = 1; i <= 5; ++i) s->params.C[i].fw = s->params.C[i].actual = 0;
            // A sensor above the water is at depth 0, as the inversion sets
            // it; the plans of R and Rrs include the absorption of water.
            if (s->mode.fl_above) s->params.z.fw = s->params.z.actual = 0;
            s->model_options.fl_aW = true;
            // No light reflected back down at the surface: that term reads
            // the stored R, which the plan's evaluations rewrite.
            s->model_options.rho_u = 0;
            return s;
        };
        auto s = setup();
        set_fit_flags(*s, {1, 7, 9});
        FitSetup{*s}.set_model_function();
        const auto seen = fluorescence_per_step(*s);
        ASSERT_EQ(seen.size(), 3u) << int(type);
        // The recorder's constant residual lets the simplex wander: C[0] moves
        // by far more than the tolerance below.
        ASSERT_GT(std::fabs(seen[2].C0 / seen[0].C0 - 1), 0.1) << int(type);
        for (const FluorescenceAtStep& f : seen) {
            // The water of the step: the start values of the parameters the
            // fit keeps, the step's values of the three it fits.
            auto reference = setup();
            for (int i = 1; i <= max_parameters; ++i)
                reference->params.by_number(i)->fw = reference->params.by_number(i)->actual;
            reference->params.C[0].fw = f.C0;
            reference->params.C_X.fw = f.C_X;
            reference->params.C_Y.fw = f.C_Y;
            ForwardModel{*reference}.calc_spectrum();
            const double expected = reference->spectra.spec_Rrs_fluo->y[386];
            ASSERT_GT(expected, 0) << int(type);
            EXPECT_NEAR(f.Rrs_fluo, expected, 1e-4 * expected)
                << int(type) << " step " << f.step << ", C[0] " << f.C0;
        }
    }
}

// With the measured irradiance in use, the fluorescence's own irradiance
// below the surface does not replace the measurement the fit reads, nor the
// parts of the irradiance above the surface that its sky radiance is made of;
// and the plan leaves the measurements as they were for the next spectrum,
// also the reflectances that the radiance's plan computes at its end.
TEST(FitPlan, FluorescenceKeepsTheMeasuredIrradiance) {
  for (const uint8_t type : {type_Rrs, type_Lu}) {
    SCOPED_TRACE(int(type));
    auto s = fit_state();
    s->mode.spec_type = type;
    s->model_options.fl_fluo = true;
    s->mode.fl_above = true;
    s->fit_tuning.fl_use_Ed = true;
    s->run.nr_curves = 2;  // no irradiance pre-fit
    s->fit_tuning.MaxIter = {0, 1, 3, 3, 3};
    set_fit_flags(*s, {1, 7, 9});
    // The parts above the surface for the atmosphere of the fit (actual = fw here).
    Atmosphere{*s}.calc_Ed();
    const Attr_spec Edd = *s->spectra.spec_Edd;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_Ed->y[k] = 1000 + k;
    const Attr_spec Ed = *s->spectra.spec_Ed;
    // A measured reflectance in use stays too.
    s->model_options.fl_use_R = true;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_R->y[k] = 0.01 + 1e-5 * k;
    const Attr_spec R = *s->spectra.spec_R;
    bool measured_seen_by_the_fit = true;
    s->fit.model_function = [&](int k) {
        measured_seen_by_the_fit = measured_seen_by_the_fit && s->spectra.spec_Ed->y[k] == 1000 + k &&
                                   s->spectra.spec_Edd->y[k] == Edd.y[k];
        return 1.0;
    };
    FitPlan{*s}.run_fit_plan();
    EXPECT_NE(s->spectra.spec_Rrs_fluo->y[386], 0);  // the fluorescence was computed
    EXPECT_TRUE(measured_seen_by_the_fit);
    EXPECT_EQ(s->spectra.spec_Ed->y, Ed.y);
    EXPECT_EQ(s->spectra.spec_Edd->y, Edd.y);
    EXPECT_EQ(s->spectra.spec_R->y, R.y);
  }
}

// Above the water the shallow-water estimates see the reflectance below the
// surface that the measurement implies, and the fit steps the measurement.
TEST(FitPlan, ShallowEstimatesAboveWaterSeeTheReflectanceBelowTheSurface) {
    auto above = fit_state();
    above->mode.spec_type = type_Rrs;
    above->mode.fl_shallow = true;
    above->mode.fl_above = true;
    above->fit_tuning.fl_use_Ed = false;
    above->model_options.fl_fluo = false;
    above->model_options.fl_wv_Surf_inv = true;
    above->fit_tuning.MaxIter = {0, 1, 1, 1, 1};  // the depth estimate alone
    set_fit_flags(*above, {26});
    above->params.zB.fw = above->params.zB.actual = 4;
    above->params.z.fw = above->params.z.actual = 0;
    FitSetup{*above}.all_fitpar_to_param();
    FitSetup{*above}.set_model_function();
    Atmosphere{*above}.calc_omega_a();  // the aerosol of the whole-spectrum model, as the fit has it
    spektrum below{};
    for (int k = 1; k <= above->run.N_channels; ++k) {
        above->curves[1]->y[k] = PerChannelModel{*above}.calc_Rrs_above_k(k);
        below[k] = PerChannelModel{*above}.calc_Rrs_below_k(k);
    }
    const spektrum measured = above->curves[1]->y;
    above->params.zB.actual = 2;  // start value
    FitPlan{*above}.run_fit_plan();

    // The same estimate on the below-surface reflectance itself.
    auto reference = fit_state();
    reference->mode.spec_type = type_Rrs;
    reference->mode.fl_shallow = true;
    reference->mode.fl_above = false;
    reference->params.z.actual = 0;
    reference->params.zB.actual = 2;
    reference->params.zB.fit = 1;
    FitSetup{*reference}.all_fitpar_to_param();
    reference->curves[1]->y = below;
    ShallowEstimates{*reference}.estimate_zB(1, nearest_channel(*reference, 600),
                                             nearest_channel(*reference, 700));
    EXPECT_NEAR(above->params.zB.actual, reference->params.zB.actual, 1e-9 * reference->params.zB.actual);
    EXPECT_NEAR(above->params.zB.actual, 4, 0.4);
    EXPECT_EQ(above->curves[1]->y, measured);
}

// What the fit of Rrs with the measured irradiance sees at its first model
// evaluation: the parts of the irradiance and the sun angle it holds then.
struct SeenByTheFit {
    bool called = false;
    spektrum Ed{}, Edd{}, Edsr{}, Edsa{};
    double sun = 0, beta = 0, alpha = 0;
};

void record_first_call(State& s, SeenByTheFit& seen) {
    s.fit.model_function = [&s, &seen](int) {
        if (!seen.called) {
            seen = {true,           s.spectra.spec_Ed->y,   s.spectra.spec_Edd->y,  s.spectra.spec_Edsr->y,
                    s.spectra.spec_Edsa->y, s.params.sun.actual,   s.params.beta.actual,  s.params.alpha.actual};
        }
        return 1.0;
    };
}

// A measured irradiance comes without its direct and diffuse parts, of which
// the fits of Rrs and Lu make the sky light reflected at the surface. The fit
// takes them from the whole-spectrum irradiance above the surface of its own
// atmosphere: the start values, or the values the irradiance pre-fit found;
// the measurement itself stays what the fit reads.
TEST(FitPlan, MeasuredIrradianceGetsThePartsOfTheAtmosphereOfTheFit) {
    for (const uint8_t type : {type_Rrs, type_Lu})
        for (const bool prefit : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(type) + (prefit ? " with" : " without") +
                         " pre-fit");
            auto s = fit_state();
            s->mode.spec_type = type;
            s->mode.fl_above = true;
            s->model_options.fl_fluo = false;
            s->model_options.fl_wv_Surf_inv = true;
            s->params.sun.fw = 40;
            Atmosphere{*s}.calc_Ed();  // the "measured" irradiance at a sun zenith angle of 40 degrees
            const spektrum measured = s->spectra.spec_Ed->y;
            for (Attr_spec* p : {s->spectra.spec_Edd.get(), s->spectra.spec_Eds.get(), s->spectra.spec_Edsr.get(),
                                 s->spectra.spec_Edsa.get(), s->spectra.spec_r_d.get()})
                p->y.fill(0);  // as it is loaded: the irradiance alone
            s->params.sun.fw = 30;
            s->params.sun.actual = 30;
            s->fit_tuning.fl_use_Ed = true;
            s->fit_tuning.fl_b_Reset = true;
            s->run.nr_curves = 0;
            s->fit_tuning.MaxIter = {0, prefit ? 100 : 1, 1, 1, 200};
            set_fit_flags(*s, {27});
            SeenByTheFit seen;
            record_first_call(*s, seen);
            FitPlan{*s}.run_fit_plan();
            ASSERT_TRUE(seen.called);
            EXPECT_EQ(seen.Ed, measured);
            if (prefit)
                EXPECT_NEAR(seen.sun, 40, 0.05);
            else
                EXPECT_EQ(seen.sun, 30);

            auto reference = fit_state();
            reference->mode.fl_above = true;
            reference->params.sun.fw = seen.sun;
            Atmosphere{*reference}.calc_Ed();
            EXPECT_GT(reference->spectra.spec_Edsr->y[100], 0);
            EXPECT_EQ(seen.Edd, reference->spectra.spec_Edd->y);
            EXPECT_EQ(seen.Edsr, reference->spectra.spec_Edsr->y);
            EXPECT_EQ(seen.Edsa, reference->spectra.spec_Edsa->y);
        }
}

// Inside a forward series the forward run leaves the irradiance and its
// parts together; the fit keeps them as they are, also when its own start
// values describe another atmosphere.
TEST(FitPlan, IrradiancePartsOfAForwardRunStay) {
    auto s = fit_state();
    s->mode.spec_type = type_Rrs;
    s->mode.fl_above = true;
    s->model_options.fl_fluo = false;
    s->params.sun.fw = 40;
    s->params.sun.actual = 30;
    Atmosphere{*s}.calc_Ed();
    const Attr_spec Ed = *s->spectra.spec_Ed, Edd = *s->spectra.spec_Edd, Edsr = *s->spectra.spec_Edsr,
                    Edsa = *s->spectra.spec_Edsa;
    s->fit_tuning.fl_use_Ed = true;
    s->run.nr_curves = 2;  // no irradiance pre-fit
    s->fit_tuning.MaxIter = {0, 1, 1, 1, 3};
    set_fit_flags(*s, {1});
    SeenByTheFit seen;
    record_first_call(*s, seen);
    FitPlan{*s}.run_fit_plan();
    ASSERT_TRUE(seen.called);
    EXPECT_EQ(seen.Ed, Ed.y);
    EXPECT_EQ(seen.Edd, Edd.y);
    EXPECT_EQ(seen.Edsr, Edsr.y);
    EXPECT_EQ(seen.Edsa, Edsa.y);
}

// The irradiance model of the fit takes the aerosol single-scattering albedo
// of the whole-spectrum model, also in an inversion that no whole-spectrum
// irradiance preceded: the pre-fit of a measured irradiance finds the aerosol
// it was made with.
TEST(FitPlan, IrradiancePrefitFindsTheAerosolOfTheMeasurement) {
    auto s = fit_state();
    s->mode.spec_type = type_Rrs;
    s->mode.fl_above = true;
    s->model_options.fl_fluo = false;
    s->model_options.dsmpl = 0;  // the per-channel model is never smoothed
    s->params.beta.fw = 0.2;
    s->params.alpha.fw = 0.8;
    Atmosphere{*s}.calc_Ed();  // the "measured" irradiance
    s->model.omega_a = std::make_unique<State>()->model.omega_a;  // as the program starts
    s->params.beta.fw = s->params.beta.actual = 0.1;
    s->params.alpha.fw = s->params.alpha.actual = 1.3;
    s->fit_tuning.fl_use_Ed = true;
    s->fit_tuning.fl_b_Reset = true;
    s->run.nr_curves = 0;
    s->fit_tuning.MaxIter = {0, 100, 1, 1, 400};
    set_fit_flags(*s, {18, 19});
    SeenByTheFit seen;
    record_first_call(*s, seen);
    FitPlan{*s}.run_fit_plan();
    ASSERT_TRUE(seen.called);
    EXPECT_NEAR(seen.beta, 0.2, 1e-4);
    EXPECT_NEAR(seen.alpha, 0.8, 1e-3);
}

}  // namespace
}  // namespace tavo

