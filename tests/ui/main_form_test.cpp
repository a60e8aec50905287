#include "ui/main/main_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/ini_file.h"
#include "core/ini_layout.h"
#include "core/number_format.h"
#include "run/startup.h"
#include "tests/core/ini_test_support.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/main/plot_drawing.h"

namespace tavo {
namespace {

using testing_support::ProgramWindow;
using testing_support::RecordingServices;
using testing_support::Window;

TEST(WindowGeometry, SizeRulesForCommonScreens) {
    const struct {
        int screen_width, screen_height;
        WindowGeometry expected;
    } cases[] = {
        {1920, 1080, {992, 742, false}},   // 742.5 rounds to the even 742
        {1280, 720, {992, 692, true}},     // low screen: at the top, 28 pixels shorter
        {800, 600, {992, 572, true}},      // never narrower than 992
        {2560, 1440, {1323, 990, false}},
        {1024, 731, {992, 703, true}},     // 731 - 28 < 704
        {1024, 732, {992, 512, false}},    // 503.25 raised to the minimum height
        {640, 400, {992, 512, true}},      // 372 raised to the minimum height
    };
    for (const auto& c : cases)
        EXPECT_EQ(window_geometry(c.screen_width, c.screen_height), c.expected)
            << c.screen_width << " x " << c.screen_height;
}

TEST(TForm1Create, ClientAreaTypeListAndCheckBoxes) {
    Window w;
    w.s->mode.spec_type = 9;
    w.s->mode.fl_fresnel_view = true;  // the design leaves the box unticked: its handler runs
    w.s->mode.fl_above = false;
    w.create();
    EXPECT_EQ(w.form->caption(), "TAVO - Lumenaro");
    EXPECT_EQ(w.form->width(), 992 - 16);
    EXPECT_EQ(w.form->height(), 742 - 58);
    EXPECT_EQ(w.form->ComboBox.items().size(), 8u);
    EXPECT_EQ(w.form->ComboBox.items().back(), "Bottom reflectance");
    EXPECT_EQ(w.form->ComboBox.item_index(), 3);
    EXPECT_EQ(w.s->mode.spec_type, 3);
    EXPECT_TRUE(w.form->CheckFresnel.checked());
    EXPECT_FALSE(w.form->CheckAbove.checked());
    EXPECT_FALSE(w.form->ProgressBar1.visible());
    EXPECT_FALSE(w.form->Counter.visible());
    EXPECT_EQ(w.form->Counter.color, w.s->display.color_bk);
    EXPECT_TRUE(w.form->show_bkgrd());
    EXPECT_TRUE(w.ws.scenes.empty());  // the start-up picture stays until a plot
    EXPECT_EQ(w.visible_check_boxes(), std::set<std::string>{"shallow water"});
    EXPECT_EQ(w.s->par.name[1], "C[0]");
}

TEST(TForm1Create, TypeEightStaysWithoutSelection) {
    Window w;
    w.s->mode.spec_type = 8;
    w.create();
    EXPECT_EQ(w.form->ComboBox.item_index(), -1);
    EXPECT_EQ(w.s->mode.spec_type, 8);
    EXPECT_TRUE(w.s->run.fl_private);  // update_GUI for type 8
    EXPECT_EQ(w.form->Frame_r1.height(), 618);
}

TEST(TForm1Create, ForwardOrInverseModeFromTheInvertFlag) {
    for (bool invert : {false, true}) {
        Window w;
        w.s->batch.fl_invert = invert;
        w.s->batch.fl_batch = true;
        w.create();
        EXPECT_EQ(w.s->session.fl_fw, !invert);
    }
}

TEST(TForm1Layout, FrameGroesseAtClientHeight600) {
    Window w;
    w.create();
    w.form->client_resized(976, 600);
    const TForm1& f = *w.form;
    EXPECT_EQ(f.ComboBox.top(), 440);
    EXPECT_EQ(f.Frame_r1.top(), 88);
    EXPECT_EQ(f.Frame_r1.height(), 512);
    EXPECT_EQ(f.Frame_r1.left(), 4);
    EXPECT_EQ(f.Frame_r1.width(), 320);  // the frame's refresh makes it 320 wide; the layout keeps that
    EXPECT_EQ(f.StartButton.top(), 469);
    EXPECT_EQ(f.CheckShallow.top(), 525);
    EXPECT_EQ(f.CheckBoxaW.top(), 525);
    EXPECT_EQ(f.CheckAbove.top(), 544);
    EXPECT_EQ(f.CheckBoxL.top(), 544);
    EXPECT_EQ(f.CheckSurface.top(), 563);
    EXPECT_EQ(f.CheckFresnel.top(), 582);
    EXPECT_EQ(f.Frame_Batch1.top(), 470);  // the batch frame's refresh makes it 130 high
    EXPECT_EQ(f.Frame_Batch1.left(), 568);
    EXPECT_EQ(f.Frame_Res1.top(), 533);
    EXPECT_EQ(f.Frame_Res1.left(), 802);
    EXPECT_EQ(f.Counter.top(), 64);
    EXPECT_EQ(f.Counter.left(), 887);
    // The taller parameter frame is limited by the client height.
    w.s->run.fl_private = true;
    w.form->update_GUI();
    w.form->client_resized(976, 600);
    EXPECT_EQ(f.Frame_r1.height(), 600);
    EXPECT_EQ(f.Frame_r1.top(), 0);
    // The rows below scroll into view; the covers reach the content's end.
    EXPECT_TRUE(f.Frame_r1.scrolls_vertically);
    EXPECT_EQ(f.Frame_r1.content_height(), 618);
    EXPECT_EQ(f.Frame_r1.PanelGray->bottom(), 618);
}

TEST(TForm1State, CheckBoxesShownByTypeAndMode) {
    const std::string above = "above water", shallow = "shallow water",
                      surface = "wavelength dependent surface reflections",
                      water = "include pure water", fresnel = "calculate rho_L from viewing angle",
                      radiance = "radiance sensor";
    const struct {
        int type;
        bool fl_above, image_window;
        std::set<std::string> shown;
    } cases[] = {
        {0, true, false, {above}},
        {1, true, false, {above, shallow, surface, fresnel}},
        {1, false, false, {above, shallow}},
        {1, true, true, {above, shallow, surface}},
        {2, true, false, {above, shallow, surface, fresnel}},
        {2, false, false, {above, shallow}},
        {3, true, false, {shallow}},
        {4, true, false, {surface, fresnel}},
        {4, false, false, {surface}},
        {4, true, true, {surface}},
        {5, true, false, {water}},
        {6, true, false, {}},
        {7, true, false, {radiance}},
        {8, true, false, {above}},
        {9, true, false, {}},
    };
    for (const auto& c : cases) {
        Window w;
        w.create();
        w.s->mode.spec_type = static_cast<uint8_t>(c.type);
        w.s->mode.fl_above = c.fl_above;
        w.s->run.flag_2D_window = c.image_window;
        w.form->update_GUI();
        EXPECT_EQ(w.visible_check_boxes(), c.shown)
            << "type " << c.type << " above " << c.fl_above << " image " << c.image_window;
        EXPECT_FALSE(w.form->Label_calc_Rbottom.visible());
    }
}

TEST(TForm1State, ResultFrameAndCounterFollowTheMode) {
    Window w;
    w.create();
    w.form->Counter.set_visible(true);
    w.s->batch.fl_invert = true;
    w.s->batch.fl_batch = false;
    w.form->update_GUI();
    EXPECT_TRUE(w.form->Frame_Res1.visible());
    EXPECT_FALSE(w.form->Counter.visible());
    w.s->batch.fl_batch = true;
    w.form->Counter.set_visible(true);
    w.form->update_GUI();
    EXPECT_FALSE(w.form->Frame_Res1.visible());
    EXPECT_TRUE(w.form->Counter.visible());
}

TEST(TForm1State, UserChoicesWriteTheSettings) {
    Window w;
    w.s->mode.spec_type = 2;
    w.create();
    w.form->ComboBox.user_select(5);
    EXPECT_EQ(w.s->mode.spec_type, 5);
    EXPECT_EQ(w.visible_check_boxes(), std::set<std::string>{"include pure water"});
    const bool aW = w.s->model_options.fl_aW;
    w.form->CheckBoxaW.user_click();
    EXPECT_EQ(w.s->model_options.fl_aW, !aW);

    w.form->ComboBox.user_select(2);
    w.form->CheckShallow.user_click();
    EXPECT_TRUE(w.s->mode.fl_shallow);
    // Surface reflections: the setting of the current mode.
    w.s->batch.fl_invert = false;
    const bool forward_surface = w.s->forward.fl_wv_Surf, inverse_surface = w.s->model_options.fl_wv_Surf_inv;
    w.form->CheckSurface.user_click();
    EXPECT_EQ(w.s->forward.fl_wv_Surf, !forward_surface);
    EXPECT_EQ(w.s->model_options.fl_wv_Surf_inv, inverse_surface);
    // Above water off hides the surface box and the viewing-angle box.
    w.form->CheckAbove.user_click();
    EXPECT_FALSE(w.s->mode.fl_above);
    EXPECT_EQ(w.visible_check_boxes(), (std::set<std::string>{"above water", "shallow water"}));
    w.form->ComboBox.user_select(7);
    const bool brdf = w.s->model_options.fl_bottom_BRDF;
    w.form->CheckBoxL.user_click();
    EXPECT_EQ(w.s->model_options.fl_bottom_BRDF, !brdf);
    w.form->CheckBoxL.user_click();
    EXPECT_EQ(w.s->model_options.fl_bottom_BRDF, brdf);
}

TEST(TForm1Keys, EscapeAsksBeforeClosing) {
    const struct {
        Services::Answer answer;
        int closes;
    } cases[] = {{Services::Answer::yes, 1}, {Services::Answer::no, 0}, {Services::Answer::cancel, 0}};
    for (const auto& c : cases) {
        Window w;
        w.create();
        w.ws.recorded.three_way_answers = {c.answer};
        w.form->key_down(vcl::vk_escape);
        EXPECT_EQ(w.ws.closes, c.closes);
        ASSERT_EQ(w.ws.recorded.questions.size(), 1u);
        EXPECT_EQ(w.ws.recorded.questions[0], "Programm beenden?");
    }
    Window w;
    w.create();
    w.form->key_down(vcl::vk_pause);  // no run: nothing to interrupt, nothing asked
    w.form->key_down('A');
    EXPECT_TRUE(w.ws.recorded.questions.empty());
    EXPECT_FALSE(w.s->streams.pause_request.peek());
    w.form->Beenden1.user_click();  // File > Exit closes without asking
    EXPECT_EQ(w.ws.closes, 1);
    EXPECT_TRUE(w.ws.recorded.questions.empty());
}

TEST(TForm1RunGuard, DisablesStartMenusAndFramesAndRestoresThem) {
    Window w;
    w.create();
    w.form->CheckShallow.set_enabled(false);  // was disabled before: stays so
    {
        RunGuard guard(*w.form);
        EXPECT_TRUE(w.form->busy());
        for (const vcl::Control* c : std::initializer_list<const vcl::Control*>{
                 &w.form->StartButton, &w.form->ComboBox, &w.form->CheckAbove,
                 &w.form->Frame_Batch1, &w.form->Frame_r1})
            EXPECT_FALSE(c->enabled()) << c->name();
        EXPECT_FALSE(w.form->Datei1.enabled());
        // Keys during the run set the Pause request instead of asking.
        w.form->key_down(vcl::vk_escape);
        EXPECT_TRUE(w.ws.recorded.questions.empty());
        EXPECT_TRUE(w.s->streams.pause_request.pause_pressed());
        w.form->key_down(vcl::vk_pause);
        EXPECT_TRUE(w.s->streams.pause_request.pause_pressed());
        // A second Start does nothing.
        const auto started = w.s->run.time_start;
        w.form->StartButtonClick();
        EXPECT_EQ(w.s->run.time_start, started);
    }
    EXPECT_FALSE(w.form->busy());
    EXPECT_TRUE(w.form->StartButton.enabled());
    EXPECT_TRUE(w.form->Datei1.enabled());
    EXPECT_TRUE(w.form->CheckAbove.enabled());
    EXPECT_FALSE(w.form->CheckShallow.enabled());
}

TEST(TForm1RunGuard, ClosingDuringARunAsksToAbortOnce) {
    Window w;
    w.create();
    RunGuard guard(*w.form);
    w.ws.recorded.answers = {false};
    EXPECT_FALSE(w.form->FormCloseQuery());  // No: the run goes on
    EXPECT_FALSE(w.s->streams.pause_request.peek());
    w.ws.recorded.answers = {true};
    EXPECT_FALSE(w.form->FormCloseQuery());  // Yes: closes when the run has ended
    EXPECT_TRUE(w.s->streams.pause_request.peek());
    EXPECT_EQ(w.ws.recorded.questions,
              (std::vector<std::string>{"Abort inversion?", "Abort inversion?"}));
    // The run's own question is answered without asking again.
    GuiHost host(*w.form);
    EXPECT_TRUE(host.services().ask_yes_no("Abort inversion?"));
    EXPECT_EQ(w.ws.recorded.questions.size(), 2u);
}

TEST(TForm1Plot, FirstFullPlotEndsTheStartupPicture) {
    Window w;
    w.create();
    w.s->run.N_channels = 3;
    for (int k = 1; k <= 3; ++k) w.s->spectra.spec_lambda->y[k] = 400 + 100 * k;
    w.s->run.nr_curves = 1;
    w.form->Zeichne();
    ASSERT_EQ(w.ws.scenes.size(), 1u);
    EXPECT_TRUE(w.ws.scenes[0].full_redraw);
    EXPECT_FALSE(w.form->show_bkgrd());
    // From now on a resize redraws the plot for the new client area.
    w.form->client_resized(1200, 800);
    ASSERT_EQ(w.ws.scenes.size(), 2u);
    const DrawCommand& background = w.ws.scenes[1].commands.at(0);
    EXPECT_EQ(background.rect, (PixelRect{0, 0, 1200, 800}));
}

TEST(TForm1Create, ShippedSettingsHoldWhatTheWindowShows) {
    // Opening the window and saving the settings changes nothing but the
    // reflection factors that follow from the angles: the files hold them as
    // the window shows them, with 3 digits; a save writes every digit of the
    // values computed, so that they read back as they are.
    for (const char* settings : {"TAVO4.INI", "TAVO4_demo.INI", "TAVO4_single.INI"}) {
        ProgramWindow w(settings);
        const std::vector<std::string> saved = test::split_lines(w.settings());
        const std::vector<std::string> file = test::split_lines(w.settings_file());
        ASSERT_EQ(saved.size(), file.size()) << settings;
        const std::vector<IniLineSpec> layout = ini_layout(*w.s);
        for (std::size_t i = 1; i < saved.size(); ++i) {
            if (saved[i] == file[i]) continue;
            const Fitparameters* p =
                layout[i].kind == IniKind::parameter ? std::get<Fitparameters*>(layout[i].field) : nullptr;
            ASSERT_TRUE(p == &w.s->params.rho_dd || p == &w.s->params.rho_L)
                << settings << ", line " << i << ": " << file[i] << " -> " << saved[i];
            std::string shown;
            for (const double v : {p->fw, p->default_, p->actual})
                shown += std::string(8 - format_significant(v, 3).size(), ' ') + format_significant(v, 3) + " ";
            EXPECT_EQ(file[i].substr(0, shown.size()), shown) << settings << ", line " << i;
        }
    }
}

TEST(TForm1FileMenu, ItemsInOrderWithSeparatorsAndImageItemsHidden) {
    for (const bool image_functions : {false, true}) {
        Window w;
        w.s->image_options.flag_2D = image_functions;
        w.create();
        std::vector<std::string> shown;
        for (const vcl::MenuItem* item : w.form->Datei1.items())
            if (item->visible()) shown.push_back(item->is_separator() ? "-" : item->caption());
        if (image_functions)
            EXPECT_EQ(shown, (std::vector<std::string>{"&Load", "&Save", "-", "Load INI-file",
                                                       "Save INI-file", "-", "Load image", "-", "E&xit"}));
        else
            EXPECT_EQ(shown, (std::vector<std::string>{"&Load", "&Save", "-", "Load INI-file",
                                                       "Save INI-file", "-", "E&xit"}));
    }
    Window w;
    w.s->image_options.flag_2D = true;
    w.s->run.flag_HSI_open = true;
    w.create();
    EXPECT_TRUE(w.form->Save_Img.visible());
    w.form->N1.user_click();  // a separator does nothing
}

TEST(TForm1FileMenu, LoadPicksAMeasurementAndABadFileChangesNothing) {
    ProgramWindow w;
    RecordingServices& services = w.ws.recorded;
    const std::string good = w.dir.path("data/meas/Rrs_demo.txt");
    const Attr_spec previous = *w.s->spectra.spec_meas;
    // Cancel: nothing happens.
    w.form->LoadSpec.user_click();
    ASSERT_EQ(services.open_requests.size(), 1u);
    EXPECT_EQ(services.open_requests[0],
              (std::vector<std::string>{"Load spectrum", w.dir.path("data/meas/Rrs_demo.txt"),
                                        "Previous spectrum (*.txt)|*.txt|All files (*.*)|*.*|"}));
    EXPECT_TRUE(w.s->batch.fl_batch);
    EXPECT_EQ(w.s->spectra.spec_meas->FName, previous.FName);

    services.open_file = good;
    w.form->LoadSpec.user_click();
    EXPECT_TRUE(services.errors.empty());
    EXPECT_EQ(w.s->spectra.spec_meas->FName, good);
    EXPECT_TRUE(w.s->batch.fl_invert);
    EXPECT_FALSE(w.s->batch.fl_batch);
    EXPECT_FALSE(w.s->session.fl_fw);
    // The frames show the single inversion: start values with fit boxes.
    EXPECT_TRUE(w.form->Frame_Batch1.CheckInvert->checked());
    EXPECT_FALSE(w.form->Frame_r1.PanelGray->visible());
    EXPECT_TRUE(w.form->Frame_Res1.visible());
    const spektrum loaded = w.s->curves[1]->y;

    // A file that cannot be read is reported by name; the measurement stays.
    w.dir.write("short.txt", "400 0.001\n401 0.002\n");
    for (const std::string& bad : {w.dir.path("none.txt"), w.dir.path("short.txt")}) {
        services.errors.clear();
        services.open_file = bad;
        w.s->batch.fl_batch = true;
        w.form->LoadSpec.user_click();
        ASSERT_EQ(services.errors.size(), 1u) << bad;
        EXPECT_NE(services.errors[0].find(bad), std::string::npos) << services.errors[0];
        EXPECT_EQ(w.s->spectra.spec_meas->FName, good);
        EXPECT_EQ(w.s->curves[1]->y, loaded);
        EXPECT_TRUE(w.s->batch.fl_batch);
    }
}

TEST(TForm1FileMenu, LoadIniFileAsksAndKeepsTheSettingsOnFailure) {
    ProgramWindow w;
    RecordingServices& services = w.ws.recorded;
    w.s->params.C[0].fw = 4.25;  // not what the file holds
    const std::string before = w.settings();
    const std::string file = w.settings_file();
    // Cancel.
    services.answers = {false};
    w.form->LoadINIfile1.user_click();
    EXPECT_EQ(services.questions.back(), "Load parameters from INI file ?");
    EXPECT_TRUE(w.settings() == before);
    // A damaged file: a message, and the settings as they were.
    const std::size_t type_line = file.find("2        spectrum type");
    ASSERT_NE(type_line, std::string::npos);
    std::string damaged = file;
    damaged.replace(type_line, 1, "x");
    w.dir.write("TAVO4.INI", damaged);
    services.answers = {true};
    w.form->LoadINIfile1.user_click();
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_NE(services.errors[0].find("TAVO4.INI"), std::string::npos) << services.errors[0];
    w.dir.write("TAVO4.INI", file);
    EXPECT_TRUE(w.settings() == before);
    // A good file with another type: the type list and its check boxes follow.
    std::string absorption = file;
    absorption.replace(type_line, 1, "5");
    w.dir.write("TAVO4.INI", absorption);
    services.answers = {true};
    w.form->LoadINIfile1.user_click();
    EXPECT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(w.s->mode.spec_type, 5);
    EXPECT_EQ(w.form->ComboBox.item_index(), 5);
    EXPECT_EQ(w.s->params.C[0].fw, 1);
    EXPECT_TRUE(w.form->CheckBoxaW.visible());
}

// File > Load clears "read from file", and the update of the window that
// ends it ticks the box again, because a measurement is now loaded, and the
// box's rule sets the flag (update_parameterlist). So the box is ticked after
// Load and after the single inversion that Start then runs (batch mode is
// off: no inversion of files).
TEST(TForm1FileMenu, LoadTicksReadFromFileAndStartKeepsIt) {
    ProgramWindow w;
    State& s = *w.s;
    TForm1& f = *w.form;
    s.fit_tuning.MaxIter = {0, 5, 20, 20, 20};
    ASSERT_FALSE(s.batch.fl_read_file);
    w.ws.recorded.open_file = w.dir.path("data/meas/Rrs_demo.txt");
    f.LoadSpec.user_click();
    ASSERT_TRUE(w.ws.recorded.errors.empty()) << w.ws.recorded.errors.front();
    EXPECT_TRUE(s.run.flag_spec_loaded);
    EXPECT_TRUE(f.Frame_Batch1.CheckReadFile->visible());
    EXPECT_TRUE(f.Frame_Batch1.CheckReadFile->checked());
    EXPECT_TRUE(s.batch.fl_read_file);
    EXPECT_FALSE(s.batch.fl_batch);
    f.StartButton.user_click();
    ASSERT_TRUE(w.ws.recorded.errors.empty()) << w.ws.recorded.errors.front();
    EXPECT_GT(s.run.fit_iterations, 0);
    EXPECT_EQ(s.curves[2]->ParText, "Fit");
    EXPECT_TRUE(f.Frame_Batch1.CheckReadFile->checked());
    EXPECT_TRUE(s.batch.fl_read_file);
}

// The plot after File > Load INI-file: the stored spectra as they were (after
// a single inversion, measurement and fit), redrawn by update_GUI
// (FrameGroesse) on the y range of the file (0 to 3 in the shipped one, so
// that a reflectance lies along 0) and in blue, since reading a settings file
// sets every curve colour to blue; no autoscale runs (only showing a
// spectrum, a finished inversion and File > Load scale the y axis). The legend shows both
// captions with blue lines.
TEST(TForm1FileMenu, LoadIniFileRedrawsTheStoredSpectraInBlueOnTheFilesRange) {
    ProgramWindow w;
    State& s = *w.s;
    TForm1& f = *w.form;
    s.fit_tuning.MaxIter = {0, 5, 20, 20, 20};
    w.ws.recorded.open_file = w.dir.path("data/meas/Rrs_demo.txt");
    f.LoadSpec.user_click();
    f.StartButton.user_click();
    ASSERT_TRUE(w.ws.recorded.errors.empty()) << w.ws.recorded.errors.front();
    ASSERT_EQ(s.run.nr_curves, 2);
    ASSERT_LT(s.display.ymax, 0.1);  // autoscaled to the reflectance
    const spektrum measurement = s.curves[1]->y, fit = s.curves[2]->y;
    const auto pens = [](const PlotScene& scene, DrawKind kind) {
        std::vector<TColor> out;
        for (const DrawCommand& c : scene.commands)
            if (c.kind == kind && c.pen != clBlack && c.pen != clBtnFace && c.pen != 0xC0C0C0) out.push_back(c.pen);
        return out;
    };
    ASSERT_FALSE(w.ws.scenes.empty());
    EXPECT_EQ(pens(w.ws.scenes.back(), DrawKind::polyline), (std::vector<TColor>{clBlue, clRed}));

    w.ws.recorded.answers = {true};
    const std::size_t painted = w.ws.scenes.size();
    f.LoadINIfile1.user_click();
    ASSERT_TRUE(w.ws.recorded.errors.empty()) << w.ws.recorded.errors.front();
    ASSERT_GT(w.ws.scenes.size(), painted);
    const PlotScene& shown = w.ws.scenes.back();
    EXPECT_TRUE(shown.full_redraw);
    EXPECT_EQ(s.display.ymin, 0);
    EXPECT_EQ(s.display.ymax, 3);
    EXPECT_EQ(s.run.nr_curves, 2);
    EXPECT_TRUE(s.curves[1]->y == measurement);
    EXPECT_TRUE(s.curves[2]->y == fit);
    EXPECT_EQ(pens(shown, DrawKind::polyline), (std::vector<TColor>{clBlue, clBlue}));
    EXPECT_EQ(pens(shown, DrawKind::line), (std::vector<TColor>{clBlue, clBlue}));  // the legend
    std::vector<std::string> captions;
    for (const DrawCommand& c : shown.commands)
        if (c.kind == DrawKind::text && c.brush_clear) captions.push_back(c.text);
    EXPECT_EQ(captions, (std::vector<std::string>{"Measurement", "Fit"}));
}

TEST(TForm1FileMenu, SaveIniFileAsksFirst) {
    ProgramWindow w;
    w.s->params.C[0].fw = 4.25;
    w.ws.recorded.answers = {false};
    w.form->SaveINIfile1.user_click();
    EXPECT_FALSE(std::filesystem::exists(w.dir.path("TAVO4.INI.bak")));
    w.ws.recorded.answers = {true};
    w.form->SaveINIfile1.user_click();
    EXPECT_EQ(w.ws.recorded.questions.back(), "Save actual parameters as default values?");
    EXPECT_TRUE(std::filesystem::exists(w.dir.path("TAVO4.INI.bak")));
    EXPECT_NE(w.settings_file().find("    4.25"), std::string::npos);
}

TEST(TForm1FileMenu, SaveWritesThePlottedSpectra) {
    ProgramWindow w;
    w.ws.recorded.save_file = w.dir.path("spectra.fwd");
    w.form->Speichern2.user_click();
    EXPECT_EQ(w.ws.recorded.save_requests.back(), w.dir.path("results"));  // dir_svFwd
    EXPECT_TRUE(std::filesystem::exists(w.dir.path("spectra.fwd")));
}

// A text the run cannot use stays on screen only until the user leaves the
// edit; then the edit shows the value the run uses.
TEST(TForm1Frames, LeavingAnEditShowsTheValueTheRunUses) {
    ProgramWindow w;
    TForm1& f = *w.form;
    State& s = *w.s;
    const double C0 = s.params.C[0].fw;
    vcl::Edit& edit = *f.Frame_r1.edit(p_C0);
    for (const char* key : {"a", "ab", "abc"}) edit.user_edit(key);
    EXPECT_EQ(edit.text(), "abc");
    EXPECT_EQ(s.params.C[0].fw, C0);
    edit.focus_left();
    EXPECT_EQ(edit.text(), format_significant(C0, 4));
    for (const char* key : {"5", "50", "500", "5000"}) edit.user_edit(key);
    edit.focus_left();
    EXPECT_EQ(s.params.C[0].fw, s.params.C[0].max);
    EXPECT_EQ(edit.text(), format_significant(s.params.C[0].max, 4));
    // The batch frame alike: "1e39" is no single-precision number.
    const double start = s.batch.batch_start1;
    for (const char* key : {"1", "1e", "1e3", "1e39"}) f.Frame_Batch1.Start[1]->user_edit(key);
    EXPECT_EQ(s.batch.batch_start1, start);
    f.Frame_Batch1.Start[1]->focus_left();
    EXPECT_EQ(f.Frame_Batch1.Start[1]->text(), format_significant(start, 3));
}

// Every text the program must refuse, typed key by key into every edit of
// the parameter and batch frames that takes input, in forward and in
// inverse mode, with the reflection factors derived from the sun: the
// settings saved afterwards and every parameter record are those of a
// window nobody typed into, and each refusal is said once on leaving.
TEST(TForm1Frames, RefusedTextsTypedKeyByKeyChangeNothing) {
    const std::vector<std::string> refused = {"2,5", "3e45", "1e39", "abc", "", " 5 ", "-0", "1e-320"};
    auto record = [](const ProgramWindow& w) {
        std::ostringstream out;
        out.precision(17);
        out << w.settings();
        for (int n = 1; n <= max_parameters; ++n) {
            const Fitparameters& p = *w.s->params.by_number(n);
            out << n << ' ' << p.fw << ' ' << p.actual << ' ' << int(p.fit) << '\n';
        }
        return out.str();
    };
    for (const bool inverse : {false, true}) {
        SCOPED_TRACE(inverse ? "inverse mode" : "forward mode");
        auto open = [inverse](ProgramWindow& w) {
            w.s->session.fl_fresnel_sun = true;
            w.s->session.fl_calc_rho_ds = true;
            // Factors that the sun angle would change when it is taken.
            for (Fitparameters* p : {&w.s->params.rho_dd, &w.s->params.rho_ds}) p->fw = p->actual = 0.05;
            if (inverse) w.form->Frame_Batch1.CheckInvert->user_click();
        };
        ProgramWindow untouched, typed_into;
        open(untouched);
        open(typed_into);
        TForm1& f = *typed_into.form;
        std::vector<vcl::Edit*> edits;
        for (int n = 1; n <= max_parameters; ++n)
            if (vcl::Edit* e = f.Frame_r1.edit(n); e && e->accepts_input() && !e->read_only) edits.push_back(e);
        for (int k = 1; k <= 3; ++k)
            for (vcl::Edit* e : {f.Frame_Batch1.Start[k], f.Frame_Batch1.End[k], f.Frame_Batch1.Steps[k]})
                if (e->accepts_input()) edits.push_back(e);
        ASSERT_GT(edits.size(), 30U);
        std::size_t typed = 0;
        const std::size_t errors = typed_into.ws.recorded.errors.size();
        // What the edit shows while its refusal is said: the kept value,
        // not the refused text beside the box.
        vcl::Edit* current = nullptr;
        std::string shown_at_error;
        typed_into.ws.recorded.on_error = [&] { shown_at_error = current->text(); };
        for (vcl::Edit* e : edits)
            for (const std::string& text : refused) {
                current = e;
                shown_at_error = "(no box)";
                e->user_focus_by_tab();
                if (text.empty()) e->user_backspace();
                for (char c : text) e->user_key(c);
                e->focus_left();
                EXPECT_EQ(shown_at_error, e->text()) << "typed \"" << text << "\"";
                ++typed;
            }
        typed_into.ws.recorded.on_error = nullptr;
        EXPECT_EQ(typed_into.ws.recorded.errors.size() - errors, typed);
        std::istringstream a(record(untouched)), b(record(typed_into));
        int line = 0;
        for (std::string x, y; std::getline(a, x);) {
            ++line;
            EXPECT_TRUE(std::getline(b, y) && y == x) << "line " << line << ": " << y << " in place of " << x;
        }
    }
}

TEST(TForm1Frames, ViewsPassInputToThePanelsAndShowThem) {
    ProgramWindow w;
    TForm1& f = *w.form;
    State& s = *w.s;
    // Forward mode: gray panels over the fit boxes; a typed value is stored.
    EXPECT_TRUE(f.Frame_r1.PanelGray->visible());
    f.Frame_r1.edit(p_C0)->user_edit("2.5");
    EXPECT_EQ(s.params.C[0].fw, 2.5);
    EXPECT_EQ(f.Frame_r1.edit(p_C0)->text(), "2.5");
    // The sun angle's side effect shows in the rho_dd edit.
    f.Frame_r1.edit(p_sun)->user_edit("45");
    EXPECT_EQ(f.Frame_r1.edit(p_rho_dd)->text(), format_significant(s.params.rho_dd.fw, 3));
    // The captions and hints of the rows.
    EXPECT_EQ(f.Frame_r1.fit_box(p_C_Y)->caption(), "C_Y");
    EXPECT_EQ(f.Frame_r1.fit_box(p_C_Y)->hint, s.par.desc[p_C_Y]);
    EXPECT_TRUE(f.Frame_r1.fit_box(p_test)->hint.empty());
    // Batch frame: 41 list items, f_nw last; a whole-number edit rounds to even.
    ASSERT_EQ(f.Frame_Batch1.ComboPar[1]->items().size(), 41u);
    EXPECT_EQ(f.Frame_Batch1.ComboPar[1]->items().back(), "f_nw");
    EXPECT_EQ(f.Frame_Batch1.ComboPar[1]->items()[39], "g_dsa");
    f.Frame_Batch1.Steps[1]->user_edit("11.5");
    EXPECT_EQ(s.batch.batch_steps1, 12);
    f.Frame_Batch1.ComboPar[2]->user_select(40);
    EXPECT_EQ(s.batch.batch_par2, 40);
    // "invert spectra": inverse mode, start values, the result frame.
    EXPECT_FALSE(f.Frame_Batch1.CheckBatch->visible());
    f.Frame_Batch1.CheckInvert->user_click();
    EXPECT_TRUE(s.batch.fl_invert);
    EXPECT_FALSE(s.session.fl_fw);
    EXPECT_TRUE(f.Frame_Batch1.CheckBatch->visible());
    EXPECT_FALSE(f.Frame_r1.PanelGray->visible());
    // In inverse mode the fit boxes set the fit flags.
    const bool fitted = s.params.C[1].fit == 1;
    f.Frame_r1.fit_box(p_C1)->user_click();
    EXPECT_EQ(s.params.C[1].fit == 1, !fitted);
    f.Frame_r1.fit_box(p_C_X)->user_click();  // through the main window's handler
    EXPECT_EQ(s.params.C_X.fit, f.Frame_r1.fit_box(p_C_X)->checked() ? 1 : 0);
    // Type 8: the taller frame, yet no private row shows.
    f.ComboBox.set_item_index(-1);
    s.mode.spec_type = 8;
    f.update_GUI();
    EXPECT_EQ(f.Frame_r1.height(), 618);
    for (int n : {p_alpha_d, p_beta_d, p_gamma_d, p_delta_d, p_dphi, p_delta_r, p_dummy, p_test}) {
        EXPECT_FALSE(f.Frame_r1.fit_box(n)->visible()) << n;
        EXPECT_FALSE(f.Frame_r1.edit(n)->visible()) << n;
    }
}

TEST(TForm1Run, SingleInversionShowsResultAndFittedValues) {
    ProgramWindow w;
    State& s = *w.s;
    s.fit_tuning.MaxIter = {0, 5, 20, 20, 20};
    // Start without a measurement says so and runs nothing.
    s.batch.fl_invert = true;
    s.batch.fl_batch = false;
    w.form->update_GUI();
    w.form->StartButton.user_click();
    ASSERT_EQ(w.ws.recorded.messages.size(), 1u);
    EXPECT_EQ(s.run.fit_iterations, 0);

    w.ws.recorded.open_file = w.dir.path("data/meas/Rrs_demo.txt");
    w.form->LoadSpec.user_click();
    // A Pause pressed before the run is not for it.
    s.streams.pause_request.press();
    w.form->StartButton.user_click();
    EXPECT_TRUE(w.ws.recorded.questions.empty());
    EXPECT_GT(s.run.fit_iterations, 0);
    EXPECT_TRUE(w.form->Frame_Res1.visible());
    EXPECT_EQ(w.form->Frame_Res1.Iterations.text(), format_significant(s.run.fit_iterations, 1));
    EXPECT_EQ(w.form->Frame_Res1.Residuum.text(), format_significant(s.run.fit_residuum, 3));
    EXPECT_EQ(w.form->Frame_r1.edit(p_C0)->text(), format_significant(s.params.C[0].actual, 4));
    EXPECT_EQ(s.curves[2]->ParText, "Fit");
}

}  // namespace
}  // namespace tavo
