/*
 * Checks that a bottom reflectance put into a synthetic shallow-water Rrs comes back from the
 * measured curve. Each test starts from a fresh state, writes curves[1] from the per-channel
 * model's own terms or as a plain value, and asks for the reflectance at one channel. The last
 * test drives the same calculation through the fit plan and checks that the parameters keep their
 * values.
 */
#include "fit/bottom_from_measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fit/fit_plan.h"
#include "fit/fit_ranges.h"
#include "fit/per_channel.h"
#include "plan_fixture.h"

namespace tavo {
namespace {

using test::fit_state;

std::unique_ptr<State> bottom_state() {
    auto s = fit_state();
    s->mode.spec_type = type_test;
    s->mode.fl_above = false;
    s->params.z.actual = 0.5;
    s->params.zB.actual = 3;
    s->session.dz_Ed = 0.1;
    s->session.dz_Lu = 0.2;
    return s;
}

// The shallow-water form Rrs = Rd (1 - A1 eW) + RB eB at one channel.
struct Parts {
    double Rd, eW, eB;
};
Parts parts(State& s, int k) {
    PerChannelModel m{s};
    const double Rd = m.calc_Rrs_deep_k(k);
    const double Kd = m.calc_Kd_k(k);
    const double KuW = m.calc_KuW_L_k(k), KuB = m.calc_KuB_L_k(k);
    // Bottom depth less sensor depth less dz_Ed or dz_Lu: 2.4 along Kd and 2.3 along the upwelling
    // attenuations. The numbers repeat those of bottom_state, so change both places together.
    const double HE = 3 - 0.5 - 0.1, HL = 3 - 0.5 - 0.2;
    return {Rd, std::exp(-Kd * HE - KuW * HL), s.session.A2_Rrs * std::exp(-Kd * HE - KuB * HL)};
}

TEST(BottomFromMeasurement, ReflectanceImpliedByTheMeasurement) {
    struct Case {
        double RB;  // bottom reflectance put into the measurement
        double expected;
    };
    // The last two cases lie outside 0 to 1 and must come back limited: 1.7 as 1 and -0.4 as 0.
    const Case cases[] = {{0.2, 0.2}, {0, 0}, {1.7, 1}, {-0.4, 0}};
    for (const Case c : cases) {
        auto s = bottom_state();
        const int k = 201;
        const Parts p = parts(*s, k);
        s->curves[1]->y[k] = p.Rd * (1 - s->session.A1_Rrs * p.eW) + c.RB * p.eB;
        EXPECT_NEAR(BottomFromMeasurement{*s}.calc_R_bottom_meas_k(k), c.expected, 1e-12) << c.RB;
    }
}

// The upwelling attenuation reads omega_b of its own channel: a value left by
// another channel must not change the result.
TEST(BottomFromMeasurement, DoesNotReadOmegaOfAnotherChannel) {
    auto s = bottom_state();
    const int k = 150;
    const Parts p = parts(*s, k);
    s->curves[1]->y[k] = p.Rd * (1 - s->session.A1_Rrs * p.eW) + 0.3 * p.eB;
    // Channel k is overwritten too, after the measurement was built, so the result holds only if
    // omega_b is worked out again for k.
    for (int j = 1; j <= max_channels; ++j) s->spectra.spec_omega_b->y[j] = 0.9;
    EXPECT_NEAR(BottomFromMeasurement{*s}.calc_R_bottom_meas_k(k), 0.3, 1e-12);
}

TEST(BottomFromMeasurement, NeverNaN) {
    auto s = bottom_state();
    const int k = 300;
    s->curves[1]->y[k] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(BottomFromMeasurement{*s}.calc_R_bottom_meas_k(k), 0);
    // A sensor far below the bottom would overflow the exponentials.
    s->curves[1]->y[k] = 0.01;
    // The path becomes 3 - 5000 - 0.1 = -4997.1, which turns decay into growth; only the range of
    // the result is checked.
    s->params.z.actual = 5000;
    const double r = BottomFromMeasurement{*s}.calc_R_bottom_meas_k(k);
    EXPECT_TRUE(r >= 0 && r <= 1) << r;
}

TEST(BottomFromMeasurement, InversionChangesNothing) {
    auto s = bottom_state();
    // Flagged as fitted so that a plan which did vary parameters would show up in the comparisons
    // below.
    for (int i : {1, 7, 26}) s->params.by_number(i)->fit = 1;
    s->fit_tuning.fit_dL[1] = 5;
    s->mode.fl_above = true;
    for (int k = 1; k <= max_channels; ++k) s->curves[1]->y[k] = 0.002;
    std::vector<double> before;
    for (int i = 1; i <= 50; ++i) before.push_back(s->params.by_number(i)->actual);
    FitSetup{*s}.set_model_function();
    s->run.fit_iterations = 0;
    FitPlan{*s}.run_fit_plan();
    EXPECT_FALSE(s->mode.fl_above);
    EXPECT_EQ(s->run.fit_iterations, 0);
    EXPECT_EQ(s->run.fit_step, 1);
    EXPECT_EQ(s->run.fit_channel_step, 5);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(s->params.by_number(i)->actual, before[i - 1]) << i;
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(s->par.map[i], 0) << i;
    // The measurement is the same at every channel, so this holds whichever channel pair 77
    // belongs to.
    EXPECT_EQ(s->fit.fit_pairs[77].meas, 0.002);
    // The model function of type 9 is the bottom reflectance.
    const double RB = BottomFromMeasurement{*s}.calc_R_bottom_meas_k(200);
    EXPECT_EQ(s->fit.model_function(200), RB);
}

}  // namespace
}  // namespace tavo
