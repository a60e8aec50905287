// The plot canvas: its retained image follows the palette of the widget.

#include "ui/qt/plot_canvas.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace tavo {
namespace {

DrawCommand filled(PixelRect rect, TColor brush) {
    DrawCommand c;
    c.kind = DrawKind::fill_rect;
    c.rect = rect;
    c.brush = brush;
    return c;
}

// A paint of the whole 60 x 40 plot: the background in the dialogs'
// system colour, and a red box on it.
PlotScene whole_plot() {
    PlotScene scene;
    scene.full_redraw = true;
    scene.commands = {filled({0, 0, 60, 40}, clBtnFace), filled({10, 10, 20, 20}, clRed)};
    return scene;
}

// A blue box added over the plot, as a series adds its curves.
const DrawCommand added_box = filled({30, 10, 40, 20}, clBlue);

void set_window_colour(QWidget& w, const QColor& colour) {
    QPalette p = w.palette();
    p.setColor(QPalette::Window, colour);
    w.setPalette(p);
}

QColor pixel(QWidget& w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

TEST(PlotCanvasPalette, NewPaletteRepaintsTheWholePlotInItsColours) {
    PlotCanvas canvas;
    canvas.setFixedSize(60, 40);
    set_window_colour(canvas, QColor(10, 20, 30));
    canvas.show();
    QApplication::processEvents();
    canvas.execute(whole_plot());
    PlotScene added;
    added.commands = {added_box};
    canvas.execute(added);
    ASSERT_EQ(pixel(canvas, 2, 2), QColor(10, 20, 30));

    set_window_colour(canvas, QColor(200, 100, 50));
    EXPECT_EQ(pixel(canvas, 2, 2), QColor(200, 100, 50));
    EXPECT_EQ(pixel(canvas, 59, 39), QColor(200, 100, 50));
    EXPECT_EQ(pixel(canvas, 15, 15), QColor(255, 0, 0));
    EXPECT_EQ(pixel(canvas, 35, 15), QColor(0, 0, 255));

    // The paint routine run again draws what is shown, and leaves the new colours.
    PlotScene again = whole_plot();
    again.commands.push_back(added_box);
    canvas.execute(again);
    EXPECT_EQ(pixel(canvas, 2, 2), QColor(200, 100, 50));
    EXPECT_EQ(pixel(canvas, 35, 15), QColor(0, 0, 255));
}

}  // namespace
}  // namespace tavo
