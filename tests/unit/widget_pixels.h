// SPDX-License-Identifier: MIT
// Test fixture for widget drawing: widgets draw into an off-screen pixmap on
// the test's X server, the test paints what it expects into a second pixmap,
// and the two are compared over small regions only.
#pragma once

#include "tests/unit/support.h"
#include "toolkit/moth_widget.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Switches the rounded card look on for one test and restores the flat look
// and MOTH_ROUNDED afterwards.
struct RoundedLook {
    std::string saved;
    bool had = false;
    explicit RoundedLook(const char* moth_rounded = nullptr) {
        if (const char* v = std::getenv("MOTH_ROUNDED")) {
            had = true;
            saved = v;
        }
        if (moth_rounded)
            setenv("MOTH_ROUNDED", moth_rounded, 1);
        else
            unsetenv("MOTH_ROUNDED");
        xf::design_ref().enabled = true;
    }
    ~RoundedLook() {
        xf::design_ref().enabled = false;
        if (had)
            setenv("MOTH_ROUNDED", saved.c_str(), 1);
        else
            unsetenv("MOTH_ROUNDED");
    }
};

struct WidgetCanvas : ::testing::Test {
    static constexpr int kW = 320;
    static constexpr int kH = 200;

    // Colours chosen so that every role is told apart by its pixel.
    static constexpr Srgb kBack{30, 60, 30};
    static constexpr Srgb kBg{200, 200, 200};
    static constexpr Srgb kActive{90, 90, 200};
    static constexpr Srgb kBorder{200, 0, 0};
    static constexpr Srgb kFg{0, 0, 0};

    Display* dpy = nullptr;
    int scr = 0;
    Pixmap canvas = 0;
    Pixmap ref = 0;
    GC gc = nullptr;
    SStyle_Manager reg;
    SStyle style;

    void SetUp() override {
        dpy = test_display();
        ASSERT_NE(dpy, nullptr) << kNoDisplay;
        scr = MTXDefaultScreen(dpy);
        Window root = MTXRootWindow(dpy, scr);
        unsigned depth = static_cast<unsigned>(MTXDefaultDepth(dpy, scr));
        canvas = XCreatePixmap(dpy, root, kW, kH, depth);
        ref = XCreatePixmap(dpy, root, kW, kH, depth);
        gc = XCreateGC(dpy, canvas, 0, nullptr);
        mt_set_line_width(dpy, gc, 1);  // what the widgets leave behind
        reg.display = dpy;
        reg.window = canvas;
        reg.screen = scr;
        reg.gc = gc;
        reg.add_style_ex("default", kBg, kActive, kBorder, kFg, 0, 1, "fixed");
        ASSERT_FALSE(reg.styles.empty()) << "font 'fixed' not available";
        style = reg.styles[0];
        clear(canvas);
        clear(ref);
    }

    void TearDown() override {
        if (!dpy) return;
        XFreeGC(dpy, gc);
        XFreePixmap(dpy, canvas);
        XFreePixmap(dpy, ref);
    }

    unsigned long pixel_of(Srgb c) { return xf::alloc_color_cached(dpy, scr, c.r, c.g, c.b); }

    void clear(Pixmap pm) { fill(pm, kBack, 0, 0, kW, kH); }

    void fill(Pixmap pm, Srgb c, int x, int y, int w, int h) {
        XSetForeground(dpy, gc, pixel_of(c));
        XFillRectangle(dpy, pm, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }

    void text(Pixmap pm, Srgb c, int x, int baseline, const std::string& s) {
        XSetFont(dpy, gc, style.font->fid);
        XSetForeground(dpy, gc, pixel_of(c));
        XDrawString(dpy, pm, gc, x, baseline, s.data(), static_cast<int>(s.size()));
    }

    void line(Pixmap pm, Srgb c, int width, int xa, int ya, int xb, int yb) {
        XSetForeground(dpy, gc, pixel_of(c));
        mt_set_line_width(dpy, gc, width);
        XDrawLine(dpy, pm, gc, xa, ya, xb, yb);
        mt_set_line_width(dpy, gc, 1);
    }

    void rect(Pixmap pm, Srgb c, int x, int y, int w, int h) {
        XSetForeground(dpy, gc, pixel_of(c));
        XDrawRectangle(dpy, pm, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }

    unsigned long pixel_at(Pixmap pm, int x, int y) {
        Patch p = read_patch(dpy, pm, x, y, 1, 1);
        return p.px.empty() ? ~0ul : p.px[0];
    }

    int count_pixels(Pixmap pm, Srgb c, int x, int y, int w, int h) {
        Patch p = read_patch(dpy, pm, x, y, w, h);
        if (p.px.empty()) return -1;
        unsigned long want = pixel_of(c);
        int n = 0;
        for (unsigned long v : p.px) n += v == want;
        return n;
    }

    // Like region_diff, but only compares where each image has colour c:
    // text over a shaded card face is compared by its ink alone.
    std::string mask_diff(Srgb c, int x, int y, int w, int h) {
        unsigned long want = pixel_of(c);
        Patch a = read_patch(dpy, canvas, x, y, w, h);
        Patch b = read_patch(dpy, ref, x, y, w, h);
        if (a.px.empty() || b.px.empty()) return "XGetImage failed";
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                bool ia = a.at(i, j) == want, ib = b.at(i, j) == want;
                if (ia == ib) continue;
                char buf[96];
                std::snprintf(buf, sizeof buf, "at (%d,%d) ink %s, expected %s", i, j,
                              ia ? "drawn" : "missing", ib ? "present" : "absent");
                return buf;
            }
        }
        return "";
    }

    // Empty string when canvas and ref agree over the region, else the first
    // differing point, for the failure message.
    std::string region_diff(int x, int y, int w, int h) {
        return first_difference(read_patch(dpy, canvas, x, y, w, h),
                                read_patch(dpy, ref, x, y, w, h));
    }
};
