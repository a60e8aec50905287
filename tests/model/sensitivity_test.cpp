/*
 * Checks relative_change and Sensitivity::calc_sensitivity against values worked out in the tests
 * themselves. For a sensitivity, reflectance_at computes one spectrum per C_Y value on its own
 * state, the test forms their relative change channel by channel, and the largest change between
 * 450 and 700 nm becomes the divisor. The result must match what the call wrote into y. The
 * remaining cases cover equal values, which give zeros, and spectrum types for which the call
 * changes nothing.
 */
#include "model/sensitivity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/reflectance.h"
#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;
using test::marker;

// The larger positive value is divided by the smaller, so a factor of two gives 1.0 in both
// directions. Negative inputs of larger magnitude than the guard are not clamped, which is why the
// last row can go below zero.
TEST(RelativeChange, NeverNegativeForPositiveValuesAndGuarded) {
    const struct {
        double t, r, expected;
    } cases[] = {
        {0.02, 0.01, 1.0},      // r <= t: t / r - 1
        {0.01, 0.02, 1.0},      // r > t: r / t - 1
        {0.01, 0.01, 0.0},
        {0.03, 0.01, 2.0},
        {0.0, 0.005, 0.005 / 1e-12 - 1},   // t below 1e-12 counts as 1e-12
        {0.0, 0.0, 0.0},                   // both vanish: t and r both 1e-12
        {0.004, 0.0, 0.004 / 1e-12 - 1},   // r = 0 below t: divisor 1e-12, no infinity
        {0.004, -1e-13, 0.004 / 1e-12 - 1},
        {-0.5, -1.0, -0.5},     // negative values: (-0.5) / (-1) - 1
    };
    for (const auto& c : cases) {
        const double v = relative_change(c.t, c.r);
        EXPECT_TRUE(std::isfinite(v)) << c.t << " " << c.r;
        EXPECT_DOUBLE_EQ(v, c.expected) << c.t << " " << c.r;
    }
}

// Reflectance of the spectrum type with C_Y at the given value, on a fresh state.
spektrum reflectance_at(uint8_t type, double c_y) {
    // The state dies with this function, so the spectrum is returned by value.
    auto s = demo_state();
    s->mode.spec_type = type;
    s->params.C_Y.fw = static_cast<float>(c_y);
    Reflectance model{*s};
    if (type == 2)
        model.calc_Rrs();
    else
        model.calc_R();
    return type == 2 ? s->spectra.spec_Rrs->y : s->spectra.spec_R->y;
}

TEST(CalcSensitivity, RelativeChangeNormalisedInTheRange) {
    for (uint8_t type : {2, 3}) {
        auto s = demo_state();
        s->mode.spec_type = type;
        s->batch.par_number = 25;
        Attr_spec& result = type == 2 ? *s->spectra.spec_Rrs : *s->spectra.spec_R;
        // The call uses this spectrum as working space, so recognisable contents are planted to
        // show that they come back.
        result.y.fill(0.125);
        result.ParText = "kept caption";
        result.sim = false;
        spektrum y;
        y.fill(marker);
        Sensitivity(*s).calc_sensitivity(y, 9, 0.1, 0.6, 450, 700);

        const spektrum t = reflectance_at(type, 0.1);
        const spektrum r = reflectance_at(type, 0.6);
        spektrum expected{};
        for (int k = 1; k <= s->run.N_channels; ++k) {
            const double tk = std::fabs(t[k]) < 1e-12 ? 1e-12 : t[k];
            expected[k] = r[k] <= tk ? tk / r[k] - 1 : r[k] / tk - 1;
        }
        // 450 and 700 nm are channels 151 and 401 of the 300..950 nm grid.
        double m = expected[151];
        for (int k = 151; k <= 401; ++k) m = std::max(m, expected[k]);
        // Dividing by m only makes sense if the spectra really differ within the range.
        ASSERT_GT(m, 1e-12);
        for (int k = 1; k <= s->run.N_channels; ++k)
            EXPECT_DOUBLE_EQ(y[k], expected[k] / m) << "type " << int(type) << " channel " << k;
        EXPECT_DOUBLE_EQ(*std::max_element(y.begin() + 151, y.begin() + 402), 1.0);
        for (int k = s->run.N_channels + 1; k <= max_channels; ++k) EXPECT_EQ(y[k], 0.0) << k;

        // The result spectrum and par_number are restored; C_Y stays at value2.
        EXPECT_EQ(result.y[1], 0.125);
        EXPECT_EQ(result.y[300], 0.125);
        EXPECT_EQ(result.ParText, "kept caption");
        EXPECT_FALSE(result.sim);
        EXPECT_EQ(s->batch.par_number, 25);
        EXPECT_EQ(s->params.C_Y.fw, static_cast<double>(0.6f));
    }
}

// Identical spectra have a maximum change of 0. Dividing by it would give NaN, which fails this
// comparison, so y must be plain zeros, also above N_channels.
TEST(CalcSensitivity, EqualValuesGiveZeros) {
    for (uint8_t type : {2, 3}) {
        auto s = demo_state();
        s->mode.spec_type = type;
        spektrum y;
        y.fill(marker);
        Sensitivity(*s).calc_sensitivity(y, 9, 0.3, 0.3, 400, 800);
        for (int k = 1; k <= max_channels; ++k) EXPECT_EQ(y[k], 0.0) << k;
    }
}

// Only types 2 and 3 are handled; for these others even y keeps its marker.
TEST(CalcSensitivity, OtherSpectrumTypesLeaveEverythingUnchanged) {
    for (uint8_t type : {0, 1, 4, 5, 6, 7, 8, 9, 10}) {
        auto s = demo_state();
        s->mode.spec_type = type;
        s->batch.par_number = 25;
        const double c_y = s->params.C_Y.fw;
        spektrum y;
        y.fill(marker);
        Sensitivity(*s).calc_sensitivity(y, 9, 0.1, 0.6, 400, 800);
        for (int k = 1; k <= max_channels; ++k) ASSERT_EQ(y[k], marker) << int(type);
        EXPECT_EQ(s->batch.par_number, 25);
        EXPECT_EQ(s->params.C_Y.fw, c_y);
    }
}

}  // namespace
}  // namespace tavo
