// The dialog "Calculate bottom reflectance": its edits in double precision,
// the switch, OK into the settings with the counter, update_GUI and the plot,
// Cancel with the plot only.

#include <gtest/gtest.h>

#include "tests/ui/dialog_rules.h"
#include "ui/dialogs/bottom_reflectance.h"
#include "ui/main/options_menu.h"

namespace tavo {
namespace {

using namespace testing_support;

// Checks the bottom reflectance dialog both built directly on the settings, to see what its edits
// and box show and hold, and opened through RbottomClick, to see what reaches the settings once it
// closes. The three menu callbacks append their names to one string, so a test compares which of
// them ran and in what order. In the menu tests dialogs.user plays the user on the open form and
// dialogs.press chooses the button that ends it.
struct BottomReflectanceDialog : ::testing::Test {
    BottomReflectanceDialog() {
        menu.update_GUI = [this] { calls += "update_GUI;"; };
        menu.redraw = [this] { calls += "redraw;"; };
        menu.recolour_counter = [this] { calls += "counter;"; };
    }
    State s;
    RecordingServices services;
    ScriptedDialogs dialogs;
    OptionsMenu menu{s, services, dialogs};
    std::string calls;
};

TEST_F(BottomReflectanceDialog, OpensWithTheSettingsInThreeDigits) {
    // More digits than the edit shows, so that the check of the copy below can tell the displayed
    // 0.123 from the stored 0.12345.
    s.session.dz_Ed = 0.12345;
    TFormRbottom d(s, services);
    d.FormCreate(s);
    EXPECT_EQ(d.caption(), "Calculate bottom reflectance");
    EXPECT_EQ(d.get<vcl::Edit>("Edit_dz_Ed").text(), "0.123");
    EXPECT_EQ(d.get<vcl::Edit>("Edit_dz_Lu").text(), "0.265");
    EXPECT_EQ(d.get<vcl::Edit>("Edit_dz_Eu").text(), "0");
    EXPECT_EQ(d.copy().dzEd, 0.123);  // as displayed, in double precision
    EXPECT_EQ(d.copy().dzLu, 0.265);
    EXPECT_FALSE(d.get<vcl::CheckBox>("CheckBoxCalcRbottom").checked());
    EXPECT_EQ(d.get<vcl::CheckBox>("CheckBoxCalcRbottom").caption(), "Calculate bottom reflectance from input spectra");
}

TEST_F(BottomReflectanceDialog, EveryEditFollowsItsRule) {
    TFormRbottom d(s, services);
    d.FormCreate(s);
    // The count is part of the check: it has to be the three distance edits, so a row that drops
    // out of the check fails here.
    EXPECT_EQ(check_every_numeric_row(d, services), 3);
}

TEST_F(BottomReflectanceDialog, OkStoresTheFieldsThenCounterGuiAndPlot) {
    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormRbottom&>(f);
        d.get<vcl::Edit>("Edit_dz_Ed").user_edit("-0.1");
        d.get<vcl::Edit>("Edit_dz_Eu").user_edit("0.3");
        d.get<vcl::Edit>("Edit_dz_Lu").user_edit("x");  // keeps 0.265
        d.get<vcl::CheckBox>("CheckBoxCalcRbottom").user_click();
    };
    RbottomClick(menu);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Calculate bottom reflectance"});
    EXPECT_EQ(s.session.dz_Ed, -0.1);
    EXPECT_EQ(s.session.dz_Eu, 0.3);
    EXPECT_EQ(s.session.dz_Lu, 0.265);
    EXPECT_TRUE(s.session.fl_Rbottom_input);
    EXPECT_EQ(calls, "counter;update_GUI;redraw;");
}

TEST_F(BottomReflectanceDialog, CancelRedrawsOnly) {
    dialogs.press = vcl::ModalResult::cancel;
    dialogs.user = [](vcl::DialogForm& f) {
        dynamic_cast<TFormRbottom&>(f).get<vcl::Edit>("Edit_dz_Ed").user_edit("2");
    };
    RbottomClick(menu);
    // The typed 2 reached only the dialog's own copy, which Cancel drops.
    EXPECT_EQ(s.session.dz_Ed, 0.0);
    EXPECT_EQ(calls, "redraw;");
}

}  // namespace
}  // namespace tavo
