/*
 * Checks the parameter table of a State: names and descriptions, storing and restoring of values
 * and fit flags, the caption of a batch parameter, the completion of the bottom fractions and the
 * clearing of fit flags by spectrum type. Parameters are addressed by number from 1 to 50, and the
 * bare numbers in the fit flag cases are positions in the name list of the first test. A test
 * takes a new State from fresh, sets fields by number, calls the function under test and looks at
 * the same fields again, so no change passes from one test to another.
 */
#include "core/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace tavo {
namespace {

std::unique_ptr<State> fresh() {
    return std::make_unique<State>();
}

TEST(ParameterTable, NamesAndDescriptions) {
    auto s = fresh();
    set_parameter_names(*s);
    const char* const names[] = {
        "C[0]",  "C[1]",    "C[2]",   "C[3]",    "C[4]",    "C[5]",   "C_X",     "C_Mie",   "C_Y",
        "S",     "n",       "T_W",    "Q",       "fluo",    "rho_L",  "rho_dd",  "rho_ds",  "beta",
        "alpha", "f_dd",    "f_ds",   "H_oz",    "WV",      "f",      "z",       "zB",      "sun",
        "view",  "dphi",    "fA[0]",  "fA[1]",   "fA[2]",   "fA[3]",  "fA[4]",   "fA[5]",   "C_D",
        "g_dd",  "g_dsr",   "g_dsa",  "delta_r", "alpha_d", "beta_d", "gamma_d", "delta_d", "dummy",
        "test",  "alpha_r", "beta_r", "gamma_r", "f_nw"};
    // The table counts from 1 and the C++ array from 0, hence names[i - 1]: number 9 is names[8],
    // "C_Y".
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(s->par.name[i], names[i - 1]) << i;
    // Numbers 40 to 49 have a name but an empty description, while number 50 has both. Code that
    // shows descriptions must cope with this gap.
    for (int i = 40; i <= 49; ++i) EXPECT_EQ(s->par.desc[i], "") << i;
    for (int i = 1; i <= 39; ++i) EXPECT_NE(s->par.desc[i], "") << i;
    EXPECT_EQ(s->par.desc[1], "Concentration of phytoplankton class #0 [ug/l]");
    EXPECT_EQ(s->par.desc[6], "Concentration of phytoplankton class #5 [ug/l]");
    EXPECT_EQ(s->par.desc[11], "Angstr\xC3\xB6m exponent of suspended particles type II");
    // The literal is split because C is a hexadecimal digit: written in one piece, \xB0C would be
    // taken as a single escape. The bytes C2 B0 are the degree sign in UTF-8.
    EXPECT_EQ(s->par.desc[12],
              "Water temperature [\xC2\xB0"
              "C]");
    EXPECT_EQ(s->par.desc[35], "Areal fraction of bottom surface type 5");
    EXPECT_EQ(s->par.desc[39], "Fraction of sky radiance due to aerosol scattering [1/sr]");
    EXPECT_EQ(s->par.desc[50], "Fraction of non-water area");
}

TEST(ParameterRecords, StoreAndRestoreAreAOneLevelStack) {
    auto s = fresh();
    // The fields get different values for each number (number 9: fw 9, actual 109, fit 1), so a
    // restore that mixes up fields or numbers shows.
    for (int i = 1; i <= 50; ++i) {
        s->params.by_number(i)->fw = i;
        s->params.by_number(i)->actual = 100 + i;
        s->params.by_number(i)->fit = static_cast<uint8_t>(i % 2);
    }
    store_fw(*s);
    store_actual(*s);
    store_fit_flags(*s);
    // Overwrites the fields with values that the first loop did not use, so that a restore doing
    // nothing cannot pass.
    for (int i = 1; i <= 50; ++i) {
        s->params.by_number(i)->fw = -1;
        s->params.by_number(i)->actual = -2;
        s->params.by_number(i)->fit = 7;
    }
    restore_fw(*s);
    restore_actual(*s);
    restore_fit_flags(*s);
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(s->params.by_number(i)->fw, i);
        EXPECT_EQ(s->params.by_number(i)->actual, 100 + i);
        EXPECT_EQ(s->params.by_number(i)->fit, i % 2);
    }
    // A second store overwrites the first copy.
    s->params.C_Y.fw = 0.7;
    store_fw(*s);
    s->params.C_Y.fw = 0.1;
    restore_fw(*s);
    EXPECT_EQ(s->params.C_Y.fw, 0.7);

    // The source is actual, which the restore above brought back to 100 + i. C_Y, number 9,
    // therefore goes from 0.7 to 109.
    set_fw_to_actual(*s);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(s->params.by_number(i)->fw, 100 + i);
}

TEST(BatchParameterName, CaptionsTheParameterThatIsVaried) {
    auto s = fresh();
    set_parameter_names(*s);
    // The caption differs from the name table here: number 40 is named delta_r there, yet the
    // batch caption is that of number 50. Numbers outside 1 to 50 give an empty string.
    EXPECT_EQ(batch_parameter_name(*s, 40), "f_nw");  // number 40 varies f_nw
    EXPECT_EQ(batch_parameter_name(*s, 50), "f_nw");
    EXPECT_EQ(batch_parameter_name(*s, 9), "C_Y");
    EXPECT_EQ(batch_parameter_name(*s, 0), "");
    EXPECT_EQ(batch_parameter_name(*s, 51), "");
}

// The chosen fraction becomes 1 minus the sum of the other five. With fill 2 the others add up to
// 0.2 + 0.3 + 0.4 + 0.2 + 0 = 1.1, so fA[2] turns from 0.1 into -0.1: the result is not cut off at
// zero. An index above 5 leaves the fractions as they were.
TEST(BottomFractions, FillFractionCompletesTheSum) {
    struct Case {
        uint8_t fill;
        std::array<double, 6> before;
        std::array<double, 6> after;
    };
    const Case cases[] = {
        {2, {0.2, 0.3, 0.1, 0.4, 0.2, 0}, {0.2, 0.3, -0.1, 0.4, 0.2, 0}},
        {0, {0, 0.5, 0, 0, 0, 0}, {0.5, 0.5, 0, 0, 0, 0}},
        {5, {0.5, 0.5, 0, 0, 0, 0}, {0.5, 0.5, 0, 0, 0, 0}},  // sum already 1
        {255, {0.2, 0.3, 0.1, 0.4, 0.2, 0}, {0.2, 0.3, 0.1, 0.4, 0.2, 0}},
        {6, {0.2, 0.3, 0.1, 0.4, 0.2, 0}, {0.2, 0.3, 0.1, 0.4, 0.2, 0}},  // no such bottom type
    };
    for (const Case& c : cases) {
        auto s = fresh();
        s->forward.bottom_fill = c.fill;
        for (int i = 0; i < 6; ++i) s->params.fA[i].fw = c.before[i];
        normalise_bottom_fractions(*s);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(s->params.fA[i].fw, c.after[i], 1e-15) << int(c.fill) << " " << i;
    }
}

// Parameters whose fit flag is cleared, by number.
std::set<int> cleared_after(State& s) {
    // All flags start at 1, so a 0 found afterwards can only come from the call under test.
    for (int i = 1; i <= 50; ++i) s.params.by_number(i)->fit = 1;
    disable_fit_by_spectrum_type(s);
    std::set<int> cleared;
    for (int i = 1; i <= 50; ++i)
        if (s.params.by_number(i)->fit == 0) cleared.insert(i);
    return cleared;
}

// Both ends belong to the set: range(30, 35) holds the six numbers of fA[0] to fA[5].
std::set<int> range(int first, int last) {
    std::set<int> r;
    for (int i = first; i <= last; ++i) r.insert(i);
    return r;
}

// Forms the union. A number that occurs in several parts is kept once, so the groups passed in may
// overlap.
std::set<int> join(std::initializer_list<std::set<int>> parts) {
    std::set<int> r;
    for (const auto& p : parts) r.insert(p.begin(), p.end());
    return r;
}

TEST(DisableFit, ClearsWhatTheSpectrumTypeCannotDetermine) {
    // Groups of numbers that are cleared together. The members of rs are not adjacent in the
    // table: delta_r has number 40, the other three have 47 to 49.
    const std::set<int> C = range(1, 6), fA = range(30, 35), g = {37, 38, 39};
    const std::set<int> rs = {47, 48, 49, 40}, ds = {41, 42, 43, 44};
    const std::set<int> water = join({C, {7, 8, 36, 9, 10, 11, 12, 24, 25}});
    const std::set<int> deep = join({{25, 26, 27, 28, 29}, fA});
    // One setting of mode and options with the complete set of numbers to be cleared. The flags
    // from above to calc_rho_ds and model_f are copied into the State before the call.
    struct Case {
        const char* name;
        uint8_t type;
        bool above, shallow, wv_surf_inv, y_exp, calc_rho_ds;
        uint8_t model_f;
        std::set<int> expected;
    };
    // type2 and type3 differ in one member: type2 holds 50 (f_nw) where type3 holds 13 (Q).
    const std::set<int> type2 = join({{50, 20, 21, 22, 23, 15, 45, 16, 17, 18, 19}, g, rs, ds});
    const std::set<int> type3 = join({{13, 15, 20, 21, 22, 23, 45, 16, 17, 18, 19}, g, rs, ds});
    const std::set<int> type5 =
        join({{13, 16, 17, 15, 20, 21, 22, 23, 45, 18, 19, 25, 26, 28, 29, 50}, fA, g, rs, ds});
    // Rows that differ in one setting show its effect. With y_exp off, number 10 (S) is cleared as
    // well. For types 3 (deep) and 9, model_f 4 clears 24 (f) and keeps 27 (sun), while 0 does the
    // reverse. For types 1 and 2, wv_surf_inv on leaves every flag set. For type 8, measuring
    // above water adds the water group.
    const Case cases[] = {
        {"Ed above", 0, true, false, true, true, true, 4,
         join({water, {13, 17, 26, 28, 29, 14}, fA, ds, g, rs})},
        {"Ed below, rho_ds given", 0, false, false, true, true, false, 4,
         join({{13, 26, 28, 29, 14}, fA, ds, g, rs})},
        {"Lu, surface in fit", 1, true, false, true, true, true, 4, {}},
        {"Lu deep", 1, true, false, false, true, true, 4, join({{15, 50, 45}, rs, deep})},
        {"Lu shallow", 1, true, true, false, true, true, 4, join({{15, 50, 45}, rs})},
        {"Rrs, surface in fit", 2, true, false, true, true, true, 4, {}},
        {"Rrs deep", 2, true, false, false, true, true, 4, join({type2, deep})},
        {"Rrs shallow", 2, true, true, false, true, true, 4, type2},
        {"R deep, f model", 3, true, false, true, true, true, 4,
         join({type3, {25, 26, 24, 28, 29}, fA})},
        {"R deep, constant f", 3, true, false, true, true, true, 0,
         join({type3, {25, 26, 27, 28, 29}, fA})},
        {"R shallow", 3, true, true, true, true, true, 4, type3},
        {"R_surf", 4, true, false, false, true, true, 4, {}},
        {"R_surf without exponential Gelbstoff", 4, true, false, false, false, true, 4, {10}},
        {"absorption", 5, true, false, true, true, true, 4, join({type5, {11, 24, 27}})},
        {"attenuation", 6, true, false, true, true, true, 4, type5},
        {"bottom", 7, true, false, true, true, true, 4,
         join({C,
               {7,  8,  36, 9,  10, 11, 12, 24, 13, 16, 17, 20,
                21, 22, 23, 15, 45, 18, 19, 25, 26, 28, 29},
               g,
               rs,
               ds})},
        {"old Ed above", 8, true, false, true, true, true, 4,
         join({water, {13, 16, 17, 15, 45, 18, 26, 27, 28, 29, 50, 14, 46}, fA, g, rs})},
        {"old Ed below", 8, false, false, true, true, true, 4,
         join({{13, 16, 17, 15, 45, 18, 26, 27, 28, 29, 50, 14, 46}, fA, g, rs})},
        {"test, f model", 9, true, false, true, true, true, 4,
         join({{13, 16, 17, 15, 45, 26, 24, 29}, fA, g, rs})},
        {"test, constant f", 9, true, false, true, true, true, 0,
         join({{13, 16, 17, 15, 45, 26, 27, 29}, fA, g, rs})},
        {"Rrs deep without exponential Gelbstoff", 2, true, false, false, false, true, 4,
         join({type2, deep, {10}})},
    };
    for (const Case& c : cases) {
        // A new State per row, so options of one row cannot leak into the next.
        auto s = fresh();
        s->mode.spec_type = c.type;
        s->mode.fl_above = c.above;
        s->mode.fl_shallow = c.shallow;
        s->model_options.fl_wv_Surf_inv = c.wv_surf_inv;
        s->model_options.fl_Y_exp = c.y_exp;
        s->session.fl_calc_rho_ds = c.calc_rho_ds;
        s->model_options.Model_f = c.model_f;
        // Comparing whole sets catches a flag cleared by mistake as well as one that was missed.
        EXPECT_EQ(cleared_after(*s), c.expected) << c.name;
    }
}

// The flags of a new State are expected to be 0 and must still be 0 after the call. Types 10 to 12
// have no row in the table above and are tried too; wv_Surf_inv is off because types 1 and 2 clear
// nothing when it is on.
TEST(DisableFit, NeverSetsAFlag) {
    for (uint8_t type = 0; type <= 12; ++type) {
        auto s = fresh();
        s->mode.spec_type = type;
        s->model_options.fl_wv_Surf_inv = false;
        disable_fit_by_spectrum_type(*s);
        for (int i = 1; i <= 50; ++i) EXPECT_EQ(s->params.by_number(i)->fit, 0) << int(type) << " " << i;
    }
}

}  // namespace
}  // namespace tavo
