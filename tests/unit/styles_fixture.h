// SPDX-License-Identifier: MIT
// Shared by the style, cache, shape and card tests: one display connection for
// the whole test program (the caches key on the Display pointer, so a closed
// and reopened display could meet stale entries), pixmap read-back, and a way
// to run a check in a child process for state that is decided once.
#pragma once

#include "toolkit/moth_x.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace styles_test {

inline Display* shared_display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

// Runs fn in a forked child and returns its exit status (0..255), or -1 when
// the child died of a signal. The child never returns into the test runner.
inline int in_child(const std::function<int()>& fn) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int code = fn();
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
        pm = XCreatePixmap(d, MTXRootWindow(d, scr), static_cast<unsigned>(w),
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
        XImage* img = XGetImage(d, dr, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                AllPlanes, ZPixmap);
        if (!img) return out;
        out.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                out.push_back(static_cast<uint32_t>(XGetPixel(img, col, row)) & 0xffffffu);
        XDestroyImage(img);
        return out;
    }
    uint32_t at(const std::vector<uint32_t>& px, int x, int y) const {
        return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
};

}  // namespace styles_test
