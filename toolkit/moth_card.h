// SPDX-License-Identifier: MIT
// Widget faces in two looks. The flat look fills rectangles with quarter-disc
// corners and strokes an outline. The card look (switched on by a theme)
// renders an anti-aliased rounded rectangle with a vertical gradient, a border
// band and a soft drop shadow in software, blends it over what the drawable
// already shows, and caches the rendered image (compactly, by rows). Only the
// card's non-opaque pixels are read back from the drawable. Every card
// function falls back to the flat look when cards are off or cannot be drawn.
//
// Index
//   small helpers             channel rounding, lighten/darken, udim, arc angles
//   geometry                  radius_for, rounded_contains
//   rendered cards            the software renderer: distance to the rounded
//                             edge, gradient rows, border band, shadow, blend
//   the cached form           compact rows (edges + one run), the solid part
//   putting a card in tiles   one static tile buffer; blend, solid and opaque
//                             tiles, packed into the visual's pixel values
//                             (card_packing, once per visual)
//   a drawable whose pixels   KnownCanvas: over a known fill the read-backs
//     are known               are worked out, not asked for (note_drawn for
//                             other drawing)
//   which pixels need the     solid_part, frame_strips, blend_frame: only the
//     read-back               non-opaque bands are read from the drawable
//   drawable size             KnownDrawableSize (set once per frame by the
//                             caller) instead of XGetGeometry per card;
//                             KnownCanvasScope
//   flat shapes               quarter-disc fills and outlines
//   polished faces            draw_polished, draw_polished_control, draw_shell
//
// Not thread-safe: the tile buffer, the caches and the known size are
// process-wide; draw from the thread that owns the display connection.
#pragma once

#include "moth_x.h"
#include "moth_xerror.h"
#include "moth_style.h"
#include "moth_cache.h"
#include "moth_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace xf {

// ---- small helpers ---------------------------------------------------------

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
inline constexpr int kDeg90 = 90 * 64;
inline constexpr int kArcTopLeft = 90 * 64;
inline constexpr int kArcTopRight = 0;
inline constexpr int kArcBottomRight = 270 * 64;
inline constexpr int kArcBottomLeft = 180 * 64;

// ---- geometry --------------------------------------------------------------

inline int radius_for(int w, int h, int font_height) {
    const auto& d = design_ref();
    int base = radius_size(font_height);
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
    return r < x && x < s.w - r - 1 && bw < y && y < s.h - bw - 1 && bw < x && x < s.w - bw - 1;
}

// The columns [lo, hi) of row y for which in_interior holds.
inline void interior_columns(const CardSpec& s, int y, int& lo, int& hi) {
    lo = hi = 0;
    int bw = s.border_width;
    if (!(bw < y && y < s.h - bw - 1)) return;
    int inset = std::max(s.radius, bw);
    lo = inset + 1;
    hi = std::max(s.w - inset - 1, lo);
}

// What one pixel outside the interior needs: card distance, coverage and
// shadow alpha.
struct EdgeSample {
    double dc = 0.0;
    double cov = 0.0;
    double as = 0.0;
};

// The pixel's centre folded into the first quadrant and shifted by the
// corner: across (px), down for the card (py) and for its shadow (sy).
inline double fold_x(const CardSpec& s, int x) {
    double hw = s.w / 2.0;
    return std::fabs(x + 0.5 - hw) - (hw - s.radius);
}

inline double fold_y(const CardSpec& s, int y) {
    double hh = s.h / 2.0;
    return std::fabs(y + 0.5 - hh) - (hh - s.radius);
}

inline double fold_shadow_y(const CardSpec& s, int y) { return fold_y(s, y - s.shadow_dy); }

inline EdgeSample edge_sample(const CardSpec& s, int x, int y) {
    double r = s.radius;
    double px = fold_x(s, x);
    double py = fold_y(s, y);
    EdgeSample e;
    e.dc = rounded_distance(px, py, r);
    if (s.shadow_alpha > 0) {
        double sy = fold_shadow_y(s, y);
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

// The two forms of a card pixel: ARGB to blend over the drawable, and opaque
// over the card's backdrop. Each is split into the interior's colour and an
// edge pixel's, so that a row can share one edge sample among many pixels.
struct RgbaForm {
    static uint32_t inside(Srgb row) { return pack_pixel(255, row.r, row.g, row.b); }
    static uint32_t edge(const CardSpec& s, const EdgeSample& e, Srgb row) {
        if (e.cov <= 0) return e.as <= 0 ? 0u : pack_pixel(round_channel(255 * e.as), 0, 0, 0);
        double a = e.as * (1 - e.cov) + e.cov;
        Srgb c = banded_colour(s, row, e.dc);
        return pack_pixel(round_channel(255 * a), round_channel(c.r * e.cov / a),
                          round_channel(c.g * e.cov / a), round_channel(c.b * e.cov / a));
    }
};

struct OpaqueForm {
    static uint32_t inside(Srgb row) { return pack_pixel(0, row.r, row.g, row.b); }
    static uint32_t edge(const CardSpec& s, const EdgeSample& e, Srgb row) {
        Srgb bg{round_channel(s.backdrop.r * (1 - e.as)), round_channel(s.backdrop.g * (1 - e.as)),
                round_channel(s.backdrop.b * (1 - e.as))};
        if (e.cov <= 0) return pack_pixel(0, bg.r, bg.g, bg.b);
        Srgb c = banded_colour(s, row, e.dc);
        return pack_pixel(0, round_channel(bg.r + (c.r - bg.r) * e.cov),
                          round_channel(bg.g + (c.g - bg.g) * e.cov),
                          round_channel(bg.b + (c.b - bg.b) * e.cov));
    }
};

// One pixel of the card by definition; render_row gives the same values faster.
template <class Form>
inline uint32_t card_pixel(const CardSpec& s, int x, int y, Srgb row) {
    if (in_interior(s, x, y)) return Form::inside(row);
    return Form::edge(s, edge_sample(s, x, y), row);
}

inline uint32_t rgba_pixel(const CardSpec& s, int x, int y, Srgb row) {
    return card_pixel<RgbaForm>(s, x, y, row);
}

inline uint32_t opaque_pixel(const CardSpec& s, int x, int y, Srgb row) {
    return card_pixel<OpaqueForm>(s, x, y, row);
}

// n pixels of image row `row` from column `col` on, equal to card_pixel's.
// Shortcuts keep the work to the edges (a first frame renders every card):
// the interior's run is one fill; the columns whose folded x is at most 0 and
// at most the row's folded y for card and shadow share one edge sample (each
// distance then takes its y term alone, see rounded_distance); and a whole
// row is symmetric (x and w - 1 - x fold to the same value
// exactly: both are sums of halves). Given `sides`, kept by the caller for
// rows rendered from the same column, the edge samples beside the straight
// sides are computed once for all rows (the folded y is < 0 there for card
// and shadow, so the distances depend on x alone).
struct SideSamples {
    std::vector<EdgeSample> samples;
    std::vector<unsigned char> known;
    explicit SideSamples(int n)
        : samples(static_cast<size_t>(std::max(n, 0))), known(static_cast<size_t>(std::max(n, 0))) {
    }
};

template <class Form>
inline void render_row(const CardSpec& s, int row, int col, int n, uint32_t* out,
                       SideSamples* sides = nullptr) {
    int m = card_margin(s);
    int y = row - m;
    Srgb colour = row_colour(s, y);
    const uint32_t inside = Form::inside(colour);
    int lo = 0, hi = 0;
    interior_columns(s, y, lo, hi);
    double deepest = std::min(0.0, fold_y(s, y));
    if (s.shadow_alpha > 0) deepest = std::min(deepest, fold_shadow_y(s, y));
    bool straight = fold_y(s, y) < 0 && (s.shadow_alpha <= 0 || fold_shadow_y(s, y) < 0);
    bool whole = col == 0 && n == s.w + 2 * m;
    int todo = whole ? (n + 1) / 2 : n;
    bool have_run = false;
    uint32_t run = 0;
    for (int i = 0; i < todo; ++i) {
        int x = col + i - m;
        if (lo <= x && x < hi) {
            int end = std::min(todo, hi + m - col);
            std::fill(out + i, out + end, inside);
            i = end - 1;
        } else if (fold_x(s, x) <= deepest) {
            if (!have_run) run = Form::edge(s, edge_sample(s, x, y), colour);
            have_run = true;
            out[i] = run;
        } else if (sides && straight && fold_x(s, x) > 0) {
            size_t at = static_cast<size_t>(i);
            if (!sides->known[at]) sides->samples[at] = edge_sample(s, x, y);
            sides->known[at] = 1;
            out[i] = Form::edge(s, sides->samples[at], colour);
        } else {
            out[i] = Form::edge(s, edge_sample(s, x, y), colour);
        }
    }
    for (int i = todo; i < n; ++i) out[i] = out[n - 1 - i];
}

template <class Form>
inline std::vector<uint32_t> render(const CardSpec& s, int& out_w, int& out_h) {
    int m = card_margin(s);
    out_w = std::max(s.w + 2 * m, 0);
    out_h = std::max(s.h + 2 * m, 0);
    std::vector<uint32_t> px(static_cast<size_t>(out_w) * static_cast<size_t>(out_h));
    SideSamples sides(out_w);
    for (int row = 0; row < out_h; ++row)
        render_row<Form>(s, row, 0, out_w,
                         px.data() + static_cast<size_t>(row) * static_cast<size_t>(out_w), &sides);
    return px;
}

}  // namespace card_detail

// ARGB pixels (alpha in bits 24-31), rows top first, card corner at (m, m).
inline std::vector<uint32_t> render_card_rgba(const CardSpec& spec, int& out_w, int& out_h) {
    return card_detail::render<card_detail::RgbaForm>(spec, out_w, out_h);
}

// The same card composed over its backdrop colour; alpha byte 0.
inline std::vector<uint32_t> render_card(const CardSpec& spec, int& out_w, int& out_h) {
    return card_detail::render<card_detail::OpaqueForm>(spec, out_w, out_h);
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

// n pixels of a compact row of an image `width` pixels wide, from column
// `col` on.
inline void expand_row(const CardRow& r, int width, int col, int n, uint32_t* out) {
    int after = r.mirrored ? r.left : static_cast<int>(r.edges.size()) - r.left;
    int run_end = width - after;
    int end = col + n;
    for (; col < std::min(end, r.left); ++col) *out++ = r.edges[static_cast<size_t>(col)];
    int run_stop = std::min(end, run_end);
    if (col < run_stop) {
        out = std::fill_n(out, run_stop - col, r.fill);
        col = run_stop;
    }
    for (; col < end; ++col)
        *out++ =
            r.edges[static_cast<size_t>(r.mirrored ? width - 1 - col : r.left + col - run_end)];
}

// n pixels of row `row` of the card image, from column `col` on.
inline void card_row_pixels(const CachedCard& card, int row, int col, int n, uint32_t* out) {
    expand_row(card.rows[static_cast<size_t>(row)], card.width, col, n, out);
}

// Blends the card pixels px[0, n) over row `row` of the background image bg,
// in place, its pixel values read as RGB with `packing`. The common 32-bit
// LSB-first image is read directly; any other layout goes through XGetPixel.
inline void blend_row(uint32_t* px, int n, XImage* bg, int row, const MtRgbPacking& packing) {
    if (bg->bits_per_pixel != 32 || bg->byte_order != LSBFirst) {
        for (int col = 0; col < n; ++col)
            px[col] = blend_pixel(px[col], mt_unpack_rgb(packing, XGetPixel(bg, col, row)));
        return;
    }
    const char* line =
        bg->data + static_cast<size_t>(row) * static_cast<size_t>(bg->bytes_per_line);
    for (int col = 0; col < n; ++col) {
        uint32_t b;
        std::memcpy(&b, line + static_cast<size_t>(col) * 4, 4);
        px[col] = blend_pixel(px[col], packing.plain ? b : mt_unpack_rgb(packing, b));
    }
}

namespace card_detail {

// The default visual's packing of RGB into pixel values, worked out again
// only when the visual differs from the last one asked about.
struct VisualPacking {
    bool asked = false;
    bool usable = false;
    int c_class = 0, bits_per_rgb = 0;
    unsigned long red_mask = 0, green_mask = 0, blue_mask = 0;
    MtRgbPacking packing;

    // Xlib names the class field c_class in C++ ("class" is a keyword).
    bool is_for(const Visual& v) const {
        return asked && c_class == v.c_class && bits_per_rgb == v.bits_per_rgb &&
               red_mask == v.red_mask && green_mask == v.green_mask && blue_mask == v.blue_mask;
    }
};

// How card pixels become the default visual's pixel values; null where cards
// are not drawn (a colormap screen, or masks nothing can follow).
inline const MtRgbPacking* card_packing(Display* display) {
    static VisualPacking known;
    const Visual* v = MTXDefaultVisual(display, MTXDefaultScreen(display));
    if (!v) return nullptr;
    if (!known.is_for(*v)) {
        known = VisualPacking{true,        false,         v->c_class,   v->bits_per_rgb,
                              v->red_mask, v->green_mask, v->blue_mask, {}};
        known.usable = mt_rgb_packing(*v, known.packing);
    }
    return known.usable ? &known.packing : nullptr;
}

inline bool card_capable(Display* display) { return card_packing(display) != nullptr; }

// A pixel value of the default visual as the RGB a read-back of it gives.
inline uint32_t pixel_rgb(Display* display, unsigned long pixel) {
    const MtRgbPacking* packing = card_packing(display);
    return packing ? mt_unpack_rgb(*packing, pixel) : static_cast<uint32_t>(pixel & 0xffffffu);
}

// The RGB a read-back gives after `rgb` was put: on a screen of fewer bits
// per channel, the nearest colour it has.
inline uint32_t as_shown(const MtRgbPacking* packing, uint32_t rgb) {
    if (!packing || packing->plain) return rgb;
    return mt_unpack_rgb(*packing, mt_pack_rgb(*packing, rgb));
}

// ---- the cached form of a card ---------------------------------------------

// A run of pixels [x0, x1) of one row.
struct Span {
    int x0 = 0;
    int x1 = 0;
};

// The longest run through the middle column of `line` whose pixels all
// satisfy `keep`; empty when the middle pixel does not.
template <class Keep>
inline Span middle_run(const std::vector<uint32_t>& line, Keep keep) {
    size_t mid = line.size() / 2;
    if (line.empty() || !keep(line[mid])) return Span{};
    size_t a = mid;
    size_t b = mid + 1;
    while (a > 0 && keep(line[a - 1])) --a;
    while (b < line.size() && keep(line[b])) ++b;
    return Span{static_cast<int>(a), static_cast<int>(b)};
}

// A rendered row kept compact: the run of equal pixels through the middle
// column, and the pixels either side of it; those after the run only when
// they are not the ones before it mirrored (a card is left-right symmetric).
inline CardRow compact_row(const std::vector<uint32_t>& line) {
    CardRow row;
    if (line.empty()) return row;
    row.fill = line[line.size() / 2];
    Span run = middle_run(line, [&](uint32_t p) { return p == row.fill; });
    row.left = run.x0;
    row.mirrored = static_cast<int>(line.size()) - run.x1 == run.x0 &&
                   std::equal(line.begin(), line.begin() + run.x0, line.rbegin());
    size_t after = row.mirrored ? 0 : line.size() - static_cast<size_t>(run.x1);
    row.edges.reserve(static_cast<size_t>(run.x0) + after);
    row.edges.insert(row.edges.end(), line.begin(), line.begin() + run.x0);
    row.edges.insert(row.edges.end(), line.end() - static_cast<long>(after), line.end());
    return row;
}

// The opaque pixels around a row's middle column.
inline Span opaque_span(const std::vector<uint32_t>& line) {
    return middle_run(line, [](uint32_t p) { return p >> 24 == 255; });
}

// The largest rectangle each of whose rows lies within that row's opaque span.
inline CardRect largest_solid_rect(const std::vector<Span>& spans) {
    CardRect best;
    long long best_area = 0;
    int rows = static_cast<int>(spans.size());
    for (int top = 0; top < rows; ++top) {
        int x0 = 0;
        int x1 = std::numeric_limits<int>::max();
        for (int bottom = top; bottom < rows; ++bottom) {
            x0 = std::max(x0, spans[static_cast<size_t>(bottom)].x0);
            x1 = std::min(x1, spans[static_cast<size_t>(bottom)].x1);
            if (x1 <= x0) break;
            long long area = static_cast<long long>(x1 - x0) * (bottom - top + 1);
            if (area <= best_area) continue;
            best_area = area;
            best = CardRect{x0, top, x1, bottom + 1};
        }
    }
    return best;
}

// Renders the card row by row into its compact cached form, never holding
// the whole image.
inline CachedCard compact_card(const CardSpec& spec) {
    CachedCard card;
    card.margin = card_margin(spec);
    card.width = std::max(spec.w + 2 * card.margin, 0);
    card.height = std::max(spec.h + 2 * card.margin, 0);
    std::vector<uint32_t> line(static_cast<size_t>(card.width));
    std::vector<Span> spans(static_cast<size_t>(card.height));
    card.rows.reserve(static_cast<size_t>(card.height));
    SideSamples sides(card.width);
    for (int row = 0; row < card.height; ++row) {
        render_row<RgbaForm>(spec, row, 0, card.width, line.data(), &sides);
        card.rows.push_back(compact_row(line));
        spans[static_cast<size_t>(row)] = opaque_span(line);
    }
    card.solid = largest_solid_rect(spans);
    return card;
}

inline const CachedCard& cached_card(const CardSpec& spec) {
    if (const CachedCard* hit = card_cache_find(spec)) return *hit;
    return card_cache_insert(spec, compact_card(spec));
}

// ---- putting a card in tiles -----------------------------------------------

// A card reaches the drawable in tiles of at most this many pixels, composed
// in one static buffer: a frame allocates nothing itself, and each read-back
// Xlib allocates (twice over: the reply and the image) stays small and below
// malloc's mmap threshold, so it is recycled instead of being mapped and
// faulted in anew every frame. Small enough to keep the peak memory low,
// large enough that a button's card is read in one round trip.
inline constexpr int kTilePixels = 12288;

inline uint32_t* tile_buffer() {
    static uint32_t pixels[kTilePixels];
    return pixels;
}

// Calls fn for tiles covering `area`, in bands of whole rows while a row fits;
// stops at the first tile fn refuses and then returns false.
template <class TileFn>
inline bool for_each_tile(CardRect area, TileFn fn) {
    if (area.empty()) return true;
    int tw = std::min(area.width(), kTilePixels);
    int th = std::max(kTilePixels / tw, 1);
    for (int y = area.y0; y < area.y1; y += th)
        for (int x = area.x0; x < area.x1; x += tw)
            if (!fn(CardRect{x, y, std::min(x + tw, area.x1), std::min(y + th, area.y1)}))
                return false;
    return true;
}

// The tile as pixel values of fewer than 32 bits (a 16-bit screen's).
inline char* narrow_tile_buffer() {
    static char bytes[kTilePixels * 4];
    return bytes;
}

// Puts the tile buffer, holding t's pixels as RGB in rows of t's width, at
// t's place: an image of the default visual and depth, the RGB packed into
// its pixel values. 32-bit pixels go as they are, least significant byte
// first; narrower ones through XPutPixel into a buffer of their own.
inline bool put_tile(Display* display, Drawable d, GC gc, CardRect t) {
    const MtRgbPacking* packing = card_packing(display);
    if (!packing) return false;
    int screen = MTXDefaultScreen(display);
    int w = t.width();
    int h = t.height();
    uint32_t* px = tile_buffer();
    if (!packing->plain)
        for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i)
            px[i] = mt_pack_rgb(*packing, px[i]);
    XImage* img = XCreateImage(display, MTXDefaultVisual(display, screen),
                               static_cast<unsigned>(MTXDefaultDepth(display, screen)), ZPixmap, 0,
                               nullptr, udim(w), udim(h), 32, 0);
    if (!img) return false;
    if (img->bits_per_pixel == 32) {
        img->data = reinterpret_cast<char*>(px);
        img->byte_order = LSBFirst;
        img->bytes_per_line = w * 4;
    } else {
        img->data = narrow_tile_buffer();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) XPutPixel(img, x, y, px[y * w + x]);
    }
    XPutImage(display, d, gc, img, 0, 0, t.x0, t.y0, udim(w), udim(h));
    img->data = nullptr;  // the buffers are not the image's to free
    XDestroyImage(img);
    return true;
}

enum class TileResult { put, unreadable, failed };

// ---- a drawable whose pixels are known ---------------------------------------

// The chrome pixmap starts as one fill, and while nothing but cards draws
// into it, each of its pixels is that fill with the cards put since blended
// over it in order, exactly as the server holds it. A card's read-back over
// it is then worked out here instead of asked for (a round trip each, 27 on
// the first themed frame). Any other request since the last card that may
// draw, which XNextRequest shows (known_canvas_serial in moth_cache.h moves
// past requests for colours and fonts), ends this until the next
// KnownCanvasScope.
struct CardPut {
    const CachedCard* card;  // null: a solid fill of `colour` over `area`
    int ix, iy;
    CardRect area;
    uint32_t colour = 0;
};

struct KnownCanvas {
    Drawable drawable = 0;                  // 0: nothing known
    const MtRgbPacking* packing = nullptr;  // how the cards put reach the drawable
    uint32_t fill = 0;                      // RGB, as are the colours of puts
    size_t cache_generation = 0;
    std::vector<CardPut> puts;
    std::vector<CardRect> unknown;  // drawn by others (note_drawn): read those back

    bool known_over(CardRect t) const {
        for (const CardRect& u : unknown)
            if (t.x0 < u.x1 && u.x0 < t.x1 && t.y0 < u.y1 && u.y0 < t.y1) return false;
        return true;
    }
};

inline KnownCanvas& known_canvas() {
    static KnownCanvas canvas;
    return canvas;
}

// The canvas if its pixels are known now, else null (and from then on).
inline KnownCanvas* exact_canvas(Display* display, Drawable d) {
    KnownCanvas& k = known_canvas();
    if (!k.drawable || k.drawable != d) return nullptr;
    if (XNextRequest(display) == known_canvas_serial() &&
        card_cache_generation() == k.cache_generation)
        return &k;
    k.drawable = 0;
    k.puts.clear();
    k.unknown.clear();
    known_canvas_serial() = 0;
    return nullptr;
}

// Pixel `col` of a compact row of an image `width` pixels wide.
inline uint32_t row_pixel(const CardRow& r, int width, int col) {
    int after = r.mirrored ? r.left : static_cast<int>(r.edges.size()) - r.left;
    int run_end = width - after;
    if (col < r.left) return r.edges[static_cast<size_t>(col)];
    if (col < run_end) return r.fill;
    return r.edges[static_cast<size_t>(r.mirrored ? width - 1 - col : r.left + col - run_end)];
}

// One row of a tile (tiles are at most kTilePixels wide).
inline uint32_t* known_row_buffer() {
    static uint32_t pixels[kTilePixels];
    return pixels;
}

// n pixels of the canvas from (x, y) on, as a read-back would give them.
inline void known_row(const KnownCanvas& k, int x, int y, int n, uint32_t* out) {
    std::fill(out, out + n, k.fill);
    for (const CardPut& p : k.puts) {
        if (y < p.area.y0 || y >= p.area.y1) continue;
        int x0 = std::max(x, p.area.x0);
        int x1 = std::min(x + n, p.area.x1);
        if (!p.card) {
            std::fill(out + (x0 - x), out + (std::max(x0, x1) - x), p.colour);
            continue;
        }
        const CardRow& r = p.card->rows[static_cast<size_t>(y - p.iy)];
        for (int col = x0; col < x1; ++col)
            out[col - x] = as_shown(
                k.packing, blend_pixel(row_pixel(r, p.card->width, col - p.ix), out[col - x]));
    }
}

// A tile of the card at (ix, iy) blended over what the drawable shows there:
// read back, or worked out when the canvas is known.
inline TileResult blend_tile(Display* display, Drawable d, GC gc, const CachedCard& card, int ix,
                             int iy, CardRect t, const KnownCanvas* known) {
    int w = t.width();
    if (known && !known->known_over(t)) known = nullptr;
    const MtRgbPacking* packing = card_packing(display);
    if (!packing) return TileResult::failed;
    XImage* bg = nullptr;
    if (!known) {
        bg = mt_get_image_soft(display, d, t.x0, t.y0, udim(w), udim(t.height()), ~0UL, ZPixmap);
        if (!bg) return TileResult::unreadable;
    }
    uint32_t* px = tile_buffer();
    uint32_t* under = known_row_buffer();
    for (int row = 0; row < t.height(); ++row) {
        uint32_t* line = px + static_cast<size_t>(row) * static_cast<size_t>(w);
        card_row_pixels(card, t.y0 - iy + row, t.x0 - ix, w, line);
        if (!known) {
            blend_row(line, w, bg, row, *packing);
            continue;
        }
        known_row(*known, t.x0, t.y0 + row, w, under);
        for (int col = 0; col < w; ++col) line[col] = blend_pixel(line[col], under[col]);
    }
    if (bg) XDestroyImage(bg);
    return put_tile(display, d, gc, t) ? TileResult::put : TileResult::failed;
}

// A tile of opaque card pixels: their colour whatever lies beneath.
inline bool put_solid_tile(Display* display, Drawable d, GC gc, const CachedCard& card, int ix,
                           int iy, CardRect t) {
    int w = t.width();
    uint32_t* px = tile_buffer();
    for (int row = 0; row < t.height(); ++row) {
        uint32_t* line = px + static_cast<size_t>(row) * static_cast<size_t>(w);
        card_row_pixels(card, t.y0 - iy + row, t.x0 - ix, w, line);
        for (int col = 0; col < w; ++col) line[col] &= 0xffffffu;
    }
    return put_tile(display, d, gc, t);
}

// The columns [x0, x1) of image row r that are its run of one colour.
inline Span run_of(const CardRow& r, int width) {
    int after = r.mirrored ? r.left : static_cast<int>(r.edges.size()) - r.left;
    return Span{r.left, width - after};
}

// The solid part. Each row of a vertical gradient is one colour across the
// card's interior, so where every row of the part lies within its row's run
// that is one fill per band of rows of the same colour, no image data; the
// columns beside it (the border band) go as tiles.
inline bool put_solid(Display* display, Drawable d, GC gc, const CachedCard& card, int ix, int iy,
                      CardRect solid) {
    if (solid.empty()) return true;
    const MtRgbPacking* packing = card_packing(display);
    if (!packing) return false;
    int x0 = solid.x0, x1 = solid.x1;
    for (int y = solid.y0; y < solid.y1; ++y) {
        Span run = run_of(card.rows[static_cast<size_t>(y - iy)], card.width);
        x0 = std::max(x0, run.x0 + ix);
        x1 = std::min(x1, run.x1 + ix);
    }
    auto tile = [&](CardRect t) { return put_solid_tile(display, d, gc, card, ix, iy, t); };
    if (x1 <= x0) return for_each_tile(solid, tile);
    if (!for_each_tile(CardRect{solid.x0, solid.y0, x0, solid.y1}, tile) ||
        !for_each_tile(CardRect{x1, solid.y0, solid.x1, solid.y1}, tile))
        return false;
    auto colour_of = [&](int y) { return card.rows[static_cast<size_t>(y - iy)].fill & 0xffffffu; };
    for (int y = solid.y0; y < solid.y1;) {
        const uint32_t colour = colour_of(y);
        int end = y + 1;
        while (end < solid.y1 && colour_of(end) == colour) ++end;
        XSetForeground(display, gc, mt_pack_rgb(*packing, colour));
        XFillRectangle(display, d, gc, x0, y, udim(x1 - x0), udim(end - y));
        y = end;
    }
    return true;
}

// A tile of the card composed over its backdrop (not cached).
inline bool put_opaque_tile(Display* display, Drawable d, GC gc, const CardSpec& spec, int ix,
                            int iy, CardRect t) {
    int w = t.width();
    uint32_t* px = tile_buffer();
    for (int row = 0; row < t.height(); ++row)
        render_row<OpaqueForm>(spec, t.y0 - iy + row, t.x0 - ix, w,
                               px + static_cast<size_t>(row) * static_cast<size_t>(w));
    return put_tile(display, d, gc, t);
}

// ---- which pixels need the read-back ----------------------------------------

// The card's solid rectangle placed at (ix, iy), within `area` but short of
// its first and last rows. Those rows keep the read-back spanning all of
// `area`, so it is refused exactly when one read of the whole area would be
// (X refuses a window read reaching past the screen). An area that fits in
// one tile is read whole: a read-back's round trip costs more than its pixels.
inline CardRect solid_part(const CachedCard& card, int ix, int iy, CardRect area) {
    if (static_cast<long long>(area.width()) * area.height() <= kTilePixels) return CardRect{};
    CardRect s{std::max(card.solid.x0 + ix, area.x0), std::max(card.solid.y0 + iy, area.y0 + 1),
               std::min(card.solid.x1 + ix, area.x1), std::min(card.solid.y1 + iy, area.y1 - 1)};
    return s.empty() ? CardRect{} : s;
}

// The parts of `area` around `solid`: the rows above and below it, then the
// columns left and right of it. Without a solid part, all of `area`.
inline std::array<CardRect, 4> frame_strips(CardRect area, CardRect solid) {
    if (solid.empty()) return {area, CardRect{}, CardRect{}, CardRect{}};
    return {CardRect{area.x0, area.y0, area.x1, solid.y0},
            CardRect{area.x0, solid.y1, area.x1, area.y1},
            CardRect{area.x0, solid.y0, solid.x0, solid.y1},
            CardRect{solid.x1, solid.y0, area.x1, solid.y1}};
}

// Blends everything of `area` outside `solid` over the drawable; stops at the
// first tile that cannot be read back or put.
inline TileResult blend_frame(Display* display, Drawable d, GC gc, const CachedCard& card, int ix,
                              int iy, CardRect area, CardRect solid, const KnownCanvas* known) {
    TileResult result = TileResult::put;
    auto blend = [&](CardRect t) {
        result = blend_tile(display, d, gc, card, ix, iy, t, known);
        return result == TileResult::put;
    };
    for (const CardRect& strip : frame_strips(area, solid))
        if (!for_each_tile(strip, blend)) break;
    return result;
}

}  // namespace card_detail

// ---- drawable size ------------------------------------------------------------

// The size of one drawable, known to whoever drew it, so that its cards need
// not ask the server; 0 when no size is known.
struct DrawableSize {
    Drawable drawable = 0;
    unsigned int width = 0;
    unsigned int height = 0;
};

inline DrawableSize& known_drawable_size() {
    static DrawableSize size;
    return size;
}

// Makes a drawable's size known for a scope (a frame, or the composing of
// its chrome).
struct KnownDrawableSize {
    DrawableSize saved;
    KnownDrawableSize(Drawable d, int w, int h) : saved(known_drawable_size()) {
        known_drawable_size() = DrawableSize{d, udim(w), udim(h)};
    }
    ~KnownDrawableSize() { known_drawable_size() = saved; }
    KnownDrawableSize(const KnownDrawableSize&) = delete;
    KnownDrawableSize& operator=(const KnownDrawableSize&) = delete;
};

// Says, for the life of the scope, that drawable d has just been filled with
// `pixel` and that only cards will draw into it: their read-backs are then
// worked out instead of asked for, as long as no other request comes
// between them (see card_detail::KnownCanvas).
struct KnownCanvasScope {
    KnownCanvasScope(Display* display, Drawable d, unsigned long pixel) {
        card_detail::KnownCanvas& k = card_detail::known_canvas();
        k.drawable = d;
        k.packing = card_detail::card_packing(display);
        k.fill = card_detail::pixel_rgb(display, pixel);
        k.cache_generation = card_cache_generation();
        k.puts.clear();
        k.unknown.clear();
        known_canvas_serial() = XNextRequest(display);
    }
    ~KnownCanvasScope() {
        card_detail::KnownCanvas& k = card_detail::known_canvas();
        k.drawable = 0;
        k.puts.clear();
        k.unknown.clear();
        known_canvas_serial() = 0;
    }
    KnownCanvasScope(const KnownCanvasScope&) = delete;
    KnownCanvasScope& operator=(const KnownCanvasScope&) = delete;
};

// Says that the requests from serial_before on drew into d only within
// [x0, x1) x [y0, y1): while d's pixels are known, those stay unknown (cards
// over them read them back) and the rest stay known.
inline void note_drawn(Display* display, Drawable d, unsigned long serial_before, int x0, int y0,
                       int x1, int y1) {
    card_detail::KnownCanvas& k = card_detail::known_canvas();
    if (!k.drawable || k.drawable != d || known_canvas_serial() != serial_before) return;
    k.unknown.push_back(CardRect{x0, y0, x1, y1});
    known_canvas_serial() = XNextRequest(display);
}

// Says that the requests from serial_before on filled [x0, x1) x [y0, y1)
// of d with `pixel` and drew nothing else: while d's pixels are known, they
// stay known, with that fill over what was there.
inline void note_filled(Display* display, Drawable d, unsigned long serial_before, int x0, int y0,
                        int x1, int y1, unsigned long pixel) {
    card_detail::KnownCanvas& k = card_detail::known_canvas();
    if (!k.drawable || k.drawable != d || known_canvas_serial() != serial_before) return;
    k.puts.push_back(card_detail::CardPut{nullptr, 0, 0, CardRect{x0, y0, x1, y1},
                                          card_detail::pixel_rgb(display, pixel)});
    known_canvas_serial() = XNextRequest(display);
}

namespace card_detail {

inline bool drawable_size(Display* display, Drawable d, unsigned int& w, unsigned int& h) {
    const DrawableSize& known = known_drawable_size();
    if (known.drawable && known.drawable == d) {
        w = known.width;
        h = known.height;
        return true;
    }
    Window root;
    int gx, gy;
    unsigned int gborder, gdepth;
    return XGetGeometry(display, d, &root, &gx, &gy, &w, &h, &gborder, &gdepth) != 0;
}

// The part of the card image at (ix, iy) that lies on the drawable.
inline bool visible_area(Display* display, Drawable d, const CachedCard& card, int ix, int iy,
                         CardRect& area) {
    unsigned int gw, gh;
    if (!drawable_size(display, d, gw, gh)) return false;
    area.x0 = std::max(ix, 0);
    area.y0 = std::max(iy, 0);
    area.x1 = static_cast<int>(std::min<long long>(static_cast<long long>(ix) + card.width, gw));
    area.y1 = static_cast<int>(std::min<long long>(static_cast<long long>(iy) + card.height, gh));
    return true;
}

// What the card is made of: the arguments of draw_card and the design.
inline CardSpec card_spec(int w, int h, int radius, Srgb top, Srgb bottom, Srgb border,
                          double alpha, const Srgb* backdrop) {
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
    return spec;
}

// Only the pixels that are not opaque depend on what the drawable shows, so
// only those are read back and blended; the solid rest comes straight from
// the cached card. When the drawable cannot be read back, the card composed
// over its backdrop is put instead.
inline bool put_card(Display* display, Drawable d, GC gc, const CardSpec& spec,
                     const CachedCard& card, int ix, int iy, CardRect area) {
    KnownCanvas* known = exact_canvas(display, d);
    CardRect solid = solid_part(card, ix, iy, area);
    TileResult blended = blend_frame(display, d, gc, card, ix, iy, area, solid, known);
    if (blended == TileResult::unreadable)
        return for_each_tile(
            area, [&](CardRect t) { return put_opaque_tile(display, d, gc, spec, ix, iy, t); });
    if (blended == TileResult::failed) return false;
    bool put = put_solid(display, d, gc, card, ix, iy, solid);
    if (put && known) {
        known->puts.push_back(CardPut{&card, ix, iy, area});
        known_canvas_serial() = XNextRequest(display);
    }
    return put;
}

}  // namespace card_detail

inline bool draw_card(Display* display, Drawable d, GC gc, int x0, int y0, int x1, int y1,
                      int radius, Srgb top, Srgb bottom, Srgb border, double alpha,
                      const Srgb* backdrop) {
    int w = x1 - x0;
    int h = y1 - y0;
    if (w <= 2 || h <= 2 || !card_detail::card_capable(display)) return false;
    CardSpec spec = card_detail::card_spec(w, h, radius, top, bottom, border, alpha, backdrop);
    const CachedCard& card = card_detail::cached_card(spec);

    int ix = x0 - card.margin;
    int iy = y0 - card.margin;
    CardRect area;
    if (!card_detail::visible_area(display, d, card, ix, iy, area)) return false;
    if (area.empty()) return true;
    return card_detail::put_card(display, d, gc, spec, card, ix, iy, area);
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
        int radius = radius_for(w, h, mt_font_height(style));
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

inline void draw_rounded_outline(Display* display, Drawable d, GC gc, const SStyle& style, int x0,
                                 int y0, int x1, int y1) {
    RoundedFillMemo& memo = rounded_fill_rect();
    bool after_card =
        memo.filled == 1 && memo.x0 == x0 && memo.y0 == y0 && memo.x1 == x1 && memo.y1 == y1;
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

inline bool polished_card(Display* display, Drawable d, GC gc, const SStyle& style, int x0, int y0,
                          int x1, int y1, int radius) {
    const auto& design = design_ref();
    Srgb top = lighten(style.bg, design.lighten);
    Srgb bottom = darken(style.bg, design.darken);
    return draw_card(display, d, gc, x0, y0, x1, y1, radius, top, bottom, style.border, 1.0,
                     nullptr);
}

// Face of a panel-like element.
inline void draw_polished(Display* display, Drawable d, GC gc, const SStyle& style, int x0, int y0,
                          int x1, int y1) {
    if (rounded_mode() && style.polished) {
        int radius = radius_for(x1 - x0, y1 - y0, mt_font_height(style));
        if (polished_card(display, d, gc, style, x0, y0, x1, y1, radius)) return;
    }
    fill_rounded_rect(display, d, gc, style, x0, y0, x1, y1);
    draw_rounded_outline(display, d, gc, style, x0, y0, x1, y1);
}

// A control keeps the control radius however wide it is.
inline int control_radius(int w, int h, int font_height) {
    const auto& design = design_ref();
    int base = radius_size(font_height);
    int c = static_cast<int>(std::lround(base * design.control_radius_scale));
    int half = std::min(w, h) / 2;
    return half >= c ? c : std::max(half, 0);
}

// Face of a control (button, entry).
inline void draw_polished_control(Display* display, Drawable d, GC gc, const SStyle& style, int x0,
                                  int y0, int x1, int y1) {
    if (rounded_mode() && style.polished) {
        int radius = control_radius(x1 - x0, y1 - y0, mt_font_height(style));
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
        int radius = radius_for(x1 - x0, y1 - y0, mt_font_height(style));
        if (draw_card(display, d, gc, x0, y0, x1, y1, radius, top, bottom, border, alpha,
                      nullptr)) {
            shell_rounded_flag() = true;
            return;
        }
    }
    XFillRectangle(display, d, gc, x0, y0, udim(x1 - x0), udim(y1 - y0));
}

}  // namespace xf
