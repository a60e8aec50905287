#include "fit/estimates_shallow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/channels.h"
#include "fit/fit_ranges.h"
#include "fit/per_channel.h"
#include "plan_fixture.h"

namespace tavo {
namespace {

using test::fit_state;

constexpr double pi = 3.141592653589793;

double cos_w(double deg) {
    return std::cos(std::asin(std::sin(deg * pi / 180) / 1.33));
}

// Measured irradiance at depth z0 below the surface, made from the model's
// direct irradiance at depth 0 attenuated with exp(-Kd z0): the estimate
// recovers 1.2 cos(theta_w) z0 (its empirical path factor).
TEST(EstimateZ, DepthFromTheRatioOfTwoBands) {
    auto s = fit_state();
    s->mode.fl_above = false;
    PerChannelModel m{*s};
    const double theta = 30 * pi / 180;
    const double M = m.calc_M_k(theta);
    const double cos_t = std::cos(theta);
    const double M_oz = 1.0035 / std::sqrt(cos_t * cos_t + 0.007);
    auto Edd0 = [&](int k) {
        const double tau = m.calc_tau_a_k(k);
        return m.calc_Edd_k(k, cos_t, m.calc_T_r_k(M, s->session.P, k), m.calc_T_aa_k(tau, M),
                            m.calc_T_as_k(tau, M), m.calc_T_oz_k(M_oz, 0.38, k),
                            m.calc_T_o2_k(M * s->session.P / 1013.25, k), m.calc_T_wv_k(2.5, M, k),
                            m.calc_Kd_k(k), 0, 0);
    };
    struct Case {
        double z0;
        double expected;
    };
    // Depth 0: equal ratios give L = 0 and the floor 0.1 m; a measurement that
    // would put the sensor above the surface also gives 0.1 m.
    for (const Case c : {Case{2, 1.2 * cos_w(30) * 2}, Case{0, 0.1}, Case{-1, 0.1}}) {
        for (int k = 1; k <= s->run.N_channels; ++k)
            s->curves[1]->y[k] = 3 * Edd0(k) * std::exp(-m.calc_Kd_k(k) * c.z0);
        ShallowEstimates{*s}.estimate_z();
        // The band means of Kd stand for each channel's Kd: 1 % off at most.
        EXPECT_NEAR(s->params.z.actual, c.expected, 0.01 * c.expected) << c.z0;
    }
}

struct ZBCase {
    uint8_t type;
    double zB;
};

// A measurement made from the shallow-water form that the estimate inverts
// gives back its depth; a measurement equal to deep water gives anzB_min.
TEST(EstimateZB, DepthAtOneChannel) {
    for (const ZBCase c : {ZBCase{2, 4}, ZBCase{2, 0.7}, ZBCase{3, 4}, ZBCase{3, 12}}) {
        auto s = fit_state();
        s->mode.spec_type = c.type;
        s->run.curve_index = 1;
        PerChannelModel m{*s};
        const int k = 201;
        double Rd, RB, A1, A2, K;
        if (c.type == 2) {
            Rd = m.calc_Rrs_deep_k(k);
            RB = m.calc_R_bottom_L_k(k);
            A1 = s->session.A1_Rrs;
            A2 = s->session.A2_Rrs;
            K = m.calc_Kd_k(k) * (1 + 1 / cos_w(s->par.c[28]));
        } else {
            Rd = m.calc_R_deep_k(k);
            RB = m.calc_R_bottom_k(k);
            A1 = s->session.A1_R;
            A2 = s->session.A2_R;
            K = 2 * m.calc_Kd_k(k);
        }
        const double e = std::exp(-K * c.zB);
        s->curves[1]->y[k] = Rd * (1 - A1 * e) + A2 * RB * e;
        EXPECT_NEAR(ShallowEstimates{*s}.estimate_zB_k(k), c.zB, 1e-9 * c.zB) << int(c.type);
        s->curves[1]->y[k] = Rd;
        s->fit_tuning.anzB_min = 0.25;
        EXPECT_EQ(ShallowEstimates{*s}.estimate_zB_k(k), 0.25) << int(c.type);
    }
    auto s = fit_state();
    s->mode.spec_type = 5;
    EXPECT_EQ(ShallowEstimates{*s}.estimate_zB_k(201), 0);
}

// Writes measured Rrs values at channels k1.. that imply the given depths.
void measurement_for_depths(State& s, int k1, const std::vector<double>& depths) {
    PerChannelModel m{s};
    for (std::size_t i = 0; i < depths.size(); ++i) {
        const int k = k1 + static_cast<int>(i);
        const double Rd = m.calc_Rrs_deep_k(k), RB = m.calc_R_bottom_L_k(k);
        const double K = m.calc_Kd_k(k) * (1 + 1 / cos_w(s.par.c[28]));
        const double e = std::exp(-K * depths[i]);
        s.curves[1]->y[k] = Rd * (1 - s.session.A1_Rrs * e) + s.session.A2_Rrs * RB * e;
    }
}

TEST(EstimateZB, MeanDepthOverABand) {
    struct Case {
        std::vector<double> depths;
        double anzB_min, zB_max, expected;
    };
    const Case cases[] = {
        {{3, -1, 5}, 0.1, 50, 11.0 / 3},  // the negative estimate repeats the one before
        {{-1, -2, 6}, 0.1, 50, 2.0},      // no non-negative estimate before: 0
        {{0.2, 0.3, 0.1}, 0.5, 50, 0.5},  // raised to anzB_min
        {{30, 40, 20}, 0.1, 25, 25},      // lowered to zB.max
    };
    for (const Case& c : cases) {
        auto s = fit_state();
        s->mode.spec_type = 2;
        s->fit_tuning.anzB_min = c.anzB_min;
        s->params.zB.max = c.zB_max;
        measurement_for_depths(*s, 201, c.depths);
        ShallowEstimates{*s}.estimate_zB(1, 201, 203);
        EXPECT_NEAR(s->params.zB.actual, c.expected, 1e-6) << c.depths[0];
        EXPECT_EQ(s->par.c[26], s->params.zB.actual);
    }
    // A band without channels gives the lower limit.
    auto s = fit_state();
    s->mode.spec_type = 2;
    ShallowEstimates{*s}.estimate_zB(1, 203, 201);
    EXPECT_EQ(s->params.zB.actual, s->fit_tuning.anzB_min);
}

TEST(EstimateZB, ConcentrationConsistentWithTheBottom) {
    struct Case {
        double zB_max;  // the depth at which the bottom counts as no longer seen
        double anX_min;
        double expected;
    };
    const Case cases[] = {
        // The depth implied at every concentration lies below zB.max: the scan
        // runs past C_X.max and the start value 2.5 stays, whatever anX_min says.
        {1e9, 0.1, 2.5},
        {1e9, 6, 2.5},
        // Every depth reaches zB.max: the scan stops at its first value 3 and
        // (3 + 0.5 - 1) / 2 = 1.25 is kept, raised to anX_min when that is larger.
        {-1e9, 0.1, 1.25},
        {-1e9, 6, 6},
    };
    for (const Case c : cases) {
        auto s = fit_state();
        s->mode.spec_type = 2;
        s->params.C_X.min = 3;
        s->params.C_X.max = 10;
        s->params.C_X.actual = 2.5;
        s->par.c[7] = 2.5;
        s->params.zB.max = c.zB_max;
        s->fit_tuning.anX_min = c.anX_min;
        measurement_for_depths(*s, 201, {3, 3, 3});
        ShallowEstimates{*s}.estimate_zB(0, 201, 203);
        EXPECT_EQ(s->params.C_X.actual, c.expected) << c.zB_max << " " << c.anX_min;
        EXPECT_EQ(s->par.c[7], c.expected) << c.zB_max << " " << c.anX_min;
    }
}

// On a spectrum of the shallow-water model the implied depth stays a few
// metres at every concentration of the scan, far from a bound of 100 m: the
// start value of C_X must come out, not half the upper bound of C_X.
TEST(EstimateZB, ConcentrationScanOfAModelSpectrumKeepsTheStart) {
    for (double C_X_start : {0.5, 4.0}) {
        auto s = fit_state();
        s->mode.spec_type = 2;
        s->mode.fl_shallow = true;
        s->mode.fl_above = false;
        s->params.C_X.min = 0;
        s->params.C_X.max = 1000;
        s->params.zB.max = 100;
        s->params.zB.fw = 4;
        s->par.c[26] = 4;
        s->run.curve_index = 1;
        for (int k = 1; k <= s->run.N_channels; ++k)
            s->curves[1]->y[k] = PerChannelModel{*s}.calc_Rrs_below_k(k);
        s->params.C_X.actual = C_X_start;
        s->par.c[7] = C_X_start;
        const int k1 = nearest_channel(*s, 600), k2 = nearest_channel(*s, 700);
        ShallowEstimates{*s}.estimate_zB(0, k1, k2);
        EXPECT_EQ(s->params.C_X.actual, C_X_start);
        EXPECT_EQ(s->par.c[7], C_X_start);
    }
}

TEST(EstimateCX, MeasurementOfTheSlotOnEveryRoadAndLimits) {
    auto s = fit_state();
    s->mode.spec_type = 2;
    s->run.curve_index = 1;
    s->mode.fl_shallow = true;
    s->params.C_X.max = 1e6;
    s->fit_tuning.anX_min = -1e6;
    const int k = nearest_channel(*s, s->fit_tuning.LambdaLfsh);
    s->curves[1]->y[k] = 0.004;
    ShallowEstimates{*s}.estimate_C_X();
    const double from_slot = s->params.C_X.actual;
    EXPECT_TRUE(std::isfinite(from_slot));
    EXPECT_EQ(s->par.c[7], from_slot);
    // In an inversion of files too the measurement is the spectrum being
    // fitted, not spec_meas, which holds the measurement the settings name.
    s->spectra.spec_meas->y[k] = 0.5;
    s->batch.fl_read_file = true;
    s->batch.fl_batch = true;
    ShallowEstimates{*s}.estimate_C_X();
    EXPECT_EQ(s->params.C_X.actual, from_slot);
    s->curves[1]->y[k] = 0.5;
    ShallowEstimates{*s}.estimate_C_X();
    EXPECT_NE(s->params.C_X.actual, from_slot);
    s->curves[1]->y[k] = 0.004;
    // Limits: anX_min when not exceeded, C_X.max when reached.
    s->fit_tuning.anX_min = from_slot + 1;
    s->batch.fl_batch = true;
    ShallowEstimates{*s}.estimate_C_X();
    EXPECT_EQ(s->params.C_X.actual, from_slot + 1);
    s->fit_tuning.anX_min = -1e6;
    s->params.C_X.max = from_slot - 0.01;
    ShallowEstimates{*s}.estimate_C_X();
    EXPECT_EQ(s->params.C_X.actual, from_slot - 0.01);
}

// The absorption iteration steps by da / i away from the side the model is on:
// a measurement far below every model value raises a, one far above lowers it.
TEST(IterateEstimate, StepsShrinkAndStartIsNeverReturned) {
    struct Case {
        int max_iter;
        double m;
        double expected;
    };
    const double a0 = 5, da = 1;
    const Case cases[] = {
        {1, 1e-20, a0 + da},
        {1, 1e3, a0 - da},
        {2, 1e-20, a0 + da + da / 2},
        {3, 1e3, a0 - da - da / 2 - da / 3},
    };
    for (const Case& c : cases) {
        for (uint8_t type : {2, 3}) {
            auto s = fit_state();
            s->mode.spec_type = type;
            s->mode.fl_shallow = true;
            s->fit_tuning.MaxItersh[1] = c.max_iter;
            EXPECT_DOUBLE_EQ(ShallowEstimates{*s}.iterate_estimate_k(a0, da, c.m, 201), c.expected)
                << c.max_iter << " " << c.m << " type " << int(type);
        }
    }
}

TEST(PrefitC0CY, EmptySelectionStillCountsPassesAndRestoresTheModel) {
    auto s = fit_state();
    s->mode.spec_type = 2;
    s->mode.fl_shallow = true;
    s->fit_tuning.MaxIter[1] = 7;
    s->fit_tuning.MaxItersh[1] = 3;
    s->fit_tuning.fitsh_min[1] = 400;
    s->fit_tuning.fitsh_dL[1] = 5;
    s->run.fit_iterations = 2;
    int calls = 0;
    s->fit.model_function = [&calls](int) { return ++calls, 0.0; };
    for (int k = 1; k <= max_channels; ++k) s->curves[1]->y[k] = 0.01;
    ShallowEstimates{*s}.prefit_C0_CY();
    EXPECT_EQ(s->run.fit_iterations, 9);
    EXPECT_EQ(s->run.fit_step, 1);
    EXPECT_EQ(s->run.fit_channel_step, 5);
    EXPECT_EQ(calls, 0);  // the absorption model was fitted, not the reflectance
    s->fit.model_function(1);
    EXPECT_EQ(calls, 1);
}

TEST(PrefitC0CY, ResultsRaisedToTheirLowerLimits) {
    auto s = fit_state();
    s->mode.spec_type = 2;
    s->mode.fl_shallow = true;
    s->params.C[0].fit = 1;
    s->params.C_Y.fit = 1;
    s->fit_tuning.MaxIter[1] = 20;
    s->fit_tuning.MaxItersh[1] = 5;
    // A measurement brighter than any water, iterated from an absorption of 0:
    // the implied absorption lies below that of pure water, so the fit drives
    // both concentrations to their lower bounds 0, and the limits raise them.
    for (int k = 1; k <= max_channels; ++k) s->curves[1]->y[k] = 1;
    s->fit_tuning.anCY_a0 = 0;
    s->fit_tuning.anC0_min = 0.7;
    s->fit_tuning.anCY_min = 0.3;
    ShallowEstimates{*s}.prefit_C0_CY();
    EXPECT_EQ(s->params.C[0].actual, 0.7);
    EXPECT_EQ(s->params.C_Y.actual, 0.3);
    // A measurement darker than any water implies strong absorption: the upper bounds hold.
    for (int k = 1; k <= max_channels; ++k) s->curves[1]->y[k] = 1e-9;
    s->fit_tuning.anCY_a0 = 5;
    s->params.C[0].max = 3;
    s->params.C_Y.max = 0.9;
    ShallowEstimates{*s}.prefit_C0_CY();
    EXPECT_EQ(s->params.C[0].actual, 3);
    EXPECT_EQ(s->params.C_Y.actual, 0.9);
}

// The conversion of an above-water measurement undoes the model's way up
// through the surface: the below-surface reflectance of the per-channel model
// comes back from its above-water value, for each above-water form, with and
// without wavelength-dependent surface reflection and a non-water fraction.
TEST(RrsBelowFromAbove, InvertsTheAboveWaterModel) {
    struct Case {
        const char* name;
        uint8_t Model_R_rsA;
        bool wv_surf, use_R;
        double f_nw;
    };
    const Case cases[] = {
        {"rrs form", 0, false, false, 0},
        {"rrs form, sky reflection by wavelength", 0, true, false, 0},
        {"rrs form, non-water area", 0, true, false, 0.2},
        {"rrs and R form", 2, true, false, 0},
        {"rrs and measured R form", 5, true, true, 0.1},
    };
    for (const Case& c : cases) {
        for (bool shallow : {false, true}) {
            auto s = fit_state();
            s->mode.spec_type = 2;
            s->mode.fl_above = true;
            s->mode.fl_shallow = shallow;
            s->model_options.Model_R_rsA = c.Model_R_rsA;
            s->model_options.fl_wv_Surf_inv = c.wv_surf;
            s->model_options.fl_use_R = c.use_R;
            for (int k = 1; k <= max_channels; ++k) s->spectra.spec_R->y[k] = 0.02 + 1e-5 * k;
            s->par.c[50] = c.f_nw;
            PerChannelModel m{*s};
            for (int k : {51, 201, 351, 501}) {
                const double above = m.calc_Rrs_above_k(k);
                const double below = m.calc_Rrs_below_k(k);
                ASSERT_GT(std::fabs(above / below - 1), 0.05) << c.name;  // the surface matters
                EXPECT_NEAR(ShallowEstimates{*s}.Rrs_below_from_above_k(above, k), below,
                            1e-12 * below)
                    << c.name << (shallow ? ", shallow" : ", deep") << ", channel " << k;
            }
        }
    }
}

// The form from R alone holds no below-surface reflectance of its own: the
// conversion gives the R/Q that the form was made from.
TEST(RrsBelowFromAbove, FormFromRGivesROverQ) {
    auto s = fit_state();
    s->mode.spec_type = 2;
    s->mode.fl_above = true;
    s->model_options.Model_R_rsA = 1;
    s->model_options.fl_use_R = true;
    for (int k = 1; k <= max_channels; ++k) s->spectra.spec_R->y[k] = 0.03;
    PerChannelModel m{*s};
    const int k = 201;
    EXPECT_NEAR(ShallowEstimates{*s}.Rrs_below_from_above_k(m.calc_Rrs_above_k(k), k),
                0.03 / s->par.c[13], 1e-15);
}

TEST(EstimateFA, EqualStartForTheFittedFractions) {
    auto s = fit_state();
    for (int i = 0; i < 6; ++i) s->params.fA[i].actual = 0.1 * i;
    s->params.fA[1].fit = 1;
    s->params.fA[4].fit = 1;
    s->params.fA[5].fit = 1;
    ShallowEstimates{*s}.estimate_fA();
    const double expected[] = {0, 1.0 / 3, 0.2, 0.3 * 1, 1.0 / 3, 1.0 / 3};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(s->params.fA[i].actual, expected[i], 1e-15) << i;
    auto none = fit_state();
    none->params.fA[2].actual = 0.4;
    ShallowEstimates{*none}.estimate_fA();
    EXPECT_EQ(none->params.fA[2].actual, 0.4);
}

}  // namespace
}  // namespace tavo
