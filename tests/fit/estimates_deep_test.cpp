/*
 * Checks the closed-form start values that a deep-water fit derives from a few channels. The tests
 * build a reflectance or a backscattering from known concentrations, run one estimate and compare
 * what it leaves in the state with the known values or with the formula solved by hand. Results
 * are looked for in two places, the actual value of a parameter and its entry in par.c, because
 * the estimates have to keep both in step. Several tests also check that borrowed state, such as
 * the fl_aW flag or a curve slot, is back as it was afterwards.
 */
#include "fit/estimates_deep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/channels.h"
#include "fit/per_channel.h"
#include "plan_fixture.h"

namespace tavo {
namespace {

using test::fit_state;

// X_actual and Mie_actual are the concentrations before the call and set the ratio to be kept.
// X_par goes into par.c separately, since that entry, not the actual value, decides whether the
// spectral shape is applied.
struct SplitCase {
    std::string name;
    bool fit_X, fit_Mie;
    double X_actual, Mie_actual, X_par;
    double expected_X, expected_Mie;
};

// Splitting particle backscattering X = 0.02 1/m between the two particle
// types; bbX = 0.0086, bbMie = 0.01, LambdaLf[1] = 800, Lambda_S = 500, n = -1.
TEST(DeepEstimates, SplitParticleBackscattering) {
    const double X = 0.02;
    const double shape = std::pow(800.0 / 500.0, -1.0);
    // With C_Mie / C_X = 0.5, X = C_X (bbX + bbMie shape / 2). The shape is 1.6^-1 = 0.625, so C_X
    // = 0.02 / 0.011725, about 1.706, and C_Mie is half of that, about 0.853.
    const double cx_ratio = X / (0.0086 + 0.01 * shape / 2);
    // When one type is fixed, its share is subtracted and the other takes the rest, without the
    // shape factor: (0.02 - 0.005) / 0.0086, about 1.744, for C_X, and (0.02 - 0.0086) / 0.01 =
    // 1.14 for C_Mie.
    const SplitCase cases[] = {
        {"ratio kept", true, true, 1, 0.5, 1, cx_ratio, cx_ratio / 2},
        {"no shape at C_X 0", true, true, 1, 0.5, 0, X / (0.0086 + 0.01 / 2),
         X / (0.0086 + 0.01 / 2) / 2},
        {"C_Mie fixed", true, false, 1, 0.5, 1, (X - 0.5 * 0.01) / 0.0086, 0.5},
        {"C_Mie 0", true, true, 1, 0, 1, X / 0.0086, 0},
        {"C_X fixed", false, true, 1, 0.5, 1, 1, (X - 1 * 0.0086) / 0.01},
        {"neither", false, false, 1, 0.5, 1, 1, 0.5},
    };
    for (const SplitCase& c : cases) {
        auto s = fit_state();
        s->params.C_X.fit = c.fit_X;
        s->params.C_Mie.fit = c.fit_Mie;
        s->params.C_X.actual = c.X_actual;
        s->params.C_Mie.actual = c.Mie_actual;
        s->par.c[p_C_X] = c.X_par;
        s->par.c[p_n] = -1;
        DeepEstimates{*s}.estimate_C_X_C_Mie(X);
        EXPECT_NEAR(s->params.C_X.actual, c.expected_X, 1e-12) << c.name;
        EXPECT_NEAR(s->params.C_Mie.actual, c.expected_Mie, 1e-12) << c.name;
        if (c.fit_X) {
            EXPECT_EQ(s->par.c[p_C_X], s->params.C_X.actual) << c.name;
        }
        // A C_Mie that starts at 0 stays 0 even when fitted, and its par.c entry is left
        // unchecked.
        if (c.fit_Mie && c.Mie_actual > 0) {
            EXPECT_EQ(s->par.c[p_C_Mie], s->params.C_Mie.actual) << c.name;
        }
    }
}

// Two near-infrared bands of R = f (w + X) / (A + X), with w the backscattering
// of water and A the total absorption plus w, give back X and f.
TEST(DeepEstimates, BackscatteringAndFFromTwoBands) {
    for (bool equal_bands : {false, true}) {
        auto s = fit_state();
        s->run.curve_index = 1;
        s->params.C_X.fit = 1;
        s->params.f.fit = 1;
        // Without the second particle type all of X belongs to C_X, so the expected value is
        // simply X / bbX.
        s->params.C_Mie.actual = 0;
        s->model_options.fl_aW = true;
        const double X = 0.012, f = 0.4;
        PerChannelModel m{*s};
        const int k1 = nearest_channel(*s, 800), k2 = nearest_channel(*s, 900);
        for (int k : {k1, k2}) {
            const double w = s->spectra.spec_bbW->y[k];
            const double A = m.calc_a_k(k) + w;
            s->curves[1]->y[k] = f * (w + X) / (A + X);
        }
        if (equal_bands) {
            // Equal reflectance in both bands: X from the single-channel formula at band 1.
            s->curves[1]->y[k2] = s->curves[1]->y[k1];
            // Two equal reflectances cannot separate f from X, so f is given its true value and
            // taken out of the fit.
            s->params.f.actual = f;
            s->params.f.fit = 0;
        }
        const double R1 = s->curves[1]->y[k1];
        // Solving R = f bb / (a + bb) for bb gives a R / (f - R), and taking off the water's part
        // leaves X. Band 1 still holds its synthetic value, so this case also amounts to 0.012.
        const double expected_X =
            equal_bands ? m.calc_a_k(k1) * R1 / (f - R1) - s->spectra.spec_bbW->y[k1] : X;
        DeepEstimates{*s}.estimate_f_C_X();
        EXPECT_NEAR(s->params.C_X.actual, expected_X / s->model_options.bbX, 1e-9) << equal_bands;
        EXPECT_NEAR(s->params.f.actual, f, 1e-12) << equal_bands;
        EXPECT_TRUE(s->model_options.fl_aW);
    }
}

// One band with the f model: the slot is used for the f spectrum and put back.
TEST(DeepEstimates, ParticlesFromOneBand) {
    for (uint8_t Model_R : {0, 1}) {
        auto s = fit_state();
        s->run.curve_index = 1;
        s->model_options.Model_R = Model_R;
        s->model_options.Model_f = 0;  // F is then f.actual
        s->params.f.actual = 0.3;
        s->params.C_X.fit = 1;
        s->params.C_Mie.actual = 0;
        s->model_options.fl_aW = false;
        // A pattern that changes from channel to channel makes a slot that was not fully restored
        // visible in the comparison with the copy.
        for (int k = 1; k <= max_channels; ++k) s->curves[1]->y[k] = 0.001 * (k % 7);
        const int k = nearest_channel(*s, 800);
        s->curves[1]->y[k] = 0.02;
        const spektrum slot = s->curves[1]->y;
        // The expected absorption includes water although the estimate is called with the flag
        // off. The estimate therefore has to switch it on for itself and put it back.
        s->model_options.fl_aW = true;
        const double a = PerChannelModel{*s}.calc_a_k(k);
        s->model_options.fl_aW = false;
        // Model_R 0 is R = f bb / (a + bb), which gives bb = a R / (f - R) with divisor 0.28.
        // Model_R 1 is R = f bb / a, with divisor 0.3.
        const double D = Model_R == 0 ? 0.3 - 0.02 : 0.3;
        const double X = a * 0.02 / D - s->spectra.spec_bbW->y[k];
        DeepEstimates{*s}.estimate_C_X_deep();
        EXPECT_NEAR(s->params.C_X.actual, X / s->model_options.bbX, 1e-12) << int(Model_R);
        EXPECT_EQ(s->params.f.actual, 0.3);
        EXPECT_EQ(s->par.c[p_f], 0.3);
        EXPECT_EQ(s->curves[1]->y, slot);
        EXPECT_FALSE(s->model_options.fl_aW);
    }
}

// R = f bb / (a + aW + bb) at the three LambdaPY channels with C[0] = 2 and
// C_Y = 0.3 gives both back; the half-widths of the blue bands play no part.
TEST(DeepEstimates, PhytoplanktonAndGelbstoffFromBlueChannels) {
    for (double half_width : {0.0, 10.0}) {
        auto s = fit_state();
        s->params.C[0].fit = 1;
        s->params.C_Y.fit = 1;
        s->params.C_X.actual = 1;
        s->params.C_Mie.actual = 0.5;
        s->params.f.actual = 0.33;
        s->model_options.fl_bX_linear = true;
        for (double& d : s->fit_tuning.dLambdaPY) d = half_width;
        // All pigment sits in the first class, which is why the absorption below needs only
        // spec_aP[0].
        for (int i = 1; i <= 6; ++i) s->par.c[i] = i == 1 ? 1 : 0;
        for (double wl : {412.5, 442.5, 430.0}) {
            const int k = nearest_channel(*s, wl);
            // Must match the backscattering the estimate forms from the same actual values. C_X
            // enters linearly here because fl_bX_linear is set.
            const double bb = s->spectra.spec_bbW->y[k] + 1 * s->model_options.bbX * s->spectra.spec_bX->y[k] +
                              0.5 * s->spectra.spec_bb_Mie->y[k];
            const double a = 2 * s->spectra.spec_aP[0]->y[k] + 0.3 * s->spectra.spec_aY->y[k];
            s->curves[1]->y[k] = 0.33 * bb / (a + s->spectra.spec_aW->y[k] + bb);
        }
        DeepEstimates{*s}.estimate_C0_CY();
        EXPECT_NEAR(s->params.C[0].actual, 2, 1e-9) << half_width;
        EXPECT_NEAR(s->params.C_Y.actual, 0.3, 1e-9) << half_width;
        EXPECT_NEAR(s->par.c[p_C0], 2, 1e-9);
    }
}

TEST(DeepEstimates, ClassesRescaledEvenWithoutFittedC0) {
    auto s = fit_state();
    s->params.C[0].fit = 0;
    s->params.C_Y.fit = 0;
    s->params.C[0].actual = 2;
    // Entry 0 is a filler, as the classes count from 1. They sum to 4 while C[0] is 2, so each is
    // halved: 1, 1, 2 become 0.5, 0.5, 1.
    const double c[] = {0, 1, 1, 2, 0, 0, 0};
    for (int i = 1; i <= 6; ++i) s->par.c[i] = c[i];
    const double CY_before = s->params.C_Y.actual;
    DeepEstimates{*s}.estimate_C0_CY();
    for (int i = 1; i <= 6; ++i) EXPECT_DOUBLE_EQ(s->par.c[i], c[i] * 2 / 4) << i;
    EXPECT_EQ(s->params.C[0].actual, 2);
    EXPECT_EQ(s->params.C_Y.actual, CY_before);
    // Zero classes: the sum is floored, nothing divides by zero.
    for (int i = 1; i <= 6; ++i) s->par.c[i] = 0;
    DeepEstimates{*s}.scale_C_classes();
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(s->par.c[i], 0);
}

TEST(DeepEstimates, FSpectrumAndConstituentAbsorption) {
    auto s = fit_state();
    // The f spectrum is written to the curve that curve_index selects, so slot 3 is the one read
    // back.
    s->run.curve_index = 3;
    s->model_options.Model_f = 0;
    s->params.f.actual = 0.27;
    // A zero backscattering must be raised to the floor of 1e-12 by the call.
    s->spectra.spec_bb->y[5] = 0;
    DeepEstimates{*s}.calc_f_spectrum();
    for (int k : {1, 300, 651}) EXPECT_EQ(s->curves[3]->y[k], 0.27);
    EXPECT_EQ(s->spectra.spec_bb->y[5], 1e-12);
    const int k = 150;
    // The phytoplankton part sums all six classes with their actual concentrations; the total then
    // adds C_D and C_Y but no water absorption.
    double aPh = 0;
    for (int i = 0; i < 6; ++i) aPh += s->params.C[i].actual * s->spectra.spec_aP[i]->y[k];
    EXPECT_DOUBLE_EQ(s->spectra.spec_aPh_calc->y[k], aPh);
    EXPECT_DOUBLE_EQ(s->spectra.spec_a_calc->y[k], aPh + s->params.C_D.actual * s->spectra.spec_aD->y[k] +
                                                       s->params.C_Y.actual * s->spectra.spec_aY->y[k]);
}

}  // namespace
}  // namespace tavo
