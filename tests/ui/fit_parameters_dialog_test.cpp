// The dialog "Fit parameters": its 47 rows from the parameter table, the
// change rules of every edit, the default buttons, OK and Cancel.

#include <gtest/gtest.h>

#include <cstring>

#include "core/numbers.h"
#include "core/parameters.h"
#include "tests/ui/dialog_rules.h"
#include "ui/dialogs/fit_parameters.h"
#include "ui/main/options_menu.h"

namespace tavo {
namespace {

using namespace testing_support;

// Compares field by field and without tolerance, because a cancelled dialog must leave the exact
// values. A field added to the record has to be added here too, or a change to it would go unseen.
bool same_record(const Fitparameters& a, const Fitparameters& b) {
    return a.fw == b.fw && a.default_ == b.default_ && a.actual == b.actual && a.min == b.min &&
           a.max == b.max && a.fit == b.fit && a.sv == b.sv && a.merk == b.merk && a.merkFw == b.merkFw &&
           a.merkFit == b.merkFit && a.active == b.active;
}

// Records with distinct values in every field, the bounds wide apart.
void distinct_records(State& s) {
    for (int n = 1; n <= max_parameters; ++n) {
        Fitparameters& p = *s.params.by_number(n);
        // The values follow from the parameter number, so a mix-up of fields or records shows at
        // once. Number 25 gets fw 25.25, default 25.5, start 26, minimum -25, maximum 250 and fit
        // 1; even numbers get fit 0.
        p = {.fw = n + 0.25, .default_ = n + 0.5, .actual = n + 1.0, .min = -1.0 * n, .max = 10.0 * n,
             .fit = static_cast<uint8_t>(n % 2), .sv = 1, .merk = 7, .merkFw = 8, .merkFit = 1, .active = true};
    }
}

// The menu is declared last because it is built from the members above it, and members are
// initialised in order of declaration. Its callback only counts, which lets the tests tell OK (one
// call) from Cancel (none).
struct FitParametersDialog : ::testing::Test {
    FitParametersDialog() {
        set_parameter_names(s);
        distinct_records(s);
    }
    State s;
    RecordingServices services;
    ScriptedDialogs dialogs;
    int frames_rebuilt = 0;
    OptionsMenu menu{s, services, dialogs, [this] { ++frames_rebuilt; }};
};

TEST_F(FitParametersDialog, OpensOnSurfaceWithItsSizeCaptionsAndHiddenRows) {
    TPopup_Fitparameters d(s, services);
    d.FormCreate(s);
    EXPECT_EQ(d.caption(), "Fit parameters");
    // The dialog reports its inner size, so the frame is added to reach the outer one.
    EXPECT_EQ(d.width() + vcl::dialog_frame_width, 603);
    EXPECT_EQ(d.height() + vcl::dialog_frame_height, 419);
    auto& pages = d.get<vcl::PageControl>("Model_parameters");
    ASSERT_EQ(pages.pages().size(), 8u);
    EXPECT_EQ(pages.pages()[static_cast<std::size_t>(pages.active_page())]->caption(), "Surface");
    EXPECT_FALSE(d.get<vcl::TabSheet>("Par_private").tab_visible());
    for (const char* name : {"test_fit", "test_0", "test_min", "test_max"})
        EXPECT_FALSE(d.get<vcl::Control>(name).visible()) << name;
    EXPECT_TRUE(d.get<vcl::Control>("TW_0").showing());

    ASSERT_EQ(TPopup_Fitparameters::row_numbers().size(), 47u);
    int boxes = 0;
    for (const auto& r : d.rows())
        if (r.kind == vcl::Kind::check) {
            ++boxes;
            EXPECT_EQ(r.caption, s.par.name[static_cast<std::size_t>(r.index)]) << r.name;
            EXPECT_EQ(d.get<vcl::CheckBox>(r.name).checked(), s.params.by_number(r.index)->fit == 1) << r.name;
        }
    EXPECT_EQ(boxes, 47);
    // These three parameters have no row, so the dialog offers no way to edit them.
    for (int n : {p_dphi, p_dummy, p_f_nw})
        for (int k : TPopup_Fitparameters::row_numbers()) EXPECT_NE(k, n);
    EXPECT_EQ(d.get<vcl::CheckBox>("CL_fit").caption(), "C_X");
    // Start values are number + 1 and maxima 10 times the number, so 2.00 belongs to parameter 1
    // and 30.0 to parameter 3. The number of decimals depends on the row.
    EXPECT_EQ(d.get<vcl::Edit>("CP_0").text(), "2.00");
    EXPECT_EQ(d.get<vcl::Edit>("CCh_max").text(), "30.0");
}

TEST_F(FitParametersDialog, EveryEditFollowsTheChangeRule) {
    TPopup_Fitparameters d(s, services);
    d.FormCreate(s);
    // Three edits for each row, start, minimum and maximum, make 141. The returned count proves
    // that none was skipped.
    EXPECT_EQ(check_every_numeric_row(d, services), 47 * 3);
}

TEST_F(FitParametersDialog, StartMinimumAndMaximumClampAgainstEachOther) {
    TPopup_Fitparameters d(s, services);
    d.FormCreate(s);
    // The edits work on the dialog's own copy, so this record changes while s.params stays as it
    // was until OK.
    Fitparameters& z = *d.copy().by_number(p_z);  // min -25, max 250
    // Each text is typed, then the focus leaves its edit.
    auto type = [&d](const char* edit, const char* text) {
        d.get<vcl::Edit>(edit).user_edit(text);
        d.get<vcl::Edit>(edit).focus_left();
    };
    d.get<vcl::Edit>("z_0").user_edit("-30");
    EXPECT_EQ(z.actual, -25);  // raised to the minimum; the edit keeps the typed text
    EXPECT_EQ(d.get<vcl::Edit>("z_0").text(), "-30");
    d.get<vcl::Edit>("z_0").focus_left();
    EXPECT_EQ(d.get<vcl::Edit>("z_0").text(), "-25.0");  // the stored start once the focus has left
    type("z_0", "300");
    EXPECT_EQ(z.actual, 300);  // not compared with the maximum
    // The minimum is limited to the maximum, so 260 becomes 250. Both bounds are now equal, which
    // is why the 100 typed next as maximum is raised back to 250.
    type("z_min", "260");
    EXPECT_EQ(z.min, 250);
    type("z_max", "100");
    EXPECT_EQ(z.max, 250);  // not below the minimum
    // A decimal comma is not accepted as a number, so the stored minimum remains.
    type("z_min", "1,5");
    EXPECT_EQ(z.min, 250);
    d.get<vcl::CheckBox>("z_fit").user_click();
    EXPECT_EQ(z.fit, s.params.z.fit == 1 ? 0 : 1);
}

TEST_F(FitParametersDialog, OkWithoutEditsCommitsTheValuesAsDisplayed) {
    s.params.sun.actual = 12.3456;
    s.params.sun.min = 12.3449;  // the rounded start 12.3 falls below this minimum
    s.params.sun.max = 60.0049;
    s.params.zB.actual = 0.123456789;
    s.params.dphi.actual = 1.23456789;
    Definefitparameters1Click(menu);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Fit parameters"});
    EXPECT_EQ(frames_rebuilt, 1);
    // OK reads back the displayed texts, start before minimum. The start shown as 12.3 is compared
    // with the old minimum 12.3449 and raised to it; only then does the minimum itself become
    // 12.3. In the other order the start would end as 12.3.
    EXPECT_EQ(s.params.sun.actual, 12.3449);
    EXPECT_EQ(s.params.sun.min, static_cast<double>(12.3f));
    EXPECT_EQ(s.params.sun.max, static_cast<double>(60.0f));
    EXPECT_EQ(s.params.zB.actual, static_cast<double>(0.123f));
    EXPECT_EQ(s.params.dphi.actual, 1.23456789);  // no row
    EXPECT_EQ(s.params.zB.fw, 26.25);  // travels through
}

TEST_F(FitParametersDialog, OkCommitsTypedSinglePrecisionValuesAndLeavesTheRowlessAlone) {
    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TPopup_Fitparameters&>(f);
        d.get<vcl::Edit>("CY_0").user_edit("0.1");
        // Written straight into the copy, past the edits. The values must not arrive in s.params,
        // which shows that OK carries over only parameters with a row.
        d.copy().by_number(p_dphi)->actual = 99;
        d.copy().by_number(p_f_nw)->actual = 99;
    };
    Definefitparameters1Click(menu);
    EXPECT_EQ(s.params.C_Y.actual, 0.10000000149011612);
    EXPECT_EQ(s.params.dphi.actual, p_dphi + 1.0);
    EXPECT_EQ(s.params.f_nw.actual, p_f_nw + 1.0);
}

TEST_F(FitParametersDialog, CancelAfterEditingEverythingWritesNothing) {
    // A second state filled in the same way serves as the reference, so even a change to a
    // parameter without a row would be found.
    State before;
    set_parameter_names(before);
    distinct_records(before);
    dialogs.press = vcl::ModalResult::cancel;
    dialogs.user = [this](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TPopup_Fitparameters&>(f);
        check_every_numeric_row(d, services);
        for (const auto& r : d.rows())
            if (r.kind == vcl::Kind::check) d.get<vcl::CheckBox>(r.name).user_click();
    };
    Definefitparameters1Click(menu);
    EXPECT_EQ(frames_rebuilt, 0);
    for (int n = 1; n <= max_parameters; ++n)
        EXPECT_TRUE(same_record(*s.params.by_number(n), *before.params.by_number(n)))
            << s.par.name[static_cast<std::size_t>(n)];
}

TEST_F(FitParametersDialog, DefaultButtonResetsTheStartValuesOfItsTabOnly) {
    s.params.sun.min = 30;  // above the default 27.5: the rewrite raises the start to it
    TPopup_Fitparameters d(s, services);
    d.FormCreate(s);
    d.get<vcl::PageControl>("Model_parameters").user_select_page(0);
    d.get<vcl::Button>("Button_Default_Geometry").user_click();
    // The start becomes the default, for example 25.5 for z, while the minimum is left alone.
    for (int n : {p_view, p_z, p_zB, p_f, p_Q}) {
        EXPECT_EQ(d.copy().by_number(n)->actual, n + 0.5) << n;
        EXPECT_EQ(d.copy().by_number(n)->min, -1.0 * n);
    }
    // The default 27.5 lies below the minimum of 30 set above, so the usual clamp applies to the
    // reset too.
    EXPECT_EQ(d.copy().sun.actual, 30);
    EXPECT_EQ(d.copy().C_Y.actual, p_C_Y + 1.0);
    EXPECT_EQ(d.copy().sun.fit, s.params.sun.fit);
    EXPECT_EQ(d.get<vcl::Edit>("zB_0").text(), "26.5");
    EXPECT_FALSE(d.get<vcl::Control>("test_0").visible());
    // The "Miscellaneous" button also resets the hidden row of test.
    d.get<vcl::Button>("Button_Default_Misc").user_click();
    // The row is not visible, so the effect is checked in the copy.
    EXPECT_EQ(d.copy().test.actual, p_test + 0.5);
}

}  // namespace
}  // namespace tavo
