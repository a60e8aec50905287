// The image window on Qt's offscreen platform: File > Load image opens it,
// the scroll bars, the mouse and the keys reach the window logic, closing
// it releases the image and hides File > Save image, and the Pause key and
// File > Exit reach an image run at once.

#include <QAction>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/image/image_fixture.h"
#include "tests/qt/window_program.h"
#include "tests/ui/run_support.h"

namespace tavo {
namespace {

using namespace testing_support;

// Image functions on, no header: 700 x 30 x 3 floats, preview bands 3, 2,
// 1, mask band 3 taking every pixel.
const std::map<int, std::string> wide_image_settings = {
    {407, "1"}, {411, "0"}, {412, "700"}, {413, "30"}, {414, "3"},  {417, "3"},
    {418, "2"}, {419, "1"}, {422, "4"},   {425, "3"},  {426, "-1"}, {427, "1000000"}};

// Writes wide.bil into the program directory and returns its path: a float
// image of 700 x 30 pixels and 3 bands without a header; band b of pixel
// (x, y) holds x + 1000 y + b.
std::string write_wide_image(WindowProgram& p) {
    RawImageLayout l;
    l.samples = 700;
    l.lines = 30;
    l.bands = 3;
    l.datatype = 4;
    const std::string path = p.program.path("wide.bil");
    std::ofstream f(path, std::ios::binary);
    f << test::encode_cube(l, [](int64_t x, int64_t y, int64_t b) { return static_cast<double>(x + 1000 * y + b); });
    return path;
}

TEST(ImageWindowQt, MenuMouseKeysScrollAndClose) {
    WindowProgram p(false, wide_image_settings);
    const std::string path = write_wide_image(p);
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


// The band exploration's scroll bar and ">" are widgets of the binder: their
// geometry (in the scrolled content), visibility and enabling follow the
// controls, and the user's input on them reaches the form through the
// window, as it reaches the preview around them.
TEST(ImageWindowQt, BandControlsFollowTheirControlsAndTakeTheUsersInput) {
    WindowProgram p(false, wide_image_settings);
    p.services.open_file = write_wide_image(p);
    p.open();
    p.window->binder().action(p.window->form().Load_img)->trigger();
    ImageWindow& view = p.window->image_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TForm2& form = p.window->form().image_window();
    State& s = *p.state;
    auto* bar = view.findChild<QScrollBar*>("ScrollBar_Bands");
    auto* button = view.findChild<QPushButton*>("Button_ScrollBands");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(button->isVisible());

    form.explore_bands();
    view.horizontalScrollBar()->setValue(100);
    ASSERT_EQ(form.scroll_x, 100);
    EXPECT_EQ(bar->minimum(), form.ScrollBar_Bands.min);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), form.ScrollBar_Bands.position);
    EXPECT_EQ(button->text(), ">");
    struct Case {
        vcl::Control& control;
        QWidget* widget;
    };
    for (const Case& c : {Case{form.ScrollBar_Bands, bar}, Case{form.Button_ScrollBands, button}}) {
        SCOPED_TRACE(c.control.name());
        // Where the viewport shows the control: its content position less the scroll position.
        const auto shown_at = [&] { return QRect(c.widget->mapTo(view.viewport(), QPoint(0, 0)), c.widget->size()); };
        const vcl::Bounds b = c.control.bounds();
        EXPECT_TRUE(c.widget->isVisible());
        EXPECT_EQ(shown_at(), QRect(b.left - 100, b.top, b.width, b.height));
        c.control.set_bounds({b.left + 7, b.top - 3, b.width + 5, b.height});
        EXPECT_EQ(shown_at(), QRect(b.left + 7 - 100, b.top - 3, b.width + 5, b.height));
        view.horizontalScrollBar()->setValue(0);
        EXPECT_EQ(shown_at(), QRect(b.left + 7, b.top - 3, b.width + 5, b.height));
        view.horizontalScrollBar()->setValue(100);
        c.control.set_enabled(false);
        EXPECT_FALSE(c.widget->isEnabled());
        c.control.set_enabled(true);
        EXPECT_TRUE(c.widget->isEnabled());
        c.control.set_visible(false);
        EXPECT_FALSE(c.widget->isVisible());
        c.control.set_visible(true);
        c.control.set_bounds(b);
    }

    // A click on the bar's right arrow, sent to the window, moves the preview one band on.
    ASSERT_LT(form.ScrollBar_Bands.position, form.ScrollBar_Bands.max);
    const int band = s.image_options.band_B;
    ASSERT_EQ(form.ScrollBar_Bands.position, band);
    const QPoint arrow = bar->mapTo(&view, QPoint(bar->width() - 4, bar->height() / 2));
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, arrow);
    EXPECT_EQ(s.image_options.band_B, band + 1);
    EXPECT_EQ(form.ScrollBar_Bands.position, band + 1);
    EXPECT_EQ(bar->value(), band + 1);
    EXPECT_EQ(form.Label_Scroll_BB.caption(), std::to_string(band + 1));

    // The preview beside the controls still takes the mouse: window column 5 is image column 105.
    const QPoint pixel = view.viewport()->mapTo(&view, QPoint(5, s.run.Img_top + 7));
    QTest::mouseMove(view.windowHandle(), pixel);
    EXPECT_EQ(form.Label_xy.caption(), "x=105, y=7");
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, pixel);
    EXPECT_EQ(s.image.area_x1, 105);
    EXPECT_EQ(s.image.area_y1, 7);
    view.close();
}

// The pixels of a result of the demonstration image (60 x 40 pixels, BIL,
// its last layer the iterations) that hold a fit.
int fitted_pixels(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string cube((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t layers = cube.size() / (60 * 40 * 4);
    if (layers < 2 || cube.size() != layers * 60 * 40 * 4) return -1;
    int fitted = 0;
    for (std::size_t y = 0; y < 40; ++y)
        for (std::size_t x = 0; x < 60; ++x) {
            float iterations = 0;
            std::memcpy(&iterations, cube.data() + 4 * ((y * layers + layers - 1) * 60 + x), 4);
            if (iterations != 0) ++fitted;
        }
    return fitted;
}

// The user's Pause key (posted as the keyboard posts it) and File > Exit
// during an image run of the whole demonstration image: the window's
// thread handles them while the run's fits go on; the run asks and stops
// at once; after Exit the window closes when the run has ended, and
// nothing of the run is left to reach the destroyed window.
TEST(ImageWindowQt, PauseAndExitDuringAnImageRunStopItAtOnce) {
    enum class Action { pause, exit };
    for (const int threads : {1, 4})
        for (const Action action : {Action::pause, Action::exit}) {
            SCOPED_TRACE(std::to_string(threads) + (action == Action::pause ? " threads, Pause" : " threads, Exit"));
            WindowProgram p(false, {{407, "1"}, {425, "75"}, {426, "-0.01"}, {427, "0.01"}});
            p.open();
            p.services.open_file = p.program.path("data/image/demo.bil");
            p.window->binder().action(p.window->form().Load_img)->trigger();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window->image_window()));
            const State& s = *p.state;
            ASSERT_TRUE(s.batch.fl_invert);  // "invert image": 60 x 40 pixels
            p.services.save_file = p.program.path("stopped.fit");
            p.services.answers = {true};  // "Abort inversion?"
            // The user acts once the first inverted pixels are shown (grey
            // marks on the coloured preview).
            const TForm2& image = p.window->form().image_window();
            bool acted = false;
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                if (acted || !p.window->form().busy()) return;
                bool marked = false;
                for (int x = 0; x < 60 && !marked; ++x) {
                    const uint32_t c = image.TheGraphic.at(x, 0);
                    marked = (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF);
                }
                if (!marked) return;
                acted = true;
                if (action == Action::pause) post_key(&p.window->canvas(), Qt::Key_Pause);
                else p.window->form().Beenden1Click();
            });
            user.start(2);
            {
                const ImageThreads thread_count(threads);
                p.click_start();
            }
            user.stop();
            EXPECT_TRUE(acted);
            EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
            EXPECT_EQ(p.services.questions, std::vector<std::string>{"Abort inversion?"});
            const int fitted = fitted_pixels(p.program.path("stopped.fit"));
            EXPECT_GT(fitted, 0);
            EXPECT_LT(fitted, 60 * 40 / 2);
            EXPECT_FALSE(p.window->form().busy());
            if (action == Action::exit) {
                EXPECT_FALSE(p.window->isVisible());
                EXPECT_FALSE(s.run.flag_HSI_open);
            } else {
                EXPECT_TRUE(p.window->isVisible());
                EXPECT_TRUE(p.window->binder().widget(p.window->form().StartButton)->isEnabled());
            }
            p.window.reset();
        }
}

}  // namespace
}  // namespace tavo
