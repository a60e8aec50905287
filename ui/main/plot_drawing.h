#pragma once
// The spectrum plot as the window draws it, without a toolkit: value-to-pixel
// mapping, tick choice, and the paint routine expressed as a list of drawing
// commands that a canvas only executes. The plot memory, the y range and the
// captions are the engine's (core/plot.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/plot.h"
#include "core/state.h"

namespace tavo {

// Fixed margins of the plot inside the window's client area (pixels).
inline constexpr int plot_left = 400;           // column of xmin
inline constexpr int plot_right_margin = 16;    // columns right of xmax
inline constexpr int plot_top = 48;             // row of ymax
inline constexpr int plot_bottom_margin = 224;  // rows below ymin

// Ticks of one axis: the values first, first + step, ... (count of them).
struct AxisTicks {
    double first = 0;
    double step = 1;
    int count = 1;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// A rectangle in window pixels; right and bottom are exclusive as a canvas fills them.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const PixelRect&) const = default;
};

// The three rectangles of the plot: plot area, its frame, whole client area.
struct PlotAreas {
    PixelRect DrawArea;
    PixelRect RectArea;
    PixelRect ClearArea;
};

// Width and height in pixels of a text in the normal or bold font.
struct TextExtent {
    int width = 0;
    int height = 0;
};
// Measures a text as the canvas would draw it (bold = true for the axis titles).
using TextMeasure = std::function<TextExtent(const std::string& text, bool bold)>;

enum class DrawKind {
    fill_rect,   // rect filled with brush
    frame_rect,  // one-pixel frame around rect in brush colour
    line,        // points[0] to points[1] with pen
    polyline,    // points[0], points[1], ... joined with pen
    ellipse,     // ellipse in the box rect, outline pen, filled with brush
    text,        // text with its top-left corner at points[0]
};

// One step of the paint routine, with the pen and brush it is drawn with.
struct DrawCommand {
    DrawKind kind = DrawKind::line;
    PixelRect rect;
    std::vector<PixelPoint> points;
    std::string text;
    bool bold = false;
    TColor pen = clBlack;
    TColor brush = clBtnFace;
    bool brush_clear = false;  // transparent brush: text without background
    bool operator==(const DrawCommand&) const = default;
};

// Everything one call of the paint routine draws, in drawing order.
struct PlotScene {
    // True when the window is cleared first; the first such paint also
    // removes the start-up picture and makes the plot the paint handler.
    bool full_redraw = false;
    // True when the axis limits are not ordered and finite: nothing but the
    // background is drawn until they are.
    bool skipped = false;
    std::vector<DrawCommand> commands;
};

// Pixel column of x (nm) in a client area of the given width: x clamped to
// xmin..xmax, 400 at xmin, width - 16 at xmax, ties to even; NaN counts as xmin.
// Result clamped to 0..65535; 400 when xmax <= xmin.
uint16_t x_to_pixel(const State& s, double x, int width);
// Pixel row of y in a client area of the given height: y clamped to ymin..ymax,
// 48 at ymax, height - 224 at ymin, ties to even; NaN counts as ymin.
// Result clamped to 0..65535; 48 when ymax <= ymin.
uint16_t y_to_pixel(const State& s, double y, int height);
// Upper bound of the tick count of one axis.
inline constexpr int max_ticks = 1000;
// Tick values for an axis from a to b: step 1, 2 or 5 times a power of ten near
// (b - a) / 3, first the smallest multiple of step not below a, count >= 1
// (counting stops where a value no longer grows, and at max_ticks).
AxisTicks axis_ticks(double a, double b);
// The labels of the ticks t: each value with `digits` significant digits, or
// with as many more as it takes for neighbouring labels to differ (a nearly
// constant spectrum gives "0.960, 0.980, 1.00, 1.02", not "1.0, 1.0").
std::vector<std::string> tick_labels(const AxisTicks& t, uint8_t digits);
// The rectangles of the plot for a client area of width x height pixels.
PlotAreas DefineAreas(const State& s, int width, int height);
// Grid, ticks, tick labels and title of the x axis.
std::vector<DrawCommand> XGrid(const State& s, int width, int height, const TextMeasure& measure);
// Grid, ticks, tick labels of the y axis, its title and the title line.
std::vector<DrawCommand> YGrid(const State& s, int width, int height, const TextMeasure& measure);
// The legend of the two captions when exactly two curves are shown; else empty.
std::vector<DrawCommand> Legende(const State& s, int width);
// The polyline of slot nr (1..130) over the channels inside xmin..xmax;
// empty for a slot number outside 1..130.
DrawCommand Zeichne_Kurve(const State& s, int nr, int width, int height);
// One circle per channel inside xmin..xmax on the curve of slot nr.
std::vector<DrawCommand> Zeichne_Punkte(const State& s, int nr, int width, int height);
// True when dots are drawn: fl_dots and N_channels < dotMaxN.
bool dots_shown(const State& s);
// The paint routine: background, axes and legend when flag_clear_plot, then
// the curves of slots 1..nr_curves (with dots when shown), then the frame.
PlotScene Zeichne(const State& s, int width, int height, const TextMeasure& measure);
// The smallest rectangle that holds a and b; an empty one (right <= left) adds nothing.
PixelRect united(const PixelRect& a, const PixelRect& b);
// The pixels a command can touch, with one pixel to spare on each side.
PixelRect command_bounds(const DrawCommand& c, const TextMeasure& measure);
// Where a canvas that shows the paint before must change to show the paint
// after, both of the whole plot in one client area: the bounds of each
// command that differs from the one at its place in the other paint, and of
// those that one paint has beyond the other's end. Every other pixel is drawn
// by the same commands in the same order in both. Empty (right <= left) when
// the two paints are the same.
PixelRect changed_area(const PlotScene& before, const PlotScene& after, const TextMeasure& measure);

}  // namespace tavo
