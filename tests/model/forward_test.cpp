#include "model/forward.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/analytic.h"
#include "model_fixture.h"

namespace tavo {
namespace {

using test::demo_state;

std::vector<const Attr_spec*> model_spectra(const State& s) {
    return {s.spec_a.get(),       s.spec_b.get(),     s.spec_bb.get(),       s.spec_omega_b.get(),
            s.spec_f.get(),       s.spec_f_rs.get(),  s.spec_Kd.get(),       s.spec_Kdd.get(),
            s.spec_Kds.get(),     s.spec_z_pEd.get(), s.spec_KuW_E.get(),    s.spec_KuB_E.get(),
            s.spec_KuW_L.get(),   s.spec_KuB_L.get(), s.spec_T_r.get(),      s.spec_tau_a.get(),
            s.spec_T_as.get(),    s.spec_T_aa.get(),  s.spec_T_O2.get(),     s.spec_T_O3.get(),
            s.spec_T_wv.get(),    s.spec_r_d.get(),   s.spec_Edd.get(),      s.spec_Edsr.get(),
            s.spec_Edsa.get(),    s.spec_Eds.get(),   s.spec_Ed.get(),       s.spec_Ed0.get(),
            s.spec_R.get(),       s.spec_Rrs.get(),   s.spec_Rrs_fluo.get(), s.spec_Lf.get(),
            s.spec_Lu.get(),      s.spec_Lr.get(),    s.spec_Ls.get(),       s.spec_R_surf.get(),
            s.spec_R_bottom.get()};
}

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
        for (uint8_t type = 0; type <= 7; ++type) {
            auto s = demo_state();
            s->fl_above = setup.above;
            s->fl_shallow = setup.shallow;
            s->fl_fluo = setup.fluo;
            s->spec_type = type;
            test::mark_unused_channels(*s);
            ForwardModel model{*s};
            Attr_spec* result = model.result_spectrum(type);
            ASSERT_NE(result, nullptr);
            result->sim = false;
            result->ParText.clear();
            model.calc_spectrum();
            const std::string where =
                "type " + std::to_string(type) + " above " + std::to_string(setup.above) +
                " shallow " + std::to_string(setup.shallow) + " fluo " + std::to_string(setup.fluo);
            EXPECT_TRUE(result->sim) << where;
            EXPECT_FALSE(result->ParText.empty()) << where;
            for (int k = 1; k <= s->N_channels; ++k)
                ASSERT_TRUE(std::isfinite(result->y[k])) << where << " channel " << k;
            for (const Attr_spec* spec : model_spectra(*s))
                ASSERT_TRUE(test::unused_channels_marked(*s, *spec))
                    << where << " " << spec->ParText;
            EXPECT_EQ(s->z.fw, 1) << where;
            EXPECT_EQ(s->fl_above, setup.above);
            EXPECT_EQ(s->fl_fluo, setup.fluo);
        }
    }
}

TEST(ForwardModel, OldIrradianceModelAndTestSpectrumAreDispatched) {
    for (bool above : {true, false}) {
        auto s = demo_state();
        s->fl_above = above;
        s->fl_use_Ed = false;
        s->spec_type = type_Ed_old;
        // The old model's transmission: the aerosol shape alone, weighted 1.
        s->gamma_d.fw = 1;
        s->sun_earth_dist_factor = 1;
        AnalyticSpectra{*s}.calc_aerosol_shape();
        s->spec_Ed->y[100] = -1;
        ForwardModel{*s}.calc_spectrum();
        EXPECT_TRUE(s->spec_Ed->sim);
        EXPECT_GT(s->spec_Ed->y[100], 0) << "above " << above;
        s->spec_type = type_test;
        ForwardModel{*s}.calc_spectrum();
        EXPECT_EQ(s->spec_Stest->ParText, "var[dEd/Ed]");
        for (int k = 1; k <= s->N_channels; ++k) ASSERT_TRUE(std::isfinite(s->spec_Stest->y[k]));
    }
}

TEST(ForwardModel, ResultSpectrumByType) {
    auto s = demo_state();
    ForwardModel model{*s};
    const Attr_spec* expected[] = {s->spec_Ed.get(),   s->spec_Lu.get(),       s->spec_Rrs.get(),
                                   s->spec_R.get(),    s->spec_R_surf.get(),   s->spec_a.get(),
                                   s->spec_Kd.get(),   s->spec_R_bottom.get(), s->spec_Ed.get(),
                                   s->spec_Stest.get()};
    for (int t = 0; t <= 9; ++t) EXPECT_EQ(model.result_spectrum(t), expected[t]) << t;
    EXPECT_EQ(model.result_spectrum(-1), nullptr);
    EXPECT_EQ(model.result_spectrum(10), nullptr);
}

TEST(ForwardModel, TypeOutsideTheRangeComputesNothing) {
    for (uint8_t type : {10, 200, 255}) {
        auto s = demo_state();
        s->spec_type = type;
        s->fl_fluo = true;
        std::vector<Attr_spec> before;
        for (const Attr_spec* spec : model_spectra(*s)) before.push_back(*spec);
        const double M = s->M, omega_a = s->omega_a;
        const bool brdf = s->fl_bottom_BRDF;
        ForwardModel{*s}.calc_spectrum();
        const auto after = model_spectra(*s);
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i]->y, before[i].y) << i;
            EXPECT_EQ(after[i]->ParText, before[i].ParText) << i;
            EXPECT_EQ(after[i]->sim, before[i].sim) << i;
        }
        EXPECT_EQ(s->M, M);
        EXPECT_EQ(s->omega_a, omega_a);
        EXPECT_EQ(s->fl_bottom_BRDF, brdf);
    }
}

TEST(ForwardModel, BottomTypeUsesTheSwitchLeftByTheShallowReflectances) {
    auto s = demo_state();
    s->fl_shallow = true;
    s->fl_bottom_BRDF = true;
    s->spec_type = type_R;
    ForwardModel{*s}.calc_spectrum();  // shallow R leaves the albedo mixture selected
    s->spec_type = type_R_bottom;
    ForwardModel{*s}.calc_spectrum();
    EXPECT_EQ(s->spec_R_bottom->ParText, "Bottom albedo");
    s->spec_type = type_Rrs;
    s->fl_wv_Surf = false;
    ForwardModel{*s}.calc_spectrum();  // shallow Rrs selects the reflection factors
    s->spec_type = type_R_bottom;
    ForwardModel{*s}.calc_spectrum();
    EXPECT_EQ(s->spec_R_bottom->ParText, "Bottom remote sensing reflectance (1/sr)");
    EXPECT_DOUBLE_EQ(s->spec_R_bottom->y[100], 0.31 * s->spec_albedo[0]->y[100]);
    // With the wavelength-dependent surface reflectance the irradiance runs after
    // the shallow Rrs, and its shallow R leaves the albedo mixture selected again.
    s->fl_wv_Surf = true;
    s->spec_type = type_Rrs;
    ForwardModel{*s}.calc_spectrum();
    EXPECT_FALSE(s->fl_bottom_BRDF);
}

}  // namespace
}  // namespace tavo
