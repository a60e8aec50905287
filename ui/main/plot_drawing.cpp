/*
 * Turns the stored curves and display limits into a list of drawing commands, without touching a
 * canvas. Zeichne directs the work: on a full redraw it lays down background, grids, labels and
 * legend, then in any case the curves with their dots, and finally the frame. Data positions pass
 * through x_to_pixel and y_to_pixel, so curves, ticks and plot areas share one mapping that clamps
 * to the limits. Text is placed with the extents that the caller's TextMeasure returns.
 * Separately, changed_area compares two finished scenes to find the rectangle in which they
 * differ.
 */
#include "ui/main/plot_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/number_format.h"
#include "core/rounding.h"

namespace tavo {

namespace {

// A whole-numbered double as a 16-bit unsigned pixel coordinate; values
// outside the type's range (windows narrower than the fixed margins) stop at
// its ends.
uint16_t to_pixel(double whole) {
    // Written as a negated comparison so that NaN also ends here; casting it to an integer would
    // be undefined.
    if (!(whole > 0)) return 0;
    if (whole > 65535) return 65535;
    return static_cast<uint16_t>(whole);
}

// v clamped to lo..hi, with NaN taken as lo so that it never reaches a cast.
double clamp_value(double v, double lo, double hi) {
    // Comparisons with NaN are false, so std::max and std::min would hand it through unchanged
    // without this test.
    if (std::isnan(v)) return lo;
    return std::min(std::max(v, lo), hi);
}

DrawCommand line(int x1, int y1, int x2, int y2, TColor pen, TColor brush) {
    DrawCommand c;
    c.kind = DrawKind::line;
    c.points = {{x1, y1}, {x2, y2}};
    c.pen = pen;
    c.brush = brush;
    return c;
}

DrawCommand text(const std::string& t, int x, int y, bool bold, TColor brush) {
    DrawCommand c;
    c.kind = DrawKind::text;
    c.points = {{x, y}};
    c.text = t;
    c.bold = bold;
    c.brush = brush;
    return c;
}

DrawCommand fill(const PixelRect& r, TColor brush) {
    DrawCommand c;
    c.kind = DrawKind::fill_rect;
    c.rect = r;
    c.brush = brush;
    return c;
}

// The grid lines of one axis with ticks t: with the sub-grid, six lines per
// tick interval (one interval beyond each end) in grid_pen and then the lines
// at the ticks in black; without it, the lines at the ticks in grid_pen.
// line_at(value, pen) gives the line across the plot at an axis value.
template <class LineAt>
void grid_lines(const State& s, const AxisTicks& t, TColor grid_pen, LineAt line_at,
                std::vector<DrawCommand>& out) {
    TColor pen = grid_pen;
    if (s.display.fl_subgrid) {
        // Starting at -1 and ending at count fills the partial intervals before the first and
        // after the last tick; four ticks give 6 * 6 = 36 lines. Those beyond the limits are
        // clamped to the border by the callers' mapping. Dividing by 6.0 keeps the fraction, which
        // an integer division would lose.
        for (int i = -1; i <= t.count; ++i)
            for (int j = 0; j <= 5; ++j)
                out.push_back(line_at(t.first + (i + j / 6.0) * t.step, pen));
        pen = clBlack;
    }
    // Drawn after the sub-grid, because its lines with j = 0 fall on the ticks and would otherwise
    // cover the black ones.
    for (int i = 0; i < t.count; ++i) out.push_back(line_at(t.first + i * t.step, pen));
}

}  // namespace

uint16_t x_to_pixel(const State& s, double x, int width) {
    // Equal limits would divide by zero below; reversed or NaN limits are caught by the same test.
    if (!(s.display.xmax > s.display.xmin)) return plot_left;
    x = clamp_value(x, s.display.xmin, s.display.xmax);
    // xmin lands on plot_left and xmax on width - plot_right_margin. With limits 400 and 800, x =
    // 500 lies a quarter of the way between them.
    return to_pixel(plot_left + round_half_even((x - s.display.xmin) / (s.display.xmax - s.display.xmin) *
                                                (width - plot_left - plot_right_margin)));
}

// Pixel rows grow downwards, so the distance is taken from ymax: ymax lands on plot_top and ymin
// on height - plot_bottom_margin.
uint16_t y_to_pixel(const State& s, double y, int height) {
    if (!(s.display.ymax > s.display.ymin)) return plot_top;
    y = clamp_value(y, s.display.ymin, s.display.ymax);
    return to_pixel(plot_top + round_half_even((s.display.ymax - y) / (s.display.ymax - s.display.ymin) *
                                               (height - plot_top - plot_bottom_margin)));
}

// Picks a step of 1, 2 or 5 times a power of ten from a third of the range, then counts the
// multiples of it within a..b. For 350..950 the third is 200; with an exponent of 2, m is 2 and
// the step 200. The first multiple is moved from 200 up to 400, and the ticks are 400, 600 and
// 800.
AxisTicks axis_ticks(double a, double b) {
    AxisTicks t;
    const double c = (b - a) / 3;
    const int32_t e = order_of_magnitude(c);
    const double power = std::pow(10.0, e);
    const double m = c / power;
    if (m >= 5)
        t.step = 5 * power;
    else if (m >= 2)
        t.step = 2 * power;
    else
        t.step = 1 * power;
    // A range whose third is not finite or underflows has no usable step.
    if (!std::isfinite(t.step) || t.step <= 0) {
        // One tick at a, with a harmless step of 1, gives the callers finite spacing to work with.
        t.first = a;
        t.step = 1;
        t.count = 1;
        return t;
    }
    // trunc rounds towards zero. For a = 350 and step 200 it gives 200, below the range, so one
    // step is added; for a = -350 it gives -200, which is already inside.
    t.first = std::trunc(a / t.step) * t.step;
    if (a > t.first) t.first = t.first + t.step;
    // Each value is computed from first rather than accumulated, so that the
    // last tick is not lost to a sum of rounding errors. Counting stops where
    // adding the step no longer changes the value (limits far larger than
    // their distance), which would otherwise never end.
    int count = 0;
    // Minus infinity lets the first finite value pass the test for growth.
    double previous = -std::numeric_limits<double>::infinity();
    while (count < max_ticks) {
        const double v = t.first + count * t.step;
        // The negated comparisons also stop the count at NaN.
        if (!(v <= b) || !(v > previous)) break;
        previous = v;
        ++count;
    }
    // At least one tick is reported even when no multiple of the step lies in the range.
    t.count = std::max(count, 1);
    return t;
}

PlotAreas DefineAreas(const State& s, int width, int height) {
    PlotAreas a;
    // Top comes from ymax and bottom from ymin, as rows count downwards.
    a.DrawArea = {x_to_pixel(s, s.display.xmin, width), y_to_pixel(s, s.display.ymax, height),
                  x_to_pixel(s, s.display.xmax, width), y_to_pixel(s, s.display.ymin, height)};
    a.RectArea = a.DrawArea;
    // Right and bottom are exclusive, so one more pixel lets the frame take in the column of xmax
    // and the row of ymin.
    a.RectArea.right += 1;
    a.RectArea.bottom += 1;
    a.ClearArea = {0, 0, width, height};
    return a;
}

std::vector<std::string> tick_labels(const AxisTicks& t, uint8_t digits) {
    // Beyond 17 digits a double has nothing more to tell.
    constexpr uint8_t most_digits = 17;
    std::vector<std::string> labels(static_cast<std::size_t>(std::max(t.count, 0)));
    // All labels gain digits together until neighbours differ. Ticks 1.001, 1.002 and 1.003 all
    // round to 1.00 with three digits and become distinct with four.
    for (uint8_t d = digits;; ++d) {
        for (int i = 0; i < t.count; ++i)
            labels[static_cast<std::size_t>(i)] = format_significant(t.first + i * t.step, d);
        // Comparing neighbours is enough, because ticks rise and equal labels therefore stand side
        // by side.
        const bool distinct = std::adjacent_find(labels.begin(), labels.end()) == labels.end();
        // At the digit limit the labels are returned even if some still coincide, which ends the
        // loop.
        if (distinct || d >= most_digits) return labels;
    }
}

std::vector<DrawCommand> XGrid(const State& s, int width, int height, const TextMeasure& measure) {
    std::vector<DrawCommand> out;
    const AxisTicks t = axis_ticks(s.display.xmin, s.display.xmax);
    const int bottom = y_to_pixel(s, s.display.ymin, height);
    const int top = y_to_pixel(s, s.display.ymax, height);
    // The grid goes first so that tick marks and labels lie on top of it.
    if (s.display.fl_grid)
        grid_lines(
            s, t, clBtnFace,
            [&](double x, TColor pen) {
                const int px = x_to_pixel(s, x, width);
                return line(px, bottom, px, top, pen, clBtnFace);
            },
            out);
    const std::vector<std::string> labels = tick_labels(t, 3);
    for (int i = 0; i < t.count; ++i) {
        const double v = t.first + i * t.step;
        const int px = x_to_pixel(s, v, width);
        out.push_back(line(px, bottom, px, bottom + 8, clBlack, clBtnFace));
        const std::string& label = labels[static_cast<std::size_t>(i)];
        const TextExtent e = measure(label, false);
        // Centred under the tick: at px = 300 a label 25 pixels wide starts at 300 - 12 = 288.
        out.push_back(text(label, px - e.width / 2, bottom + e.height, false, clBtnFace));
    }
    // Measured bold because it is drawn bold; the normal width would put the centring off.
    const TextExtent e = measure(s.session.xlabel, true);
    out.push_back(text(s.session.xlabel, x_to_pixel(s, (s.display.xmin + s.display.xmax) * 0.5, width) - e.width / 2,
                       bottom + 20 + e.height, true, clBtnFace));
    return out;
}

std::vector<DrawCommand> YGrid(const State& s, int width, int height, const TextMeasure& measure) {
    std::vector<DrawCommand> out;
    const AxisTicks t = axis_ticks(s.display.ymin, s.display.ymax);
    const int left = x_to_pixel(s, s.display.xmin, width);
    const int right = x_to_pixel(s, s.display.xmax, width);
    // Pen changes take effect for the lines after them; the brush stays the
    // button face throughout (it only shows behind text).
    if (s.display.fl_grid)
        grid_lines(
            s, t, clSilver,
            [&](double y, TColor pen) {
                const int py = y_to_pixel(s, y, height);
                return line(left, py, right, py, pen, clBtnFace);
            },
            out);
    const std::vector<std::string> labels = tick_labels(t, 2);
    for (int i = 0; i < t.count; ++i) {
        const double v = t.first + i * t.step;
        const int py = y_to_pixel(s, v, height);
        // The mark extends 6 pixels left of the axis, and the label ends 4 pixels before it.
        out.push_back(line(left - 6, py, left, py, clBlack, clBtnFace));
        const std::string& label = labels[static_cast<std::size_t>(i)];
        const TextExtent e = measure(label, false);
        // Right-aligned, so that labels of different widths end in one column: with left = 60 and
        // a width of 18 the text starts at 32.
        out.push_back(text(label, left - 10 - e.width, py - e.height / 2, false, clBtnFace));
    }
    const int top = y_to_pixel(s, s.display.ymax, height);
    const TextExtent ey = measure(s.session.ylabel, true);
    out.push_back(text(s.session.ylabel, left - 40, top - ey.height - 6, true, clBtnFace));
    const TextExtent et = measure(s.session.plot_title, false);
    // Subtracting the measured width makes the title end at the right border of the plot.
    out.push_back(text(s.session.plot_title, right - et.width, top - et.height - 6, false, clBtnFace));
    return out;
}

std::vector<DrawCommand> Legende(const State& s, int width) {
    std::vector<DrawCommand> out;
    // The legend exists for exactly two curves; any other number returns an empty list.
    if (s.run.nr_curves != 2) return out;
    out.push_back(line(width - 166, 80, width - 106, 80, s.run.curve_colors[1], clBtnFace));
    out.push_back(line(width - 166, 96, width - 106, 96, s.run.curve_colors[2], clBtnFace));
    for (int nr = 1; nr <= 2; ++nr) {
        // Each text starts 6 pixels above its sample line, at rows 80 and 96, and 10 pixels to the
        // right of its end.
        const int top = nr == 1 ? 74 : 90;
        DrawCommand c = text(s.curves[nr]->ParText, width - 96, top, false, clBtnFace);
        c.brush_clear = true;
        out.push_back(std::move(c));
    }
    return out;
}

DrawCommand Zeichne_Kurve(const State& s, int nr, int width, int height) {
    DrawCommand c;
    c.kind = DrawKind::polyline;
    // An invalid number gives a polyline without points, for which command_bounds returns an empty
    // rectangle.
    if (nr < 1 || nr > max_curves) return c;
    c.pen = s.run.curve_colors[nr];
    const spektrum& lambda = s.spectra.spec_lambda->y;
    const spektrum& y = s.curves[nr]->y;
    // The curve starts at the first channel even when it lies outside the x
    // range: the clamping of the mapping puts it on the border.
    const int N = channels_in_use(s);
    // Room for at least one point, since the first channel is added even when N is 0.
    c.points.reserve(static_cast<std::size_t>(std::max(N, 1)));
    c.points.push_back({x_to_pixel(s, lambda[1], width), y_to_pixel(s, y[1], height)});
    // Later channels are left out when their wavelength is not shown. A first channel left of the
    // range thus joins the border to the first shown point with a straight line.
    for (int i = 2; i <= N; ++i)
        if (wavelength_shown(s, lambda[i]))
            c.points.push_back({x_to_pixel(s, lambda[i], width), y_to_pixel(s, y[i], height)});
    return c;
}

std::vector<DrawCommand> Zeichne_Punkte(const State& s, int nr, int width, int height) {
    std::vector<DrawCommand> out;
    if (nr < 1 || nr > max_curves) return out;
    const spektrum& lambda = s.spectra.spec_lambda->y;
    const spektrum& y = s.curves[nr]->y;
    const int N = channels_in_use(s);
    for (int i = 1; i <= N; ++i) {
        // Unlike the curve, the dots test the first channel too, so none is drawn on the border
        // for a channel that is not shown.
        if (!wavelength_shown(s, lambda[i])) continue;
        const int px = x_to_pixel(s, lambda[i], width);
        const int py = y_to_pixel(s, y[i], height);
        DrawCommand c;
        c.kind = DrawKind::ellipse;
        // A square around the point: dotsize 3 at px = 100 spans 97 to 103.
        c.rect = {px - s.display.dotsize, py - s.display.dotsize, px + s.display.dotsize, py + s.display.dotsize};
        c.pen = s.run.curve_colors[nr];
        c.brush = s.display.color_bk;
        out.push_back(std::move(c));
    }
    return out;
}

// The comparison is strict: with dotMaxN = 100, 99 channels show dots and 100 do not.
bool dots_shown(const State& s) { return s.display.fl_dots && s.run.N_channels < s.display.dotMaxN; }

// The order of the commands is the painting order, so later ones cover earlier ones. The state is
// const here, and flag_clear_plot stays as it was found.
PlotScene Zeichne(const State& s, int width, int height, const TextMeasure& measure) {
    PlotScene scene;
    scene.full_redraw = s.run.flag_clear_plot;
    const PlotAreas areas = DefineAreas(s, width, height);
    if (!plot_limits_ordered(s)) {
        // Limits equal, upside down or not finite give no mapping: the window
        // shows its background until the limits are set right.
        scene.skipped = true;
        // Without the flag a skipped scene holds no commands at all.
        if (s.run.flag_clear_plot) scene.commands.push_back(fill(areas.ClearArea, clBtnFace));
        return scene;
    }
    auto append = [&scene](std::vector<DrawCommand>&& more) {
        for (DrawCommand& c : more) scene.commands.push_back(std::move(c));
    };
    // When the flag is off, the scene holds just curves and dots, to be added to what is already
    // on the canvas.
    if (s.run.flag_clear_plot) {
        scene.commands.push_back(fill(areas.ClearArea, clBtnFace));
        scene.commands.push_back(fill(areas.DrawArea, s.display.color_bk));
        append(XGrid(s, width, height, measure));
        append(YGrid(s, width, height, measure));
        if (s.session.flag_legend) append(Legende(s, width));
    }
    const bool dots = dots_shown(s);
    // Each curve is followed by its own dots, so a higher-numbered curve lies over the dots of a
    // lower one.
    for (int nr = 1; nr <= curves_in_use(s); ++nr) {
        scene.commands.push_back(Zeichne_Kurve(s, nr, width, height));
        if (dots) append(Zeichne_Punkte(s, nr, width, height));
    }
    // The frame comes last because values outside the limits are clamped onto the border and would
    // otherwise paint over it.
    if (s.run.flag_clear_plot) {
        DrawCommand frame;
        frame.kind = DrawKind::frame_rect;
        frame.rect = areas.RectArea;
        frame.brush = clBlack;
        scene.commands.push_back(std::move(frame));
    }
    return scene;
}

PixelRect united(const PixelRect& a, const PixelRect& b) {
    // An empty rectangle adds nothing, so a union can start from a default one. Only the width is
    // tested; command_bounds returns {} when either dimension is empty.
    if (b.right <= b.left) return a;
    if (a.right <= a.left) return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

PixelRect command_bounds(const DrawCommand& c, const TextMeasure& measure) {
    PixelRect r = c.rect;
    switch (c.kind) {
        case DrawKind::fill_rect:
        case DrawKind::frame_rect:
        case DrawKind::ellipse: break;
        case DrawKind::line:
        case DrawKind::polyline:
        case DrawKind::text: {
            if (c.points.empty()) return {};
            // One point covers one pixel, as right and bottom are exclusive; lines and polylines
            // grow from this box over their remaining points.
            r = {c.points[0].x, c.points[0].y, c.points[0].x + 1, c.points[0].y + 1};
            if (c.kind == DrawKind::text) {
                const TextExtent e = measure(c.text, c.bold);
                r.right = c.points[0].x + e.width;
                r.bottom = c.points[0].y + e.height;
                break;
            }
            for (const PixelPoint& p : c.points)
                r = {std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x + 1),
                     std::max(r.bottom, p.y + 1)};
            break;
        }
    }
    // Tested before the margin is added, which would turn an empty rectangle into one two pixels
    // wide.
    if (r.right <= r.left || r.bottom <= r.top) return {};
    // One pixel is added on every side: text at (50, 20) measuring 30 by 12 gives 49, 19, 81, 33.
    return {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
}

// Commands are compared by position in the list. One inserted early makes those after it differ as
// well, which enlarges the area but loses no change.
PixelRect changed_area(const PlotScene& before, const PlotScene& after, const TextMeasure& measure) {
    PixelRect area;
    const auto add = [&area, &measure](const DrawCommand& c) { area = united(area, command_bounds(c, measure)); };
    const std::size_t n = std::max(before.commands.size(), after.commands.size());
    for (std::size_t i = 0; i < n; ++i) {
        const DrawCommand* b = i < before.commands.size() ? &before.commands[i] : nullptr;
        const DrawCommand* a = i < after.commands.size() ? &after.commands[i] : nullptr;
        if (a && b && *a == *b) continue;
        // Both versions count: the old place has to be cleared and the new one painted. Where one
        // scene is longer, the surplus commands have a single version.
        if (b) add(*b);
        if (a) add(*a);
    }
    return area;
}

}  // namespace tavo
