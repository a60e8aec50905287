// The dialogs "Reconstruction mode settings", "Display options", "General
// options", "Directories" and the about box: their tables, couplings, OK and
// Cancel through the handlers of the Options and Help menus.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/parameters.h"
#include "platform/paths.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/dialog_rules.h"
#include "ui/dialogs/directories.h"
#include "ui/dialogs/display_options.h"
#include "ui/dialogs/forward_settings.h"
#include "ui/dialogs/reconstruction.h"
#include "ui/main/options_menu.h"

namespace tavo {
namespace {

using namespace testing_support;

// Exercises the settings dialogs in two ways. Some tests make a form themselves, call FormCreate,
// work its controls and read the form's working copy, so they see each edit before anything is
// committed. Others call a menu handler, which shows the form through ScriptedDialogs: its user
// callback acts as the person at the open form, and press is the button that then ends it. The
// handlers commit into the State that the fixture shares with the forms, so these tests check
// State afterwards, along with the messages the services collected and the callbacks the menu
// made.
struct SettingsDialogs : ::testing::Test {
    // The parameter names have to be in the state before a form is made, because the captions of
    // the reconstruction boxes are compared with them.
    SettingsDialogs() { set_parameter_names(s); }
    State s;
    ChooserServices services;
    ScriptedDialogs dialogs;
    // Each counter belongs to one callback of the menu, so a test can tell which parts of the
    // window a handler asked to refresh, and whether it did so after OK only or after Cancel as
    // well.
    int gui_updates = 0, redraws = 0, recolours = 0;
    // Declared last: members are made in the order of their declaration and destroyed in reverse,
    // so the state, services and dialogs the menu is given exist before it and outlive it.
    OptionsMenu menu{s, services, dialogs, [] {}, [this] { ++gui_updates; }, [this] { ++redraws; },
                     [this] { ++recolours; }};
};

// Reconstruction mode.

TEST_F(SettingsDialogs, ReconstructionShowsFortyBoxesCaptionedFromTheParameterTable) {
    TPopup_Reconstruct d(s, services);
    d.FormCreate(s);
    EXPECT_EQ(d.caption(), "Reconstruction mode settings");
    EXPECT_EQ(d.width(), 434);
    EXPECT_EQ(d.height(), 266);
    int boxes = 0, shown = 0;
    // Walks the form's own table and looks each control up by its row's name. The row's index is
    // the parameter number, which is also the index of the caption in the name table.
    for (const auto& r : d.rows())
        if (r.kind == vcl::Kind::check) {
            ++boxes;
            const auto& box = d.get<vcl::CheckBox>(r.name);
            EXPECT_EQ(box.caption(), s.par.name[static_cast<std::size_t>(r.index)]);
            if (box.visible()) ++shown;
        }
    // All boxes of the table are made, but the seven named below stay invisible: 47 - 7 = 40.
    EXPECT_EQ(boxes, 47);
    EXPECT_EQ(shown, 40);
    for (const char* hidden : {"Check_delta_r", "Check_alpha_d", "Check_beta_d", "Check_gamma_d",
                               "Check_delta_d", "Check_dummy", "Check_test"})
        EXPECT_FALSE(d.get<vcl::Control>(hidden).visible()) << hidden;
    EXPECT_TRUE(d.get<vcl::Control>("Check_f_nw").visible());
}

// Tab follows the layout: the boxes are made (and reached with Tab) down each
// column from the left, so C_D (column 1, row 9) comes between C_Mie and C_Y
// and alpha (row 9) before beta (row 10); OK and Cancel come last.
TEST_F(SettingsDialogs, ReconstructionTabOrderFollowsTheColumnsOfTheLayout) {
    TPopup_Reconstruct d(s, services);
    d.FormCreate(s);
    std::vector<std::string> shown;
    const vcl::Control* previous = nullptr;
    // The children come in the order they were made. Each box is compared with the one before it:
    // it must lie in a column further right, or lower in the same column. Hidden boxes take part
    // in this comparison too, but only visible ones go into the list of names.
    for (const vcl::Control* box : d.get<vcl::Control>("GroupBox1").children()) {
        if (previous) {
            EXPECT_TRUE(previous->left() < box->left() ||
                        (previous->left() == box->left() && previous->top() < box->top()))
                << previous->name() << " before " << box->name();
        }
        previous = box;
        if (box->visible()) shown.push_back(box->name());
    }
    const std::vector<std::string> expected{
        "Check_CP",    "Check_C1",     "Check_C2",     "Check_C3",   "Check_C4",    "Check_C5",
        "Check_CL",    "Check_CMie",   "Check_CD",     "Check_CY",   "Check_S",     "Check_n",
        "Check_TW",    "Check_Q",      "Check_fluo",   "Check_rho_L", "Check_rho_dd", "Check_rho_ds",
        "Check_alpha", "Check_beta",   "Check_f_dd",   "Check_f_ds", "Check_H_oz",  "Check_WV",
        "Check_f",     "Check_z",      "Check_zB",     "Check_sun",  "Check_view",  "Check_dphi",
        "Check_f_nw",  "Check_fA0",    "Check_fA1",    "Check_fA2",  "Check_fA3",   "Check_fA4",
        "Check_fA5",   "Check_g_dd",   "Check_g_dsr",  "Check_g_dsa"};
    EXPECT_EQ(shown, expected);
    // The buttons follow the group.
    const std::vector<vcl::Control*>& top = d.children();
    // Gives the position of a control among the form's direct children, or the length of the list
    // when the name is not there. Comparing two positions then compares their places in the Tab
    // order.
    const auto at = [&](const std::string& name) {
        return std::find_if(top.begin(), top.end(), [&](const vcl::Control* c) { return c->name() == name; }) -
               top.begin();
    };
    EXPECT_LT(at("GroupBox1"), at(d.default_button->name()));
    EXPECT_LT(at(d.default_button->name()), at(d.cancel_button->name()));
}

TEST_F(SettingsDialogs, ReconstructionOkNormalisesAndCancelKeepsAllFlags) {
    // Parameters 1, 2, 3, 4 get the flags 1, 2, 0, 1 and so on. The 2 is neither plain off nor
    // plain on, so it shows whether a handler left a flag untouched or wrote it back normalised.
    for (int n = 1; n <= max_parameters; ++n) s.params.by_number(n)->sv = static_cast<uint8_t>(n % 3);  // 0, 1, 2
    dialogs.press = vcl::ModalResult::cancel;
    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TPopup_Reconstruct&>(f);
        // Clicks all the boxes, hidden ones included, so that the form's state differs from the
        // stored flags wherever there is a box. Any leak past Cancel would then show up.
        for (const auto& r : d.rows())
            if (r.kind == vcl::Kind::check) d.get<vcl::CheckBox>(r.name).user_click();
    };
    Reconstructionmode1Click(menu);
    EXPECT_EQ(gui_updates, 1);  // after any result
    for (int n = 1; n <= max_parameters; ++n) EXPECT_EQ(s.params.by_number(n)->sv, n % 3) << n;

    // The second round starts from the same flags, since Cancel kept them, and changes a single
    // box before OK.
    dialogs.press = vcl::ModalResult::ok;
    dialogs.user = [](vcl::DialogForm& f) {
        dynamic_cast<TPopup_Reconstruct&>(f).get<vcl::CheckBox>("Check_zB").user_click();
    };
    Reconstructionmode1Click(menu);
    EXPECT_EQ(gui_updates, 2);
    for (int n = 1; n <= max_parameters; ++n) {
        // Only a stored 1 counts as checked, so without a click 0, 1, 2 come back as 0, 1, 0. The
        // one clicked box is inverted: a 1 becomes 0, while a 0 or a 2 becomes 1.
        const int expected = n == p_zB ? (n % 3 == 1 ? 0 : 1) : (n % 3 == 1 ? 1 : 0);
        EXPECT_EQ(s.params.by_number(n)->sv, expected) << n;  // boxless alpha_r, beta_r, gamma_r as well
    }
}

// Display options.

TEST_F(SettingsDialogs, DisplayEveryEditFollowsItsRuleAndTheLimits) {
    TFormDisplay d(s, services);
    d.FormCreate();
    EXPECT_EQ(d.caption(), "Display options");
    EXPECT_EQ(d.width(), 324);
    EXPECT_EQ(d.height(), 304);
    d.get<vcl::CheckBox>("CheckBoxAutoscale").user_click();  // the y edits take input
    // The sweep has to come after the click above, because autoscaling disables the y edits. The
    // count makes sure that no numeric row drops out of the sweep unnoticed.
    EXPECT_EQ(check_every_numeric_row(d, services), 6);
    // A number outside the limits is not refused but limited: the copy takes 100 at once, while
    // the edit goes on showing 50 so that typing is not disturbed.
    d.get<vcl::Edit>("Edit_xmin").user_edit("50");
    EXPECT_EQ(d.copy().xxu, 100);  // xmin_lim
    EXPECT_EQ(d.get<vcl::Edit>("Edit_xmin").text(), "50");
    // Leaving the edit shows the limit that was stored in place of the typed number.
    d.get<vcl::Edit>("Edit_xmin").focus_left();
    EXPECT_EQ(d.get<vcl::Edit>("Edit_xmin").text(), "100");
    d.get<vcl::Edit>("Edit_ymax").user_edit("1e6");
    EXPECT_EQ(d.copy().yyo, 100000);
    d.get<vcl::Edit>("EditDotSize").user_edit("250");
    EXPECT_EQ(d.copy().tdotsize, 100);
    d.get<vcl::Edit>("EditDotSize").focus_left();
    // Counted only now because the sweep above may have produced messages of its own; the checks
    // below are relative to this number.
    const std::size_t errors = services.errors.size();
    // Unlike 250, which was cut to 100, a negative size is refused: the copy keeps its last value,
    // and one message has been shown by the time the edit is left.
    d.get<vcl::Edit>("EditDotSize").user_edit("-1");
    EXPECT_EQ(d.copy().tdotsize, 100);
    d.get<vcl::Edit>("EditDotSize").focus_left();
    EXPECT_EQ(services.errors.size(), errors + 1);
    // The count is 16-bit unsigned: 65535 is taken, 65536 refused.
    d.get<vcl::Edit>("EditNmax").user_edit("40000");
    // 40000 is above 32767, the largest signed 16-bit number. Read as signed it would turn into
    // 40000 - 65536 = -25536.
    EXPECT_EQ(d.copy().tdotMaxN, 40000);
    d.get<vcl::Edit>("EditNmax").focus_left();
    d.get<vcl::Edit>("EditNmax").user_edit("65535");
    EXPECT_EQ(d.copy().tdotMaxN, 65535);
    d.get<vcl::Edit>("EditNmax").focus_left();
    EXPECT_EQ(services.errors.size(), errors + 1);
    d.get<vcl::Edit>("EditNmax").user_edit("65536");
    // 65536 would wrap to 0 in 16 bits, so it must be turned down before the conversion; the copy
    // still holds the 65535 from before.
    EXPECT_EQ(d.copy().tdotMaxN, 65535);
    d.get<vcl::Edit>("EditNmax").focus_left();
    EXPECT_EQ(services.errors.size(), errors + 2);
}

TEST_F(SettingsDialogs, DisplayOkCommitsAsDisplayedAndTheGridClearsTheSubgrid) {
    // Both numbers have more digits than the dialog shows, and the grid is off while the subgrid
    // is on. No user callback is set, so all changes below come from opening the dialog and
    // confirming it.
    s.display.xmin = 395.55;
    s.display.ymax = 0.012345;
    s.display.fl_grid = false;
    s.display.fl_subgrid = true;
    Display1Click(menu);
    // The edit shows three significant digits, and OK stores what it shows: 395.55 becomes 396 and
    // 0.012345 becomes 0.0123. The value passes through single precision, so the expected number
    // is a float widened to double; for 0.0123 that differs from the double literal.
    EXPECT_EQ(s.display.xmin, static_cast<double>(396.0f));
    EXPECT_EQ(s.display.ymax, static_cast<double>(0.0123f));
    EXPECT_FALSE(s.display.fl_subgrid);  // the grid box's click rule ran on opening
    EXPECT_EQ(recolours, 1);
    EXPECT_EQ(redraws, 1);
}

TEST_F(SettingsDialogs, DisplayGraysTheDependentControls) {
    // Autoscale on and dots off are the two settings that gray their dependent edits and labels.
    // One click on each box below must then free both groups and reach the working copy.
    s.display.fl_autoscale = true;
    s.display.fl_dots = false;
    TFormDisplay d(s, services);
    d.FormCreate();
    EXPECT_FALSE(d.get<vcl::Control>("Edit_ymin").enabled());
    EXPECT_FALSE(d.get<vcl::Control>("Label_ymax").enabled());
    EXPECT_FALSE(d.get<vcl::Control>("EditDotSize").enabled());
    d.get<vcl::CheckBox>("CheckBoxAutoscale").user_click();
    d.get<vcl::CheckBox>("CheckBoxDots").user_click();
    EXPECT_TRUE(d.get<vcl::Control>("Edit_ymin").enabled());
    EXPECT_TRUE(d.get<vcl::Control>("Label_Nmax").enabled());
    EXPECT_TRUE(d.copy().fl_dots);
    EXPECT_FALSE(d.copy().fl_autoscale);
}

TEST_F(SettingsDialogs, DisplayRefusesAnAxisWithMinimumNotBelowMaximum) {
    // With autoscale on, the y edits would be disabled and the second half of this test could not
    // type into them.
    s.display.fl_autoscale = false;
    const double xmax = s.display.xmax;
    dialogs.user = [](vcl::DialogForm& f) {
        dynamic_cast<TFormDisplay&>(f).get<vcl::Edit>("Edit_xmax").user_edit("300");
    };
    Display1Click(menu);  // OK refused, then cancelled
    // The assertion ends the test before the first message is read from a list that may be empty.
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_NE(services.errors[0].find("x axis"), std::string::npos) << services.errors[0];
    EXPECT_EQ(s.display.xmax, xmax);
    EXPECT_EQ(recolours, 0);
    EXPECT_EQ(redraws, 1);  // after any result

    // The refused dialog left the settings alone, so this one opens with a valid x axis again and
    // the new message can only be about y.
    dialogs.user = [](vcl::DialogForm& f) {
        dynamic_cast<TFormDisplay&>(f).get<vcl::Edit>("Edit_ymin").user_edit("5");
    };
    Display1Click(menu);
    ASSERT_EQ(services.errors.size(), 2u);
    EXPECT_NE(services.errors[1].find("y axis"), std::string::npos) << services.errors[1];
}

TEST_F(SettingsDialogs, DisplayBackgroundColourStaysAfterCancel) {
    services.colour = 0x00C1FFC1;
    dialogs.press = vcl::ModalResult::cancel;
    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormDisplay&>(f);
        // The picked colour shows in the swatch at once and, unlike the dialog's other settings,
        // is not taken back by Cancel.
        d.get<vcl::Button>("ButtonBk").user_click();
        EXPECT_EQ(d.get<vcl::Swatch>("ShapeBk").colour(), 0x00C1FFC1u);
    };
    Display1Click(menu);
    EXPECT_EQ(s.display.color_bk, 0x00C1FFC1u);
    // One click asks the chooser once; the custom colours it was offered are checked at the first
    // and the eighth place.
    ASSERT_EQ(services.custom_offered.size(), 1u);
    EXPECT_EQ(services.custom_offered[0][0], 0xE1FFFFu);
    EXPECT_EQ(services.custom_offered[0][7], 0xF3F4CCu);
}

// General options.

TEST_F(SettingsDialogs, GeneralRoundsTheFactorsToFiveDigitsInSinglePrecision) {
    TFormGeneral d(s, services);
    d.FormCreate(s);
    EXPECT_EQ(d.caption(), "General options");
    // The form's own width and height leave out the window frame, so the frame is added here to
    // compare the outer size.
    EXPECT_EQ(d.width() + vcl::dialog_frame_width, 320);
    EXPECT_EQ(d.height() + vcl::dialog_frame_height, 206);
    EXPECT_EQ(d.get<vcl::Edit>("Edit_Ed_factor").text(), "3.1416");
    // The copy holds the displayed number and not the full factor: 3.1416 read in single precision
    // and widened to double is 3.1415998935699463.
    EXPECT_EQ(d.copy().mult_Ed, 3.1415998935699463);
    EXPECT_EQ(check_every_numeric_row(d, services), 3);
    d.get<vcl::CheckBox>("CheckBox_E_factor").user_click();
    EXPECT_TRUE(d.get<vcl::Control>("Edit_Ed_factor").enabled());  // whatever the box shows
}

TEST_F(SettingsDialogs, GeneralOkReloadsAndReportsTheFileThatCannotBeRead) {
    TempDir dir;
    // The program directory is a fresh temporary one, where the wavelength file named next does
    // not exist. Reading the spectra again after OK must therefore fail on it.
    s.session.path_exe = dir.dir();
    s.spectra.spec_lambda->FName = "missing_lambda.txt";
    // Any number other than zero will do; it lets the check below see that the failed reading
    // resets the count of curves.
    s.run.nr_curves = 5;
    dialogs.user = [](vcl::DialogForm& f) {
        dynamic_cast<TFormGeneral&>(f).get<vcl::CheckBox>("CheckBoxSaveINI").user_click();
    };
    const bool fl_ini = s.general.fl_ini;
    General1Click(menu);
    EXPECT_EQ(s.general.fl_ini, !fl_ini);
    // Nobody edited the factor, yet OK stores it as displayed, rounded to five digits.
    EXPECT_EQ(s.general.mult_Ed, 3.1415998935699463);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_NE(services.warnings[0].find("missing_lambda.txt"), std::string::npos) << services.warnings[0];
    EXPECT_EQ(s.run.nr_curves, 0);
    EXPECT_EQ(gui_updates, 1);
    // Start is refused until the spectra are read again.
    EXPECT_NE(s.run.unread_input.find("missing_lambda.txt"), std::string::npos) << s.run.unread_input;
}

TEST_F(SettingsDialogs, GeneralCancelChangesNothing) {
    // The user changes every numeric row and four boxes before Cancel, so each setting compared
    // below had a chance to change.
    dialogs.press = vcl::ModalResult::cancel;
    dialogs.user = [this](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormGeneral&>(f);
        check_every_numeric_row(d, services);
        for (const char* box : {"CheckBoxSaveINI", "CheckBox_E_factor", "CheckBox_E0_factor", "CheckBox_Rrs"})
            d.get<vcl::CheckBox>(box).user_click();
    };
    // A copy by value taken before the dialog opens; a reference would follow the settings and
    // make the comparisons empty.
    const GeneralSettings before = s.general;
    General1Click(menu);
    EXPECT_EQ(s.general.mult_Ed, before.mult_Ed);
    EXPECT_EQ(s.general.mult_E0, before.mult_E0);
    EXPECT_EQ(s.general.mult_Rrs, before.mult_Rrs);
    EXPECT_EQ(s.general.fl_ini, before.fl_ini);
    EXPECT_EQ(s.general.fl_Ed, before.fl_Ed);
    EXPECT_EQ(s.general.fl_E0, before.fl_E0);
    EXPECT_EQ(s.general.fl_Rrs, before.fl_Rrs);
    // Here the window is updated after OK only, in contrast to the reconstruction dialog, which
    // updates it after any result.
    EXPECT_EQ(gui_updates, 0);
}

// Directories.

TEST(DirectoryMask, DirectoryAndNameParts) {
    struct Case {
        const char* mask;
        const char* directory;
        const char* moved_to_other;
    };
    // Both the backslash and the slash separate directories, and the name part is what follows the
    // last of them. A mask without a separator has an empty directory. Moving a mask joins the new
    // directory and the name part with a slash, whatever separator the mask had before.
    const Case cases[] = {
        {"C:\\data\\abc*.txt", "C:\\data", "other/abc*.txt"},
        {"C:\\data\\*", "C:\\data", "other/*"},
        {"*.txt", "", "other/*.txt"},
        {"results/*.fwd", "results", "other/*.fwd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mask_directory(c.mask), c.directory) << c.mask;
        EXPECT_EQ(mask_in_directory(c.mask, "other"), c.moved_to_other) << c.mask;
        EXPECT_EQ(mask_in_directory(c.mask, ""), file_name_part(c.mask)) << c.mask;
    }
}

TEST_F(SettingsDialogs, DirectoriesOkWithoutEditsKeepsTheMask) {
    // The masks must come back character for character. Taking the first apart and joining it
    // again would turn its last backslash into a slash, so the mask may be rebuilt only when a
    // directory was picked.
    for (const char* mask : {"C:\\data\\abc*.txt", "C:\\data\\*", "*.txt"}) {
        s.directories.mask_ldBatch = mask;
        dialogs.user = [](vcl::DialogForm& f) {
            // Typing into the "Inversion:" edit changes nothing.
            dynamic_cast<TFormDir&>(f).get<vcl::Edit>("EditFilesLoad").user_edit("/somewhere/else");
        };
        Directories1Click(menu);
        EXPECT_EQ(s.directories.mask_ldBatch, mask);
    }
}

TEST_F(SettingsDialogs, DirectoriesPickerCreatesAfterConfirmationAndCancelKeepsTheSettings) {
    TempDir dir;
    s.session.path_exe = dir.dir();
    s.directories.mask_ldBatch = "old/abc*.txt";
    const std::string created = dir.path("new_results");
    services.directory = created;
    // One scripted Yes, for the question whether to create the directory, which does not exist
    // yet.
    services.answers = {true};
    dialogs.press = vcl::ModalResult::cancel;
    dialogs.user = [&created](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormDir&>(f);
        d.get<vcl::Button>("ButtonDirSaveFw").user_click();
        EXPECT_EQ(d.get<vcl::Edit>("EditDirSaveFw").text(), "new_results");  // below the program directory
    };
    Directories1Click(menu);
    EXPECT_TRUE(std::filesystem::is_directory(created));  // stays on disk
    // The directory was created at the moment of the pick, but the setting waits for OK and so
    // keeps its old value.
    EXPECT_EQ(s.directories.dir_svFwd, "results");
    ASSERT_EQ(services.questions.size(), 1u);
    EXPECT_NE(services.questions[0].find(created), std::string::npos);

    // Declined: the directory is neither created nor taken.
    const std::string declined = dir.path("declined");
    services.directory = declined;
    // The single No goes to the first picker. The directory still does not exist when the second
    // picker returns the same path, so the question comes again, now with the script used up.
    services.answers = {false};
    dialogs.press = vcl::ModalResult::ok;
    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormDir&>(f);
        d.get<vcl::Button>("ButtonDirSaveInv").user_click();
        d.get<vcl::Button>("ButtonDirLoad").user_click();  // answered by the default Yes
    };
    Directories1Click(menu);
    EXPECT_EQ(s.directories.dir_svInv, "results");
    EXPECT_EQ(s.directories.mask_ldBatch, "declined/abc*.txt");  // the name part kept
    // The directory exists because of the second pick. The refusal of the first shows in
    // dir_svInv, which was not changed.
    EXPECT_TRUE(std::filesystem::is_directory(declined));
}

TEST_F(SettingsDialogs, DirectoriesLayoutFollowsTheWidthWhichSurvivesCancel) {
    // Set before the form is made, because the form opens with the stored width.
    s.directories.width_FormDir = 700;
    TFormDir d(s, services);
    d.FormCreate();
    EXPECT_EQ(d.caption(), "Directories");
    EXPECT_EQ(d.width(), 700);
    // The controls stretch with the form: at 700 the group is 700 - 16 = 684 wide, and the button
    // and the edit below are placed from the same width.
    EXPECT_EQ(d.get<vcl::Control>("GroupBoxSave").width(), 684);
    EXPECT_EQ(d.get<vcl::Control>("ButtonDirSaveFit").left(), 652);
    EXPECT_EQ(d.get<vcl::Control>("EditFilesLoad").width(), 509);
    // The path can be changed only through its picker, which also takes care of creating the
    // directory.
    EXPECT_TRUE(d.get<vcl::Edit>("EditDirSaveFw").read_only);
    d.client_resized(420, d.height());  // narrower than 500 snaps back
    EXPECT_EQ(d.width(), 500);
    // Resizing writes the width to the settings at once, after the lower bound of 500 is applied,
    // and not at OK. That is why the Cancel below cannot undo it.
    EXPECT_EQ(s.directories.width_FormDir, 500);
    d.client_resized(640, d.height());
    EXPECT_EQ(s.directories.width_FormDir, 640);
    d.ButtonCancelClick();
    EXPECT_EQ(s.directories.width_FormDir, 640);
}

// About box.

TEST_F(SettingsDialogs, AboutShowsTitleAndVersion) {
    s.session.version_text = "Version 4.1 (64bit) - Latest update: 10 September 2015";
    // The checks run inside the callback, while the handler still has the box open.
    dialogs.user = [this](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TAboutBox&>(f);
        EXPECT_EQ(d.caption(), "About TAVO");
        EXPECT_EQ(d.width(), 464);
        EXPECT_EQ(d.height(), 234);
        EXPECT_EQ(d.get<vcl::Label>("ProgramName").caption(), "TAVO - Lumenaro");
        EXPECT_TRUE(d.get<vcl::Label>("ProgramName").bold);
        EXPECT_EQ(d.get<vcl::Label>("LabelVersion").caption(), s.session.version_text);
        // The box has a single button for both roles, so Enter and Escape do the same.
        EXPECT_EQ(d.default_button, d.cancel_button);
        d.key_down(vcl::vk_escape);
    };
    About1Click(menu);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"About TAVO"});
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

using namespace testing_support;

// Forward calculation settings.

struct ForwardDialog : ::testing::Test {
    // Three error files with different kinds of names: a plain one, one in a subdirectory and one
    // without an extension, which the picker tests rely on. None of them is created in the
    // temporary directory, so an attempt to read one fails and shows up as a warning.
    ForwardDialog() {
        s.session.path_exe = dir.dir();
        s.spectra.spec_noise->FName = "noise.txt";
        s.spectra.spec_noise->Header = 1;
        s.spectra.spec_noise->XColumn = 1;
        s.spectra.spec_noise->YColumn = 2;
        s.spectra.spec_offset->FName = "data/offset.dat";
        s.spectra.spec_scale->FName = "scale";
    }
    TempDir dir;
    State s;
    ChooserServices services;
    ScriptedDialogs dialogs;
    OptionsMenu menu{s, services, dialogs};
};

TEST_F(ForwardDialog, OpensWithTwoDigitsAndEveryEditFollowsItsRule) {
    s.forward.offset_const = 0.000123;
    TFormData d(s, services);
    d.FormCreate(s);
    EXPECT_EQ(d.caption(), "Forward calculation settings");
    EXPECT_EQ(d.width(), 545);
    EXPECT_EQ(d.height(), 577);
    EXPECT_EQ(d.get<vcl::Label>("NMax").caption(), "131");
    EXPECT_EQ(d.get<vcl::Edit>("Edit_offset").text(), format_significant(0.000123, 2));
    // The working copy is read back from the displayed text, so it holds the value rounded to two
    // digits, 0.00012, in single precision.
    EXPECT_EQ(d.copy().settings.offset_const, static_cast<double>(parse_typed_number(format_significant(0.000123, 2)).value));
    EXPECT_EQ(d.get<vcl::Edit>("Edit_noise_file").text(), "noise.txt");
    // Four single numbers, plus header, x column and y column for each of the three error files: 3
    // * 3 = 9.
    EXPECT_EQ(check_every_numeric_row(d, services), 4 + 9);
    d.get<vcl::CheckBox>("Check_Radiom").user_click();
    d.get<vcl::Edit>("EditRadiom").user_edit("0");
    // A typed 0 ends up as 1e-12, so the value stays above zero; after -5 the copy holds the same
    // number.
    EXPECT_EQ(d.copy().settings.dynamics, 1e-12);
    d.get<vcl::Edit>("EditRadiom").user_edit("-5");
    EXPECT_EQ(d.copy().settings.dynamics, 1e-12);
    // Columns go into one byte: 256 and -2 are refused with a message.
    d.get<vcl::CheckBox>("Check_Noise").user_click();
    d.get<vcl::RadioButton>("Radio_noise_from_file").user_click();
    // Counted after the sweep, so that only the two refused columns below are added.
    const std::size_t errors = services.errors.size();
    d.get<vcl::Edit>("Edit_X_noisefile").user_edit("256");
    d.get<vcl::Edit>("Edit_X_noisefile").focus_left();
    d.get<vcl::Edit>("Edit_Y_noisefile").user_edit("-2");
    d.get<vcl::Edit>("Edit_Y_noisefile").focus_left();
    EXPECT_EQ(services.errors.size(), errors + 2);
    // Stored in a byte without a check, 256 would become 0 and -2 would become 254. The refused
    // 256 leaves the earlier column, 3.5 rounded up to 4.
    EXPECT_EQ(d.copy().noise.x_column, 4);  // from the sweep's "3.5"
}

TEST_F(ForwardDialog, EnablingFollowsTheSwitchAndTheConstantFlag) {
    // The offset is switched off but marked constant: its radio button must show the choice
    // although the whole group is disabled. The noise is the opposite case, switched on and read
    // from its file.
    s.forward.fl_offset = false;
    s.forward.fl_offset_c = true;
    s.forward.fl_noise = true;
    s.forward.fl_noise_c = false;
    TFormData d(s, services);
    d.FormCreate(s);
    for (const char* c : {"Radio_offset_constant", "Radio_offset_from_file", "Edit_offset", "Edit_offset_file",
                          "Button_set_offsetfile", "Edit_X_offsetfile"})
        EXPECT_FALSE(d.get<vcl::Control>(c).enabled()) << c;
    EXPECT_TRUE(d.get<vcl::RadioButton>("Radio_offset_constant").checked());
    EXPECT_TRUE(d.get<vcl::Control>("Edit_noise_file").enabled());
    EXPECT_TRUE(d.get<vcl::Control>("Label_y_noise").enabled());
    EXPECT_FALSE(d.get<vcl::Control>("EditNoise").enabled());
    d.get<vcl::RadioButton>("Radio_noise_constant").user_click();
    EXPECT_TRUE(d.copy().settings.fl_noise_c);
    EXPECT_TRUE(d.get<vcl::Control>("EditNoise").enabled());
    EXPECT_FALSE(d.get<vcl::Control>("Edit_Header_noisefile").enabled());
    EXPECT_FALSE(d.get<vcl::RadioButton>("Radio_noise_from_file").checked());
    // Switching the offset on brings back the remembered choice, so the constant becomes editable
    // and the file part stays gray.
    d.get<vcl::CheckBox>("Check_offset").user_click();
    EXPECT_TRUE(d.get<vcl::Control>("Edit_offset").enabled());
    EXPECT_FALSE(d.get<vcl::Control>("Edit_offset_file").enabled());
    d.get<vcl::CheckBox>("Check_offset").user_click();
    d.ButtonOKClick();
    // Commits the copy into the state and returns the files that could not be read. No file name
    // or format was changed, so none is read, and the list is empty although the files do not
    // exist.
    std::vector<std::string> failed = d.set_temp_parameters(s);
    EXPECT_FALSE(s.forward.fl_offset);
    EXPECT_TRUE(s.forward.fl_offset_c);  // kept while disabled
    EXPECT_TRUE(failed.empty());
}

TEST_F(ForwardDialog, EveryRuledRowFollowsTheSwitchesItsRuleReads) {
    // Each case lists the switches to work in order, then, as its last flag, whether the rows
    // named at its end must be enabled afterwards.
    std::vector<RuleCase> cases = {
        {{{"Check_Radiom", true}}, false, true, {"EditRadiom"}},
        {{{"Check_Radiom", false}}, false, false, {"EditRadiom"}},
    };
    // Each error group: the radio buttons while the error is on, the
    // constant while it is on and constant, the file while it is on and read
    // from the file. A radio button is clicked while its group is on.
    struct Group {
        // The names of one group's controls. They are spelled out because they follow no common
        // pattern ("EditNoise" but "Edit_offset"); only the labels can be built from the key, as
        // in "Label_x_" + "noise".
        std::string key, check, constant, file, constant_edit, file_edit, button, header, x, y;
    };
    for (const Group& g : {Group{"noise", "Check_Noise", "Radio_noise_constant", "Radio_noise_from_file",
                                 "EditNoise", "Edit_noise_file", "Button_set_noisefile", "Edit_Header_noisefile",
                                 "Edit_X_noisefile", "Edit_Y_noisefile"},
                           Group{"offset", "Check_offset", "Radio_offset_constant", "Radio_offset_from_file",
                                 "Edit_offset", "Edit_offset_file", "Button_set_offsetfile",
                                 "Edit_Header_offsetfile", "Edit_X_offsetfile", "Edit_Y_offsetfile"},
                           Group{"scale", "Check_scale", "Radio_scale_constant", "Radio_scale_from_file",
                                 "Edit_scale", "Edit_scale_file", "Button_set_scalefile", "Edit_Header_scalefile",
                                 "Edit_X_scalefile", "Edit_Y_scalefile"}}) {
        const std::vector<std::string> radios = {g.constant, g.file};
        const std::vector<std::string> constant_part = {"Label_const_" + g.key, g.constant_edit};
        const std::vector<std::string> file_part = {g.file_edit, g.button, "Label_header_" + g.key, g.header,
                                                    "Label_x_" + g.key, g.x, "Label_y_" + g.key, g.y};
        // The last two cases choose a radio button first and switch the group off afterwards,
        // since the button takes clicks only while the group is on. They show that the choice
        // alone does not keep its part enabled.
        const std::vector<RuleCase> group_cases = {
            {{{g.check, true}}, false, true, radios},
            {{{g.check, false}}, false, false, radios},
            {{{g.check, true}, {g.constant}}, false, true, constant_part},
            {{{g.check, true}, {g.constant}}, false, false, file_part},
            {{{g.check, true}, {g.file}}, false, false, constant_part},
            {{{g.check, true}, {g.file}}, false, true, file_part},
            {{{g.check, true}, {g.constant}, {g.check, false}}, false, false, constant_part},
            {{{g.check, true}, {g.file}, {g.check, false}}, false, false, file_part},
        };
        // Eight cases for each of three groups and the two above make 2 + 3 * 8 = 26.
        cases.insert(cases.end(), group_cases.begin(), group_cases.end());
    }
    // The helper gets a function that makes a dialog, not a dialog, so a case need not start from
    // the switches another one left behind.
    check_ruled_rows<ForwardCopy>(
        [this] {
            auto d = std::make_unique<TFormData>(s, services);
            d->FormCreate(s);
            return d;
        },
        cases);
}

TEST_F(ForwardDialog, OkReadsAFileAgainWhenItsNameOrFormatChangedAndNamesAFailure) {
    // Were any file read here, it would fail and leave a warning, so the empty list proves that
    // nothing was read. The offset is still committed in single precision, like all displayed
    // numbers.
    Data1Click(menu);  // nothing changed: nothing read
    EXPECT_TRUE(services.warnings.empty());
    EXPECT_EQ(s.forward.offset_const, static_cast<double>(0.0001f));

    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormData&>(f);
        d.get<vcl::CheckBox>("Check_Noise").user_click();
        d.get<vcl::RadioButton>("Radio_noise_from_file").user_click();
        // The header goes from 1 to 3 while the name stays the same; a change of format alone is
        // enough to have the file read again.
        d.get<vcl::Edit>("Edit_Header_noisefile").user_edit("3");
    };
    Data1Click(menu);
    // The new format is kept even though the reading failed, and only the one changed file is
    // reported.
    EXPECT_EQ(s.spectra.spec_noise->Header, 3);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_NE(services.warnings[0].find("noise.txt"), std::string::npos) << services.warnings[0];
}

// A picked path inside the program directory is stored relative to it, as
// the shipped settings are; any other path as chosen.
TEST(StoredPath, InsideTheProgramDirectoryRelativeElseUnchanged) {
    TempDir dir;
    std::filesystem::create_directories(dir.path("data/sub"));
    // Makes one directory reachable under two names, so a comparison of the plain text of the
    // paths would miss that they are the same.
    std::filesystem::create_directory_symlink(dir.path("data"), dir.path("linked"));
    const std::string base = dir.dir();  // with its trailing "/"
    struct Case {
        std::string path_exe, chosen, stored;
    };
    // Paths are compared by whole components after "..", a trailing slash and links are resolved.
    // So "data.txt" does not count as inside "data/", while the program directory itself becomes
    // ".". Relative and empty paths come back unchanged.
    const Case cases[] = {
        {base, base + "data/noise.txt", "data/noise.txt"},
        {base, base + "noise.txt", "noise.txt"},
        {base, base + "data/sub/../x.txt", "data/x.txt"},
        {base, base + "data/sub", "data/sub"},
        {base, base + "data/sub/", "data/sub"},
        {base, base, "."},
        {base.substr(0, base.size() - 1), base + "a.txt", "a.txt"},  // program directory without "/"
        {base + "data/", base + "data.txt", base + "data.txt"},     // a name that only begins alike
        {base + "data/", base + "x.txt", base + "x.txt"},           // above the program directory
        {base, "/usr/share/x.txt", "/usr/share/x.txt"},
        {base, "data/already relative.txt", "data/already relative.txt"},
        {base + "linked/", base + "data/y.txt", "y.txt"},  // the program directory by a link
        {base, "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(stored_path(c.path_exe, c.chosen), c.stored) << c.path_exe << " " << c.chosen;
}

// Every picker of the dialogs stores a path below the program directory
// relative to it: the file pickers and the directory pickers.
TEST_F(ForwardDialog, EveryPickerStoresPathsInsideTheProgramDirectoryRelative) {
    // The directory the pickers return has to lie below the program directory for its path to be
    // stored relative.
    std::filesystem::create_directories(dir.path("data/new"));
    services.file = dir.path("data/picked.txt");
    services.directory = dir.path("data/new");
    services.answers = {true};
    TFormData forward(s, services);
    forward.FormCreate(s);
    forward.get<vcl::CheckBox>("Check_Noise").set_checked(true);
    forward.get<vcl::RadioButton>("Radio_noise_from_file").user_click();
    forward.get<vcl::Button>("Button_set_noisefile").user_click();
    EXPECT_EQ(forward.copy().noise.name, "data/picked.txt");

    TFormDir directories(s, services);
    directories.FormCreate();
    for (const char* button : {"ButtonDirSaveFw", "ButtonDirLoad"})
        directories.get<vcl::Button>(button).user_click();
    EXPECT_EQ(directories.copy().dir_svFwd, "data/new");
    EXPECT_EQ(directories.copy().dir_ldBatch, "data/new");
    // Commits into a separate copy, so the fixture's own settings stay as they were.
    DirectorySettings d = s.directories;
    directories.set_temp_parameters(d);
    EXPECT_EQ(d.dir_svFwd, "data/new");
    // Only the directory part of the mask is replaced; "*.fwd" is the name part it had before.
    EXPECT_EQ(d.mask_ldBatch, "data/new/*.fwd");
}

TEST_F(ForwardDialog, PickerOffersTheExtensionAndCancelLeavesTheRecords) {
    // One scripted file answers both pickers, and its extension has no bearing on the filters,
    // which come from the names already set.
    services.file = dir.path("picked.dat");
    dialogs.press = vcl::ModalResult::cancel;
    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormData&>(f);
        d.get<vcl::CheckBox>("Check_offset").user_click();
        d.get<vcl::RadioButton>("Radio_offset_from_file").user_click();
        d.get<vcl::Button>("Button_set_offsetfile").user_click();
        // Inside the program directory: stored relative to it.
        EXPECT_EQ(d.get<vcl::Edit>("Edit_offset_file").text(), "picked.dat");
        d.get<vcl::CheckBox>("Check_scale").user_click();
        d.get<vcl::RadioButton>("Radio_scale_from_file").user_click();
        d.get<vcl::Button>("Button_set_scalefile").user_click();
    };
    Data1Click(menu);
    ASSERT_EQ(services.file_requests.size(), 2u);
    // The chooser starts at the file below the program directory.
    EXPECT_EQ(services.file_requests[0], "Load offset file|" + dir.dir() + "data/offset.dat|*.dat|*.dat|*.* |*.*|");
    // The present name has no extension, so the first filter falls back to "*", where the offset
    // file gave "*.dat".
    EXPECT_EQ(services.file_requests[1], "Load scale file|" + dir.dir() + "scale|*|*|*.* |*.*|");
    // The picked names and the clicked switches lived in the form's copy only, and Cancel dropped
    // them.
    EXPECT_EQ(s.spectra.spec_offset->FName, "data/offset.dat");
    EXPECT_EQ(s.spectra.spec_scale->FName, "scale");
    EXPECT_FALSE(s.forward.fl_offset);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

using namespace testing_support;

TEST(OptionsMenuItemsTest, EachItemOpensItsDialog) {
    State s;
    set_parameter_names(s);
    RecordingServices services;
    ScriptedDialogs dialogs;
    // With Cancel no dialog commits anything, so each one opens on the same state, whatever was
    // shown before it.
    dialogs.press = vcl::ModalResult::cancel;
    s.image_options.flag_2D = true;  // "2D" is offered with the image functions only
    OptionsMenu m{s, services, dialogs};
    OptionsMenuItems items(m);
    // Stops the test before front() is called on a list that might be empty, which would be
    // undefined behaviour.
    ASSERT_EQ(items.Bearbeiten1.items().size(), 9u);
    EXPECT_EQ(items.Bearbeiten1.items().front(), &items.Models1);
    EXPECT_EQ(items.Inverscalculation1.items().size(), 2u);
    for (vcl::MenuItem* item : {&items.Models1, &items.Data1, &items.Fittuning1, &items.Definefitparameters1,
                                &items.Reconstructionmode1, &items.Dataformatnew1, &items.Directories1, &items.Display1, &items.General1,
                                &items.Opt_2D, &items.About1})
        item->user_click();
    // The whole list is compared, so an item that opened no dialog, two dialogs or the wrong one
    // would show, as would a wrong order.
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"Model options", "Forward calculation settings", "Fit tuning",
                                                       "Fit parameters", "Reconstruction mode settings", "Data format",
                                                       "Directories", "Display options", "General options",
                                                       "2D options", "About TAVO"}));
}

}  // namespace
}  // namespace tavo
