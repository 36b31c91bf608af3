// SPDX-License-Identifier: MIT
// The style record: the colours, corner radius, outline width and font one
// widget draws with, as plain data. The caches key on it and the style
// registry hands out copies of it, so it sits below both.
#pragma once

#include "moth_x.h"

#include <string>

// A colour as 8-bit channels held in ints (arithmetic on them stays signed).
struct Srgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

inline bool operator==(const Srgb& a, const Srgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
inline bool operator!=(const Srgb& a, const Srgb& b) { return !(a == b); }

// Each pixel field belongs to the colour in the same position; whoever
// changes a colour of a copy sets both.
struct SStyle {
    unsigned long bg_pixel = 0;
    unsigned long active_pixel = 0;
    unsigned long border_pixel = 0;
    unsigned long fg_pixel = 0;
    Srgb bg;
    Srgb active;
    Srgb border;
    Srgb fg;
    bool polished = false;
    int radius = 0;
    int border_width = 1;
    XFontStruct* font = nullptr;
    std::string name;
};

// Font metrics of a style; 0 without a font.
inline int mt_font_ascent(const SStyle& s) { return s.font ? s.font->ascent : 0; }

inline int mt_font_descent(const SStyle& s) { return s.font ? s.font->descent : 0; }

inline int mt_font_height(const SStyle& s) { return mt_font_ascent(s) + mt_font_descent(s); }
