// A real screenshot of the image window on a virtual X server: the
// demonstration image loaded through File > Load image shows its preview
// pixel for pixel; an area dragged with the mouse and inverted with Start
// is painted grey pixel by pixel, and the rest of the preview stays as it was.

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <iostream>
#include <iterator>

#include "core/parameters.h"
#include "run/run_engine.h"
#include "run/screenless_host.h"
#include "run/startup.h"
#include "tests/qt/window_program.h"

namespace tavo {
namespace {

using namespace testing_support;

// A host without a screen whose result chooser answers from a script.
using EngineHost = ScreenlessHost<RecordingServices>;

// The run of the demonstration image: deep water, C[0], C_X and C_Y fitted.
void prepare_run(State& s) {
    s.mode.spec_type = type_Rrs;
    s.mode.fl_shallow = false;
    s.model_options.fl_fluo = true;
    s.fit_tuning.fl_use_Ed = false;
    for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->fit = 0;
    for (const int n : {p_C0, p_C_X, p_C_Y}) s.params.by_number(n)->fit = 1;
    s.directories.dir_svFit = "results";
    s.image_options.Prv_par = p_C0;  // the grey of each inverted pixel is its C[0], 0..6 ug/l
}

TEST(ImageScreenshot, PreviewAndInvertedArea) {
    // The image functions on, a near-infrared mask band (873.6 nm) that takes
    // the demonstration image's water.
    WindowProgram p(false, {{407, "1"}, {425, "75"}, {426, "-0.01"}, {427, "0.01"}});
    p.open();
    State& s = *p.state;
    prepare_run(s);

    QAction* load = p.window->binder().action(p.window->form().Load_img);
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(load->isVisible());
    p.services.open_file = p.program.path("data/image/demo.bil");
    load->trigger();
    ImageWindow& view = p.window->image_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(s.run.flag_HSI_open);
    EXPECT_EQ(view.windowTitle(), "demo.bil");
    const TForm2& form = p.window->form().image_window();
    const Bitmap before = form.TheGraphic;
    ASSERT_EQ(before.width, 60);
    ASSERT_EQ(before.height, 40);

    // Drag over columns 20..39 and lines 12..17 on the screen.
    QWidget* area = view.viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(s.run.Img_left + 20, s.run.Img_top + 12));
    QTest::mouseMove(area, QPoint(s.run.Img_left + 38, s.run.Img_top + 16));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(s.run.Img_left + 38, s.run.Img_top + 16));
    ASSERT_TRUE(s.batch.fl_batch);
    ASSERT_EQ(s.image.area_x2, 39);
    ASSERT_EQ(s.image.area_y2, 17);
    p.services.save_file = p.program.path("results/demo_3p.fit");
    p.click_start();
    for (int i = 0; i < 20; ++i) QTest::qWait(20);
    EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
    const double window_time = s.run.calc_time;

    // The engine's run of the same area without a window, for the cost of
    // the window's progress, marks and event handling (printed, not checked).
    State e;
    e.session.path_exe = s.session.path_exe;
    ASSERT_TRUE(initialise_program(e, {}));
    EngineHost host;
    host.services_.save_file = p.program.path("results/engine_3p.fit");
    RunEngine engine(e, host);
    engine.window_setup(true);
    prepare_run(e);
    engine.load_image(p.program.path("data/image/demo.bil"));
    e.batch.fl_invert = e.batch.fl_read_file = false;
    e.batch.fl_batch = true;
    e.image.area_x1 = 20;
    e.image.area_x2 = 39;
    e.image.area_y1 = 12;
    e.image.area_y2 = 17;
    engine.StartButtonClick();
    std::cout << "run time of 20 x 6 pixels: " << window_time << " s in the window, " << e.run.calc_time
              << " s in the engine alone\n";
    const auto bytes = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    const std::string window_cube = bytes(p.program.path("results/demo_3p.fit"));
    EXPECT_EQ(window_cube.size(), 60u * 40 * 5 * 4);
    EXPECT_TRUE(window_cube == bytes(p.program.path("results/engine_3p.fit")));

    const QImage shot = view.screen()->grabWindow(view.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    const QPoint origin = area->mapTo(&view, QPoint(0, 0));
    shot.save(TAVO_IMAGE_SCREENSHOT_FILE);
    int same = 0, grey = 0, other = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb c = shot.pixel(origin.x() + s.run.Img_left + x, origin.y() + s.run.Img_top + y);
            const bool inside = x >= 20 && x <= 39 && y >= 12 && y <= 17;
            if (inside) {
                if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) ++grey;
                else ++other;
            } else {
                const uint32_t v = before.at(x, y);
                if (qRed(c) == static_cast<int>(v & 0xFF) && qGreen(c) == static_cast<int>((v >> 8) & 0xFF) &&
                    qBlue(c) == static_cast<int>((v >> 16) & 0xFF))
                    ++same;
                else
                    ++other;
            }
        }
    EXPECT_EQ(grey, 20 * 6);
    // C[0] of the blocks is 1 (columns 10..19), 2 and 4: the greys differ.
    const QRgb left = shot.pixel(origin.x() + s.run.Img_left + 25, origin.y() + s.run.Img_top + 14);
    const QRgb right = shot.pixel(origin.x() + s.run.Img_left + 35, origin.y() + s.run.Img_top + 14);
    EXPECT_LT(qRed(left), qRed(right));
    EXPECT_EQ(same, 60 * 40 - 20 * 6);
    EXPECT_EQ(other, 0);
    // The preview is not a flat colour: the blocks of the scene differ.
    EXPECT_NE(before.at(5, 5), before.at(55, 25));
    // The main window's progress bar is shown.
    EXPECT_TRUE(p.window->form().ProgressBar1.visible());
}

TEST(ImageScreenshot, OneBandThroughTheColourTableWithBandExploration) {
    // One band (the header's blue band 11, 464 nm) through a colour table of
    // the test's own.
    WindowProgram p(false, {{407, "1"}, {409, "0"}, {410, "1"}, {425, "75"}, {426, "-0.01"}, {427, "0.01"}});
    std::string lut(768, '\0');
    for (int i = 0; i < 256; ++i) {
        lut[static_cast<std::size_t>(i)] = static_cast<char>(i);
        lut[static_cast<std::size_t>(256 + i)] = static_cast<char>(255 - i);
        lut[static_cast<std::size_t>(512 + i)] = static_cast<char>(128);
    }
    {
        std::ofstream f(p.program.path("ramp.lut"), std::ios::binary);
        f << lut;
    }
    p.open();
    State& s = *p.state;
    s.image_options.LUT_file = p.program.path("ramp.lut");
    p.services.open_file = p.program.path("data/image/demo.bil");
    p.window->binder().action(p.window->form().Load_img)->trigger();
    ImageWindow& view = p.window->image_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_FALSE(s.image_options.flag_3bands);
    ASSERT_EQ(s.run.Img_top, 45);
    TForm2& form = p.window->form().image_window();
    ASSERT_TRUE(form.scale_shown);
    form.explore_bands();
    QTest::qWait(50);
    const QImage shot = view.screen()->grabWindow(view.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(TAVO_IMAGE_LUT_SCREENSHOT_FILE);
    const QPoint origin = view.viewport()->mapTo(&view, QPoint(0, 0));
    // The colour bar: column i in the table's colour of 255 i / 100.
    for (const int i : {0, 50, 99}) {
        const QRgb c = shot.pixel(origin.x() + s.run.Scale_left + i, origin.y() + s.run.Scale_top + 10);
        const int index = static_cast<int>(std::lround(i * 255.0 / 100));
        EXPECT_NEAR(qRed(c), index, 1) << i;
        EXPECT_NEAR(qGreen(c), 255 - index, 1) << i;
        EXPECT_EQ(qBlue(c), 128) << i;
    }
    // Every preview pixel is a colour of the table.
    int table = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb c = shot.pixel(origin.x() + s.run.Img_left + x, origin.y() + s.run.Img_top + y);
            if (qRed(c) + qGreen(c) == 255 && qBlue(c) == 128) ++table;
        }
    EXPECT_EQ(table, 60 * 40);
    // The band exploration's controls lie inside the window, below the image.
    EXPECT_TRUE(form.ScrollBar_Bands.visible());
    EXPECT_GE(form.ScrollBar_Bands.top(), s.run.Img_top + 40);
    EXPECT_LE(form.Button_ScrollBands.left() + form.Button_ScrollBands.width(), view.viewport()->width());
    EXPECT_LE(form.Label_Scroll_BR.bottom(), view.viewport()->height());
    EXPECT_EQ(form.Label_Scroll_wB.caption(), "464 nm");
    EXPECT_GE(form.Label_Scroll_BG.left(), 0);
}

TEST(ImageScreenshot, CalibrationPointsOnThePreview) {
    WindowProgram p(false, {{407, "1"}, {425, "75"}, {426, "-0.01"}, {427, "0.01"}});
    // The demonstration image with a georeference: 10 m pixels from
    // 500000 E, 6000000 N.
    std::filesystem::copy_file(p.program.path("data/image/demo.bil"), p.program.path("geo.bil"));
    {
        std::ifstream in(p.program.path("data/image/demo.hdr"));
        std::ofstream out(p.program.path("geo.hdr"));
        out << in.rdbuf()
            << "map info = {UTM, 1.000, 1.000, 500000.000, 6000000.000, 10.0, 10.0, 33, North, WGS-84}\n";
    }
    // Three points in the image (pixels (10, 10), (30, 20), (50, 30)) and one east of it.
    struct Point {
        int column, line;
    };
    const Point inside[] = {{10, 10}, {30, 20}, {50, 30}};
    {
        std::ofstream f(p.program.path("points.txt"));
        f << "E N depth value\n";
        double value = 1;
        for (const Point& q : inside) {
            f << 500000 + 10 * q.column << " " << 6000000 - 10 * q.line << " 0 " << value << "\n";
            value += 2;
        }
        f << "500800 5999800 0 2\n";
    }
    p.open();
    State& s = *p.state;
    p.services.open_file = p.program.path("geo.bil");
    p.window->binder().action(p.window->form().Load_img)->trigger();
    ImageWindow& view = p.window->image_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(s.run.flag_mapinfo);
    TForm2& form = p.window->form().image_window();
    const Bitmap before = form.TheGraphic;

    QAction* calval = p.window->binder().action(*p.window->form().tools_items.item("CalVal1"));
    ASSERT_NE(calval, nullptr);
    ASSERT_TRUE(calval->isVisible() && calval->isEnabled());
    p.services.open_file = p.program.path("points.txt");
    calval->trigger();
    QTest::qWait(50);
    ASSERT_FALSE(p.services.messages.empty());
    EXPECT_NE(p.services.messages.back().find("3 of 4 points lie in the image"), std::string::npos)
        << p.services.messages.back();

    const QImage shot = view.screen()->grabWindow(view.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(TAVO_IMAGE_POINTS_SCREENSHOT_FILE);
    const QPoint origin = view.viewport()->mapTo(&view, QPoint(0, 0));
    const auto screen_rgb = [&](int x, int y) {
        const QRgb c = shot.pixel(origin.x() + s.run.Img_left + x, origin.y() + s.run.Img_top + y);
        return static_cast<uint32_t>(qRed(c)) | static_cast<uint32_t>(qGreen(c)) << 8 |
               static_cast<uint32_t>(qBlue(c)) << 16;
    };
    const int half = s.tools.CalVal_size;
    int changed_in_squares = 0, unchanged_outside = 0, outside_pixels = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            bool near = false;
            for (const Point& q : inside)
                near |= std::abs(x - q.column) <= half + 1 && std::abs(y - q.line) <= half + 1;
            const uint32_t now = screen_rgb(x, y);
            EXPECT_EQ(now, form.TheGraphic.at(x, y) & 0xFFFFFF) << x << ", " << y;  // the window shows the preview
            if (!near) {
                ++outside_pixels;
                if (now == (before.at(x, y) & 0xFFFFFF)) ++unchanged_outside;
            }
        }
    for (const Point& q : inside)
        for (int dy = -half; dy <= half; ++dy)
            for (int dx = -half; dx <= half; ++dx)
                if (screen_rgb(q.column + dx, q.line + dy) != screen_rgb(q.column, q.line)) ++changed_in_squares;
    // Each point is a square of one colour, the points of different values
    // in different colours, and nothing else of the preview changed.
    EXPECT_EQ(changed_in_squares, 0);
    EXPECT_NE(screen_rgb(10, 10), screen_rgb(50, 30));
    EXPECT_NE(screen_rgb(30, 20), before.at(30, 20) & 0xFFFFFF);
    EXPECT_EQ(unchanged_outside, outside_pixels);
}

}  // namespace
}  // namespace tavo
