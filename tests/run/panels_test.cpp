// The rules of the window's frames on the engine's panels, without a window:
// the batch frame's edits, log boxes and run boxes, the parameter frame's
// edits with their side effects, fit boxes and enabled rows, the result frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "core/number_format.h"
#include "model/analytic.h"
#include "run/activation.h"
#include "run/panels.h"
#include "tests/support/scripted_services.h"

namespace tavo {
namespace {

using testing_support::ScriptedServices;

struct Batch {
    // The batch panel reads and writes settings and run flags only: a State
    // without the plot slots it never uses is made in a fraction of the time.
    std::unique_ptr<State> s = std::make_unique<State>(StateExtent::pixel_fits);
    ScriptedServices services;
    BatchPanel panel{*s, services};
};

TEST(BatchPanel, TypedValuesAreStoredOnlyWhenTheyParse) {
    enum Field { start, end, steps };
    const struct {
        Field field;
        const char* text;
        double expected;  // the stored setting
        bool refused;     // marked at the edit while typing, said on leaving
    } cases[] = {
        {start, "0.1", static_cast<double>(0.1f), false},  // single precision
        {start, " 2.5", 2.5, false},                        // leading blanks are skipped
        {start, "2.5 ", 7, true},                           // nothing may follow
        {start, ".5", 0.5, false},
        {start, "1,5", 7, true},                            // the point is "."
        {start, "1e-50", 7, true},                          // below the smallest single
        {start, "-0", 7, true},                             // no negative zero
        {end, "abc", 7, true},                              // letters leave the value
        {end, "", 7, true},                                 // so does a cleared edit
        {end, "-3e2", -300, false},
        {steps, "10.5", 10, false},                         // halves go to the even neighbour
        {steps, "11.5", 12, false},
        {steps, "99999", 99999, false},
        {steps, "987654321", 987654321, false},             // every digit, not a single's
        {steps, "1e10", 7, true},                           // no 32-bit whole number: refused
        {steps, "x", 7, true},
    };
    for (const auto& c : cases) {
        Batch b;
        b.s->batch.batch_start2 = b.s->batch.batch_end2 = 7;
        b.s->batch.batch_steps2 = 7;
        switch (c.field) {
            case start: b.panel.start_changed(2, c.text); break;
            case end: b.panel.end_changed(2, c.text); break;
            case steps: b.panel.steps_changed(2, c.text); break;
        }
        const double stored = c.field == start ? b.s->batch.batch_start2
                              : c.field == end ? b.s->batch.batch_end2
                                               : static_cast<double>(b.s->batch.batch_steps2);
        EXPECT_EQ(stored, c.expected) << c.text;
        // No message interrupts the typing; the edit keeps what was typed and
        // carries the mark of a refusal.
        EXPECT_TRUE(b.services.warnings.empty() && b.services.errors.empty()) << c.text;
        const BatchLoopView& loop = b.panel.loop(2);
        EXPECT_EQ(c.field == start ? loop.start : c.field == end ? loop.end : loop.steps, c.text);
        const std::string& refusal = c.field == start ? loop.start_refusal
                                     : c.field == end ? loop.end_refusal
                                                      : loop.steps_refusal;
        EXPECT_EQ(!refusal.empty(), c.refused) << c.text;
        // Leaving says a refusal once and shows the stored value.
        b.panel.edits_left(2);
        EXPECT_TRUE(b.services.errors.empty()) << c.text;  // said once the view shows the stored value
        b.panel.say_refusals();
        EXPECT_EQ(b.services.errors.size(), c.refused ? 1U : 0U) << c.text;
        EXPECT_TRUE(refusal.empty()) << c.text;
        if (c.field == steps) {
            EXPECT_EQ(loop.steps, std::to_string(static_cast<int64_t>(c.expected))) << c.text;
        }
    }
}

TEST(BatchPanel, ShowingValuesLeavesThemAsStoredAndOnlyAUsersEditStores) {
    Batch b;
    b.s->batch.batch_start1 = 0.1;
    b.s->batch.batch_end1 = 12.3456;
    b.s->batch.batch_start2 = 1.23456;
    b.s->batch.batch_end2 = 0.029890;
    b.s->batch.batch_steps2 = 121;  // shown as " 121" with its leading blank
    b.panel.update_parameterlist();
    EXPECT_EQ(b.panel.loop(1).start, "0.100");
    EXPECT_EQ(b.panel.loop(1).end, "12.3");
    EXPECT_EQ(b.panel.loop(2).start, "1.23");
    EXPECT_EQ(b.panel.loop(2).end, "0.0299");
    EXPECT_EQ(b.s->batch.batch_start1, 0.1);
    EXPECT_EQ(b.s->batch.batch_end1, 12.3456);
    EXPECT_EQ(b.s->batch.batch_start2, 1.23456);
    EXPECT_EQ(b.s->batch.batch_end2, 0.029890);
    EXPECT_EQ(b.s->batch.batch_steps2, 121);
    // A second refresh shows the same and stores nothing either.
    b.panel.update_parameterlist();
    EXPECT_EQ(b.s->batch.batch_start2, 1.23456);
    // What the user types is stored, in single precision.
    b.panel.start_changed(1, "0.1");
    EXPECT_EQ(b.s->batch.batch_start1, static_cast<double>(0.1f));
}

TEST(BatchPanel, TickingALogBoxRaisesNonPositiveEnds) {
    Batch b;
    b.s->batch.batch_start3 = 0;
    b.s->batch.batch_end3 = 10;
    b.panel.update_parameterlist();
    b.panel.log_clicked(3, true);
    EXPECT_TRUE(b.s->batch.batch_log3);
    EXPECT_EQ(b.s->batch.batch_start3, 1e-12);
    EXPECT_EQ(b.panel.loop(3).start, format_significant(1e-12, 3));
    EXPECT_EQ(b.s->batch.batch_end3, 10);
    // A negative end becomes 2e-12.
    b.s->batch.batch_end1 = -1;
    b.panel.log_clicked(1, true);
    EXPECT_EQ(b.s->batch.batch_end1, 2e-12);
    b.panel.log_clicked(1, false);
    EXPECT_FALSE(b.s->batch.batch_log1);
}

TEST(BatchPanel, ParameterListOffersFortyParametersOnly) {
    Batch b;
    b.s->batch.batch_par1 = 45;  // from a settings file
    b.s->batch.batch_par2 = 40;  // f_nw
    b.panel.update_parameterlist();
    EXPECT_EQ(b.panel.loop(1).item, -1);
    EXPECT_EQ(b.s->batch.batch_par1, 45);  // kept until the user picks an item
    EXPECT_EQ(b.panel.loop(2).item, 40);
    b.panel.combo_changed(1, 41);  // no such item
    EXPECT_EQ(b.s->batch.batch_par1, 45);
    b.panel.combo_changed(1, 3);
    EXPECT_EQ(b.s->batch.batch_par1, 3);
}

TEST(BatchPanel, RunBoxesOutsideImageMode) {
    Batch b;
    b.s->batch.fl_invert = true;
    b.s->batch.fl_batch = false;
    b.s->session.fl_fw = false;
    EXPECT_TRUE(b.panel.update_parameterlist());  // "invert spectra" gets ticked
    EXPECT_TRUE(b.panel.batch_box().visible);
    EXPECT_FALSE(b.panel.update_parameterlist());  // nothing changes any more
    // Clearing "invert spectra": forward values and batch mode.
    b.panel.CheckInvertClick(false);
    EXPECT_TRUE(b.s->session.fl_fw);
    EXPECT_TRUE(b.s->batch.fl_batch);
    b.panel.update_parameterlist();
    EXPECT_FALSE(b.panel.batch_box().visible);
    EXPECT_FALSE(b.panel.read_file_box().visible);
    // A loaded measurement ticks "read from file", whose rule sets the flag.
    b.s->run.flag_spec_loaded = true;
    b.panel.update_parameterlist();
    EXPECT_TRUE(b.panel.read_file_box().checked);
    EXPECT_TRUE(b.s->batch.fl_read_file);
}

TEST(BatchPanel, RunBoxesInImageModeChooseOneOfThree) {
    Batch b;
    b.s->run.flag_2D_window = true;
    b.s->batch.fl_invert = true;
    b.s->batch.fl_read_file = true;
    b.panel.CheckBatchClick(true);
    EXPECT_TRUE(b.s->batch.fl_batch);
    EXPECT_FALSE(b.s->batch.fl_invert);
    EXPECT_FALSE(b.s->batch.fl_read_file);
    b.panel.CheckReadFileClick(true);
    EXPECT_FALSE(b.s->batch.fl_batch);
    EXPECT_TRUE(b.s->batch.fl_read_file);
    // The refresh after the choice unticks the box left and keeps the choice.
    b.panel.update_parameterlist();
    EXPECT_TRUE(b.panel.invert_box().visible && b.panel.batch_box().visible);
    EXPECT_FALSE(b.panel.batch_box().checked);
    EXPECT_TRUE(b.panel.read_file_box().checked);
    EXPECT_TRUE(b.s->batch.fl_read_file);
}

TEST(BatchPanel, RefreshesShowEveryRunBoxAsItsFlagSaysWithinThreePasses) {
    // Whatever the run flags were when the boxes were shown last and whatever
    // they are now (a settings file may set two run modes at once): each
    // refresh that ticks or unticks a box runs its rule, whose choice the
    // next refresh shows, and the third refresh at the latest changes nothing.
    const auto set = [](State& s, int bits) {
        s.batch.fl_invert = (bits & 1) != 0;
        s.batch.fl_batch = (bits & 2) != 0;
        s.batch.fl_read_file = (bits & 4) != 0;
        s.run.flag_spec_loaded = (bits & 8) != 0;
        s.run.flag_2D_window = (bits & 16) != 0;
    };
    const auto passes = [](BatchPanel& panel) {
        int n = 1;
        while (panel.update_parameterlist() && n < 10) ++n;
        return n;
    };
    int most = 0;
    // Each pair starts from a fresh State and panel: the State is put back
    // to one made once, which is faster than making a State each time.
    const auto fresh = std::make_unique<State>(StateExtent::pixel_fits);
    const auto s = std::make_unique<State>(StateExtent::pixel_fits);
    ScriptedServices services;
    for (int before = 0; before < 32; ++before)
        for (int now = 0; now < 32; ++now) {
            copy_state(*fresh, *s);
            BatchPanel panel{*s, services};
            set(*s, before);
            ASSERT_LE(passes(panel), 3) << "flags " << before;
            set(*s, now);
            const int n = passes(panel);
            EXPECT_LE(n, 3) << "flags " << before << " then " << now;
            most = std::max(most, n);
        }
    // Two run modes at once in image mode take all three.
    EXPECT_EQ(most, 3);
}

struct Parameters {
    std::unique_ptr<State> s = std::make_unique<State>();
    ScriptedServices services;
    ParameterPanel panel{*s, services};
};

TEST(ParameterPanel, SunAngleSetsTheReflectionFactorsOfItsMode) {
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        Parameters p;
        State& s = *p.s;
        s.session.fl_fw = forward;
        s.session.fl_fresnel_sun = true;
        s.session.fl_calc_rho_ds = true;
        s.params.sun.max = 89;
        const double rho_dd_other = forward ? s.params.rho_dd.actual : s.params.rho_dd.fw;
        p.panel.edit_changed(p_sun, "40");
        const AnalyticSpectra analytic{s};
        const double rho_dd = analytic.calc_Fresnel(40);
        const double rho_ds = analytic.calc_rho_ds(40 * std::numbers::pi / 180);
        EXPECT_EQ(forward ? s.params.sun.fw : s.params.sun.actual, 40);
        EXPECT_EQ(forward ? s.params.rho_dd.fw : s.params.rho_dd.actual, rho_dd);
        EXPECT_EQ(forward ? s.params.rho_ds.fw : s.params.rho_ds.actual, rho_ds);
        EXPECT_EQ(forward ? s.params.rho_dd.actual : s.params.rho_dd.fw, rho_dd_other);
        EXPECT_EQ(p.panel.row(p_rho_dd).text, format_significant(rho_dd, 3));
        EXPECT_EQ(p.panel.row(p_rho_ds).text, format_significant(rho_ds, 3));
        EXPECT_EQ(p.panel.row(p_sun).text, "40");
    }
}

TEST(ParameterPanel, EditRuleClampsKeepsAndSkips) {
    const struct {
        int number;
        const char* text;
        bool above, fluo;
        double expected;
    } cases[] = {
        {p_C0, "0.1", false, true, static_cast<double>(0.1f)},
        {p_C0, "abc", false, true, 3},  // not a number: the value stays
        {p_C0, "1e9", false, true, 5},  // clamped to max
        {p_C0, "-1", false, true, 0},   // clamped to min
        {p_z, "2", true, true, 3},      // the sensor above the water: "0+" takes nothing
        {p_z, "2", false, true, 2},
        {p_fluo, "0.5", false, false, 3},  // fluorescence off: "0" takes nothing
    };
    for (const auto& c : cases) {
        Parameters p;
        State& s = *p.s;
        s.session.fl_fw = true;
        s.mode.fl_above = c.above;
        s.model_options.fl_fluo = c.fluo;
        Fitparameters& r = *s.params.by_number(c.number);
        r.fw = 3;
        r.min = 0;
        r.max = 5;
        p.panel.edit_changed(c.number, c.text);
        EXPECT_EQ(r.fw, c.expected) << c.number << " " << c.text;
    }
}

// Typed key by key: each text so far that is a number is stored, one that
// is none leaves the value from before the typing (not that of its readable
// beginning), and leaving the edit shows what the run uses.
TEST(ParameterPanel, ARefusedTextLeavesTheValueFromBeforeTheTyping) {
    const struct {
        std::vector<const char*> keys;
        double stored;
        const char* shown;  // after the user leaves the edit
    } cases[] = {
        {{"1", "1e", "1e3", "1e39"}, 3, "3.000"},   // 1e39 is beyond single precision
        {{"5", "50", "500", "5000"}, 1000, "1000.0"},  // clamped to max, and shown so
        {{"a", "ab", "abc"}, 3, "3.000"},
        {{"2", "2."}, 2, "2.000"},
        {{"2", ""}, 3, "3.000"},
    };
    for (const auto& c : cases) {
        Parameters p;
        State& s = *p.s;
        s.session.fl_fw = true;
        s.params.C[0].fw = 3;
        s.params.C[0].min = 0;
        s.params.C[0].max = 1000;
        p.panel.updte();
        for (const char* key : c.keys) p.panel.edit_changed(p_C0, key);
        EXPECT_EQ(s.params.C[0].fw, c.stored) << c.keys.back();
        EXPECT_EQ(p.panel.row(p_C0).text, c.keys.back());  // the typed text stays while typing
        p.panel.updte();
        EXPECT_EQ(p.panel.row(p_C0).text, c.keys.back());
        p.panel.edit_left(p_C0);
        EXPECT_EQ(p.panel.row(p_C0).text, c.shown) << c.keys.back();
        // The next typing starts from the value stored now.
        p.panel.edit_changed(p_C0, "x");
        EXPECT_EQ(s.params.C[0].fw, c.stored);
    }
}

TEST(BatchPanel, ARefusedTextLeavesTheValueFromBeforeTheTyping) {
    Batch b;
    b.s->batch.batch_start1 = 7;
    b.s->batch.batch_steps1 = 4;
    b.panel.update_parameterlist();
    for (const char* key : {"1", "1e", "1e3", "1e39"}) b.panel.start_changed(1, key);
    EXPECT_EQ(b.s->batch.batch_start1, 7);
    for (const char* key : {"3", "30", "300", "300x"}) b.panel.steps_changed(1, key);
    EXPECT_EQ(b.s->batch.batch_steps1, 4);
    b.panel.update_parameterlist();
    EXPECT_EQ(b.panel.loop(1).start, "1e39");
    b.panel.edits_left(1);
    EXPECT_EQ(b.panel.loop(1).start, format_significant(7, 3));
    EXPECT_EQ(b.panel.loop(1).steps, format_significant(4, 0));
}

TEST(ParameterPanel, TextsInPlaceOfValues) {
    for (const bool forward : {true, false}) {
        Parameters p;
        State& s = *p.s;
        s.session.fl_fw = forward;
        s.mode.fl_above = true;
        s.model_options.fl_fluo = false;
        s.model_options.fl_CLisCP = true;
        s.model_options.fl_Y_exp = false;
        p.panel.updte();
        EXPECT_EQ(p.panel.row(p_z).text, "0+");
        EXPECT_EQ(p.panel.row(p_fluo).text, "0");
        EXPECT_EQ(p.panel.row(p_S).text, "aY* = file");
        EXPECT_EQ(p.panel.row(p_C_X).text, forward ? "= C_P" : "= C[0]");
        EXPECT_EQ(p.panel.gray_panels(), forward);
    }
}

TEST(ParameterPanel, ARowShowsWhatWasShownLastWhenItIsRead) {
    Parameters p;
    State& s = *p.s;
    s.session.fl_fw = false;
    s.mode.fl_above = false;
    // Values shown one after the other, the row read after the last: the last.
    s.params.C[0].actual = 1.23456;
    p.panel.update_actual();
    s.params.C[0].actual = 7.5;
    p.panel.update_actual();
    EXPECT_EQ(p.panel.row(p_C0).text, format_significant(7.5, 4));
    // A text after a value, and a value after a text.
    s.params.z.actual = 3.25;
    p.panel.update_actual();
    s.mode.fl_above = true;
    p.panel.update_actual();
    EXPECT_EQ(p.panel.row(p_z).text, "0+");
    s.mode.fl_above = false;
    p.panel.update_actual();
    EXPECT_EQ(p.panel.row(p_z).text, format_significant(s.params.z.actual, 4));
    // What the user types replaces a value not yet read, and stays while the
    // run shows values.
    p.panel.update_actual();
    p.panel.edit_changed(p_C0, "2.5x");
    s.params.C[0].actual = 9;
    p.panel.update_actual();
    EXPECT_EQ(p.panel.row(p_C0).text, "2.5x");
    p.panel.edit_left(p_C0);
    EXPECT_EQ(p.panel.row(p_C0).text, format_significant(s.params.C[0].actual, 4));
}

TEST(ParameterPanel, FitBoxesFollowTheFlagsAndTheModelOfEd) {
    Parameters p;
    State& s = *p.s;
    s.session.fl_fw = false;
    s.params.C[0].fit = 1;
    s.params.f_dd.fit = 1;
    s.model_options.Model_Ed = 1;
    p.panel.update_actual();
    EXPECT_TRUE(p.panel.row(p_C0).fit_box);
    EXPECT_TRUE(p.panel.row(p_f_dd).fit_box);
    // Clearing a box clears its flag at once.
    p.panel.fit_box_clicked(p_C0, false);
    EXPECT_EQ(s.params.C[0].fit, 0);
    // Without the model of direct and diffuse irradiance a ticked box is
    // cleared, and its rule clears the flag.
    s.model_options.Model_Ed = 0;
    p.panel.update_actual();
    EXPECT_FALSE(p.panel.row(p_f_dd).fit_box);
    EXPECT_EQ(s.params.f_dd.fit, 0);
    // A box never ticked runs no rule: the flag stays.
    s.params.f_ds.fit = 1;
    p.panel.update_actual();
    EXPECT_EQ(s.params.f_ds.fit, 1);
}

TEST(ParameterPanel, RowsEnabledByTheActiveFlags) {
    Parameters p;
    State& s = *p.s;
    auto enabled_rows = [&] {
        std::set<int> rows;
        for (int n = 1; n <= max_parameters; ++n)
            if (ParameterPanel::has_row(n) && p.panel.row(n).enabled) rows.insert(n);
        return rows;
    };
    activate_parameters(s, type_R_bottom);
    p.panel.updte();
    EXPECT_EQ(enabled_rows(), (std::set<int>{p_fA0, p_fA1, p_fA2, p_fA3, p_fA4, p_fA5}));
    s.model_options.Model_f = 4;
    activate_parameters(s, type_test);
    p.panel.updte();
    std::set<int> all_but_f;
    for (int n = 1; n <= max_parameters; ++n)
        if (ParameterPanel::has_row(n) && n != p_f) all_but_f.insert(n);
    EXPECT_EQ(enabled_rows(), all_but_f);
    s.run.fl_private = true;
    p.panel.updte();
    EXPECT_EQ(p.panel.height(), 618);
}

TEST(ResultPanel, IterationsAndResidual) {
    auto s = std::make_unique<State>();
    ResultPanel panel{*s};
    s->run.fit_iterations = 251;
    s->run.fit_residuum = 0.0123456;
    panel.update_parameterlist();
    EXPECT_EQ(panel.iterations(), format_significant(251, 1));
    EXPECT_EQ(panel.residuum(), format_significant(0.0123456, 3));
}

}  // namespace
}  // namespace tavo
