// A real screenshot of the main window on a virtual X server after the
// default series of the shipped settings: the plot area must show the
// curves, its background and its black frame.

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

#include "tests/qt/window_program.h"
#include "ui/main/plot_drawing.h"

namespace tavo {
namespace {

using namespace testing_support;

TEST(Screenshot, DefaultSeriesShowsCurvesBackgroundAndFrame) {
    WindowProgram p(false);  // the shipped TAVO4.INI: 121 spectra, nothing saved
    p.open();
    p.click_start();
    for (int i = 0; i < 20; ++i) QTest::qWait(20);
    EXPECT_EQ(p.window->form().Counter.text(), "N = 121");
    std::cout << "run time of the default series in the window: " << p.state->calc_time << " s\n";
    EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();

    const QImage shot = p.window->screen()->grabWindow(p.window->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(TAVO_SCREENSHOT_FILE);

    const PlotCanvas& canvas = p.window->canvas();
    const QPoint origin = canvas.mapTo(p.window.get(), QPoint(0, 0));
    const PlotAreas areas = DefineAreas(*p.state, canvas.width(), canvas.height());
    const QRect plot(origin.x() + areas.DrawArea.left, origin.y() + areas.DrawArea.top,
                     areas.DrawArea.right - areas.DrawArea.left,
                     areas.DrawArea.bottom - areas.DrawArea.top);
    ASSERT_TRUE(shot.rect().contains(plot)) << "plot outside the screenshot";

    const QRgb blue = qRgb(0, 0, 255), background = qRgb(0xFF, 0xFF, 0xE1), black = qRgb(0, 0, 0);
    int curve = 0, cream = 0;
    for (int y = plot.top() + 1; y < plot.bottom(); ++y)
        for (int x = plot.left() + 1; x < plot.right(); ++x) {
            const QRgb c = shot.pixel(x, y) & 0xFFFFFF;
            if (c == (blue & 0xFFFFFF)) ++curve;
            if (c == (background & 0xFFFFFF)) ++cream;
        }
    const int inner = (plot.width() - 2) * (plot.height() - 2);
    EXPECT_GT(curve, 2000) << "curve pixels";
    EXPECT_GT(cream, inner / 2) << "background pixels of " << inner;
    // The one-pixel frame around the plot area. The curves of a series are
    // drawn after it; those starting left of the x range touch its border.
    int frame = 0, frame_black = 0, frame_curve = 0;
    const QRect rect_area(plot.left(), plot.top(), plot.width() + 1, plot.height() + 1);
    auto count_frame_pixel = [&](int x, int y) {
        ++frame;
        const QRgb pixel = shot.pixel(x, y) & 0xFFFFFF;
        if (pixel == (black & 0xFFFFFF)) ++frame_black;
        if (pixel == (blue & 0xFFFFFF)) ++frame_curve;
    };
    for (int x = rect_area.left(); x <= rect_area.right(); ++x) {
        count_frame_pixel(x, rect_area.top());
        count_frame_pixel(x, rect_area.bottom());
    }
    for (int y = rect_area.top() + 1; y < rect_area.bottom(); ++y) {
        count_frame_pixel(rect_area.left(), y);
        count_frame_pixel(rect_area.right(), y);
    }
    EXPECT_EQ(frame_black + frame_curve, frame);
    EXPECT_GT(frame_black, frame * 9 / 10);
}

}  // namespace
}  // namespace tavo
