// SPDX-License-Identifier: MIT
// XGraph: line and bar series against a shared item axis, with a pannable,
// zoomable view, a value axis fitted to the items in view, a legend and a
// hover crosshair with a readout.
//
// The axis arithmetic lives in small pure functions (mt_graph_*) so that it
// can be checked without a display; XGraph::draw only strings them together.
//
// Index
//   XGraphBar, MtGraphRange        the data of one bar item, a value range
//   mt_graph_*                     coordinates, the padded range, tick step and
//                                  ticks, left margin, item-label step
//   XGraphFrame, XGraphPens        one frame's geometry and pixels
//   XGraph
//     data and view                series, labels, view_start/view_count,
//                                  zoom_at, fmt (value texts: never "-0")
//     input                        press/drag pans, wheel and keys zoom,
//                                  r/R/Home resets, motion sets the hover
//     axis arithmetic of a frame   value range of the items in view, ticks
//     drawing                      draw() and one function per layer: card,
//                                  value axis, series, item axis, legend,
//                                  hover readout, outline; `limit` keeps a
//                                  draw inside given rectangles (and sends
//                                  only what reaches them), `drawn` is the
//                                  last frame's geometry
//     changed_plot_area            where a frame of the same geometry differs
//                                  from the last one: the lines' changed
//                                  stretches and the legend's changed texts
//
// Not thread-safe: like every widget it draws on the caller's display
// connection, from the thread that owns it.
#pragma once

#include "moth_x.h"
#include "moth_style.h"
#include "moth_cache.h"
#include "moth_card.h"
#include "moth_damage.h"
#include "moth_theme.h"
#include "moth_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// One bar item: open, high, low and close of the item.
struct XGraphBar {
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
};

// A value range of the value axis; span = max - min.
struct MtGraphRange {
    double min = 0;
    double max = 1;
};

// How far from its point a joint of a 2-pixel line may reach: a mitre is at
// most about 10 pixels long before the server bevels it.
inline constexpr int kMtGraphJointReach = 12;

// The width of the columns the plot's changed area is gathered in: a couple
// of items each, so the area follows the lines without many rectangles.
inline constexpr int kMtGraphDamageColumn = 16;

// How far from point i of a 2-pixel line its pixels may reach: the mitre's
// length (half the width over the sine of half the angle between the two
// segments) while the server mitres, that is up to the mitre limit
// (1 / sin 5.5 degrees), half the width at an end or a bevel; a pixel more
// for rounding. Coincident points take the full reach.
inline int mt_graph_point_reach(const std::vector<XPoint>& p, size_t i) {
    const int bevel = 2;
    if (i == 0 || i + 1 >= p.size()) return bevel;
    double ax = p[i - 1].x - p[i].x, ay = p[i - 1].y - p[i].y;
    double bx = p[i + 1].x - p[i].x, by = p[i + 1].y - p[i].y;
    double lengths = (ax * ax + ay * ay) * (bx * bx + by * by);
    if (!(lengths > 0)) return kMtGraphJointReach;
    double cosine = std::max(-1.0, std::min(1.0, (ax * bx + ay * by) / std::sqrt(lengths)));
    double half_sine_squared = (1 - cosine) / 2;    // sin^2 of half the angle
    const double limit_squared = 108.856472512142;  // 1 / sin^2 5.5 degrees
    if (!(half_sine_squared > 0) || 1 / half_sine_squared > limit_squared) return bevel;
    return std::min(kMtGraphJointReach, int(std::ceil(1 / std::sqrt(half_sine_squared))) + 1);
}

// Ticks a frame can hold. A sane range has about a dozen; the bound only
// matters where the step is lost in the rounding of the values.
inline constexpr int kMtGraphMaxTicks = 64;

// X protocol coordinates are 16-bit: anything further out is clamped, and
// NaN (which cannot reach here from sane data) goes to 0.
inline int mt_graph_coord(double v) {
    if (v != v) return 0;
    if (v < -32768.0) return -32768;
    if (v > 32767.0) return 32767;
    return static_cast<int>(v);
}

// A double taken as an int index without overflowing; NaN goes to 0.
inline int mt_graph_index(double v) {
    const double limit = 1e9;
    if (v != v) return 0;
    return static_cast<int>(std::max(-limit, std::min(v, limit)));
}

// A range whose span is zero or not finite would divide by zero in Y(v).
// Such a range becomes v - 0.5 ... v + 0.5; only beyond about 4.5e15, where
// half a unit is lost in rounding, does the half-width grow with the value.
inline MtGraphRange mt_graph_sane_range(double lo, double hi) {
    double span = hi - lo;
    if (span != 0 && std::isfinite(span)) return {lo, hi};
    double v = 0;
    if (std::isfinite(lo) && std::isfinite(hi))
        v = lo / 2 + hi / 2;
    else if (std::isfinite(lo))
        v = lo;
    else if (std::isfinite(hi))
        v = hi;
    MtGraphRange r{v - 0.5, v + 0.5};
    if (!(r.max - r.min > 0)) {
        double half = std::fabs(v) * 1e-9;
        r = {v - half, v + half};
    }
    if (!std::isfinite(r.max - r.min)) r = {-0.5, 0.5};
    return r;
}

// Grid step: a round number (1, 2 or 5 times a power of ten) near span / 6.
inline double mt_graph_tick_step(double span) {
    double e = span / 6;
    double p = std::pow(10.0, std::floor(std::log10(e)));
    double r = e / p;
    if (r < 1.5) return p;
    if (r < 3.5) return 2 * p;
    if (r < 7.5) return 5 * p;
    return 10 * p;
}

// Ticks of [min, max] into out (at most cap); returns their count. The walk
// stops where adding the step no longer changes the tick (the values are
// too large for the step to be represented), and after cap ticks.
inline int mt_graph_ticks(double min, double max, double* out, int cap) {
    double d = mt_graph_tick_step(max - min);
    if (!(d > 0) || !std::isfinite(d)) return 0;
    int n = 0;
    double t = std::ceil(min / d) * d;
    while (t <= max && n < cap) {
        out[n++] = t;
        double next = t + d;
        if (next == t) break;
        t = next;
    }
    return n;
}

// Decimals a value label needs to tell ticks `step` apart: none for a step
// of 1 or more, one per power of ten below that, up to four (a step of
// 0.0001). Below that, and for a step that is not a positive number, -1: the
// labels keep the two decimals of every other value text, so ticks that
// differ by a hair (values all equal) still read as the value.
inline int mt_graph_tick_decimals(double step) {
    if (!(step > 0) || !std::isfinite(step)) return -1;
    // log10 of a step such as 0.01 may come out a hair below -2; the slack
    // keeps that from asking for a third decimal.
    int k = -static_cast<int>(std::floor(std::log10(step) + 1e-9));
    if (k > 4) return -1;
    return std::max(k, 0);
}

// Width of the value-label area: the widest label plus 14, never below the
// minimum, and at most a third of the graph unless that is below the minimum.
inline int mt_graph_left_margin(int widest_label, int w, int min_left_margin) {
    int lm = std::max(min_left_margin, widest_label + 14);
    if (w / 3 < lm) lm = std::max(w / 3, min_left_margin);
    return lm;
}

// Every how many items an item label is drawn: about one per 90 pixels.
inline int mt_graph_label_step(int pw, double visible) {
    int k = pw > 179 ? pw / 90 : 1;
    double s = std::ceil(visible / k);
    return s > 1 ? mt_graph_index(s) : 1;
}

// Geometry of one drawn frame, with the item and value coordinates of it.
struct XGraphFrame {
    int px = 0;  // left edge of the plot
    int pw = 0;  // plot width
    int pt = 0;  // top of the plot
    int ph = 0;  // plot height
    int pb = 0;  // bottom of the plot, the item axis
    double min = 0;
    double max = 1;
    double span = 1;
    double step = 0;  // between two value ticks
    double view_start = 0;
    double iw = 0;  // width of one item
    int first = 0;  // items in view: first <= i < end
    int end = 0;

    // Centre of item i.
    int x_of(double i) const {
        return mt_graph_coord(px + std::trunc((i - view_start + 0.5) * iw));
    }
    // Distance of value v below the top of the plot.
    int offset_of(double v) const { return mt_graph_coord(std::trunc(ph * ((max - v) / span))); }
    int y_of(double v) const { return mt_graph_coord(pt + std::trunc(ph * ((max - v) / span))); }
};

// The pixels one draw works with.
struct XGraphPens {
    unsigned long bg = 0;
    unsigned long grid = 0;
    unsigned long axis = 0;
    unsigned long text = 0;
    unsigned long border = 0;
};

class XGraph {
public:
    MT_WIDGET_FIELDS

    struct Series {
        std::string name;
        Srgb rgb{0, 100, 200};
        int kind = 0;  // 0 line, 1 bars as OHLC ticks, other: bars as candles
        std::vector<double> values;
        std::vector<XGraphBar> bars;
        Srgb up_rgb{0, 150, 0};
        Srgb down_rgb{200, 30, 30};
    };

    std::vector<Series> series;
    std::vector<std::string> labels;
    double view_start = 0;
    double view_count = 0;  // 0 or less: all items
    bool auto_range = true;
    double y_min = 0.0;
    double y_max = 1.0;
    int min_left_margin = 56;
    int left_margin = 56;  // written by every draw, read by the handlers
    int bottom_margin = 20;
    bool dragging = false;
    int drag_x = 0;
    double drag_start = 0;
    bool hover = false;
    int hover_x = 0;
    int hover_y = 0;
    Srgb bg_rgb{255, 255, 255};
    Srgb grid_rgb{225, 225, 225};
    Srgb axis_rgb{150, 150, 150};
    std::function<void(double, double)> on_view_change;
    // When not empty, a draw changes no pixel outside these rectangles: the
    // owner redraws only what a scroll of the plot uncovered.
    std::vector<XRectangle> limit;
    XGraphFrame drawn;  // the geometry of the last frame drawn

    XGraph(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x, int y,
           int w, int h) {
        mt_widget_init(*this, display, screen, window, gc, styles, x, y, w, h, "XGraph", "Graph");
        take_theme_colours();
        fill_sample();
    }

    // ---- data and view ----------------------------------------------------

    int item_count() const {
        size_t n = 0;
        for (const Series& s : series) n = std::max({n, s.values.size(), s.bars.size()});
        return static_cast<int>(n);
    }

    double visible_count() const {
        int n = item_count();
        if (view_count > 0 && view_count <= n) return view_count;
        return n;
    }

    int plot_width() const { return (x2 - x1) - left_margin - 8; }

    double item_w() const {
        double pw = plot_width();
        double v = visible_count();
        return v > 0 ? pw / v : pw;
    }

    void zoom_at(double factor, double anchor) {
        int n = item_count();
        if (n < 1) return;
        double v = visible_count();
        double c = std::max(std::min(factor * v, double(n)), 5.0);
        double s = anchor * v + view_start - anchor * c;
        s = std::min(s, n - c);
        s = std::max(s, 0.0);
        view_start = s;
        view_count = c;
        fire_view_change();
    }

    void fire_view_change() {
        if (on_view_change) on_view_change(view_start, visible_count());
    }

    // Two decimals, then trailing zeros and a bare point dropped: 2.50 -> 2.5,
    // 3.00 -> 3. A value that rounds to zero reads "0", never "-0": an idle
    // disk's axis is padded just below zero.
    static std::string fmt(double v) { return fmt_decimals(v, 2); }

    // A value-axis label: as many decimals as the tick step needs (0.002
    // apart reads 0, 0.002, 0.004; two decimals would read 0, 0, 0),
    // trimmed like fmt; fmt itself where the step is too fine for that.
    static std::string tick_label(double t, double step) {
        int decimals = mt_graph_tick_decimals(step);
        return decimals < 0 ? fmt(t) : fmt_decimals(t, decimals);
    }

    // ---- input --------------------------------------------------------------

    bool on_button_press(int x, int y, unsigned button) {
        if (!mt_widget_contains(*this, x, y) || !enabled) return false;
        focused = true;
        int pw = plot_width();
        double anchor = 0;
        if (pw > 0) {
            anchor = double(x - x1 - left_margin) / pw;
            anchor = std::max(0.0, std::min(anchor, 1.0));
        }
        if (button == 4) {
            zoom_at(0.8, anchor);
            return true;
        }
        if (button == 5) {
            zoom_at(1.25, anchor);
            return true;
        }
        if (button == 1) {
            dragging = true;
            drag_x = x;
            drag_start = view_start;
            return true;
        }
        return false;
    }

    // Always consumed, so that the crosshair follows the pointer. A graph
    // narrower than its margins has no item width to pan by.
    bool on_motion(int x, int y) {
        hover = true;
        hover_x = x;
        hover_y = y;
        double iw = item_w();
        if (!dragging || !(iw > 0)) return true;
        double n = item_count();
        double v = visible_count();
        double s = (drag_x - x) / iw + drag_start;
        view_start = std::max(0.0, std::min(s, std::max(n - v, 0.0)));
        fire_view_change();
        return true;
    }

    bool on_button_release(int, int, unsigned button) {
        if (button != 1 || !dragging) return false;
        dragging = false;
        return true;
    }

    bool on_key(unsigned long key, const char*) {
        if (!focused || !enabled) return false;
        const unsigned long keysym = mt_main_key(key);
        double n = item_count();
        double v = visible_count();
        if (keysym == XK_plus || keysym == XK_equal) {
            zoom_at(0.8, 0.5);
            return true;
        }
        if (keysym == XK_minus) {
            zoom_at(1.25, 0.5);
            return true;
        }
        if (keysym == XK_R || keysym == XK_r || keysym == XK_Home) {
            view_start = 0;
            view_count = n;
        } else if (keysym == XK_Left) {
            view_start = std::max(view_start - 0.1 * v, 0.0);
        } else if (keysym == XK_Right) {
            view_start = std::min(view_start + 0.1 * v, std::max(n - v, 0.0));
        } else {
            return false;
        }
        fire_view_change();
        return true;
    }

    // ---- axis arithmetic of a frame ----------------------------------------

    // Items in view: first = floor(view_start), end = ceil(view_start + count).
    void view_bounds(int& first, int& end) const {
        first = mt_graph_index(std::floor(view_start));
        end = mt_graph_index(std::ceil(view_start + visible_count()));
    }

    // Value range of the items in view (or the fixed range), padded by 6 %.
    // Values that are not finite cannot be placed and are left out.
    MtGraphRange value_range() const {
        if (!auto_range) return mt_graph_sane_range(y_min, y_max);
        int first = 0, end = 0;
        view_bounds(first, end);
        bool any = false;
        double lo = 0, hi = 0;
        auto take = [&](double v) {
            if (!std::isfinite(v)) return;
            if (!any || v < lo) lo = v;
            if (!any || v > hi) hi = v;
            any = true;
        };
        for (const Series& s : series) {
            int from = std::max(first, 0);
            if (s.kind == 0) {
                int to = std::min(end, int(s.values.size()));
                for (int i = from; i < to; ++i) take(s.values[i]);
            } else {
                int to = std::min(end, int(s.bars.size()));
                for (int i = from; i < to; ++i) {
                    take(s.bars[i].low);
                    take(s.bars[i].high);
                }
            }
        }
        if (!any) return {0, 1};
        double pad = (hi - lo) * 0.06 + 1e-9;
        return mt_graph_sane_range(lo - pad, hi + pad);
    }

    // Range, ticks and left margin of the next frame, measured in the given
    // font (8 pixels a character without one). Stores left_margin.
    XGraphFrame layout(XFontStruct* font, double* ticks, int& nticks) {
        XGraphFrame f;
        MtGraphRange r = value_range();
        f.min = r.min;
        f.max = r.max;
        f.span = r.max - r.min;
        f.step = mt_graph_tick_step(f.span);
        nticks = mt_graph_ticks(f.min, f.max, ticks, kMtGraphMaxTicks);
        int widest = 0;
        for (int k = 0; k < nticks; ++k)
            widest = std::max(widest, xf::text_width_uncached(font, tick_label(ticks[k], f.step)));
        left_margin = mt_graph_left_margin(widest, x2 - x1, min_left_margin);
        f.px = x1 + left_margin;
        f.pw = plot_width();
        f.pt = y1 + 6;
        f.ph = (y2 - y1) - bottom_margin - 12;
        f.pb = f.pt + f.ph;
        f.view_start = view_start;
        f.iw = item_w();
        view_bounds(f.first, f.end);
        return f;
    }

    // The item under the pointer, -1 for none: a plot without width has no
    // items to point at.
    int hovered_item(const XGraphFrame& f) const {
        if (!(f.iw > 0)) return -1;
        return mt_graph_index(std::floor((hover_x - f.px) / f.iw + f.view_start));
    }

    // The hover readout for item j (no item when j is outside every series)
    // at value v.
    std::string readout_text(int j, double v) const {
        std::string out;
        if (j >= 0 && j < int(labels.size())) out = labels[j];
        out += "  v=";
        out += fmt(v);
        for (const Series& s : series) {
            if (s.kind == 0) {
                if (j < 0 || j >= int(s.values.size())) continue;
                out += "  " + s.name + " " + fmt(s.values[j]);
            } else {
                if (j < 0 || j >= int(s.bars.size())) continue;
                const XGraphBar& b = s.bars[j];
                out += "  O " + fmt(b.open) + " H " + fmt(b.high) + " L " + fmt(b.low) + " C " +
                       fmt(b.close);
            }
        }
        return out;
    }

    // ---- drawing --------------------------------------------------------------

    void draw() {
        if (!visible) return;
        SStyle copy = mt_widget_style(*this);
        XGraphPens pens = pens_for(copy);
        if (!limit.empty()) clip_to_graph();
        draw_background(copy, pens);
        draw_plot(copy, pens);
    }

    // The background alone, which depends only on what chrome_key lists;
    // then the plot. Together they are draw().
    void draw_chrome() {
        if (!visible) return;
        SStyle copy = mt_widget_style(*this);
        draw_background(copy, pens_for(copy));
    }

    void draw_content() {
        if (!visible) return;
        SStyle copy = mt_widget_style(*this);
        draw_plot(copy, pens_for(copy));
    }

    void chrome_key(std::vector<long>& key) const {
        key.insert(key.end(), {x1, y1, x2, y2, visible, bg_rgb.r, bg_rgb.g, bg_rgb.b});
    }

    // Where a frame laid out as f differs from the last one drawn on
    // `window`, into out, when only the line series' values changed and f
    // has the last frame's geometry (the caller checks both): around every
    // stretch of a line whose points moved, as far as a joint reaches, and
    // around each legend text that changed, within the plot's inside. The
    // stretches are gathered in columns, so the rectangles stay few. False
    // when it cannot be told (nothing drawn there, a bar series, points that
    // no longer pair up).
    bool changed_plot_area(const XGraphFrame& f, XFontStruct* font,
                           std::vector<XRectangle>& out) const {
        out.clear();
        if (!drawn_on || drawn_on != window || drawn_lines.size() != series.size()) return false;
        PlotColumns columns(f);
        for (size_t k = 0; k < series.size(); ++k) {
            if (series[k].kind != 0) return false;
            std::vector<XPoint>& now = scratch_points();
            line_points(f, series[k], now);
            if (!take_moved_stretches(drawn_lines[k], now, columns)) return false;
        }
        columns.emit(out);
        for (size_t k = 0; k < series.size() && font; ++k) {
            const std::string now = legend_text(series[k]);
            if (now == drawn_legend[k]) continue;
            int widest = std::max(xf::text_width_uncached(font, now),
                                  xf::text_width_uncached(font, drawn_legend[k]));
            XRectangle r = legend_row_area(f, font, k, widest);
            out.push_back(mt_rect_of(
                std::max<int>(r.x, columns.inside.x), std::max<int>(r.y, columns.inside.y),
                std::min(r.x + r.width, columns.inside.x + columns.inside.width),
                std::min(r.y + r.height, columns.inside.y + columns.inside.height)));
        }
        mt_make_disjoint(out);
        return true;
    }

private:
    // True when the background is a card, whose border replaces the outline.
    bool background_is_card = false;
    // What the last frame showed of what a change of values moves: the
    // points of each line series (none for bars) and each legend text, and
    // the drawable it went to.
    Drawable drawn_on = 0;
    std::vector<std::vector<XPoint>> drawn_lines;
    std::vector<std::string> drawn_legend;

    // The plot's inside cut into columns, each with the rows from the
    // highest to the lowest pixel that changed in it.
    struct PlotColumns {
        XRectangle inside;
        std::vector<int>& top = scratch_ints(0);
        std::vector<int>& bottom = scratch_ints(1);

        explicit PlotColumns(const XGraphFrame& f)
            : inside(mt_rect_of(f.px + 1, f.pt + 1, f.px + f.pw, f.pb)) {
            size_t n = (inside.width + kMtGraphDamageColumn - 1) / kMtGraphDamageColumn;
            top.assign(n, 32767);
            bottom.assign(n, -32768);
        }
        // Takes the box from (xa, ya) to (xb, yb), both included.
        void take(int xa, int ya, int xb, int yb) {
            int left = std::max<int>(xa, inside.x),
                right = std::min(xb, inside.x + inside.width - 1);
            ya = std::max<int>(ya, inside.y);
            yb = std::min(yb, inside.y + inside.height - 1);
            if (left > right || ya > yb) return;
            for (int c = (left - inside.x) / kMtGraphDamageColumn;
                 c <= (right - inside.x) / kMtGraphDamageColumn; ++c) {
                top[size_t(c)] = std::min(top[size_t(c)], ya);
                bottom[size_t(c)] = std::max(bottom[size_t(c)], yb);
            }
        }
        // Neighbouring columns with the same rows become one rectangle.
        void emit(std::vector<XRectangle>& out) const {
            const int right_end = inside.x + inside.width;
            for (size_t c = 0; c < top.size(); ++c) {
                if (top[c] > bottom[c]) continue;
                size_t e = c;
                while (e + 1 < top.size() && top[e + 1] == top[c] && bottom[e + 1] == bottom[c])
                    ++e;
                int left = inside.x + int(c) * kMtGraphDamageColumn;
                int right = std::min(right_end, inside.x + int(e + 1) * kMtGraphDamageColumn);
                out.push_back(mt_rect_of(left, top[c], right, bottom[c] + 1));
                c = e;
            }
        }
    };
    static std::vector<int>& scratch_ints(int which) {
        static std::vector<int> ints[2];
        return ints[which];
    }

    // Each segment of a line whose ends moved, with the segment it was, as
    // far as a joint reaches; false when the two lines' points do not pair
    // up (another count, or points at other places along the axis).
    static bool take_moved_stretches(const std::vector<XPoint>& was, const std::vector<XPoint>& now,
                                     PlotColumns& columns) {
        if (was.size() != now.size()) return false;
        auto same = [](const XPoint& a, const XPoint& b) { return a.x == b.x && a.y == b.y; };
        for (size_t i = 0; i < now.size(); ++i)
            if (was[i].x != now[i].x) return false;
        // A point that moved changes its own joint and the segments on both
        // sides of it, and with them the joints of its neighbours: each point
        // next to a moved one (or moved itself) is taken once, with the
        // segment that follows it when that segment has a moved end.
        auto moved = [&](size_t i) { return i < now.size() && !same(was[i], now[i]); };
        for (size_t j = 0; j < now.size(); ++j) {
            bool by_a_move = moved(j) || moved(j + 1) || (j > 0 && moved(j - 1));
            if (!by_a_move) continue;
            bool segment = j + 1 < now.size() && (moved(j) || moved(j + 1));
            for (const std::vector<XPoint>* line : {&was, &now}) {
                const XPoint& a = (*line)[j];
                int r = mt_graph_point_reach(*line, j);
                columns.take(a.x - r, a.y - r, a.x + r, a.y + r);
                if (!segment) continue;
                const XPoint& b = (*line)[j + 1];
                const int half = 2;  // half the line's width, and a pixel for rounding
                columns.take(std::min(a.x, b.x) - half, std::min(a.y, b.y) - half,
                             std::max(a.x, b.x) + half, std::max(a.y, b.y) + half);
            }
        }
        return true;
    }

    // The legend's line and text of series k, `widest` the text's advance,
    // with a glyph's reach beyond it.
    XRectangle legend_row_area(const XGraphFrame& f, XFontStruct* font, size_t k,
                               int widest) const {
        int y = y1 + 22 + 16 * int(k);
        int pad = std::max({int(font->max_bounds.width), int(font->max_bounds.rbearing),
                            -int(font->min_bounds.lbearing)});
        return mt_rect_of(f.px + 6, std::min(y - 6, y - font->max_bounds.ascent - 1),
                          f.px + 32 + widest + pad, y + font->max_bounds.descent + 1);
    }

    // Whether a draw under `limit` reaches r (always without a limit).
    bool reaches(const XRectangle& r) const { return limit.empty() || mt_rects_meet(limit, r); }

    // v with the given decimals, then trailing zeros and a bare point
    // dropped; "-0" reads "0".
    static std::string fmt_decimals(double v, int decimals) {
        char buf[400];  // "%.4f" of the largest double needs 315 bytes
        int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        if (n < 0) return std::string();
        std::string s(buf, std::min(n, int(sizeof buf) - 1));
        if (decimals > 0) {
            while (!s.empty() && s.back() == '0') s.pop_back();
            if (!s.empty() && s.back() == '.') s.pop_back();
        }
        if (s == "-0") s = "0";
        return s;
    }

    void draw_plot(const SStyle& copy, const XGraphPens& pens) {
        double ticks[kMtGraphMaxTicks];
        int nticks = 0;
        XGraphFrame f = layout(copy.font, ticks, nticks);
        drawn = f;
        drawn_on = window;
        drawn_lines.resize(series.size());
        if (copy.font) XSetFont(display, gc, copy.font->fid);
        // Nothing drawn outside the graph's own rectangle: no redraw of the
        // graph would ever clear it again.
        clip_to_graph();
        draw_value_axis(f, pens, copy.font, ticks, nticks);
        // The items at both ends of the view are partly outside the plot.
        clip_to_plot(f);
        for (size_t k = 0; k < series.size(); ++k) {
            drawn_lines[k].clear();
            if (series[k].kind == 0)
                draw_line_series(f, series[k], drawn_lines[k]);
            else
                draw_bar_series(f, series[k]);
        }
        clip_to_graph();
        draw_item_axis(f, pens, copy.font);
        if (reaches_outline(f.px, f.pt, f.px + f.pw, f.pb)) {
            XSetForeground(display, gc, pens.axis);
            XDrawRectangle(display, window, gc, f.px, f.pt, unsigned(std::max(f.pw, 0)),
                           unsigned(std::max(f.ph, 0)));
        }
        draw_legend(f, pens, copy.font);
        draw_hover(f, pens, copy.font);
        XSetClipMask(display, gc, None);
        if (limit.empty()) {
            draw_outline(pens);
        } else if (reaches_outline(x1, y1, x2, y2)) {
            mt_clip_to_rects(display, gc, limit);
            draw_outline(pens);
            XSetClipMask(display, gc, None);
        } else if (background_is_card) {
            xf::shell_rounded_flag() = false;  // as draw_outline leaves it
        }
        mt_widget_flush(display);
    }

    // Whether a draw under `limit` reaches the outline from (l, t) to (r, b).
    bool reaches_outline(int l, int t, int r, int b) const {
        return reaches(mt_rect_of(l, t, r + 1, t + 1)) || reaches(mt_rect_of(l, b, r + 1, b + 1)) ||
               reaches(mt_rect_of(l, t, l + 1, b + 1)) || reaches(mt_rect_of(r, t, r + 1, b + 1));
    }

    void take_theme_colours() {
        const MtTheme* t = mt_theme_active_ref();
        if (!t) return;
        bg_rgb = mt_srgb(t->bg);
        grid_rgb = mt_srgb(t->border);
        axis_rgb = mt_srgb(t->muted);
    }

    // Sample content: 48 candles of a fixed random walk, their 5-item moving
    // average, and times of day from 9:30 in steps of 30 minutes.
    void fill_sample() {
        uint32_t state = 12345;
        auto next_random = [&state]() {
            state = state * 1103515245u + 12345u;
            return double((state >> 16) & 0x7FFF);
        };
        Series demo;
        demo.name = "DEMO";
        demo.rgb = Srgb{60, 60, 60};
        demo.kind = 2;
        double open = 100.0;
        for (int i = 0; i < 48; ++i) {
            XGraphBar b;
            b.open = open;
            b.close = open + (next_random() / 32767 - 0.46) * 4.0;
            b.high = std::max(b.open, b.close) + next_random() / 32767 * 1.2;
            b.low = std::min(b.open, b.close) - next_random() / 32767 * 1.2;
            demo.bars.push_back(b);
            open = b.close;
        }
        Series ma;
        ma.name = "MA(5)";
        ma.rgb = Srgb{230, 126, 34};
        ma.kind = 0;
        for (int i = 0; i < 48; ++i) {
            int from = std::max(0, i - 4);
            double sum = 0;
            for (int k = from; k <= i; ++k) sum += demo.bars[k].close;
            ma.values.push_back(sum / (i - from + 1));
        }
        series.push_back(demo);
        series.push_back(ma);
        for (int i = 0; i < 48; ++i) {
            int minutes = 570 + 30 * i;
            char buf[16];
            std::snprintf(buf, sizeof buf, "%d:%02d", minutes / 60, minutes % 60);
            labels.push_back(buf);
        }
    }

    XGraphPens pens_for(const SStyle& copy) const {
        XGraphPens p;
        p.bg = mt_widget_pixel(*this, bg_rgb);
        p.grid = mt_widget_pixel(*this, grid_rgb);
        p.axis = mt_widget_pixel(*this, axis_rgb);
        p.text = copy.fg_pixel;
        p.border = copy.border_pixel;
        return p;
    }

    // Clips the GC to the rectangle from (x, y) to (x + w, y + h), both edges
    // included as XDrawRectangle draws them, and to `limit` when it is set.
    void clip_to(int x, int y, int w, int h) {
        XRectangle r;
        r.x = static_cast<short>(mt_graph_coord(x));
        r.y = static_cast<short>(mt_graph_coord(y));
        r.width = static_cast<unsigned short>(std::max(0, std::min(w + 1, 65535)));
        r.height = static_cast<unsigned short>(std::max(0, std::min(h + 1, 65535)));
        if (limit.empty()) {
            XSetClipRectangles(display, gc, 0, 0, &r, 1, Unsorted);
            return;
        }
        std::vector<XRectangle>& within = scratch_clip();
        within.clear();
        for (const XRectangle& l : limit) {
            int left = std::max<int>(r.x, l.x), top = std::max<int>(r.y, l.y);
            int right = std::min(r.x + r.width, l.x + l.width);
            int bottom = std::min(r.y + r.height, l.y + l.height);
            if (right > left && bottom > top)
                within.push_back(XRectangle{short(left), short(top), (unsigned short)(right - left),
                                            (unsigned short)(bottom - top)});
        }
        XSetClipRectangles(display, gc, 0, 0, within.data(), int(within.size()), Unsorted);
    }
    static std::vector<XRectangle>& scratch_clip() {
        static std::vector<XRectangle> rects;
        return rects;
    }
    void clip_to_graph() { clip_to(x1, y1, x2 - x1, y2 - y1); }
    void clip_to_plot(const XGraphFrame& f) { clip_to(f.px, f.pt, f.pw, f.ph); }

    // One scratch buffer for the points of a line, reused by every frame.
    static std::vector<XPoint>& scratch_points() {
        static std::vector<XPoint> points;
        return points;
    }

    void text_at(const XGraphPens& pens, XFontStruct* font, int x, int y, const std::string& s) {
        if (!font || s.empty()) return;
        XSetForeground(display, gc, pens.text);
        XDrawString(display, window, gc, x, y, s.data(), int(s.size()));
    }

    void draw_background(const SStyle& copy, const XGraphPens& pens) {
        XSetForeground(display, gc, pens.bg);
        xf::draw_shell(display, window, gc, copy, bg_rgb, true, 1.0, x1, y1, x2, y2, true);
        background_is_card = xf::shell_rounded_flag();
    }

    // The tick labels lie left of the plot, which a limited draw seldom reaches.
    void draw_value_axis(const XGraphFrame& f, const XGraphPens& pens, XFontStruct* font,
                         const double* ticks, int nticks) {
        const bool labels = reaches(mt_rect_of(x1, y1, f.px, y2 + 1));
        for (int k = 0; k < nticks; ++k) {
            int y = f.y_of(ticks[k]);
            if (reaches(mt_rect_of(f.px, y, f.px + f.pw + 1, y + 1))) {
                XSetForeground(display, gc, pens.grid);
                XDrawLine(display, window, gc, f.px, y, f.px + f.pw, y);
            }
            if (!labels) continue;
            std::string s = tick_label(ticks[k], f.step);
            int tw = xf::text_width_uncached(font, s);
            text_at(pens, font, f.px - tw - 6, y + 4, s);
        }
    }

    // The points of a line series in frame f; values that cannot be placed
    // are left out.
    static void line_points(const XGraphFrame& f, const Series& s, std::vector<XPoint>& pts) {
        pts.clear();
        int to = std::min(f.end, int(s.values.size()));
        for (int i = std::max(f.first, 0); i < to; ++i) {
            double v = s.values[i];
            if (!std::isfinite(v)) continue;
            XPoint p;
            p.x = short(f.x_of(i));
            p.y = short(f.y_of(v));
            pts.push_back(p);
        }
    }

    // Under a limit only the stretch of the line whose segments come within
    // a joint's reach of it is sent. The points where the stretch starts and
    // ends then lie further than a joint reaches from the limit, so its caps
    // there, where the whole line has joints, change nothing inside it. A
    // closed line (its ends on one point) has a joint where the stretch
    // would have caps, so it is sent whole.
    void limited_stretch(const std::vector<XPoint>& pts, size_t& from, size_t& to) const {
        from = 0, to = pts.size();
        if (limit.empty() || pts.size() < 3) return;
        if (pts.front().x == pts.back().x && pts.front().y == pts.back().y) return;
        const int reach = kMtGraphJointReach;
        size_t first = pts.size(), last = 0;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const XPoint &a = pts[i], &b = pts[i + 1];
            XRectangle box =
                mt_rect_of(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach,
                           std::max(a.x, b.x) + reach + 1, std::max(a.y, b.y) + reach + 1);
            if (!mt_rects_meet(limit, box)) continue;
            first = std::min(first, i);
            last = i;
        }
        if (first == pts.size()) {
            to = from;  // nothing of the line comes near the limit
            return;
        }
        from = first;
        to = last + 2;  // the point that ends segment `last`
    }

    void draw_line_series(const XGraphFrame& f, const Series& s, std::vector<XPoint>& pts) {
        line_points(f, s, pts);
        if (pts.size() < 2) return;
        size_t from = 0, to = 0;
        limited_stretch(pts, from, to);
        if (to - from < 2) return;
        XSetForeground(display, gc, mt_widget_pixel(*this, s.rgb));
        mt_set_line_width(display, gc, 2);
        XDrawLines(display, window, gc, pts.data() + from, int(to - from), CoordModeOrigin);
        mt_set_line_width(display, gc, 1);
    }

    static bool finite_bar(const XGraphBar& b) {
        return std::isfinite(b.open) && std::isfinite(b.high) && std::isfinite(b.low) &&
               std::isfinite(b.close);
    }

    void draw_bar_series(const XGraphFrame& f, const Series& s) {
        unsigned long up = mt_widget_pixel(*this, s.up_rgb);
        unsigned long down = mt_widget_pixel(*this, s.down_rgb);
        int bw = std::max(1, mt_graph_coord(std::trunc(f.iw * 0.6)));
        int tk = std::max(1, mt_graph_coord(std::trunc(f.iw * 0.35)));
        int to = std::min(f.end, int(s.bars.size()));
        for (int i = std::max(f.first, 0); i < to; ++i) {
            const XGraphBar& b = s.bars[i];
            if (!finite_bar(b)) continue;
            XSetForeground(display, gc, b.close >= b.open ? up : down);
            int x = f.x_of(i);
            XDrawLine(display, window, gc, x, f.y_of(b.high), x, f.y_of(b.low));
            if (s.kind == 1) {
                int yo = f.y_of(b.open), yc = f.y_of(b.close);
                XDrawLine(display, window, gc, x - tk, yo, x, yo);
                XDrawLine(display, window, gc, x, yc, x + tk, yc);
                continue;
            }
            int top = f.offset_of(std::max(b.open, b.close));
            int bottom = f.offset_of(std::min(b.open, b.close));
            XFillRectangle(display, window, gc, x - bw / 2, mt_graph_coord(double(f.pt) + top),
                           unsigned(bw), unsigned(std::max(1, bottom - top)));
        }
    }

    void draw_item_axis(const XGraphFrame& f, const XGraphPens& pens, XFontStruct* font) {
        if (!reaches(mt_rect_of(x1, f.pb, x2 + 1, y2 + 1))) return;
        XSetForeground(display, gc, pens.axis);
        XDrawLine(display, window, gc, f.px, f.pb, f.px + f.pw, f.pb);
        long long step = mt_graph_label_step(f.pw, visible_count());
        long long i = f.first;
        if (i < 0) i += (-i + step - 1) / step * step;  // first labelled i >= 0
        long long to = std::min<long long>(f.end, (long long)labels.size());
        for (; i < to; i += step) {
            int x = f.x_of(double(i));
            if (x < f.px || x > f.px + f.pw) continue;  // a partly visible end item
            XSetForeground(display, gc, pens.axis);
            XDrawLine(display, window, gc, x, f.pb, x, f.pb + 4);
            const std::string& s = labels[size_t(i)];
            int tw = xf::text_width_cached(font, s);
            text_at(pens, font, x - tw / 2, f.pb + 16, s);
        }
    }

    static std::string legend_text(const Series& s) {
        std::string text = s.name;
        if (s.kind == 0 && !s.values.empty()) text += " " + fmt(s.values.back());
        if (s.kind != 0 && !s.bars.empty()) text += " " + fmt(s.bars.back().close);
        return text;
    }

    void draw_legend(const XGraphFrame& f, const XGraphPens& pens, XFontStruct* font) {
        drawn_legend.resize(series.size());
        for (size_t k = 0; k < series.size(); ++k) {
            const Series& s = series[k];
            drawn_legend[k] = legend_text(s);
            if (!limit.empty() && font &&
                !reaches(
                    legend_row_area(f, font, k, xf::text_width_uncached(font, drawn_legend[k]))))
                continue;
            int y = y1 + 22 + 16 * int(k);
            XSetForeground(display, gc, mt_widget_pixel(*this, s.rgb));
            mt_set_line_width(display, gc, 2);
            XDrawLine(display, window, gc, f.px + 8, y - 4, f.px + 26, y - 4);
            mt_set_line_width(display, gc, 1);
            if (!font) continue;
            text_at(pens, font, f.px + 32, y, drawn_legend[k]);
        }
    }

    void set_line_style(int style) {
        XGCValues v;
        v.line_style = style;
        XChangeGC(display, gc, GCLineStyle, &v);
    }

    void draw_hover(const XGraphFrame& f, const XGraphPens& pens, XFontStruct* font) {
        if (!hover) return;
        if (hover_x < f.px || hover_x > f.px + f.pw) return;
        if (hover_y < f.pt || hover_y > f.pb) return;
        XSetForeground(display, gc, pens.axis);
        clip_to_plot(f);
        set_line_style(LineOnOffDash);
        XDrawLine(display, window, gc, hover_x, f.pt, hover_x, f.pb);
        XDrawLine(display, window, gc, f.px, hover_y, f.px + f.pw, hover_y);
        set_line_style(LineSolid);
        clip_to_graph();

        int j = hovered_item(f);
        // A plot without height has no value under the pointer but its top.
        double frac = f.ph > 0 ? double(hover_y - f.pt) / f.ph : 0.0;
        std::string text = readout_text(j, f.max - f.span * frac);

        int tw = xf::text_width_uncached(font, text);
        int bx = std::min(hover_x + 12, f.px + f.pw - tw - 10);
        XSetForeground(display, gc, pens.bg);
        XFillRectangle(display, window, gc, bx, y1 + 12, unsigned(tw + 8), 16);
        XSetForeground(display, gc, pens.axis);
        XDrawRectangle(display, window, gc, bx, y1 + 12, unsigned(tw + 8), 16);
        text_at(pens, font, bx + 4, y1 + 24, text);
    }

    void draw_outline(const XGraphPens& pens) {
        XSetForeground(display, gc, pens.border);
        if (background_is_card) {
            xf::shell_rounded_flag() = false;
            return;
        }
        XDrawRectangle(display, window, gc, x1, y1, unsigned(std::max(x2 - x1, 0)),
                       unsigned(std::max(y2 - y1, 0)));
    }
};
