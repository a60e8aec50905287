// Real screenshots of the main window on a virtual X server: after the
// default series of the shipped settings the plot area shows the curves,
// its background and its black frame; after a single inversion the plot
// shows measurement and fit and the frames show the result.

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

// The plot's draw area in window coordinates.
QRect plot_area(WindowProgram& p) {
    const PlotCanvas& canvas = p.window->canvas();
    const QPoint origin = canvas.mapTo(p.window.get(), QPoint(0, 0));
    const PlotAreas areas = DefineAreas(*p.state, canvas.width(), canvas.height());
    return QRect(origin.x() + areas.DrawArea.left, origin.y() + areas.DrawArea.top,
                 areas.DrawArea.right - areas.DrawArea.left, areas.DrawArea.bottom - areas.DrawArea.top);
}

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

    const QRect plot = plot_area(p);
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

// The rectangle of a bound control in window coordinates.
QRect window_rect(WindowProgram& p, const vcl::Control& control) {
    QWidget* w = p.window->binder().widget(control);
    return QRect(w->mapTo(p.window.get(), QPoint(0, 0)), w->size());
}

TEST(Screenshot, SingleInversionShowsMeasurementFitAndTheFilledFrames) {
    WindowProgram p(false);
    p.open();
    TForm1& form = p.window->form();
    p.load_measurement(p.program.path("data/meas/Rrs_demo.txt"));
    p.click_start();
    for (int i = 0; i < 20; ++i) QTest::qWait(20);
    ASSERT_TRUE(p.services.errors.empty()) << p.services.errors.front();

    const QImage shot = p.window->screen()->grabWindow(p.window->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(TAVO_SCREENSHOT_FILE);

    // Measurement in blue, fit in red inside the plot area.
    const QRect plot = plot_area(p);
    int blue = 0, red = 0;
    for (int y = plot.top() + 1; y < plot.bottom(); ++y)
        for (int x = plot.left() + 1; x < plot.right(); ++x) {
            const QRgb c = shot.pixel(x, y) & 0xFFFFFF;
            if (c == (qRgb(0, 0, 255) & 0xFFFFFF)) ++blue;
            if (c == (qRgb(255, 0, 0) & 0xFFFFFF)) ++red;
        }
    EXPECT_GT(blue, 100) << "measurement pixels";
    EXPECT_GT(red, 300) << "fit pixels";

    // The frames are filled: dark text in the result edits and the value
    // edits; the frames lie inside the client area and apart from the plot
    // and from each other.
    auto dark_pixels = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 100) ++n;
        return n;
    };
    EXPECT_GT(dark_pixels(window_rect(p, form.Frame_Res1.Iterations).adjusted(2, 2, -2, -2)), 5);
    EXPECT_GT(dark_pixels(window_rect(p, *form.Frame_r1.edit(p_C0)).adjusted(2, 2, -2, -2)), 5);
    const PlotCanvas& canvas = p.window->canvas();
    const QRect client(canvas.mapTo(p.window.get(), QPoint(0, 0)), canvas.size());
    for (const vcl::Control* c : std::initializer_list<const vcl::Control*>{
             &form.Frame_r1, &form.Frame_Batch1, &form.Frame_Res1, &form.CheckFresnel,
             &form.CheckSurface, &form.StartButton}) {
        const QRect r = window_rect(p, *c);
        EXPECT_TRUE(client.contains(r)) << c->name();
        EXPECT_FALSE(r.intersects(plot)) << c->name();
    }
    // The type check boxes end left of the batch frame's run boxes.
    for (const vcl::CheckBox* box : {&form.CheckSurface, &form.CheckFresnel, &form.CheckAbove})
        EXPECT_LT(window_rect(p, *box).right(), window_rect(p, *form.Frame_Batch1.CheckInvert).left())
            << box->name();
}

}  // namespace
}  // namespace tavo
