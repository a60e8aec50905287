#pragma once
// The spectrum plot without a toolkit: value-to-pixel mapping, tick choice,
// y autoscaling, axis captions, curve colours, the plot memory, and the paint
// routine expressed as a list of drawing commands that a canvas only executes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"

namespace tavo {

// Platform colours in the layout 0x00BBGGRR.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clSilver = 0xC0C0C0;
// System colour of dialog backgrounds; the high byte marks a system colour,
// which the canvas replaces by the desktop's own button face.
inline constexpr TColor clBtnFace = 0xFF00000F;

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
// True when xmin < xmax and ymin < ymax, all finite: the mapping is defined.
bool plot_limits_ordered(const State& s);

// ymin and ymax from the values of slots 1..nr_curves on the channels whose
// wavelength lies in xmin..xmax, 5 % of the larger end's magnitude added on
// each side; always leaves ymin < ymax. Values that are not finite are ignored.
void autoscale_y(State& s);
// ylabel from spec_type; other types leave it unchanged.
void set_y_axis_caption(State& s);

// Pen colour of slot 1 := blue.
void Farben1(State& s);
// Pen colour of slot 1 := blue, slot 2 := red.
void Farben2(State& s);
// Pen colours of all 130 slots := blue.
void FarbenSucc(State& s);

// Shows one spectrum: it becomes slot 1 and the only curve, its caption the
// y-axis title, the title line "Calculated spectrum" or its file name; y
// autoscaled when fl_autoscale; colours by Farben1. The caller then repaints.
void Plot_Spectrum(State& s, Attr_spec S);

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

}  // namespace tavo
