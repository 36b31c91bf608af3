// SPDX-License-Identifier: MIT
// Drawing primitives by X's rules: points, rectangles, arcs, pies, chords and
// polygons, computed here and filled as row runs (lines are in lines.cpp).

#include "internal.h"

using namespace x11_win32;

namespace {

// The points made absolute (CoordModePrevious adds each to the one before).
std::vector<POINT> absolute_points(const XPoint* points, int npoints, int mode) {
    std::vector<POINT> out;
    if (!points || npoints <= 0) return out;
    out.reserve(static_cast<size_t>(npoints));
    for (int i = 0; i < npoints; ++i) {
        POINT p = {points[i].x, points[i].y};
        if (i > 0 && mode == CoordModePrevious) {
            p.x += out.back().x;
            p.y += out.back().y;
        }
        out.push_back(p);
    }
    return out;
}

// ---- Filled shapes: X's pixel rule computed here, filled as row runs ------
//
// X fills the pixels whose centres (the integer coordinates) lie inside the
// shape; a centre on the boundary counts when the inside lies just to its
// right, or just below on a horizontal edge. Sampling each centre nudged a
// little right and a much smaller step down gives that rule for any
// boundary. GDI's Arc, Pie and Polygon follow rules of their own (and grow
// with the pen), so shapes are computed here and filled as rows with PatBlt,
// which keeps the clip region and the GC function.

// The pattern raster operation for the functions the pen offers; every
// other function is a plain copy.
DWORD fill_rop_of(int function) {
    switch (function) {
        case GXclear: return BLACKNESS;
        case GXnoop: return 0x00AA0029;  // D: leave the destination
        case GXxor: return PATINVERT;
        case GXinvert: return DSTINVERT;
        case GXset: return WHITENESS;
        default: return PATCOPY;
    }
}

// Fills the pixels of [x0, x1) x [y0, y1), clipped to the buffer, whose
// nudged centre satisfies inside(px, py).
template <typename Inside>
void fill_where(const DrawableImpl& r, const RunFiller& out, long long x0, long long y0,
                long long x1, long long y1, Inside inside) {
    int left = static_cast<int>(std::max<long long>(x0, 0));
    int right = static_cast<int>(std::min<long long>(x1, r.width));
    int top = static_cast<int>(std::max<long long>(y0, 0));
    int bottom = static_cast<int>(std::min<long long>(y1, r.height));
    for (int y = top; y < bottom; ++y) {
        int start = -1;
        for (int x = left; x < right; ++x) {
            bool in = inside(x + kNudgeX, y + kNudgeY);
            if (in && start < 0) start = x;
            if (!in && start >= 0) {
                out.run(start, x, y);
                start = -1;
            }
        }
        if (start >= 0) out.run(start, right, y);
    }
}

const int kFullCircle = 23040;  // 360 degrees in 64ths

// An X arc: the ellipse in the box (x, y, width, height), angles in degrees
// counter-clockwise from three o'clock, the sweep normalised to be positive.
struct ArcShape {
    double cx, cy, a, b;
    double start, sweep;
    bool full;
};

ArcShape arc_shape(int x, int y, unsigned width, unsigned height, int angle1, int angle2) {
    ArcShape s;
    s.a = width * 0.5;
    s.b = height * 0.5;
    s.cx = x + s.a;
    s.cy = y + s.b;
    s.full = std::abs(angle2) >= kFullCircle;
    s.start = (angle2 < 0 ? angle1 + angle2 : angle1) / 64.0;
    s.sweep = std::abs(angle2) / 64.0;
    return s;
}

// X's angle of (px, py), in degrees (y grows downwards). X measures arc
// angles on the circle the ellipse is scaled from: the angle t names the
// point (cx + a cos t, cy - b sin t), so off the axes of a non-circular
// ellipse it is not the angle seen from the centre.
double angle_of(const ArcShape& s, double px, double py) {
    double a = s.a > 0 ? s.a : 1, b = s.b > 0 ? s.b : 1;
    return std::atan2((s.cy - py) / b, (px - s.cx) / a) * 180.0 / kPi;
}

bool within_sweep(const ArcShape& s, double degrees, double slack = 0) {
    if (s.full) return true;
    double t = std::fmod(degrees - s.start + slack, 360.0);
    if (t < 0) t += 360.0;
    return t <= s.sweep + 2 * slack;
}

// Strictly inside the ellipse of half-axes (a, b) around the arc's centre.
bool in_ellipse(const ArcShape& s, double a, double b, double px, double py) {
    if (a <= 0 || b <= 0) return false;
    double u = (px - s.cx) / a, v = (py - s.cy) / b;
    return u * u + v * v < 1.0;
}

// The point of the ellipse at X's angle `degrees` (see angle_of).
void ray_point(const ArcShape& s, double degrees, double& px, double& py) {
    double t = degrees * kPi / 180.0;
    px = s.cx + s.a * std::cos(t);
    py = s.cy - s.b * std::sin(t);
}

void fill_arc_shape(const DrawableImpl& r, const RunFiller& out, const ArcShape& s, bool chord) {
    double sx, sy, ex, ey, mx, my;
    ray_point(s, s.start, sx, sy);
    ray_point(s, s.start + s.sweep, ex, ey);
    ray_point(s, s.start + s.sweep / 2, mx, my);
    // The side of the chord the arc lies on.
    auto side = [&](double px, double py) { return (ex - sx) * (py - sy) - (ey - sy) * (px - sx); };
    bool mid_side = side(mx, my) > 0;
    fill_where(r, out, std::floor(s.cx - s.a), std::floor(s.cy - s.b), std::ceil(s.cx + s.a) + 1,
               std::ceil(s.cy + s.b) + 1, [&](double px, double py) {
                   if (!in_ellipse(s, s.a, s.b, px, py)) return false;
                   if (s.full) return true;
                   if (chord) return (side(px, py) > 0) == mid_side;
                   return within_sweep(s, angle_of(s, px, py));
               });
}

// How far (px, py) lies past the cut across the band at `degrees`, along
// the sweep's direction: X cuts a wide arc's ends along the ellipse's normal
// (for a circle, the radius).
double past_cut(const ArcShape& s, double degrees, double px, double py) {
    double t = degrees * kPi / 180.0, ex, ey;
    ray_point(s, degrees, ex, ey);
    return (px - ex) * (-s.a * std::sin(t)) + (py - ey) * (-s.b * std::cos(t));
}

// The angle between two angles, 0 to 180 degrees.
double angle_gap(double from, double to) {
    double d = std::fmod(std::fabs(from - to), 360.0);
    return d > 180 ? 360 - d : d;
}

// Within the sweep of a wide arc: near an end the cut decides, elsewhere
// the angle.
bool in_wide_sweep(const ArcShape& s, double px, double py) {
    if (s.full) return true;
    const double kNearEnd = 30;  // degrees; the cuts only matter within the band's width
    double t = angle_of(s, px, py), end = s.start + s.sweep;
    bool near_start = angle_gap(t, s.start) < kNearEnd, near_end = angle_gap(t, end) < kNearEnd;
    if (!near_start && !near_end) return within_sweep(s, t);
    bool after_start = past_cut(s, s.start, px, py) >= 0;
    bool before_end = past_cut(s, end, px, py) <= 0;
    if (near_start && near_end)
        return s.sweep <= 180 ? after_start && before_end : after_start || before_end;
    return near_start ? after_start : before_end;
}

// The distance from (px, py) to the ellipse: the nearest point on it,
// refined from the middle of the point's quadrant along the curve's
// evolute.
double ellipse_distance(const ArcShape& s, double px, double py) {
    double qx = std::fabs(px - s.cx), qy = std::fabs(py - s.cy), tx = 0.7071, ty = 0.7071;
    double a = s.a, b = s.b;
    for (int i = 0; i < 6; ++i) {
        double ex = (a * a - b * b) * tx * tx * tx / a, ey = (b * b - a * a) * ty * ty * ty / b;
        double rx = a * tx - ex, ry = b * ty - ey, dx = qx - ex, dy = qy - ey;
        double r = std::hypot(rx, ry), q = std::hypot(dx, dy);
        if (q == 0) break;
        tx = std::min(1.0, std::max(0.0, (dx * r / q + ex) / a));
        ty = std::min(1.0, std::max(0.0, (dy * r / q + ey) / b));
        double t = std::hypot(tx, ty);
        tx /= t;
        ty /= t;
    }
    return std::hypot(qx - a * tx, qy - b * ty);
}

// Within the band of half-width `half` around the ellipse, its inner edge
// included, its outer one not. For an ellipse that is not a circle the band's
// edges are the curves at that distance from it, not scaled ellipses.
bool in_band(const ArcShape& s, double half, double px, double py) {
    if (s.a == s.b || s.a <= half || s.b <= half)
        return in_ellipse(s, s.a + half, s.b + half, px, py) &&
               !in_ellipse(s, s.a - half, s.b - half, px, py);
    double d = ellipse_distance(s, px, py);
    return in_ellipse(s, s.a, s.b, px, py) ? d <= half : d < half;
}

// A wide arc: the band of the line width around the ellipse, cut at its
// ends along the normal.
void wide_arc(const DrawableImpl& r, const RunFiller& out, const ArcShape& s, int line_width) {
    double half = line_width * 0.5;
    fill_where(
        r, out, std::floor(s.cx - s.a - half) - 1, std::floor(s.cy - s.b - half) - 1,
        std::ceil(s.cx + s.a + half) + 2, std::ceil(s.cy + s.b + half) + 2,
        [&](double px, double py) { return in_band(s, half, px, py) && in_wide_sweep(s, px, py); });
}

// The pixels of a thin (line width 0) ellipse: in each column where the
// curve, at its nearest pixel, is no steeper than 45 degrees the nearest
// row, elsewhere in each row the nearest column (both at 45 degrees).
std::vector<POINT> thin_ellipse(const ArcShape& s) {
    std::vector<POINT> pts;
    auto add = [&](double px, double py) {
        POINT p = {static_cast<LONG>(std::floor(px + 0.5)),
                   static_cast<LONG>(std::floor(py + 0.5))};
        pts.push_back(p);
    };
    for (long long i = static_cast<long long>(std::ceil(s.cx - s.a)); i <= s.cx + s.a; ++i) {
        double dx = i - s.cx, k = 1 - dx * dx / (s.a * s.a);
        double dy = s.b * std::sqrt(std::max(k, 0.0));
        if (s.b * s.b * std::fabs(dx) > s.a * s.a * std::floor(dy + 0.5)) continue;
        add(static_cast<double>(i), s.cy - dy);
        add(static_cast<double>(i), s.cy + dy);
    }
    for (long long j = static_cast<long long>(std::ceil(s.cy - s.b)); j <= s.cy + s.b; ++j) {
        double dy = j - s.cy, k = 1 - dy * dy / (s.b * s.b);
        double dx = s.a * std::sqrt(std::max(k, 0.0));
        if (s.a * s.a * std::fabs(dy) > s.b * s.b * std::floor(dx + 0.5)) continue;
        add(s.cx - dx, static_cast<double>(j));
        add(s.cx + dx, static_cast<double>(j));
    }
    std::sort(pts.begin(), pts.end(),
              [](const POINT& p, const POINT& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const POINT& p, const POINT& q) { return p.x == q.x && p.y == q.y; }),
              pts.end());
    return pts;
}

// The curve pixel nearest the arc's point at `degrees`; of two as near, the
// one within the sweep.
size_t nearest_pixel(const ArcShape& s, const std::vector<POINT>& pts, double degrees) {
    double px, py;
    ray_point(s, degrees, px, py);
    size_t best = 0;
    double best_d = 1e300;
    for (size_t i = 0; i < pts.size(); ++i) {
        double d = std::hypot(pts[i].x - px, pts[i].y - py);
        bool tie = std::fabs(d - best_d) < 1e-9;
        if (d < best_d - 1e-9 || (tie && within_sweep(s, angle_of(s, pts[i].x, pts[i].y)))) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// A thin arc: the curve's pixels within the sweep and, so that even the
// smallest sweep shows, the pixels nearest its two ends.
void thin_arc(const RunFiller& out, const ArcShape& s) {
    if (s.a <= 0 || s.b <= 0) return;
    std::vector<POINT> pts = thin_ellipse(s);
    if (pts.empty()) return;
    std::vector<bool> keep(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        keep[i] = within_sweep(s, angle_of(s, pts[i].x, pts[i].y), 1e-9);
    if (!s.full) {
        keep[nearest_pixel(s, pts, s.start)] = true;
        keep[nearest_pixel(s, pts, s.start + s.sweep)] = true;
    }
    for (size_t i = 0; i < pts.size(); ++i)
        if (keep[i]) out.run(pts[i].x, pts[i].x + 1, pts[i].y);
}

// Even-odd polygon fill by X's pixel rule, one scan line per row.
void fill_polygon(const DrawableImpl& r, const RunFiller& out, const std::vector<POINT>& pts) {
    LONG top = pts[0].y, bottom = pts[0].y;
    for (const POINT& p : pts) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    std::vector<double> cuts;
    for (long long y = std::max<long long>(top, 0); y <= bottom && y < r.height; ++y) {
        double sy = y + kNudgeY;
        cuts.clear();
        for (size_t i = 0; i < pts.size(); ++i) {
            const POINT& p = pts[i];
            const POINT& q = pts[(i + 1) % pts.size()];
            if ((p.y < sy) == (q.y < sy)) continue;
            cuts.push_back(p.x + (sy - p.y) * (q.x - p.x) / static_cast<double>(q.y - p.y));
        }
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
            // Centres x with cuts[k] < x + nudge < cuts[k + 1].
            double first = std::floor(cuts[k] - kNudgeX) + 1;
            double last = std::ceil(cuts[k + 1] - kNudgeX) - 1;
            first = std::max(first, 0.0);
            last = std::min(last, r.width - 1.0);
            if (last >= first)
                out.run(static_cast<int>(first), static_cast<int>(last) + 1, static_cast<int>(y));
        }
    }
}

// Runs one filled primitive with the GC's solid brush and function.
template <typename Draw>
int fill_primitive(Drawable d, GC gc, Draw draw) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(d);
    gc = resolve_gc(gc);
    if (!has_pixels(r) || !gc) return 0;
    Applied applied = apply_gc(*r, *gc, false);
    RunFiller out = {r->hdc, fill_rop_of(gc->function)};
    draw(*r, out, *gc);
    return 1;
}

}  // namespace

extern "C" {

int XDrawPoint(Display*, Drawable d, GC gc, int x, int y) {
    return draw_primitive(d, gc, false, [&](HDC hdc, const _XGC& g) {
        SetPixelV(hdc, x, y, to_colorref(g.foreground));
    });
}

int XDrawPoints(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode) {
    for (const POINT& p : absolute_points(points, npoints, mode))
        XDrawPoint(display, d, gc, p.x, p.y);
    return 1;
}

int XDrawLine(Display*, Drawable d, GC gc, int x1, int y1, int x2, int y2) {
    std::vector<POINT> pts = {{x1, y1}, {x2, y2}};
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        draw_polyline(r, out, pts, g);
    });
}

int XDrawLines(Display*, Drawable d, GC gc, XPoint* points, int npoints, int mode) {
    if (!points || npoints <= 1) return 0;
    std::vector<POINT> pts = absolute_points(points, npoints, mode);
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        draw_polyline(r, out, pts, g);
    });
}

// X draws a rectangle as the closed line around it: its corners are joins.
int XDrawRectangle(Display*, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
    int right = x + static_cast<int>(width), bottom = y + static_cast<int>(height);
    std::vector<POINT> pts = {{x, y}, {right, y}, {right, bottom}, {x, bottom}, {x, y}};
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        draw_polyline(r, out, pts, g);
    });
}

int XDrawRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int n) {
    for (int i = 0; rectangles && i < n; ++i)
        XDrawRectangle(display, d, gc, rectangles[i].x, rectangles[i].y, rectangles[i].width,
                       rectangles[i].height);
    return 1;
}

int XFillRectangle(Display*, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
    return fill_primitive(d, gc, [&](DrawableImpl&, const RunFiller& out, const _XGC&) {
        if (width > 0 && height > 0)
            PatBlt(out.hdc, x, y, static_cast<int>(width), static_cast<int>(height), out.rop);
    });
}

int XFillRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int n) {
    for (int i = 0; rectangles && i < n; ++i)
        XFillRectangle(display, d, gc, rectangles[i].x, rectangles[i].y, rectangles[i].width,
                       rectangles[i].height);
    return 1;
}

int XDrawArc(Display*, Drawable d, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2) {
    ArcShape shape = arc_shape(x, y, width, height, angle1, angle2);
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        if (g.line_width > 0)
            wide_arc(r, out, shape, g.line_width);
        else
            thin_arc(out, shape);
    });
}

int XFillArc(Display*, Drawable d, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2) {
    ArcShape shape = arc_shape(x, y, width, height, angle1, angle2);
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        fill_arc_shape(r, out, shape, g.arc_mode == ArcChord);
    });
}

int XFillPolygon(Display*, Drawable d, GC gc, XPoint* points, int npoints, int, int mode) {
    if (!points || npoints <= 2) return 0;
    std::vector<POINT> pts = absolute_points(points, npoints, mode);
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC&) {
        fill_polygon(r, out, pts);
    });
}

}  // extern "C"
