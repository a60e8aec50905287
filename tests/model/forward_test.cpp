/*
 * Checks that the forward model picks its calculation from mode.spec_type, writes the spectrum
 * that result_spectrum names for that type, and leaves the inputs as it found them. Each test
 * takes a demo state, sets switches and parameters on it, then runs calc_spectrum on a
 * ForwardModel that works on that same state, so results are read back from the state. Values are
 * mostly checked for being finite, written or unchanged rather than against reference numbers. The
 * last test depends on the order of its runs, because one calculation leaves a switch behind that
 * the next one reads.
 */
#include "model/forward.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/analytic.h"
#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;

// The pointers are borrowed from the state and must not outlive it. The order is fixed, so two
// lists from one state can be compared index by index. The list leaves out spec_Stest, which is
// therefore not covered by the checks that loop over it.
std::vector<const Attr_spec*> model_spectra(const State& s) {
    return {s.spectra.spec_a.get(),        s.spectra.spec_b.get(),     s.spectra.spec_bb.get(),
            s.spectra.spec_omega_b.get(),  s.spectra.spec_f.get(),     s.spectra.spec_f_rs.get(),
            s.spectra.spec_Kd.get(),       s.spectra.spec_Kdd.get(),   s.spectra.spec_Kds.get(),
            s.spectra.spec_z_pEd.get(),    s.spectra.spec_KuW_E.get(), s.spectra.spec_KuB_E.get(),
            s.spectra.spec_KuW_L.get(),    s.spectra.spec_KuB_L.get(), s.spectra.spec_T_r.get(),
            s.spectra.spec_tau_a.get(),    s.spectra.spec_T_as.get(),  s.spectra.spec_T_aa.get(),
            s.spectra.spec_T_O2.get(),     s.spectra.spec_T_O3.get(),  s.spectra.spec_T_wv.get(),
            s.spectra.spec_r_d.get(),      s.spectra.spec_Edd.get(),   s.spectra.spec_Edsr.get(),
            s.spectra.spec_Edsa.get(),     s.spectra.spec_Eds.get(),   s.spectra.spec_Ed.get(),
            s.spectra.spec_Ed0.get(),      s.spectra.spec_R.get(),     s.spectra.spec_Rrs.get(),
            s.spectra.spec_Rrs_fluo.get(), s.spectra.spec_Lf.get(),    s.spectra.spec_Lu.get(),
            s.spectra.spec_Lr.get(),       s.spectra.spec_Ls.get(),    s.spectra.spec_R_surf.get(),
            s.spectra.spec_R_bottom.get()};
}

// One combination of the switches that choose the route through the model; each is run with every
// type from 0 to 7.
struct Situation {
    bool above, shallow, fluo;
};

TEST(ForwardModel, EverySpectrumTypeComputes) {
    const Situation setups[] = {{true, false, false},
                                {false, false, false},
                                {true, true, false},
                                {false, true, true},
                                {true, false, true}};
    for (const auto& setup : setups) {
        // Types 8 and 9 are not run here; result_spectrum maps them to spec_Ed and spec_Stest.
        for (uint8_t type = 0; type <= 7; ++type) {
            auto s = demo_state();
            s->mode.fl_above = setup.above;
            s->mode.fl_shallow = setup.shallow;
            s->model_options.fl_fluo = setup.fluo;
            s->mode.spec_type = type;
            // The marks are looked for again after the run, so a calculation that writes to a
            // channel outside the grid in use is noticed.
            test::mark_unused_channels(*s);
            ForwardModel model{*s};
            Attr_spec* result = model.result_spectrum(type);
            ASSERT_NE(result, nullptr);
            // Cleared first, so that the flag and caption found afterwards can only come from this
            // run and not from the demo state.
            result->sim = false;
            result->ParText.clear();
            model.calc_spectrum();
            const std::string where =
                "type " + std::to_string(type) + " above " + std::to_string(setup.above) +
                " shallow " + std::to_string(setup.shallow) + " fluo " + std::to_string(setup.fluo);
            EXPECT_TRUE(result->sim) << where;
            EXPECT_FALSE(result->ParText.empty()) << where;
            for (int k = 1; k <= s->run.N_channels; ++k)
                ASSERT_TRUE(std::isfinite(result->y[k])) << where << " channel " << k;
            for (const Attr_spec* spec : model_spectra(*s))
                ASSERT_TRUE(test::unused_channels_marked(*s, *spec))
                    << where << " " << spec->ParText;
            // The depth and both switches must have their starting values again, even where a
            // calculation changes them for a while; 1 is the depth of the demo state.
            EXPECT_EQ(s->params.z.fw, 1) << where;
            EXPECT_EQ(s->mode.fl_above, setup.above);
            EXPECT_EQ(s->model_options.fl_fluo, setup.fluo);
        }
    }
}

// The aerosol shape has to be computed before the old irradiance model runs. The test spectrum is
// then computed on the same state, after that irradiance.
TEST(ForwardModel, OldIrradianceModelAndTestSpectrumAreDispatched) {
    for (bool above : {true, false}) {
        auto s = demo_state();
        s->mode.fl_above = above;
        s->fit_tuning.fl_use_Ed = false;
        s->mode.spec_type = type_Ed_old;
        // The old model's transmission: the aerosol shape alone, weighted 1.
        s->params.gamma_d.fw = 1;
        s->run.sun_earth_dist_factor = 1;
        AnalyticSpectra{*s}.calc_aerosol_shape();
        // A negative value that no irradiance can have, so a positive one afterwards proves that
        // the channel was written.
        s->spectra.spec_Ed->y[100] = -1;
        ForwardModel{*s}.calc_spectrum();
        EXPECT_TRUE(s->spectra.spec_Ed->sim);
        EXPECT_GT(s->spectra.spec_Ed->y[100], 0) << "above " << above;
        s->mode.spec_type = type_test;
        ForwardModel{*s}.calc_spectrum();
        EXPECT_EQ(s->spectra.spec_Stest->ParText, "var[dEd/Ed]");
        for (int k = 1; k <= s->run.N_channels; ++k) ASSERT_TRUE(std::isfinite(s->spectra.spec_Stest->y[k]));
    }
}

// Compares addresses, not contents. Types 0 and 8 share spec_Ed, so computing one replaces the
// result of the other. The numbers just outside the range, -1 and 10, give a null pointer, which a
// caller has to test for.
TEST(ForwardModel, ResultSpectrumByType) {
    auto s = demo_state();
    ForwardModel model{*s};
    const Attr_spec* expected[] = {s->spectra.spec_Ed.get(),     s->spectra.spec_Lu.get(),
                                   s->spectra.spec_Rrs.get(),    s->spectra.spec_R.get(),
                                   s->spectra.spec_R_surf.get(), s->spectra.spec_a.get(),
                                   s->spectra.spec_Kd.get(),     s->spectra.spec_R_bottom.get(),
                                   s->spectra.spec_Ed.get(),     s->spectra.spec_Stest.get()};
    for (int t = 0; t <= 9; ++t) EXPECT_EQ(model.result_spectrum(t), expected[t]) << t;
    EXPECT_EQ(model.result_spectrum(-1), nullptr);
    EXPECT_EQ(model.result_spectrum(10), nullptr);
}

// Tries the first number past the last type, one in between and the largest that the type's eight
// bits can hold.
TEST(ForwardModel, TypeOutsideTheRangeComputesNothing) {
    for (uint8_t type : {10, 200, 255}) {
        auto s = demo_state();
        s->mode.spec_type = type;
        s->model_options.fl_fluo = true;
        // Full copies, since the pointers would show the state after the run and every comparison
        // would hold trivially.
        std::vector<Attr_spec> before;
        for (const Attr_spec* spec : model_spectra(*s)) before.push_back(*spec);
        // These values lie outside the spectra, so they are compared separately to show that no
        // preparatory step ran either.
        const double M = s->model.M, omega_a = s->model.omega_a;
        const bool brdf = s->model_options.fl_bottom_BRDF;
        ForwardModel{*s}.calc_spectrum();
        const auto after = model_spectra(*s);
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i]->y, before[i].y) << i;
            EXPECT_EQ(after[i]->ParText, before[i].ParText) << i;
            EXPECT_EQ(after[i]->sim, before[i].sim) << i;
        }
        EXPECT_EQ(s->model.M, M);
        EXPECT_EQ(s->model.omega_a, omega_a);
        EXPECT_EQ(s->model_options.fl_bottom_BRDF, brdf);
    }
}

TEST(ForwardModel, BottomTypeUsesTheSwitchLeftByTheShallowReflectances) {
    auto s = demo_state();
    s->mode.fl_shallow = true;
    // Starts as true, so the albedo caption below appears only if the shallow R really switched it
    // off.
    s->model_options.fl_bottom_BRDF = true;
    s->mode.spec_type = type_R;
    ForwardModel{*s}.calc_spectrum();  // shallow R leaves the albedo mixture selected
    s->mode.spec_type = type_R_bottom;
    ForwardModel{*s}.calc_spectrum();
    EXPECT_EQ(s->spectra.spec_R_bottom->ParText, "Bottom albedo");
    s->mode.spec_type = type_Rrs;
    // Keeps the irradiance from running after the shallow Rrs, which would turn the switch back
    // before the bottom type reads it.
    s->forward.fl_wv_Surf = false;
    ForwardModel{*s}.calc_spectrum();  // shallow Rrs selects the reflection factors
    s->mode.spec_type = type_R_bottom;
    ForwardModel{*s}.calc_spectrum();
    EXPECT_EQ(s->spectra.spec_R_bottom->ParText, "Bottom remote sensing reflectance (1/sr)");
    EXPECT_DOUBLE_EQ(s->spectra.spec_R_bottom->y[100], 0.31 * s->spectra.spec_albedo[0]->y[100]);
    // With the wavelength-dependent surface reflectance the irradiance runs after
    // the shallow Rrs, and its shallow R leaves the albedo mixture selected again.
    s->forward.fl_wv_Surf = true;
    s->mode.spec_type = type_Rrs;
    ForwardModel{*s}.calc_spectrum();
    EXPECT_FALSE(s->model_options.fl_bottom_BRDF);
}

}  // namespace
}  // namespace tavo
