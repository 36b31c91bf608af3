// SPDX-License-Identifier: MIT
// Damage: the rectangles an update must draw again, as a widget works them
// out from what it drew last and what it is to draw now.
//
// A widget drawn again with the GC clipped to such rectangles gives there
// exactly the pixels of a whole draw; outside them its last frame already
// shows them, as long as every primitive that differs between the two draws
// (old and new) lies inside. The helpers keep the rectangles few and
// disjoint, as XSetClipRectangles wants them.
//
// Index
//   mt_rect_of                 the rectangle between two corners, empty when
//                              they cross, clamped to X's 16-bit coordinates
//   mt_rect_meets              whether two rectangles share a pixel
//   mt_rects_meet              whether a rectangle shares a pixel with a list
//   mt_make_disjoint           a list made disjoint, in bands, same union
//   mt_clip_to_rects           the GC clipped to a list (None when empty)
#pragma once

#include "moth_x.h"

#include <algorithm>
#include <vector>

// The rectangle from (x1, y1) up to but not including (x2, y2).
inline XRectangle mt_rect_of(int x1, int y1, int x2, int y2) {
    auto coord = [](int v) { return std::max(-32768, std::min(v, 32767)); };
    x1 = coord(x1), y1 = coord(y1), x2 = coord(x2), y2 = coord(y2);
    return XRectangle{(short)x1, (short)y1, (unsigned short)std::max(0, x2 - x1),
                      (unsigned short)std::max(0, y2 - y1)};
}

inline bool mt_rect_meets(const XRectangle& a, const XRectangle& b) {
    return a.width && a.height && b.width && b.height && a.x < b.x + b.width &&
           b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

inline bool mt_rects_meet(const std::vector<XRectangle>& rects, const XRectangle& r) {
    for (const XRectangle& c : rects)
        if (mt_rect_meets(c, r)) return true;
    return false;
}

// Rewrites `rects` as disjoint rectangles covering the same pixels: the
// plane is cut into bands at every top and bottom edge, each band's
// intervals merged, and a band whose intervals equal the one above it joins
// it. Empty rectangles are dropped.
inline void mt_make_disjoint(std::vector<XRectangle>& rects) {
    struct Span {
        int x1, x2;
    };
    static std::vector<int> edges;
    static std::vector<Span> spans, above;
    static std::vector<XRectangle> out;
    edges.clear();
    out.clear();
    above.clear();
    for (const XRectangle& r : rects) {
        if (!r.width || !r.height) continue;
        edges.push_back(r.y);
        edges.push_back(r.y + r.height);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    size_t above_from = 0;  // where the rectangles of the band above start in out
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int top = edges[k], bottom = edges[k + 1];
        spans.clear();
        for (const XRectangle& r : rects)
            if (r.width && r.height && r.y <= top && r.y + r.height >= bottom)
                spans.push_back(Span{r.x, r.x + r.width});
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.x1 < b.x1; });
        size_t n = 0;
        for (const Span& s : spans) {
            if (n && s.x1 <= spans[n - 1].x2)
                spans[n - 1].x2 = std::max(spans[n - 1].x2, s.x2);
            else
                spans[n++] = s;
        }
        spans.resize(n);
        bool joins =
            !above.empty() && above.size() == spans.size() &&
            out[above_from].y + out[above_from].height == top &&
            std::equal(spans.begin(), spans.end(), above.begin(),
                       [](const Span& a, const Span& b) { return a.x1 == b.x1 && a.x2 == b.x2; });
        if (joins) {
            for (size_t i = above_from; i < out.size(); ++i)
                out[i].height = (unsigned short)(bottom - out[i].y);
            continue;
        }
        above_from = out.size();
        for (const Span& s : spans) out.push_back(mt_rect_of(s.x1, top, s.x2, bottom));
        above = spans;
    }
    rects = out;
}

inline void mt_clip_to_rects(Display* display, GC gc, const std::vector<XRectangle>& rects) {
    if (rects.empty()) {
        XSetClipMask(display, gc, None);
        return;
    }
    XSetClipRectangles(display, gc, 0, 0, const_cast<XRectangle*>(rects.data()), (int)rects.size(),
                       Unsorted);
}
