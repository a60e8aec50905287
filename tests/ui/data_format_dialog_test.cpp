// The dialogs "Data format" and "Manipulate measurements": their tables,
// clamps and couplings, the grid switch that xmode_change reports, and the
// reload after a grid change through the Options menu.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/ini_file.h"
#include "core/input_spectra.h"
#include "core/parameters.h"
#include "model/analytic.h"
#include "platform/paths.h"
#include "tests/core/ini_test_support.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/dialog_rules.h"
#include "ui/dialogs/data_format.h"
#include "ui/dialogs/manipulate_measurements.h"
#include "ui/main/options_menu.h"

namespace tavo {
namespace {

using namespace testing_support;

// Exercises the data format dialog and its inner dialog for offset and scale on a State filled
// from the shipped settings file and model spectra. Tests of single controls build a form directly
// and read its copy, while tests of storing go through Dataformatnew1Click, where a script acts on
// the form while it is open. The scripts are found by caption, so one hook serves both the outer
// dialog and the one opened from inside it; they run only after arm() has been called. The
// recorded messages, warnings and chooser requests in services and the counter gui_updates show
// what the menu did after the dialog closed.
struct DataFormat : ::testing::Test {
    DataFormat() {
        // Ends in a slash because names are appended to it as they stand: the chooser tests below
        // expect path_exe directly followed by the name.
        s.session.path_exe = std::string(TAVO_SOURCE_DIR) + "/";
        read_INI_file(s, {test::shipped_ini_path()});
        set_parameter_names(s);
        load_model_spectra(s);
    }
    // Runs the script on the dialog of the given caption.
    void on(const std::string& caption, std::function<void(vcl::DialogForm&)> f) { scripts[caption] = std::move(f); }
    // The hook looks a script up when a dialog opens, not when arm() is called, so a script set or
    // replaced with on() later is used without arming again. A dialog whose caption has no script
    // is left untouched.
    void arm() {
        dialogs.user = [this](vcl::DialogForm& f) {
            if (auto it = scripts.find(f.caption()); it != scripts.end()) it->second(f);
        };
    }
    State s;
    ChooserServices services;
    ScriptedDialogs dialogs;
    std::map<std::string, std::function<void(vcl::DialogForm&)>> scripts;
    int gui_updates = 0;
    // Declared after the State, the services and the dialogs it refers to, since members are built
    // in the order of their declaration. The fourth argument does nothing and the last one counts
    // its calls.
    OptionsMenu menu{s, services, dialogs, [] {}, [this] { ++gui_updates; }};
};

TEST_F(DataFormat, EveryRowFollowsItsRuleAndTheEnablingRules) {
    TFormDataFormat d(s, services, dialogs);
    d.FormCreate();
    EXPECT_EQ(d.caption(), "Data format");
    EXPECT_EQ(d.width(), 593);
    EXPECT_EQ(d.height(), 645);
    EXPECT_EQ(d.get<vcl::Edit>("EditXmin").text(), format_significant(s.data_format.xmin_grid, 3));
    EXPECT_EQ(d.get<vcl::Edit>("EditFilesLoad").text(), file_name_part(s.directories.mask_ldBatch));
    EXPECT_EQ(d.get<vcl::Edit>("EditXfile").text(), s.spectra.spec_lambda->FName);
    EXPECT_EQ(d.get<vcl::RadioButton>(s.data_format.fl_tab ? "Radio_tab_yes" : "Radio_tab_no").checked(), true);
    EXPECT_EQ(d.get<vcl::RadioButton>(s.data_format.fl_sun_unit ? "Radio_deg" : "Radio_sr").checked(), true);
    // The number of rows visited is checked as well as their rules, so a numeric edit that is no
    // longer visited fails the test; 17 are expected.
    EXPECT_EQ(check_every_numeric_row(d, services), 4 + 13);

    // Enabling: series import, multiple columns, saving, sun, day.
    const std::pair<const char*, std::vector<const char*>> rules[] = {
        {"CheckLoad", {"LabelExtension", "EditFilesLoad", "Check_multi", "ButtonDirLoad"}},
        {"CheckSaveInv", {"ButtonDirSave"}},
        {"Check_read_sun", {"Edit_line_sun", "Edit_column_sun", "Label_units", "Radio_deg", "Radio_sr"}},
        {"Check_read_day", {"Edit_line_day", "Edit_column_day"}},
        {"CheckBoxFile", {"EditHeader", "EditXColumn", "EditFWHMcolumn"}},
    };
    for (const auto& [box, controls] : rules) {
        // Two clicks show both states of the box, whichever one the settings file gave it, and
        // leave it as it was. The controls are compared with the state read after the click, so no
        // starting state is assumed.
        for (int click = 0; click < 2; ++click) {
            d.get<vcl::CheckBox>(box).user_click();
            const bool on = d.get<vcl::CheckBox>(box).checked();
            for (const char* c : controls) EXPECT_EQ(d.get<vcl::Control>(c).enabled(), on) << box << " " << c;
        }
    }
    // max. columns only with both series import and multiple columns.
    auto& load = d.get<vcl::CheckBox>("CheckLoad");
    auto& multi = d.get<vcl::CheckBox>("Check_multi");
    if (!load.checked()) load.user_click();
    if (!multi.checked()) multi.user_click();
    // Both boxes were clicked only if they were off, because their starting state comes from the
    // settings. Switching the series import off then has to disable the edit although Check_multi
    // stays checked.
    EXPECT_TRUE(d.get<vcl::Control>("Edit_max_col").enabled());
    load.user_click();
    EXPECT_FALSE(d.get<vcl::Control>("Edit_max_col").enabled());
    // The fixed day is disabled while the day is read from the files.
    if (!d.get<vcl::CheckBox>("Check_read_day").checked()) d.get<vcl::CheckBox>("Check_read_day").user_click();
    EXPECT_FALSE(d.get<vcl::Control>("Edit_day").enabled());
    // The resampling box shows the band width edit.
    auto& fwhm = d.get<vcl::CheckBox>("CheckBoxFWHM");
    // This box changes whether the edit is visible, not whether it is enabled; the second click
    // covers the other state and restores the first.
    fwhm.user_click();
    EXPECT_EQ(d.get<vcl::Control>("EditFWHM").visible(), fwhm.checked());
    fwhm.user_click();
    EXPECT_EQ(d.get<vcl::Control>("EditFWHM").visible(), fwhm.checked());
    // The radio pairs store at once.
    if (!d.get<vcl::CheckBox>("Check_read_sun").checked()) d.get<vcl::CheckBox>("Check_read_sun").user_click();
    // The unit buttons are enabled only while the sun is read from the files, which is why that
    // box is switched on first. Radio_sr is the button for a false fl_sun_unit.
    d.get<vcl::RadioButton>("Radio_sr").user_click();
    EXPECT_FALSE(d.copy().fl_sun_unit);
    d.get<vcl::RadioButton>("Radio_tab_yes").user_click();
    EXPECT_TRUE(d.copy().fl_tab);
    EXPECT_FALSE(d.get<vcl::RadioButton>("Radio_tab_no").checked());
    // The manipulation box only shows whether an offset or scale is in use.
    auto& manipulate = d.get<vcl::CheckBox>("CheckManipulate");
    manipulate.user_click();
    EXPECT_EQ(manipulate.checked(), s.forward.fl_offset || s.forward.fl_scale);
}

TEST_F(DataFormat, EveryRuledRowFollowsTheSwitchesItsRuleReads) {
    const std::vector<std::string> grid = {"EditXmin", "EditXmax", "EditDx", "EditFWHM"};
    const std::vector<std::string> x_file = {"EditHeader", "EditXColumn", "EditFWHMcolumn"};
    const std::vector<std::string> series = {"LabelExtension", "EditFilesLoad", "Check_multi", "ButtonDirLoad"};
    const std::vector<std::string> columns = {"Label_max_col", "Edit_max_col"};
    const std::vector<std::string> sun = {"Label_line_sun", "Edit_line_sun", "Label_column_sun", "Edit_column_sun",
                                          "Label_units",    "Radio_deg",     "Radio_sr"};
    const std::vector<std::string> day = {"Label_line_day", "Edit_line_day", "Label_column_day", "Edit_column_day"};
    const std::vector<std::string> fixed_day = {"Label_day", "Edit_day"};
    const std::vector<std::string> fwhm = {"LabelFWHM", "EditFWHM"};
    // A case lists the boxes with the states they are brought to, in order, then whether
    // visibility (true) or enabling (false) is examined, the expected result, and the controls it
    // applies to. The order matters where CheckLoad appears twice: it is on while Check_multi is
    // set and off afterwards, and the column controls must end up disabled.
    const std::vector<RuleCase> cases = {
        {{{"CheckBoxFile", true}}, false, true, x_file},
        {{{"CheckBoxFile", true}}, false, false, grid},
        {{{"CheckBoxFile", false}}, false, false, x_file},
        {{{"CheckBoxFile", false}}, false, true, grid},
        {{{"CheckBoxFWHM", true}}, true, true, fwhm},
        {{{"CheckBoxFWHM", false}}, true, false, fwhm},
        {{{"CheckLoad", true}}, false, true, series},
        {{{"CheckLoad", false}}, false, false, series},
        {{{"CheckLoad", true}, {"Check_multi", true}}, false, true, columns},
        {{{"CheckLoad", true}, {"Check_multi", false}}, false, false, columns},
        {{{"CheckLoad", true}, {"Check_multi", true}, {"CheckLoad", false}}, false, false, columns},
        {{{"CheckSaveInv", true}}, false, true, {"ButtonDirSave"}},
        {{{"CheckSaveInv", false}}, false, false, {"ButtonDirSave"}},
        {{{"Check_read_sun", true}}, false, true, sun},
        {{{"Check_read_sun", false}}, false, false, sun},
        {{{"Check_read_day", true}}, false, true, day},
        {{{"Check_read_day", true}}, false, false, fixed_day},
        {{{"Check_read_day", false}}, false, false, day},
        {{{"Check_read_day", false}}, false, true, fixed_day},
    };
    check_ruled_rows<DataFormatCopy>(
        [this] {
            // Each call hands the check a newly opened form that it then owns, so its clicks act
            // on that form's copy and not on a form shared with the test.
            auto d = std::make_unique<TFormDataFormat>(s, services, dialogs);
            d->FormCreate();
            return d;
        },
        cases);
    // The manipulation: each "set" button follows its box, the scale's format
    // edits too (the offset's follow their box only once it is clicked).
    const std::vector<std::string> scale = {"ButtonScaleFile", "EditScaleHeader", "EditScaleX", "EditScaleY"};
    check_ruled_rows<ManipulateCopy>(
        [this] {
            auto d = std::make_unique<TFormDataFormatAdvanced>(s, services);
            d->FormCreate(s);
            return d;
        },
        {{{{"CheckBoxAdd", true}}, false, true, {"ButtonOffsetFile"}},
         {{{"CheckBoxAdd", false}}, false, false, {"ButtonOffsetFile"}},
         {{{"CheckBoxMultiply", true}}, false, true, scale},
         {{{"CheckBoxMultiply", false}}, false, false, scale}});
}

TEST_F(DataFormat, ClampsOfTheGridAndTheSavingInterval) {
    TFormDataFormat d(s, services, dialogs);
    d.FormCreate();
    struct Case {
        const char* edit;
        const char* text;
        double expected;
        float DataFormatCopy::*field;
    };
    // The cases run in order on one dialog and leave their values behind. An edit is held to the
    // limits of the settings only, not to the other end of the grid, so the last two cases leave
    // xmin at 900 and xmax at 400, the reversed grid that OK has to refuse below.
    const Case cases[] = {
        {"EditXmin", "50", 100, &DataFormatCopy::xxu},   {"EditXmax", "1200", 1000, &DataFormatCopy::xxo},
        {"EditDx", "0.01", 0.1f, &DataFormatCopy::dxx},  {"EditFWHM", "0.5", 1, &DataFormatCopy::t_fwhm0},
        {"EditFWHM", "80", 50, &DataFormatCopy::t_fwhm0}, {"EditXmin", "900", 900, &DataFormatCopy::xxu},
        {"EditXmax", "400", 400, &DataFormatCopy::xxo},
    };
    // The band width edit is shown only while resampling is on, and two of the cases type into it.
    if (!d.get<vcl::CheckBox>("CheckBoxFWHM").checked()) d.get<vcl::CheckBox>("CheckBoxFWHM").user_click();
    for (const Case& c : cases) {
        d.get<vcl::Edit>(c.edit).user_edit(c.text);
        // Compared as float, the type of the fields: the nearest float to 0.1 differs from the
        // nearest double, so a comparison with the double 0.1 would fail.
        EXPECT_EQ(d.copy().*c.field, static_cast<float>(c.expected)) << c.edit << " " << c.text;
    }
    for (const char* text : {"0", "-3"}) {
        d.get<vcl::Edit>("Edit_dxs").user_edit(text);
        EXPECT_EQ(d.copy().t_dxs, 1) << text;
    }
    // xmin 900 above xmax 400: OK is refused with a message naming both.
    const std::size_t errors = services.errors.size();
    // The errors were counted just before, so exactly one new message is expected whatever the
    // edits above have reported. The modal result none means the dialog stays open for a
    // correction.
    d.ButtonOKClick();
    EXPECT_EQ(d.modal_result(), vcl::ModalResult::none);
    ASSERT_EQ(services.errors.size(), errors + 1);
    EXPECT_NE(services.errors.back().find("xmin (900 nm) must lie below xmax (400 nm)"), std::string::npos)
        << services.errors.back();
    // Puts xmax above the 900 of xmin again; without it the second OK below would be refused for
    // the grid.
    d.get<vcl::Edit>("EditXmax").user_edit("950");
    // A day outside 1..365 is refused at the edit, said when the focus
    // leaves it, and the day stays.
    if (d.get<vcl::CheckBox>("Check_read_day").checked()) d.get<vcl::CheckBox>("Check_read_day").user_click();
    const int32_t day_before = d.copy().Day_b;
    // The nearest whole numbers outside the allowed range on either side.
    for (const char* day : {"0", "366"}) {
        d.get<vcl::Edit>("Edit_day").user_edit(day);
        EXPECT_FALSE(d.get<vcl::Edit>("Edit_day").refusal().empty()) << day;
        // Leaving the edit reports the refusal and also puts the old day back into the text, so
        // text and copy agree again.
        d.get<vcl::Edit>("Edit_day").focus_left();
        EXPECT_EQ(d.copy().Day_b, day_before) << day;
        EXPECT_NE(services.errors.back().find("from 1 to 365"), std::string::npos) << services.errors.back();
        EXPECT_EQ(d.get<vcl::Edit>("Edit_day").text(), std::to_string(day_before));
    }
    d.get<vcl::Edit>("Edit_day").user_edit("3");
    d.ButtonOKClick();
    EXPECT_EQ(d.modal_result(), vcl::ModalResult::ok);
    // Called by hand because this form was built directly and not opened through the menu.
    d.set_temp_parameters(s);
    EXPECT_EQ(s.model_options.day, 3);
    // Storing the day must also renew the distance factor derived from it. Day 3 falls in early
    // January, when the Earth is nearest the Sun, and the factor is 1.0167 squared, about 1.0337.
    EXPECT_DOUBLE_EQ(s.run.sun_earth_dist_factor, 1.0167 * 1.0167);
}

TEST_F(DataFormat, XmodeChangeCases) {
    // Values with fractions, so that finding them in the copy after the click on CheckBoxFile
    // shows they came from the range of the wavelength file.
    s.run.x_file_min = 401.5f;
    s.run.x_file_max = 799.25f;
    // One edit made on a fresh form, the grid source in use before it, and whether xmode_change
    // has to report a new grid. A change to the wavelength file or its format counts only while
    // the x-values come from that file, and the series import does not touch the grid.
    struct Case {
        const char* what;
        bool x_file_before;
        std::function<void(TFormDataFormat&)> edit;
        bool changed;
    };
    // The name that the file chooser returns in the cases that click ButtonXfile.
    services.file = "other_lambda.txt";
    const Case cases[] = {
        {"nothing", false, [](TFormDataFormat&) {}, false},
        {"nothing, from a file", true, [](TFormDataFormat&) {}, false},
        {"x-values from file", false,
         [](TFormDataFormat& d) {
             d.get<vcl::CheckBox>("CheckBoxFile").user_click();
             EXPECT_EQ(d.copy().xxu, 401.5f);
             EXPECT_EQ(d.copy().xxo, 799.25f);
             EXPECT_FALSE(d.get<vcl::Control>("EditXmin").enabled());
         },
         true},
        {"back to the equidistant grid", true, [](TFormDataFormat& d) { d.get<vcl::CheckBox>("CheckBoxFile").user_click(); },
         true},
        {"another wavelength file", true, [](TFormDataFormat& d) { d.get<vcl::Button>("ButtonXfile").user_click(); },
         true},
        {"another format of the wavelength file", true,
         [](TFormDataFormat& d) { d.get<vcl::Edit>("EditXColumn").user_edit("3"); }, true},
        {"another wavelength file, not in use", false,
         [](TFormDataFormat& d) { d.get<vcl::Button>("ButtonXfile").user_click(); }, false},
        {"dx", false, [](TFormDataFormat& d) { d.get<vcl::Edit>("EditDx").user_edit("2"); }, true},
        {"resampling", false, [](TFormDataFormat& d) { d.get<vcl::CheckBox>("CheckBoxFWHM").user_click(); }, true},
        {"series import", false, [](TFormDataFormat& d) { d.get<vcl::CheckBox>("CheckLoad").user_click(); }, false},
    };
    for (const Case& c : cases) {
        s.data_format.fl_x_file = c.x_file_before;
        TFormDataFormat d(s, services, dialogs);
        d.FormCreate();
        c.edit(d);
        // The form is compared with s, which still holds the settings from before the edit because
        // nothing has been stored. That is why the next case can start from the same State after
        // setting only fl_x_file.
        EXPECT_EQ(d.xmode_change(s), c.changed) << c.what;
    }
}

TEST_F(DataFormat, OkWithoutEditsKeepsTheGridTheMaskAndThePlot) {
    s.directories.mask_ldBatch = "results/abc*.fwd";
    // A grid change sets the number of curves to 0, so a count of 3 that survives OK shows that
    // the plot was kept.
    s.run.nr_curves = 3;
    const int channels = s.run.N_channels;
    // No script is armed yet, so the dialog closes with OK without being touched.
    Dataformatnew1Click(menu);
    EXPECT_EQ(s.directories.mask_ldBatch, "results/abc*.fwd");
    EXPECT_EQ(s.run.nr_curves, 3);
    EXPECT_EQ(s.run.N_channels, channels);
    EXPECT_EQ(gui_updates, 0);
    EXPECT_TRUE(services.warnings.empty()) << services.warnings.front();
    // A series picked anew replaces the mask by the picked folder and extension.
    services.file = "/data/series/s01.txt";
    on("Data format", [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormDataFormat&>(f);
        // The folder button is enabled only while the series import is on, so the box comes first.
        d.get<vcl::CheckBox>("CheckLoad").user_click();
        d.get<vcl::Button>("ButtonDirLoad").user_click();
        EXPECT_EQ(d.get<vcl::Edit>("EditFilesLoad").text(), "*.txt");
        EXPECT_EQ(d.get<vcl::Edit>("EditDirRead").text(), "/data/series");
    });
    arm();
    Dataformatnew1Click(menu);
    EXPECT_EQ(s.directories.mask_ldBatch, "/data/series/*.txt");
    // The expected text is the chooser's title, its start path and its filter joined by "|", the
    // sign that also separates the entries inside the filter.
    ASSERT_EQ(services.file_requests.size(), 1u);
    // The chooser starts at the mask below the program directory.
    EXPECT_EQ(services.file_requests[0], "Invert files|" + s.session.path_exe +
                                             "results/abc*.fwd|(*.fwd) |*.fwd|forward calculation (*.fwd)|"
                                             "*.fwd|all files (*.*)|*.*|");
}

TEST_F(DataFormat, GridChangeReloadsFitsOnTheNewGridAndDropsTheMeasurement) {
    // Sets up curves on the plot and a loaded measurement, both belonging to the old channels, so
    // that the checks below can see them go.
    s.run.nr_curves = 4;
    s.run.flag_spec_loaded = true;
    s.spectra.spec_meas->FName = "meas.txt";
    s.spectra.spec_meas->y[1] = 0.5;
    on("Data format", [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormDataFormat&>(f);
        d.get<vcl::Edit>("EditXmin").user_edit("400");
        d.get<vcl::Edit>("EditXmax").user_edit("700");
        d.get<vcl::Edit>("EditDx").user_edit("2");
    });
    arm();
    Dataformatnew1Click(menu);
    EXPECT_EQ(s.data_format.xmin_grid, 400);
    EXPECT_EQ(s.data_format.xmax_grid, 700);
    EXPECT_EQ(s.data_format.dx_grid, 2);
    // From 400 to 700 nm in steps of 2 nm there are 300 / 2 + 1 = 151 channels. They are counted
    // from 1, so y[1] holds the first wavelength and y[151] the last.
    EXPECT_EQ(s.run.N_channels, 151);
    EXPECT_EQ(s.spectra.spec_lambda->y[1], 400);
    EXPECT_EQ(s.spectra.spec_lambda->y[151], 700);
    EXPECT_EQ(s.run.nr_curves, 0);
    // The fit limits are channel numbers, so after a change of grid they must lie within the new
    // 151 channels and still span more than one of them.
    EXPECT_GE(s.run.fit_first, 1);
    EXPECT_LE(s.run.fit_last, s.run.N_channels);
    EXPECT_LT(s.run.fit_first, s.run.fit_last);
    EXPECT_FALSE(s.run.flag_spec_loaded);
    // The values were sampled on the old grid and would stand at other wavelengths on the new one.
    // They are cleared, and the single message names the file to load again.
    EXPECT_EQ(s.spectra.spec_meas->y[1], 0);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].find("meas.txt must be loaded again"), std::string::npos) << services.messages[0];
    EXPECT_TRUE(services.warnings.empty()) << services.warnings.front();
    EXPECT_EQ(gui_updates, 1);
}

TEST_F(DataFormat, GridChangeWarnsByNameWhenAnInputSpectrumCannotBeRead) {
    // Changed after the fixture has loaded the spectra, so the name is first used when the new
    // step makes the menu read them again.
    s.spectra.spec_aW->FName = "no_such_water.txt";
    on("Data format", [](vcl::DialogForm& f) {
        dynamic_cast<TFormDataFormat&>(f).get<vcl::Edit>("EditDx").user_edit("2");
    });
    arm();
    Dataformatnew1Click(menu);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_NE(services.warnings[0].find("no_such_water.txt"), std::string::npos) << services.warnings[0];
    // The old curves are dropped even though one of the spectra could not be read.
    EXPECT_EQ(s.run.nr_curves, 0);
}

// Manipulate measurements.

TEST_F(DataFormat, ManipulateOpensWithItsEnablingAndEveryRowFollowsItsRule) {
    // Both switches are set by hand, since the enabling checked below depends on them and the
    // settings file might hold either state.
    s.forward.fl_offset = false;
    s.forward.fl_scale = false;
    s.spectra.spec_offset->FName = "offset.txt";
    TFormDataFormatAdvanced d(s, services);
    d.FormCreate(s);
    EXPECT_EQ(d.caption(), "Manipulate measurements");
    EXPECT_EQ(d.width(), 593);
    EXPECT_EQ(d.height(), 251);
    EXPECT_EQ(d.get<vcl::Edit>("EditOffsetFile").text(), "offset.txt");
    EXPECT_FALSE(d.get<vcl::Control>("ButtonOffsetFile").enabled());
    // The format edits of the offset start enabled although its box is off, unlike those of the
    // scale. They follow the box from its first click on.
    for (const char* e : {"EditOffsetHeader", "EditOffsetX", "EditOffsetY"})
        EXPECT_TRUE(d.get<vcl::Control>(e).enabled()) << e;
    for (const char* e : {"ButtonScaleFile", "EditScaleHeader", "EditScaleX", "EditScaleY"})
        EXPECT_FALSE(d.get<vcl::Control>(e).enabled()) << e;
    // Three format edits for the offset and three for the scale.
    EXPECT_EQ(check_every_numeric_row(d, services), 6);
    d.get<vcl::CheckBox>("CheckBoxMultiply").user_click();
    for (const char* e : {"ButtonScaleFile", "EditScaleHeader", "EditScaleX", "EditScaleY"})
        EXPECT_TRUE(d.get<vcl::Control>(e).enabled()) << e;
    // The first click switches the offset on and the second off again, which leaves the box as it
    // was opened but now with its edits disabled.
    d.get<vcl::CheckBox>("CheckBoxAdd").user_click();
    d.get<vcl::CheckBox>("CheckBoxAdd").user_click();
    for (const char* e : {"ButtonOffsetFile", "EditOffsetHeader", "EditOffsetX", "EditOffsetY"})
        EXPECT_FALSE(d.get<vcl::Control>(e).enabled()) << e;
    // The picker: title, start name and extension from the record's file.
    services.file = "picked.txt";
    // Switched on once more because the button that opens the chooser is enabled only with its
    // box.
    d.get<vcl::CheckBox>("CheckBoxAdd").user_click();
    d.get<vcl::Button>("ButtonOffsetFile").user_click();
    EXPECT_EQ(d.get<vcl::Edit>("EditOffsetFile").text(), "picked.txt");
    ASSERT_EQ(services.file_requests.size(), 1u);
    EXPECT_EQ(services.file_requests[0],
              "Load offset spectrum|" + s.session.path_exe + "offset.txt|*.txt|*.txt|*.* |*.*|");
}

// Options > Data format cancelled after a number was typed key by key into
// every edit that takes input, before and after every box and radio button
// was clicked, and after a series and a directory were picked: the settings
// file, the formats of the measurement and wavelength files and the day of
// year are as they were.
TEST_F(DataFormat, CancelAfterTypingKeyByKeyLeavesTheSettingsAsTheyWere) {
    TempDir dir;
    services.file = dir.write("m1.asc", "400 1\n");
    services.directory = dir.path("saved");
    const std::string template_text = test::read_file(test::shipped_ini_path());
    // The settings written out as text serve as a snapshot: a setting that the dialog changed in
    // spite of Cancel shows up as a difference in the text composed again at the end.
    const std::string before = compose_INI_file(s, template_text, "TAVO4.INI");
    const SpectrumFileCopy meas = file_copy(*s.spectra.spec_meas), lambda = file_copy(*s.spectra.spec_lambda);
    const int32_t day = s.model_options.day;
    const double distance = s.run.sun_earth_dist_factor;
    int typed = 0;
    on("Data format", [&typed](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormDataFormat&>(f);
        const auto type_everywhere = [&] {
            for (const auto& r : d.rows()) {
                // Only numeric edits that take input at this moment are typed into. The typing is
                // repeated after the boxes have been clicked because they change which edits are
                // enabled.
                if (r.kind != vcl::Kind::real_edit && r.kind != vcl::Kind::whole_edit) continue;
                vcl::Edit& e = d.get<vcl::Edit>(r.name);
                if (!e.accepts_input() || e.read_only) continue;
                type_key_by_key(e, "37");
                ++typed;
            }
        };
        type_everywhere();
        for (const auto& r : d.rows()) {
            if (r.kind == vcl::Kind::check) d.get<vcl::CheckBox>(r.name).user_click();
            if (r.kind == vcl::Kind::radio) d.get<vcl::RadioButton>(r.name).user_click();
        }
        d.get<vcl::Button>("ButtonDirLoad").user_click();
        d.get<vcl::Button>("ButtonDirSave").user_click();
        type_everywhere();
    });
    arm();
    dialogs.press = vcl::ModalResult::cancel;
    Dataformatnew1Click(menu);
    // Typing that reached no edit would leave the settings unchanged as well, so the number of
    // edits typed into over both passes is checked to prove that the test did something.
    EXPECT_EQ(typed, 20);
    EXPECT_EQ(compose_INI_file(s, template_text, "TAVO4.INI"), before);
    EXPECT_EQ(file_copy(*s.spectra.spec_meas), meas);
    EXPECT_EQ(file_copy(*s.spectra.spec_lambda), lambda);
    EXPECT_EQ(s.model_options.day, day);
    EXPECT_EQ(s.run.sun_earth_dist_factor, distance);
    EXPECT_EQ(gui_updates, 0);
}

TEST_F(DataFormat, SetDetailsCancelKeepsDataFormatOpenAndOkCommitsAtOnce) {
    s.forward.fl_offset = true;
    s.forward.fl_scale = false;
    s.spectra.spec_offset->FName = "offset.txt";
    s.spectra.spec_scale->FName = "scale.txt";
    int shown_details = 0;
    // Cancel in the inner dialog: "Data format" stays open and nothing changes.
    on("Manipulate measurements", [&](vcl::DialogForm& f) {
        // Counts that the inner dialog was opened; otherwise the checks that nothing changed would
        // also hold if the button did nothing.
        ++shown_details;
        dynamic_cast<TFormDataFormatAdvanced&>(f).get<vcl::CheckBox>("CheckBoxAdd").user_click();
        f.cancel_button->user_click();
    });
    on("Data format", [&](vcl::DialogForm& f) {
        dynamic_cast<TFormDataFormat&>(f).get<vcl::Button>("ButtonManipulate").user_click();
        // The inner Cancel must not end the outer dialog, which is still open here and is closed
        // by its own Cancel button below.
        EXPECT_EQ(f.modal_result(), vcl::ModalResult::none);
        // The box shows the stored switches, and the offset that was clicked off in the cancelled
        // dialog is still on in them.
        EXPECT_TRUE(dynamic_cast<TFormDataFormat&>(f).get<vcl::CheckBox>("CheckManipulate").checked());
        f.cancel_button->user_click();
    });
    arm();
    Dataformatnew1Click(menu);
    EXPECT_EQ(shown_details, 1);
    EXPECT_TRUE(s.forward.fl_offset);

    // OK in the inner dialog: both switched off at once, names kept, and
    // "Data format" closes with OK.
    on("Manipulate measurements", [&](vcl::DialogForm& f) {
        // The offset was left on by the cancelled round, so this click switches it off. The new
        // scripts replace the old ones under the same captions and need no second arm().
        dynamic_cast<TFormDataFormatAdvanced&>(f).get<vcl::CheckBox>("CheckBoxAdd").user_click();
        f.default_button->user_click();
    });
    on("Data format", [&](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormDataFormat&>(f);
        // Typed before the inner dialog opens: its OK also closes the outer dialog with OK, so
        // this value has to be stored too, as the check for 5 below confirms.
        d.get<vcl::Edit>("Edit_dxs").user_edit("5");
        d.get<vcl::Button>("ButtonManipulate").user_click();
        EXPECT_FALSE(s.forward.fl_offset);  // committed before "Data format" closes
        EXPECT_FALSE(d.get<vcl::CheckBox>("CheckManipulate").checked());
        EXPECT_EQ(f.modal_result(), vcl::ModalResult::ok);
    });
    Dataformatnew1Click(menu);
    EXPECT_FALSE(s.forward.fl_offset);
    EXPECT_FALSE(s.forward.fl_scale);
    // Switching an offset or a scale off clears only its switch and keeps the file name.
    EXPECT_EQ(s.spectra.spec_offset->FName, "offset.txt");
    EXPECT_EQ(s.spectra.spec_scale->FName, "scale.txt");
    EXPECT_EQ(s.data_format.dxs, 5);
    EXPECT_TRUE(services.warnings.empty()) << services.warnings.front();

    // A new scale file that cannot be read is reported by name.
    services.file = "missing_scale.txt";
    on("Manipulate measurements", [&](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormDataFormatAdvanced&>(f);
        // The scale is off at this point, so the click switches it on and enables the button that
        // chooses its file.
        d.get<vcl::CheckBox>("CheckBoxMultiply").user_click();
        d.get<vcl::Button>("ButtonScaleFile").user_click();
        f.default_button->user_click();
    });
    on("Data format", [](vcl::DialogForm& f) {
        dynamic_cast<TFormDataFormat&>(f).get<vcl::Button>("ButtonManipulate").user_click();
    });
    Dataformatnew1Click(menu);
    // The switch and the new name are stored although the file could not be read; the user learns
    // of it from the one warning.
    EXPECT_TRUE(s.forward.fl_scale);
    EXPECT_EQ(s.spectra.spec_scale->FName, "missing_scale.txt");
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_NE(services.warnings[0].find("missing_scale.txt"), std::string::npos) << services.warnings[0];
}

TEST_F(DataFormat, ManipulateKeepsAFileThatWasChosenAgainUnread) {
    // Same name chosen again, nothing else changed: nothing is read, so a
    // missing file gives no warning.
    s.forward.fl_offset = true;
    s.spectra.spec_offset->FName = "gone_offset.txt";
    services.file = "gone_offset.txt";
    TFormDataFormatAdvanced d(s, services);
    d.FormCreate(s);
    d.get<vcl::Button>("ButtonOffsetFile").user_click();
    // set_temp_parameters stores the dialog and returns a text for each file it could not read, so
    // an empty list for a missing file means that no reading was tried.
    EXPECT_TRUE(d.set_temp_parameters(s).empty());
    // A new format is read again (the format of the file changed).
    d.get<vcl::Edit>("EditOffsetHeader").user_edit("7");
    // The header belongs to the format of the file, so changing it alone is enough to make the
    // file be read, and now its absence is reported.
    const std::vector<std::string> failed = d.set_temp_parameters(s);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("gone_offset.txt"), std::string::npos) << failed[0];
}

// The value rules of the grid's rows with literal values, typed key by key
// into a freshly opened dialog: an end of the grid stays within the limits
// of the settings (350 to 900 nm), the step and the band width at least
// their smallest (0.5 and 1 nm), the saving interval at least 1 channel.
TEST_F(DataFormat, GridRulesKeepTheLimitsWithLiteralValues) {
    // The equidistant grid and the resampling are switched on because the grid edits and the band
    // width edit take input only then.
    s.data_format.fl_x_file = false;
    s.data_format.fl_fwhm = true;
    s.data_format.xmin_grid = 400;
    s.data_format.xmax_grid = 800;
    s.data_format.dx_grid = 1;
    s.data_format.fwhm0 = 5;
    s.data_format.dxs = 2;
    // Limits set here rather than taken from the settings file, so the expected numbers in the
    // table do not depend on what is shipped.
    s.limits.xmin_lim = 350;
    s.limits.xmax_lim = 900;
    s.limits.dx_lim = 0.5;
    s.limits.fwhm_min = 1;
    const struct {
        const char* edit;
        const char* typed;
        // Reads the field a case is about as a double. The expected values, such as 0.5 and 350,
        // are exact in binary, so they can be compared without a tolerance.
        double (*held)(const DataFormatCopy&);
        double expected;
    } cases[] = {
        {"EditXmin", "300", [](const DataFormatCopy& c) { return double{c.xxu}; }, 350},
        {"EditXmin", "420", [](const DataFormatCopy& c) { return double{c.xxu}; }, 420},
        {"EditXmax", "950", [](const DataFormatCopy& c) { return double{c.xxo}; }, 900},
        {"EditXmax", "850", [](const DataFormatCopy& c) { return double{c.xxo}; }, 850},
        {"EditDx", "0.25", [](const DataFormatCopy& c) { return double{c.dxx}; }, 0.5},
        {"EditDx", "2", [](const DataFormatCopy& c) { return double{c.dxx}; }, 2},
        {"EditFWHM", "0.5", [](const DataFormatCopy& c) { return static_cast<double>(c.t_fwhm0); }, 1},
        {"Edit_dxs", "0", [](const DataFormatCopy& c) { return static_cast<double>(c.t_dxs); }, 1},
        {"Edit_dxs", "3", [](const DataFormatCopy& c) { return static_cast<double>(c.t_dxs); }, 3},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so that a value typed in one, such as an xmin of 420, does
        // not carry over into the next.
        TFormDataFormat d(s, services, dialogs);
        d.FormCreate();
        vcl::Edit& e = d.get<vcl::Edit>(c.edit);
        // An edit that takes no input would keep its old value, so this stops the test with the
        // edit's name before the value is compared.
        ASSERT_TRUE(e.accepts_input()) << c.edit;
        // Typing passes through shorter numbers on the way: "420" is first "4" and then "42", both
        // below the limit of 350. The result has to be 420 all the same, so holding an unfinished
        // number to the limit must not disturb the text being typed.
        type_key_by_key(e, c.typed);
        EXPECT_EQ(c.held(d.copy()), c.expected) << c.edit << " \"" << c.typed << "\"";
    }
}

}  // namespace
}  // namespace tavo
