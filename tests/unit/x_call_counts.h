// SPDX-License-Identifier: MIT
// The image and geometry requests a program makes, counted on their way to
// libX11: a test or benchmark that includes this header (in one source file
// of its program) defines XGetImage, XPutImage and XGetGeometry itself, and
// the executable's definitions take precedence over the library's. Each
// counts the call, then calls libX11's.
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>

struct XCallCounts {
    long get_image = 0;
    long put_image = 0;
    long put_pixels = 0;  // the area of every image put
    long get_geometry = 0;
};

inline XCallCounts g_x_calls;

template <class Fn>
Fn real_x(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

extern "C" XImage* XGetImage(Display* d, Drawable dr, int x, int y, unsigned int w, unsigned int h,
                             unsigned long planes, int format) {
    using Fn = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    static Fn real = real_x<Fn>("XGetImage");
    ++g_x_calls.get_image;
    return real(d, dr, x, y, w, h, planes, format);
}

extern "C" int XPutImage(Display* d, Drawable dr, GC gc, XImage* img, int sx, int sy, int dx,
                         int dy, unsigned int w, unsigned int h) {
    using Fn = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
    static Fn real = real_x<Fn>("XPutImage");
    ++g_x_calls.put_image;
    g_x_calls.put_pixels += (long)w * (long)h;
    return real(d, dr, gc, img, sx, sy, dx, dy, w, h);
}

extern "C" Status XGetGeometry(Display* d, Drawable dr, Window* root, int* x, int* y,
                               unsigned int* w, unsigned int* h, unsigned int* border,
                               unsigned int* depth) {
    using Fn = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                          unsigned*);
    static Fn real = real_x<Fn>("XGetGeometry");
    ++g_x_calls.get_geometry;
    return real(d, dr, root, x, y, w, h, border, depth);
}
