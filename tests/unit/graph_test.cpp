// SPDX-License-Identifier: MIT
// XGraph: view arithmetic, input handling, value axis and the drawn frame.
#include "toolkit/moth_graph.h"

#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A graph without a display: enough for everything but drawing. With x = 0
// and w = 864 the plot is 800 pixels wide at the initial left margin of 56.
XGraph make_graph(int w = 864, int h = 220) {
    XGraph g(nullptr, 0, 0, nullptr, nullptr, 0, 0, w, h);
    g.series.clear();
    g.labels.clear();
    return g;
}

XGraph::Series line(std::vector<double> values, Srgb rgb = Srgb{0, 100, 200},
                    const char* name = "s") {
    XGraph::Series s;
    s.name = name;
    s.rgb = rgb;
    s.values = std::move(values);
    return s;
}

std::vector<double> ramp(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

// ---- construction ----------------------------------------------------------

TEST(GraphSample, RandomWalkCandlesMovingAverageAndTimes) {
    XGraph g(nullptr, 0, 0, nullptr, nullptr, 10, 20, 300, 200);
    EXPECT_EQ(g.name, "XGraph");
    EXPECT_EQ(g.text, "Graph");
    EXPECT_EQ(g.x2, 310);
    EXPECT_EQ(g.y2, 220);
    ASSERT_EQ(g.series.size(), 2u);
    const XGraph::Series& demo = g.series[0];
    const XGraph::Series& ma = g.series[1];
    EXPECT_EQ(demo.name, "DEMO");
    EXPECT_EQ(demo.kind, 2);
    EXPECT_EQ(demo.rgb, (Srgb{60, 60, 60}));
    ASSERT_EQ(demo.bars.size(), 48u);
    // First and last bar of the walk from state 12345, worked out by hand.
    EXPECT_DOUBLE_EQ(demo.bars[0].open, 100.0);
    EXPECT_DOUBLE_EQ(demo.bars[0].high, 101.14646809289833);
    EXPECT_DOUBLE_EQ(demo.bars[0].low, 99.19002655110324);
    EXPECT_DOUBLE_EQ(demo.bars[0].close, 100.78068544572282);
    EXPECT_DOUBLE_EQ(demo.bars[47].open, 112.61787285988953);
    EXPECT_DOUBLE_EQ(demo.bars[47].close, 111.46368480483414);
    for (size_t i = 1; i < demo.bars.size(); ++i)
        EXPECT_EQ(demo.bars[i].open, demo.bars[i - 1].close) << i;

    EXPECT_EQ(ma.name, "MA(5)");
    EXPECT_EQ(ma.kind, 0);
    EXPECT_EQ(ma.rgb, (Srgb{230, 126, 34}));
    ASSERT_EQ(ma.values.size(), 48u);
    EXPECT_DOUBLE_EQ(ma.values[0], demo.bars[0].close);
    EXPECT_DOUBLE_EQ(ma.values[1], (demo.bars[0].close + demo.bars[1].close) / 2);
    EXPECT_DOUBLE_EQ(ma.values[47], 112.57688283944212);

    ASSERT_EQ(g.labels.size(), 48u);
    EXPECT_EQ(g.labels[0], "9:30");
    EXPECT_EQ(g.labels[1], "10:00");
    EXPECT_EQ(g.labels[47], "33:00");
}

TEST(GraphSample, InitialFieldsAndSeriesDefaults) {
    XGraph g(nullptr, 0, 0, nullptr, nullptr, 0, 0, 100, 100);
    EXPECT_EQ(g.view_start, 0);
    EXPECT_EQ(g.view_count, 0);
    EXPECT_TRUE(g.auto_range);
    EXPECT_EQ(g.y_min, 0.0);
    EXPECT_EQ(g.y_max, 1.0);
    EXPECT_EQ(g.min_left_margin, 56);
    EXPECT_EQ(g.left_margin, 56);
    EXPECT_EQ(g.bottom_margin, 20);
    EXPECT_FALSE(g.dragging);
    EXPECT_FALSE(g.hover);
    EXPECT_TRUE(g.visible);
    EXPECT_TRUE(g.enabled);
    EXPECT_FALSE(g.focused);
    if (!mt_theme_active_ref()) {
        EXPECT_EQ(g.bg_rgb, (Srgb{255, 255, 255}));
        EXPECT_EQ(g.grid_rgb, (Srgb{225, 225, 225}));
        EXPECT_EQ(g.axis_rgb, (Srgb{150, 150, 150}));
    }
    XGraph::Series s;
    EXPECT_EQ(s.rgb, (Srgb{0, 100, 200}));
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.up_rgb, (Srgb{0, 150, 0}));
    EXPECT_EQ(s.down_rgb, (Srgb{200, 30, 30}));
}

TEST(GraphSample, ColoursComeFromTheActiveThemeAtConstruction) {
    const MtTheme*& active = mt_theme_active_ref();
    const MtTheme* saved = active;
    active = &kMtThemes[0];  // github-dark: bg 0d1117, border 30363d, muted 8b949e
    XGraph g(nullptr, 0, 0, nullptr, nullptr, 0, 0, 100, 100);
    active = saved;
    EXPECT_EQ(g.bg_rgb, (Srgb{0x0d, 0x11, 0x17}));
    EXPECT_EQ(g.grid_rgb, (Srgb{0x30, 0x36, 0x3d}));
    EXPECT_EQ(g.axis_rgb, (Srgb{0x8b, 0x94, 0x9e}));
}

// ---- view arithmetic ----------------------------------------------------------

enum class Op { Wheel, Zoom, Key, Drag };

struct ViewCase {
    const char* what;
    int items;
    double start, count;
    Op op;
    double a, b;  // Wheel: button, plot fraction; Zoom: factor, anchor;
                  // Key: keysym; Drag: item widths to the left
    double want_start, want_count, want_visible;
};

const ViewCase kViewCases[] = {
    {"wheel up at the middle of 120", 120, 0, 0, Op::Wheel, 4, 0.5, 12, 96, 96},
    {"wheel down at the left edge", 120, 10, 80, Op::Wheel, 5, 0.0, 10, 100, 100},
    {"wheel left of the plot anchors at 0", 120, 10, 80, Op::Wheel, 4, -0.05, 10, 64, 64},
    {"zoom in on 6 stops at 5", 120, 50, 6, Op::Zoom, 0.8, 0.5, 50.5, 5, 5},
    {"zoom out stops at all items", 120, 30, 100, Op::Zoom, 1.25, 0.5, 0, 120, 120},
    {"3 items: zoom in gives 5", 3, 0, 0, Op::Zoom, 0.8, 0.5, 0, 5, 3},
    {"3 items: zoom out gives 5", 3, 0, 0, Op::Zoom, 1.25, 1.0, 0, 5, 3},
    {"zoom keeps the start inside", 100, 90, 10, Op::Zoom, 1.25, 1.0, 87.5, 12.5, 12.5},
    {"+ zooms in about the middle", 100, 0, 0, Op::Key, 0x2B, 0, 10, 80, 80},
    {"= zooms in too", 100, 0, 0, Op::Key, 0x3D, 0, 10, 80, 80},
    {"- zooms out", 100, 10, 80, Op::Key, 0x2D, 0, 0, 100, 100},
    {"Right stops at the last full view", 100, 79, 20, Op::Key, 0xFF53, 0, 80, 20, 20},
    {"Right by a tenth", 100, 10, 20, Op::Key, 0xFF53, 0, 12, 20, 20},
    {"Left stops at 0", 100, 1, 20, Op::Key, 0xFF51, 0, 0, 20, 20},
    {"Left by a tenth", 100, 30, 20, Op::Key, 0xFF51, 0, 28, 20, 20},
    {"R shows the whole range", 100, 30, 20, Op::Key, 0x52, 0, 0, 100, 100},
    {"r too", 100, 30, 20, Op::Key, 0x72, 0, 0, 100, 100},
    {"Home too", 100, 30, 20, Op::Key, 0xFF50, 0, 0, 100, 100},
    {"keypad Home (Num Lock off) as Home", 100, 30, 20, Op::Key, XK_KP_Home, 0, 0, 100, 100},
    {"keypad Left as Left", 100, 30, 20, Op::Key, XK_KP_Left, 0, 28, 20, 20},
    {"keypad Right as Right", 100, 30, 20, Op::Key, XK_KP_Right, 0, 32, 20, 20},
    {"drag left by 3 item widths", 100, 10, 20, Op::Drag, 3, 0, 13, 20, 20},
    {"drag right by 3 item widths", 100, 10, 20, Op::Drag, -3, 0, 7, 20, 20},
    {"drag past the end stops at the last view", 100, 75, 20, Op::Drag, 10, 0, 80, 20, 20},
    {"drag past the start stops at 0", 100, 2, 20, Op::Drag, -10, 0, 0, 20, 20},
};

TEST(GraphView, Cases) {
    for (const ViewCase& c : kViewCases) {
        SCOPED_TRACE(c.what);
        XGraph g = make_graph();
        g.series.push_back(line(ramp(c.items)));
        g.view_start = c.start;
        g.view_count = c.count;
        g.focused = true;
        const int pw = 800, px = g.x1 + g.left_margin;
        ASSERT_EQ(g.plot_width(), pw);
        switch (c.op) {
            case Op::Wheel:
                EXPECT_TRUE(g.on_button_press(px + int(c.b * pw), 100, unsigned(c.a)));
                break;
            case Op::Zoom: g.zoom_at(c.a, c.b); break;
            case Op::Key: EXPECT_TRUE(g.on_key((unsigned long)c.a, "")); break;
            case Op::Drag: {
                int from = px + 400;
                int to = from - int(std::lround(c.a * g.item_w()));
                EXPECT_TRUE(g.on_button_press(from, 100, 1));
                EXPECT_TRUE(g.on_motion(to, 100));
                EXPECT_TRUE(g.on_button_release(to, 100, 1));
                break;
            }
        }
        EXPECT_DOUBLE_EQ(g.view_start, c.want_start);
        EXPECT_DOUBLE_EQ(g.view_count, c.want_count);
        EXPECT_DOUBLE_EQ(g.visible_count(), c.want_visible);
    }
}

TEST(GraphView, CountsAndItemWidth) {
    XGraph g = make_graph();
    EXPECT_EQ(g.item_count(), 0);
    EXPECT_EQ(g.visible_count(), 0);
    EXPECT_EQ(g.item_w(), 800);  // no series: the whole plot
    g.zoom_at(0.8, 0.5);         // nothing to zoom
    EXPECT_EQ(g.view_start, 0);
    EXPECT_EQ(g.view_count, 0);

    g.series.push_back(line(ramp(40)));
    XGraph::Series bars;
    bars.kind = 2;
    bars.bars.resize(50);
    g.series.push_back(bars);
    EXPECT_EQ(g.item_count(), 50);
    g.view_count = 60;  // more than there are: all items
    EXPECT_EQ(g.visible_count(), 50);
    g.view_count = -1;
    EXPECT_EQ(g.visible_count(), 50);
    g.view_count = 12.5;
    EXPECT_EQ(g.visible_count(), 12.5);
    EXPECT_DOUBLE_EQ(g.item_w(), 64);
}

TEST(GraphView, ViewChangesAreReported) {
    XGraph g = make_graph();
    g.series.push_back(line(ramp(100)));
    g.focused = true;
    std::vector<std::pair<double, double>> told;
    g.on_view_change = [&](double s, double c) { told.emplace_back(s, c); };

    g.on_key(0x2B, "+");  // zoom: reported by zoom_at
    g.on_key(0xFF53, "");
    g.on_key(0x52, "R");
    g.on_button_press(g.x1 + 100, 50, 1);
    g.on_motion(g.x1 + 60, 50);  // dragging pans
    g.on_key(0x41, "A");         // not a view key: nothing
    ASSERT_EQ(told.size(), 4u);
    EXPECT_DOUBLE_EQ(told[0].first, 10);
    EXPECT_DOUBLE_EQ(told[0].second, 80);
    EXPECT_DOUBLE_EQ(told[1].first, 18);
    EXPECT_DOUBLE_EQ(told[2].first, 0);
    EXPECT_DOUBLE_EQ(told[2].second, 100);
    EXPECT_DOUBLE_EQ(told[3].first, 0);  // a whole view cannot pan
}

// A graph narrower than its margins has no item width: the drag and the
// hover readout must not divide by it.
TEST(GraphView, DragInAGraphWithoutPlotLeavesTheView) {
    for (int w : {64, 40}) {
        SCOPED_TRACE(w);
        XGraph g = make_graph(w);
        g.series.push_back(line(ramp(10)));
        g.view_start = 2;  // room to pan either way
        g.view_count = 5;
        ASSERT_LE(g.item_w(), 0);
        EXPECT_TRUE(g.on_button_press(g.x1 + 10, 10, 1));
        EXPECT_TRUE(g.on_motion(g.x1 - 300, 10));
        EXPECT_EQ(g.view_start, 2);
        EXPECT_TRUE(g.hover);
        EXPECT_EQ(g.hover_x, g.x1 - 300);
    }
}

// ---- which input is consumed -----------------------------------------------------

enum class Ev { Press, Release, Key, Motion };

struct InputCase {
    const char* what;
    bool visible, enabled, focused, dragging;
    Ev ev;
    int x, y;
    unsigned long code;  // button or keysym
    bool consumed;
    bool focused_after;
};

// The graph lies at (0, 0) with size 864 x 220.
const InputCase kInputCases[] = {
    {"button 1 inside", true, true, false, false, Ev::Press, 300, 100, 1, true, true},
    {"wheel up inside", true, true, false, false, Ev::Press, 300, 100, 4, true, true},
    {"wheel down inside", true, true, false, false, Ev::Press, 300, 100, 5, true, true},
    {"button 3 inside focuses only", true, true, false, false, Ev::Press, 300, 100, 3, false, true},
    {"button 2 inside", true, true, false, false, Ev::Press, 300, 100, 2, false, true},
    {"edge counts as inside", true, true, false, false, Ev::Press, 864, 220, 1, true, true},
    {"outside", true, true, false, false, Ev::Press, 865, 100, 1, false, false},
    {"disabled", true, false, false, false, Ev::Press, 300, 100, 1, false, false},
    {"invisible", false, true, false, false, Ev::Press, 300, 100, 1, false, false},
    {"release ends a drag", true, true, true, true, Ev::Release, 2000, 2000, 1, true, true},
    {"release without a drag", true, true, true, false, Ev::Release, 300, 100, 1, false, true},
    {"release of button 3 in a drag", true, true, true, true, Ev::Release, 300, 100, 3, false,
     true},
    {"view key while focused", true, true, true, false, Ev::Key, 0, 0, 0x2D, true, true},
    {"other key while focused", true, true, true, false, Ev::Key, 0, 0, 0x61, false, true},
    {"Up is not a view key", true, true, true, false, Ev::Key, 0, 0, 0xFF52, false, true},
    {"view key unfocused", true, true, false, false, Ev::Key, 0, 0, 0x2D, false, false},
    {"view key while disabled", true, false, true, false, Ev::Key, 0, 0, 0x2D, false, true},
    {"view key while invisible", false, true, true, false, Ev::Key, 0, 0, 0xFF50, true, true},
    {"motion far outside", true, true, false, false, Ev::Motion, -500, 9000, 0, true, false},
    {"motion while invisible", false, false, false, false, Ev::Motion, 10, 10, 0, true, false},
};

TEST(GraphInput, ConsumedAndNot) {
    for (const InputCase& c : kInputCases) {
        SCOPED_TRACE(c.what);
        XGraph g = make_graph();
        g.series.push_back(line(ramp(100)));
        g.visible = c.visible;
        g.enabled = c.enabled;
        g.focused = c.focused;
        g.dragging = c.dragging;
        bool got = false;
        switch (c.ev) {
            case Ev::Press: got = g.on_button_press(c.x, c.y, unsigned(c.code)); break;
            case Ev::Release: got = g.on_button_release(c.x, c.y, unsigned(c.code)); break;
            case Ev::Key: got = g.on_key(c.code, ""); break;
            case Ev::Motion: got = g.on_motion(c.x, c.y); break;
        }
        EXPECT_EQ(got, c.consumed);
        EXPECT_EQ(g.focused, c.focused_after);
    }
}

TEST(GraphInput, PressStartsADragAndReleaseEndsIt) {
    XGraph g = make_graph();
    g.series.push_back(line(ramp(100)));
    g.view_start = 7;
    g.view_count = 20;
    ASSERT_TRUE(g.on_button_press(250, 60, 1));
    EXPECT_TRUE(g.dragging);
    EXPECT_EQ(g.drag_x, 250);
    EXPECT_EQ(g.drag_start, 7);
    ASSERT_TRUE(g.on_button_release(0, 0, 1));
    EXPECT_FALSE(g.dragging);
    EXPECT_TRUE(g.on_motion(100, 60));  // no drag: only the hover moves
    EXPECT_EQ(g.view_start, 7);
    EXPECT_EQ(g.hover_x, 100);
    EXPECT_EQ(g.hover_y, 60);
}

// ---- fmt --------------------------------------------------------------------------

TEST(GraphFmt, Cases) {
    struct Case {
        double v;
        const char* want;
    } cases[] = {
        {3.14159, "3.14"}, {2, "2"},          {2.5, "2.5"},
        {3.0, "3"},        {10, "10"},        {100, "100"},
        {12.30, "12.3"},   {0.1, "0.1"},      {1234.567, "1234.57"},
        {0, "0"},          {-0.001, "0"},     {-0.0, "0"},
        {-0.004, "0"},     {-1e-9, "0"},      {-0.006, "-0.01"},
        {-0.1, "-0.1"},    {-2.25, "-2.25"},  {-40, "-40"},
        {0.996, "1"},      {1e7, "10000000"}, {1e20, "100000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(XGraph::fmt(c.v), c.want) << c.v;
    // The largest double is written in full, not cut off.
    std::string big = XGraph::fmt(1.7976931348623157e308);
    EXPECT_EQ(big.size(), 309u);
    EXPECT_EQ(big.substr(0, 6), "179769");
}

// ---- value axis -----------------------------------------------------------------

// Value labels carry the decimals of the tick step, up to four; a finer step
// keeps fmt's text.
TEST(GraphAxis, TickLabelsHaveTheDecimalsOfTheStep) {
    struct Case {
        double t, step;
        const char* want;
    } cases[] = {
        {0, 0.002, "0"},
        {0.002, 0.002, "0.002"},
        {0.004, 0.002, "0.004"},  // fmt: "0"
        {0.006, 0.002, "0.006"},  // fmt: "0.01"
        {0.008 + 1e-18, 0.002, "0.008"},
        {0.01, 0.002, "0.01"},  // trailing zero dropped
        {-1e-18, 0.002, "0"},   // the lowest tick of a range padded below 0
        {-0.006, 0.002, "-0.006"},
        {0.03, 0.01, "0.03"},  // log10(0.01) may come out just below -2
        {0.30000000000000004, 0.1, "0.3"},
        {2.5, 0.5, "2.5"},
        {20, 10, "20"},  // no decimals: the zeros are the number's own
        {100, 20, "100"},
        {1e6, 2e5, "1000000"},
        {-3, 1, "-3"},
        {-0.4, 1, "0"},
        {0.0003, 0.0001, "0.0003"},  // the finest step with its own decimals
        {0.00015, 0.00005, "0"},     // finer: fmt's text
        {5 + 2e-10, 2e-10, "5"},     // values all equal: every label is the value
        {0.25, 0, "0.25"},           // no step to go by: fmt
        {0.25, std::nan(""), "0.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XGraph::tick_label(c.t, c.step), c.want) << c.t << " step " << c.step;
}

// An idle disk: depths 0 ... 0.0099 give ticks 0.002 apart, each with its
// own text.
TEST(GraphAxis, IdleDepthsGiveEveryTickItsOwnLabel) {
    XGraph g = make_graph();
    g.series.push_back(line({0, 0.0099, 0.0095, 0}));
    double ticks[kMtGraphMaxTicks];
    int n = 0;
    XGraphFrame f = g.layout(nullptr, ticks, n);
    EXPECT_DOUBLE_EQ(f.step, 0.002);
    ASSERT_GE(n, 5);
    for (int k = 1; k < n; ++k)
        EXPECT_NE(XGraph::tick_label(ticks[k - 1], f.step), XGraph::tick_label(ticks[k], f.step))
            << ticks[k];
}

struct AxisCase {
    const char* what;
    std::vector<double> values;
    bool auto_range;
    double y_min, y_max;
    double want_min, want_max;
    double want_step;
    std::vector<double> want_ticks;  // empty: not checked tick by tick
};

TEST(GraphAxis, RangeStepAndTicks) {
    const double pad5 = 1e-9;
    // clang-format off
    const AxisCase cases[] = {
        {"no series", {}, true, 0, 1, 0, 1, 0.2, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {"equal values", {5, 5, 5}, true, 0, 1, 5 - pad5, 5 + pad5, 2e-10, {}},
        {"negative values", {-10, -4, -2}, true, 0, 1, -10.48, -1.52, 1,
         {-10, -9, -8, -7, -6, -5, -4, -3, -2}},
        {"large range", {0, 1e6}, true, 0, 1, -60000, 1060000, 2e5,
         {0, 2e5, 4e5, 6e5, 8e5, 1e6}},
        {"fixed range", {500}, false, -3, 3, -3, 3, 1, {-3, -2, -1, 0, 1, 2, 3}},
        {"fixed range without span", {}, false, 4, 4, 3.5, 4.5, 0.2, {}},
        {"equal values where the pad is lost", {3e7, 3e7}, true, 0, 1, 3e7 - 0.5,
         3e7 + 0.5, 0.2, {}},
    };
    // clang-format on
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.what);
        XGraph g = make_graph();
        if (!c.values.empty()) g.series.push_back(line(c.values));
        g.auto_range = c.auto_range;
        g.y_min = c.y_min;
        g.y_max = c.y_max;
        double ticks[kMtGraphMaxTicks];
        int n = 0;
        XGraphFrame f = g.layout(nullptr, ticks, n);
        double tol = std::fabs(c.want_max - c.want_min) * 1e-9;
        EXPECT_NEAR(f.min, c.want_min, tol);
        EXPECT_NEAR(f.max, c.want_max, tol);
        EXPECT_GT(f.span, 0);
        double step = mt_graph_tick_step(f.span);
        EXPECT_NEAR(step, c.want_step, c.want_step * 1e-6);
        ASSERT_GT(n, 0);
        if (!c.want_ticks.empty()) {
            ASSERT_EQ(n, int(c.want_ticks.size()));
            for (int k = 0; k < n; ++k) EXPECT_NEAR(ticks[k], c.want_ticks[k], step * 1e-6);
        }
        for (int k = 0; k < n; ++k) {
            EXPECT_GE(ticks[k], f.min);
            EXPECT_LE(ticks[k], f.max);
        }
    }
}

TEST(GraphAxis, EqualValuesAreAllLabelledByTheirValue) {
    XGraph g = make_graph();
    g.series.push_back(line({5, 5}));
    double ticks[kMtGraphMaxTicks];
    int n = 0;
    g.layout(nullptr, ticks, n);
    EXPECT_GE(n, 9);
    EXPECT_LE(n, 11);
    for (int k = 0; k < n; ++k) EXPECT_EQ(XGraph::fmt(ticks[k]), "5");
}

// About 1e7 the 1e-9 pad survives but the grid step is below the spacing of
// doubles there: adding it no longer moves the tick, and the walk must end.
TEST(GraphAxis, TickWalkEndsWhereTheStepIsLost) {
    for (double v : {1e7, 1.234567e7, 9.9e6}) {
        SCOPED_TRACE(v);
        XGraph g = make_graph();
        g.series.push_back(line({v, v, v}));
        double ticks[kMtGraphMaxTicks];
        int n = 0;
        XGraphFrame f = g.layout(nullptr, ticks, n);
        ASSERT_GT(f.span, 0);
        EXPECT_LT(f.span, 1e-8);  // the pad survived, so the step is tiny
        ASSERT_GE(n, 1);
        ASSERT_LE(n, kMtGraphMaxTicks);
        for (int k = 0; k < n; ++k) EXPECT_NEAR(ticks[k], v, 1e-8);
        for (int k = 1; k < n; ++k) EXPECT_GT(ticks[k], ticks[k - 1]);  // no repeats
    }
    // The bound alone stops a walk that would run on.
    double ticks[4];
    EXPECT_EQ(mt_graph_ticks(0, 1, ticks, 4), 4);
    // A range without a usable step has no ticks at all.
    EXPECT_EQ(mt_graph_ticks(1, 0, ticks, 4), 0);
    EXPECT_EQ(mt_graph_ticks(0, NAN, ticks, 4), 0);
}

TEST(GraphAxis, SaneRangeWidensEmptyAndNonFiniteSpans) {
    struct Case {
        double lo, hi, want_lo, want_hi;
    } cases[] = {
        {2, 3, 2, 3},
        {2.5e7, 2.5e7, 2.5e7 - 0.5, 2.5e7 + 0.5},
        {-7, -7, -7.5, -6.5},
        {0, INFINITY, -0.5, 0.5},
        {-1.7e308, 1.7e308, -0.5, 0.5},  // the span overflows
        {1e9, 1e9, 1e9 - 0.5, 1e9 + 0.5},
        {4e15, 4e15, 4e15 - 0.5, 4e15 + 0.5},  // half a unit still holds
        {1e17, 1e17, 1e17 - 1e8, 1e17 + 1e8},  // half a unit is lost
        {1e300, 1e300, 1e300 - 1e291, 1e300 + 1e291},
    };
    for (const Case& c : cases) {
        MtGraphRange r = mt_graph_sane_range(c.lo, c.hi);
        EXPECT_DOUBLE_EQ(r.min, c.want_lo) << c.lo << " " << c.hi;
        EXPECT_DOUBLE_EQ(r.max, c.want_hi) << c.lo << " " << c.hi;
        EXPECT_TRUE(std::isfinite(r.max - r.min) && r.max > r.min);
    }
}

TEST(GraphAxis, RangeFollowsTheItemsInView) {
    XGraph g = make_graph();
    std::vector<double> v(100, 1.0);
    v[50] = 1000;  // outside the view below
    v[3] = 2.0;
    v[4] = NAN;  // cannot be placed: left out
    g.series.push_back(line(v));
    XGraph::Series bars;
    bars.kind = 1;
    bars.bars = {{1, 3, 0.5, 2}, {1, 1, 1, 1}};
    g.series.push_back(bars);
    g.view_start = 0.5;  // items 0 ... 10 are in view
    g.view_count = 10;
    MtGraphRange r = g.value_range();
    double pad = (3 - 0.5) * 0.06 + 1e-9;
    EXPECT_DOUBLE_EQ(r.min, 0.5 - pad);
    EXPECT_DOUBLE_EQ(r.max, 3 + pad);

    g.view_start = 200;  // nothing in view
    r = g.value_range();
    EXPECT_EQ(r.min, 0);
    EXPECT_EQ(r.max, 1);
}

TEST(GraphAxis, LeftMarginOfA920PixelGraph) {
    struct Case {
        int widest, w, want;
    } cases[] = {
        {0, 920, 56},  // no tick: 14, raised to the minimum
        {24, 920, 56},    {42, 920, 56},   {43, 920, 57},
        {200, 920, 214},  {292, 920, 306}, {293, 920, 306},  // a third of 920
        {5000, 920, 306}, {100, 90, 56},  // a third below the minimum: the minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(mt_graph_left_margin(c.widest, c.w, 56), c.want) << c.widest << " in " << c.w;

    // Through layout: labels of eight pixels a character.
    XGraph g = make_graph(920);
    g.series.push_back(line({0, 1e6}));  // widest label "1000000": 56 + 14
    double ticks[kMtGraphMaxTicks];
    int n = 0;
    XGraphFrame f = g.layout(nullptr, ticks, n);
    EXPECT_EQ(g.left_margin, 70);
    EXPECT_EQ(f.px, 70);
    EXPECT_EQ(f.pw, 920 - 70 - 8);
    g.series[0].values = {0, 1e40};
    g.layout(nullptr, ticks, n);
    EXPECT_EQ(g.left_margin, 306);
}

TEST(GraphAxis, LabelStep) {
    struct Case {
        int pw;
        double visible;
        int want;
    } cases[] = {
        {856, 120, 14},  // k = 9: ceil(120 / 9)
        {856, 9, 1},     {856, 10, 2}, {856, 0, 1},
        {179, 120, 120},  // too narrow: one label per view
        {180, 120, 60},  {-20, 5, 5},  {856, 12.5, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mt_graph_label_step(c.pw, c.visible), c.want) << c.pw << " " << c.visible;
}

TEST(GraphAxis, CoordinatesAreClampedTo16Bits) {
    struct Case {
        double v;
        int want;
    } cases[] = {
        {12.9, 12},    {-12.9, -12},     {32767, 32767},   {32768, 32767},
        {1e12, 32767}, {-32768, -32768}, {-1e300, -32768}, {NAN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mt_graph_coord(c.v), c.want) << c.v;

    XGraphFrame f;
    f.pt = 26;
    f.ph = 188;
    f.min = 0;
    f.max = 1;
    f.span = 1;
    EXPECT_EQ(f.y_of(0.5), 26 + 94);
    EXPECT_EQ(f.y_of(0.8), 26 + 37);     // 188 * 0.2 truncates
    EXPECT_EQ(f.y_of(-0.01), 26 + 189);  // 189.88 truncates
    EXPECT_EQ(f.y_of(1.01), 26 - 1);     // -1.88 truncates toward zero
    EXPECT_EQ(f.y_of(1e12), -32768);
    EXPECT_EQ(f.y_of(-1e12), 32767);
    f.px = 76;
    f.iw = 7;
    f.view_start = 1;
    EXPECT_EQ(f.x_of(1), 76 + 3);
    EXPECT_EQ(f.x_of(0), 76 - 3);  // -3.5 truncates toward zero
    f.iw = 1e9;
    EXPECT_EQ(f.x_of(3), 32767);
}

// ---- readout ----------------------------------------------------------------------

TEST(GraphReadout, HoveredItem) {
    struct Case {
        int hover_x;
        double iw, view_start;
        int want;
    } cases[] = {
        {929, 85.6, 0, 9},                        // 9.96 floors to 9
        {76, 85.6, 2.5, 2}, {161, 85.6, 2.5, 3},  // 0.99 + 2.5
        {76, 0, 0, -1},                           // a plot without width
        {76, -2.4, 3, -1},
    };
    for (const Case& c : cases) {
        XGraph g = make_graph();
        XGraphFrame f;
        f.px = 76;
        f.iw = c.iw;
        f.view_start = c.view_start;
        g.hover_x = c.hover_x;
        EXPECT_EQ(g.hovered_item(f), c.want) << c.hover_x << " " << c.iw;
    }
}

TEST(GraphReadout, Text) {
    XGraph g = make_graph();
    g.labels = {"a", "b", "c"};
    g.series.push_back(line({1.5, 2, 2.25, 9}, Srgb{0, 0, 0}, "in"));
    XGraph::Series bars;
    bars.name = "ignored";
    bars.kind = 2;
    bars.bars = {{1, 2, 0.5, 1.25}, {2, 3.1, 1, 2.5}};
    g.series.push_back(bars);
    struct Case {
        int j;
        double v;
        const char* want;
    } cases[] = {
        {1, 0.5, "b  v=0.5  in 2  O 2 H 3.1 L 1 C 2.5"},
        {0, -3, "a  v=-3  in 1.5  O 1 H 2 L 0.5 C 1.25"},
        {2, 1, "c  v=1  in 2.25"},
        {3, 1, "  v=1  in 9"},
        {4, 1, "  v=1"},
        {-1, 7.126, "  v=7.13"},
    };
    for (const Case& c : cases) EXPECT_EQ(g.readout_text(c.j, c.v), c.want) << c.j;
}

// ---- drawing, read back from the test's X server ------------------------------

// The graph draws into a pixmap with the plain default style (no font, black
// border). Its frame: x1 = 20, w = 920, left margin 56 -> px 76, pw 856;
// y1 = 20, h = 220 -> pt 26, ph 188, pb 214.
struct GraphCanvas : ::testing::Test {
    static constexpr int kW = 960, kH = 260;
    static constexpr int kPx = 76, kPw = 856, kPt = 26, kPh = 188, kPb = 214;
    static constexpr Srgb kBack{30, 60, 30};
    static constexpr Srgb kPlot{255, 255, 255};
    static constexpr Srgb kGrid{225, 225, 225};
    static constexpr Srgb kAxis{150, 150, 150};
    static constexpr Srgb kLine{0, 100, 200};
    static constexpr Srgb kLine2{230, 126, 34};
    static constexpr Srgb kUp{0, 150, 0};
    static constexpr Srgb kDown{200, 30, 30};

    Display* dpy = nullptr;
    int scr = 0;
    Pixmap canvas = 0;
    GC gc = nullptr;
    SStyle_Manager reg;
    XGraph* g = nullptr;
    XImage* img = nullptr;

    void SetUp() override {
        dpy = test_display();
        ASSERT_NE(dpy, nullptr) << kNoDisplay;
        scr = MTXDefaultScreen(dpy);
        unsigned depth = unsigned(MTXDefaultDepth(dpy, scr));
        canvas = XCreatePixmap(dpy, MTXRootWindow(dpy, scr), kW, kH, depth);
        gc = XCreateGC(dpy, canvas, 0, nullptr);
        reg.display = dpy;
        reg.window = canvas;
        reg.screen = scr;
        reg.gc = gc;
        XSetForeground(dpy, gc, pixel(kBack));
        XFillRectangle(dpy, canvas, gc, 0, 0, kW, kH);
        g = new XGraph(dpy, scr, canvas, gc, &reg, 20, 20, 920, 220);
        g->series.clear();
        g->labels.clear();
        g->bg_rgb = kPlot;
        g->grid_rgb = kGrid;
        g->axis_rgb = kAxis;
        g->auto_range = false;  // 0 ... 1 unless a test says otherwise
    }

    void TearDown() override {
        if (img) XDestroyImage(img);
        delete g;
        if (!dpy) return;
        XFreeGC(dpy, gc);
        XFreePixmap(dpy, canvas);
        XSync(dpy, False);
    }

    unsigned long pixel(Srgb c) { return xf::alloc_color_cached(dpy, scr, c.r, c.g, c.b); }

    void draw() {
        g->draw();
        if (img) XDestroyImage(img);
        img = XGetImage(dpy, canvas, 0, 0, kW, kH, AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
    }

    bool is(int x, int y, Srgb c) { return XGetPixel(img, x, y) == pixel(c); }

    int count(Srgb c, int x, int y, int w, int h) {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += is(i, j, c);
        return n;
    }

    // Columns of row y in [x0, x1) that hold colour c.
    std::vector<int> columns(Srgb c, int y, int x0, int x1) {
        std::vector<int> out;
        for (int x = x0; x < x1; ++x)
            if (is(x, y, c)) out.push_back(x);
        return out;
    }

    static int Y(double v) { return kPt + int(std::trunc(kPh * (1 - v))); }
};

TEST_F(GraphCanvas, PlotFrameAxisAndGrid) {
    draw();
    EXPECT_EQ(g->left_margin, 56);
    const int mid = kPt + 60;                // no grid line there
    EXPECT_TRUE(is(kPx, mid, kAxis));        // frame, left
    EXPECT_TRUE(is(kPx + kPw, mid, kAxis));  // frame, right
    EXPECT_TRUE(is(kPx + 300, kPt, kAxis));  // frame, top
    EXPECT_TRUE(is(kPx + 300, kPb, kAxis));  // item axis
    EXPECT_TRUE(is(kPx - 1, mid, kPlot));    // value-label area
    EXPECT_TRUE(is(kPx + 1, mid, kPlot));
    EXPECT_TRUE(is(kPx + 300, kPb + 1, kPlot));
    EXPECT_TRUE(is(kPx + kPw + 1, mid, kPlot));
    for (double t : {0.2, 0.4, 0.6, 0.8}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(count(kGrid, kPx + 1, Y(t), kPw - 1, 1), kPw - 1);
        EXPECT_EQ(count(kGrid, kPx + 1, Y(t) + 1, kPw - 1, 1), 0);
    }
    // The outline in the style's border colour (black by default), on the
    // graph's own edges only.
    unsigned long black = 0;
    EXPECT_EQ(XGetPixel(img, 20, 100), black);
    EXPECT_EQ(XGetPixel(img, 940, 100), black);
    EXPECT_EQ(XGetPixel(img, 500, 20), black);
    EXPECT_EQ(XGetPixel(img, 500, 240), black);
    EXPECT_TRUE(is(19, 100, kBack));
    EXPECT_TRUE(is(941, 100, kBack));
    EXPECT_TRUE(is(21, 100, kPlot));
}

TEST_F(GraphCanvas, LineSeriesThroughItsPoints) {
    g->series.push_back(line({0.3, 0.9, 0.45, 0.7}, kLine));
    draw();
    const double iw = kPw / 4.0;
    int xs[4], ys[4];
    const double vs[4] = {0.3, 0.9, 0.45, 0.7};
    for (int i = 0; i < 4; ++i) {
        xs[i] = kPx + int(std::trunc((i + 0.5) * iw));
        ys[i] = Y(vs[i]);
        // A wide line ends flat at its last point: look around the point.
        EXPECT_GE(count(kLine, xs[i] - 1, ys[i] - 1, 3, 3), 3) << i;
    }
    // Between the points the line is 2 pixels wide.
    for (int i = 0; i < 3; ++i) {
        int mx = (xs[i] + xs[i + 1]) / 2, my = (ys[i] + ys[i + 1]) / 2;
        int n = count(kLine, mx, my - 3, 1, 7);
        EXPECT_GE(n, 2) << i;
        EXPECT_LE(n, 3) << i;
    }
    // Nothing of it before the first point or after the last one.
    EXPECT_EQ(count(kLine, kPx, kPt + 40, xs[0] - kPx - 2, kPh - 40), 0);
    EXPECT_EQ(count(kLine, xs[3] + 2, kPt + 40, kPx + kPw - xs[3] - 2, kPh - 40), 0);
}

TEST_F(GraphCanvas, SingleLineItemDrawsNoLine) {
    g->series.push_back(line({0.5}, kLine));
    draw();
    EXPECT_EQ(count(kLine, kPx, kPt + 40, kPw, kPh - 40), 0);  // below the legend
}

TEST_F(GraphCanvas, CandleBodiesAndWicks) {
    XGraph::Series s;
    s.kind = 2;
    s.up_rgb = kUp;
    s.down_rgb = kDown;
    s.bars = {{0.3, 0.9, 0.1, 0.7}, {0.7, 0.8, 0.2, 0.4}, {0.5, 0.65, 0.35, 0.5}};
    g->series.push_back(s);
    draw();
    const double iw = kPw / 3.0;
    const int bw = int(iw * 0.6);  // 171
    auto X = [&](int i) { return kPx + int(std::trunc((i + 0.5) * iw)); };

    // Rising candle: body from 0.7 down to 0.3, one wick from 0.9 to 0.1.
    int x0 = X(0), left = x0 - bw / 2;
    EXPECT_TRUE(is(left, Y(0.5), kUp));
    EXPECT_TRUE(is(left + bw - 1, Y(0.5), kUp));
    EXPECT_TRUE(is(left - 1, Y(0.5), kPlot));
    EXPECT_TRUE(is(left + bw, Y(0.5), kPlot));
    EXPECT_TRUE(is(x0 + 20, Y(0.7), kUp));  // top row of the body
    EXPECT_TRUE(is(x0 + 20, Y(0.7) - 1, kPlot));
    EXPECT_TRUE(is(x0 + 20, Y(0.3) - 1, kUp));  // bottom row of the body
    EXPECT_TRUE(is(x0 + 20, Y(0.3), kPlot));
    EXPECT_TRUE(is(x0, Y(0.9), kUp));  // wick above the body
    EXPECT_TRUE(is(x0, Y(0.85), kUp));
    EXPECT_TRUE(is(x0 + 1, Y(0.85), kPlot));
    EXPECT_TRUE(is(x0 - 1, Y(0.85), kPlot));
    EXPECT_TRUE(is(x0, Y(0.9) - 1, kPlot));
    EXPECT_TRUE(is(x0, Y(0.15), kUp));  // and below it
    EXPECT_TRUE(is(x0, Y(0.1) + 1, kPlot));

    // Falling candle in the down colour.
    int x1 = X(1);
    EXPECT_TRUE(is(x1 + 30, Y(0.55), kDown));
    EXPECT_TRUE(is(x1, Y(0.75), kDown));
    EXPECT_TRUE(is(x1, Y(0.25), kDown));

    // Open equal to close: a body one pixel high, rising colour.
    int x2 = X(2);
    EXPECT_EQ(count(kUp, x2 + 10, Y(0.5) - 3, 1, 7), 1);
    EXPECT_TRUE(is(x2 + 10, Y(0.5), kUp));
    EXPECT_EQ(count(kUp, x2 - bw / 2, Y(0.5), bw, 1), bw);
}

TEST_F(GraphCanvas, OhlcTicks) {
    XGraph::Series s;
    s.kind = 1;
    s.up_rgb = kUp;
    s.bars = {{0.3, 0.9, 0.1, 0.7}};
    g->series.push_back(s);
    draw();
    const int x = kPx + kPw / 2, tk = int(kPw * 0.35);  // one item: iw = pw
    EXPECT_TRUE(is(x - tk, Y(0.3), kUp));               // open to the left
    EXPECT_TRUE(is(x - tk - 1, Y(0.3), kPlot));
    EXPECT_TRUE(is(x + 5, Y(0.3), kPlot));
    EXPECT_TRUE(is(x + tk, Y(0.7), kUp));  // close to the right
    EXPECT_TRUE(is(x - 5, Y(0.7), kPlot));
    EXPECT_TRUE(is(x, Y(0.5), kUp));  // wick
}

TEST_F(GraphCanvas, LegendSwatches) {
    g->series.push_back(line({0.1, 0.2}, kLine, "a"));
    g->series.push_back(line({}, kLine2, "b"));  // no items: still listed
    draw();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        Srgb c = k == 0 ? kLine : kLine2;
        int y = 20 + 22 + 16 * k - 4;
        // From px + 8 to px + 26, 2 pixels thick; a wide line ends flat, so
        // the pixel at its end point is not part of it.
        EXPECT_EQ(count(c, kPx + 8, y, 18, 1), 18);
        EXPECT_EQ(count(c, kPx + 6, y - 3, 23, 7), 36);
        EXPECT_TRUE(is(kPx + 7, y, kPlot));
        EXPECT_TRUE(is(kPx + 26, y, kPlot));
    }
}

TEST_F(GraphCanvas, ItemLabelsEvery14thOf120) {
    std::vector<double> v(120, 0.5);
    g->series.push_back(line(v, kLine));
    for (int i = 0; i < 120; ++i) g->labels.push_back("x");
    draw();
    const double iw = kPw / 120.0;
    std::vector<int> want;
    for (int i = 0; i < 120; i += 14) want.push_back(kPx + int(std::trunc((i + 0.5) * iw)));
    // Ticks from pb to pb + 4, the end point excluded as for every wide line.
    EXPECT_EQ(columns(kAxis, kPb + 1, kPx + 1, kPx + kPw), want);
    EXPECT_EQ(columns(kAxis, kPb + 3, kPx + 1, kPx + kPw), want);
    EXPECT_TRUE(columns(kAxis, kPb + 4, kPx + 1, kPx + kPw).empty());
}

TEST_F(GraphCanvas, ItemsWithoutLabelsGetNoTick) {
    g->series.push_back(line(std::vector<double>(120, 0.5), kLine));
    g->labels = {"only", "two"};
    g->view_start = 0.25;  // first = 0 is still in view
    g->view_count = 9;     // step 1 at pw 856
    draw();
    auto X = [](int i) { return kPx + int(std::trunc((i - 0.25 + 0.5) * kPw / 9.0)); };
    EXPECT_EQ(columns(kAxis, kPb + 2, kPx + 1, kPx + kPw), (std::vector<int>{X(0), X(1)}));
}

// A zoomed, panned view has items partly outside the plot at both ends: the
// view 0.8 ... 7.2 of 8 items puts item 0 at x = 36 (left of px = 76) and item
// 7 at x = 972 (right of the graph's edge at 940). Their lines, bodies and
// ticks are cut at the plot's edges, and nothing lands outside the graph.
TEST_F(GraphCanvas, ItemsPartlyInViewAreClippedToThePlot) {
    const std::vector<double> v = {0.5, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6, 0.5};
    auto candles = [&](int kind) {
        XGraph::Series s;
        s.kind = kind;
        s.up_rgb = s.down_rgb = kLine;
        for (double x : v) s.bars.push_back({x - 0.1, x + 0.15, x - 0.15, x + 0.1});
        return s;
    };
    struct Case {
        const char* what;
        XGraph::Series series;
    } cases[] = {
        {"line", line(v, kLine)},
        {"candles", candles(2)},
        {"ohlc", candles(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XSetForeground(dpy, gc, pixel(kBack));
        XFillRectangle(dpy, canvas, gc, 0, 0, kW, kH);
        g->series = {c.series};
        g->labels.assign(8, "x");
        g->view_start = 0.8;
        g->view_count = 6.4;
        draw();
        EXPECT_GT(count(kLine, kPx, kPt, kPw + 1, kPh + 1), 0);
        EXPECT_EQ(count(kLine, 0, 0, kPx, kH), 0);                             // left of the plot
        EXPECT_EQ(count(kLine, kPx + kPw + 1, 0, kW - kPx - kPw - 1, kH), 0);  // right of it
        EXPECT_EQ(count(kBack, 20, 20, 921, 221), 0);                          // inside the graph
        EXPECT_EQ(count(kBack, 0, 0, kW, kH), kW * kH - 921 * 221);            // outside: untouched
        // Ticks only for the items inside: 1 ... 6, the step being 1.
        std::vector<int> want;
        for (int i = 1; i <= 6; ++i)
            want.push_back(kPx + int(std::trunc((i - 0.8 + 0.5) * kPw / 6.4)));
        EXPECT_EQ(columns(kAxis, kPb + 2, 0, kW), want);
    }
}

// Values outside the fixed range and a view cut off at the right: the line
// runs off the plot at its top, bottom and right. It reaches the last
// column and row inside the frame and nothing of it lands beyond.
TEST_F(GraphCanvas, ALineRunningOffThePlotIsCutAtItsRightAndBottomEdges) {
    g->series.push_back(line({-0.5, 1.5, -0.5, 1.5, -0.5, 1.5, -0.5, 1.5}, kLine));
    g->labels.assign(8, "x");
    g->view_start = 0.5;
    g->view_count = 6.7;  // item 7 lies right of the plot: the line to it crosses the edge
    draw();
    EXPECT_GT(count(kLine, kPx + kPw - 1, kPt, 1, kPh), 0);  // the last column inside
    EXPECT_GT(count(kLine, kPx, kPb - 1, kPw, 1), 0);        // the last row inside
    EXPECT_GT(count(kLine, kPx, kPt + 1, kPw, 1), 0);
    EXPECT_EQ(count(kLine, kPx + kPw + 1, 0, kW - kPx - kPw - 1, kH), 0);  // right of the frame
    EXPECT_EQ(count(kLine, 0, kPb + 1, kW, kH - kPb - 1), 0);              // below it
    EXPECT_EQ(count(kLine, 0, 0, kW, kPt), 0);                             // above it
}

TEST_F(GraphCanvas, CrosshairAndReadoutPulledInsideTheRightEdge) {
    g->series.push_back(line(std::vector<double>(10, 0.1), kLine, "q"));
    for (int i = 0; i < 10; ++i) g->labels.push_back("L" + std::to_string(i));
    g->hover = true;
    g->hover_x = kPx + kPw - 3;
    g->hover_y = 40;  // inside the readout box's rows
    draw();
    // Without a font a text is 8 pixels a character wide.
    const double v = 1 - (40.0 - kPt) / kPh;
    std::string text = g->readout_text(9, v);
    ASSERT_EQ(text, "L9  v=0.93  q 0.1");
    const int tw = 8 * int(text.size());
    const int bx = kPx + kPw - tw - 10, by = 32, bw = tw + 8;
    ASSERT_EQ(bx + bw, kPx + kPw - 2);
    EXPECT_EQ(count(kAxis, bx, by, bw + 1, 1), bw + 1);       // top edge
    EXPECT_EQ(count(kAxis, bx, by + 16, bw + 1, 1), bw + 1);  // bottom edge
    EXPECT_EQ(count(kAxis, bx, by + 1, 1, 15), 15);           // left edge
    EXPECT_EQ(count(kAxis, bx + bw, by + 1, 1, 15), 15);      // right edge
    EXPECT_TRUE(is(bx + bw + 1, 36, kPlot));                  // past it: the plot
    EXPECT_EQ(count(kAxis, bx + 1, by + 1, bw - 1, 15), 0);   // box filled over the crosshair

    // The crosshair: dashed, along the pointer's column and row.
    int vert = count(kAxis, g->hover_x, kPt + 1, 1, by - kPt - 1) +
               count(kAxis, g->hover_x, by + 17, 1, kPb - by - 17);
    int vert_len = kPh - 1 - 17;
    EXPECT_GT(vert, vert_len / 4);
    EXPECT_LT(vert, vert_len * 3 / 4);
    int horiz = count(kAxis, kPx + 1, 40, bx - kPx - 1, 1);
    EXPECT_GT(horiz, (bx - kPx) / 4);
    EXPECT_LT(horiz, (bx - kPx) * 3 / 4);
}

TEST_F(GraphCanvas, ReadoutFollowsThePointerAwayFromTheEdge) {
    g->series.push_back(line({0.1, 0.1}, kLine, "q"));
    g->hover = true;
    g->hover_x = kPx + 100;
    g->hover_y = 150;
    draw();
    const int bx = g->hover_x + 12;
    EXPECT_EQ(count(kAxis, bx, 33, 1, 15), 15);
    EXPECT_TRUE(is(bx - 1, 40, kPlot));
}

TEST_F(GraphCanvas, NoCrosshairOutsideThePlot) {
    g->series.push_back(line({0.1, 0.1}, kLine));
    g->hover = true;
    g->hover_x = kPx - 10;  // in the value-label area
    g->hover_y = 100;
    draw();
    EXPECT_EQ(count(kAxis, kPx + 1, 100, kPw - 1, 1), 0);
    EXPECT_EQ(count(kAxis, kPx + 1, 32, kPw - 1, 1), 0);  // no readout box
}

// In rounded mode the background is a card with its own border: the flat
// outline is skipped and the card's flag is cleared for the next widget.
TEST_F(GraphCanvas, RoundedModeDrawsACardWithoutTheFlatOutline) {
    unsetenv("MOTH_ROUNDED");
    xf::Design saved = xf::design_ref();
    xf::design_ref().enabled = true;
    draw();
    xf::design_ref() = saved;
    EXPECT_FALSE(xf::shell_rounded_flag());
    const unsigned long black = 0;
    EXPECT_NE(XGetPixel(img, 20, 130), black);
    EXPECT_NE(XGetPixel(img, 500, 20), black);
    EXPECT_FALSE(is(20, 130, kBack));
    EXPECT_TRUE(is(kPx, kPt + 60, kAxis));  // the plot is drawn on the card
}

// Degenerate geometry and data draw without tripping over themselves.
TEST_F(GraphCanvas, DegenerateFramesStillDraw) {
    struct Case {
        const char* what;
        int w;
        std::vector<double> values;
        bool auto_range;
        double y_min, y_max;
    } cases[] = {
        {"plot of width 0 under the pointer", 64, {0.2, 0.4}, true, 0, 1},
        {"graph narrower than its margins", 40, {0.2, 0.4}, true, 0, 1},
        {"all values about 1e7", 920, {1e7, 1e7, 1e7}, true, 0, 1},
        {"all values about 3e7", 920, {3e7, 3e7}, true, 0, 1},
        {"fixed range without span", 920, {0.5, 2}, false, 2, 2},
        {"values far outside a fixed range", 920, {1e12, -1e12, 0.5}, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->x2 = g->x1 + c.w;
        g->series.assign(1, line(c.values, kLine));
        g->auto_range = c.auto_range;
        g->y_min = c.y_min;
        g->y_max = c.y_max;
        g->hover = true;
        g->hover_x = g->x1 + g->left_margin;
        g->hover_y = 100;
        draw();
        XSync(dpy, False);
        EXPECT_TRUE(is(g->x1, 100, Srgb{0, 0, 0}));  // it got to the outline
    }
}

// With a real font: value labels end 6 pixels left of the plot, the legend
// text follows its swatch and the readout is written inside its box. The
// font is loaded here rather than through the process-wide font cache so that
// the test can free it again.
TEST_F(GraphCanvas, TextsWithAFont) {
    struct FontGuard {
        Display* dpy;
        XFontStruct* font;
        ~FontGuard() {
            if (font) XFreeFont(dpy, font);
        }
    } guard{dpy, XLoadQueryFont(dpy, "fixed")};
    XFontStruct* font = guard.font;
    ASSERT_NE(font, nullptr) << "font 'fixed' not available";
    const Srgb ink{200, 0, 200};
    SStyle st;
    st.font = font;
    st.fg = ink;
    st.fg_pixel = pixel(ink);
    reg.styles.push_back(st);
    g->series.push_back(line({0.1, 0.1}, kLine, "q"));
    g->hover = true;
    g->hover_x = kPx + 100;
    g->hover_y = 150;
    draw();
    ASSERT_EQ(g->left_margin, 56);

    // The "0.6" label: rows from the ascent above its baseline Y(0.6) + 4.
    int base = Y(0.6) + 4;
    std::vector<int> xs;
    for (int y = base - font->ascent; y < base + font->descent; ++y)
        for (int x : columns(ink, y, 21, kPx)) xs.push_back(x);
    ASSERT_FALSE(xs.empty());
    int right = *std::max_element(xs.begin(), xs.end());
    int tw = xf::text_width_cached(font, "0.6");
    EXPECT_LE(right, kPx - 6 - 1);
    EXPECT_GE(right, kPx - 6 - 1 - tw / 3);

    // Legend "q 0.1" from px + 32 on the baseline y1 + 22.
    int legend_w = xf::text_width_cached(font, "q 0.1");
    EXPECT_GT(count(ink, kPx + 32, 42 - font->ascent, legend_w, font->ascent + font->descent), 0);
    EXPECT_EQ(count(ink, kPx + 8, 42 - font->ascent, 24, font->ascent + font->descent), 0);

    // Readout inside the box at (hover_x + 12, y1 + 12), 16 pixels high.
    std::string text = g->readout_text(0, 1 - (150.0 - kPt) / kPh);
    int rw = xf::text_width_cached(font, text);
    int bx = g->hover_x + 12;
    EXPECT_GT(count(ink, bx + 1, 33, rw + 6, 15), 0);
    EXPECT_EQ(count(ink, bx + rw + 9, 33, 40, 15), 0);
}

}  // namespace
