// SPDX-License-Identifier: MIT
// A window shows what was drawn: each flush copies the damage (what the
// drawing calls touched since the last one) and a repaint the invalid
// rectangle, so after each the screen must equal the back buffer where it
// changed, and keep what it showed elsewhere.
#include "tests/win/win_fixture.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int kW = 200, kH = 120;
const uint32_t kBackground = 0xFFFFFF;

// A mapped window whose first paint is done, so that no pending repaint
// shows the buffer behind the flushes' backs.
Window settled_window(Display* d) {
    Window w = XCreateSimpleWindow(d, 1, 40, 40, kW, kH, 1, 0, kBackground);
    XMapWindow(d, w);
    XSync(d, False);
    ValidateRect(record(w)->hwnd, nullptr);
    XSync(d, True);
    return w;
}

// The window's client area as the screen shows it, read through a window DC.
std::vector<uint32_t> shown(Window w) {
    DrawableImpl* r = record(w);
    DrawableImpl copy;
    std::vector<uint32_t> out;
    if (!make_dib(copy, r->width, r->height)) return out;
    HDC window_dc = GetDC(r->hwnd);
    BitBlt(copy.hdc, 0, 0, r->width, r->height, window_dc, 0, 0, SRCCOPY);
    ReleaseDC(r->hwnd, window_dc);
    GdiFlush();
    for (int i = 0; i < r->width * r->height; ++i) out.push_back(copy.bits[i] & 0xFFFFFF);
    free_dib(copy);
    return out;
}

uint32_t shown_at(Window w, int x, int y) { return shown(w)[static_cast<size_t>(y) * kW + x]; }

// Pixels where the screen differs from the back buffer.
int stale_pixels(Window w) {
    std::vector<uint32_t> screen = shown(w);
    if (screen.empty()) return -1;
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            n += screen[static_cast<size_t>(y) * kW + x] != pixel_at(w, x, y);
    return n;
}

// Writes a pixel behind the backend's back: no drawing call, so no damage.
void poke(Window w, int x, int y, uint32_t pixel) {
    GdiFlush();
    record(w)->bits[static_cast<size_t>(y) * kW + x] = pixel;
}

XImage* image_of(Display* d, int w, int h, uint32_t pixel) {
    char* data = static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4));
    XImage* image = XCreateImage(d, nullptr, 24, ZPixmap, 0, data, w, h, 32, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) XPutPixel(image, x, y, pixel ^ static_cast<uint32_t>(x * 8));
    return image;
}

struct Step {
    const char* what;
    std::function<void(Display*, Window, GC)> draw;
};

// Every kind of drawing call on a window, each in a colour of its own; wide
// lines, caps, joins and glyphs reach past their points, and some calls
// are cut off by the window's last row and column.
std::vector<Step> steps(XFontStruct* font) {
    return {
        {"fill", [](Display* d, Window w, GC gc) { XFillRectangle(d, w, gc, 10, 10, 50, 30); }},
        {"wide line, projecting caps",
         [](Display* d, Window w, GC gc) {
             XSetLineAttributes(d, gc, 9, LineSolid, CapProjecting, JoinMiter);
             XDrawLine(d, w, gc, 100, 20, 150, 60);
         }},
        {"wide polyline, sharp miter",
         [](Display* d, Window w, GC gc) {
             XSetLineAttributes(d, gc, 7, LineSolid, CapButt, JoinMiter);
             XPoint pts[3] = {{20, 100}, {60, 70}, {24, 104}};
             XDrawLines(d, w, gc, pts, 3, CoordModeOrigin);
         }},
        {"thin dashed line",
         [](Display* d, Window w, GC gc) {
             XSetLineAttributes(d, gc, 0, LineOnOffDash, CapButt, JoinMiter);
             XDrawLine(d, w, gc, 5, 115, 190, 2);
         }},
        {"wide arc",
         [](Display* d, Window w, GC gc) {
             XSetLineAttributes(d, gc, 6, LineSolid, CapRound, JoinRound);
             XDrawArc(d, w, gc, 120, 70, 40, 30, 0, 23040);
         }},
        {"pie", [](Display* d, Window w, GC gc) { XFillArc(d, w, gc, 60, 50, 30, 30, 0, 9000); }},
        {"polygon",
         [](Display* d, Window w, GC gc) {
             XPoint pts[3] = {{160, 5}, {195, 40}, {150, 30}};
             XFillPolygon(d, w, gc, pts, 3, Complex, CoordModeOrigin);
         }},
        {"text with a descender",
         [font](Display* d, Window w, GC gc) {
             XSetFont(d, gc, font->fid);
             XDrawString(d, w, gc, 70, 100, "Wjy", 3);
         }},
        {"image",
         [](Display* d, Window w, GC gc) {
             XImage* image = image_of(d, 30, 20, 0x103070);
             XPutImage(d, w, gc, image, 0, 0, 85, 5, 30, 20);
             XDestroyImage(image);
         }},
        {"image through clip rectangles",
         [](Display* d, Window w, GC gc) {
             XRectangle clip = {5, 0, 10, 20};
             XSetClipRectangles(d, gc, 30, 50, &clip, 1, Unsorted);
             XImage* image = image_of(d, 30, 20, 0x207010);
             XPutImage(d, w, gc, image, 0, 0, 30, 50, 30, 20);
             XDestroyImage(image);
             XSetClipMask(d, gc, None);
         }},
        {"copy from a pixmap",
         [](Display* d, Window w, GC gc) {
             Pixmap p = XCreatePixmap(d, w, 40, 25, 32);
             XFillRectangle(d, p, gc, 0, 0, 40, 25);
             XCopyArea(d, p, w, gc, 0, 0, 40, 25, 140, 90);
             XFreePixmap(d, p);
         }},
        {"clear area", [](Display* d, Window w, GC) { XClearArea(d, w, 5, 5, 60, 40, False); }},
        {"cut off at the last row and column",
         [](Display* d, Window w, GC gc) {
             XFillRectangle(d, w, gc, kW - 3, kH - 2, 10, 10);
             XSetLineAttributes(d, gc, 0, LineSolid, CapButt, JoinMiter);
             XDrawLine(d, w, gc, kW - 1, 0, kW - 1, kH / 2);
             XDrawLine(d, w, gc, 0, kH - 1, kW / 2, kH - 1);
         }},
        {"points, more than the damage keeps apart",
         [](Display* d, Window w, GC gc) {
             for (int i = 0; i < 3 * kDamageRects; ++i)
                 XDrawPoint(d, w, gc, (i * 37) % kW, (i * 53) % kH);
         }},
        {"clear window",
         [](Display* d, Window w, GC) {
             XSetWindowBackground(d, w, 0x445566);
             XClearWindow(d, w);
         }},
    };
}

}  // namespace

TEST(each_flush_shows_what_was_drawn) {
    Session s;
    Window w = settled_window(s.d);
    XFontStruct* font = XLoadQueryFont(s.d, "-misc-fixed-medium-r-normal--20-*");
    GC gc = XCreateGC(s.d, w, 0, nullptr);
    CHECK_EQ(stale_pixels(w), 0);
    uint32_t colour = 0x800000;
    for (const Step& step : steps(font)) {
        colour = (colour * 7 + 0x135791) & 0xFFFFFF;  // each step changes what it covers
        XSetForeground(s.d, gc, colour);
        step.draw(s.d, w, gc);
        XFlush(s.d);
        int stale = stale_pixels(w);
        if (stale != 0) std::printf("  after \"%s\": %d pixels stale\n", step.what, stale);
        CHECK_EQ(stale, 0);
    }
}

TEST(a_flush_copies_the_damage_and_nothing_else) {
    Session s;
    Window w = settled_window(s.d);
    GC gc = gc_with(s.d, 0xCC0000);
    XFillRectangle(s.d, w, gc, 10, 10, 20, 20);
    XFlush(s.d);
    CHECK_EQ(shown_at(w, 15, 15), 0xCC0000u);
    // Changed without a drawing call: the last flush's region (shown
    // already) and a place never drawn are not copied again.
    poke(w, 15, 15, 0x00FF00);
    poke(w, 150, 100, 0x00FF00);
    XSetForeground(s.d, gc, 0x0000CC);
    XFillRectangle(s.d, w, gc, 100, 10, 20, 20);
    XFlush(s.d);
    CHECK_EQ(shown_at(w, 110, 20), 0x0000CCu);
    CHECK_EQ(shown_at(w, 15, 15), 0xCC0000u);
    CHECK_EQ(shown_at(w, 150, 100), kBackground);
    // Nothing drawn: nothing copied.
    XFlush(s.d);
    CHECK_EQ(shown_at(w, 15, 15), 0xCC0000u);
}

TEST(a_repaint_copies_the_invalid_rectangle_only) {
    Session s;
    Window w = settled_window(s.d);
    XSelectInput(s.d, w, ExposureMask);
    poke(w, 20, 20, 0x00FF00);
    poke(w, 150, 100, 0x00FF00);
    RECT invalid = {10, 10, 40, 30};
    InvalidateRect(record(w)->hwnd, &invalid, FALSE);
    UpdateWindow(record(w)->hwnd);  // WM_PAINT, sent straight to the window procedure
    CHECK_EQ(shown_at(w, 20, 20), 0x00FF00u);
    CHECK_EQ(shown_at(w, 150, 100), kBackground);
    XEvent ev;
    CHECK(XCheckTypedEvent(s.d, Expose, &ev));
    CHECK_EQ(ev.xexpose.x, 10);
    CHECK_EQ(ev.xexpose.width, 30);
    // The paint context clips the copy itself; onto one that does not, only
    // the rectangle (cut to the buffer) arrives.
    const RECT rects[] = {{10, 10, 40, 30}, {kW - 5, kH - 4, kW + 60, kH + 80}};
    for (const RECT& rect : rects) {
        DrawableImpl target;
        CHECK(make_dib(target, kW, kH));
        fill_pixels(target, 0x000000);
        fill_all(w, 0x123456);
        show_painted(target.hdc, *record(w), rect);
        GdiFlush();
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                wrong += (target.bits[y * kW + x] & 0xFFFFFF) != (inside ? 0x123456u : 0u);
            }
        CHECK_EQ(wrong, 0);
        free_dib(target);
    }
}

TEST(damage_merges_what_overlaps_and_caps_at_the_bounding_box) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<RECT> added, kept;  // kept: in any order
    };
    std::vector<RECT> apart, apart_box = {{0, 0, 200 * kDamageRects + 10, 10}};
    for (int i = 0; i <= kDamageRects; ++i) apart.push_back({200 * i, 0, 200 * i + 10, 10});
    const Case cases[] = {
        {"one", 100, 80, {{10, 10, 20, 20}}, {{10, 10, 20, 20}}},
        {"overlapping", 100, 80, {{10, 10, 30, 30}, {20, 20, 40, 40}}, {{10, 10, 40, 40}}},
        {"the same twice", 100, 80, {{5, 5, 9, 9}, {5, 5, 9, 9}}, {{5, 5, 9, 9}}},
        {"inside another", 100, 80, {{0, 0, 50, 50}, {10, 10, 20, 20}}, {{0, 0, 50, 50}}},
        {"far apart",
         1000,
         800,
         {{0, 0, 10, 10}, {900, 700, 910, 710}},
         {{0, 0, 10, 10}, {900, 700, 910, 710}}},
        {"a bridge joins two",
         1000,
         80,
         {{0, 0, 10, 10}, {500, 0, 510, 10}, {5, 0, 505, 10}},
         {{0, 0, 510, 10}}},
        {"cut to the buffer",
         100,
         80,
         {{-5, -5, 10, 10}, {95, 75, 120, 90}},
         {{0, 0, 10, 10}, {95, 75, 100, 80}}},
        {"empty or outside", 100, 80, {{10, 10, 10, 20}, {100, 0, 120, 10}, {0, -9, 5, 0}}, {}},
        {"one more than the cap", 200 * kDamageRects + 10, 10, apart, apart_box},
    };
    for (const Case& c : cases) {
        DrawableImpl r;
        r.is_window = true;
        r.width = c.width;
        r.height = c.height;
        for (const RECT& rect : c.added) add_damage(r, rect);
        bool same = r.damage.count == static_cast<int>(c.kept.size());
        for (const RECT& k : c.kept) {
            bool found = false;
            for (int i = 0; i < r.damage.count; ++i)
                found = found || EqualRect(&k, &r.damage.rects[i]);
            same = same && found;
        }
        if (!same) std::printf("  %s: %d rectangles kept\n", c.what, r.damage.count);
        CHECK(same);
    }
    DrawableImpl pixmap;
    pixmap.width = pixmap.height = 10;
    add_damage(pixmap, RECT{0, 0, 5, 5});
    CHECK_EQ(pixmap.damage.count, 0);
}
