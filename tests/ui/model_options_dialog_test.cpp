// The dialog "Model options": every edit of its table, the couplings of its
// controls, the size it takes from the screen, the commit and the refusals,
// and the Options menu item that runs it.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <set>

#include "core/channels.h"
#include "core/ini_file.h"
#include "core/number_format.h"
#include "core/input_spectra.h"
#include "core/parameters.h"
#include "model/analytic.h"
#include "tests/core/ini_test_support.h"
#include "tests/ui/dialog_rules.h"
#include "ui/dialogs/model_options.h"
#include "ui/main/options_menu.h"

namespace tavo {
namespace {

using namespace testing_support;

// Google Test builds a new fixture for each TEST_F, so a test may change the state freely without
// affecting the next. Tests reach the dialog in two ways: open() builds the form directly and
// leaves it in d, while Models1Click(menu) runs it through the menu with the scripted answers in
// dialogs. In the second way d stays null.
struct ModelOptions : ::testing::Test {
    ModelOptions() {
        // The trailing slash matters, because file names are appended directly to this path, as
        // the file request checked in ChosenDetritusFileIsReadAndNormalised shows.
        s.session.path_exe = std::string(TAVO_SOURCE_DIR) + "/";
        read_INI_file(s, {test::shipped_ini_path()});
        set_parameter_names(s);
        load_model_spectra(s);
    }
    // Each call builds a fresh form from what s holds at that moment, so settings have to be
    // changed before it. The form held before is destroyed by the assignment, and references to
    // its controls must not be used afterwards.
    TForm_Models& open() {
        d = std::make_unique<TForm_Models>(s, services, 1920, 1080);
        d->FormCreate();
        return *d;
    }
    // These three helpers dereference d, so they may be called only after open() or after a test
    // has filled d itself.
    vcl::Edit& edit(const char* name) { return d->get<vcl::Edit>(name); }
    vcl::RadioButton& radio(const std::string& name) { return d->get<vcl::RadioButton>(name); }
    vcl::CheckBox& box(const char* name) { return d->get<vcl::CheckBox>(name); }
    State s;
    ChooserServices services;
    ScriptedDialogs dialogs;
    int gui_updates = 0;
    // Members are initialised in the order of their declaration, so s, services and dialogs must
    // stay above the menu that is built from them. The last callback only counts, which lets a
    // test tell a run that was committed (1) from one that was cancelled (0).
    OptionsMenu menu{s, services, dialogs, [] {}, [this] { ++gui_updates; }};
    // Declared last and therefore destroyed first, while the state and the services it was built
    // with still exist.
    std::unique_ptr<TForm_Models> d;
};

TEST(ModelOptionsSize, FollowsTheScreen) {
    struct Case {
        int screen_w, screen_h, outer_w, outer_h;
    };
    // Two cases share the screen width 1280 and the outer width 659 but differ in height: 720
    // gives 458 and 1024 gives 651. Each side of the dialog thus follows its own side of the
    // screen, with no fixed aspect ratio.
    for (const Case& c : {Case{1920, 1080, 988, 687}, Case{1280, 720, 659, 458}, Case{1280, 1024, 659, 651}}) {
        const vcl::Bounds b = model_options_client_size(c.screen_w, c.screen_h);
        // The function returns the client area, so the frame is added before comparing with the
        // outer size.
        EXPECT_EQ(b.width + vcl::dialog_frame_width, c.outer_w) << c.screen_w;
        EXPECT_EQ(b.height + vcl::dialog_frame_height, c.outer_h) << c.screen_h;
    }
}

TEST_F(ModelOptions, EveryEditFollowsItsRuleAndEveryControlFitsTheSmallestScreen) {
    // The smallest screen the layout is made for: every control lies inside its parent.
    d = std::make_unique<TForm_Models>(s, services, 1280, 720);
    d->FormCreate();
    EXPECT_EQ(d->caption(), "Model options");
    const auto& pages = d->get<vcl::PageControl>("PageControl1");
    for (const auto& r : d->rows()) {
        // Tab sheets and rows without a parent have no enclosing cell to be measured against.
        if (r.kind == vcl::Kind::tab || r.parent.empty()) continue;
        // A parent whose name begins with "Tab" is a tab sheet. Its area is derived from the page
        // control, less 8 in width and 28 in height, instead of being read from the sheet's own
        // bounds. Other parents are measured by their bounds.
        const vcl::Bounds p = r.parent.rfind("Tab", 0) == 0 ? vcl::Bounds{0, 0, pages.width() - 8, pages.height() - 28}
                                                            : d->get<vcl::Control>(r.parent).bounds();
        EXPECT_LE(r.cell.left + r.cell.width, p.width) << r.name;
        EXPECT_LE(r.cell.top + r.cell.height, p.height) << r.name;
    }
    // 63 numeric edits, every one reachable or written from code.
    EXPECT_EQ(check_every_numeric_row(*d, services), 63);
}

TEST_F(ModelOptions, OpenThenOkChangesNoSetting) {
    // 10.6 has no exact single-precision form, so this value shows whether the commit passes
    // through single precision: it comes back as about 10.60000038.
    s.model_options.chl_sig = 10.6;
    s.model_options.Model_R = 1;
    s.model_options.Model_R_rsB = 0;  // 0 and 1 are coupled to the algorithm only by a user's choice
    s.session.RH = 60;
    // These values come from the settings file and not from this test, so they are remembered
    // before the dialog runs and compared afterwards.
    const uint8_t Model_f = s.model_options.Model_f, bottom_fill = s.forward.bottom_fill, AM = s.session.AM;
    const int32_t day = s.model_options.day;
    const std::string Ed = s.spectra.spec_Ed->FName;
    // The scripted answer has to be in place before the menu item runs, because the dialog is
    // opened and closed within that one call.
    dialogs.press = vcl::ModalResult::ok;
    Models1Click(menu);
    ASSERT_EQ(dialogs.shown, std::vector<std::string>{"Model options"});
    EXPECT_EQ(s.model_options.chl_sig, static_cast<double>(10.6f));  // single precision, as every typed value
    EXPECT_EQ(s.model_options.Model_R, 1);
    EXPECT_EQ(s.model_options.Model_R_rsB, 0);
    EXPECT_EQ(s.model_options.Model_f, Model_f);
    EXPECT_EQ(s.forward.bottom_fill, bottom_fill);
    EXPECT_EQ(s.session.AM, AM);
    EXPECT_EQ(s.model_options.day, day);
    EXPECT_EQ(s.spectra.spec_Ed->FName, Ed);
    // Google Test evaluates the streamed text only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(services.warnings.empty()) << services.warnings.front();
    EXPECT_EQ(gui_updates, 1);
}

TEST_F(ModelOptions, CouplingsAsTheUserChooses) {
    // The text in what names the case in a failure trace. After open(), act plays the user and
    // check looks at the result; several checks go on to click or type further, so the order of
    // their lines matters.
    struct Case {
        const char* what;
        std::function<void(ModelOptions&)> act;
        std::function<void(ModelOptions&)> check;
    };
    const std::vector<Case> cases = {
        {"typing 400 into one wavelength of normalisation shows 400 in the other, silently",
         [](ModelOptions& t) {
             t.box("CheckNormD").set_checked(true);
             t.edit("EditYLambda0").user_edit("400");
         },
         [](ModelOptions& t) {
             EXPECT_EQ(t.edit("EditDLambda0").text(), "400");
             // One setting, Lambda_0, stands behind both edits, which is why they must show the
             // same number. Text that does not parse, as the "x" below, is not passed on to the
             // other edit.
             EXPECT_EQ(t.d->copy().settings.Lambda_0, 400);
             t.edit("EditDLambda0").user_edit("x");
             EXPECT_EQ(t.edit("EditYLambda0").text(), "400");
         }},
        {"the Gelbstoff boxes show opposite states and the file controls follow",
         [](ModelOptions& t) { t.box("CheckYFile").user_click(); },
         [](ModelOptions& t) {
             EXPECT_FALSE(t.box("CheckExp").checked());
             EXPECT_FALSE(t.d->copy().settings.fl_Y_exp);
             EXPECT_TRUE(t.d->get<vcl::Control>("ButtonYFile").enabled());
             EXPECT_FALSE(t.edit("EditXColY").enabled());  // shown, never edited
             t.box("CheckExp").user_click();
             EXPECT_FALSE(t.box("CheckYFile").checked());
             EXPECT_FALSE(t.d->get<vcl::Control>("ButtonYFile").enabled());
         }},
        {"unchecking detritus normalisation hides its wavelength",
         [](ModelOptions& t) {
             // A click toggles, so the box is first put into a known state. Without this the click
             // could check the box instead of unchecking it, depending on the settings file.
             t.box("CheckNormD").set_checked(true);
             t.box("CheckNormD").user_click();
         },
         [](ModelOptions& t) { EXPECT_FALSE(t.edit("EditDLambda0").visible()); }},
        {"use L_sky sets the wavelength dependence and unchecks use E_d; unchecking the dependence moves the choice",
         [](ModelOptions& t) {
             t.box("CheckUseLs").user_click();
             EXPECT_TRUE(t.box("CheckWvDependent").checked());
             EXPECT_FALSE(t.box("CheckUseEd").checked());
             EXPECT_TRUE(t.edit("EditXColLs").enabled());
             t.box("CheckWvDependent").user_click();
         },
         [](ModelOptions& t) {
             EXPECT_FALSE(t.box("CheckUseLs").checked());
             EXPECT_TRUE(t.box("CheckUseEd").checked());
             EXPECT_TRUE(t.edit("EditXColE_d").enabled());
             EXPECT_FALSE(t.edit("EditXColLs").enabled());
             // The box and the stored flag are different things here. After the commit fl_use_Ls
             // still holds the true from the first click, although its box is unchecked, while the
             // wavelength dependence is stored as off.
             t.d->set_temp_parameters(t.s);
             EXPECT_TRUE(t.s.model_options.fl_use_Ls);
             EXPECT_FALSE(t.s.forward.fl_wv_Surf);
         }},
        {"use E_d unchecks the wavelength dependence; the Ed format is shown alike on both tabs",
         [](ModelOptions& t) {
             t.box("CheckUseEd").user_click();
             t.edit("EditYColE_d").user_edit("3");
         },
         [](ModelOptions& t) {
             EXPECT_FALSE(t.box("CheckWvDependent").checked());
             EXPECT_FALSE(t.box("CheckUseLs").checked());
             EXPECT_EQ(t.edit("EditYColEd").text(), "3");
             EXPECT_EQ(t.d->copy().Ed.y_column, 3);
         }},
        {"backscattering nonlinear: the edit shows and edits bbL_A, and the power is shown",
         [](ModelOptions& t) {
             t.s.model_options.bbX = 0.0086;
             t.s.model_options.bbL_A = 0.0006;
             t.box("Check_Nonlinear").set_checked(false);
             t.box("Check_Nonlinear").user_click();
             t.edit("EditbbX").user_edit("0.002");
             t.edit("EditbbX").focus_left();
         },
         [](ModelOptions& t) {
             EXPECT_FALSE(t.d->copy().settings.fl_bX_linear);
             // The edit serves two settings: with the nonlinear box checked the typed 0.002 goes
             // to bbL_A. Unchecking the box below makes the same edit show bbX again, with three
             // significant digits.
             EXPECT_EQ(t.d->copy().settings.bbL_A, static_cast<double>(0.002f));
             EXPECT_TRUE(t.edit("EditPower").visible());
             t.box("Check_Nonlinear").user_click();
             EXPECT_EQ(t.edit("EditbbX").text(), format_significant(t.d->copy().settings.bbX, 3));
             EXPECT_FALSE(t.edit("EditPower").visible());
         }},
        {"the scattering-function boxes show opposite states",
         [](ModelOptions& t) {
             t.box("Check_bFile").set_checked(true);
             t.box("Check_b_aP").user_click();
         },
         [](ModelOptions& t) {
             EXPECT_FALSE(t.box("Check_bFile").checked());
             EXPECT_FALSE(t.d->copy().settings.fl_bX_file);
             EXPECT_FALSE(t.d->get<vcl::Control>("ButtonbLFile").enabled());
         }},
        {"a specific scattering coefficient that does not parse leaves it, and OK closes",
         [](ModelOptions& t) { t.edit("EditbX").user_edit(""); },
         [](ModelOptions& t) {
             // An empty edit does not hold the dialog open: OK still closes it, and the copy keeps
             // the 0.45 it was opened with, in single precision.
             t.d->ButtonOKClick();
             EXPECT_EQ(t.d->modal_result(), vcl::ModalResult::ok);
             EXPECT_EQ(t.d->copy().settings.bX, static_cast<double>(0.45f));
         }},
        {"typing 25 into FWHM shows sigma 10.62, and only sigma changes",
         [](ModelOptions& t) { t.edit("Edit_chl_FWHM").user_edit("25"); },
         [](ModelOptions& t) {
             EXPECT_EQ(t.edit("Edit_chl_sig").text(), "10.62");
             // Sigma is FWHM / 2.355, so 25 gives 10.6157. The copy keeps the full quotient; only
             // the text is shortened to 10.62.
             EXPECT_DOUBLE_EQ(t.d->copy().settings.chl_sig, 25.0 / 2.355);
             // The edit being typed into keeps the user's text "25" and is not reformatted to
             // "25.0", the form shown on opening.
             EXPECT_EQ(t.edit("Edit_chl_FWHM").text(), "25");
         }},
        {"typing 1 into sigma shows FWHM 2.35 and keeps sigma 1",
         [](ModelOptions& t) { t.edit("Edit_chl_sig").user_edit("1"); },
         [](ModelOptions& t) {
             EXPECT_EQ(t.edit("Edit_chl_FWHM").text(), "2.35");
             EXPECT_EQ(t.edit("Edit_chl_sig").text(), "1");
             // The shortened FWHM must not be converted back: 2.35 / 2.355 would turn the typed 1
             // into about 0.998.
             EXPECT_EQ(t.d->copy().settings.chl_sig, 1);
         }},
        {"a sigma that does not parse leaves FWHM",
         [](ModelOptions& t) { t.edit("Edit_chl_sig").user_edit("x"); },
         [](ModelOptions& t) {
             EXPECT_EQ(t.edit("Edit_chl_FWHM").text(), "25.0");
             EXPECT_EQ(t.d->copy().settings.chl_sig, static_cast<double>(10.6f));
         }},
        {"R = f * bb / a moves Below water surface from 0 to 1",
         [](ModelOptions& t) { t.radio("GroupAlgorithm_1").user_click(); },
         [](ModelOptions& t) {
             EXPECT_EQ(t.d->copy().settings.Model_R, 1);
             // The coupling moves 0 to 1 only because a user clicked.
             // OpeningLeavesTheBelowWaterSwitchAsItIs checks that the same pair, found in the
             // settings, is left alone.
             EXPECT_EQ(t.d->copy().settings.Model_R_rsB, 1);
             EXPECT_TRUE(t.radio("GroupBelow_1").checked());
         }},
        {"with Rrs- = R / Q the algorithm leaves Below water surface alone and hides f_rs",
         [](ModelOptions& t) {
             // Below water surface has to be 2 before the algorithm is clicked, otherwise the
             // click would find 0 and move it to 1 as in the case before.
             t.radio("GroupBelow_2").user_click();
             t.radio("GroupAlgorithm_1").user_click();
         },
         [](ModelOptions& t) {
             EXPECT_EQ(t.d->copy().settings.Model_R_rsB, 2);
             EXPECT_EQ(t.d->copy().settings.Model_R, 1);
             EXPECT_FALSE(t.d->get<vcl::Control>("GroupFrs").visible());
             EXPECT_TRUE(t.d->get<vcl::Control>("GroupR").visible());
         }},
        {"Below water surface 1 sets the algorithm to 1",
         [](ModelOptions& t) { t.radio("GroupBelow_1").user_click(); },
         [](ModelOptions& t) {
             // The coupling also works in this direction, from Below water surface to the
             // algorithm.
             EXPECT_EQ(t.d->copy().settings.Model_R, 1);
             EXPECT_TRUE(t.radio("GroupAlgorithm_1").checked());
             EXPECT_TRUE(t.d->get<vcl::Control>("GroupFrs").visible());
         }},
        {"Above water surface 1 shows the measured R group, 0 hides it again",
         [](ModelOptions& t) {
             // The loop starts with both surface switches at 0, so here the visibility of the
             // group depends on Above water surface alone.
             t.radio("GroupAbove_1").user_click();
             EXPECT_TRUE(t.d->get<vcl::Control>("GroupR").visible());
             t.radio("GroupAbove_0").user_click();
         },
         [](ModelOptions& t) { EXPECT_FALSE(t.d->get<vcl::Control>("GroupR").visible()); }},
        {"depth dependency 0 enables Kd and disables Kdd and Kds",
         [](ModelOptions& t) { t.radio("GroupDepth_0").user_click(); },
         [](ModelOptions& t) {
             EXPECT_TRUE(t.d->get<vcl::Control>("GroupKd").enabled());
             EXPECT_FALSE(t.d->get<vcl::Control>("GroupKdd").enabled());
             EXPECT_FALSE(t.d->get<vcl::Control>("GroupKds").enabled());
         }},
        {"unchecking fluorescence disables its edits and acts on the settings at once",
         [](ModelOptions& t) { t.box("CheckFluo").user_click(); },
         [](ModelOptions& t) {
             EXPECT_FALSE(t.edit("Edit_chl_sig").enabled());
             // This reads the program's state and not the dialog's copy, and no commit has run:
             // the click itself has written the switch.
             EXPECT_FALSE(t.s.model_options.fl_fluo);
         }},
        {"unchecking Fresnel enables rho_dd and shows the parameter's value",
         [](ModelOptions& t) {
             // The parameter is changed after the dialog was opened, so a text of 0.2500 shows
             // that unchecking the box fetches the current value. Both fields get the same number,
             // so the case does not tell which of them is displayed.
             t.s.params.rho_dd.fw = 0.25;
             t.s.params.rho_dd.actual = 0.25;
             t.box("Check_rho_dd_Fresnel").user_click();
         },
         [](ModelOptions& t) {
             EXPECT_TRUE(t.edit("Edit_rho_dd").enabled());
             EXPECT_EQ(t.edit("Edit_rho_dd").text(), "0.2500");
         }},
        {"use E_d and use R enable their file controls",
         [](ModelOptions& t) {
             t.box("CheckEdUseEd").set_checked(false);
             t.box("CheckEdUseEd").user_click();
             t.radio("GroupAbove_2").user_click();  // the measured R group is shown only when needed
             t.box("CheckUseR").set_checked(false);
             t.box("CheckUseR").user_click();
         },
         [](ModelOptions& t) {
             EXPECT_TRUE(t.edit("EditXColEd").enabled());
             EXPECT_TRUE(t.edit("EditYColR").enabled());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, and some of them write into s: the fluorescence case clears
        // fl_fluo and the L_sky case commits. The starting values are therefore set again for each
        // case, and before open(), which reads them.
        s.model_options.chl_sig = 10.6;
        s.model_options.Model_R = 0;
        s.model_options.Model_R_rsB = 0;
        s.model_options.Model_R_rsA = 0;
        s.model_options.Model_Ed = 1;
        s.model_options.fl_fluo = true;
        s.session.fl_fresnel_sun = true;
        s.model_options.fl_Y_exp = true;
        s.model_options.bX = 0.45;
        s.model_options.fl_use_Ls = false;
        s.batch.fl_invert = false;
        s.forward.fl_wv_Surf = true;
        open();
        EXPECT_EQ(d->get<vcl::PageControl>("PageControl1").active_page(), 1);  // "Absorption"
        EXPECT_TRUE(box("CheckExp").checked());
        EXPECT_FALSE(box("CheckYFile").checked());
        EXPECT_EQ(edit("Edit_chl_sig").text(), "10.60");
        // FWHM is derived on opening: 10.6 * 2.355 = 24.963, shown as 25.0.
        EXPECT_EQ(edit("Edit_chl_FWHM").text(), "25.0");
        c.act(*this);
        c.check(*this);
    }
}

TEST_F(ModelOptions, OpeningLeavesTheBelowWaterSwitchAsItIs) {
    // The settings file may hold switches that differ: opening does not align them.
    for (int rsB : {0, 1, 2}) {
        // The telling pass is the one with 0, a pair the user could not produce by clicking
        // algorithm 1, since that click would move the switch to 1.
        s.model_options.Model_R = 1;
        s.model_options.Model_R_rsB = static_cast<uint8_t>(rsB);
        open();
        EXPECT_EQ(d->copy().settings.Model_R_rsB, rsB);
        EXPECT_TRUE(radio("GroupBelow_" + std::to_string(rsB)).checked());
        EXPECT_TRUE(radio("GroupAlgorithm_1").checked());
    }
}

TEST_F(ModelOptions, CommitRoundsRefusesAndReadsTheMeasuredSpectra) {
    // With both measured spectra switched off the commit has none of them to read, which is what
    // allows the empty list of failures expected below.
    s.fit_tuning.fl_use_Ed = false;
    s.model_options.fl_use_R = false;
    s.session.fl_fresnel_sun = true;
    s.session.fl_fw = true;
    open();
    EXPECT_FALSE(edit("Edit_rho_dd").enabled());
    // Taken while the Fresnel box is checked, so this is the value from the formula; the commit is
    // later expected to store exactly this number in the parameter.
    const double fresnel = d->copy().rho_dd;
    edit("Edit_RH").user_edit("65.5");
    edit("Edit_AM").user_edit("3");
    edit("Edit_day").user_edit("3");
    radio("GroupFill_2").user_click();
    edit("Edit_BRDF4").user_edit("0.2");
    d->ButtonOKClick();
    ASSERT_EQ(d->modal_result(), vcl::ModalResult::ok);
    EXPECT_TRUE(d->set_temp_parameters(s).empty());
    // Halves go to the even neighbour: 65.5 becomes 66 here and 64.5 becomes 64 further down.
    // Adding 0.5 and cutting off would give 65 in the second case.
    EXPECT_EQ(s.session.RH, 66);
    EXPECT_EQ(s.session.AM, 3);
    EXPECT_EQ(s.model_options.day, 3);
    // The commit derives this factor from the day. Day 3 is about when the Earth is nearest the
    // sun, so the factor is at its peak, 1.0167 squared or about 1.0337.
    EXPECT_DOUBLE_EQ(s.run.sun_earth_dist_factor, 1.0167 * 1.0167);
    // The button numbered 2 stores 1, so the number in a button's name must not be taken for the
    // stored value.
    EXPECT_EQ(s.forward.bottom_fill, 1);
    EXPECT_EQ(s.model_options.BRDF[4], static_cast<double>(0.2f));
    // A reflection factor given by its formula goes into the parameter too.
    EXPECT_EQ(s.params.rho_dd.fw, fresnel);

    // RH 64.5 rounds to 64; a day outside 1..365 and an air mass above 255 are refused.
    open();
    edit("Edit_RH").user_edit("64.5");
    // The count is taken just before the bad input, so that the two comparisons below separate
    // what happens while typing from what happens on leaving the edit.
    const std::size_t errors = services.errors.size();
    edit("Edit_AM").user_edit("256");
    EXPECT_EQ(services.errors.size(), errors);  // marked at the edit, said on leaving
    EXPECT_FALSE(edit("Edit_AM").refusal().empty());
    edit("Edit_AM").focus_left();
    EXPECT_GT(services.errors.size(), errors);
    // The 3 comes from the commit above, which this second opening has read back. The air mass is
    // kept in eight bits, where an unchecked 256 would wrap to 0.
    EXPECT_EQ(d->copy().AM, 3);
    for (const char* day : {"0", "366"}) {
        edit("Edit_day").user_edit(day);
        edit("Edit_day").focus_left();
        // A refused day leaves the last accepted one in the copy. 0 and 366 lie just outside the
        // two ends of the range.
        EXPECT_EQ(d->copy().settings.day, 3) << day;
        EXPECT_NE(services.errors.back().find("from 1 to 365"), std::string::npos) << services.errors.back();
    }
    edit("Edit_day").user_edit("100");
    d->set_temp_parameters(s);
    EXPECT_EQ(s.session.RH, 64);

    // A measured spectrum that cannot be read is reported by name.
    open();
    // The measured R group is shown only when a switch needs it, so this click comes before the
    // one on its box.
    radio("GroupAbove_1").user_click();
    box("CheckUseR").user_click();
    // fl_use_R has been off since the start of the test, so one click turns it on. Were it off
    // here, the commit would not need the file and the check below would prove nothing.
    ASSERT_TRUE(d->copy().settings.fl_use_R);
    d->copy().R.name = "no_such_R.txt";
    const std::vector<std::string> failed = d->set_temp_parameters(s);
    // An ASSERT is needed because the next line reads the first element.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("no_such_R.txt"), std::string::npos) << failed[0];
}

TEST_F(ModelOptions, IntegralsFollowTheirLimits) {
    // The expected 200.0 holds only on a grid of 1 nm, so the test stops here if the shipped
    // settings use another step.
    ASSERT_EQ(s.data_format.dx_grid, 1);
    for (double& v : s.spectra.spec_Edd->y) v = 2;
    open();
    edit("Edit_Integral_min").user_edit("500");
    // Both limits count: 500 to 599 is 100 channels. Leaving out the upper one would give 99
    // channels and 198.0.
    edit("Edit_Integral_max").user_edit("599");
    edit("Edit_Integral_max").focus_left();
    EXPECT_EQ(edit("Edit_Integral_Edd").text(), "200.0");  // 100 channels of 2 times 1 nm
    edit("Edit_Integral_max").user_edit("x");  // the integrals are redone, the limits kept
    EXPECT_EQ(edit("Edit_Integral_Edd").text(), "200.0");
}

TEST_F(ModelOptions, ChosenDetritusFileIsReadAndNormalised) {
    s.model_options.fl_norm_D = true;
    const std::string shipped = s.spectra.spec_aD->FName;
    // A flat 7 is nowhere 1, so the 1 expected at the end cannot be left over from the spectrum as
    // it was before the dialog.
    for (std::size_t k = 0; k < s.spectra.spec_aD->y.size(); ++k) s.spectra.spec_aD->y[k] = 7;
    open();
    // This is the answer the scripted file chooser gives, so it has to be set before the button is
    // clicked.
    services.file = shipped;
    d->get<vcl::Button>("ButtonDFile").user_click();
    ASSERT_EQ(services.file_requests.size(), 1u);
    // A search that may match only at position 0 is a test for a prefix: title and starting path
    // are fixed, and whatever follows the second bar is left open.
    EXPECT_EQ(services.file_requests[0].rfind("Load Detritus file|" + s.session.path_exe + shipped + "|", 0), 0u)
        << services.file_requests[0];
    // The wavelength is changed after the file was chosen, so the normalisation in the commit has
    // to use the new value, 500.
    edit("EditDLambda0").user_edit("500");
    EXPECT_TRUE(d->set_temp_parameters(s).empty());
    EXPECT_EQ(s.model_options.Lambda_0, 500);
    EXPECT_NEAR(s.spectra.spec_aD->y[static_cast<std::size_t>(nearest_channel(s, 500))], 1, 1e-12);
}

TEST_F(ModelOptions, OkRedoesTheFitRangesAndWarnsByName) {
    s.fit_tuning.fl_use_Ed = true;
    s.spectra.spec_Ed->FName = "no_such_Ed.txt";
    // Zeros lie outside the range that starts at channel 1, so the checks below can pass only if
    // OK has worked out the limits again.
    s.run.fit_first = 0;
    s.run.fit_last = 0;
    dialogs.press = vcl::ModalResult::ok;
    Models1Click(menu);
    EXPECT_GE(s.run.fit_first, 1);
    EXPECT_LE(s.run.fit_last, s.run.N_channels);
    EXPECT_LT(s.run.fit_first, s.run.fit_last);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_NE(services.warnings[0].find("no_such_Ed.txt"), std::string::npos) << services.warnings[0];
    // A spectrum that cannot be read leads to a warning but does not stop the rest: the main
    // window is still updated once.
    EXPECT_EQ(gui_updates, 1);
}

TEST_F(ModelOptions, WaterBackscatteringActsAtOnceAndCancelKeepsIt) {
    // The scripted dialog calls this with the open form, in place of the user, before it answers
    // with the button in press. The cast to a reference throws if another dialog was opened, so a
    // wrong form cannot pass unnoticed.
    dialogs.user = [](vcl::DialogForm& f) {
        dynamic_cast<TForm_Models&>(f).get<vcl::Edit>("Editbb1").user_edit("0.002");
    };
    dialogs.press = vcl::ModalResult::cancel;
    Models1Click(menu);
    // As the dialog states: this edit is not undone by Cancel.
    EXPECT_EQ(s.model_options.bbW500, static_cast<double>(0.002f));
    const std::size_t k = static_cast<std::size_t>(nearest_channel(s, 500));
    // The water spectrum is rebuilt from the value at 500 nm by a power law. Using the channel's
    // own wavelength keeps the expectation right when no channel lies exactly at 500. The
    // tolerance covers the single-precision error of 0.002, about 1e-10.
    EXPECT_NEAR(s.spectra.spec_bbW->y[k], 0.002 * std::pow(s.spectra.spec_lambda->y[k] / 500, -4.32), 1e-9);
}

TEST_F(ModelOptions, CancelKeepsTheSettingsButNotTheClearedFluorescence) {
    s.model_options.fl_fluo = true;
    s.spectra.spec_Lf->y[10] = 1;
    // A mark that OK would replace, as OkRedoesTheFitRangesAndWarnsByName shows; finding it
    // unchanged means that Cancel did not redo the fit ranges.
    s.run.fit_first = 0;
    const double sig = s.model_options.chl_sig;
    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TForm_Models&>(f);
        d.get<vcl::Edit>("Edit_chl_sig").user_edit("5");
        d.get<vcl::RadioButton>("GroupAlgorithm_1").user_click();
    };
    dialogs.press = vcl::ModalResult::cancel;
    Models1Click(menu);
    EXPECT_EQ(s.model_options.chl_sig, sig);
    // The 0 is the value from the shipped settings file, not one set in this test.
    EXPECT_EQ(s.model_options.Model_R, 0);
    EXPECT_EQ(s.run.fit_first, 0);
    EXPECT_EQ(gui_updates, 0);
    // Opening with fluorescence on clears its spectrum, and Cancel does not undo that.
    EXPECT_EQ(s.spectra.spec_Lf->y[10], 0);
}

// Every control whose row carries an enabling or visibility rule, as the user
// sets the switch that rule reads: the state each control shows afterwards.
TEST_F(ModelOptions, EveryRuledRowFollowsTheSwitchesItsRuleReads) {
    enum Shown { enabled, visible };
    struct Step {
        const char* control;  // a check box is set to `on` by clicks, a radio button is clicked
        bool on = true;
    };
    // The steps run in order on a newly opened dialog. Afterwards each listed control must have
    // the expected state of one property, enabled or visible, as shown selects.
    struct Case {
        std::vector<Step> steps;
        Shown shown;
        bool expected;
        std::vector<const char*> controls;
    };
    const std::vector<const char*> R_line = {"LabelFileR", "EditRFile", "ButtonRFile", "LabelHeaderR", "EditHeaderR",
                                             "LabelXColR", "EditXColR", "LabelYColR", "EditYColR"};
    const std::vector<const char*> Ls_line = {"LabelFileLs", "EditLsFile", "ButtonLsFile", "LabelHeaderLs",
                                              "EditHeaderLs", "LabelXColLs", "EditXColLs", "LabelYColLs",
                                              "EditYColLs"};
    const std::vector<const char*> E_d_line = {"LabelFileE_d", "EditE_dFile", "ButtonE_dFile", "LabelHeaderE_d",
                                               "EditHeaderE_d", "LabelXColE_d", "EditXColE_d", "LabelYColE_d",
                                               "EditYColE_d"};
    const std::vector<const char*> Ed_line = {"LabelFileEd", "EditEdFile", "ButtonEdFile", "LabelHeaderEd",
                                              "EditHeaderEd", "LabelXColEd", "EditXColEd", "LabelYColEd",
                                              "EditYColEd"};
    const std::vector<const char*> fluorescence = {"LabelChl0",    "Edit_chl_0",    "LabelChlSig",  "Edit_chl_sig",
                                                   "LabelChlFWHM", "Edit_chl_FWHM", "LabelPARmin",  "Edit_PAR_min",
                                                   "LabelPARmax",  "Edit_PAR_max"};
    const std::vector<const char*> Y_file = {"LabelFileY", "ButtonYFile", "LabelHeaderY"};
    const std::vector<const char*> bL_file = {"LabelFilebL", "ButtonbLFile", "LabelHeaderbL"};
    const std::vector<const char*> D_lambda = {"LabelDLambda0", "EditDLambda0", "LabelDnm"};
    const std::vector<const char*> power = {"LabelPower", "EditPower"};
    // Steps that depend on each other are listed in the order a user needs: Above water surface
    // comes before the box in the R group it reveals. Hiding GroupR takes both surface switches at
    // 0, since either can show it. CheckUseEd is switched on and then off so that the last state
    // is reached by a click, whatever the opening state was.
    const std::vector<Case> cases = {
        {{{"CheckFluo", true}}, enabled, true, fluorescence},
        {{{"CheckFluo", false}}, enabled, false, fluorescence},
        {{{"CheckExp", true}}, enabled, false, Y_file},
        {{{"CheckExp", false}}, enabled, true, Y_file},
        {{{"Check_bFile", true}}, enabled, true, bL_file},
        {{{"Check_bFile", false}}, enabled, false, bL_file},
        {{{"GroupAbove_1"}, {"CheckUseR", true}}, enabled, true, R_line},
        {{{"GroupAbove_1"}, {"CheckUseR", false}}, enabled, false, R_line},
        {{{"CheckUseLs", true}}, enabled, true, Ls_line},
        {{{"CheckUseLs", true}}, enabled, false, E_d_line},
        {{{"CheckUseEd", true}}, enabled, true, E_d_line},
        {{{"CheckUseEd", true}}, enabled, false, Ls_line},
        {{{"CheckUseEd", true}, {"CheckUseEd", false}}, enabled, false, E_d_line},
        {{{"CheckEdUseEd", true}}, enabled, true, Ed_line},
        {{{"CheckEdUseEd", false}}, enabled, false, Ed_line},
        {{{"Check_rho_dd_Fresnel", true}}, enabled, false, {"Edit_rho_dd"}},
        {{{"Check_rho_dd_Fresnel", false}}, enabled, true, {"Edit_rho_dd"}},
        {{{"Check_rho_ds", true}}, enabled, false, {"Edit_rho_ds"}},
        {{{"Check_rho_ds", false}}, enabled, true, {"Edit_rho_ds"}},
        {{{"GroupDepth_0"}}, enabled, true, {"GroupKd"}},
        {{{"GroupDepth_0"}}, enabled, false, {"GroupKdd", "GroupKds"}},
        {{{"GroupDepth_1"}}, enabled, false, {"GroupKd"}},
        {{{"GroupDepth_1"}}, enabled, true, {"GroupKdd", "GroupKds"}},
        {{{"CheckNormD", true}}, visible, true, D_lambda},
        {{{"CheckNormD", false}}, visible, false, D_lambda},
        {{{"Check_Nonlinear", true}}, visible, true, power},
        {{{"Check_Nonlinear", false}}, visible, false, power},
        {{{"GroupBelow_2"}}, visible, false, {"GroupFrs"}},
        {{{"GroupBelow_2"}}, visible, true, {"GroupR"}},
        {{{"GroupBelow_1"}}, visible, true, {"GroupFrs"}},
        {{{"GroupBelow_0"}, {"GroupAbove_0"}}, visible, false, {"GroupR"}},
        {{{"GroupBelow_0"}, {"GroupAbove_2"}}, visible, true, {"GroupR"}},
    };
    // Collects the names of the controls checked by the cases, for comparison with the dialog's
    // own table at the end.
    std::set<std::string> covered;
    for (const Case& c : cases) {
        // Reopening drops the uncommitted choices of the case before. The fluorescence switch acts
        // on s at once and does carry over, which does no harm because the steps below set a state
        // and do not blindly toggle.
        open();
        std::string what;
        for (const Step& step : c.steps) {
            what += std::string(step.control) + (step.on ? " on " : " off ");
            // The switch's tab is shown, as for the user.
            vcl::Control* tab = &d->get<vcl::Control>(step.control);
            while (!dynamic_cast<vcl::TabSheet*>(tab)) tab = tab->parent();
            // The loop above climbs from the control to the tab sheet around it, so a control used
            // in a step must lie inside one. The sheet's position among its parent's children
            // serves as the page index: the second child is page 1.
            d->get<vcl::PageControl>("PageControl1").set_active_page(static_cast<int>(
                std::find(tab->parent()->children().begin(), tab->parent()->children().end(), tab) -
                tab->parent()->children().begin()));
            if (auto* b = dynamic_cast<vcl::CheckBox*>(&d->get<vcl::Control>(step.control))) {
                // A click on a box that already has the wanted state would reverse it, so it is
                // clicked only when the states differ.
                if (b->checked() != step.on) b->user_click();
                ASSERT_EQ(b->checked(), step.on) << what;
            } else {
                // Radio buttons ignore the on field, since a click can only select them.
                radio(step.control).user_click();
                ASSERT_TRUE(radio(step.control).checked()) << what;
            }
        }
        for (const char* name : c.controls) {
            const vcl::Control& control = d->get<vcl::Control>(name);
            EXPECT_EQ(c.shown == enabled ? control.enabled() : control.visible(), c.expected) << what << name;
            covered.insert(name);
        }
    }
    // The table covers every row that has a rule.
    for (const auto& r : d->rows())
        if (r.enabled_when || r.visible_when) {
            // A row given a new rule fails here until some case lists it. One listing is enough to
            // pass, whichever property it checks, so cases for both states of the switch have to
            // be added deliberately.
            EXPECT_TRUE(covered.count(r.name)) << r.name << " is not in the table";
        }
}

}  // namespace
}  // namespace tavo
