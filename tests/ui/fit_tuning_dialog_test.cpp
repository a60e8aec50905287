// The dialog "Fit tuning": every edit of its table, the step, iteration,
// wavelength and half-width rules, the captions built from the fit flags,
// the enabling by the estimate and Ed switches, OK and Cancel.

#include <gtest/gtest.h>

#include "core/numbers.h"
#include "core/parameters.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/dialog_rules.h"
#include "ui/dialogs/fit_tuning.h"
#include "ui/main/options_menu.h"

namespace tavo {
namespace {

using namespace testing_support;

// Drives the "Fit tuning" dialog on a State held by the fixture and checks what its controls do to
// that state. Some tests call open(), act on the controls and read the working copy through
// d->copy(), without a commit to s. Others call Fittuning1Click(menu), where the scripted dialogs
// run the test's callback on the form, and then look at s and at the errors, warnings and file
// requests collected in services. Settings must be in s before the dialog opens; the tests that
// change them later open it again.
struct FitTuningDialog : ::testing::Test {
    FitTuningDialog() {
        // The program directory is the temporary one, so a file picked from it can be shown by its
        // bare name, and the file chooser's start path can be predicted.
        s.session.path_exe = dir.dir();
        set_parameter_names(s);
        s.spectra.spec_weight->FName = "weights.txt";
        s.spectra.spec_Ed->FName = "Ed.txt";
        // The Ed switch starts off, so that one click on either of its boxes turns it on.
        s.fit_tuning.fl_use_Ed = false;
    }
    // Replaces the dialog of an earlier call, so references taken from edit(), d->get() or
    // d->copy() before it are dangling afterwards.
    TPopup_FitTuning& open() {
        d = std::make_unique<TPopup_FitTuning>(s, services);
        d->FormCreate();
        return *d;
    }
    // Needs an earlier open(): until then d is null.
    vcl::Edit& edit(const char* name) { return d->get<vcl::Edit>(name); }
    TempDir dir;
    State s;
    ChooserServices services;
    ScriptedDialogs dialogs;
    // Members are built in the order of declaration, so s, services and dialogs must stay above
    // menu. The dialog in d comes last and is therefore destroyed first, while the state and
    // services it was given still exist.
    OptionsMenu menu{s, services, dialogs};
    std::unique_ptr<TPopup_FitTuning> d;
};

TEST_F(FitTuningDialog, OpensOnResidualAndRemoteSensingWithTheTabOfTheWaterDepth) {
    open();
    EXPECT_EQ(d->caption(), "Fit tuning");
    EXPECT_EQ(d->width() + vcl::dialog_frame_width, 485);
    EXPECT_EQ(d->height() + vcl::dialog_frame_height, 663);
    const auto& upper = d->get<vcl::PageControl>("PageControlAll");
    EXPECT_EQ(upper.pages()[static_cast<std::size_t>(upper.active_page())]->caption(), "Residual");
    const auto& lower = d->get<vcl::PageControl>("RegTuning");
    EXPECT_EQ(lower.pages()[static_cast<std::size_t>(lower.active_page())]->caption(), "Remote sensing reflectance");
    EXPECT_TRUE(d->get<vcl::TabSheet>("TabR_deep").tab_visible());
    EXPECT_FALSE(d->get<vcl::TabSheet>("TabR_shallow").tab_visible());
    EXPECT_EQ(edit("EditWeight").text(), "weights.txt");
    EXPECT_EQ(edit("EditEdFile2").text(), "Ed.txt");
    EXPECT_EQ(d->get<vcl::RadioButton>("Residuum_0").caption(), "Least squares             |m-f|^2");
    EXPECT_TRUE(d->get<vcl::RadioButton>("Residuum_0").checked());
    // The water depth picks the tab when the dialog is built, so the change needs a second open()
    // to show.
    s.mode.fl_shallow = true;
    open();
    EXPECT_FALSE(d->get<vcl::TabSheet>("TabR_deep").tab_visible());
    EXPECT_TRUE(d->get<vcl::TabSheet>("TabR_shallow").tab_visible());
}

TEST_F(FitTuningDialog, EveryEditFollowsItsRule) {
    open();
    // The number ties the test to the table: a numeric row added or dropped means changing 62 as
    // well.
    EXPECT_EQ(check_every_numeric_row(*d, services), 62);
}

TEST_F(FitTuningDialog, StepsIterationsWavelengthsAndHalfWidths) {
    open();
    // A reference into the open dialog's copy, so that the lambdas below read the value as it is
    // after the edit. Calling open() inside this test would leave it dangling.
    auto& t = d->copy().settings;
    struct Case {
        const char* edit;
        const char* text;
        double expected;
        std::function<double()> field;
    };
    // The rows run in order on one dialog and build on each other. A step is rounded to a whole
    // number with halves going to the even one: 1.5 and 2.5 both give 2, 3.5 gives 4. The range of
    // interval 3 shows the dependence: 900 is cut to the upper bound 800, then 300 is lifted to
    // the lower bound, which is now 800; after 450 is accepted as the lower bound, 301 is lifted
    // to 450.
    const std::vector<Case> cases = {
        {"dk_2", "0.9", 1, [&] { return t.fit_dL[2]; }},
        {"dk_2", "0", 1, [&] { return t.fit_dL[2]; }},
        {"dk_2", "1.5", 2, [&] { return t.fit_dL[2]; }},
        {"dk_2", "2.5", 2, [&] { return t.fit_dL[2]; }},
        {"dk_2", "3.5", 4, [&] { return t.fit_dL[2]; }},
        {"Editz_dL", "5", 5, [&] { return t.fit_dL[2]; }},  // the same interval from another tab
        {"Iter_2", "-5", 0, [&] { return t.MaxIter[2]; }},
        {"Iter_2", "12345", 12345, [&] { return t.MaxIter[2]; }},
        {"Iter_2", "x", 12345, [&] { return t.MaxIter[2]; }},
        {"LambdaIR", "299", 800, [&] { return t.LambdaLf[1]; }},
        {"LambdaIR", "300", 300, [&] { return t.LambdaLf[1]; }},
        {"LambdaIR", "950", 950, [&] { return t.LambdaLf[1]; }},
        {"LambdaIR", "951", 950, [&] { return t.LambdaLf[1]; }},
        {"dLambdaIR", "-10", 10, [&] { return t.dLambdaLf[1]; }},
        {"Edit_dLambdazB", "-7.5", 7.5, [&] { return t.dLambdazB; }},
        {"fmin_3", "900", 800, [&] { return t.fit_min[3]; }},  // not above the upper bound
        {"fmax_3", "300", 800, [&] { return t.fit_max[3]; }},  // not below the lower bound (now 800)
        {"fmin_3", "450", 450, [&] { return t.fit_min[3]; }},
        {"fmax_3", "301", 450, [&] { return t.fit_max[3]; }},
        {"nest_minSh", "1,5", 400, [&] { return t.fitsh_min[1]; }},
    };
    for (const Case& c : cases) {
        edit(c.edit).user_edit(c.text);
        // The edit is left as well as typed into, so the value compared is the one that remains
        // once the focus has gone.
        edit(c.edit).focus_left();
        EXPECT_EQ(c.field(), c.expected) << c.edit << " \"" << c.text << "\"";
    }
    // Positions count from 1: in "1,5" the comma is the second character. The check relies on that
    // row staying the last in the table.
    EXPECT_EQ(d->error, 2);  // the last parse failed at the ","
}

TEST_F(FitTuningDialog, CaptionsFollowTheFitFlags) {
    // Clears the flags the captions depend on, so that the texts below come from the flags this
    // test sets and not from the defaults.
    for (Fitparameters& c : s.params.C) c.fit = 0;
    s.params.C_X.fit = s.params.C_Mie.fit = s.params.C_Y.fit = s.params.f.fit = 0;
    s.params.S.fit = 1;
    open();
    EXPECT_FALSE(d->get<vcl::Control>("GroupPreCYS").visible());  // "Pre-fit of S" alone
    EXPECT_FALSE(d->get<vcl::Control>("GroupPreXY").visible());
    // With neither C_X nor C_Mie fitted the caption names both; once one of them is fitted it
    // names that one alone, as the second opening shows.
    EXPECT_EQ(d->get<vcl::CheckBox>("CheckAnX").caption(), "Analytic estimate of C_X and C_Mie");
    EXPECT_EQ(d->get<vcl::CheckBox>("CheckAnCY").caption(), "Analytic estimate of C[0] and C_Y");

    s.params.C_Mie.fit = 1;
    // The flag belongs to C[3], yet the captions below read "C[0]", so the index in the caption is
    // not that of the fitted entry.
    s.params.C[3].fit = 1;
    s.params.f.fit = 1;
    // With this model a fitted f joins the analytic estimate: it enters the caption of CheckAnX,
    // but not that of CheckAnXsh, and LambdaIR2 appears.
    s.model_options.Model_f = 0;
    open();
    EXPECT_EQ(d->get<vcl::Panel>("GroupPreXY").caption(), "Pre-fit of C_Mie");
    EXPECT_TRUE(d->get<vcl::Control>("GroupPreXY").visible());
    EXPECT_EQ(d->get<vcl::Panel>("GroupPreCYS").caption(), "Pre-fit of C[0], S");
    EXPECT_EQ(d->get<vcl::CheckBox>("CheckAnX").caption(), "Analytic estimate of C_Mie and f");
    EXPECT_EQ(d->get<vcl::CheckBox>("CheckAnXsh").caption(), "Analytic estimate of C_Mie");
    // The blank at the end belongs to the caption, and trimming it here makes the comparison fail.
    EXPECT_EQ(d->get<vcl::CheckBox>("CheckAnCY").caption(), "Analytic estimate of C[0] ");
    EXPECT_TRUE(d->get<vcl::Control>("LambdaIR2").visible());

    // The fit flag of f stays 1, so it is the model alone that takes f out of the caption and
    // hides LambdaIR2.
    s.model_options.Model_f = 4;
    s.params.C_X.fit = 1;
    s.params.C_Y.fit = 1;
    open();
    EXPECT_EQ(d->get<vcl::CheckBox>("CheckAnX").caption(), "Analytic estimate of C_X and C_Mie");
    EXPECT_FALSE(d->get<vcl::Control>("LambdaIR2").visible());
    EXPECT_EQ(d->get<vcl::Panel>("GroupPreXY").caption(), "Pre-fit of C_X, C_Mie, C_Y");
    EXPECT_EQ(d->get<vcl::Panel>("GroupNest").caption(),
              " C[0] and C_Y by nested intervals and fit of absorption spectrum ");
}

TEST_F(FitTuningDialog, SwitchesEnableTheirControls) {
    open();
    EXPECT_FALSE(d->get<vcl::Control>("EditHeaderEd").enabled());
    EXPECT_FALSE(d->get<vcl::Control>("fmin_1").accepts_input());
    // CheckRrsUseEd and CheckEdUseEd show the same flag, so a click on one must tick the other and
    // enable the controls that depend on it.
    d->get<vcl::CheckBox>("CheckRrsUseEd").user_click();
    EXPECT_TRUE(d->copy().settings.fl_use_Ed);
    EXPECT_TRUE(d->get<vcl::CheckBox>("CheckEdUseEd").checked());
    EXPECT_TRUE(d->get<vcl::Control>("EditXColEd2").enabled());
    EXPECT_TRUE(d->get<vcl::Control>("fmin_1").accepts_input());
    // The estimate is on when the dialog opens, so this click switches it off. Its half width is
    // disabled with it, while LambdaIR, which belongs to the other estimate, stays usable.
    d->get<vcl::CheckBox>("CheckAnCY").user_click();
    EXPECT_FALSE(d->copy().settings.fl_anCY_R);
    EXPECT_FALSE(d->get<vcl::Control>("dLambdaCY_2").enabled());
    EXPECT_TRUE(d->get<vcl::Control>("LambdaIR").enabled());
    d->get<vcl::RadioButton>("Residuum_2").user_click();
    EXPECT_EQ(d->copy().settings.res_mode, 2);
    EXPECT_FALSE(d->get<vcl::RadioButton>("Residuum_0").checked());
}

// A residual limit that does not parse leaves the limit, and OK closes the
// dialog all the same; an empty text is 0, "no check".
TEST_F(FitTuningDialog, AnUnparsableResidualLimitLeavesTheLimitAndOkCloses) {
    // The expected limit is 9e-05 rounded to float, since the value passes through the dialog's
    // text and a float on its way back. "1e39" is refused because it lies beyond the largest
    // float, about 3.4e38.
    for (const auto& [text, expected] : {std::pair<const char*, double>{"1,5e-4", static_cast<double>(9e-05f)},
                                         {"nan", static_cast<double>(9e-05f)},
                                         {"1e39", static_cast<double>(9e-05f)},
                                         {"", 0.0}}) {
        // Set again in each round, because OK writes the limit back and the next case must not
        // start from that result.
        s.fit_tuning.res_max = 9e-05;
        dialogs.user = [text](vcl::DialogForm& f) {
            auto& d = dynamic_cast<TPopup_FitTuning&>(f);
            d.get<vcl::Edit>("Edit_res_max").user_edit(text);
            // OK is pressed inside the callback, where the form still exists and its modal result
            // can be read.
            d.ButtonOKClick();
            EXPECT_EQ(d.modal_result(), vcl::ModalResult::ok) << text;
        };
        // The error list grows over the rounds, so the check compares with the count before the
        // dialog: three refused texts add one each, the empty one adds none.
        const std::size_t errors = services.errors.size();
        Fittuning1Click(menu);
        EXPECT_EQ(s.fit_tuning.res_max, expected) << text;
        // OK says a refused text (an empty one stores 0), and closes.
        EXPECT_EQ(services.errors.size(), errors + (std::string(text).empty() ? 0 : 1)) << text;
    }
}

TEST_F(FitTuningDialog, OkWithoutEditsRoundsAsDisplayedAndKeepsWhatHasNoEdit) {
    // Two kinds of values follow: ones with an edit, which come back as the dialog displayed them,
    // such as 700.4 as 700, and ones without, which must keep their last digit, such as 431.234.
    s.fit_tuning.LambdaPY[1] = 412.5;
    s.fit_tuning.LambdaPY[3] = 431.234;
    s.fit_tuning.fitsh_min[4] = 401.234;
    s.fit_tuning.fitsh_dL[4] = 7;
    s.fit_tuning.MaxIter[3] = 12345;
    s.fit_tuning.fit_min[2] = 700.4;
    Fittuning1Click(menu);
    // Expected is built with the program's own formatting and parsing, so the rounding of the tie
    // 412.5 to three digits is not fixed here.
    EXPECT_EQ(s.fit_tuning.LambdaPY[1], static_cast<double>(parse_typed_number(format_significant(412.5, 3)).value));
    EXPECT_EQ(s.fit_tuning.LambdaPY[3], 431.234);
    EXPECT_EQ(s.fit_tuning.fitsh_min[4], 401.234);
    EXPECT_EQ(s.fit_tuning.fitsh_dL[4], 7);
    EXPECT_EQ(s.fit_tuning.MaxIter[3], 12345);  // whole numbers shown whole
    EXPECT_EQ(s.fit_tuning.fit_min[2], 700);
    EXPECT_EQ(s.fit_tuning.res_max, static_cast<double>(9e-05f));
    EXPECT_TRUE(services.warnings.empty());
}

TEST_F(FitTuningDialog, OkReadsTheChangedWeightsAndTheEdFileAndNamesWhatFailed) {
    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TPopup_FitTuning&>(f);
        // The changed header makes OK read the weights again. Without edits the same file names
        // bring no warning, as the test before shows.
        d.get<vcl::Edit>("EditHeaderGew").user_edit("2");
        d.get<vcl::CheckBox>("CheckEdUseEd").user_click();
    };
    Fittuning1Click(menu);
    EXPECT_EQ(s.spectra.spec_weight->Header, 2);
    EXPECT_TRUE(s.fit_tuning.fl_use_Ed);
    // Both failures share one warning. The assertion stops the test here if there is none, since
    // the next lines index the list.
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_NE(services.warnings[0].find("Ed.txt"), std::string::npos) << services.warnings[0];
    EXPECT_NE(services.warnings[0].find("weights.txt"), std::string::npos) << services.warnings[0];
}

TEST_F(FitTuningDialog, CancelAfterEditingEverythingChangesNothing) {
    services.file = dir.path("other.txt");
    const FitTuningSettings before = s.fit_tuning;
    dialogs.press = vcl::ModalResult::cancel;
    dialogs.user = [this](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TPopup_FitTuning&>(f);
        check_every_numeric_row(d, services);
        for (const auto& r : d.rows())
            if (r.kind == vcl::Kind::check) d.get<vcl::CheckBox>(r.name).user_click();
        d.get<vcl::RadioButton>("Residuum_1").user_click();
        d.get<vcl::Button>("ButtonGewFile").user_click();
        // Where the loop above has clicked both boxes of the shared Ed flag, the two clicks cancel
        // out; this one turns it on, so that the button for the Ed file can be used.
        d.get<vcl::CheckBox>("CheckRrsUseEd").user_click();
        d.get<vcl::Button>("ButtonEdFile").user_click();
        // Picked inside the program directory: shown and kept relative to it.
        EXPECT_EQ(d.get<vcl::Edit>("EditEdFile2").text(), "other.txt");
        EXPECT_EQ(d.get<vcl::Edit>("EditWeight").text(), "other.txt");
    };
    Fittuning1Click(menu);
    EXPECT_EQ(s.fit_tuning.fit_min, before.fit_min);
    EXPECT_EQ(s.fit_tuning.fit_dL, before.fit_dL);
    EXPECT_EQ(s.fit_tuning.MaxIter, before.MaxIter);
    EXPECT_EQ(s.fit_tuning.fitsh_max, before.fitsh_max);
    EXPECT_EQ(s.fit_tuning.LambdaLf, before.LambdaLf);
    EXPECT_EQ(s.fit_tuning.dLambdaPY, before.dLambdaPY);
    EXPECT_EQ(s.fit_tuning.res_max, before.res_max);
    EXPECT_EQ(s.fit_tuning.res_mode, before.res_mode);
    EXPECT_EQ(s.fit_tuning.fl_anX_R, before.fl_anX_R);
    EXPECT_EQ(s.fit_tuning.fl_use_Ed, before.fl_use_Ed);
    EXPECT_EQ(s.spectra.spec_weight->FName, "weights.txt");
    EXPECT_EQ(s.spectra.spec_Ed->FName, "Ed.txt");
    // The requests stand in the order of the clicks: weights first, Ed second.
    ASSERT_EQ(services.file_requests.size(), 2u);
    EXPECT_EQ(services.file_requests[0],
              "Load file with weighting factors|" + s.session.path_exe + "weights.txt|*.txt|*.txt|*.* |*.*|");
}

// The value rules of the dialog's rows with literal values, typed key by key
// into a freshly opened dialog: what the working copy then holds. A range's
// end stays on its side of the other end, a step must be above 0.9, the
// iterations are at least 0, an estimate's wavelength stays within the grid
// (300 to 950 nm) and its half width is taken without its sign.
TEST_F(FitTuningDialog, ValueRulesKeepWhatTheyAllowWithLiteralValues) {
    // Fixed starting values, so the expected numbers don't hang on the defaults.
    s.fit_tuning.fit_min[4] = 400;
    s.fit_tuning.fit_max[4] = 800;
    s.fit_tuning.fit_dL[4] = 2;
    s.fit_tuning.MaxIter[4] = 500;
    s.fit_tuning.LambdaLf[1] = 800;
    s.fit_tuning.dLambdaLf[1] = 5;
    s.data_format.xmin_grid = 300;
    s.data_format.xmax_grid = 950;
    // The accessors capture nothing, so that they convert to the plain function pointer in the
    // table; steps and iterations are cast because that pointer returns double.
    const auto fit_min = [](FitTuningCopy& c) { return c.settings.fit_min[4]; };
    const auto fit_max = [](FitTuningCopy& c) { return c.settings.fit_max[4]; };
    const auto steps = [](FitTuningCopy& c) { return static_cast<double>(c.settings.fit_dL[4]); };
    const auto iterations = [](FitTuningCopy& c) { return static_cast<double>(c.settings.MaxIter[4]); };
    const auto lambda = [](FitTuningCopy& c) { return c.settings.LambdaLf[1]; };
    const auto half = [](FitTuningCopy& c) { return c.settings.dLambdaLf[1]; };
    const struct {
        const char* edit;
        const char* typed;
        double (*held)(FitTuningCopy&);
        double expected;
    } cases[] = {
        {"fmin_4", "450", fit_min, 450},  {"fmin_4", "900", fit_min, 800},  // lowered to the range's end
        {"fmax_4", "300", fit_max, 400},  {"fmax_4", "850", fit_max, 850},  // raised to the range's start
        {"dk_4", "0", steps, 2},          {"dk_4", "3", steps, 3},          // 0 is not above 0.9: kept
        {"Iter_all", "-5", iterations, 0}, {"Iter_all", "7", iterations, 7},  // raised to 0
        {"LambdaIR", "200", lambda, 800}, {"LambdaIR", "960", lambda, 800},  // outside the grid: kept
        {"LambdaIR", "760", lambda, 760}, {"dLambdaIR", "-7", half, 7},      // without its sign
    };
    // A new dialog for each case makes the cases independent of one another. Typing key by key
    // also brings in the unfinished numbers: 8 and 85 lie below the range's start 400, and 850
    // must still be taken at the end.
    for (const auto& c : cases) {
        open();
        vcl::Edit& e = edit(c.edit);
        // An edit that took no input would keep its starting value, and the cases that expect
        // "kept" would pass without testing a rule.
        ASSERT_TRUE(e.accepts_input()) << c.edit;
        type_key_by_key(e, c.typed);
        EXPECT_EQ(c.held(d->copy()), c.expected) << c.edit << " \"" << c.typed << "\"";
    }
}

}  // namespace
}  // namespace tavo
