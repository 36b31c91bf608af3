// SPDX-License-Identifier: MIT
// Pixel values read back from the server, turned into 8-bit RGB, and the
// pixel value the server allocates for a colour on a TrueColor screen; both
// at once, tabulated per visual, for pictures composed in the client.
//
// What a pixel value means depends on the window's visual. TrueColor and
// DirectColor ones carry the channels in the bit fields the visual's masks
// name (0xF800/0x07E0/0x001F on a 16-bit screen, 10 bits each on a 30-bit
// one), each brought here to 0..255.
// Every other class indexes a colormap, asked once for all the values the
// image uses. A value nothing can convert fails the screenshot rather than
// writing wrong colours.
#pragma once

#include "moth_x.h"

#include <cstdint>
#include <string>
#include <vector>

// One colour channel of a pixel value: its bit field.
struct MtChannel {
    unsigned shift = 0;
    unsigned bits = 0;
    uint64_t max = 0;  // the field's largest value, 2^bits - 1
};

// False for a mask that is empty or not one contiguous run of bits.
inline bool mt_channel_from_mask(unsigned long mask, MtChannel& c) {
    if (mask == 0) return false;
    c.shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    if (mask & (mask + 1)) return false;
    c.max = mask;
    c.bits = 0;
    while (mask >> c.bits) ++c.bits;
    return true;
}

// A field wider than 8 bits is read as its top 8 bits: the server allocates
// an 8-bit colour there as those bits with zeros below (see
// mt_truecolor_field), so it reads back as it was asked for. A narrower field
// is scaled to the nearest 8-bit value.
inline uint8_t mt_channel_value(unsigned long pixel, const MtChannel& c) {
    const uint64_t v = (uint64_t(pixel) >> c.shift) & c.max;
    if (c.bits > 8) return uint8_t(v >> (c.bits - 8));
    return uint8_t((v * 255 + c.max / 2) / c.max);
}

struct MtMaskFormat {
    MtChannel red, green, blue;
};

inline bool mt_mask_format(unsigned long red, unsigned long green, unsigned long blue,
                           MtMaskFormat& f) {
    return mt_channel_from_mask(red, f.red) && mt_channel_from_mask(green, f.green) &&
           mt_channel_from_mask(blue, f.blue);
}

inline void mt_mask_rgb(const MtMaskFormat& f, unsigned long pixel, uint8_t* out) {
    out[0] = mt_channel_value(pixel, f.red);
    out[1] = mt_channel_value(pixel, f.green);
    out[2] = mt_channel_value(pixel, f.blue);
}

// One channel of a colour as the X server allocates it on a TrueColor visual
// of that many bits per RGB value: the request scaled to those bits and back,
// then the nearest of the field's values (each scaled alike), the lower one
// on a tie. On a 24-bit screen that is the request's top byte; on a 565 one
// 0xfd00 gets green 62, not the 63 of rounding.
inline uint64_t mt_truecolor_field(unsigned short request, const MtChannel& c, int bits_per_rgb) {
    const unsigned shift = 16u - static_cast<unsigned>(bits_per_rgb);
    const uint64_t top = (uint64_t(1) << bits_per_rgb) - 1;
    auto scaled = [&](uint64_t v) { return ((v >> shift) * 65535) / top; };
    const uint64_t want = scaled(request);
    uint64_t best = 0, best_distance = UINT64_MAX;
    for (uint64_t k = 0; k <= c.max; ++k) {
        const uint64_t value = scaled((k * 65535) / c.max);
        const uint64_t distance = value > want ? value - want : want - value;
        if (distance < best_distance) {
            best = k;
            best_distance = distance;
        }
    }
    return best << c.shift;
}

// The channels of a visual whose pixels can be worked out without asking:
// false unless it is TrueColor with plain masks of at most 16 bits each.
inline bool mt_truecolor_format(const Visual& v, MtMaskFormat& f) {
    constexpr uint64_t kWidestField = 0xffff;
    if (v.c_class != TrueColor || v.bits_per_rgb < 1 || v.bits_per_rgb > 16 ||
        !mt_mask_format(v.red_mask, v.green_mask, v.blue_mask, f))
        return false;
    return f.red.max <= kWidestField && f.green.max <= kWidestField && f.blue.max <= kWidestField;
}

// The pixel XAllocColor would give, worked out without asking; false for a
// visual mt_truecolor_format refuses. A 32-bit depth is left to the server,
// which sets the alpha bits there.
inline bool mt_truecolor_pixel(const Visual& v, int depth, const XColor& request,
                               unsigned long& pixel) {
    MtMaskFormat f;
    if (depth >= 32 || !mt_truecolor_format(v, f)) return false;
    pixel = static_cast<unsigned long>(mt_truecolor_field(request.red, f.red, v.bits_per_rgb) |
                                       mt_truecolor_field(request.green, f.green, v.bits_per_rgb) |
                                       mt_truecolor_field(request.blue, f.blue, v.bits_per_rgb));
    return true;
}

// 8-bit RGB (0x00RRGGBB) to a TrueColor visual's pixel values and back, for
// pictures composed in the client: each 8-bit channel becomes the field the
// server allocates for it (so a composed colour equals the allocated one),
// and a pixel value reads back as a screenshot reads it. Worked out once per
// visual; `plain` when 0x00RRGGBB is the pixel value itself (a 24-bit screen
// with 8-8-8 masks), so the common case converts nothing.
struct MtRgbPacking {
    MtMaskFormat format;
    bool plain = false;
    uint32_t red[256] = {}, green[256] = {}, blue[256] = {};  // each value's field bits
};

inline bool mt_rgb_packing(const Visual& v, MtRgbPacking& p) {
    if (!mt_truecolor_format(v, p.format)) return false;
    p.plain = true;
    for (unsigned k = 0; k < 256; ++k) {
        const auto request = static_cast<unsigned short>(k << 8);
        p.red[k] = uint32_t(mt_truecolor_field(request, p.format.red, v.bits_per_rgb));
        p.green[k] = uint32_t(mt_truecolor_field(request, p.format.green, v.bits_per_rgb));
        p.blue[k] = uint32_t(mt_truecolor_field(request, p.format.blue, v.bits_per_rgb));
        p.plain = p.plain && p.red[k] == k << 16 && p.green[k] == k << 8 && p.blue[k] == k;
    }
    p.plain = p.plain && v.red_mask == 0xff0000 && v.green_mask == 0xff00 && v.blue_mask == 0xff;
    return true;
}

inline uint32_t mt_pack_rgb(const MtRgbPacking& p, uint32_t rgb) {
    return p.red[(rgb >> 16) & 0xff] | p.green[(rgb >> 8) & 0xff] | p.blue[rgb & 0xff];
}

inline uint32_t mt_unpack_rgb(const MtRgbPacking& p, unsigned long pixel) {
    return uint32_t(mt_channel_value(pixel, p.format.red)) << 16 |
           uint32_t(mt_channel_value(pixel, p.format.green)) << 8 |
           mt_channel_value(pixel, p.format.blue);
}

// A colormap's 16-bit channel as 8 bits.
inline uint8_t mt_colormap_channel(unsigned short v) {
    return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
}

// How far apart two colours look, of their 8-bit channels: squared
// differences weighted as the eye weighs them, green most, and red or blue
// more as the pair is redder or bluer ("redmean"), times 256.
inline long mt_colour_distance(int r1, int g1, int b1, int r2, int g2, int b2) {
    const long mean_red = (r1 + r2) / 2;
    const long dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return (512 + mean_red) * dr * dr + 1024 * dg * dg + (767 - mean_red) * db * db;
}

// The cell of `cells` that looks nearest to the colour request `want`, the
// first of equals; -1 when there are none. A request's channel counts by its
// top byte: 8-bit values are asked for as v << 8 or v * 257.
inline int mt_nearest_cell(const std::vector<XColor>& cells, const XColor& want) {
    const int r = want.red >> 8, g = want.green >> 8, b = want.blue >> 8;
    int best = -1;
    long best_distance = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const long distance = mt_colour_distance(r, g, b, mt_colormap_channel(cells[i].red),
                                                 mt_colormap_channel(cells[i].green),
                                                 mt_colormap_channel(cells[i].blue));
        if (best >= 0 && distance >= best_distance) continue;
        best = int(i);
        best_distance = distance;
    }
    return best;
}

namespace mt_pixels_detail {

constexpr int kLargestColormapDepth = 16;

inline bool uses_masks(int visual_class) {
    return visual_class == TrueColor || visual_class == DirectColor;
}

inline bool convert_by_masks(XImage* img, const Visual& v, int width, int height, uint8_t* out) {
    MtMaskFormat f;
    if (!mt_mask_format(v.red_mask, v.green_mask, v.blue_mask, f)) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 3) mt_mask_rgb(f, XGetPixel(img, x, y), out);
    return true;
}

// Looks up, in one request, every value the image uses.
inline bool convert_by_colormap(Display* d, Colormap cmap, int depth, XImage* img, int width,
                                int height, uint8_t* out) {
    if (cmap == None || depth <= 0 || depth > kLargestColormapDepth) return false;
    const unsigned long entries = 1UL << depth;
    std::vector<int> slot(entries, -1);
    std::vector<XColor> colors;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long px = XGetPixel(img, x, y);
            if (px >= entries) return false;
            if (slot[px] >= 0) continue;
            slot[px] = int(colors.size());
            XColor c = {};
            c.pixel = px;
            colors.push_back(c);
        }
    }
    if (!XQueryColors(d, cmap, colors.data(), int(colors.size()))) return false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, out += 3) {
            const XColor& c = colors[size_t(slot[XGetPixel(img, x, y)])];
            out[0] = mt_colormap_channel(c.red);
            out[1] = mt_colormap_channel(c.green);
            out[2] = mt_colormap_channel(c.blue);
        }
    }
    return true;
}

}  // namespace mt_pixels_detail

// Converts the width x height image read from a window of this visual, depth
// and colormap into rgb (3 bytes a pixel, rows top to bottom). False with
// error set when its pixel values cannot be converted.
inline bool mt_image_rgb(Display* d, const Visual& visual, int depth, Colormap cmap, XImage* img,
                         int width, int height, std::vector<uint8_t>& rgb, std::string& error) {
    using namespace mt_pixels_detail;
    rgb.resize(size_t(width) * size_t(height) * 3);
    bool ok = uses_masks(visual.c_class)
                  ? convert_by_masks(img, visual, width, height, rgb.data())
                  : convert_by_colormap(d, cmap, depth, img, width, height, rgb.data());
    if (!ok)
        error = "cannot convert the pixels of a depth " + std::to_string(depth) +
                " screen (visual class " + std::to_string(visual.c_class) + ")";
    return ok;
}
