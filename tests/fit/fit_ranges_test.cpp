// Fit intervals as channel ranges, the fit record and the model selection.

#include "fit/fit_ranges.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fit/per_channel.h"
#include "fit/simplex.h"

namespace tavo {
namespace {

// A grid of 401 channels at 400..800 nm; entries above N_channels are 0 nm.
std::unique_ptr<State> grid_state() {
    auto s = std::make_unique<State>();
    s->run.N_channels = 401;
    // Channels count from 1, so on this grid a channel is its wavelength minus 399: 400 nm is
    // channel 1 and 800 nm is channel 401.
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_lambda->y[k] = k <= 401 ? 399 + k : 0;
    return s;
}

TEST(FitRanges, ChannelsOfTheFourSteps) {
    auto s = grid_state();
    // Element 0 is filler, because the steps count from 1. Step 2 starts between two channels:
    // 700.4 nm lies between channel 301 (700 nm) and channel 302 (701 nm), and 301 is expected.
    s->fit_tuning.fit_min = {0, 450, 700.4, 300, 600};
    s->fit_tuning.fit_max = {0, 650, 900, 420, 500};
    FitSetup{*s}.set_fit_ranges();
    // 450 - 399 = 51 and 650 - 399 = 251.
    EXPECT_EQ(s->fit.fit_ch_min[1], 51);
    EXPECT_EQ(s->fit.fit_ch_max[1], 251);
    // Above the grid: the last channel of the grid.
    EXPECT_EQ(s->fit.fit_ch_min[2], 301);
    EXPECT_EQ(s->fit.fit_ch_max[2], 401);
    // Below the grid: the first channel.
    EXPECT_EQ(s->fit.fit_ch_min[3], 1);
    EXPECT_EQ(s->fit.fit_ch_max[3], 21);
    // A reversed interval keeps its order.
    EXPECT_EQ(s->fit.fit_ch_min[4], 201);
    // 600 nm gives 201 and 500 nm gives 101, so the minimum stays above the maximum instead of
    // being swapped.
    EXPECT_EQ(s->fit.fit_ch_max[4], 101);
    EXPECT_EQ(s->run.fit_first, 1);
    EXPECT_EQ(s->run.fit_last, 401);
}

TEST(FitRanges, FixedOverallRangeOnAWiderGrid) {
    // This test needs a grid that reaches beyond 400..800 nm on both sides, which grid_state()
    // does not offer. Here channel 1 is 300 nm and channel 651 is 950 nm.
    auto s = std::make_unique<State>();
    s->run.N_channels = 651;
    for (int k = 1; k <= 651; ++k) s->spectra.spec_lambda->y[k] = 299 + k;
    // If these limits were used, the range would be channels 51 to 601, so the expected 101 and
    // 501 tell the two apart.
    s->run.fit_lambda_min = 350;
    s->run.fit_lambda_max = 900;
    FitSetup{*s}.set_fit_ranges();
    EXPECT_EQ(s->run.fit_first, 101);  // 400 nm whatever fit_lambda_min says
    EXPECT_EQ(s->run.fit_last, 501);   // 800 nm
}

TEST(FitRecord, CopiesActualValuesBoundsAndFlags) {
    auto s = grid_state();
    for (int i = 1; i <= max_parameters; ++i) {
        Fitparameters& p = *s->params.by_number(i);
        // Each number gets its own value, minimum and maximum, so a record copied to the wrong
        // index shows up.
        p.actual = i + 0.5;
        p.min = -i;
        p.max = 10.0 * i;
        p.fit = i % 3 == 0 ? 1 : 0;
        // A marker that the way back from the fit record must leave alone; it is checked on f_nw
        // below.
        p.fw = -99;
    }
    // fA[0] to fA[5] have the numbers 30 to 35. The loop switched on 30 and 33; these four lines
    // leave exactly 31 and 34 on, which gives the expected nr_fA_fit of 2.
    s->params.fA[1].fit = 1;  // 31
    s->params.fA[4].fit = 1;  // 34
    s->params.fA[0].fit = 0;  // 30 (30 % 3 == 0)
    s->params.fA[3].fit = 0;  // 33
    // map and step_c are filled before the copy to show that all_fitpar_to_param() does not reset
    // them.
    s->par.map[p_C4] = p_C4;
    s->par.step_c[p_C4] = 0.7;
    FitSetup f{*s};
    f.all_fitpar_to_param();
    for (int i = 1; i <= max_parameters; ++i) {
        EXPECT_EQ(s->par.c[i], s->params.by_number(i)->actual) << i;
        EXPECT_EQ(s->par.cmin[i], -i) << i;
        EXPECT_EQ(s->par.cmax[i], 10.0 * i) << i;
        EXPECT_EQ(s->par.fit[i], s->params.by_number(i)->fit) << i;
    }
    EXPECT_EQ(s->par.c[p_sun], s->params.sun.actual);
    EXPECT_EQ(s->par.c[p_f_nw], s->params.f_nw.actual);
    EXPECT_EQ(s->run.nr_fA_fit, 2);
    EXPECT_EQ(s->par.map[p_C4], p_C4);
    EXPECT_EQ(s->par.step_c[p_C4], 0.7);

    // Now the opposite direction: new values that differ from every actual value set above, so a
    // record that was not written back is noticed.
    for (int i = 1; i <= max_parameters; ++i) s->par.c[i] = 100.0 + i;
    f.param_to_fitpar();
    EXPECT_EQ(s->params.C[0].actual, 101.0);
    EXPECT_EQ(s->params.fA[5].actual, 135.0);
    EXPECT_EQ(s->params.f_nw.actual, 150.0);
    EXPECT_EQ(s->params.f_nw.fw, -99.0);

    Fitparameters single;
    single.actual = 3.25;
    single.min = 1;
    single.max = 4;
    single.fit = 1;
    // The record passed here does not belong to s->params; the number alone decides where it
    // lands, and 12 is p_T_W.
    f.fitpar_to_param(12, single);
    EXPECT_EQ(s->par.c[p_T_W], 3.25);
    EXPECT_EQ(s->par.cmin[p_T_W], 1.0);
    EXPECT_EQ(s->par.cmax[p_T_W], 4.0);
    EXPECT_EQ(s->par.fit[p_T_W], 1);
    // 0 and 51 lie just outside the valid numbers 1 to 50. Both calls must return without changing
    // any value in c.
    const param before = s->par;
    f.fitpar_to_param(0, single);
    f.fitpar_to_param(51, single);
    EXPECT_EQ(s->par.c, before.c);
}

// Each case names the function that the selection must call; the functions
// give different values on the test state, so the value identifies the choice.
struct SelectionCase {
    int spec_type;
    bool above;
    bool brdf;
    // Takes the channel number and is called on a model built from the same State as the
    // selection.
    double (PerChannelModel::*expected)(int);
    const char* name;
};

TEST(ModelSelection, ByTypeAndViewingConfiguration) {
    const SelectionCase cases[] = {
        {0, true, true, &PerChannelModel::calc_Ed_k, "calc_Ed_k"},
        {1, true, true, &PerChannelModel::calc_Lu_above_k, "calc_Lu_above_k"},
        {1, false, true, &PerChannelModel::calc_Lu_below_k, "calc_Lu_below_k"},
        {2, true, true, &PerChannelModel::calc_Rrs_above_k, "calc_Rrs_above_k"},
        {2, false, true, &PerChannelModel::calc_Rrs_below_k, "calc_Rrs_below_k"},
        {3, true, true, &PerChannelModel::calc_R_k, "calc_R_k"},
        {4, true, true, &PerChannelModel::calc_R_surf_k, "calc_R_surf_k"},
        {5, true, true, &PerChannelModel::calc_a_k, "calc_a_k"},
        {6, true, true, &PerChannelModel::calc_Kd_k, "calc_Kd_k"},
        {7, true, true, &PerChannelModel::calc_R_bottom_L_k, "calc_R_bottom_L_k"},
        {7, true, false, &PerChannelModel::calc_R_bottom_k, "calc_R_bottom_k"},
    };
    for (const SelectionCase& c : cases) {
        // A new State for each case, so a function selected by an earlier case cannot pass for
        // this one.
        auto s = grid_state();
        s->fit_tuning.fl_use_Ed = false;
        s->model_options.fl_wv_Surf_inv = false;
        for (int k = 1; k <= 401; ++k) {
            s->spectra.spec_E0->y[k] = 1500;
            s->spectra.spec_aW->y[k] = 0.01 + 0.001 * k;
            s->spectra.spec_bbW->y[k] = 0.002;
            s->spectra.spec_albedo[0]->y[k] = 0.2;
        }
        s->par.c[p_fA0] = 0.7;
        s->par.c[p_sun] = 30;
        s->par.c[p_view] = 10;
        s->par.c[p_Q] = 4;
        s->par.c[p_rho_L] = 0.02;
        s->par.c[p_f_dd] = s->par.c[p_f_ds] = 1;
        s->par.c[p_f] = 0.33;
        s->model_options.BRDF[0] = 0.3;
        s->mode.spec_type = static_cast<uint8_t>(c.spec_type);
        s->mode.fl_above = c.above;
        s->model_options.fl_bottom_BRDF = c.brdf;
        // The FitSetup is a temporary that is gone after this statement, so the stored function
        // must work without it.
        FitSetup{*s}.set_model_function();
        // ASSERT leaves the whole test, remaining cases included, because an empty function cannot
        // be called below.
        ASSERT_TRUE(static_cast<bool>(s->fit.model_function)) << c.name;
        const double selected = s->fit.model_function(100);
        // Exact equality is intended: both calls compute the same channel from the same State, so
        // the first must not alter the inputs of the second.
        const double direct = (PerChannelModel{*s}.*c.expected)(100);
        EXPECT_EQ(selected, direct) << c.name;
        // Changing the configuration afterwards does not change the selection.
        s->mode.fl_above = !c.above;
        s->model_options.fl_bottom_BRDF = !c.brdf;
        // A function that read the flags only when called would switch here: type 1 selected above
        // water would return the value of calc_Lu_below_k.
        EXPECT_EQ(s->fit.model_function(100), direct) << c.name;
    }
}

TEST(ModelSelection, TypeWithoutPerChannelModelKeepsTheSelection) {
    auto s = grid_state();
    s->fit.model_function = [](int k) { return 10.0 * k; };
    for (uint8_t t : {uint8_t{10}, uint8_t{255}}) {
        s->mode.spec_type = t;
        FitSetup{*s}.set_model_function();
        // int(t) prints the type as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(s->fit.model_function(3), 30.0) << int(t);
    }
}

// The model of the spectrum type fills the absorption and backscattering
// spectra; their captions are set by every residual and by every call
// outside a residual, whatever was done to them in between.
TEST(ModelSelection, CaptionsOfTheModelSpectraAfterEveryEvaluation) {
    auto s = grid_state();
    for (int k = 1; k <= 401; ++k) {
        s->spectra.spec_aW->y[k] = 0.01 + 0.001 * k;
        s->spectra.spec_bbW->y[k] = 0.002;
        s->spectra.spec_weight->y[k] = 1;
        s->fit.fit_pairs[k].meas = 0.01;
    }
    s->par.c[p_sun] = 30;
    s->par.c[p_f] = 0.33;
    s->mode.spec_type = type_R;
    s->mode.fl_shallow = false;
    s->run.fit_step = 1;
    // The interval of step 1 is set directly, without set_fit_ranges(), and spans the whole grid.
    s->fit.fit_ch_min[1] = 1;
    s->fit.fit_ch_max[1] = 401;
    FitSetup{*s}.set_model_function();
    Simplex simplex{*s};
    Vertex v{};
    // Rounds 1 and 2 evaluate through the residual, round 3 calls the model function directly. The
    // second residual matters: captions set only on the first evaluation would pass round 1 and
    // fail round 2.
    for (int round = 1; round <= 3; ++round) {
        // Damaged anew in each round, in three ways: a wrong caption, an empty caption and a
        // cleared flag.
        s->spectra.spec_aPh_calc->ParText = "other";
        s->spectra.spec_bb_calc->ParText.clear();
        s->spectra.spec_bb_calc->sim = false;
        if (round < 3)
            simplex.calc_residual(v);
        else
            s->fit.model_function(100);
        EXPECT_EQ(s->spectra.spec_aPh_calc->ParText, "Phytoplankton absorption (1/m)") << round;
        EXPECT_EQ(s->spectra.spec_bb_calc->ParText, "Backscattering of water + constituents (1/m)") << round;
        EXPECT_TRUE(s->spectra.spec_bb_calc->sim) << round;
    }
}

}  // namespace
}  // namespace tavo
