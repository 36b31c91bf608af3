// SPDX-License-Identifier: MIT
// Lines by X's rules: thin, wide and dashed polylines, filled as row runs.

#include "internal.h"

using namespace x11_win32;

namespace {

// Thin lines (width 0) step as the X server's Bresenham does: one pixel per
// step along the major axis (y when |dy| >= |dx|), the error starting at
// -major and growing by 2 minor a step; once it reaches zero the minor axis
// steps too and the error drops by 2 major, so a tie at exactly half a pixel
// steps. A segment leaves out its end point unless it is the last one and
// the cap is not CapNotLast.
//
// Wide lines (width 1 and up) are the polygon of the line: the rectangle
// of the line width along each segment, extended by half the width for
// CapProjecting, with a disc of that diameter for CapRound, and at each
// joint of a polyline the miter (a bevel below 11 degrees), the disc or the
// bevel triangle the join style asks for. It is filled by the pixel-centre
// rule of draw.cpp, every piece merged into one set of row spans so that no
// pixel is drawn twice.
//
// Dashes run along the line's length from the GC's dash offset, even
// entries on, odd ones off, and go on across the joints of a polyline: a
// thin line counts one per pixel stepped, a wide one its Euclidean length,
// each dash then drawn as a wide segment with the GC's caps. LineDoubleDash
// fills the off dashes in the background colour (with butt caps).

struct Vec {
    double x, y;
};

// Row spans [x0, x1) of one colour within the rows of the buffer, merged so
// that overlapping pieces of a line fill each pixel once.
struct Spans {
    struct Run {
        int y, x0, x1;
    };
    int width, height;  // of the buffer: rows outside are never visited
    std::vector<Run> runs;
    void add(int x0, int x1, int y) {
        if (x1 > x0) runs.push_back({y, x0, x1});
    }
    long long first_row(double top) const {
        return std::max(0LL, static_cast<long long>(std::floor(top)));
    }
    double last_row(double bottom) const { return std::min(bottom, height - 1.0); }
    void fill(const DrawableImpl& r, const RunFiller& out) {
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
        size_t i = 0;
        while (i < runs.size()) {
            Run cur = runs[i++];
            while (i < runs.size() && runs[i].y == cur.y && runs[i].x0 <= cur.x1)
                cur.x1 = std::max(cur.x1, runs[i++].x1);
            if (cur.y < 0 || cur.y >= r.height) continue;
            out.run(std::max(cur.x0, 0), std::min(cur.x1, r.width), cur.y);
        }
    }
};

// The pixels whose nudged centre lies inside the polygon (even-odd).
void polygon_spans(Spans& spans, const Vec* pts, size_t n) {
    double top = pts[0].y, bottom = pts[0].y;
    for (size_t i = 0; i < n; ++i) {
        top = std::min(top, pts[i].y);
        bottom = std::max(bottom, pts[i].y);
    }
    std::vector<double> cuts;
    for (long long y = spans.first_row(top); y <= spans.last_row(bottom); ++y) {
        double sy = y + kNudgeY;
        cuts.clear();
        for (size_t i = 0; i < n; ++i) {
            const Vec& p = pts[i];
            const Vec& q = pts[(i + 1) % n];
            if ((p.y < sy) == (q.y < sy)) continue;
            cuts.push_back(p.x + (sy - p.y) * (q.x - p.x) / (q.y - p.y));
        }
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
            double first = std::floor(cuts[k] - kNudgeX) + 1;
            double last = std::ceil(cuts[k + 1] - kNudgeX) - 1;
            first = std::max(first, -1.0);  // never past the int range of a far line
            last = std::min(last, spans.width + 0.0);
            if (last >= first)
                spans.add(static_cast<int>(first), static_cast<int>(last) + 1, static_cast<int>(y));
        }
    }
}

// The pixels whose nudged centre lies strictly inside the disc.
void disc_spans(Spans& spans, Vec c, double radius) {
    for (long long y = spans.first_row(c.y - radius); y <= spans.last_row(std::ceil(c.y + radius));
         ++y) {
        double dy = y + kNudgeY - c.y, k = radius * radius - dy * dy;
        if (k <= 0) continue;
        double half = std::sqrt(k);
        double first = std::floor(c.x - half - kNudgeX) + 1;
        double last = std::ceil(c.x + half - kNudgeX) - 1;
        first = std::max(first, -1.0);  // never past the int range of a far line
        last = std::min(last, spans.width + 0.0);
        if (last >= first)
            spans.add(static_cast<int>(first), static_cast<int>(last) + 1, static_cast<int>(y));
    }
}

// One wide segment from p to q, with the GC's cap at p when cap_p and at q
// when cap_q is set (a butt end otherwise: a joint, or a dash going on).
void segment_spans(Spans& spans, Vec p, Vec q, double width, int cap, bool cap_p, bool cap_q) {
    double half = width / 2, dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
    if (len == 0) {
        if (cap == CapRound && (cap_p || cap_q)) disc_spans(spans, p, half);
        if (cap == CapProjecting && (cap_p || cap_q)) {
            Vec sq[4] = {{p.x - half, p.y - half},
                         {p.x + half, p.y - half},
                         {p.x + half, p.y + half},
                         {p.x - half, p.y + half}};
            polygon_spans(spans, sq, 4);
        }
        return;
    }
    Vec u = {dx / len, dy / len}, n = {-u.y * half, u.x * half};
    if (cap == CapProjecting) {
        if (cap_p) p = {p.x - u.x * half, p.y - u.y * half};
        if (cap_q) q = {q.x + u.x * half, q.y + u.y * half};
    }
    Vec quad[4] = {{p.x + n.x, p.y + n.y},
                   {q.x + n.x, q.y + n.y},
                   {q.x - n.x, q.y - n.y},
                   {p.x - n.x, p.y - n.y}};
    polygon_spans(spans, quad, 4);
    if (cap == CapRound) {
        if (cap_p) disc_spans(spans, p, half);
        if (cap_q) disc_spans(spans, q, half);
    }
}

Vec unit(Vec a, Vec b) {
    double len = std::hypot(b.x - a.x, b.y - a.y);
    return {(b.x - a.x) / len, (b.y - a.y) / len};
}

// The join at v of the segment arriving along unit a with the one leaving
// along unit b.
void join_spans(Spans& spans, Vec v, Vec a, Vec b, double width, int join) {
    double half = width / 2, turn = a.x * b.y - a.y * b.x, dot = a.x * b.x + a.y * b.y;
    if (turn == 0 && dot > 0) return;  // straight on: the segments meet flush
    if (join == JoinRound) {
        disc_spans(spans, v, half);
        return;
    }
    // The outer side: away from the turn (y grows downwards).
    double s = turn > 0 ? -half : half;
    Vec oa = {-a.y * s, a.x * s}, ob = {-b.y * s, b.x * s};
    Vec pa = {v.x + oa.x, v.y + oa.y}, pb = {v.x + ob.x, v.y + ob.y};
    // X falls back to a bevel where the lines meet at less than 11 degrees.
    const double kMiterMin = 11.0 * kPi / 180.0;
    bool miter =
        join == JoinMiter && kPi - std::acos(std::max(-1.0, std::min(1.0, dot))) >= kMiterMin;
    if (miter) {
        Vec tip = {v.x + (oa.x + ob.x) / (1 + dot), v.y + (oa.y + ob.y) / (1 + dot)};
        Vec shape[4] = {v, pa, tip, pb};
        polygon_spans(spans, shape, 4);
    } else {
        Vec shape[3] = {v, pa, pb};
        polygon_spans(spans, shape, 3);
    }
}

// Where along its pattern a dashed line is: the dash index and the length
// left in it.
struct DashState {
    const std::vector<unsigned char>* dashes;
    size_t index;
    double left;
    bool on() const { return index % 2 == 0; }
    void next() {
        index = (index + 1) % dashes->size();
        left = (*dashes)[index];
    }
    double period() const {
        double sum = 0;
        for (unsigned char v : *dashes) sum += v;
        return sum;
    }
    // Goes `length` (not negative) further along, whole periods at once.
    void advance(double length) {
        length = std::fmod(length, period());
        while (length >= left) {
            length -= left;
            next();
        }
        left -= length;
    }
};

// The pattern at the start of a line: the GC's dash offset into it.
DashState dash_start(const _XGC& gc) {
    DashState d = {&gc.dashes, 0, static_cast<double>(gc.dashes[0])};
    double offset = std::fmod(static_cast<double>(gc.dash_offset), d.period());
    d.advance(offset < 0 ? offset + d.period() : offset);
    return d;
}

// The steps k in [0, len) of a line from `start` along `sign` whose major
// coordinate stays within [0, limit): steps outside draw nothing, however
// far the line reaches.
void visible_steps(long long start, int sign, long long len, int limit, long long& first,
                   long long& last) {
    if (sign > 0) {
        first = std::max(0LL, -start);
        last = std::min(len - 1, limit - 1 - start);
    } else {
        first = std::max(0LL, start - (limit - 1));
        last = std::min(len - 1, start);
    }
}

// A thin polyline by the server's Bresenham, dashed when the GC says so.
// After k major steps the minor axis has stepped (2 minor k + major) /
// (2 major) times, the count the error term above gives.
void thin_polyline(Spans& on, Spans& off, const std::vector<POINT>& pts, const _XGC& gc) {
    bool dashed = gc.line_style != LineSolid;
    DashState dash = dash_start(gc);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        long long x0 = pts[i].x, y0 = pts[i].y;
        long long adx = pts[i + 1].x - x0, ady = pts[i + 1].y - y0;
        int sx = adx < 0 ? -1 : 1, sy = ady < 0 ? -1 : 1;
        adx = std::llabs(adx);
        ady = std::llabs(ady);
        bool y_major = ady >= adx;
        long long major = y_major ? ady : adx, minor = y_major ? adx : ady;
        // The last point, unless the cap leaves it out or it closes the line
        // on its first point, which is drawn already.
        bool last = i + 2 == pts.size() && gc.cap_style != CapNotLast &&
                    !(pts.back().x == pts[0].x && pts.back().y == pts[0].y);
        long long len = major + (last ? 1 : 0), first_k, last_k;
        visible_steps(y_major ? y0 : x0, y_major ? sy : sx, len, y_major ? on.height : on.width,
                      first_k, last_k);
        if (first_k > last_k) {
            if (dashed) dash.advance(static_cast<double>(len));
            continue;
        }
        if (dashed) dash.advance(static_cast<double>(first_k));
        for (long long k = first_k; k <= last_k; ++k) {
            long long n = major ? (2 * minor * k + major) / (2 * major) : 0;
            long long x = x0 + sx * (y_major ? n : k), y = y0 + sy * (y_major ? k : n);
            bool inside = x >= 0 && x < on.width && y >= 0 && y < on.height;
            if (inside && (!dashed || dash.on()))
                on.add(static_cast<int>(x), static_cast<int>(x) + 1, static_cast<int>(y));
            else if (inside && gc.line_style == LineDoubleDash)
                off.add(static_cast<int>(x), static_cast<int>(x) + 1, static_cast<int>(y));
            if (dashed && --dash.left <= 0) dash.next();
        }
        if (dashed) dash.advance(static_cast<double>(len - 1 - last_k));
    }
}

// The part [t0, t1] of the segment from p along unit u of length len that
// lies within the buffer grown by `margin` on every side (Liang-Barsky);
// false when none does.
bool visible_part(const Spans& box, Vec p, Vec u, double len, double margin, double& t0,
                  double& t1) {
    t0 = 0;
    t1 = len;
    const double lo[2] = {-margin, -margin}, hi[2] = {box.width + margin, box.height + margin};
    const double start[2] = {p.x, p.y}, dir[2] = {u.x, u.y};
    for (int axis = 0; axis < 2; ++axis) {
        if (dir[axis] == 0) {
            if (start[axis] < lo[axis] || start[axis] > hi[axis]) return false;
            continue;
        }
        double a = (lo[axis] - start[axis]) / dir[axis], b = (hi[axis] - start[axis]) / dir[axis];
        t0 = std::max(t0, std::min(a, b));
        t1 = std::min(t1, std::max(a, b));
    }
    return t0 <= t1;
}

// A wide polyline: segments, joins (a closed one joins its ends too) and
// caps, or its dashes.
void wide_polyline(Spans& on, Spans& off, const std::vector<POINT>& raw, const _XGC& gc) {
    std::vector<Vec> pts;
    for (const POINT& p : raw)
        if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y)
            pts.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    double width = gc.line_width;
    if (pts.size() == 1) {
        segment_spans(on, pts[0], pts[0], width, gc.cap_style, true, true);
        return;
    }
    bool closed = pts.size() > 2 && raw.front().x == raw.back().x && raw.front().y == raw.back().y;
    size_t nseg = pts.size() - 1;
    if (gc.line_style == LineSolid) {
        for (size_t i = 0; i < nseg; ++i)
            segment_spans(on, pts[i], pts[i + 1], width, gc.cap_style, i == 0 && !closed,
                          i + 1 == nseg && !closed);
        for (size_t i = 1; i < nseg; ++i)
            join_spans(on, pts[i], unit(pts[i - 1], pts[i]), unit(pts[i], pts[i + 1]), width,
                       gc.join_style);
        if (closed)
            join_spans(on, pts[0], unit(pts[nseg - 1], pts[nseg]), unit(pts[0], pts[1]), width,
                       gc.join_style);
        return;
    }
    DashState dash = dash_start(gc);
    for (size_t i = 0; i < nseg; ++i) {
        Vec p = pts[i], q = pts[i + 1], u = unit(p, q);
        double len = std::hypot(q.x - p.x, q.y - p.y), at = 0, visible_end = len;
        if (i > 0 && dash.on()) join_spans(on, p, unit(pts[i - 1], p), u, width, gc.join_style);
        // Only the dashes that can reach the buffer are walked one by one.
        if (!visible_part(on, p, u, len, width + 1, at, visible_end)) at = visible_end = len;
        dash.advance(at);
        while (at < visible_end) {
            double end = std::min(len, at + dash.left);
            Vec a = {p.x + u.x * at, p.y + u.y * at}, b = {p.x + u.x * end, p.y + u.y * end};
            // A dash goes on across a joint: no cap there.
            bool starts = at > 0 || i == 0 || dash.left == dash.dashes->at(dash.index);
            bool ends = end < len || i + 1 == nseg;
            if (dash.on())
                segment_spans(on, a, b, width, gc.cap_style, starts, ends);
            else if (gc.line_style == LineDoubleDash)
                segment_spans(off, a, b, width, CapButt, starts, ends);
            dash.left -= end - at;
            at = end;
            if (dash.left <= 1e-9) dash.next();
        }
        if (at < len) dash.advance(len - at);
        // The server carries a whole number of pixels into the next segment.
        dash.left = std::trunc(dash.left);
        if (dash.left <= 1e-9) dash.next();
    }
    // A closed line whose first dash is on joins its ends there.
    if (closed && dash_start(gc).on())
        join_spans(on, pts[0], unit(pts[nseg - 1], pts[nseg]), unit(pts[0], pts[1]), width,
                   gc.join_style);
}

}  // namespace

namespace x11_win32 {

// Draws a polyline by X's rule: the foreground's spans, then for
// LineDoubleDash the off dashes in the background colour.
void draw_polyline(const DrawableImpl& r, const RunFiller& out, const std::vector<POINT>& pts,
                   const _XGC& gc) {
    Spans on = {r.width, r.height, {}}, off = on;
    if (gc.line_width <= 0)
        thin_polyline(on, off, pts, gc);
    else
        wide_polyline(on, off, pts, gc);
    on.fill(r, out);
    if (off.runs.empty()) return;
    HBRUSH background = CreateSolidBrush(to_colorref(gc.background));
    if (!background) return;
    HGDIOBJ old = SelectObject(out.hdc, background);
    off.fill(r, out);
    SelectObject(out.hdc, old);
    DeleteObject(background);
}

}  // namespace x11_win32
