/*
 * Runs the FitSteps routines on a prepared State and checks which parameters they select, which
 * channels they visit, how many passes they spend and what they write back. Most tests follow one
 * path: build a state, set fit flags and options, install a recorder that fills a vector of
 * StepTrace, run a routine, then compare the trace and the state with expected values. The
 * recorder has to be in place before the routine runs, and FitSetup has to convert the wavelength
 * limits before a test relies on changed limits or a changed grid. The last test leaves the steps
 * aside and compares two states to check when the particle backscattering may be reused.
 */
#include "fit/fit_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fit/fit_ranges.h"
#include "plan_fixture.h"

namespace tavo {
namespace {

using test::fit_state;
using test::install_recorder;
using test::set_fit_flags;
using test::StepTrace;

using StepRoutine = void (FitSteps::*)(int);

// One run of a step routine. The four flags are copied into the state's mode, tuning and model
// options; fitted holds the parameter numbers whose fit flag is switched on, and expected the part
// of them that the step should pick. A number present in fitted but absent from expected therefore
// checks that the step leaves out a parameter even though its fit was requested.
struct SelectionCase {
    std::string name;
    StepRoutine routine;
    int step;
    bool shallow, above, use_Ed, wv_surf;
    std::set<int> fitted;
    std::set<int> expected;
};

// Selections where a rule of one type differs from its neighbour's or depends
// on an option: each case fits more parameters than the step may select.
TEST(FitSteps, SelectionByTypeStepAndOptions) {
    // Parameter numbers 1 to 50. Paired with an empty expected set, it shows that a step picks
    // nothing however many fits are requested; paired with itself, that the step holds nothing
    // back.
    const std::set<int> all = [] {
        std::set<int> a;
        for (int i = 1; i <= 50; ++i) a.insert(i);
        return a;
    }();
    // Several cases pair up so that a difference in the result can be traced to one setting. R 4
    // deep and R 4 shallow request the same ten parameters and differ only in the shallow flag: 1,
    // 24 and 36 are selected in both, 25, 26, 28 and 30 join in shallow water, and 13, 23 and 29
    // stay out either way.
    const SelectionCase cases[] = {
        // Constant surface reflection: step 2 fits only C_X and rho_L.
        {"Rrs 2",
         &FitSteps::fit_step_Rrs,
         2,
         false,
         true,
         false,
         false,
         {1, 7, 8, 9, 13, 15},
         {7, 15}},
        {"Rrs wv 2",
         &FitSteps::fit_step_Rrs_wvsurf,
         2,
         false,
         true,
         false,
         true,
         {1, 7, 8, 9, 13, 15},
         {7, 8, 13, 15}},
        {"Rrs 2 shallow",
         &FitSteps::fit_step_Rrs,
         2,
         true,
         true,
         false,
         false,
         {7, 15, 26, 30},
         {7, 15, 26}},
        {"Rrs 3",
         &FitSteps::fit_step_Rrs,
         3,
         false,
         true,
         false,
         false,
         {1, 2, 9, 10, 13},
         {1, 9, 10, 13}},
        {"Rrs wv 3",
         &FitSteps::fit_step_Rrs_wvsurf,
         3,
         true,
         true,
         false,
         true,
         {1, 2, 9, 10, 13, 26},
         {1, 2, 9, 13, 26}},
        {"Rrs 4",
         &FitSteps::fit_step_Rrs,
         4,
         false,
         true,
         false,
         false,
         {1, 19, 26, 37, 40, 41, 44, 50},
         {1, 26, 50}},
        {"Rrs wv 4", &FitSteps::fit_step_Rrs_wvsurf, 4, false, true, false, true, all, all},
        // Sky radiance factors only with wavelength-dependent surface reflection.
        {"Lu 2", &FitSteps::fit_step_Lu, 2, false, true, false, false, {7, 16, 37, 38}, {7, 16}},
        {"Lu 3", &FitSteps::fit_step_Lu, 3, false, true, false, false, {1, 37}, {1}},
        {"Lu 4",
         &FitSteps::fit_step_Lu,
         4,
         false,
         true,
         false,
         false,
         {1, 37, 38, 39, 50},
         {1, 50}},
        {"Lu wv 3", &FitSteps::fit_step_Lu, 3, false, true, false, true, {1, 7, 37}, {1, 37}},
        {"Lu wv 4",
         &FitSteps::fit_step_Lu,
         4,
         false,
         true,
         false,
         true,
         {1, 37, 38, 39, 50},
         {1, 37, 38, 39, 50}},
        // Irradiance: the atmosphere is fitted only where it is modelled.
        {"Ed 2", &FitSteps::fit_step_Ed, 2, false, true, false, false, {20, 21, 27}, {20}},
        {"Ed 3", &FitSteps::fit_step_Ed, 3, false, true, false, false, all, {}},
        {"Ed 4 above",
         &FitSteps::fit_step_Ed,
         4,
         false,
         true,
         false,
         false,
         {1, 18, 19, 20, 22, 25, 27},
         {18, 19, 20, 22, 27}},
        {"Ed 4 below",
         &FitSteps::fit_step_Ed,
         4,
         false,
         false,
         false,
         false,
         {1, 18, 19, 20, 22, 25, 27, 29},
         {1, 18, 19, 20, 22, 25, 27}},
        {"Ed 4 below measured Ed",
         &FitSteps::fit_step_Ed,
         4,
         false,
         false,
         true,
         false,
         {1, 18, 19, 20, 22, 25, 27, 46},
         {1, 25, 27, 46}},
        // Irradiance reflectance: deep water ignores depths, bottom and surface.
        {"R 3 deep",
         &FitSteps::fit_step_R,
         3,
         false,
         true,
         false,
         false,
         {1, 9, 10, 26},
         {1, 9, 10}},
        {"R 3 shallow",
         &FitSteps::fit_step_R,
         3,
         true,
         true,
         false,
         false,
         {1, 9, 10, 26},
         {1, 9, 10, 26}},
        {"R 4 deep",
         &FitSteps::fit_step_R,
         4,
         false,
         true,
         false,
         false,
         {1, 13, 23, 24, 25, 26, 28, 29, 30, 36},
         {1, 24, 36}},
        {"R 4 shallow",
         &FitSteps::fit_step_R,
         4,
         true,
         true,
         false,
         false,
         {1, 13, 23, 24, 25, 26, 28, 29, 30, 36},
         {1, 24, 25, 26, 28, 30, 36}},
        {"R 2 shallow",
         &FitSteps::fit_step_R,
         2,
         true,
         true,
         false,
         false,
         {1, 7, 8, 9, 26},
         {7, 8, 9, 26}},
        // Step 1 belongs to the pre-fit and selects nothing anywhere.
        {"Ed 1", &FitSteps::fit_step_Ed, 1, false, true, false, false, all, {}},
        {"Lu 1", &FitSteps::fit_step_Lu, 1, false, true, false, true, all, {}},
        {"Rrs 1", &FitSteps::fit_step_Rrs, 1, true, true, false, false, all, {}},
        {"Rrs wv 1", &FitSteps::fit_step_Rrs_wvsurf, 1, true, true, false, true, all, {}},
        {"R 1", &FitSteps::fit_step_R, 1, true, true, false, false, all, {}},
    };
    for (const SelectionCase& c : cases) {
        // A new state for each case keeps the fit flags and options of one case from leaking into
        // the next.
        auto s = fit_state();
        s->mode.fl_shallow = c.shallow;
        s->mode.fl_above = c.above;
        s->fit_tuning.fl_use_Ed = c.use_Ed;
        s->model_options.fl_wv_Surf_inv = c.wv_surf;
        s->model_options.Model_Ed = 1;
        for (int i : c.fitted) s->params.by_number(i)->fit = 1;
        // The budget is stored per step, so it goes into the slot of the step under test.
        s->fit_tuning.MaxIter[c.step] = 3;
        std::vector<StepTrace> traces;
        install_recorder(*s, traces);
        (FitSteps{*s}.*c.routine)(c.step);
        // One call must leave exactly one trace, also where the selection is empty, as in Ed 3.
        // This is an ASSERT because the next lines read traces[0]; a failure ends the whole test,
        // so the remaining cases do not run.
        ASSERT_EQ(traces.size(), 1u) << c.name;
        EXPECT_EQ(traces[0].step, c.step) << c.name;
        EXPECT_EQ(traces[0].selected, c.expected) << c.name;
    }
}

TEST(FitSteps, OneStepFitsUseStepFour) {
    // These routines take no step number, so they need a pointer type of their own. The flag aW
    // goes to fl_aW and matters to the two fit_a cases: with the same six parameters requested, 12
    // is selected only when it is true, while 7 is left out both times.
    struct Case {
        std::string name;
        void (FitSteps::*routine)();
        bool aW;
        std::set<int> fitted, expected;
    };
    const Case cases[] = {
        {"R_surf",
         &FitSteps::fit_R_surf,
         true,
         {1, 15, 16, 19, 23, 37, 50},
         {15, 16, 19, 23, 37, 50}},
        {"a with water", &FitSteps::fit_a, true, {1, 6, 7, 9, 10, 12}, {1, 6, 9, 10, 12}},
        {"a without water", &FitSteps::fit_a, false, {1, 6, 7, 9, 10, 12}, {1, 6, 9, 10}},
        {"K", &FitSteps::fit_K, true, {1, 7, 8, 11, 12, 13, 27, 28}, {1, 7, 8, 11, 12, 27}},
        {"R_bottom", &FitSteps::fit_R_bottom, true, {1, 26, 30, 33, 35}, {30, 33, 35}},
    };
    for (const Case& c : cases) {
        auto s = fit_state();
        s->model_options.fl_aW = c.aW;
        for (int i : c.fitted) s->params.by_number(i)->fit = 1;
        s->fit_tuning.fit_min[4] = 500;  // channel 201
        s->fit_tuning.fit_max[4] = 600;  // channel 301
        s->fit_tuning.fit_dL[4] = 2;
        s->fit_tuning.MaxIter[4] = 9;
        s->fit_tuning.MaxIter[2] = 50;  // other steps' settings play no part
        s->fit_tuning.fit_dL[2] = 7;
        {
            std::vector<StepTrace> traces;
            test::install_recorder(*s, traces);
            // Turns the limits in nanometres into channel numbers, so it has to follow the
            // assignments to fit_min and fit_max and precede the fit.
            tavo::FitSetup{*s}.set_fit_ranges();
            (FitSteps{*s}.*c.routine)();
            ASSERT_EQ(traces.size(), 1u) << c.name;
            // The caller passed no step, so the routine itself must have entered 4 here.
            EXPECT_EQ(s->run.fit_step, 4) << c.name;
            EXPECT_EQ(traces[0].selected, c.expected) << c.name;
            // Nine passes come from slot 4; fifty would mean that the budget of step 2 had been
            // used.
            EXPECT_EQ(traces[0].passes(), 9) << c.name;
            ASSERT_FALSE(traces[0].channels.empty());
            EXPECT_EQ(traces[0].channels.front(), 201) << c.name;
            EXPECT_EQ(traces[0].channels.back(), 301) << c.name;
            // A stride of 2 from channel 201 lands exactly on 301 after fifty strides, which is
            // why the last channel can be compared with the upper limit itself.
            EXPECT_EQ(traces[0].channels[1] - traces[0].channels[0], 2) << c.name;
        }
    }
}

// The stride is the number of channels that fit_dL nanometres span at the lower
// end of the step's interval, and never 0.
TEST(FitSteps, ChannelStrideFromFitDL) {
    struct Case {
        int dL;
        double dx_grid;
        int stride;
    };
    // For example, 10 nm on a 2.5 nm grid spans 4 channels, and 5 nm on a 2 nm grid gives the
    // whole number 2. Both 0 nm and 1 nm on a 2 nm grid span less than one channel and are raised
    // to 1, since a stride of 0 would never advance.
    const Case cases[] = {{1, 1, 1}, {5, 1, 5}, {0, 1, 1}, {5, 2, 2}, {1, 2, 1}, {10, 2.5, 4}};
    for (const Case& c : cases) {
        auto s = fit_state();
        // Grid from 300 nm in steps of dx_grid.
        s->run.N_channels = static_cast<int>(650 / c.dx_grid) + 1;
        // Channels count from 1, and those beyond the grid are set to 0 so that no wavelength of
        // the former grid remains. With dx_grid 2.5 there are 261 channels, the last at 300 + 260
        // * 2.5 = 950 nm.
        for (int k = 1; k <= max_channels; ++k)
            s->spectra.spec_lambda->y[k] = k <= s->run.N_channels ? 300 + (k - 1) * c.dx_grid : 0;
        // The grid has just changed, so the channel limits must be derived anew. fit_dL is set
        // only afterwards, which means that the expected stride has to be worked out when the step
        // runs.
        FitSetup{*s}.set_fit_ranges();
        s->fit_tuning.fit_dL[2] = static_cast<uint8_t>(c.dL);
        s->fit_tuning.MaxIter[2] = 2;
        set_fit_flags(*s, {7});
        std::vector<StepTrace> traces;
        install_recorder(*s, traces);
        FitSteps{*s}.fit_step_Rrs(2);
        EXPECT_EQ(s->run.fit_channel_step, c.stride) << c.dL << " " << c.dx_grid;
        ASSERT_EQ(traces.size(), 1u);
        const std::vector<int>& ch = traces[0].channels;
        // With fewer than two channels the loop below would compare nothing and pass without
        // having checked the stride.
        ASSERT_GE(ch.size(), 2u);
        EXPECT_EQ(ch.front(), s->fit.fit_ch_min[2]);
        for (std::size_t i = 1; i < ch.size(); ++i) EXPECT_EQ(ch[i] - ch[i - 1], c.stride);
        EXPECT_LE(ch.back(), s->fit.fit_ch_max[2]);
        // Together with the check before it, this says that the walk stops at the last channel the
        // stride can reach within the interval; the upper limit itself need not be hit.
        EXPECT_GT(ch.back() + c.stride, s->fit.fit_ch_max[2]);
    }
}

TEST(FitSteps, BudgetAndResultOfAStep) {
    auto s = fit_state();
    set_fit_flags(*s, {1, 9});
    s->fit_tuning.MaxIter[3] = 7;
    // Starting above zero tells adding from overwriting: 4 spent earlier plus 7 passes in this
    // step must give 11.
    s->run.fit_iterations = 4;
    std::vector<StepTrace> traces;
    install_recorder(*s, traces);
    // Taken before the run, because the step writes its result over the start value.
    const double C0_start = s->params.C[0].actual;
    FitSteps{*s}.fit_step_Rrs(3);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].passes(), 7);
    EXPECT_EQ(s->run.fit_iterations, 11);  // counted on top of what the inversion spent
    // The simplex moved C[0] (every residual equal, so each reflection is taken)
    // and the result came back into the actual values.
    EXPECT_NE(s->params.C[0].actual, C0_start);
    // Parameter 1 appears both as C[0] in params and as c[1] in par; after the step the two must
    // agree exactly.
    EXPECT_EQ(s->params.C[0].actual, s->par.c[1]);
    // The measured values came from plot slot 1.
    for (int k : {1, 300, 651}) EXPECT_EQ(s->fit.fit_pairs[k].meas, s->curves[1]->y[k]);
}

TEST(FitSteps, RadianceStepCaptionsReflectedRadianceAboveWater) {
    for (bool above : {true, false}) {
        auto s = fit_state();
        s->mode.fl_above = above;
        // A marker text: below water it must survive the step, which shows that the caption is
        // left alone there and not merely set to something else.
        s->spectra.spec_Lr->ParText = "old";
        s->fit_tuning.MaxIter[2] = 2;
        std::vector<StepTrace> traces;
        install_recorder(*s, traces);
        FitSteps{*s}.fit_step_Lu(2);
        EXPECT_EQ(s->spectra.spec_Lr->ParText,
                  above ? "Radiance reflected at the water surface (mW m^-2 nm^-1 sr^-1)" : "old");
    }
}

// The reflectance steps recompute the particle backscattering of type II on
// every channel from the start value of n before fitting.
TEST(FitSteps, ReflectanceStepsRefreshParticleBackscattering) {
    auto s = fit_state();
    s->params.n.fit = 1;
    s->params.n.actual = -2;
    s->model_options.Lambda_S = 500;
    // Clearing the spectrum first ensures that the values checked below were written by the step.
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_bb_Mie->y[k] = 0;
    s->fit_tuning.MaxIter[2] = 2;
    std::vector<StepTrace> traces;
    install_recorder(*s, traces);
    FitSteps{*s}.fit_step_R(2);  // n is not selected in step 2
    for (int k : {1, 201, 651}) {
        const double lambda = s->spectra.spec_lambda->y[k];
        // The expected value is bbMie * (lambda / Lambda_S)^n with n = -2. At channel 201, which
        // lies at 500 nm, the ratio is 1 and the result is bbMie itself.
        EXPECT_NEAR(s->spectra.spec_bb_Mie->y[k], s->model_options.bbMie * std::pow(lambda / 500, -2.0), 1e-15) << k;
    }
}

}  // namespace
// A step takes the kept backscattering of particles type II again only
// where all its inputs are the same: after a change of any one of them it
// is what a State that never kept it computes, to the bit, and it is
// written again over whatever stands in the spectrum.
TEST(FitSteps, KeptMieBackscatteringFollowsEveryInput) {
    // A named edit of one input, applied alike to both states. The name appears in the failure
    // messages.
    struct Change {
        const char* name;
        std::function<void(State&)> apply;
    };
    // The first entry changes nothing and so covers reuse; the others each alter a single input.
    // The lambda entry shifts one channel inside the grid, so comparing only the ends or the
    // length of the wavelength axis would miss it.
    const std::vector<Change> changes{
        {"nothing", [](State&) {}},
        {"n", [](State& s) { s.par.c[p_n] += 0.3; }},
        {"Lambda_S", [](State& s) { s.model_options.Lambda_S += 20; }},
        {"bbMie", [](State& s) { s.model_options.bbMie *= 1.5; }},
        {"lambda", [](State& s) { s.spectra.spec_lambda->y[200] += 0.25; }},
        {"grid", [](State& s) { s.run.N_channels -= 3; }},
    };
    for (const Change& change : changes) {
        auto kept = fit_state();
        auto fresh = fit_state();
        // Only this state computes before the change, so it alone has a kept result that could be
        // out of date. The other one computes for the first time after the change and serves as
        // the reference.
        refresh_Mie_backscattering(*kept);
        change.apply(*kept);
        change.apply(*fresh);
        // Backscattering cannot be negative, so a channel left at -1 reveals that the second call
        // did not write it. This matters most for the unchanged case, where a reused result still
        // has to be put back into the spectrum.
        for (int k = 1; k <= max_channels; ++k) kept->spectra.spec_bb_Mie->y[k] = fresh->spectra.spec_bb_Mie->y[k] = -1;
        refresh_Mie_backscattering(*kept);
        refresh_Mie_backscattering(*fresh);
        for (int k = 1; k <= kept->run.N_channels; ++k) {
            const double a = kept->spectra.spec_bb_Mie->y[k], b = fresh->spectra.spec_bb_Mie->y[k];
            // Rules out that both states agree merely because neither wrote the channel and both
            // still hold -1.
            ASSERT_GT(b, 0) << change.name << ", channel " << k;
            // Compares the bytes of the two doubles, with no tolerance, so that even a difference
            // in the last bit between a reused and a newly computed value fails.
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << change.name << ", channel " << k << ": " << a << " vs " << b;
        }
    }
}

}  // namespace tavo
