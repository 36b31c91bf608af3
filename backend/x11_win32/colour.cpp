// SPDX-License-Identifier: MIT
// Colours: TrueColor pixels and named colours (no lock: the visual is
// TrueColor and there is nothing to share).

#include "internal.h"

namespace x11_win32 {

// Converts between X pixels, packed as 0xRRGGBB, X's 16-bit channels and GDI's COLORREF, which
// keeps red in the low byte: pixel 0xFF8000 becomes COLORREF 0x0080FF.
COLORREF to_colorref(unsigned long p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

}  // namespace x11_win32

extern "C" {

Status XAllocColor(Display*, Colormap, XColor* color) {
    if (!color) return 0;
    // Only the high byte of each channel survives, so red 0x1234 contributes 0x12.
    color->pixel = (static_cast<unsigned long>(color->red >> 8) << 16) |
                   (static_cast<unsigned long>(color->green >> 8) << 8) |
                   static_cast<unsigned long>(color->blue >> 8);
    return 1;
}

int XQueryColor(Display*, Colormap, XColor* color) {
    if (!color) return 0;
    // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 0xFF the full 0xFFFF; the
    // shift in XAllocColor then gets the same byte back.
    color->red = static_cast<unsigned short>(((color->pixel >> 16) & 0xFF) * 257);
    color->green = static_cast<unsigned short>(((color->pixel >> 8) & 0xFF) * 257);
    color->blue = static_cast<unsigned short>((color->pixel & 0xFF) * 257);
    return 1;
}

int XQueryColors(Display* display, Colormap colormap, XColor* colors, int ncolors) {
    if (!colors && ncolors > 0) return 0;
    for (int i = 0; i < ncolors; ++i) XQueryColor(display, colormap, &colors[i]);
    return 1;
}

Status XAllocNamedColor(Display*, Colormap, const char* color_name, XColor* screen_def,
                        XColor* exact_def) {
    static const std::map<std::string, unsigned long> named = {
        {"black", 0x000000}, {"white", 0xFFFFFF},  {"red", 0xFF0000},    {"green", 0x00FF00},
        {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF},   {"magenta", 0xFF00FF},
        {"gray", 0x808080},  {"grey", 0x808080},   {"orange", 0xFFA500}, {"purple", 0x800080},
    };
    // The match is exact, case included. A null or unknown name still fills both outputs, with
    // black, and only the zero status tells it from a real "black".
    auto it = color_name ? named.find(color_name) : named.end();
    unsigned long pixel = it != named.end() ? it->second : 0;
    for (XColor* out : {screen_def, exact_def}) {
        if (!out) continue;
        out->pixel = pixel;
        XQueryColor(nullptr, 1, out);
    }
    return it != named.end() ? 1 : 0;
}

}  // extern "C"
