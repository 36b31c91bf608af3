// Widget faces in two looks. The flat look fills rectangles with quarter-disc
// corners and strokes an outline. The card look (switched on by a theme)
// renders an anti-aliased rounded rectangle with a vertical gradient, a border
// band and a soft drop shadow in software, blends it over what the drawable
// already shows, and caches the rendered image. Every card function falls back
// to the flat look when cards are off or cannot be drawn.
#pragma once

#include "moth_x.h"
#include "moth_xerror.h"
#include "moth_style.h"
#include "moth_cache.h"
#include "moth_design.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace xf {

// ---- small helpers ---------------------------------------------------------

// Ascent plus descent of the style's font; 0 without a font.
inline int font_height(const SStyle& style) {
    return style.font ? style.font->ascent + style.font->descent : 0;
}

inline int round_channel(double v) { return static_cast<int>(std::round(v)); }

inline Srgb lighten(Srgb c, double k) {
    return Srgb{round_channel(c.r + (255 - c.r) * k), round_channel(c.g + (255 - c.g) * k),
                round_channel(c.b + (255 - c.b) * k)};
}

inline Srgb darken(Srgb c, double k) {
    return Srgb{round_channel(c.r - c.r * k), round_channel(c.g - c.g * k),
                round_channel(c.b - c.b * k)};
}

// Xlib sizes are unsigned: a negative size must not turn into a huge one.
inline unsigned int udim(int v) { return v > 0 ? static_cast<unsigned int>(v) : 0u; }

// Xlib angles are in 1/64 degree; the corners' quarter turns start here.
constexpr int kDeg90 = 90 * 64;
constexpr int kArcTopLeft = 90 * 64;
constexpr int kArcTopRight = 0;
constexpr int kArcBottomRight = 270 * 64;
constexpr int kArcBottomLeft = 180 * 64;

// ---- geometry --------------------------------------------------------------

inline int radius_for(int w, int h, int font_height) {
    const auto& d = design_ref();
    int base = std::min(std::max(d.radius_base, font_height), 40);
    double factor = (h >= 90 || w >= 300) ? d.panel_radius_scale : d.control_radius_scale;
    int r = static_cast<int>(std::lround(base * factor));
    r = std::min(r, std::min(w, h) / 2);
    return std::max(r, 0);
}

// Edges count as inside; corners are cut by quarter circles in rounded mode.
inline bool rounded_contains(int x, int y, int x0, int y0, int x1, int y1, int r) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    if (!rounded_mode() || r <= 0) return true;
    int l = std::min(r, std::min(x1 - x0, y1 - y0) / 2);
    int cx = std::min(std::max(x, x0 + l), x1 - l);
    int cy = std::min(std::max(y, y0 + l), y1 - l);
    long long dx = x - cx;
    long long dy = y - cy;
    return dx * dx + dy * dy <= static_cast<long long>(l) * l;
}

// ---- rendered cards --------------------------------------------------------

inline int card_margin(const CardSpec& s) {
    return s.shadow_alpha > 0 ? std::abs(s.shadow_dy) + s.shadow_blur + 2 : 2;
}

inline uint32_t pack_pixel(int a, int r, int g, int b) {
    auto c = [](int v) { return static_cast<uint32_t>(std::min(std::max(v, 0), 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

namespace card_detail {

// Signed distance to a rounded rectangle centred at the origin, given the
// point already folded into the first quadrant and shifted by the corner.
inline double rounded_distance(double px, double py, double r) {
    double ox = std::max(px, 0.0);
    double oy = std::max(py, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(px, py), 0.0) - r;
}

inline Srgb row_colour(const CardSpec& s, int y) {
    double t = 0.0;
    if (s.h >= 2) t = std::min(std::max(static_cast<double>(y) / (s.h - 1), 0.0), 1.0);
    return Srgb{round_channel(s.top.r + (s.bottom.r - s.top.r) * t),
                round_channel(s.top.g + (s.bottom.g - s.top.g) * t),
                round_channel(s.top.b + (s.bottom.b - s.top.b) * t)};
}

inline bool in_interior(const CardSpec& s, int x, int y) {
    int r = s.radius;
    int bw = s.border_width;
    return r < x && x < s.w - r - 1 && bw < y && y < s.h - bw - 1 && bw < x &&
           x < s.w - bw - 1;
}

// What one pixel outside the interior needs: card distance, coverage and
// shadow alpha.
struct EdgeSample {
    double dc = 0.0;
    double cov = 0.0;
    double as = 0.0;
};

inline EdgeSample edge_sample(const CardSpec& s, int x, int y) {
    double r = s.radius;
    double hw = s.w / 2.0;
    double hh = s.h / 2.0;
    double px = std::fabs(x + 0.5 - hw) - (hw - r);
    double py = std::fabs(y + 0.5 - hh) - (hh - r);
    EdgeSample e;
    e.dc = rounded_distance(px, py, r);
    if (s.shadow_alpha > 0) {
        double sy = std::fabs(y - s.shadow_dy + 0.5 - hh) - (hh - r);
        double ds = rounded_distance(px, sy, r);
        double t = 0.5 - ds / std::max(s.shadow_blur, 1);
        double smooth = t <= 0 ? 0.0 : t >= 1 ? 1.0 : t * t * (3 - 2 * t);
        e.as = s.shadow_alpha * smooth;
    }
    e.cov = std::min(0.5 - e.dc, 1.0);
    return e;
}

// The row colour moved towards the border colour inside the border band.
inline Srgb banded_colour(const CardSpec& s, Srgb c, double dc) {
    int bw = s.border_width;
    if (bw <= 0 || dc <= -bw) return c;
    double k = std::min(std::max((dc + bw) / bw, 0.0), 1.0);
    return Srgb{round_channel(c.r + (s.border.r - c.r) * k),
                round_channel(c.g + (s.border.g - c.g) * k),
                round_channel(c.b + (s.border.b - c.b) * k)};
}

inline uint32_t rgba_pixel(const CardSpec& s, int x, int y, Srgb row) {
    if (in_interior(s, x, y)) return pack_pixel(255, row.r, row.g, row.b);
    EdgeSample e = edge_sample(s, x, y);
    if (e.cov <= 0) return e.as <= 0 ? 0u : pack_pixel(round_channel(255 * e.as), 0, 0, 0);
    double a = e.as * (1 - e.cov) + e.cov;
    Srgb c = banded_colour(s, row, e.dc);
    return pack_pixel(round_channel(255 * a), round_channel(c.r * e.cov / a),
                      round_channel(c.g * e.cov / a), round_channel(c.b * e.cov / a));
}

inline uint32_t opaque_pixel(const CardSpec& s, int x, int y, Srgb row) {
    if (in_interior(s, x, y)) return pack_pixel(0, row.r, row.g, row.b);
    EdgeSample e = edge_sample(s, x, y);
    Srgb bg{round_channel(s.backdrop.r * (1 - e.as)), round_channel(s.backdrop.g * (1 - e.as)),
            round_channel(s.backdrop.b * (1 - e.as))};
    if (e.cov <= 0) return pack_pixel(0, bg.r, bg.g, bg.b);
    Srgb c = banded_colour(s, row, e.dc);
    return pack_pixel(0, round_channel(bg.r + (c.r - bg.r) * e.cov),
                      round_channel(bg.g + (c.g - bg.g) * e.cov),
                      round_channel(bg.b + (c.b - bg.b) * e.cov));
}

template <class PixelFn>
inline std::vector<uint32_t> render(const CardSpec& s, int& out_w, int& out_h, PixelFn pixel) {
    int m = card_margin(s);
    out_w = std::max(s.w + 2 * m, 0);
    out_h = std::max(s.h + 2 * m, 0);
    std::vector<uint32_t> px(static_cast<size_t>(out_w) * static_cast<size_t>(out_h));
    for (int row = 0; row < out_h; ++row) {
        int y = row - m;
        Srgb colour = row_colour(s, y);
        uint32_t* line = px.data() + static_cast<size_t>(row) * static_cast<size_t>(out_w);
        for (int col = 0; col < out_w; ++col) line[col] = pixel(s, col - m, y, colour);
    }
    return px;
}

}  // namespace card_detail

// ARGB pixels (alpha in bits 24-31), rows top first, card corner at (m, m).
inline std::vector<uint32_t> render_card_rgba(const CardSpec& spec, int& out_w, int& out_h) {
    return card_detail::render(spec, out_w, out_h, card_detail::rgba_pixel);
}

// The same card composed over its backdrop colour; alpha byte 0.
inline std::vector<uint32_t> render_card(const CardSpec& spec, int& out_w, int& out_h) {
    return card_detail::render(spec, out_w, out_h, card_detail::opaque_pixel);
}

// One card pixel P over background B: a = 255 keeps P, a = 0 keeps B,
// otherwise each channel is (P*a + B*(255-a)) / 255, truncated.
inline uint32_t blend_pixel(uint32_t p, uint32_t b) {
    uint32_t a = p >> 24;
    if (a == 255) return p & 0xffffffu;
    if (a == 0) return b & 0xffffffu;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t pc = (p >> shift) & 0xffu;
        uint32_t bc = (b >> shift) & 0xffu;
        out |= ((pc * a + bc * (255 - a)) / 255) << shift;
    }
    return out;
}

// The card's pixels from (sx, sy) on, blended over the background image bg,
// into a malloc'd buffer of bg's size (XDestroyImage frees it with free()).
// The common 32-bit LSB-first image is read directly; any other layout goes
// through XGetPixel. Null when memory runs out.
inline uint32_t* blend_card(const CachedCard& card, int sx, int sy, XImage* bg) {
    size_t w = udim(bg->width);
    size_t h = udim(bg->height);
    auto* out = static_cast<uint32_t*>(std::malloc(std::max<size_t>(w * h, 1) * 4));
    if (!out) return nullptr;
    bool direct = bg->bits_per_pixel == 32 && bg->byte_order == LSBFirst;
    for (size_t row = 0; row < h; ++row) {
        const uint32_t* src = card.pixels.data() + (sy + row) * static_cast<size_t>(card.width) + sx;
        const char* bg_row = bg->data + row * static_cast<size_t>(bg->bytes_per_line);
        uint32_t* dst = out + row * w;
        for (size_t col = 0; col < w; ++col) {
            uint32_t b;
            if (direct)
                std::memcpy(&b, bg_row + col * 4, 4);
            else
                b = static_cast<uint32_t>(XGetPixel(bg, static_cast<int>(col), static_cast<int>(row)));
            dst[col] = blend_pixel(src[col], b);
        }
    }
    return out;
}

namespace card_detail {

inline bool card_capable(Display* display) {
    int screen = MTXDefaultScreen(display);
    const Visual* v = MTXDefaultVisual(display, screen);
    if (!v) return false;
    // Xlib names the class field c_class in C++ ("class" is a keyword).
    return v->c_class == TrueColor && MTXDefaultDepth(display, screen) >= 24;
}

// Wraps a malloc'd 32-bit buffer in an image of the default visual; the image
// owns the buffer afterwards. On failure the buffer is freed and null returned.
inline XImage* wrap_pixels(Display* display, uint32_t* buf, int w, int h) {
    int screen = MTXDefaultScreen(display);
    XImage* img = XCreateImage(display, MTXDefaultVisual(display, screen),
                               static_cast<unsigned>(MTXDefaultDepth(display, screen)), ZPixmap,
                               0, reinterpret_cast<char*>(buf), udim(w), udim(h), 32, w * 4);
    if (!img) {
        std::free(buf);
        return nullptr;
    }
    img->byte_order = LSBFirst;
    return img;
}

inline bool put_pixels(Display* display, Drawable d, GC gc, uint32_t* buf, int w, int h, int x,
                       int y) {
    XImage* img = wrap_pixels(display, buf, w, h);
    if (!img) return false;
    XPutImage(display, d, gc, img, 0, 0, x, y, udim(w), udim(h));
    XDestroyImage(img);
    return true;
}

// The drawable could not be read back (unmapped, iconified, off the screen):
// put the card composed over its backdrop instead.
inline bool put_opaque(Display* display, Drawable d, GC gc, const CardSpec& spec, int x, int y) {
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px = render_card(spec, w, h);
    auto* buf = static_cast<uint32_t*>(std::malloc(std::max<size_t>(px.size(), 1) * 4));
    if (!buf) return false;
    std::memcpy(buf, px.data(), px.size() * 4);
    return put_pixels(display, d, gc, buf, w, h, x, y);
}

inline const CachedCard& cached_card(const CardSpec& spec) {
    if (const CachedCard* hit = card_cache_find(spec)) return *hit;
    CachedCard card;
    card.pixels = render_card_rgba(spec, card.width, card.height);
    card.margin = card_margin(spec);
    return card_cache_insert(spec, std::move(card));
}

}  // namespace card_detail

inline bool draw_card(Display* display, Drawable d, GC gc, int x0, int y0, int x1, int y1,
                      int radius, Srgb top, Srgb bottom, Srgb border, double alpha,
                      const Srgb* backdrop) {
    int w = x1 - x0;
    int h = y1 - y0;
    if (w <= 2 || h <= 2 || !card_detail::card_capable(display)) return false;

    const auto& design = design_ref();
    CardSpec spec;
    spec.w = w;
    spec.h = h;
    spec.radius = std::min(radius, std::min(w, h) / 2);
    spec.border_width = design.card_border_width;
    spec.shadow_dy = design.shadow_dy;
    spec.shadow_blur = design.shadow_blur;
    spec.shadow_alpha = alpha * design.shadow_alpha;
    spec.top = top;
    spec.bottom = bottom;
    spec.border = border;
    spec.backdrop = backdrop ? *backdrop : design.backdrop;
    const CachedCard& card = card_detail::cached_card(spec);

    Window root;
    int gx, gy;
    unsigned int gw, gh, gborder, gdepth;
    if (!XGetGeometry(display, d, &root, &gx, &gy, &gw, &gh, &gborder, &gdepth)) return false;

    int ix = x0 - card.margin;
    int iy = y0 - card.margin;
    int cx0 = std::max(ix, 0);
    int cy0 = std::max(iy, 0);
    int cx1 = static_cast<int>(std::min<long long>(static_cast<long long>(ix) + card.width, gw));
    int cy1 = static_cast<int>(std::min<long long>(static_cast<long long>(iy) + card.height, gh));
    if (cx1 <= cx0 || cy1 <= cy0) return true;
    int cw = cx1 - cx0;
    int ch = cy1 - cy0;

    XImage* bg = mt_get_image_soft(display, d, cx0, cy0, udim(cw), udim(ch), ~0UL, ZPixmap);
    if (!bg) return card_detail::put_opaque(display, d, gc, spec, ix, iy);
    uint32_t* buf = blend_card(card, cx0 - ix, cy0 - iy, bg);
    XDestroyImage(bg);
    if (!buf) return false;
    return card_detail::put_pixels(display, d, gc, buf, cw, ch, cx0, cy0);
}

// ---- flat shapes -----------------------------------------------------------

// The last fill_rounded_rect call: lets the outline after a card fill be
// skipped, since the card has its own border band.
struct RoundedFillMemo {
    int filled = 0;
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

inline RoundedFillMemo& rounded_fill_rect() {
    static RoundedFillMemo memo;
    return memo;
}

// True when the last draw_shell call drew a card; widgets read and clear it.
inline bool& shell_rounded_flag() {
    static bool flag = false;
    return flag;
}

inline void remember_fill(int filled, int x0, int y0, int x1, int y1) {
    rounded_fill_rect() = RoundedFillMemo{filled, x0, y0, x1, y1};
}

inline void fill_rounded_rect(Display* display, Drawable d, GC gc, const SStyle& style, int x0,
                              int y0, int x1, int y1) {
    int w = x1 - x0;
    int h = y1 - y0;
    if (rounded_mode() && style.polished) {
        const auto& design = design_ref();
        Srgb top = lighten(style.bg, design.lighten);
        Srgb bottom = darken(style.bg, design.darken);
        int radius = radius_for(w, h, font_height(style));
        if (draw_card(display, d, gc, x0, y0, x1, y1, radius, top, bottom, style.border, 0.5,
                      nullptr)) {
            remember_fill(1, x0, y0, x1, y1);
            return;
        }
    }
    remember_fill(0, x0, y0, x1, y1);
    XSetForeground(display, gc, style.bg_pixel);
    int f = style.radius;
    if (f > 0 && 2 * f < std::min(w, h)) {
        unsigned int dia = udim(2 * f);
        XFillRectangle(display, d, gc, x0 + f, y0, udim(w - 2 * f), udim(h));
        XFillRectangle(display, d, gc, x0, y0 + f, udim(w), udim(h - 2 * f));
        XFillArc(display, d, gc, x0, y0, dia, dia, kArcTopLeft, kDeg90);
        XFillArc(display, d, gc, x1 - 2 * f, y0, dia, dia, kArcTopRight, kDeg90);
        XFillArc(display, d, gc, x1 - 2 * f, y1 - 2 * f, dia, dia, kArcBottomRight, kDeg90);
        XFillArc(display, d, gc, x0, y1 - 2 * f, dia, dia, kArcBottomLeft, kDeg90);
        return;
    }
    XFillRectangle(display, d, gc, x0, y0, udim(w), udim(h));
}

inline void draw_rounded_outline(Display* display, Drawable d, GC gc, const SStyle& style,
                                 int x0, int y0, int x1, int y1) {
    RoundedFillMemo& memo = rounded_fill_rect();
    bool after_card = memo.filled == 1 && memo.x0 == x0 && memo.y0 == y0 && memo.x1 == x1 &&
                      memo.y1 == y1;
    memo.filled = 0;
    if (after_card && style.border_width < 2) return;

    XSetForeground(display, gc, style.border_pixel);
    XGCValues values;
    std::memset(&values, 0, sizeof values);
    values.line_width = std::max(style.border_width, 0);
    XChangeGC(display, gc, GCLineWidth, &values);

    int w = x1 - x0;
    int h = y1 - y0;
    int r = style.radius;
    if (r <= 0) {
        XDrawRectangle(display, d, gc, x0, y0, udim(w), udim(h));
        return;
    }
    unsigned int dia = udim(2 * r);
    XDrawLine(display, d, gc, x0 + r, y0, x1 - r, y0);
    XDrawLine(display, d, gc, x1, y0 + r, x1, y1 - r);
    XDrawLine(display, d, gc, x0, y0 + r, x0, y1 - r);
    XDrawLine(display, d, gc, x0 + r, y1, x1 - r, y1);
    XDrawArc(display, d, gc, x0, y0, dia, dia, kArcTopLeft, kDeg90);
    XDrawArc(display, d, gc, x1 - 2 * r, y0, dia, dia, kArcTopRight, kDeg90);
    XDrawArc(display, d, gc, x1 - 2 * r, y1 - 2 * r, dia, dia, kArcBottomRight, kDeg90);
    XDrawArc(display, d, gc, x0, y1 - 2 * r, dia, dia, kArcBottomLeft, kDeg90);
}

// ---- polished faces --------------------------------------------------------

inline bool polished_card(Display* display, Drawable d, GC gc, const SStyle& style, int x0,
                          int y0, int x1, int y1, int radius) {
    const auto& design = design_ref();
    Srgb top = lighten(style.bg, design.lighten);
    Srgb bottom = darken(style.bg, design.darken);
    return draw_card(display, d, gc, x0, y0, x1, y1, radius, top, bottom, style.border, 1.0,
                     nullptr);
}

// Face of a panel-like element.
inline void draw_polished(Display* display, Drawable d, GC gc, const SStyle& style, int x0,
                          int y0, int x1, int y1) {
    if (rounded_mode() && style.polished) {
        int radius = radius_for(x1 - x0, y1 - y0, font_height(style));
        if (polished_card(display, d, gc, style, x0, y0, x1, y1, radius)) return;
    }
    fill_rounded_rect(display, d, gc, style, x0, y0, x1, y1);
    draw_rounded_outline(display, d, gc, style, x0, y0, x1, y1);
}

// A control keeps the control radius however wide it is.
inline int control_radius(int w, int h, int font_height) {
    const auto& design = design_ref();
    int base = std::min(std::max(design.radius_base, font_height), 40);
    int c = static_cast<int>(std::lround(base * design.control_radius_scale));
    int half = std::min(w, h) / 2;
    return half >= c ? c : std::max(half, 0);
}

// Face of a control (button, entry).
inline void draw_polished_control(Display* display, Drawable d, GC gc, const SStyle& style,
                                  int x0, int y0, int x1, int y1) {
    if (rounded_mode() && style.polished) {
        int radius = control_radius(x1 - x0, y1 - y0, font_height(style));
        if (polished_card(display, d, gc, style, x0, y0, x1, y1, radius)) return;
    }
    fill_rounded_rect(display, d, gc, style, x0, y0, x1, y1);
    draw_rounded_outline(display, d, gc, style, x0, y0, x1, y1);
}

// A card in the colour `fill`, or a plain rectangle in the GC's current
// foreground (which the caller sets beforehand).
inline void draw_shell(Display* display, Drawable d, GC gc, const SStyle& style, Srgb fill,
                       bool card, double alpha, int x0, int y0, int x1, int y1,
                       bool white_is_style) {
    shell_rounded_flag() = false;
    bool rounded = rounded_mode();
    if (white_is_style && rounded && card && style.polished && fill == Srgb{255, 255, 255})
        fill = style.bg;
    if (rounded && card) {
        const auto& design = design_ref();
        Srgb border = style.polished ? style.border : darken(fill, 0.22);
        Srgb bottom = darken(fill, design.darken);
        Srgb top = lighten(fill, design.lighten);
        int radius = radius_for(x1 - x0, y1 - y0, font_height(style));
        if (draw_card(display, d, gc, x0, y0, x1, y1, radius, top, bottom, border, alpha,
                      nullptr)) {
            shell_rounded_flag() = true;
            return;
        }
    }
    XFillRectangle(display, d, gc, x0, y0, udim(x1 - x0), udim(y1 - y0));
}

}  // namespace xf
