// SPDX-License-Identifier: MIT
// Shared by the Windows tests: each test links the backend and sees its
// private header, so it can read the back buffers and GDI state behind the
// X calls.
#pragma once

#include "backend/x11_win32/internal.h"
#include "tests/win/wintest.h"

using namespace x11_win32;

// An open display for the length of one case; closing it resets the
// drawable ids (fonts, atoms and serials carry on through the process).
struct Session {
    Display* d;
    Session() : d(XOpenDisplay(nullptr)) {}
    ~Session() { XCloseDisplay(d); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

inline DrawableImpl* record(XID id) { return find_drawable(id); }

// Back-buffer pixel without the top byte, which GDI writes inconsistently.
inline uint32_t pixel_at(XID id, int x, int y) {
    GdiFlush();
    DrawableImpl* r = find_drawable(id);
    return r->bits[static_cast<size_t>(y) * r->width + x] & 0x00FFFFFF;
}

inline void fill_all(XID id, uint32_t pixel) {
    GdiFlush();
    fill_pixels(*find_drawable(id), pixel);
}

// Number of pixels equal to `pixel` (masked) in the whole buffer.
inline int count_pixels(XID id, uint32_t pixel) {
    GdiFlush();
    DrawableImpl* r = find_drawable(id);
    int n = 0;
    for (int i = 0; i < r->width * r->height; ++i) n += (r->bits[i] & 0x00FFFFFF) == pixel;
    return n;
}

// A GC with the given foreground, owned by the session's display.
inline GC gc_with(Display* d, unsigned long foreground) {
    GC gc = XCreateGC(d, 1, 0, nullptr);
    XSetForeground(d, gc, foreground);
    return gc;
}
