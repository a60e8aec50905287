/*
 * Pins the defaults a new State holds, the mapping from parameter and spectrum-type numbers to
 * records, and the functions that derive captions, the plot title and legend names from a State.
 * The tests build their own State through fresh_state, set a few fields directly, and read fields
 * or results back, so they share no data and can run in any order. The caption tests set flags or
 * texts before the call, because a fresh State is already empty and could not show that anything
 * was cleared. Table-driven cases mostly take a new State per row, so no row inherits flags from
 * the one before.
 */
#include "core/state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavo {
namespace {

// Each call builds a separate State on the heap. The caller owns it, and it is destroyed with the
// pointer, at the end of the test or loop pass.
std::unique_ptr<State> fresh_state() {
    return std::make_unique<State>();
}

// The computed spectra that clear_spectrum_captions returns to the absent state.
std::vector<Attr_spec*> clearing_list(State& s) {
    // The pointers are borrowed from s and stay usable only while s and its records live. Callers
    // dereference each entry, so every record listed here must exist after construction. spec_Kd
    // is in the list although its caption is cleared only under a condition.
    return {s.spectra.spec_bbW.get(),      s.spectra.spec_bX.get(),       s.spectra.spec_b_Mie.get(),
            s.spectra.spec_bb_Mie.get(),   s.spectra.spec_aY.get(),       s.spectra.spec_T_O2.get(),
            s.spectra.spec_T_O3.get(),     s.spectra.spec_T_wv.get(),     s.spectra.spec_tau_a.get(),
            s.spectra.spec_T_r.get(),      s.spectra.spec_T_as.get(),     s.spectra.spec_T_aa.get(),
            s.spectra.spec_Ed0.get(),      s.spectra.spec_Ed.get(),       s.spectra.spec_Edd.get(),
            s.spectra.spec_Eds.get(),      s.spectra.spec_Edsr.get(),     s.spectra.spec_Edsa.get(),
            s.spectra.spec_r_d.get(),      s.spectra.spec_Lu.get(),       s.spectra.spec_Lr.get(),
            s.spectra.spec_Ls.get(),       s.spectra.spec_Lf.get(),       s.spectra.spec_Kd.get(),
            s.spectra.spec_Kdd.get(),      s.spectra.spec_Kds.get(),      s.spectra.spec_KuW_E.get(),
            s.spectra.spec_KuB_E.get(),    s.spectra.spec_KuW_L.get(),    s.spectra.spec_KuB_L.get(),
            s.spectra.spec_z_pEd.get(),    s.spectra.spec_R.get(),        s.spectra.spec_Rrs.get(),
            s.spectra.spec_R_surf.get(),   s.spectra.spec_Rrs_fluo.get(), s.spectra.spec_f.get(),
            s.spectra.spec_f_rs.get(),     s.spectra.spec_R_bottom.get(), s.spectra.spec_a.get(),
            s.spectra.spec_b.get(),        s.spectra.spec_bb.get(),       s.spectra.spec_a_calc.get(),
            s.spectra.spec_aPh_calc.get(), s.spectra.spec_b_calc.get(),   s.spectra.spec_bb_calc.get(),
            s.spectra.spec_omega_b.get()};
}

TEST(State, ConstructionCreatesEveryRecordEmpty) {
    auto s = fresh_state();
    // Slots count from 1 and max_curves is itself a valid slot, so the loop includes its upper
    // bound. ASSERT_NE ends the test before a null slot would be dereferenced in the lines below
    // it.
    for (int i = 1; i <= max_curves; ++i) {
        ASSERT_NE(s->curves[i], nullptr) << "slot " << i;
        EXPECT_TRUE(s->curves[i]->ParText.empty());
        // Channel max_channels is a usable index too, so y needs at least max_channels + 1
        // elements.
        EXPECT_EQ(s->curves[i]->y[max_channels], 0.0);
    }
    for (Attr_spec* p : clearing_list(*s)) {
        EXPECT_TRUE(p->ParText.empty());
        EXPECT_FALSE(p->sim);
    }
    ASSERT_NE(s->image.CalVal_points, nullptr);
    ASSERT_NE(s->image.CalVal_table, nullptr);
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(s->spectra.spec_aP[i], nullptr);
        ASSERT_NE(s->spectra.spec_albedo[i], nullptr);
    }
}

TEST(State, DefaultsOfSessionSettingsAndRunState) {
    auto s = fresh_state();
    EXPECT_EQ(s->session.P, 1013.25);
    EXPECT_EQ(s->session.RH, 60);
    EXPECT_EQ(s->run.curve_index, 1);
    EXPECT_EQ(s->run.nr_curves, 0);
    EXPECT_EQ(s->mode.spec_type, 2);
    // Checking two distant entries, 1 and 12, makes the test fail if the keyword table shifts by
    // one position.
    EXPECT_EQ(s->session.ENVI_keywords[1], "samples");
    EXPECT_EQ(s->session.ENVI_keywords[12], "band names");
    EXPECT_EQ(s->session.version_text, "Version 4.1 - Latest update: 10 September 2015");
    EXPECT_EQ(s->fit_tuning.fitsh_max[3], 500);
    EXPECT_EQ(s->fit_tuning.fitsh_dL[4], 1);
}

// Writes through one State to several kinds of storage: a plain setting, a spectrum record behind
// a pointer, a parameter record, a curve slot and the parameter array. The second State must still
// show its defaults, so a static or shared record in any of these places would make the test fail.
TEST(State, TwoStatesDoNotShareAnything) {
    auto a = fresh_state();
    auto b = fresh_state();
    a->session.P = 900;
    a->spectra.spec_Ed->y[5] = 1.5;
    a->params.C_Y.fw = 0.7;
    a->curves[3]->ParText = "x";
    a->par.c[p_C_Y] = 2;
    EXPECT_EQ(b->session.P, 1013.25);
    EXPECT_EQ(b->spectra.spec_Ed->y[5], 0.0);
    EXPECT_EQ(b->params.C_Y.fw, 0.0);
    EXPECT_TRUE(b->curves[3]->ParText.empty());
    EXPECT_EQ(b->par.c[p_C_Y], 0.0);
}

// Checks by address, not by value, that a number leads to its record. For the array members both
// ends are listed: C[0] to C[5] are numbers 1 to 6, and fA[0] to fA[5] are 30 to 35, so inserting
// a parameter before them would show up here.
TEST(State, ParameterNumbersAddressTheirRecords) {
    auto s = fresh_state();
    struct Case {
        int number;
        Fitparameters* record;
    };
    const Case cases[] = {
        {1, &s->params.C[0]},  {6, &s->params.C[5]},     {7, &s->params.C_X},      {9, &s->params.C_Y},
        {11, &s->params.n},    {24, &s->params.f},       {25, &s->params.z},       {26, &s->params.zB},
        {27, &s->params.sun},  {29, &s->params.dphi},    {30, &s->params.fA[0]},   {35, &s->params.fA[5]},
        {36, &s->params.C_D},  {39, &s->params.g_dsa},   {40, &s->params.delta_r}, {45, &s->params.dummy},
        {46, &s->params.test}, {49, &s->params.gamma_r}, {50, &s->params.f_nw}};
    for (const Case& c : cases) EXPECT_EQ(s->params.by_number(c.number), c.record) << c.number;
    // Zero and the first number past the range give null instead of a neighbouring record.
    EXPECT_EQ(s->params.by_number(0), nullptr);
    EXPECT_EQ(s->params.by_number(51), nullptr);
    // Every number 1..50 names a distinct record.
    for (int i = 1; i <= max_parameters; ++i)
        for (int j = i + 1; j <= max_parameters; ++j) ASSERT_NE(s->params.by_number(i), s->params.by_number(j));
}

TEST(ClearSpectrumCaptions, EmptiesComputedSpectraAndKeepsMeasuredAttenuation) {
    // The two passes differ only in whether spec_Kd counts as computed. With sim true its text is
    // cleared like the others; with sim false the text is kept as a measurement.
    for (bool kd_sim : {false, true}) {
        auto s = fresh_state();
        for (Attr_spec* p : clearing_list(*s)) {
            p->ParText = "computed";
            p->sim = true;
        }
        // Must follow the loop above, which has given spec_Kd the same text and flag as the other
        // spectra.
        s->spectra.spec_Kd->ParText = "Kd measured at station 4";
        s->spectra.spec_Kd->sim = kd_sim;
        s->spectra.spec_aW->ParText = "pure water";  // an input spectrum outside the list
        clear_spectrum_captions(*s);
        for (Attr_spec* p : clearing_list(*s)) {
            EXPECT_FALSE(p->sim);
            // The text of spec_Kd depends on kd_sim, so it is checked separately below, while its
            // sim flag must be false in both passes.
            if (p != s->spectra.spec_Kd.get()) {
                EXPECT_TRUE(p->ParText.empty());
            }
        }
        EXPECT_EQ(s->spectra.spec_Kd->ParText, kd_sim ? "" : "Kd measured at station 4");
        EXPECT_EQ(s->spectra.spec_aW->ParText, "pure water");
    }
}

TEST(SetSpectrumCaptions, SimFlagsByTypeAndOptions) {
    struct Case {
        int type;
        bool above, use_Ed, fluo;
        // Expected sim flags of a few spectra after the call.
        bool a_calc, kdd, edd, kd, lr, lf, b;
    };
    // Columns follow the fields of Case: type, three options, then seven expected flags. The same
    // option can act in opposite directions: with use_Ed set, the type 0 row expects edd false,
    // while the type 1 row expects it true.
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
        s->mode.spec_type = static_cast<uint8_t>(c.type);
        s->mode.fl_above = c.above;
        s->fit_tuning.fl_use_Ed = c.use_Ed;
        s->model_options.fl_fluo = c.fluo;
        // Set before the call so that both outcomes are visible: types 0 and 1 keep the flag and
        // get a caption, while types 2, 3 and 7 must end with the flag off.
        s->spectra.spec_b->sim = true;  // the model computed the scattering spectrum
        set_spectrum_captions(*s);
        // Adds the type to the failure messages of this pass; rows of the same type are not told
        // apart by it.
        SCOPED_TRACE("type " + std::to_string(c.type));
        EXPECT_EQ(s->spectra.spec_a_calc->sim, c.a_calc);
        EXPECT_EQ(s->spectra.spec_Kdd->sim, c.kdd);
        EXPECT_EQ(s->spectra.spec_Edd->sim, c.edd);
        EXPECT_EQ(s->spectra.spec_Kd->sim, c.kd);
        EXPECT_EQ(s->spectra.spec_Lr->sim, c.lr);
        EXPECT_EQ(s->spectra.spec_Lf->sim, c.lf);
        EXPECT_EQ(s->spectra.spec_b->sim, c.b);
        // Flag and caption go together: a spectrum whose sim flag ends false must have an empty
        // text.
        EXPECT_EQ(s->spectra.spec_b->ParText, c.b ? "Scattering coefficient (m^-1)" : "");
        EXPECT_EQ(s->spectra.spec_Edd->ParText,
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
    // The wording about water constituents is expected for type 5 with aW off; type 5 with aW on
    // and type 6 with aW off both get the general wording. The bottom caption follows brdf in all
    // three rows.
    const Case cases[] = {
        {5, false, true, "Absorption of water constituents (m^-1)",
         "Bottom remote sensing reflectance (1/sr)"},
        {5, true, false, "Absorption coefficient (m^-1)", "Bottom albedo"},
        {6, false, false, "Absorption coefficient (m^-1)", "Bottom albedo"},
    };
    for (const Case& c : cases) {
        auto s = fresh_state();
        s->mode.spec_type = static_cast<uint8_t>(c.type);
        s->model_options.fl_aW = c.aW;
        s->model_options.fl_bottom_BRDF = c.brdf;
        // Both spectra are marked as computed first, as spec_b is in the test above, so that they
        // are due for a caption.
        s->spectra.spec_a->sim = true;
        s->spectra.spec_R_bottom->sim = true;
        s->spectra.spec_aW->ParText = "first line of the pure water file";
        set_spectrum_captions(*s);
        EXPECT_EQ(s->spectra.spec_a->ParText, c.a_caption);
        EXPECT_EQ(s->spectra.spec_R_bottom->ParText, c.bottom_caption);
        EXPECT_EQ(s->spectra.spec_aW->ParText, "first line of the pure water file");
    }
}

TEST(SetPlotTitleByType, MeasuredSpectrumOfEachTypeAndImageMode) {
    struct Case {
        int type;
        // A function instead of a pointer, because the State a row applies to is created only
        // inside the loop. Lambdas without captures convert to this type.
        Attr_spec* (*spectrum)(State&);
    };
    const Case cases[] = {
        {0, [](State& s) { return s.spectra.spec_Ed.get(); }},
        {1, [](State& s) { return s.spectra.spec_Lu.get(); }},
        {2, [](State& s) { return s.spectra.spec_Rrs.get(); }},
        {3, [](State& s) { return s.spectra.spec_R.get(); }},
        {4, [](State& s) { return s.spectra.spec_R_surf.get(); }},
        {5, [](State& s) { return s.spectra.spec_a.get(); }},
        {6, [](State& s) { return s.spectra.spec_Kd.get(); }},
        {7, [](State& s) { return s.spectra.spec_R_bottom.get(); }},
        {8, [](State& s) { return s.spectra.spec_Ed.get(); }},
        {9, [](State& s) { return s.spectra.spec_Stest.get(); }},
    };
    for (const Case& c : cases) {
        auto s = fresh_state();
        s->mode.spec_type = static_cast<uint8_t>(c.type);
        // The title keeps only what follows the last separator: for type 4,
        // "data\\meas\\station_4.txt" gives "station_4.txt".
        c.spectrum(*s)->FName = "data\\meas\\station_" + std::to_string(c.type) + ".txt";
        set_plot_title_by_type(*s);
        EXPECT_EQ(s->session.plot_title, "station_" + std::to_string(c.type) + ".txt");
        // The same State is reused on purpose. The measured spectrum still has its file name, so
        // the new title shows that the image name takes precedence for every type. This path uses
        // forward slashes, which must be cut as well.
        s->run.flag_2D_window = true;
        s->spectra.spec_image->FName = "/images/lake.bil";
        set_plot_title_by_type(*s);
        EXPECT_EQ(s->session.plot_title, "lake.bil");
    }
}

TEST(SpectrumOfType, OneRecordPerSpectrumType) {
    auto s = fresh_state();
    // type_Ed and type_Ed_old lead to the same record, so a record does not identify its type
    // uniquely.
    const std::pair<uint8_t, const Attr_spec*> table[] = {
        {type_Ed, s->spectra.spec_Ed.get()},        {type_Lu, s->spectra.spec_Lu.get()},
        {type_Rrs, s->spectra.spec_Rrs.get()},      {type_R, s->spectra.spec_R.get()},
        {type_Rsurf, s->spectra.spec_R_surf.get()}, {type_a, s->spectra.spec_a.get()},
        {type_Kd, s->spectra.spec_Kd.get()},        {type_R_bottom, s->spectra.spec_R_bottom.get()},
        {type_Ed_old, s->spectra.spec_Ed.get()},    {type_test, s->spectra.spec_Stest.get()},
    };
    for (const auto& [type, spectrum] : table)
        EXPECT_EQ(spectrum_of_type(*s, type), spectrum) << int(type);
    // The stored numbers of the types.
    EXPECT_EQ(type_Ed, 0);
    EXPECT_EQ(type_R_bottom, 7);
    EXPECT_EQ(type_test, 9);
    // Values on both sides of the range 0 to 9 give null, so callers passing an unchecked number
    // have to test the result.
    for (int t : {-1, 10, 255}) EXPECT_EQ(spectrum_of_type(*s, t), nullptr) << t;
}

TEST(LegendFileName, ShowsFullPathNameOrNothing) {
    auto s = fresh_state();
    // Mixes both separators, so the short name must start after the last one of either kind.
    const std::string name = "d:\\data/meas\\R_01.txt";
    s->display.fl_ShowFilename = false;
    s->display.fl_path = true;
    // Switching file names off wins over fl_path, which is on here.
    EXPECT_EQ(legend_file_name(*s, name), "");
    s->display.fl_ShowFilename = true;
    EXPECT_EQ(legend_file_name(*s, name), name);
    s->display.fl_path = false;
    EXPECT_EQ(legend_file_name(*s, name), "R_01.txt");
    // Without a separator the whole name is returned, even with fl_path off.
    EXPECT_EQ(legend_file_name(*s, "plain.txt"), "plain.txt");
}

}  // namespace
}  // namespace tavo
