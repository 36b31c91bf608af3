// SPDX-License-Identifier: MIT
// Process-wide caches of the drawing layer: allocated colours (and, for a
// full colormap, its cells, whose nearest stands in), loaded fonts,
// measured text widths and rendered cards, plus text fitting on top of the
// width cache. Widgets re-resolve all of this on every draw; the caches keep
// that off the display connection.
// Everything is a function-local static that lives until the process ends;
// the caches are never destroyed, so drawing from exit-time handlers stays
// safe and the fonts they hold stay reachable.
#pragma once

#include "moth_x.h"
#include "moth_pixels.h"
#include "moth_style_record.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace xf {

// -1 until the first colour, font or width request decides it from
// MOTH_NO_CACHE; then 1 when the caches are off, 0 when they are on.
inline int& cache_switch() {
    static int state = -1;
    return state;
}

inline bool caches_off() {
    int& state = cache_switch();
    if (state < 0) {
        const char* v = std::getenv("MOTH_NO_CACHE");
        bool off = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "on") == 0);
        state = off ? 1 : 0;
    }
    return state == 1;
}

// ---- requests that draw nothing ----------------------------------------------

// While a drawable's pixels are known to the card code (see
// card_detail::KnownCanvas in moth_card.h), the serial of the next request
// up to which nothing else has drawn into it; 0 while none is known. The
// colour and font requests below draw nothing, so they move it on.
inline unsigned long& known_canvas_serial() {
    static unsigned long serial = 0;
    return serial;
}

inline void note_request_drawing_nothing(Display* display, unsigned long serial_before) {
    unsigned long& serial = known_canvas_serial();
    if (serial && serial == serial_before) serial = XNextRequest(display);
}

// ---- colours ---------------------------------------------------------------

using ColorKey = std::tuple<Display*, int, unsigned long>;

inline std::map<ColorKey, unsigned long>& color_cache() {
    static auto* cache = new std::map<ColorKey, unsigned long>;
    return *cache;
}

// Only the low 8 bits of each channel count, for the key and the request alike.
inline unsigned long pack_rgb(int r, int g, int b) {
    return ((static_cast<unsigned long>(r) << 16) & 0xffffffUL) |
           ((static_cast<unsigned long>(g) << 8) & 0xffffUL) |
           (static_cast<unsigned long>(b) & 0xffUL);
}

// Every cell of a screen's default colormap with its colour, read in one
// request the first time a colour cannot be allocated there (then the
// colormap is full: no cell is free). Read again each time with the caches
// off.
using ColormapKey = std::pair<Display*, Colormap>;

inline std::map<ColormapKey, std::vector<XColor>>& colormap_cache() {
    static auto* cache = new std::map<ColormapKey, std::vector<XColor>>;
    return *cache;
}

inline std::vector<XColor> read_colormap(Display* display, Colormap cmap, int cells) {
    std::vector<XColor> colours(static_cast<size_t>(std::max(cells, 0)));
    for (size_t i = 0; i < colours.size(); ++i) colours[i].pixel = i;
    unsigned long serial = XNextRequest(display);
    bool read = !colours.empty() &&
                XQueryColors(display, cmap, colours.data(), static_cast<int>(colours.size()));
    note_request_drawing_nothing(display, serial);
    if (!read) colours.clear();
    return colours;
}

inline const std::vector<XColor>& colormap_cells(Display* display, int screen) {
    const Visual* visual = MTXDefaultVisual(display, screen);
    const int cells = visual ? visual->map_entries : 0;
    const Colormap cmap = MTXDefaultColormap(display, screen);
    auto& cache = colormap_cache();
    const ColormapKey key{display, cmap};
    auto it = cache.find(key);
    if (it != cache.end() && !caches_off()) return it->second;
    return cache[key] = read_colormap(display, cmap, cells);
}

// The pixel for a colour: on a TrueColor screen worked out from the visual's
// masks as the server would allocate it, with no round trip; on any other
// allocated from the default colormap, or, when that is full, the cell whose
// colour looks nearest. False only when the colormap cannot be read either.
inline bool find_color_pixel(Display* display, int screen, XColor& c) {
    const Visual* visual = MTXDefaultVisual(display, screen);
    if (visual && mt_truecolor_pixel(*visual, MTXDefaultDepth(display, screen), c, c.pixel))
        return true;
    unsigned long serial = XNextRequest(display);
    Status allocated = XAllocColor(display, MTXDefaultColormap(display, screen), &c);
    note_request_drawing_nothing(display, serial);
    if (allocated) return true;
    const std::vector<XColor>& cells = colormap_cells(display, screen);
    int nearest = mt_nearest_cell(cells, c);
    if (nearest < 0) return false;
    c.pixel = cells[static_cast<size_t>(nearest)].pixel;
    return true;
}

inline unsigned long alloc_color_cached(Display* display, int screen, int r, int g, int b) {
    bool use_cache = !caches_off();
    ColorKey key{display, screen, pack_rgb(r, g, b)};
    if (use_cache) {
        auto it = color_cache().find(key);
        if (it != color_cache().end()) return it->second;
    }
    XColor c;
    std::memset(&c, 0, sizeof c);
    c.red = static_cast<unsigned short>((r & 0xff) << 8);
    c.green = static_cast<unsigned short>((g & 0xff) << 8);
    c.blue = static_cast<unsigned short>((b & 0xff) << 8);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!find_color_pixel(display, screen, c)) return MTXBlackPixel(display, screen);
    if (use_cache) color_cache()[key] = c.pixel;
    return c.pixel;
}

// ---- fonts -----------------------------------------------------------------

using FontKey = std::pair<Display*, std::string>;

inline std::map<FontKey, XFontStruct*>& font_cache() {
    static auto* cache = new std::map<FontKey, XFontStruct*>;
    return *cache;
}

// Failed loads are not remembered, so a missing font is asked for again next
// time. Fonts are never unloaded.
inline XFontStruct* load_font_cached(Display* display, const std::string& name) {
    bool use_cache = !caches_off();  // the first call of any cache decides the switch
    if (name.empty()) return nullptr;
    FontKey key{display, name};
    if (use_cache) {
        auto it = font_cache().find(key);
        if (it != font_cache().end()) return it->second;
    }
    unsigned long serial = XNextRequest(display);
    XFontStruct* font = XLoadQueryFont(display, name.c_str());
    note_request_drawing_nothing(display, serial);
    if (font && use_cache) font_cache()[key] = font;
    return font;
}

// ---- text widths -----------------------------------------------------------

// More entries than this and the next miss empties the cache: the cheapest
// bound on memory for texts that keep changing.
inline constexpr size_t kTextWidthCacheLimit = 8192;

inline std::unordered_map<std::string, int>& text_width_cache() {
    static auto* cache = new std::unordered_map<std::string, int>;
    return *cache;
}

inline int measure_text(XFontStruct* font, const std::string& text) {
    return XTextWidth(font, text.data(), static_cast<int>(text.size()));
}

// Key: font id in decimal, one NUL byte, the text. The same text in two fonts
// gives two entries.
inline std::string text_width_key(XFontStruct* font, const std::string& text) {
    std::string key = std::to_string(font->fid);
    key.push_back('\0');
    key += text;
    return key;
}

inline int text_width_cached(XFontStruct* font, const std::string& text) {
    bool use_cache = !caches_off();  // the first call of any cache decides the switch
    if (!font) return 8 * static_cast<int>(text.size());
    if (!use_cache) return measure_text(font, text);
    std::string key = text_width_key(font, text);
    auto& cache = text_width_cache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    int width = measure_text(font, text);
    if (cache.size() > kTextWidthCacheLimit) cache.clear();
    cache.emplace(std::move(key), width);
    return width;
}

// For texts that change from one sample to the next (readouts, status lines,
// table values): measured every time, since each new value would otherwise
// stay in the cache until its clear. Measuring makes no server round trip.
inline int text_width_uncached(XFontStruct* font, const std::string& text) {
    if (!font) return 8 * static_cast<int>(text.size());
    return measure_text(font, text);
}

// The text shortened byte by byte until it fits, with "..." when that fits
// too. A multi-byte character may be cut in the middle.
inline std::string fit_text(const SStyle& style, const std::string& text, int max_width) {
    if (max_width <= 0) return std::string();
    if (text_width_cached(style.font, text) <= max_width) return text;
    const std::string ellipsis = "...";
    std::string head = text;
    if (text_width_cached(style.font, ellipsis) <= max_width) {
        while (!head.empty()) {
            std::string candidate = head + ellipsis;
            if (text_width_cached(style.font, candidate) <= max_width) return candidate;
            head.pop_back();
        }
        return ellipsis;
    }
    while (!head.empty() && text_width_cached(style.font, head) > max_width) head.pop_back();
    return head;
}

// ---- rendered cards --------------------------------------------------------

// Everything that determines a rendered card; the card cache key.
struct CardSpec {
    int w = 0;
    int h = 0;
    int radius = 0;
    int border_width = 0;
    int shadow_dy = 0;
    int shadow_blur = 0;
    double shadow_alpha = 0.0;
    Srgb top;
    Srgb bottom;
    Srgb border;
    Srgb backdrop;
};

inline bool operator==(const CardSpec& a, const CardSpec& b) {
    return a.w == b.w && a.h == b.h && a.radius == b.radius && a.border_width == b.border_width &&
           a.shadow_dy == b.shadow_dy && a.shadow_blur == b.shadow_blur &&
           a.shadow_alpha == b.shadow_alpha && a.top == b.top && a.bottom == b.bottom &&
           a.border == b.border && a.backdrop == b.backdrop;
}

struct CardSpecHash {
    static void mix(size_t& h, uint64_t v) {
        h ^= static_cast<size_t>(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    static void mix_rgb(size_t& h, const Srgb& c) {
        mix(h, static_cast<uint32_t>(c.r));
        mix(h, static_cast<uint32_t>(c.g));
        mix(h, static_cast<uint32_t>(c.b));
    }
    size_t operator()(const CardSpec& s) const {
        size_t h = 0;
        mix(h, static_cast<uint32_t>(s.w));
        mix(h, static_cast<uint32_t>(s.h));
        mix(h, static_cast<uint32_t>(s.radius));
        mix(h, static_cast<uint32_t>(s.border_width));
        mix(h, static_cast<uint32_t>(s.shadow_dy));
        mix(h, static_cast<uint32_t>(s.shadow_blur));
        // 0.0 and -0.0 compare equal, so they must hash alike.
        double a = s.shadow_alpha == 0.0 ? 0.0 : s.shadow_alpha;
        uint64_t bits = 0;
        std::memcpy(&bits, &a, sizeof bits);
        mix(h, bits);
        mix_rgb(h, s.top);
        mix_rgb(h, s.bottom);
        mix_rgb(h, s.border);
        mix_rgb(h, s.backdrop);
        return h;
    }
};

// A rectangle [x0, x1) x [y0, y1) of pixels.
struct CardRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// One row of a card image, kept compact: most of a row is a single run of
// one pixel value (the row's colour inside the card, or the shadow above and
// below it); only the pixels before and after that run are stored.
struct CardRow {
    std::vector<uint32_t> edges;  // the `left` pixels before the run, then those after it
    int left = 0;
    bool mirrored = false;  // those after the run are those before it, reversed
    uint32_t fill = 0;      // every pixel of the run
};

// A rendered card: ARGB pixels in rows, top row first, and the distance
// between the image's edge and the card's edge, its rows kept compact.
// `solid` is a rectangle of the image whose pixels are all opaque, so they
// need nothing of what lies under the card.
struct CachedCard {
    std::vector<CardRow> rows;
    int width = 0;
    int height = 0;
    int margin = 0;
    CardRect solid;
};

inline constexpr size_t kCardCacheLimit = 1024;

inline std::unordered_map<CardSpec, CachedCard, CardSpecHash>& card_cache() {
    static auto* cache = new std::unordered_map<CardSpec, CachedCard, CardSpecHash>;
    return *cache;
}

// Used whether or not MOTH_NO_CACHE is set: rendering a card is far dearer
// than any of the other cached work.
inline const CachedCard* card_cache_find(const CardSpec& spec) {
    auto& cache = card_cache();
    auto it = cache.find(spec);
    return it == cache.end() ? nullptr : &it->second;
}

// Entries are never replaced: an existing entry for the spec is returned.
// Counts the clears: a pointer into the cache held across draws is good while
// the count has not changed.
inline size_t& card_cache_generation() {
    static size_t generation = 0;
    return generation;
}

inline const CachedCard& card_cache_insert(const CardSpec& spec, CachedCard card) {
    auto& cache = card_cache();
    auto it = cache.find(spec);
    if (it != cache.end()) return it->second;
    if (cache.size() > kCardCacheLimit) {
        cache.clear();
        ++card_cache_generation();
    }
    return cache.emplace(spec, std::move(card)).first->second;
}

}  // namespace xf
