// Setting a parameter by its number, with the analytic spectra and
// reflection factors that depend on it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/analytic.h"

namespace tavo {
namespace {

// Each test case starts from its own State, so a value set for one parameter number cannot leak
// into the checks of the next.
std::unique_ptr<State> fresh() {
    return std::make_unique<State>();
}

TEST(SetParByNumber, NumberFortyIsTheNonWaterFraction) {
    // Pairs a number with a pointer to the record it must change, so one loop covers them all;
    // f_nw is reached by two numbers.
    struct Case {
        int number;
        Fitparameters ParameterRecords::*changed;
    };
    const Case cases[] = {{f_nw_batch_position, &ParameterRecords::f_nw},
                          {p_f_nw, &ParameterRecords::f_nw},
                          {p_C_Y, &ParameterRecords::C_Y},
                          {p_zB, &ParameterRecords::zB}};
    for (const Case& c : cases) {
        auto s = fresh();
        // 0.5 is exact in single and double precision, so the widened value can be compared with
        // EXPECT_EQ.
        set_par_by_number(*s, c.number, 0.5f);
        EXPECT_EQ((s->params.*c.changed).fw, 0.5) << c.number;
        EXPECT_EQ(s->params.delta_r.fw, 0) << c.number;
        EXPECT_EQ(s->batch.par_number, State().batch.par_number) << c.number;  // left to the caller
    }
    auto s = fresh();
    set_par_by_number(*s, p_C0, 0.1f);
    EXPECT_EQ(s->params.C[0].fw, static_cast<double>(0.1f));  // widened from single precision
    EXPECT_NE(s->params.C[0].fw, 0.1);
    EXPECT_NEAR(s->params.C[0].fw, 0.100000001490116, 1e-15);
}

TEST(SetParByNumber, NumbersOutsideTheTableChangeNothing) {
    // 0 and -3 lie below the table and 51 just past its last number, 50.
    for (int number : {0, -3, 51, 1000}) {
        auto s = fresh();
        // Cleared first, so that a call which raises the flag and returns early would be noticed.
        s->session.fl_fw = false;
        set_par_by_number(*s, number, 2.0f);
        for (int i = 1; i <= 50; ++i) EXPECT_EQ(s->params.by_number(i)->fw, 0) << number << " " << i;
        EXPECT_FALSE(s->session.fl_fw);
    }
}

// A grid of 400..800 nm in 1 nm steps.
std::unique_ptr<State> grid_state() {
    // Channels count from 1: channel 1 is 400 nm and channel 401 is 800 nm, and the fit range
    // spans them all.
    auto s = fresh();
    s->run.N_channels = 401;
    for (int k = 1; k <= 401; ++k) s->spectra.spec_lambda->y[k] = 399 + k;
    s->run.fit_first = 1;
    s->run.fit_last = 401;
    for (int k = 1; k <= 401; ++k) s->spectra.spec_E0->y[k] = 1;
    return s;
}

// Reference value worked out apart from the model: refraction angle by Snell's law, then the mean
// of the squared s and p amplitude ratios. For 40 degrees and 1.33, rs is about 0.206 and rp about
// 0.076, giving 0.024. An angle of 0 would divide 0 by 0.
double fresnel(double angle_deg, double n_W) {
    const double i = angle_deg * 3.14159265358979323846 / 180;
    const double t = std::asin(std::sin(i) / n_W);
    const double rs = std::sin(i - t) / std::sin(i + t);
    const double rp = std::tan(i - t) / std::tan(i + t);
    return 0.5 * (rs * rs + rp * rp);
}

TEST(SetParByNumber, SunAndViewingAngleSetFresnelReflection) {
    struct Case {
        int number;
        bool flag;
        Fitparameters ParameterRecords::*reflection;
    };
    // Each angle runs with its flag on and off; with the flag off, the 0.5 planted beforehand must
    // survive.
    const Case cases[] = {{p_sun, true, &ParameterRecords::rho_dd},
                          {p_sun, false, &ParameterRecords::rho_dd},
                          {p_view, true, &ParameterRecords::rho_L},
                          {p_view, false, &ParameterRecords::rho_L}};
    for (const Case& c : cases) {
        auto s = grid_state();
        s->session.fl_fresnel_sun = c.flag;
        s->mode.fl_fresnel_view = c.flag;
        (s->params.*c.reflection).fw = 0.5;
        set_par_by_number(*s, c.number, 40.0f);
        const double expected = c.flag ? fresnel(40, 1.33) : 0.5;
        EXPECT_NEAR((s->params.*c.reflection).fw, expected, 1e-12) << c.number << " " << c.flag;
    }
    EXPECT_NEAR(fresnel(40, 1.33), 0.0237, 0.0005);  // about 2.4 per cent at 40 degrees
}

TEST(SetParByNumber, RecomputesTheAnalyticSpectra) {
    auto s = grid_state();
    set_par_by_number(*s, p_S, 0.02f);
    const double S = static_cast<double>(0.02f);
    // S is the widened float, because the double 0.02 would miss the 1e-12 tolerance. At 400 nm
    // the value is exp(0.8), about 2.23.
    EXPECT_NEAR(s->spectra.spec_aY->y[1], std::exp(-S * (400 - 440)), 1e-12);
    EXPECT_NEAR(s->spectra.spec_aY->y[401], std::exp(-S * (800 - 440)), 1e-12);

    // An exponential is never negative, so a surviving -7 proves that the channel was not
    // rewritten.
    s->spectra.spec_aY->y[1] = -7;
    s->model_options.fl_Y_exp = false;
    set_par_by_number(*s, p_S, 0.01f);
    EXPECT_EQ(s->spectra.spec_aY->y[1], -7);  // no exponential model, no recomputation

    // The particle spectra use the forward value even when the edits show actual values.
    s->session.fl_fw = false;
    // The actual value differs from the forward one to tell them apart: at 400 nm exponent -1
    // gives 0.01 * 1.25 = 0.0125, while -2 would give 0.015625.
    s->params.n.actual = -2;
    set_par_by_number(*s, p_n, -1.0f);
    EXPECT_FALSE(s->session.fl_fw);
    EXPECT_NEAR(s->spectra.spec_bb_Mie->y[1], 0.01 * std::pow(400.0 / 500, -1), 1e-15);
    EXPECT_NEAR(s->spectra.spec_b_Mie->y[401], 0.3 * std::pow(800.0 / 500, -1), 1e-15);

    // With alpha 0 the aerosol shape is flat.
    s->spectra.spec_tM->y[100] = 5;
    set_par_by_number(*s, p_alpha, 0.0f);
    EXPECT_EQ(s->spectra.spec_tM->y[100], 1);
    // Planted again to show that setting beta recomputes the shape too; the result 1 shows that
    // beta does not scale it.
    s->spectra.spec_tM->y[100] = 5;
    set_par_by_number(*s, p_beta, 0.3f);
    EXPECT_EQ(s->spectra.spec_tM->y[100], 1);
    EXPECT_EQ(s->params.beta.fw, static_cast<double>(0.3f));
}

TEST(SetParByNumber, SettingABottomFractionNormalisesTheFractions) {
    auto s = fresh();
    // With bottom_fill at 1, fA[1] takes up what the fraction just set leaves over: 1 - 0.25 =
    // 0.75.
    s->forward.bottom_fill = 1;
    set_par_by_number(*s, p_fA0, 0.25f);
    EXPECT_EQ(s->params.fA[0].fw, 0.25);
    EXPECT_EQ(s->params.fA[1].fw, 0.75);
}

}  // namespace
}  // namespace tavo
