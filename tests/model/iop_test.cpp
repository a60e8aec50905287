/*
 * Checks the absorption, backscattering, scattering, omega_b and f spectra that InherentOptics
 * writes into a State against formulas worked out again by hand. Tests start from a fresh
 * demo_state(), change a few parameters or switches, run a calculation and read the result back
 * from s->spectra. InherentOptics keeps working on the State it was given, so results of one call
 * are still there for the next. The omega_b tests take a and bb from that State and so check the
 * quotient alone.
 */
#include "model/iop.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/conventions.h"
#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;

// Channels count from 1, so on the demo grid channel k lies at 299 + k nm. Both ends, 1 and 651,
// are included to catch loops that start or stop one channel off.
constexpr int probe_channels[] = {1, 141, 251, 376, 651};  // 300, 440, 550, 675, 950 nm

double constituents(const State& s, int k) {
    double a = 0;
    for (int i = 0; i < 6; ++i) a += s.params.C[i].fw * s.spectra.spec_aP[i]->y[k];
    return a + s.params.C_D.fw * s.spectra.spec_aD->y[k] + s.params.C_Y.fw * s.spectra.spec_aY->y[k];
}

TEST(InherentOptics, AbsorptionOfConstituentsAndWater) {
    auto s = demo_state();
    // demo_state() gives a non-zero concentration to class 0 alone. A second class, whose spectrum
    // is 1.3 times that of class 0, shows that the sum runs over the classes with the right
    // spectrum for each.
    s->params.C[3].fw = 1.5;
    test::mark_unused_channels(*s);
    InherentOptics iop{*s};
    iop.calc_a_constituents();
    EXPECT_EQ(s->spectra.spec_a->ParText, "Absorption of water constituents (m^-1)");
    for (int k : probe_channels) EXPECT_NEAR(s->spectra.spec_a->y[k], constituents(*s, k), 1e-15) << k;

    // spec_a already holds the constituents from the call before. The expected value counts them
    // once, so calc_a must start afresh and not add to what it finds.
    iop.calc_a();
    EXPECT_EQ(s->spectra.spec_a->ParText, "Absorption coefficient (m^-1)");
    EXPECT_TRUE(s->spectra.spec_a->sim);
    for (int k : probe_channels) {
        // T_W is 18, which gives the temperature term a factor of -2. At 675 nm it is about
        // -1.9e-7, small but far above the tolerance of 1e-14.
        const double expected =
            constituents(*s, k) + s->spectra.spec_aW->y[k] + (18.0 - 20.0) * s->spectra.spec_daW_dT->y[k];
        EXPECT_NEAR(s->spectra.spec_a->y[k], expected, 1e-14) << k;
    }
    EXPECT_TRUE(test::unused_channels_marked(*s, *s->spectra.spec_a));
}

TEST(InherentOptics, AbsorptionTypeWithoutWaterKeepsConstituentsCaption) {
    auto s = demo_state();
    s->mode.spec_type = type_a;
    s->model_options.fl_aW = false;
    InherentOptics{*s}.calc_a();
    EXPECT_EQ(s->spectra.spec_a->ParText, "Absorption of water constituents (m^-1)");
    EXPECT_NEAR(s->spectra.spec_a->y[251], constituents(*s, 251), 1e-15);
    // Pure water is included for type 5 with fl_aW, and for every other type.
    for (auto [type, aW] : {std::pair{5, true}, std::pair{2, false}}) {
        s->mode.spec_type = static_cast<uint8_t>(type);
        s->model_options.fl_aW = aW;
        InherentOptics{*s}.calc_a();
        EXPECT_EQ(s->spectra.spec_a->ParText, "Absorption coefficient (m^-1)");
        // Water absorbs 0.0565 per metre at 550 nm and the temperature term vanishes there, so a
        // margin of 0.05 proves that water was added.
        EXPECT_GT(s->spectra.spec_a->y[251], constituents(*s, 251) + 0.05);
    }
}

struct BackscatteringCase {
    bool linear;
    // When set, the concentration is C[0] and C_X is ignored: with C_X = 4 and C[0] = 2 the test
    // expects 2.
    bool CLisCP;
    double C_X;
    double C0;
    double expected_specific;  // specific backscattering of particles type I
    double expected_X;
};

TEST(InherentOptics, BackscatteringAndScatteringByParticleModel) {
    const BackscatteringCase cases[] = {
        {true, false, 1.0, 2.0, 0.0086, 1.0},
        {false, false, 4.0, 2.0, 0.0006 * std::pow(4.0, -0.37), 4.0},
        {false, true, 4.0, 2.0, 0.0006 * std::pow(2.0, -0.37), 2.0},
        {false, false, 0.0, 2.0, 0.0006, 0.0},      // X = 0: bbL_A alone
        {false, false, 1e-12, 2.0, 0.0006, 1e-12},  // X at the limit: bbL_A alone
    };
    for (const auto& c : cases) {
        auto s = demo_state();
        s->model_options.fl_bX_linear = c.linear;
        s->model_options.fl_CLisCP = c.CLisCP;
        s->params.C_X.fw = c.C_X;
        s->params.C[0].fw = c.C0;
        // The fixture leaves this spectrum at 1, where a forgotten factor would go unnoticed; a
        // slope makes it visible.
        for (int k = 1; k <= s->run.N_channels; ++k) s->spectra.spec_bX->y[k] = 1 + 0.001 * k;
        InherentOptics iop{*s};
        EXPECT_DOUBLE_EQ(iop.concentration_X(), c.expected_X);
        // The power law gives 0.0006 * 4^-0.37, about 3.59e-4, for X = 4. At X = 1e-12 it would
        // give about 16.5, hence the limit, which includes 1e-12 itself.
        EXPECT_NEAR(iop.specific_bb_X(c.expected_X), c.expected_specific, 1e-15);
        iop.calc_bb();
        iop.calc_b();
        EXPECT_EQ(s->spectra.spec_bb->ParText, "Backscattering coefficient (m^-1)");
        EXPECT_EQ(s->spectra.spec_b->ParText, "Scattering coefficient (m^-1)");
        for (int k : probe_channels) {
            const double bbW = 0.00111 * std::pow(s->spectra.spec_lambda->y[k] / 500, -4.32);
            const double bbMie = 0.01 * std::pow(s->spectra.spec_lambda->y[k] / 500, -1.0);
            const double bMie = 0.3 * std::pow(s->spectra.spec_lambda->y[k] / 500, -1.0);
            const double bX = 1 + 0.001 * k;
            EXPECT_NEAR(s->spectra.spec_bb->y[k],
                        bbW + c.expected_X * c.expected_specific * bX + 0.5 * bbMie, 1e-14);
            // Water scatters equally forwards and backwards, so b takes twice bbW. The particle
            // factor 0.45 stays the same in every case, unlike the specific backscattering.
            EXPECT_NEAR(s->spectra.spec_b->y[k], 2 * bbW + c.expected_X * 0.45 * bX + 0.5 * bMie, 1e-14);
        }
    }
}

TEST(InherentOptics, OmegaBByReflectanceModelAndFFactor) {
    for (uint8_t model_R : {0, 1}) {
        auto s = demo_state();
        s->model_options.Model_R = model_R;
        s->model_options.Model_f = 1;  // f = 0.975 - 0.629 cos(sun_w)
        InherentOptics{*s}.calc_f();
        EXPECT_EQ(s->spectra.spec_omega_b->ParText, "omega_b = bb / (a+bb)");
        EXPECT_EQ(s->spectra.spec_f->ParText, "f factor");
        // Refraction turns 30 degrees in air into about 22.1 under water: mu is 0.9266 and f is
        // 0.3921.
        const double mu = std::cos(std::asin(std::sin(30 * 3.141592653589793 / 180) / 1.33));
        for (int k : probe_channels) {
            const double a = s->spectra.spec_a->y[k], bb = s->spectra.spec_bb->y[k];
            const double w = model_R == 0 ? bb / (a + bb) : bb / a;
            EXPECT_NEAR(s->spectra.spec_omega_b->y[k], w, 1e-15);
            EXPECT_NEAR(s->spectra.spec_f->y[k], 0.975 - 0.629 * mu, 1e-15);
        }
    }
}

TEST(InherentOptics, OmegaBHasNoGuardAndNoLimit) {
    auto s = demo_state();
    s->model_options.Model_R = 1;
    s->mode.spec_type = type_a;
    s->model_options.fl_aW = false;
    // With water switched off and these terms at zero, C_Y alone decides a, both its sign and
    // whether it is zero.
    for (auto& c : s->params.C) c.fw = 0;
    s->params.C_D.fw = 0;
    s->params.C_Y.fw = -0.001;  // a slightly negative absorption
    InherentOptics{*s}.calc_omega_b();
    const double a = -0.001 * s->spectra.spec_aY->y[251];
    EXPECT_NEAR(s->spectra.spec_omega_b->y[251], s->spectra.spec_bb->y[251] / a, 1e-9);
    EXPECT_LT(s->spectra.spec_omega_b->y[251], 0);
    s->params.C_Y.fw = 0;
    InherentOptics{*s}.calc_omega_b();
    // bb stays positive through water and particles, so dividing by a = 0 gives infinity under
    // IEEE arithmetic.
    EXPECT_TRUE(std::isinf(s->spectra.spec_omega_b->y[251]));
}

}  // namespace
}  // namespace tavo
