// SPDX-License-Identifier: MIT
// Drawing fixture for the entry and list-view tests: a pixmap on the test's X
// server painted in a colour no widget uses, a GC, and a style registry whose
// only style uses the "fixed" font. Pixels are read back with XGetImage.
#pragma once

#include "tests/unit/support.h"
#include "toolkit/moth_cache.h"
#include "toolkit/moth_design.h"
#include "toolkit/moth_style.h"
#include "toolkit/moth_theme.h"
#include "toolkit/moth_x.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace w2 {

constexpr Srgb kPaper{250, 0, 250};
constexpr Srgb kStyleBg{225, 225, 225};
constexpr Srgb kStyleActive{200, 200, 200};
constexpr Srgb kStyleBorder{10, 10, 120};
constexpr Srgb kStyleFg{20, 20, 20};

using ::Patch;

struct PixelTest : ::testing::Test {
    static constexpr int kW = 400;
    static constexpr int kH = 300;
    Display* d = nullptr;
    int scr = 0;
    Pixmap pm = 0;
    GC gc = nullptr;
    SStyle_Manager reg{};

    void SetUp() override {
        d = test_display();
        ASSERT_NE(d, nullptr) << kNoDisplay;
        scr = MTXDefaultScreen(d);
        pm = XCreatePixmap(d, MTXRootWindow(d, scr), kW, kH, MTXDefaultDepth(d, scr));
        gc = XCreateGC(d, pm, 0, nullptr);
        reg = SStyle_Manager{{}, d, pm, scr, gc, 0};
        reg.add_style_ex("default", kStyleBg, kStyleActive, kStyleBorder, kStyleFg, 0, 1, "fixed");
        ASSERT_EQ(reg.styles.size(), 1u) << "the \"fixed\" font is needed";
        clear();
    }

    void TearDown() override {
        xf::design_ref().enabled = false;
        mt_theme_active_ref() = nullptr;
        if (!d) return;
        XFreeGC(d, gc);
        XFreePixmap(d, pm);
    }

    unsigned long px(Srgb c) { return xf::alloc_color_cached(d, scr, c.r, c.g, c.b); }

    void clear() {
        XSetForeground(d, gc, px(kPaper));
        XFillRectangle(d, pm, gc, 0, 0, kW, kH);
    }

    XFontStruct* font() { return reg.styles[0].font; }

    Patch grab(int x, int y, int w, int h) {
        Patch r = read_patch(d, pm, x, y, w, h);
        EXPECT_FALSE(r.px.empty()) << "XGetImage failed";
        return r;
    }

    unsigned long pixel(int x, int y) { return grab(x, y, 1, 1).px.at(0); }

    int count(const Patch& r, unsigned long p) {
        int n = 0;
        for (unsigned long v : r.px) n += v == p;
        return n;
    }

    // Lowest row of the region holding pixel p, or -1.
    int lowest_row(const Patch& r, unsigned long p) {
        for (int j = r.h - 1; j >= 0; --j)
            for (int i = 0; i < r.w; ++i)
                if (r.px[static_cast<size_t>(j * r.w + i)] == p) return r.y0 + j;
        return -1;
    }
};

}  // namespace w2
