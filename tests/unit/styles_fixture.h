// SPDX-License-Identifier: MIT
// Shared by the style, cache, shape and card tests: a pixmap canvas with its
// own GC and its pixels as 0x00RRGGBB (the display, the child runner and the
// read-back are the support layer's).
#pragma once

#include "tests/unit/support.h"
#include "toolkit/moth_x.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace styles_test {

// A drawing target on the test's Xvfb: a pixmap of the default depth and a
// GC of its own.
struct Canvas {
    Display* d = nullptr;
    Pixmap pm = 0;
    GC gc = nullptr;
    int w = 0;
    int h = 0;

    Canvas(Display* dpy, int width, int height) : d(dpy), w(width), h(height) {
        int scr = MTXDefaultScreen(d);
        pm =
            XCreatePixmap(d, MTXRootWindow(d, scr), static_cast<unsigned>(w),
                          static_cast<unsigned>(h), static_cast<unsigned>(MTXDefaultDepth(d, scr)));
        gc = XCreateGC(d, pm, 0, nullptr);
    }
    ~Canvas() {
        XFreeGC(d, gc);
        XFreePixmap(d, pm);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void clear(unsigned long pixel) {
        XSetForeground(d, gc, pixel);
        XFillRectangle(d, pm, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
    // All pixels as 0x00RRGGBB, rows top first.
    std::vector<uint32_t> pixels() const { return read(d, pm, w, h); }

    static std::vector<uint32_t> read(Display* d, Drawable dr, int w, int h, int x = 0, int y = 0) {
        std::vector<uint32_t> out;
        for (unsigned long p : read_patch(d, dr, x, y, w, h).px)
            out.push_back(static_cast<uint32_t>(p) & 0xffffffu);
        return out;
    }
    uint32_t at(const std::vector<uint32_t>& px, int x, int y) const {
        return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
};

}  // namespace styles_test
