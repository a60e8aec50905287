// Real screenshots of the main window on a virtual X server: after the
// default series of the shipped settings the plot area shows the curves,
// its background and its black frame; after a single inversion the plot
// shows measurement and fit and the frames show the result; the Display
// menu is reached with the keyboard and shown open over the window.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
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
    std::cout << "run time of the default series in the window: " << p.state->run.calc_time << " s\n";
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

// The popup menu that has the keyboard now, after the pending events.
QMenu* active_menu() {
    for (int i = 0; i < 50 && !qobject_cast<QMenu*>(QApplication::activePopupWidget()); ++i)
        QTest::qWait(20);
    QTest::qWait(50);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

TEST(Keyboard, AltDThenTheLettersReachADisplayItem) {
    WindowProgram p(false);
    p.open();
    TForm1& form = p.window->form();
    p.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.window.get()));
    QTest::keyClick(p.window.get(), Qt::Key_D, Qt::AltModifier);
    QMenu* display = active_menu();
    ASSERT_NE(display, nullptr) << "Alt+D opened no menu";
    EXPECT_EQ(display->objectName().toStdString(), "Display2");
    QTest::keyClick(display, Qt::Key_P);  // "&phytoplankton"
    QMenu* phytoplankton = active_menu();
    ASSERT_NE(phytoplankton, nullptr);
    EXPECT_EQ(phytoplankton->objectName().toStdString(), "Phytoplankton1");
    QTest::keyClick(phytoplankton, Qt::Key_3);  // "aP[&3]"
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(p.state->run.nr_curves, 1);
    EXPECT_EQ(p.state->session.ylabel, p.state->spectra.spec_aP[3]->ParText);
    for (int k = 1; k <= p.state->run.N_channels; k += 40)
        EXPECT_EQ(p.state->curves[1]->y[k], p.state->spectra.spec_aP[3]->y[k]) << k;
    EXPECT_FALSE(form.show_bkgrd());
    EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
}

TEST(Screenshot, DisplayMenuOpenAfterAForwardRun) {
    WindowProgram p(false);
    p.open();
    TForm1& form = p.window->form();
    p.state->batch.fl_invert = false;
    p.click_start();
    ASSERT_TRUE(p.services.errors.empty()) << p.services.errors.front();
    p.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.window.get()));
    // Display > reflectance, opened with the keyboard: Alt+D, then down to
    // "reflectance" and right into it.
    QTest::keyClick(p.window.get(), Qt::Key_D, Qt::AltModifier);
    QMenu* display = active_menu();
    ASSERT_NE(display, nullptr);
    QAction* reflectance = p.window->binder().action(*form.Display.item("Reflectance1"));
    ASSERT_TRUE(reflectance->isVisible());
    display->setActiveAction(reflectance);
    QTest::keyClick(display, Qt::Key_Right);
    QMenu* sub = active_menu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->objectName().toStdString(), "Reflectance1");
    for (int i = 0; i < 10; ++i) QTest::qWait(20);

    QScreen* screen = p.window->screen();
    const QImage shot = screen->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    shot.copy(p.window->frameGeometry().united(display->geometry()).united(sub->geometry()))
        .save(TAVO_MENU_SCREENSHOT_FILE);

    // Both menus lie on the screen, the submenu right of the menu, and each
    // shows lines of dark text on a light background.
    const QRect menu_rect = display->geometry(), sub_rect = sub->geometry();
    ASSERT_TRUE(shot.rect().contains(menu_rect));
    ASSERT_TRUE(shot.rect().contains(sub_rect));
    EXPECT_GE(sub_rect.left(), menu_rect.right() - 4);
    auto count = [&](const QRect& r, bool dark) {
        int n = 0;
        for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
            for (int x = r.left() + 2; x < r.right() - 2; ++x)
                if ((qGray(shot.pixel(x, y)) < 100) == dark) ++n;
        return n;
    };
    for (const QRect& r : {menu_rect, sub_rect}) {
        EXPECT_GT(count(r, true), 150);
        EXPECT_GT(count(r, false), r.width() * r.height() / 2);
    }
    // Every shown item of the reflectance submenu has its own row.
    int shown = 0;
    for (QAction* a : sub->actions())
        if (a->isVisible()) {
            ++shown;
            EXPECT_TRUE(sub_rect.contains(sub->actionGeometry(a).translated(sub_rect.topLeft()))) << a->text().toStdString();
        }
    EXPECT_GE(shown, 4);  // R, Rrs, R_nw and the factors of the run
    EXPECT_GE(sub_rect.height(), shown * 16);
    display->close();
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

using namespace testing_support;

// With flag_2D the menu bar offers Tools; opened without an image, the items
// that need one are shown disabled and the hook items are hidden.
TEST(Screenshot, ToolsMenuOpenWithFlag2D) {
    WindowProgram p(false, {{407, "1"}});
    p.open();
    TForm1& form = p.window->form();
    ASSERT_TRUE(p.state->image_options.flag_2D);
    p.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.window.get()));
    QAction* title = p.window->binder().action(form.tools_items.Tools1);
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->isVisible());
    QMenu* tools = title->menu();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->title().toStdString(), "&Tools");
    const QRect bar_item = p.window->menuBar()->actionGeometry(title);
    tools->popup(p.window->menuBar()->mapToGlobal(bar_item.bottomLeft()));
    for (int i = 0; i < 10; ++i) QTest::qWait(20);
    std::vector<std::string> shown, disabled;
    for (QAction* a : tools->actions()) {
        if (!a->isVisible()) continue;
        shown.push_back(a->text().toStdString());
        if (!a->isEnabled()) disabled.push_back(a->text().toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"derive bottom reflectance", "create LUT", "BSQ > BIL", "regression",
                                               "CalVal", "Subtract HSI", "average spectra", "heatmap", "statistics",
                                               "explore bands"}));
    // Without an open image the items that need one wait.
    EXPECT_EQ(disabled, (std::vector<std::string>{"BSQ > BIL", "regression", "explore bands"}));

    QScreen* screen = p.window->screen();
    const QImage shot = screen->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    const QRect menu_rect = tools->geometry();
    shot.copy(p.window->frameGeometry().united(menu_rect)).save(TAVO_TOOLS_MENU_SCREENSHOT_FILE);
    ASSERT_TRUE(shot.rect().contains(menu_rect));
    // Under the title, dark text on a light background, one row per item.
    EXPECT_GE(menu_rect.left(), p.window->menuBar()->mapToGlobal(bar_item.topLeft()).x() - 4);
    int dark = 0, light = 0;
    for (int y = menu_rect.top() + 2; y < menu_rect.bottom() - 2; ++y)
        for (int x = menu_rect.left() + 2; x < menu_rect.right() - 2; ++x)
            (qGray(shot.pixel(x, y)) < 100 ? dark : light)++;
    EXPECT_GT(dark, 150);
    EXPECT_GT(light, menu_rect.width() * menu_rect.height() / 2);
    EXPECT_GE(menu_rect.height(), static_cast<int>(shown.size()) * 16);
    for (QAction* a : tools->actions()) {
        if (a->isVisible()) {
            EXPECT_TRUE(tools->rect().contains(tools->actionGeometry(a))) << a->text().toStdString();
        }
    }
    tools->close();
    EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
}

}  // namespace
}  // namespace tavo
