#include "core/state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavo {
namespace {

std::unique_ptr<State> fresh_state() {
    return std::make_unique<State>();
}

// The computed spectra that clear_spectrum_captions returns to the absent state.
std::vector<Attr_spec*> clearing_list(State& s) {
    return {s.spec_bbW.get(),     s.spec_bX.get(),       s.spec_b_Mie.get(),    s.spec_bb_Mie.get(),
            s.spec_aY.get(),      s.spec_T_O2.get(),     s.spec_T_O3.get(),     s.spec_T_wv.get(),
            s.spec_tau_a.get(),   s.spec_T_r.get(),      s.spec_T_as.get(),     s.spec_T_aa.get(),
            s.spec_Ed0.get(),     s.spec_Ed.get(),       s.spec_Edd.get(),      s.spec_Eds.get(),
            s.spec_Edsr.get(),    s.spec_Edsa.get(),     s.spec_r_d.get(),      s.spec_Lu.get(),
            s.spec_Lr.get(),      s.spec_Ls.get(),       s.spec_Lf.get(),       s.spec_Kd.get(),
            s.spec_Kdd.get(),     s.spec_Kds.get(),      s.spec_KuW_E.get(),    s.spec_KuB_E.get(),
            s.spec_KuW_L.get(),   s.spec_KuB_L.get(),    s.spec_z_pEd.get(),    s.spec_R.get(),
            s.spec_Rrs.get(),     s.spec_R_surf.get(),   s.spec_Rrs_fluo.get(), s.spec_f.get(),
            s.spec_f_rs.get(),    s.spec_R_bottom.get(), s.spec_a.get(),        s.spec_b.get(),
            s.spec_bb.get(),      s.spec_a_calc.get(),   s.spec_aPh_calc.get(), s.spec_b_calc.get(),
            s.spec_bb_calc.get(), s.spec_omega_b.get()};
}

TEST(State, ConstructionCreatesEveryRecordEmpty) {
    auto s = fresh_state();
    for (int i = 1; i <= max_curves; ++i) {
        ASSERT_NE(s->curves[i], nullptr) << "slot " << i;
        EXPECT_TRUE(s->curves[i]->ParText.empty());
        EXPECT_EQ(s->curves[i]->y[max_channels], 0.0);
    }
    ASSERT_EQ(clearing_list(*s).size(), 46u);
    for (Attr_spec* p : clearing_list(*s)) {
        EXPECT_TRUE(p->ParText.empty());
        EXPECT_FALSE(p->sim);
    }
    ASSERT_NE(s->CalVal_points, nullptr);
    ASSERT_NE(s->CalVal_table, nullptr);
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(s->spec_aP[i], nullptr);
        ASSERT_NE(s->spec_albedo[i], nullptr);
    }
}

TEST(State, DefaultsOfSessionSettingsAndRunState) {
    auto s = fresh_state();
    EXPECT_EQ(s->P, 1013.25);
    EXPECT_EQ(s->RH, 60);
    EXPECT_EQ(s->curve_index, 1);
    EXPECT_EQ(s->nr_curves, 0);
    EXPECT_EQ(s->spec_type, 2);
    EXPECT_EQ(s->ENVI_keywords[1], "samples");
    EXPECT_EQ(s->ENVI_keywords[12], "band names");
    EXPECT_EQ(s->version_text, "Version 4.1 - Latest update: 10 September 2015");
    EXPECT_EQ(s->fitsh_max[3], 500);
    EXPECT_EQ(s->fitsh_dL[4], 1);
}

TEST(State, TwoStatesDoNotShareAnything) {
    auto a = fresh_state();
    auto b = fresh_state();
    a->P = 900;
    a->spec_Ed->y[5] = 1.5;
    a->C_Y.fw = 0.7;
    a->curves[3]->ParText = "x";
    a->par.c[p_C_Y] = 2;
    EXPECT_EQ(b->P, 1013.25);
    EXPECT_EQ(b->spec_Ed->y[5], 0.0);
    EXPECT_EQ(b->C_Y.fw, 0.0);
    EXPECT_TRUE(b->curves[3]->ParText.empty());
    EXPECT_EQ(b->par.c[p_C_Y], 0.0);
}

TEST(State, ParameterNumbersAddressTheirRecords) {
    auto s = fresh_state();
    struct Case {
        int number;
        Fitparameters* record;
    };
    const Case cases[] = {{1, &s->C[0]},  {6, &s->C[5]},     {7, &s->C_X},      {9, &s->C_Y},
                          {11, &s->n},    {24, &s->f},       {25, &s->z},       {26, &s->zB},
                          {27, &s->sun},  {29, &s->dphi},    {30, &s->fA[0]},   {35, &s->fA[5]},
                          {36, &s->C_D},  {39, &s->g_dsa},   {40, &s->delta_r}, {45, &s->dummy},
                          {46, &s->test}, {49, &s->gamma_r}, {50, &s->f_nw}};
    for (const Case& c : cases) EXPECT_EQ(s->by_number(c.number), c.record) << c.number;
    EXPECT_EQ(s->by_number(0), nullptr);
    EXPECT_EQ(s->by_number(51), nullptr);
    // Every number 1..50 names a distinct record.
    for (int i = 1; i <= max_parameters; ++i)
        for (int j = i + 1; j <= max_parameters; ++j) ASSERT_NE(s->by_number(i), s->by_number(j));
}

TEST(ClearSpectrumCaptions, EmptiesComputedSpectraAndKeepsMeasuredAttenuation) {
    for (bool kd_sim : {false, true}) {
        auto s = fresh_state();
        for (Attr_spec* p : clearing_list(*s)) {
            p->ParText = "computed";
            p->sim = true;
        }
        s->spec_Kd->ParText = "Kd measured at station 4";
        s->spec_Kd->sim = kd_sim;
        s->spec_aW->ParText = "pure water";  // an input spectrum outside the list
        clear_spectrum_captions(*s);
        for (Attr_spec* p : clearing_list(*s)) {
            EXPECT_FALSE(p->sim);
            if (p != s->spec_Kd.get()) {
                EXPECT_TRUE(p->ParText.empty());
            }
        }
        EXPECT_EQ(s->spec_Kd->ParText, kd_sim ? "" : "Kd measured at station 4");
        EXPECT_EQ(s->spec_aW->ParText, "pure water");
    }
}

TEST(SetSpectrumCaptions, SimFlagsByTypeAndOptions) {
    struct Case {
        int type;
        bool above, use_Ed, fluo;
        // Expected sim flags of a few spectra after the call.
        bool a_calc, kdd, edd, kd, lr, lf, b;
    };
    const Case cases[] = {
        // type 0: a_calc and Kdd only below without a measured Ed; Edd without measured Ed
        {0, true, false, true, false, false, true, false, false, false, true},
        {0, false, false, true, true, true, true, false, false, false, true},
        {0, false, true, true, false, false, false, false, false, false, true},
        // type 1: Kdd follows fl_use_Ed, Kd and Lf follow fl_fluo, Lr follows fl_above
        {1, true, true, true, false, true, true, true, true, true, true},
        {1, false, false, false, true, false, false, false, false, false, true},
        // types 2 and 3: scattering never captioned, Lf follows fl_fluo
        {2, true, true, true, false, false, false, false, false, true, false},
        {3, true, true, false, false, false, false, false, false, false, false},
        {7, true, true, true, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        auto s = fresh_state();
        s->spec_type = static_cast<uint8_t>(c.type);
        s->fl_above = c.above;
        s->fl_use_Ed = c.use_Ed;
        s->fl_fluo = c.fluo;
        s->spec_b->sim = true;  // the model computed the scattering spectrum
        set_spectrum_captions(*s);
        SCOPED_TRACE("type " + std::to_string(c.type));
        EXPECT_EQ(s->spec_a_calc->sim, c.a_calc);
        EXPECT_EQ(s->spec_Kdd->sim, c.kdd);
        EXPECT_EQ(s->spec_Edd->sim, c.edd);
        EXPECT_EQ(s->spec_Kd->sim, c.kd);
        EXPECT_EQ(s->spec_Lr->sim, c.lr);
        EXPECT_EQ(s->spec_Lf->sim, c.lf);
        EXPECT_EQ(s->spec_b->sim, c.b);
        EXPECT_EQ(s->spec_b->ParText, c.b ? "Scattering coefficient (m^-1)" : "");
        EXPECT_EQ(s->spec_Edd->ParText,
                  c.edd ? "Downwelling direct irradiance (mW m^-2 nm^-1)" : "");
    }
}

TEST(SetSpectrumCaptions, CaptionsThatDependOnOptions) {
    struct Case {
        int type;
        bool aW, brdf;
        const char* a_caption;
        const char* bottom_caption;
    };
    const Case cases[] = {
        {5, false, true, "Absorption of water constituents (m^-1)",
         "Bottom remote sensing reflectance (1/sr)"},
        {5, true, false, "Absorption coefficient (m^-1)", "Bottom albedo"},
        {6, false, false, "Absorption coefficient (m^-1)", "Bottom albedo"},
    };
    for (const Case& c : cases) {
        auto s = fresh_state();
        s->spec_type = static_cast<uint8_t>(c.type);
        s->fl_aW = c.aW;
        s->fl_bottom_BRDF = c.brdf;
        s->spec_a->sim = true;
        s->spec_R_bottom->sim = true;
        s->spec_aW->ParText = "first line of the pure water file";
        set_spectrum_captions(*s);
        EXPECT_EQ(s->spec_a->ParText, c.a_caption);
        EXPECT_EQ(s->spec_R_bottom->ParText, c.bottom_caption);
        EXPECT_EQ(s->spec_aW->ParText, "first line of the pure water file");
    }
}

TEST(SetPlotTitleByType, MeasuredSpectrumOfEachTypeAndImageMode) {
    struct Case {
        int type;
        Attr_spec* (*spectrum)(State&);
    };
    const Case cases[] = {
        {0, [](State& s) { return s.spec_Ed.get(); }},
        {1, [](State& s) { return s.spec_Lu.get(); }},
        {2, [](State& s) { return s.spec_Rrs.get(); }},
        {3, [](State& s) { return s.spec_R.get(); }},
        {4, [](State& s) { return s.spec_R_surf.get(); }},
        {5, [](State& s) { return s.spec_a.get(); }},
        {6, [](State& s) { return s.spec_Kd.get(); }},
        {7, [](State& s) { return s.spec_R_bottom.get(); }},
        {8, [](State& s) { return s.spec_Ed.get(); }},
        {9, [](State& s) { return s.spec_Stest.get(); }},
    };
    for (const Case& c : cases) {
        auto s = fresh_state();
        s->spec_type = static_cast<uint8_t>(c.type);
        c.spectrum(*s)->FName = "data\\meas\\station_" + std::to_string(c.type) + ".txt";
        set_plot_title_by_type(*s);
        EXPECT_EQ(s->plot_title, "station_" + std::to_string(c.type) + ".txt");
        s->flag_2D_window = true;
        s->spec_image->FName = "/images/lake.bil";
        set_plot_title_by_type(*s);
        EXPECT_EQ(s->plot_title, "lake.bil");
    }
}

TEST(SpectrumOfType, OneRecordPerSpectrumType) {
    auto s = fresh_state();
    const std::pair<uint8_t, const Attr_spec*> table[] = {
        {type_Ed, s->spec_Ed.get()},        {type_Lu, s->spec_Lu.get()},
        {type_Rrs, s->spec_Rrs.get()},      {type_R, s->spec_R.get()},
        {type_Rsurf, s->spec_R_surf.get()}, {type_a, s->spec_a.get()},
        {type_Kd, s->spec_Kd.get()},        {type_R_bottom, s->spec_R_bottom.get()},
        {type_Ed_old, s->spec_Ed.get()},    {type_test, s->spec_Stest.get()},
    };
    for (const auto& [type, spectrum] : table)
        EXPECT_EQ(spectrum_of_type(*s, type), spectrum) << int(type);
    // The stored numbers of the types.
    EXPECT_EQ(type_Ed, 0);
    EXPECT_EQ(type_R_bottom, 7);
    EXPECT_EQ(type_test, 9);
    for (int t : {-1, 10, 255}) EXPECT_EQ(spectrum_of_type(*s, t), nullptr) << t;
}

TEST(LegendFileName, ShowsFullPathNameOrNothing) {
    auto s = fresh_state();
    const std::string name = "d:\\data/meas\\R_01.txt";
    s->fl_ShowFilename = false;
    s->fl_path = true;
    EXPECT_EQ(legend_file_name(*s, name), "");
    s->fl_ShowFilename = true;
    EXPECT_EQ(legend_file_name(*s, name), name);
    s->fl_path = false;
    EXPECT_EQ(legend_file_name(*s, name), "R_01.txt");
    EXPECT_EQ(legend_file_name(*s, "plain.txt"), "plain.txt");
}

}  // namespace
}  // namespace tavo
