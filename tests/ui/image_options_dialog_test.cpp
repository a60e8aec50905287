// The dialog "2D options": every edit of its table, the integer and scale
// rules, the data type list, the three-band switch, the settings written at
// once (colour table, mask colour, colour-coded parameter), the commit and
// what it reports for an open image; Options > "2D" with the window acting
// on an open image.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/parameters.h"
#include "image/image_session.h"
#include "tests/core/temp_dir.h"
#include "tests/image/image_fixture.h"
#include "tests/ui/dialog_rules.h"
#include "tests/ui/window_fixture.h"
#include "ui/image/image_options.h"
#include "ui/main/options_menu.h"

namespace tavo {
namespace {

using namespace testing_support;

// Services whose colour chooser gives a scripted colour.
class ColourServices : public ChooserServices {
  public:
    // The colour passed in is ignored, so the tests see what the dialog does with the answer and
    // not which colour it offered.
    std::optional<uint32_t> choose_colour(uint32_t) override { return colour; }
};

// The dialog has two kinds of settings, and the tests rest on the difference. Most values are
// edited in d->copy() and reach s.image_options by set_temp_parameters() or OK. The colour table,
// the mask colour, the coded parameter and its range go into s.image_options at once, so Cancel
// does not take them back.
struct ImageOptionsDialog : ::testing::Test {
    ImageOptionsDialog() {
        set_parameter_names(s);
        // The path has directories in front, to show that the edit displays the file name alone.
        s.image_options.LUT_file = "data/lut/Rainbow.lut";
        s.image_options.mask_color = 0x123456;
    }
    // Takes fresh copies from s and destroys the previous dialog, so a reference to its controls
    // or to its copy must not be used after this call.
    TOptions_2D& open() {
        d = std::make_unique<TOptions_2D>(s, services);
        d->FormCreate();
        return *d;
    }
    vcl::Edit& edit(const char* name) { return d->get<vcl::Edit>(name); }
    vcl::CheckBox& box(const char* name) { return d->get<vcl::CheckBox>(name); }
    State s;
    ColourServices services;
    ScriptedDialogs dialogs;
    OptionsMenu menu{s, services, dialogs};
    // Declared last so that it is destroyed first, before the state and services it was built on.
    std::unique_ptr<TOptions_2D> d;
};

TEST_F(ImageOptionsDialog, OpensWithTheSettings) {
    s.image_options.HSI_width = 60;
    s.image_options.HSI_xscale = 1.23456f;
    open();
    EXPECT_EQ(d->caption(), "2D options");
    EXPECT_EQ(edit("Edit_Width").text(), "60");
    EXPECT_EQ(edit("Edit_Height").text(), "400");
    EXPECT_EQ(edit("Edit_Channels").text(), "87");
    EXPECT_EQ(edit("Edit_xscale").text(), "1.23");
    // Opening alone already rounds the working copy, because it holds what the edit shows: 1.23456
    // becomes 1.23.
    EXPECT_EQ(d->copy().HSI_xscale, 1.23f);  // stored as displayed
    EXPECT_EQ(edit("Edit_Thresh_above").text(), "0.0010");  // two significant digits
    EXPECT_EQ(edit("Edit_LUT").text(), "Rainbow.lut");
    EXPECT_FALSE(edit("Edit_LUT").enabled());
    EXPECT_EQ(d->get<vcl::Swatch>("ShapeMask").colour(), 0x123456u);
    const auto& prv = d->get<vcl::ComboBox>("ComboPrv");
    // "none" plus 50 parameter names. With "none" in front, the list index equals the parameter's
    // number, which is why index 26 shows par.name[26] and the selected index can be stored as it
    // is.
    ASSERT_EQ(prv.items().size(), 51u);
    EXPECT_EQ(prv.items()[0], "none");
    EXPECT_EQ(prv.items()[1], "C[0]");
    EXPECT_EQ(prv.items()[26], s.par.name[26]);
    EXPECT_EQ(prv.item_index(), 26);
    EXPECT_EQ(d->get<vcl::ComboBox>("ComboBox_interleave").text(), "BIL");
    EXPECT_EQ(d->get<vcl::ComboBox>("ComboBox_DataType").text(), "2: 16-bit signed integer");
    EXPECT_EQ(d->get<vcl::Control>("Edit_xscale").hint, "(x units of image) / nm");
    EXPECT_TRUE(box("CheckBox_3bands").checked());
}

TEST_F(ImageOptionsDialog, EveryEditFollowsItsRule) {
    open();
    // The 16 numeric rows are 14 working copies and the two ends of the colour-coding range,
    // Prv_Min and Prv_Max.
    EXPECT_EQ(check_every_numeric_row(*d, services), 16);
}

TEST_F(ImageOptionsDialog, IntegersScalesAndDirectEdits) {
    open();
    struct Case {
        const char* edit;
        const char* text;
        double expected;
        std::function<double()> field;
    };
    // Bound once and read after each edit. The cases for Prv_Min and Prv_Max read s instead, since
    // these have no copy.
    const ImageOptionsCopy& c = d->copy();
    // The rows share one dialog, so a refused text shows as the value left before it: the width
    // stays 500 for "12.5" and for "1e2", although the latter is the whole number 100, and becomes
    // 120 only with plain digits. Expected values that a float can't hold exactly, such as 0.01,
    // go through float first, because the field is a float widened to double; 2.5 and 1000 need no
    // cast.
    const std::vector<Case> cases = {
        {"Edit_Width", "12.5", 500, [&] { return c.HSI_width; }},  // no fraction: the width stays
        {"Edit_Width", "1e2", 500, [&] { return c.HSI_width; }},
        {"Edit_Width", "120", 120, [&] { return c.HSI_width; }},
        {"Edit_Header", "-4", -4, [&] { return c.HSI_header; }},  // no edit is clamped
        {"Edit_Land_channel", "76", 76, [&] { return c.band_mask; }},
        {"Edit_xscale", "0", 1, [&] { return c.HSI_xscale; }},  // not above 1e-12: the scale stays
        {"Edit_xscale", "1e-12", 1, [&] { return c.HSI_xscale; }},
        {"Edit_xscale", "1e-11", static_cast<double>(1e-11f), [&] { return c.HSI_xscale; }},
        {"Edit_yscale", "-2", 1, [&] { return c.HSI_yscale; }},
        {"Edit_yscale", "1000", 1000, [&] { return c.HSI_yscale; }},
        {"Edit_Contrast", "2.5", 2.5, [&] { return c.HSI_contrast; }},
        {"Edit_Thresh_above", "0.01", static_cast<double>(0.01f), [&] { return c.mask_above; }},
        {"Prv_Min", "0.1", static_cast<double>(0.1f), [&] { return s.image_options.Prv_min; }},  // the setting itself
        {"Prv_Max", "9", 9, [&] { return s.image_options.Prv_max; }},
        {"Edit_updt", "25", 25, [&] { return c.HSI_updt; }},
    };
    for (const Case& k : cases) {
        edit(k.edit).user_edit(k.text);
        EXPECT_EQ(k.field(), k.expected) << k.edit << " \"" << k.text << "\"";
    }
    // The copy holds 120 by now, while the setting still has its old width.
    EXPECT_EQ(s.image_options.HSI_width, 500);  // the copies reach the settings only by the commit
}

TEST_F(ImageOptionsDialog, DataTypeListShowsAndStoresTheEnviTypes) {
    // The first four codes map to entries 0 to 3. The codes 5, 6 and 12 share the last entry, and
    // 0 has none, so the list shows no selection (-1).
    const struct {
        int stored;
        int entry;  // shown
    } shown[] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {12, 4}};
    for (const auto& k : shown) {
        s.image_options.HSI_datatype = static_cast<uint8_t>(k.stored);
        open();
        EXPECT_EQ(d->get<vcl::ComboBox>("ComboBox_DataType").item_index(), k.entry) << k.stored;
        // Code 5 or 6 must survive opening, although its entry stands for 12 when selected;
        // otherwise OK without a change would alter the data type.
        EXPECT_EQ(d->copy().HSI_datatype, k.stored) << "showing runs no rule";
    }
    // Storing is not the reverse of showing: the last entry stores 12, whichever code it was
    // showing.
    const int stores[] = {1, 2, 3, 4, 12};
    for (int entry = 0; entry < 5; ++entry) {
        d->get<vcl::ComboBox>("ComboBox_DataType").user_select(entry);
        EXPECT_EQ(d->copy().HSI_datatype, stores[entry]) << entry;
    }
    d->get<vcl::ComboBox>("ComboBox_interleave").user_select(1);
    EXPECT_EQ(d->copy().HSI_interleave, 1);
    d->get<vcl::ComboBox>("ComboPrv").user_select(0);
    EXPECT_EQ(s.image_options.Prv_par, 0);  // the setting itself
}

TEST_F(ImageOptionsDialog, ThreeBandSwitchRefreshesTheBandsAndTheirControls) {
    // Three different bands, so that a copy taken from the wrong one can't go unnoticed.
    s.image_options.band_B = 5;
    s.image_options.band_G = 7;
    s.image_options.band_R = 11;
    s.image_options.HSI_xscale = 2;
    open();
    EXPECT_TRUE(edit("Edit_G").enabled());
    EXPECT_TRUE(box("CheckBox_JoinBands").enabled());
    EXPECT_FALSE(box("CheckBox_LUT").enabled());
    EXPECT_FALSE(d->get<vcl::Control>("Button_LUT").enabled());
    // This edit is there to be lost: the switch below fills the scales from the settings again, so
    // the copy goes back from 3 to 2.
    edit("Edit_xscale").user_edit("3");
    box("CheckBox_3bands").user_click();
    EXPECT_FALSE(d->copy().flag_3bands);
    EXPECT_FALSE(edit("Edit_G").enabled());
    EXPECT_FALSE(edit("Edit_R").enabled());
    EXPECT_FALSE(box("CheckBox_JoinBands").enabled());
    EXPECT_TRUE(box("CheckBox_LUT").enabled());
    EXPECT_TRUE(d->get<vcl::Control>("Button_LUT").enabled());
    // In one-band mode green and red take the blue band of the settings, here 5. The settings
    // themselves keep 7 and 11, so switching back can restore them.
    EXPECT_EQ(d->copy().band_G, 5);
    EXPECT_EQ(d->copy().band_R, 5);
    EXPECT_EQ(edit("Edit_R").text(), "5");
    // The refresh shows the scales from the settings.
    EXPECT_EQ(d->copy().HSI_xscale, 2.0f);
    box("CheckBox_3bands").user_click();
    EXPECT_EQ(d->copy().band_G, 7);
    EXPECT_EQ(d->copy().band_R, 11);
    EXPECT_TRUE(edit("Edit_G").enabled());

    // The same rule must hold when the dialog opens in one-band mode, without a click on the
    // switch.
    s.image_options.flag_3bands = false;
    open();
    EXPECT_EQ(d->copy().band_G, 5);  // one-band mode: green and red are the blue band
    EXPECT_FALSE(edit("Edit_G").enabled());
}

TEST_F(ImageOptionsDialog, CancelKeepsTheDirectSettingsOnly) {
    services.file = "/luts/new.lut";
    services.colour = 0x00FF00;
    dialogs.press = vcl::ModalResult::cancel;
    // The callback mixes both kinds of settings, so that after Cancel the two can be told apart:
    // table, colour, parameter and range stay, contrast and the three-band switch don't.
    dialogs.user = [this](vcl::DialogForm& form) {
        auto& d2 = dynamic_cast<TOptions_2D&>(form);
        d2.get<vcl::CheckBox>("CheckBox_3bands").user_click();  // the colour-table button needs one band
        d2.get<vcl::Button>("Button_LUT").user_click();
        EXPECT_EQ(d2.get<vcl::Edit>("Edit_LUT").text(), "new.lut");
        d2.get<vcl::Button>("Button_Color").user_click();
        EXPECT_EQ(d2.get<vcl::Swatch>("ShapeMask").colour(), 0x00FF00u);
        d2.get<vcl::ComboBox>("ComboPrv").user_select(3);
        d2.get<vcl::Edit>("Prv_Max").user_edit("12");
        d2.get<vcl::Edit>("Edit_Contrast").user_edit("4");
    };
    Opt_2DClick(menu);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"2D options"});
    ASSERT_EQ(services.file_requests.size(), 1u);
    // The chooser starts at the table in use before the click, with its directory, although the
    // edit shows just the name.
    EXPECT_EQ(services.file_requests[0], "Load LUT|./data/lut/Rainbow.lut|*.lut|*.lut|all files (*.*)|*.*|");
    EXPECT_EQ(s.image_options.LUT_file, "/luts/new.lut");
    EXPECT_EQ(s.image_options.mask_color, 0x00FF00u);
    EXPECT_EQ(s.image_options.Prv_par, 3);
    EXPECT_EQ(s.image_options.Prv_max, 12);
    EXPECT_EQ(s.image_options.HSI_contrast, 1.0f);  // a working copy: cancelled
    EXPECT_TRUE(s.image_options.flag_3bands);
}

// Options > 2D cancelled after every edit was typed key by key leaves the
// image settings as they were, member for member, and the image state with
// them; the settings are ones the dialog shows rounded (the range of the
// colour coding among them, which acts at once). Only what the user changed
// of a setting that acts at once differs.
TEST_F(ImageOptionsDialog, CancelAfterTypingKeyByKeyLeavesTheSettingsAsTheyWere) {
    s.image_options.Prv_min = 0.123456;  // shown as 0.123
    s.image_options.Prv_max = 6.54321;
    s.image_options.HSI_xscale = 1.23456f;
    s.image_options.HSI_contrast = 1.23456f;
    s.image_options.mask_above = 0.0012345f;
    // Cancel must leave this flag too, even after the y scale was typed into.
    s.image.HSI_yscale_by_image = true;
    const ImageSettings before = s.image_options;
    // One entry for each of the 14 edits with a working copy; an edit added to the dialog belongs
    // here as well.
    const std::vector<std::pair<const char*, const char*>> every_copy = {
        {"Edit_Width", "61"},        {"Edit_Height", "41"},       {"Edit_Channels", "81"},
        {"Edit_Header", "16"},       {"Edit_xscale", "2"},        {"Edit_yscale", "3"},
        {"Edit_R", "5"},             {"Edit_G", "6"},             {"Edit_B", "4"},
        {"Edit_Contrast", "1.5"},    {"Edit_Land_channel", "70"}, {"Edit_Thresh_below", "-0.5"},
        {"Edit_Thresh_above", "0.25"}, {"Edit_updt", "7"}};
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> typed;
        double Prv_min, Prv_max;  // expected after Cancel
    };
    // Typing passes through unfinished texts that are valid numbers: "1e39" starts with 1 and
    // reaches 1000 before it becomes too large. The setting acts at once, yet it must end at the
    // old 0.123456 and not at such a prefix. Typing the displayed "0.123" must likewise not cut
    // the setting down to three digits.
    const Case cases[] = {
        {"nothing typed", {}, 0.123456, 6.54321},
        {"every copy", every_copy, 0.123456, 6.54321},
        {"a refused range", {{"Prv_Min", "1e39"}, {"Prv_Max", "abc"}}, 0.123456, 6.54321},
        {"the range as shown", {{"Prv_Min", "0.123"}}, 0.123456, 6.54321},
        {"a new upper end", {{"Prv_Max", "12"}}, 0.123456, 12},
    };
    dialogs.press = vcl::ModalResult::cancel;
    for (const Case& k : cases) {
        // The last case changes Prv_max for good, so each round starts from the saved settings.
        s.image_options = before;
        dialogs.user = [&k](vcl::DialogForm& form) {
            auto& d2 = dynamic_cast<TOptions_2D&>(form);
            // Two clicks bring the switch back but run its refresh twice, which must not reach the
            // settings either. They come before the typing, because the refresh would overwrite
            // the bands and scales, and green and red take input only in three-band mode.
            d2.get<vcl::CheckBox>("CheckBox_3bands").user_click();
            d2.get<vcl::CheckBox>("CheckBox_3bands").user_click();
            for (const auto& [name, text] : k.typed) type_key_by_key(d2.get<vcl::Edit>(name), text);
        };
        Opt_2DClick(menu);
        ImageSettings expected = before;
        expected.Prv_min = k.Prv_min;
        expected.Prv_max = k.Prv_max;
        EXPECT_EQ(s.image_options.Prv_min, k.Prv_min) << k.what;
        EXPECT_EQ(s.image_options.Prv_max, k.Prv_max) << k.what;
        // The comparison of the whole struct catches a change in members not listed here; the two
        // checks above give a readable message for the range.
        EXPECT_TRUE(s.image_options == expected) << k.what;
        EXPECT_TRUE(s.image.HSI_yscale_by_image) << k.what;
        EXPECT_FALSE(s.run.flag_redraw_2D) << k.what;
    }
}

TEST_F(ImageOptionsDialog, CommitWritesEveryCopyAndSaysWhatTheOpenImageNeeds) {
    open();
    // First: the switch refreshes the bands and scales from the settings.
    box("CheckBox_3bands").user_click();
    edit("Edit_Width").user_edit("61");
    edit("Edit_Height").user_edit("41");
    edit("Edit_Channels").user_edit("81");
    edit("Edit_Header").user_edit("16");
    // Entry 4 stores code 12, as the check after the commit expects.
    d->get<vcl::ComboBox>("ComboBox_DataType").user_select(4);
    d->get<vcl::ComboBox>("ComboBox_interleave").user_select(1);
    edit("Edit_xscale").user_edit("2");
    edit("Edit_yscale").user_edit("3");
    edit("Edit_B").user_edit("4");
    // Green and red are disabled in one-band mode; their copies stay the blue band of the settings.
    EXPECT_FALSE(edit("Edit_G").accepts_input());
    edit("Edit_Contrast").user_edit("1.5");
    edit("Edit_Land_channel").user_edit("70");
    edit("Edit_Thresh_below").user_edit("-0.5");
    edit("Edit_Thresh_above").user_edit("0.25");
    edit("Edit_updt").user_edit("7");
    box("CheckBox_ENVI").user_click();
    box("CheckBox_LUT").user_click();
    // Writes the copies into the state and returns what an open image would need. Without one the
    // answers are all false, although width, height, bands and header have changed.
    const ImageOptionsResult r = d->set_temp_parameters(s);
    EXPECT_FALSE(r.redraw);  // no image open
    EXPECT_FALSE(r.geometry_changed);
    EXPECT_FALSE(r.mask_band_changed);
    EXPECT_FALSE(s.run.flag_redraw_2D);
    EXPECT_EQ(s.image_options.HSI_width, 61);
    EXPECT_EQ(s.image_options.HSI_height, 41);
    EXPECT_EQ(s.image_options.HSI_bands, 81);
    EXPECT_EQ(s.image_options.HSI_header, 16);
    EXPECT_EQ(s.image_options.HSI_datatype, 12);
    EXPECT_EQ(s.image_options.HSI_interleave, 1);
    EXPECT_EQ(s.image_options.HSI_xscale, 2.0f);
    EXPECT_EQ(s.image_options.HSI_yscale, 3.0f);
    EXPECT_EQ(s.image_options.band_B, 4);
    // The copies of green and red were taken from the blue band of the settings, 2, when the
    // switch was clicked. The 4 typed later into the blue edit does not carry over to them.
    EXPECT_EQ(s.image_options.band_G, 2);
    EXPECT_EQ(s.image_options.band_R, 2);
    EXPECT_EQ(s.image_options.HSI_contrast, 1.5f);
    EXPECT_EQ(s.image_options.band_mask, 70);
    EXPECT_EQ(s.image_options.mask_below, -0.5f);
    EXPECT_EQ(s.image_options.mask_above, 0.25f);
    EXPECT_EQ(s.image_options.HSI_updt, 7);
    EXPECT_FALSE(s.image_options.flag_ENVI);
    EXPECT_FALSE(s.image_options.flag_3bands);
    EXPECT_FALSE(s.image_options.flag_LUT);

    // A second round in three-band mode, where the edits for green and red and the switch for
    // joining bands take input and their values reach the settings.
    s.image_options.flag_3bands = true;
    open();
    box("CheckBox_JoinBands").user_click();
    edit("Edit_G").user_edit("5");
    edit("Edit_R").user_edit("6");
    d->set_temp_parameters(s);
    EXPECT_TRUE(s.image_options.flag_JoinBands);
    EXPECT_EQ(s.image_options.band_G, 5);
    EXPECT_EQ(s.image_options.band_R, 6);
}

TEST_F(ImageOptionsDialog, WhatTheCommitReportsForAnOpenImage) {
    struct Case {
        const char* edit;
        const char* text;
        bool redraw, geometry, mask_band;
    };
    // A changed size or header asks for closing and not for a redraw, since the loaded data no
    // longer match the settings. A new mask band asks for both a redraw and a read.
    const Case cases[] = {
        {"Edit_Contrast", "2", true, false, false},   // the preview is rebuilt
        {"Edit_Width", "499", false, true, false},    // the size changed: close the image
        {"Edit_Height", "401", false, true, false},
        {"Edit_Channels", "88", false, true, false},
        {"Edit_Header", "8", false, true, false},
        {"Edit_B", "3", false, false, false},         // a preview band: load again
        {"Edit_Land_channel", "76", true, false, true},  // read the mask band again
    };
    for (const Case& k : cases) {
        // A new state for each case, so that the one edit is the only difference the commit can
        // find.
        State fresh;
        // The flag alone stands for an open image; no data are loaded.
        fresh.run.flag_HSI_open = true;
        TOptions_2D dialog(fresh, services);
        dialog.FormCreate();
        dialog.get<vcl::Edit>(k.edit).user_edit(k.text);
        const ImageOptionsResult r = dialog.set_temp_parameters(fresh);
        EXPECT_EQ(r.redraw, k.redraw) << k.edit;
        EXPECT_EQ(fresh.run.flag_redraw_2D, k.redraw) << k.edit;
        EXPECT_EQ(r.geometry_changed, k.geometry) << k.edit;
        EXPECT_EQ(r.mask_band_changed, k.mask_band) << k.edit;
    }
}

TEST_F(ImageOptionsDialog, MenuItemOnlyWithTheImageFunctions) {
    // The item takes its visibility from the settings when the menu items are built, so the flag
    // is set between two separate sets of items.
    OptionsMenuItems hidden(menu);
    EXPECT_FALSE(hidden.Opt_2D.visible());
    s.image_options.flag_2D = true;
    OptionsMenuItems shown(menu);
    EXPECT_TRUE(shown.Opt_2D.visible());
    EXPECT_EQ(shown.Opt_2D.caption(), "2D");
    EXPECT_EQ(shown.Opt_2D.parent(), &shown.Bearbeiten1);
}

// The window on the shipped image settings with an image of 6 x 4 pixels
// and 5 bands opened: band b of pixel (x, y) holds b / 20 + x / 100, and
// pixel (1, 2) holds 0.9 in band 5 only.
struct OpenImage : ::testing::Test {
    // The layout written to the file and the one put into the settings must agree member for
    // member: flag_ENVI is off, and the reader takes size, type and interleave from the settings.
    OpenImage() : w("TAVO4_image.INI") {
        const RawImageLayout layout{.samples = 6, .lines = 4, .bands = 5, .header = 0, .datatype = 4,
                                    .interleave = interleave_bil};
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before load_image opens it.
        std::ofstream(w.dir.path("small.bil"), std::ios::binary)
            << test::encode_cube(layout, [](int64_t x, int64_t y, int64_t b) {
                   // Bands count from 1 here and pixels from 0. Band 5 of pixel (3, 1) is thus 5 /
                   // 20 + 3 / 100 = 0.28.
                   return x == 1 && y == 2 && b == 5 ? 0.9 : static_cast<double>(b) / 20 + static_cast<double>(x) / 100;
               });
        s().image_options.flag_ENVI = false;
        s().image_options.HSI_width = 6;
        s().image_options.HSI_height = 4;
        s().image_options.HSI_bands = 5;
        s().image_options.HSI_header = 0;
        s().image_options.HSI_datatype = 4;
        s().image_options.HSI_interleave = interleave_bil;
        s().image_options.band_R = 3;
        s().image_options.band_G = 2;
        s().image_options.band_B = 1;
        s().image_options.band_mask = 1;
        // In band 1 the values run from 0.05 to 0.10, inside the limits 0 and 0.5, so the image
        // opens with no pixel masked.
        s().image_options.mask_below = 0;
        s().image_options.mask_above = 0.5f;
        load_image(s(), w.ws.services(), w.dir.path("small.bil"), w.form->image_maxima());
        // Connected after the loading, so that previews counts what a test causes and not the
        // first preview.
        w.form->image_preview_changed = [this] { ++previews; };
    }
    State& s() { return *w.s; }
    // Takes the user's path through the window: the click on the menu item shows the dialog, the
    // callback edits it, and the window acts on the result. The callback stays set after the call,
    // hence the copy of user.
    void options(const std::function<void(TOptions_2D&)>& user) {
        w.ws.scripted_dialogs.user = [user](vcl::DialogForm& f) { user(dynamic_cast<TOptions_2D&>(f)); };
        w.form->options_items.Opt_2D.user_click();
    }
    ProgramWindow w;
    int previews = 0;
};

TEST(Opt2D, WindowShowsTheItemWhenTheSettingsSwitchTheImageFunctionsOn) {
    Window w;
    w.create();
    EXPECT_FALSE(w.form->options_items.Opt_2D.visible());
    w.s->image_options.flag_2D = true;  // as a settings file loaded with Load INI-file sets it
    // Setting the flag does not touch the menu; the item appears when update_GUI() looks at the
    // settings again.
    w.form->update_GUI();
    EXPECT_TRUE(w.form->options_items.Opt_2D.visible());
    w.form->options_items.Opt_2D.user_click();
    EXPECT_EQ(w.ws.scripted_dialogs.shown, std::vector<std::string>{"2D options"});
}

TEST_F(OpenImage, MenuItemShownWithTheImageSettings) {
    // The flag comes from the settings file given to the window, as the fixture does not set it.
    EXPECT_TRUE(s().image_options.flag_2D);
    EXPECT_TRUE(w.form->options_items.Opt_2D.visible());
}

TEST_F(OpenImage, NewMaskBandIsReadAndUsed) {
    EXPECT_EQ(s().image.n_masked, 0);
    options([](TOptions_2D& d) { d.get<vcl::Edit>("Edit_Land_channel").user_edit("5"); });
    EXPECT_EQ(s().image_options.band_mask, 5);
    // Plane 3 of the preview cube holds the mask band, behind the planes for red, green and blue.
    EXPECT_FLOAT_EQ(s().image.cube_prv.at(3, 1, 3), 0.28f);  // band 5 of pixel (3, 1)
    EXPECT_FALSE(s().image.HSI_mask[1][2]);                   // 0.9 is above 0.5
    // Band 5 runs from 0.25 to 0.30 apart from the 0.9 at pixel (1, 2), so exactly one pixel
    // exceeds the limit 0.5. In HSI_mask, indexed by x and then y, false means masked.
    EXPECT_EQ(s().image.n_masked, 1);
    // A masked pixel is painted in the mask colour, whose lowest byte is red.
    EXPECT_EQ(s().image.prv_R[1][2], static_cast<uint8_t>(s().image_options.mask_color & 0xFF));
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(s().run.flag_HSI_open);
}

TEST_F(OpenImage, NewYScaleReadsThePreviewAgainAndStaysWhenTheImageCloses) {
    EXPECT_FLOAT_EQ(s().image.cube_prv.at(3, 1, 2), 0.08f);  // band 1 of pixel (3, 1), y scale 1
    options([](TOptions_2D& d) { d.get<vcl::Edit>("Edit_yscale").user_edit("2"); });
    EXPECT_EQ(s().image_options.HSI_yscale, 2.0f);
    // The y scale divides the values: 0.08 / 2 = 0.04.
    EXPECT_FLOAT_EQ(s().image.cube_prv.at(3, 1, 2), 0.04f);
    EXPECT_EQ(previews, 1);
    // Closing the image, also by loading it again, keeps what the user set.
    load_image(s(), w.ws.services(), w.dir.path("small.bil"), w.form->image_maxima());
    EXPECT_EQ(s().image_options.HSI_yscale, 2.0f);
    // Still 0.04 and not 0.02: loading starts from the file's values, so the scale is not applied
    // a second time.
    EXPECT_FLOAT_EQ(s().image.cube_prv.at(3, 1, 2), 0.04f);
    close_image(s());
    EXPECT_EQ(s().image_options.HSI_yscale, 2.0f);
}

TEST_F(OpenImage, ContrastAloneRebuildsTheColours) {
    const uint8_t before = s().image.prv_B[0][0];
    options([](TOptions_2D& d) { d.get<vcl::Edit>("Edit_Contrast").user_edit("0.5"); });
    EXPECT_EQ(previews, 1);
    EXPECT_NE(s().image.prv_B[0][0], before);
    // The flag is still set after the window has rebuilt the preview.
    EXPECT_TRUE(s().run.flag_redraw_2D);
}

TEST_F(OpenImage, NewWidthClosesTheImageWithAMessage) {
    // Any width other than 6 no longer describes the loaded data, so the window closes the image
    // instead of drawing it.
    options([](TOptions_2D& d) { d.get<vcl::Edit>("Edit_Width").user_edit("7"); });
    EXPECT_FALSE(s().run.flag_HSI_open);
    EXPECT_TRUE(s().image.prv_R.empty());
    EXPECT_TRUE(s().image.HSI_mask.empty());
    // The new width is kept although it closed the image, so that the next load can use it.
    EXPECT_EQ(s().image_options.HSI_width, 7);
    // Closing is not a new preview: the callback must not run.
    EXPECT_EQ(previews, 0);
    ASSERT_EQ(w.ws.recorded.messages.size(), 1u);
    EXPECT_NE(w.ws.recorded.messages[0].find("small.bil is closed"), std::string::npos) << w.ws.recorded.messages[0];
    EXPECT_FALSE(w.form->Save_Img.visible());
}

TEST_F(OpenImage, MaskBandThatCannotBeReadClosesTheImageWithTheError) {
    // A new data type no longer fits the file's size: the read names the file.
    options([](TOptions_2D& d) {
        // Entry 1 means 2 bytes a value. The file holds 6 x 4 x 5 values of 4 bytes, 480 bytes,
        // where the new type calls for 240.
        d.get<vcl::ComboBox>("ComboBox_DataType").user_select(1);
        // The new mask band is what asks for the read, and that read then meets the wrong size.
        d.get<vcl::Edit>("Edit_Land_channel").user_edit("4");
    });
    EXPECT_FALSE(s().run.flag_HSI_open);
    // The failure is reported as an error, unlike the plain message for a changed width.
    ASSERT_EQ(w.ws.recorded.errors.size(), 1u);
    EXPECT_NE(w.ws.recorded.errors[0].find("small.bil"), std::string::npos) << w.ws.recorded.errors[0];
    EXPECT_EQ(previews, 0);
}

TEST_F(OpenImage, CancelChangesNothing) {
    // Must be set before options(), because the click inside it runs the dialog to its end.
    w.ws.scripted_dialogs.press = vcl::ModalResult::cancel;
    options([](TOptions_2D& d) { d.get<vcl::Edit>("Edit_Width").user_edit("7"); });
    EXPECT_TRUE(s().run.flag_HSI_open);
    EXPECT_EQ(s().image_options.HSI_width, 6);
    EXPECT_EQ(previews, 0);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// The shipped image settings open the demonstration image with every pixel
// (all water) valid, while land, whose reflectance at the mask band is the
// shipped non-water reflectance, would be masked.
TEST(ShippedImageSettings, DemoImageKeepsAllWaterAndMasksLand) {
    testing_support::ProgramWindow w("TAVO4_image.INI");
    State& s = *w.s;
    EXPECT_TRUE(s.image_options.flag_2D);
    EXPECT_TRUE(w.form->Load_img.visible());
    EXPECT_EQ(s.image_options.LUT_file, "data/lut/Rainbow.lut");
    load_image(s, w.ws.services(), "data/image/demo.bil", w.form->image_maxima());
    EXPECT_EQ(s.image_options.HSI_width, 60);
    EXPECT_EQ(s.image_options.HSI_bands, 80);
    EXPECT_EQ(s.image_options.band_mask, 76);  // 880 nm
    EXPECT_EQ(s.image.n_masked, 0);
    // Starting at 0 is enough for a maximum that is compared with a positive limit; negative
    // values don't matter here.
    float water_max = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 40; ++y) water_max = std::max(water_max, s.image.cube_prv.at(x, y, 3));
    // The brightest water pixel in the mask band must stay below the upper limit, which is the
    // reason no pixel is masked.
    EXPECT_LT(water_max, s.image_options.mask_above);
    // Land seen from above: Rrs = R / pi of the shipped non-water reflectance at 880 nm.
    std::ifstream f(w.dir.path("data/R_nw.txt"));
    std::string line;
    // Stays 0 when the table has no line for 880 nm, and the comparison at the end then fails
    // instead of passing unnoticed.
    double land = 0;
    while (std::getline(f, line))
        if (line.rfind("880\t", 0) == 0) land = std::stod(line.substr(4)) / 3.14159265358979;
    // The factor 10 demands a wide margin, so that land is not just barely above the limit.
    EXPECT_GT(land, 10 * s.image_options.mask_above);
}

// The shipped colour table: 768 bytes, 256 each of red, green and blue, a
// rainbow from blue (0) through green to red (255).
TEST(ShippedImageSettings, RainbowColourTable) {
    // The path starts at the source directory, so the test does not depend on the directory it is
    // run from.
    const std::string path = std::string(TAVO_SOURCE_DIR) + "/data/lut/Rainbow.lut";
    EXPECT_EQ(std::filesystem::file_size(path), 768u);
    State s;
    read_LUT_file(s, path);
    // The bytes are widened to int so that a failure prints numbers and not characters. The outer
    // parentheses keep the macro from splitting the arguments at the commas inside the braces.
    EXPECT_EQ((std::array<int, 3>{s.image.LUT_R[0], s.image.LUT_G[0], s.image.LUT_B[0]}),
              (std::array<int, 3>{0, 0, 255}));
    // Entry 128 lies just past the middle: green is full, blue has reached 0 and red has begun to
    // rise.
    EXPECT_EQ((std::array<int, 3>{s.image.LUT_R[128], s.image.LUT_G[128], s.image.LUT_B[128]}),
              (std::array<int, 3>{2, 255, 0}));
    EXPECT_EQ((std::array<int, 3>{s.image.LUT_R[255], s.image.LUT_G[255], s.image.LUT_B[255]}),
              (std::array<int, 3>{255, 0, 0}));
    // Red never falls and blue never rises along the ramp.
    for (int i = 1; i < 256; ++i) {
        // Neighbours may be equal, as flat stretches belong to the ramp; a step in the wrong
        // direction is what fails.
        EXPECT_GE(s.image.LUT_R[i], s.image.LUT_R[i - 1]) << i;
        EXPECT_LE(s.image.LUT_B[i], s.image.LUT_B[i - 1]) << i;
    }
}

}  // namespace
}  // namespace tavo
