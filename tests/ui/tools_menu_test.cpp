// The Tools menu: its table, when it and its items show and are enabled, the
// handlers on headless services, and the main window's wiring (the menu bar,
// flag_2D, the run guard around a tool).

#include <gtest/gtest.h>

#include <filesystem>

#include "image/analysis_tools.h"
#include "tests/ui/window_fixture.h"
#include "ui/main/tools_menu.h"

namespace tavo {
namespace {

using testing_support::RecordingServices;
using testing_support::TempDir;
using testing_support::Window;

// Shared fixture of the handler tests. The order of the members matters: m is built from s and
// services, so both have to be declared, and thus constructed, before it. The repaint callback
// captures this, so a copied or moved Menu would go on counting in the object it came from.
struct Menu {
    TempDir dir;
    State s;
    RecordingServices services;
    ToolsMenu m{s, services};
    int repaints = 0;
    Menu() {
        // Paths the handlers build from path_exe end up in the temporary directory, where the
        // tests look for their output or check that there is none.
        s.session.path_exe = dir.dir();
        m.repaint_image = [this] { ++repaints; };
    }
};

TEST(ToolsMenuTable, EveryRowWithItsCaptionNeedsAndVisibility) {
    Menu menu;
    ToolsMenuItems items(menu.m);
    struct Row {
        const char* name;
        const char* caption;
        bool hook;    // hidden until its hook is set
        int needs;    // 0 nothing, 1 an image, 2 an image unless flag_ENVI
    };
    // The order counts as well: the loop below compares row i with the menu item at position i.
    const Row rows[] = {
        {"Rbottom", "derive bottom reflectance", true, 0},
        {"LUT1", "create LUT", false, 0},
        {"BSQBIL1", "BSQ > BIL", false, 1},
        {"regression1", "regression", false, 1},
        {"CalVal1", "CalVal", false, 0},
        {"Subtract1", "Subtract HSI", false, 2},
        {"averagespectra1", "average spectra", false, 0},
        {"heatmap1", "heatmap", false, 0},
        {"statistics1", "statistics", false, 0},
        {"banddemo1", "explore bands", true, 1},
    };
    // An ASSERT, because the loop below indexes the menu's items by row number and would read past
    // the end of a shorter menu.
    ASSERT_EQ(items.Tools1.items().size(), std::size(rows));
    ASSERT_EQ(tools_menu_table().size(), std::size(rows));
    EXPECT_EQ(items.Tools1.caption(), "&Tools");
    // The settings files ship flag_2D 0: the menu is hidden.
    EXPECT_FALSE(items.Tools1.visible());
    struct Situation {
        bool flag_2D, open, envi, hooks;
    };
    // The first situation has flag_ENVI without an image: Subtract1 is enabled but unreachable in
    // the hidden menu. The fourth has hooks but neither image nor flag_ENVI: banddemo1 shows but
    // is disabled. The last has an image without hooks: banddemo1 is enabled but hidden.
    for (const Situation sit : {Situation{false, false, true, false}, Situation{true, false, true, false},
                                Situation{true, true, true, true}, Situation{true, false, false, true},
                                Situation{true, true, false, false}}) {
        menu.s.image_options.flag_2D = sit.flag_2D;
        menu.s.run.flag_HSI_open = sit.open;
        menu.s.image_options.flag_ENVI = sit.envi;
        // The lambda is wrapped explicitly because a lambda and nullptr share no common type for
        // the conditional operator. The nullptr branch yields an empty function, which counts as a
        // hook that is not set.
        menu.m.derive_bottom_reflectance = sit.hooks ? std::function<void()>([] {}) : nullptr;
        menu.m.explore_bands = sit.hooks ? std::function<void()>([] {}) : nullptr;
        // The assignments above only change plain state; the items are compared after update has
        // applied it to them.
        items.update();
        EXPECT_EQ(items.Tools1.visible(), sit.flag_2D);
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            const Row& r = rows[i];
            const vcl::MenuItem& item = *items.Tools1.items()[i];
            EXPECT_EQ(item.name(), r.name);
            EXPECT_EQ(item.caption(), r.caption);
            // Compares addresses: looking up by name has to give the very object at that position,
            // not an equal one.
            EXPECT_EQ(items.item(r.name), &item);
            EXPECT_EQ(item.visible(), !r.hook || sit.hooks) << r.name;
            // With flag_ENVI set and no image open, Subtract1 (needs 2) is enabled while BSQBIL1
            // (needs 1) is not.
            const bool enabled = r.needs == 0 || (r.needs == 1 && sit.open) || (r.needs == 2 && (sit.open || sit.envi));
            EXPECT_EQ(item.enabled(), enabled) << r.name << " open " << sit.open << " ENVI " << sit.envi;
            // Input takes three things at once: the Tools menu visible, the item enabled and the
            // item itself visible.
            EXPECT_EQ(item.accepts_input(), sit.flag_2D && enabled && (!r.hook || sit.hooks)) << r.name;
        }
    }
    EXPECT_EQ(items.item("Manual"), nullptr);  // the help files stay hidden
}

TEST(ToolsMenuHandlers, HooksRunTheirWindowParts) {
    Menu menu;
    int bottom = 0, bands = 0;
    // Separate counters, so that two swapped hooks would not go unnoticed.
    menu.m.derive_bottom_reflectance = [&] { ++bottom; };
    menu.m.explore_bands = [&] { ++bands; };
    RbottomClick(menu.m);
    banddemo1Click(menu.m);
    EXPECT_EQ(bottom, 1);
    EXPECT_EQ(bands, 1);
}

TEST(ToolsMenuHandlers, CreateLutWritesTheTableAndNamesIt) {
    Menu menu;
    // The content does not matter; the write makes the data directory exist. The lut directory
    // below it is left to the handler.
    menu.dir.write("data/readme.txt", "");
    LUT1Click(menu.m);
    EXPECT_EQ(std::filesystem::file_size(menu.dir.path("data/lut/test.lut")), 768u);
    ASSERT_EQ(menu.services.messages.size(), 1u);
    EXPECT_EQ(menu.services.messages[0], "The colour table was written to " + menu.dir.path("data/lut/test.lut"));
    // Besides writing the file, the handler leaves the table in the shared state.
    EXPECT_EQ(menu.s.image.LUT_B[50], 255);
}

TEST(ToolsMenuHandlers, ACancelledTableChooserDoesNothing) {
    Menu menu;
    // open_file is not set, so the recorded chooser answers as if cancelled.
    heatmap1Click(menu.m);
    statistics1Click(menu.m);
    ASSERT_EQ(menu.services.open_requests.size(), 2u);
    EXPECT_EQ(menu.services.open_requests[0][0], "Load data set (x in column 1, y in column 2, 1 header line)");
    EXPECT_EQ(menu.services.open_requests[0][2], "Text files (*.txt)|*.txt|All files (*.*)|*.*|");
    EXPECT_TRUE(menu.services.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(menu.dir.dir()));
}

TEST(ToolsMenuHandlers, HeatmapAndStatisticsOfAChosenTable) {
    Menu menu;
    menu.services.open_file = menu.dir.write("depths.txt", "ref\tretrieved\n5.2\t5.0\n6.0\t6.5\n9.9\t13.0\n");
    heatmap1Click(menu.m);
    EXPECT_EQ(menu.s.image.CalVal_table->N, 3);
    EXPECT_EQ(menu.s.image.CalVal_table->XColumn, 1);
    EXPECT_EQ(menu.s.image.CalVal_table->YColumn, 2);
    // The output takes the chosen file's name and directory with another extension: depths.txt
    // gives depths.img, and below depths_sta.txt.
    EXPECT_EQ(std::filesystem::file_size(menu.dir.path("depths.img")), 400u * 400u * 2u);
    statistics1Click(menu.m);
    // The three points split into N 2 and one outlier, so an outlier is not counted in N. The pair
    // 9.9 and 13.0 differs by 3.1, the others by only 0.2 and 0.5.
    EXPECT_NE(menu.dir.read("depths_sta.txt").find("Range [m]\t5-10\t\r\nN\t2\t\r\noutliers\t1\t"), std::string::npos);
    ASSERT_EQ(menu.services.messages.size(), 2u);
    EXPECT_EQ(menu.services.messages[0], "The heat map of 3 points was written to " + menu.dir.path("depths.img"));
    EXPECT_EQ(menu.services.messages[1],
              "The depth statistics of 3 points were written to " + menu.dir.path("depths_sta.txt"));
}

// A cancelled chooser still paints the points read before onto an open image
// but says nothing: "has no map info" answers only a chosen file.
TEST(ToolsMenuHandlers, CalValCancelledRepaintsTheOpenImageSilently) {
    Menu menu;
    // The chooser opens even without an image, so this click accounts for the first of the two
    // requests counted below.
    CalVal1Click(menu.m);  // no image: nothing to repaint
    EXPECT_EQ(menu.repaints, 0);
    menu.s.run.flag_HSI_open = true;
    menu.s.run.map_dx = menu.s.run.map_dy = 10;
    menu.s.run.map_E0 = 1000;
    menu.s.run.map_N0 = 2000;
    menu.s.image_options.HSI_width = menu.s.image_options.HSI_height = 4;
    // Four lines of four zero bytes match the 4 by 4 image, so a painted pixel stands out against
    // 0.
    for (frame_byte* f : {&menu.s.image.prv_R, &menu.s.image.prv_G, &menu.s.image.prv_B}) f->assign(4, line_byte(4, 0));
    // Every entry is 200, so the red of a painted point does not depend on which entry its value
    // selects.
    menu.s.image.LUT_R.fill(200);
    CalVal1Click(menu.m);
    EXPECT_EQ(menu.repaints, 1);
    ASSERT_EQ(menu.services.open_requests.size(), 2u);
    EXPECT_EQ(menu.services.open_requests[1][0], "Load data set");
    EXPECT_TRUE(menu.services.messages.empty());
    // Without a georeference, cancelled: the repaint and no message.
    menu.s.run.map_dx = 0;
    menu.s.spectra.spec_image->FName = "scene.bil";
    CalVal1Click(menu.m);
    EXPECT_EQ(menu.repaints, 2);
    // The message is streamed only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(menu.services.messages.empty()) << menu.services.messages.front();
    // A chosen point file on that image: the message says why no point shows.
    menu.services.open_file = menu.dir.write("points.txt", "E N x value\n1010 1990 0 3\n");
    // The points are read and kept although they cannot be placed; the cancelled click further
    // down paints them.
    CalVal1Click(menu.m);
    EXPECT_EQ(menu.repaints, 3);
    ASSERT_EQ(menu.services.messages.size(), 1u);
    EXPECT_EQ(menu.services.messages.back(), "The image scene.bil has no map info: the points cannot be placed on it.");
    // With the georeference back, cancelled: the point read before is painted again, silently.
    menu.s.run.map_dx = 10;
    menu.services.open_file.reset();
    CalVal1Click(menu.m);
    EXPECT_EQ(menu.repaints, 4);
    // Easting (1010 - 1000) / 10 = 1 and northing (2000 - 1990) / 10 = 1, counted down from the
    // upper edge.
    EXPECT_EQ(menu.s.image.prv_R[1][1], 200);  // the point's pixel (1, 1)
    EXPECT_EQ(menu.services.messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(menu.dir.path("cmp_points.txt")));  // no result image: no comparison
}

TEST(ToolsMenuHandlers, SubtractEndsAtACancelledChooser) {
    Menu menu;
    menu.s.spectra.spec_image->FName = menu.dir.path("scene.bil");
    Subtract1Click(menu.m);
    // A single request: once the first chooser is cancelled, none follows for a second image.
    ASSERT_EQ(menu.services.open_requests.size(), 1u);
    EXPECT_EQ(menu.services.open_requests[0][0], "First image");
    EXPECT_EQ(menu.services.open_requests[0][2],
              "Previous image (*.bil)|*.bil|Fit results (*.fit)|*.fit|"
              "Grafik files (*.jpg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.bmp;*.ico;*.emf;*.wmf|All files (*.*)|*.*");
    EXPECT_TRUE(menu.services.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(menu.dir.dir()));
}

TEST(ToolsMenuHandlers, AverageSpectraTakesASnapshotOfTheMask) {
    Menu menu;
    menu.s.directories.mask_ldBatch = "spectra/*.*";
    menu.s.spectra.spec_meas->Header = 1;
    menu.s.spectra.spec_meas->XColumn = 1;
    menu.s.spectra.spec_meas->YColumn = 2;
    menu.s.data_format.fl_tab = true;
    // One header line, then x and two spectra, y1 and y2; these are the 2 averaged spectra
    // expected in a.avg.
    const std::string table = "x\ty1\ty2\r\n400\t1\t2\r\n500\t2\t4\r\n600\t3\t3\r\n";
    menu.dir.write("spectra/a.txt", table);
    menu.dir.write("spectra/x.avg", "an input named like an output\r\n");
    averagespectra1Click(menu.m);
    // a.avg, written during the run, is not averaged in turn; x.avg stays.
    EXPECT_NE(menu.dir.read("spectra/a.avg").find("2\t= number of averaged spectra"), std::string::npos);
    EXPECT_EQ(menu.dir.read("spectra/x.avg"), "an input named like an output\r\n");
    ASSERT_EQ(menu.services.messages.size(), 1u);
    // The mask selects a.txt and x.avg at the start, hence 1 averaged and 1 skipped. Had a.avg
    // been picked up during the run, the skipped count would be 2.
    EXPECT_EQ(menu.services.messages[0], "1 files averaged into \".avg\" files in " + menu.dir.path("spectra/") +
                                             "; 1 \".avg\" files that the mask selects were skipped");
}

TEST(ToolsMenuWindow, ShownWithFlag2DAndRunUnderTheRunGuard) {
    Window w;
    w.create();
    TForm1& form = *w.form;
    EXPECT_FALSE(form.tools_items.Tools1.visible());
    w.s->image_options.flag_2D = true;
    w.s->run.flag_HSI_open = true;
    form.show_state();
    EXPECT_TRUE(form.tools_items.Tools1.visible());
    // A tool runs under the run guard: Start and the menus wait until it ends.
    testing_support::TempDir dir;
    w.s->session.path_exe = dir.dir();
    std::filesystem::create_directory(dir.path("data"));
    // Both start as true, so finding them false afterwards also proves that the callback ran.
    bool start_enabled = true, menus_enabled = true;
    // The tool runs to its end inside user_click, so its message is the moment at which the test
    // can look at the controls while the guard holds.
    w.ws.recorded.on_message = [&] {
        start_enabled = form.StartButton.enabled();
        menus_enabled = form.options_items.Bearbeiten1.enabled();
    };
    // Clicks the item instead of calling LUT1Click, because the guard belongs to the window's
    // wiring and not to the handler.
    form.tools_items.item("LUT1")->user_click();
    EXPECT_TRUE(std::filesystem::exists(dir.path("data/lut/test.lut")));
    EXPECT_FALSE(start_enabled);
    EXPECT_FALSE(menus_enabled);
    EXPECT_TRUE(form.StartButton.enabled());
    EXPECT_FALSE(form.busy());
    // The band exploration opens at once: it is no long tool.
    bool explored_while_enabled = false;
    form.tools.explore_bands = [&] { explored_while_enabled = form.StartButton.enabled(); };
    // Setting the hook does not show the item by itself; update does, and the image opened above
    // enables it.
    form.tools_items.update();
    vcl::MenuItem* bands = form.tools_items.item("banddemo1");
    ASSERT_TRUE(bands->accepts_input());
    bands->user_click();
    EXPECT_TRUE(explored_while_enabled);
    // Closing the image disables what needs it.
    w.s->run.flag_HSI_open = false;
    form.show_state();
    EXPECT_FALSE(bands->enabled());
    // LUT1 needs no image, so closing one leaves it enabled.
    EXPECT_TRUE(form.tools_items.item("LUT1")->enabled());
}

}  // namespace
}  // namespace tavo
