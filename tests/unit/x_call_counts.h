// SPDX-License-Identifier: MIT
// The image, geometry, atom, colour and font requests a program makes, and
// its flushes,
// counted on their way to libX11: a test or benchmark that includes this
// header (in one source file of its program) defines XGetImage, XPutImage,
// XGetGeometry, XInternAtom, XInternAtoms, XAllocColor, XLoadQueryFont and
// XFlush itself, and the executable's definitions take precedence over the
// library's, for libX11's own calls too (XSetWMProtocols interns its atom
// through XInternAtom). Each counts the call, then calls libX11's. Atom
// lookups count only when they reach the server: Xlib answers a name it has
// seen from its cache.
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>

struct XCallCounts {
    long get_image = 0;
    long put_image = 0;
    long put_pixels = 0;  // the area of every image put
    long get_geometry = 0;
    long intern_round_trips = 0;  // XInternAtom or XInternAtoms calls that sent a request
    long alloc_color = 0;
    long load_query_font = 0;
    long flush = 0;  // XFlush calls: each one also reads the connection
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

extern "C" Atom XInternAtom(Display* d, const char* name, Bool only_if_exists) {
    using Fn = Atom (*)(Display*, const char*, Bool);
    static Fn real = real_x<Fn>("XInternAtom");
    const unsigned long before = XNextRequest(d);
    Atom atom = real(d, name, only_if_exists);
    if (XNextRequest(d) != before) ++g_x_calls.intern_round_trips;
    return atom;
}

// One round trip however many names: every request goes out before the
// first reply is read.
extern "C" Status XInternAtoms(Display* d, char** names, int count, Bool only_if_exists,
                               Atom* atoms) {
    using Fn = Status (*)(Display*, char**, int, Bool, Atom*);
    static Fn real = real_x<Fn>("XInternAtoms");
    const unsigned long before = XNextRequest(d);
    Status all = real(d, names, count, only_if_exists, atoms);
    if (XNextRequest(d) != before) ++g_x_calls.intern_round_trips;
    return all;
}

extern "C" Status XAllocColor(Display* d, Colormap cmap, XColor* color) {
    using Fn = Status (*)(Display*, Colormap, XColor*);
    static Fn real = real_x<Fn>("XAllocColor");
    ++g_x_calls.alloc_color;
    return real(d, cmap, color);
}

extern "C" XFontStruct* XLoadQueryFont(Display* d, const char* name) {
    using Fn = XFontStruct* (*)(Display*, const char*);
    static Fn real = real_x<Fn>("XLoadQueryFont");
    ++g_x_calls.load_query_font;
    return real(d, name);
}

extern "C" int XFlush(Display* d) {
    using Fn = int (*)(Display*);
    static Fn real = real_x<Fn>("XFlush");
    ++g_x_calls.flush;
    return real(d);
}
