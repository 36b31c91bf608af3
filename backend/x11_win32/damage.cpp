// SPDX-License-Identifier: MIT
// A window's damage: the rectangles of its back buffer changed since the
// screen last showed them, so that a flush copies what changed and not the
// whole buffer (a frame often redraws a small part of a large window).
//
// The damage is a short list of rectangles within the buffer. A new one is
// merged with each it overlaps or nearly touches, when their bounding box
// costs hardly more pixels than the two; once the list is full it collapses
// into its bounding box, so neither its size nor a flush's work grows with
// the number of drawing calls.

#include "internal.h"

namespace x11_win32 {

namespace {

// Pixels a merge may add beyond the two rectangles' own: less than the cost
// of a BitBlt of its own.
const long long kMergeSlack = 1024;

long long area(const RECT& r) {
    return static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
}

RECT bounding_box(const RECT& a, const RECT& b) {
    RECT u = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
    return u;
}

long long overlap(const RECT& a, const RECT& b) {
    RECT i = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    return (i.right > i.left && i.bottom > i.top) ? area(i) : 0;
}

bool worth_merging(const RECT& a, const RECT& b) {
    return area(bounding_box(a, b)) <= area(a) + area(b) - overlap(a, b) + kMergeSlack;
}

// MOTH_WHOLE_BLIT=1 (or on) makes every flush copy the whole buffer: the
// tests compare such a window with one that copies the damage.
bool whole_blits() {
    static const bool whole = [] {
        const char* v = std::getenv("MOTH_WHOLE_BLIT");
        return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "on") == 0);
    }();
    return whole;
}

void blit_rect(HDC window_dc, const DrawableImpl& r, const RECT& rect) {
    BitBlt(window_dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, r.hdc,
           rect.left, rect.top, SRCCOPY);
}

}  // namespace

void add_damage(DrawableImpl& r, RECT rect) {
    if (!r.is_window) return;
    rect.left = std::max(rect.left, 0L);
    rect.top = std::max(rect.top, 0L);
    rect.right = std::min(rect.right, static_cast<LONG>(r.width));
    rect.bottom = std::min(rect.bottom, static_cast<LONG>(r.height));
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    Damage& d = r.damage;
    for (int i = 0; i < d.count;) {
        if (!worth_merging(d.rects[i], rect)) {
            ++i;
            continue;
        }
        // The grown rectangle may now merge with one passed over before.
        rect = bounding_box(d.rects[i], rect);
        d.rects[i] = d.rects[--d.count];
        i = 0;
    }
    if (d.count == kDamageRects) {
        for (int i = 0; i < d.count; ++i) rect = bounding_box(rect, d.rects[i]);
        d.count = 0;
    }
    d.rects[d.count++] = rect;
}

void damage_all(DrawableImpl& r) {
    r.damage.count = 0;
    add_damage(r, RECT{0, 0, r.width, r.height});
}

void show_damage(DrawableImpl& r) {
    Damage& d = r.damage;
    if (whole_blits()) add_damage(r, RECT{0, 0, r.width, r.height});
    if (d.count > 0 && r.mapped && r.hwnd && r.hdc) {
        HDC window_dc = GetDC(r.hwnd);
        if (window_dc) {
            for (int i = 0; i < d.count; ++i) blit_rect(window_dc, r, d.rects[i]);
            ReleaseDC(r.hwnd, window_dc);
        }
    }
    // An unmapped window shows its whole buffer when mapped again.
    d.count = 0;
}

void show_whole(DrawableImpl& r) {
    damage_all(r);
    show_damage(r);
}

void show_painted(HDC paint_dc, const DrawableImpl& r, const RECT& invalid) {
    RECT rect = {std::max(invalid.left, 0L), std::max(invalid.top, 0L),
                 std::min(invalid.right, static_cast<LONG>(r.width)),
                 std::min(invalid.bottom, static_cast<LONG>(r.height))};
    if (r.hdc && rect.right > rect.left && rect.bottom > rect.top) blit_rect(paint_dc, r, rect);
}

}  // namespace x11_win32
