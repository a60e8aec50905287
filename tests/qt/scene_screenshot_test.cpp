// A real screenshot of the image window on a virtual X server, on a lake
// scene larger than the demonstration image, made by the program's own
// generator: the land around the lake and its island are masked by the
// near-infrared band and shown in the mask colour, an area of the lake
// inverted with Start is painted grey, and the water elsewhere keeps its preview.

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "core/parameters.h"
#include "tests/qt/window_program.h"
#include "tools/demo_scenes.h"

namespace tavo {
namespace {

using namespace testing_support;

constexpr int samples = 240, lines = 160;

TEST(SceneScreenshot, LakeWithLandMaskedAndAnInvertedArea) {
    // The image functions on, the near-infrared mask band (880 nm) that masks land.
    WindowProgram p(false, {{407, "1"}, {425, "75"}, {426, "-0.01"}, {427, "0.01"}});
    const std::string image = p.program.path("data/image/lake.bil");
    demo::write_lake_scene(p.program.path(""), image, samples, lines);
    p.open();
    State& s = *p.state;
    s.mode.spec_type = type_Rrs;
    s.mode.fl_shallow = false;
    s.fit_tuning.fl_use_Ed = false;
    s.model_options.fl_fluo = false;
    for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->fit = 0;
    for (const int n : {p_C0, p_C_X, p_C_Y}) s.params.by_number(n)->fit = 1;
    s.directories.dir_svFit = "results";
    s.image_options.Prv_par = p_C0;  // the grey of each inverted pixel is its C[0], 0..6 ug/l

    p.services.open_file = image;
    p.window->binder().action(p.window->form().Load_img)->trigger();
    ImageWindow& view = p.window->image_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(s.run.flag_HSI_open);
    const Bitmap before = p.window->form().image_window().TheGraphic;
    ASSERT_EQ(before.width, samples);
    ASSERT_EQ(before.height, lines);
    // The corners are land, the lake's middle water.
    const auto valid = [&](int x, int y) {
        return s.image.HSI_mask[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    };
    EXPECT_FALSE(valid(0, 0));
    EXPECT_FALSE(valid(samples - 1, lines - 1));
    EXPECT_TRUE(valid(samples / 2 - 40, lines / 2));

    // Drag over an area of the lake west of the island and invert it.
    const int x1 = 50, x2 = 81, y1 = 72, y2 = 79;
    QWidget* area = view.viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(s.run.Img_left + x1, s.run.Img_top + y1));
    QTest::mouseMove(area, QPoint(s.run.Img_left + x2 - 1, s.run.Img_top + y2 - 1));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(s.run.Img_left + x2 - 1, s.run.Img_top + y2 - 1));
    ASSERT_EQ(s.image.area_x2, x2);
    ASSERT_EQ(s.image.area_y2, y2);
    p.services.save_file = p.program.path("results/lake.fit");
    p.click_start();
    for (int i = 0; i < 20; ++i) QTest::qWait(20);
    ASSERT_TRUE(p.services.errors.empty()) << p.services.errors.front();

    const QImage shot = view.screen()->grabWindow(view.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(TAVO_SCENE_SCREENSHOT_FILE);
    const QPoint origin = area->mapTo(&view, QPoint(0, 0));
    int masked = 0, shown_masked = 0, grey = 0, valid_inside = 0, changed_outside = 0;
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < samples; ++x) {
            const QRgb c = shot.pixel(origin.x() + s.run.Img_left + x, origin.y() + s.run.Img_top + y);
            const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
            if (!valid(x, y)) {
                ++masked;
                if ((c & 0xFFFFFF) == 0) ++shown_masked;  // the mask colour, black
            } else if (inside) {
                ++valid_inside;
                if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) ++grey;
            } else {
                const uint32_t v = before.at(x, y);
                if (qRed(c) != static_cast<int>(v & 0xFF) || qGreen(c) != static_cast<int>((v >> 8) & 0xFF) ||
                    qBlue(c) != static_cast<int>((v >> 16) & 0xFF))
                    ++changed_outside;
            }
        }
    EXPECT_GT(masked, samples * lines / 5);  // the land around the lake and the island
    EXPECT_EQ(shown_masked, masked);
    EXPECT_EQ(valid_inside, (x2 - x1 + 1) * (y2 - y1 + 1));
    EXPECT_EQ(grey, valid_inside);
    EXPECT_EQ(changed_outside, 0);
    // Phytoplankton rises to the east: the greys of the area do too.
    const QRgb west = shot.pixel(origin.x() + s.run.Img_left + x1 + 2, origin.y() + s.run.Img_top + y1 + 5);
    const QRgb east = shot.pixel(origin.x() + s.run.Img_left + x2 - 2, origin.y() + s.run.Img_top + y1 + 5);
    EXPECT_LT(qRed(west), qRed(east));
}

}  // namespace
}  // namespace tavo
