// SPDX-License-Identifier: MIT
// What every Moth widget shares.
//
// Widgets are plain classes without a base class. Each one starts with the
// same public fields in the same order (MT_WIDGET_FIELDS), takes the same
// constructor arguments (display, screen, window, gc, styles, x, y, w, h) and
// stores them with mt_widget_init. Width and height are never stored: they are
// always x2 - x1 and y2 - y1.
//
// The helpers below are the rules all widgets apply alike: hit testing, the
// style copy a draw works with, greying a disabled widget's text, the text
// inset between a widget's edges and its text, the keypad's navigation keys
// read as the main ones, and the flush after a draw.
#pragma once

#include "moth_x.h"
#include "moth_style.h"
#include "moth_cache.h"
#include "moth_card.h"
#include "moth_design.h"

#include <algorithm>
#include <cmath>
#include <string>

// The leading fields of every widget, with their initial values. Expand it as
// the first thing inside the class body.
#define MT_WIDGET_FIELDS              \
    Display* display = nullptr;       \
    int screen = 0;                   \
    Window window = 0;                \
    GC gc = nullptr;                  \
    SStyle_Manager* styles = nullptr; \
    int x1 = 0;                       \
    int y1 = 0;                       \
    int x2 = 0;                       \
    int y2 = 0;                       \
    std::string name;                 \
    std::string text;                 \
    std::string style_name;           \
    bool visible = true;              \
    bool enabled = true;              \
    bool focused = false;

// Constructor body shared by all widgets: stores the five connection
// arguments, turns (x, y, w, h) into the two corners and sets the class name
// and the class's default text.
template <class W>
inline void mt_widget_init(W& wd, Display* display, int screen, Window window, GC gc,
                           SStyle_Manager* styles, int x, int y, int w, int h,
                           const char* class_name, const char* default_text) {
    wd.display = display;
    wd.screen = screen;
    wd.window = window;
    wd.gc = gc;
    wd.styles = styles;
    wd.x1 = x;
    wd.y1 = y;
    wd.x2 = x + w;
    wd.y2 = y + h;
    wd.name = class_name;
    wd.text = default_text;
}

template <class W>
inline int mt_widget_width(const W& wd) {
    return wd.x2 - wd.x1;
}

template <class W>
inline int mt_widget_height(const W& wd) {
    return wd.y2 - wd.y1;
}

// Pointer hit test: a visible widget contains the point when its (possibly
// rounded) face does. Edges count as inside.
template <class W>
inline bool mt_widget_contains(const W& wd, int x, int y) {
    if (!wd.visible) return false;
    int r = xf::radius_for(wd.x2 - wd.x1, wd.y2 - wd.y1, 0);
    return xf::rounded_contains(x, y, wd.x1, wd.y1, wd.x2, wd.y2, r);
}

// The style copy a draw works with. A widget without a registry gets what an
// empty registry gives: the plain default style.
template <class W>
inline SStyle mt_widget_style(const W& wd) {
    if (wd.styles) return wd.styles->resolve(wd.style_name);
    SStyle_Manager none{};
    return none.resolve(wd.style_name);
}

// Pixel of a colour through the style registry's display and screen; 0
// without a registry.
inline unsigned long mt_registry_pixel(const SStyle_Manager* styles, Srgb rgb) {
    if (!styles) return 0;
    return xf::alloc_color_cached(styles->display, styles->screen, rgb.r, rgb.g, rgb.b);
}

// The text colour of a disabled widget without a theme.
inline constexpr Srgb mt_disabled_grey{140, 140, 140};

// Greys the text of a style copy. Pixel and colour change together so the
// copy stays consistent; polished is set so card faces still draw.
inline void mt_grey_text(SStyle& copy, const SStyle_Manager* styles, Srgb rgb) {
    if (styles) copy.fg_pixel = mt_registry_pixel(styles, rgb);
    copy.fg = rgb;
    copy.polished = true;
}

// Pixel of a colour the widget keeps for itself, on the widget's own screen.
template <class W>
inline unsigned long mt_widget_pixel(const W& wd, Srgb rgb) {
    return xf::alloc_color_cached(wd.display, wd.screen, rgb.r, rgb.g, rgb.b);
}

// With Num Lock off the keypad's arrows, Home, End, Page keys, Insert and
// Delete are the same keys to a user as the dedicated block, but X reports
// them as their KP_ twins (and so does the Windows backend). Widgets that
// take navigation keys read the keysym through this table, so both blocks
// act alike on every platform. KP_Enter stays apart: only the entry takes it.
inline unsigned long mt_main_key(unsigned long keysym) {
    static const unsigned long kTwins[][2] = {
        {XK_KP_Home, XK_Home},     {XK_KP_Left, XK_Left},     {XK_KP_Up, XK_Up},
        {XK_KP_Right, XK_Right},   {XK_KP_Down, XK_Down},     {XK_KP_Prior, XK_Prior},
        {XK_KP_Next, XK_Next},     {XK_KP_End, XK_End},       {XK_KP_Begin, XK_Begin},
        {XK_KP_Insert, XK_Insert}, {XK_KP_Delete, XK_Delete},
    };
    for (const auto& twin : kTwins)
        if (twin[0] == keysym) return twin[1];
    return keysym;
}

// Rounds toward minus infinity, unlike C++ division.
inline int mt_floor_div(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Widgets share one GC, so whoever needs a line width sets it explicitly.
inline void mt_set_line_width(Display* display, GC gc, int width) {
    XGCValues v;
    v.line_width = width;
    XChangeGC(display, gc, GCLineWidth, &v);
}

// A widget flushes what it drew, so that a draw of its own shows at once. A
// frame of many widgets is flushed once, by whoever draws it, inside an
// MtFlushBatch: every Xlib flush also tries a read of the connection, one
// system call per widget otherwise. Drawing happens on one thread.
inline int& mt_flush_batch_depth() {
    static int depth = 0;
    return depth;
}

inline void mt_widget_flush(Display* display) {
    if (mt_flush_batch_depth() == 0) XFlush(display);
}

// The widgets' flushes are left out for the scope's life; the owner flushes
// once at its end. Scopes nest.
struct MtFlushBatch {
    MtFlushBatch() { ++mt_flush_batch_depth(); }
    ~MtFlushBatch() { --mt_flush_batch_depth(); }
    MtFlushBatch(const MtFlushBatch&) = delete;
    MtFlushBatch& operator=(const MtFlushBatch&) = delete;
};

// Pixels kept free between a button's or label's edges and its text. The
// rounded look has larger corners, so its text keeps further away from them.
inline int mt_text_inset(const SStyle& s) {
    if (!xf::rounded_mode()) return 2;
    const auto& d = xf::design_ref();
    long p = std::lround(xf::radius_size(mt_font_height(s)) * d.text_inset_scale);
    return std::max(2, static_cast<int>(p));
}
