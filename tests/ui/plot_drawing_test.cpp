#include "ui/main/plot_drawing.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <memory>

#include "core/rounding.h"
#include "tests/support/plot_grid.h"

namespace tavo {
namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

using testing_support::grid_state;

// A font of 8 pixels per character, 14 high; bold is 10 per character, 16 high.
TextExtent fake_measure(const std::string& text, bool bold) {
    const int n = static_cast<int>(text.size());
    return bold ? TextExtent{10 * n, 16} : TextExtent{8 * n, 14};
}

// Pixel mapping computed here from the equation, with the C library's
// rounding in its default mode (to nearest, ties to even).
int expected_x(double x, double xmin, double xmax, int width) {
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    return 400 + static_cast<int>(std::nearbyint((x - xmin) / (xmax - xmin) * (width - 416)));
}
int expected_y(double y, double ymin, double ymax, int height) {
    return 48 + static_cast<int>(std::nearbyint((ymax - y) / (ymax - ymin) * (height - 272)));
}

std::vector<DrawCommand> of_kind(const std::vector<DrawCommand>& cs, DrawKind kind) {
    std::vector<DrawCommand> out;
    for (const DrawCommand& c : cs)
        if (c.kind == kind) out.push_back(c);
    return out;
}

TEST(AxisTicks, StepOneTwoOrFiveTimesAPowerOfTen) {
    const struct {
        double a, b, first, step;
        int count;
    } cases[] = {
        {395, 905, 400, 100, 6},    // c = 170: m = 1.7
        {0, 3, 0, 1, 4},            // c = 1: m = 1
        {-0.1, 0.1, -0.1, 0.05, 5}, // c = 0.0667: m = 6.67
        {0, 0.021, 0, 0.005, 5},    // c = 0.007: m = 7
        {0.001, 0.021, 0.005, 0.005, 4},  // first rounded up to a multiple of the step
        {0, 60, 0, 20, 4},          // c = 20: m = 2
        {-905, -395, -900, 100, 6}, // truncation toward zero, then up to the next multiple
        {300, 950, 400, 200, 3},    // c = 216.7: m = 2.17, first 200 rounded up
    };
    for (const auto& c : cases) {
        const AxisTicks t = axis_ticks(c.a, c.b);
        EXPECT_DOUBLE_EQ(t.step, c.step) << c.a << ".." << c.b;
        EXPECT_NEAR(t.first, c.first, 1e-15) << c.a << ".." << c.b;
        EXPECT_EQ(t.count, c.count) << c.a << ".." << c.b;
        // Every tick lies inside the axis.
        EXPECT_GE(t.first, c.a - 1e-15);
        EXPECT_LE(t.first + (t.count - 1) * t.step, c.b + 1e-15);
    }
}

TEST(AxisTicks, DegenerateRangesGiveOneTickAndReturn) {
    // Equal limits: a range of zero width has the single tick at its value.
    EXPECT_EQ(axis_ticks(2, 2).count, 1);
    // At 1e300 a step of 1 cannot advance the value; the count stops at the
    // first value that does not grow instead of looping.
    const AxisTicks big = axis_ticks(1e300, 1e300);
    EXPECT_EQ(big.count, 1);
    // Limits upside down: no value lies below b, still one tick.
    EXPECT_EQ(axis_ticks(3, 0).count, 1);
    EXPECT_EQ(axis_ticks(nan_value, 1).count, 1);
    EXPECT_EQ(axis_ticks(0, std::numeric_limits<double>::infinity()).count, 1);
}

TEST(PixelMapping, ColumnsFrom400ToWidthMinus16) {
    auto s = grid_state();  // x axis 395..905
    const int width = 976;
    EXPECT_EQ(x_to_pixel(*s, 395, width), 400);
    EXPECT_EQ(x_to_pixel(*s, 905, width), 960);
    EXPECT_EQ(x_to_pixel(*s, 100, width), 400);   // below xmin: on the border
    EXPECT_EQ(x_to_pixel(*s, 2000, width), 960);  // above xmax
    EXPECT_EQ(x_to_pixel(*s, nan_value, width), 400);
    for (double x : {400.0, 500.0, 650.0, 777.7, 900.0})
        EXPECT_EQ(x_to_pixel(*s, x, width), expected_x(x, 395, 905, width)) << x;
}

TEST(PixelMapping, RowsFrom48ToHeightMinus224) {
    auto s = grid_state();  // y axis 0..3
    const int height = 600;
    EXPECT_EQ(y_to_pixel(*s, 3, height), 48);
    EXPECT_EQ(y_to_pixel(*s, 0, height), 376);
    EXPECT_EQ(y_to_pixel(*s, -1, height), 376);
    EXPECT_EQ(y_to_pixel(*s, 10, height), 48);
    EXPECT_EQ(y_to_pixel(*s, nan_value, height), 376);
    for (double y : {0.5, 1.0, 1.234, 2.9})
        EXPECT_EQ(y_to_pixel(*s, y, height), expected_y(y, 0, 3, height)) << y;
}

TEST(PixelMapping, ExactHalvesRoundToEven) {
    auto s = grid_state();
    s->display.xmin = 0;
    s->display.xmax = 2;
    s->display.ymin = 0;
    s->display.ymax = 2;
    // The middle of the axis maps to half the plot size: 0.5, 1.5, 2.5, 3.5 pixels.
    const struct {
        int size;
        int offset;
    } cases[] = {{1, 0}, {3, 2}, {5, 2}, {7, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(x_to_pixel(*s, 1, 416 + c.size), 400 + c.offset) << c.size;
        EXPECT_EQ(y_to_pixel(*s, 1, 272 + c.size), 48 + c.offset) << c.size;
    }
}

TEST(PixelMapping, NarrowWindowsAndUnorderedLimitsStayInRange) {
    auto s = grid_state();
    EXPECT_EQ(x_to_pixel(*s, 905, 100), 84);  // 400 - 316
    EXPECT_EQ(x_to_pixel(*s, 905, 0), 0);     // would be -16
    EXPECT_EQ(y_to_pixel(*s, 0, 0), 0);       // would be -224
    s->display.xmax = s->display.xmin;
    s->display.ymax = s->display.ymin - 1;
    EXPECT_EQ(x_to_pixel(*s, 500, 976), 400);
    EXPECT_EQ(y_to_pixel(*s, 1, 600), 48);
    EXPECT_FALSE(plot_limits_ordered(*s));
}
TEST(DefineAreas, PlotFrameAndClientRectangles) {
    auto s = grid_state();
    const PlotAreas a = DefineAreas(*s, 976, 600);
    EXPECT_EQ(a.DrawArea, (PixelRect{400, 48, 960, 376}));
    EXPECT_EQ(a.RectArea, (PixelRect{400, 48, 961, 377}));
    EXPECT_EQ(a.ClearArea, (PixelRect{0, 0, 976, 600}));
}

TEST(XGrid, TicksLabelsGridAndTitle) {
    auto s = grid_state();
    s->session.xlabel = "wavelength (nm)";
    const auto cs = XGrid(*s, 976, 600, fake_measure);
    const auto lines = of_kind(cs, DrawKind::line);
    const auto texts = of_kind(cs, DrawKind::text);
    // Six grid lines in the button face, then six ticks in black.
    ASSERT_EQ(lines.size(), 12u);
    ASSERT_EQ(texts.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        const double v = 400 + 100 * i;
        const int px = expected_x(v, 395, 905, 976);
        EXPECT_EQ(lines[i].points, (std::vector<PixelPoint>{{px, 376}, {px, 48}})) << v;
        EXPECT_EQ(lines[i].pen, clBtnFace);
        EXPECT_EQ(lines[6 + i].points, (std::vector<PixelPoint>{{px, 376}, {px, 384}})) << v;
        EXPECT_EQ(lines[6 + i].pen, clBlack);
        EXPECT_EQ(texts[i].text, std::to_string(400 + 100 * i));
        EXPECT_EQ(texts[i].points[0], (PixelPoint{px - 12, 376 + 14}));
        EXPECT_FALSE(texts[i].bold);
    }
    EXPECT_EQ(texts[6].text, "wavelength (nm)");
    EXPECT_TRUE(texts[6].bold);
    EXPECT_EQ(texts[6].points[0], (PixelPoint{expected_x(650, 395, 905, 976) - 75, 376 + 20 + 16}));
}

TEST(XGrid, SubGridAndNoGrid) {
    auto s = grid_state();
    s->display.fl_subgrid = true;
    auto lines = of_kind(XGrid(*s, 976, 600, fake_measure), DrawKind::line);
    // (count + 2) x 6 sub-grid lines, then the grid in black, then the ticks.
    ASSERT_EQ(lines.size(), 8u * 6 + 6 + 6);
    // The first sub-grid line lies at 300 nm, left of the axis: on its border.
    EXPECT_EQ(lines[0].points[0].x, 400);
    EXPECT_EQ(lines[1].points[0].x, 400);  // 316.7 nm
    EXPECT_EQ(lines[47].points[0].x, 960); // 1083.3 nm
    EXPECT_EQ(lines[7].points[0].x, expected_x(400 + 100.0 / 6, 395, 905, 976));
    EXPECT_EQ(lines[0].pen, clBtnFace);
    EXPECT_EQ(lines[48].pen, clBlack);
    s->display.fl_grid = false;
    lines = of_kind(XGrid(*s, 976, 600, fake_measure), DrawKind::line);
    EXPECT_EQ(lines.size(), 6u);  // ticks only
}

TEST(YGrid, TicksLabelsAxisTitleAndTitleLine) {
    auto s = grid_state();
    s->session.ylabel = "Rrs";
    s->session.plot_title = "lake.txt";
    const auto cs = YGrid(*s, 976, 600, fake_measure);
    const auto lines = of_kind(cs, DrawKind::line);
    const auto texts = of_kind(cs, DrawKind::text);
    ASSERT_EQ(lines.size(), 8u);
    ASSERT_EQ(texts.size(), 6u);
    for (int i = 0; i < 4; ++i) {
        const int py = expected_y(i, 0, 3, 600);
        EXPECT_EQ(lines[i].points, (std::vector<PixelPoint>{{400, py}, {960, py}})) << i;
        EXPECT_EQ(lines[i].pen, clSilver);
        EXPECT_EQ(lines[4 + i].points, (std::vector<PixelPoint>{{394, py}, {400, py}})) << i;
        // Two significant digits: "0", then "1.0", "2.0", "3.0".
        const std::string label = i == 0 ? "0" : std::to_string(i) + ".0";
        EXPECT_EQ(texts[i].text, label);
        EXPECT_EQ(texts[i].points[0],
                  (PixelPoint{400 - 10 - 8 * static_cast<int>(label.size()), py - 7}));
    }
    EXPECT_EQ(texts[4].text, "Rrs");
    EXPECT_TRUE(texts[4].bold);
    EXPECT_EQ(texts[4].points[0], (PixelPoint{360, 48 - 16 - 6}));
    EXPECT_EQ(texts[5].text, "lake.txt");
    EXPECT_FALSE(texts[5].bold);
    EXPECT_EQ(texts[5].points[0], (PixelPoint{960 - 64, 48 - 14 - 6}));
}

TEST(YGrid, SymmetricAxisAroundZero) {
    auto s = grid_state();
    s->display.ymin = -0.1;
    s->display.ymax = 0.1;
    s->display.fl_grid = false;
    const auto cs = YGrid(*s, 976, 600, fake_measure);
    const auto lines = of_kind(cs, DrawKind::line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front().points[1].y, 376);  // -0.1 at the bottom
    EXPECT_EQ(lines.back().points[1].y, 48);    // 0.1 at the top
    EXPECT_EQ(lines[2].points[1].y, 212);       // 0 in the middle
}

// Labels of the ticks in drawing order (the texts before the axis titles).
std::vector<std::string> tick_texts(const std::vector<DrawCommand>& cs, std::size_t titles) {
    std::vector<std::string> out;
    for (const DrawCommand& c : of_kind(cs, DrawKind::text)) out.push_back(c.text);
    out.resize(out.size() - titles);
    return out;
}

// Neighbouring labels always differ: a narrow range takes the digits it needs,
// a wide one keeps the axis's own (2 for y, 3 for x).
TEST(TickLabels, NeighboursDifferWithTheFewestDigitsThatTellThemApart) {
    struct Case {
        const char* axis;
        double lo, hi;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"y", 0, 3, {"0", "1.0", "2.0", "3.0"}},
        // A constant spectrum of 1 under autoscale: 1 - 5 % .. 1 + 5 % (the
        // formatter writes 1 itself as "1" from 3 digits on).
        {"y", 0.95, 1.05, {"0.960", "0.980", "1", "1.02", "1.04"}},
        {"y", 0.0199, 0.0201, {"0.01990", "0.01995", "0.02000", "0.02005", "0.02010"}},
        // The formatter counts 1000 one order lower than 1000.01, hence one decimal more.
        {"y", 1000, 1000.06, {"1000.000", "1000.01", "1000.02", "1000.03", "1000.04", "1000.05", "1000.06"}},
        {"x", 395, 905, {"400", "500", "600", "700", "800", "900"}},
        {"x", 400, 400.5, {"400.0", "400.1", "400.2", "400.3", "400.4", "400.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.axis) + " " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
        auto s = grid_state();
        s->display.fl_grid = false;
        if (c.axis == std::string("y")) {
            s->display.ymin = c.lo;
            s->display.ymax = c.hi;
            EXPECT_EQ(tick_texts(YGrid(*s, 976, 600, fake_measure), 2), c.labels);
        } else {
            s->display.xmin = c.lo;
            s->display.xmax = c.hi;
            EXPECT_EQ(tick_texts(XGrid(*s, 976, 600, fake_measure), 1), c.labels);
        }
    }
}

TEST(Legende, OnlyForExactlyTwoCurves) {
    auto s = grid_state();
    s->curves[1]->ParText = "Measurement";
    s->curves[2]->ParText = "Fit";
    Farben2(*s);
    s->run.nr_curves = 2;
    const auto cs = Legende(*s, 976);
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[0].points, (std::vector<PixelPoint>{{810, 80}, {870, 80}}));
    EXPECT_EQ(cs[0].pen, clBlue);
    EXPECT_EQ(cs[1].points, (std::vector<PixelPoint>{{810, 96}, {870, 96}}));
    EXPECT_EQ(cs[1].pen, clRed);
    EXPECT_EQ(cs[2].text, "Measurement");
    EXPECT_EQ(cs[2].points[0], (PixelPoint{880, 74}));
    EXPECT_TRUE(cs[2].brush_clear);
    EXPECT_EQ(cs[3].text, "Fit");
    EXPECT_EQ(cs[3].points[0], (PixelPoint{880, 90}));
    for (int n : {0, 1, 3}) {
        s->run.nr_curves = n;
        EXPECT_TRUE(Legende(*s, 976).empty()) << n;
    }
}

TEST(ZeichneKurve, FirstChannelThenChannelsInsideTheXRange) {
    auto s = grid_state(10);  // 400..409 nm
    s->display.xmin = 403;
    s->display.xmax = 407;
    s->run.curve_colors[4] = 0x00FF00;
    for (int k = 1; k <= 10; ++k) s->curves[4]->y[k] = 0.1 * k;
    const DrawCommand c = Zeichne_Kurve(*s, 4, 976, 600);
    EXPECT_EQ(c.kind, DrawKind::polyline);
    EXPECT_EQ(c.pen, 0x00FF00u);
    // Channel 1 (400 nm) is the start even though outside; then 403..407 nm.
    ASSERT_EQ(c.points.size(), 6u);
    EXPECT_EQ(c.points[0], (PixelPoint{400, expected_y(0.1, 0, 3, 600)}));
    for (int i = 1; i < 6; ++i) {
        const int k = i + 3;
        EXPECT_EQ(c.points[i], (PixelPoint{expected_x(399 + k, 403, 407, 976),
                                           expected_y(0.1 * k, 0, 3, 600)}))
            << k;
    }
    EXPECT_TRUE(Zeichne_Kurve(*s, 0, 976, 600).points.empty());
    EXPECT_TRUE(Zeichne_Kurve(*s, 131, 976, 600).points.empty());
}

TEST(ZeichnePunkte, CirclesOnlyBelowTheChannelLimit) {
    auto s = grid_state(99);
    s->display.dotMaxN = 100;
    EXPECT_TRUE(dots_shown(*s));
    s->run.N_channels = 100;
    EXPECT_FALSE(dots_shown(*s));
    s->run.N_channels = 50;
    s->display.fl_dots = false;
    EXPECT_FALSE(dots_shown(*s));

    s->run.N_channels = 3;
    s->display.dotsize = 3;
    s->curves[1]->y = {};
    s->run.curve_colors[1] = clBlue;
    const auto dots = Zeichne_Punkte(*s, 1, 976, 600);
    ASSERT_EQ(dots.size(), 3u);
    const int px = expected_x(401, 395, 905, 976);
    EXPECT_EQ(dots[1].kind, DrawKind::ellipse);
    EXPECT_EQ(dots[1].rect, (PixelRect{px - 3, 373, px + 3, 379}));
    EXPECT_EQ(dots[1].pen, clBlue);
    EXPECT_EQ(dots[1].brush, s->display.color_bk);
}

TEST(Zeichne, DrawingOrderWithAndWithoutClearing) {
    auto s = grid_state(50);
    s->run.nr_curves = 2;
    FarbenSucc(*s);
    const PlotScene full = Zeichne(*s, 976, 600, fake_measure);
    EXPECT_TRUE(full.full_redraw);
    EXPECT_FALSE(full.skipped);
    ASSERT_GE(full.commands.size(), 4u);
    EXPECT_EQ(full.commands[0].kind, DrawKind::fill_rect);
    EXPECT_EQ(full.commands[0].rect, (PixelRect{0, 0, 976, 600}));
    EXPECT_EQ(full.commands[0].brush, clBtnFace);
    EXPECT_EQ(full.commands[1].rect, (PixelRect{400, 48, 960, 376}));
    EXPECT_EQ(full.commands[1].brush, s->display.color_bk);
    EXPECT_EQ(full.commands.back().kind, DrawKind::frame_rect);
    EXPECT_EQ(full.commands.back().rect, (PixelRect{400, 48, 961, 377}));
    EXPECT_EQ(full.commands.back().brush, clBlack);
    EXPECT_EQ(of_kind(full.commands, DrawKind::polyline).size(), 2u);
    EXPECT_EQ(of_kind(full.commands, DrawKind::ellipse).size(), 100u);  // 50 channels < 100
    // Two curves: the legend's two transparent texts are there.
    int legend_texts = 0;
    for (const DrawCommand& c : full.commands) legend_texts += c.brush_clear;
    EXPECT_EQ(legend_texts, 2);

    s->session.flag_legend = false;
    legend_texts = 0;
    for (const DrawCommand& c : Zeichne(*s, 976, 600, fake_measure).commands)
        legend_texts += c.brush_clear;
    EXPECT_EQ(legend_texts, 0);

    // While a series adds curves only the curves are drawn.
    s->run.flag_clear_plot = false;
    s->display.fl_dots = false;
    const PlotScene added = Zeichne(*s, 976, 600, fake_measure);
    EXPECT_FALSE(added.full_redraw);
    ASSERT_EQ(added.commands.size(), 2u);
    EXPECT_EQ(added.commands[0].kind, DrawKind::polyline);
    EXPECT_EQ(added.commands[1].kind, DrawKind::polyline);
}

TEST(Zeichne, UnorderedLimitsDrawOnlyTheBackground) {
    const struct {
        double xmin, xmax, ymin, ymax;
    } cases[] = {
        {500, 500, 0, 1}, {600, 500, 0, 1}, {400, 800, 1, 1}, {400, 800, 2, 1},
        {nan_value, 800, 0, 1}, {400, std::numeric_limits<double>::infinity(), 0, 1},
    };
    for (const auto& c : cases) {
        auto s = grid_state();
        s->run.nr_curves = 1;
        s->display.xmin = c.xmin;
        s->display.xmax = c.xmax;
        s->display.ymin = c.ymin;
        s->display.ymax = c.ymax;
        const PlotScene scene = Zeichne(*s, 976, 600, fake_measure);
        EXPECT_TRUE(scene.skipped);
        ASSERT_EQ(scene.commands.size(), 1u);
        EXPECT_EQ(scene.commands[0].kind, DrawKind::fill_rect);
    }
}

TEST(Zeichne, SlotCountBeyondTheSlotsIsLimited) {
    auto s = grid_state(10);
    s->run.nr_curves = 500;
    s->run.N_channels = 5000;
    const PlotScene scene = Zeichne(*s, 976, 600, fake_measure);
    EXPECT_EQ(of_kind(scene.commands, DrawKind::polyline).size(), 130u);
    // N_channels beyond the grid: at most 1300 channels per curve, those inside 395..905 nm.
    EXPECT_EQ(of_kind(scene.commands, DrawKind::polyline)[0].points.size(), 1u + 505);
}

DrawCommand command(DrawKind kind, PixelRect rect, std::vector<PixelPoint> points, std::string text = {}) {
    DrawCommand c;
    c.kind = kind;
    c.rect = rect;
    c.points = std::move(points);
    c.text = std::move(text);
    return c;
}

TEST(ChangedArea, CoversTheCommandsThatDifferAtTheirPlace) {
    const DrawCommand fill = command(DrawKind::fill_rect, {0, 0, 976, 600}, {});
    const DrawCommand curve = command(DrawKind::polyline, {}, {{400, 100}, {500, 120}, {600, 90}});
    const DrawCommand moved = command(DrawKind::polyline, {}, {{400, 100}, {500, 200}, {600, 90}});
    const DrawCommand label = command(DrawKind::text, {}, {{350, 40}}, "0.01");
    const DrawCommand relabel = command(DrawKind::text, {}, {{350, 40}}, "0.012");
    const DrawCommand dot = command(DrawKind::ellipse, {497, 117, 503, 123}, {});
    const DrawCommand line = command(DrawKind::line, {}, {{420, 300}, {410, 310}});
    const struct {
        std::vector<DrawCommand> before, after;
        PixelRect area;
    } cases[] = {
        {{fill, curve, label}, {fill, curve, label}, {}},
        // The old and the new curve, a pixel to spare around each point.
        {{fill, curve}, {fill, moved}, {399, 89, 602, 202}},
        // A text's box from the measure: 8 pixels per character, 14 high.
        {{fill, label}, {fill, relabel}, {349, 39, 391, 55}},
        // Commands beyond the end of the other paint.
        {{fill}, {fill, dot}, {496, 116, 504, 124}},
        {{fill, dot, line}, {fill}, {409, 116, 504, 312}},
        // A command that moved to another place in the order changes both places.
        {{fill, curve, label}, {fill, label, curve}, {349, 39, 602, 122}},
        // A changed background changes everything.
        {{command(DrawKind::fill_rect, {0, 0, 976, 600}, {}), curve}, {fill, curve}, {}},
        {{command(DrawKind::fill_rect, {0, 0, 900, 600}, {}), curve}, {fill, curve}, {-1, -1, 977, 601}},
    };
    for (const auto& c : cases) {
        PlotScene before, after;
        before.commands = c.before;
        after.commands = c.after;
        const PixelRect area = changed_area(before, after, fake_measure);
        if (c.area.right <= c.area.left)
            EXPECT_LE(area.right, area.left);
        else
            EXPECT_EQ(area, c.area);
    }
}

TEST(ChangedArea, ANewFitOfAPixelChangesOnlyItsCurveInsideThePlot) {
    auto s = grid_state(50);
    s->run.nr_curves = 2;
    s->display.fl_dots = false;
    s->display.ymin = 0;
    s->display.ymax = 1;
    FarbenSucc(*s);
    for (int k = 1; k <= 50; ++k) {
        s->curves[1]->y[k] = 0.5;
        s->curves[2]->y[k] = 0.3 + 0.001 * k;
    }
    const PlotScene before = Zeichne(*s, 976, 600, fake_measure);
    for (int k = 1; k <= 50; ++k) s->curves[2]->y[k] = 0.4 - 0.001 * k;
    const PlotScene after = Zeichne(*s, 976, 600, fake_measure);
    const PixelRect area = changed_area(before, after, fake_measure);
    ASSERT_GT(area.right, area.left);
    EXPECT_GE(area.left, 399);
    EXPECT_LE(area.right, 962);
    EXPECT_GE(area.top, 47);
    EXPECT_LE(area.bottom, 378);
    PixelRect curves;
    for (const PlotScene* scene : {&before, &after})
        curves = united(curves, command_bounds(of_kind(scene->commands, DrawKind::polyline)[1], fake_measure));
    EXPECT_EQ(area, curves);
}

}  // namespace
}  // namespace tavo
