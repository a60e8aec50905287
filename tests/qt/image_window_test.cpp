// The image window on Qt's offscreen platform: File > Load image opens it,
// the scroll bars, the mouse and the keys reach the window logic, and
// closing it releases the image and hides File > Save image.

#include <QAction>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/image/image_fixture.h"
#include "tests/qt/window_program.h"

namespace tavo {
namespace {

using namespace testing_support;

TEST(ImageWindowQt, MenuMouseKeysScrollAndClose) {
    // Image functions on, no header: 700 x 30 x 3 floats, preview bands 3,
    // 2, 1, mask band 3 taking every pixel.
    WindowProgram p(false, {{407, "1"}, {411, "0"}, {412, "700"}, {413, "30"}, {414, "3"}, {417, "3"},
                            {418, "2"}, {419, "1"}, {422, "4"}, {425, "3"}, {426, "-1"}, {427, "1000000"}});
    // A float image of 700 x 30 pixels and 3 bands without a header; band b
    // of pixel (x, y) holds x + 1000 y + b.
    RawImageLayout l;
    l.samples = 700;
    l.lines = 30;
    l.bands = 3;
    l.datatype = 4;
    const std::string path = p.program.path("wide.bil");
    {
        std::ofstream f(path, std::ios::binary);
        f << test::encode_cube(l, [](int64_t x, int64_t y, int64_t b) { return static_cast<double>(x + 1000 * y + b); });
    }
    p.open();
    State& s = *p.state;
    ASSERT_TRUE(s.image_options.flag_2D);
    ASSERT_EQ(s.image_options.HSI_width, 700);
    QAction* load = p.window->binder().action(p.window->form().Load_img);
    QAction* save = p.window->binder().action(p.window->form().Save_Img);
    ASSERT_NE(load, nullptr);
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isVisible());
    p.services.open_file = path;
    load->trigger();
    ImageWindow& view = p.window->image_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(save->isVisible());
    EXPECT_EQ(view.windowTitle(), "wide.bil");
    EXPECT_EQ(view.viewport()->width(), 600);
    EXPECT_EQ(view.preview().width(), 700);

    // Scrolled by 100: the click on window column 5 takes image column 105.
    view.horizontalScrollBar()->setValue(100);
    const TForm2& form = p.window->form().image_window();
    EXPECT_EQ(form.scroll_x, 100);
    QTest::mouseMove(view.viewport(), QPoint(5, 7));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(5, 7));
    EXPECT_EQ(s.image.area_x1, 105);
    EXPECT_EQ(s.image.area_y1, 7);
    EXPECT_DOUBLE_EQ(s.curves[1]->y[2], 105 + 7000 + 2);
    EXPECT_EQ(form.Label_xy.caption(), "x=105, y=7");
    // The right arrow key takes the next pixel's spectrum.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(s.image.area_x1, 106);
    EXPECT_DOUBLE_EQ(s.curves[1]->y[1], 106 + 7000 + 1);

    view.close();
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(s.run.flag_HSI_open);
    EXPECT_FALSE(save->isVisible());
}

// A narrow image (the demonstration image, 60 x 40) opens a window wide
// enough for the area labels, which show whole after an area average:
// "Mean 47=..., 28=..., 10=...".
TEST(ImageWindowQt, AreaLabelsOfANarrowImageShowWhole) {
    WindowProgram p(false, {{407, "1"}, {425, "75"}, {426, "-0.01"}, {427, "0.01"}});
    const std::string path = p.program.path("data/image/demo.bil");
    p.open();
    p.services.open_file = path;
    p.window->binder().action(p.window->form().Load_img)->trigger();
    ImageWindow& view = p.window->image_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const TForm2& form = p.window->form().image_window();
    const State& s = *p.state;
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(s.run.Img_left + 20, s.run.Img_top + 12));
    QTest::mouseMove(view.viewport(), QPoint(s.run.Img_left + 38, s.run.Img_top + 16));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(s.run.Img_left + 38, s.run.Img_top + 16));
    QTest::mouseMove(view.viewport(), QPoint(s.run.Img_left + 10, s.run.Img_top + 5));
    ASSERT_TRUE(p.state->run.flag_area_avg);
    for (const vcl::Label* label : {&form.Label_xy, &form.Label_RGB}) {
        ASSERT_TRUE(label->visible());
        const std::string caption = label->caption();
        EXPECT_EQ(caption.rfind(label == &form.Label_xy ? "Mean " : "Sigma ", 0), 0u) << caption;
        EXPECT_LE(label->left() + view.fontMetrics().horizontalAdvance(QString::fromStdString(caption)),
                  view.viewport()->width())
            << caption;
    }
    view.close();
}

}  // namespace
}  // namespace tavo
