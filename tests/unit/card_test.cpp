// SPDX-License-Identifier: MIT
// Software cards: rendered pixels against hand-computed values of the card
// formulas, the blend over what the drawable shows, clipping, both background
// read paths, repeatability, and the opaque fallback when the server refuses
// the read-back, and cards over a known fill worked out without it.
#include "toolkit/moth_card.h"

#include "tests/unit/styles_fixture.h"
#include "tests/unit/x_call_counts.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

using styles_test::Canvas;

using Design = std::remove_reference_t<decltype(xf::design_ref())>;

// The card all the hand-computed values below belong to: 40 x 30, radius 8,
// 1-pixel border, initial shadow (dy 6, blur 16, alpha 0.45), so m = 24.
xf::CardSpec sample_spec(double shadow_alpha = 0.45) {
    xf::CardSpec s;
    s.w = 40;
    s.h = 30;
    s.radius = 8;
    s.border_width = 1;
    s.shadow_dy = 6;
    s.shadow_blur = 16;
    s.shadow_alpha = shadow_alpha;
    s.top = Srgb{200, 100, 50};
    s.bottom = Srgb{100, 50, 250};
    s.border = Srgb{10, 20, 30};
    s.backdrop = Srgb{13, 17, 23};
    return s;
}

// Pixel at card coordinate (x, y) of a rendered image.
uint32_t card_at(const std::vector<uint32_t>& px, int img_w, int m, int x, int y) {
    return px[static_cast<size_t>(y + m) * static_cast<size_t>(img_w) + static_cast<size_t>(x + m)];
}

struct Point {
    int x, y;
    uint32_t rgba;
    uint32_t opaque;
    const char* what;
};

// Worked by hand from the formulas; hw = 20, hh = 15, px/py are the folded
// distances, dc the card distance, ds the shadow distance.
const Point kSamplePoints[] = {
    // t = 15/29 = 0.517: (200 - 51.7, 100 - 25.9, 50 + 103.4) -> (148, 74, 153).
    // Integer division would give t = 0 and the top colour.
    {20, 15, 0xff944a99, 0x00944a99, "interior"},
    // t = 5/29: (182.8, 91.4, 84.5) -> (183, 91, 84).
    {10, 5, 0xffb75b54, 0x00b75b54, "interior near the corner"},
    // px = py = 6.5, dc = 9.19 - 8 = 1.19: outside; ds = 6.09, s = 0.5 - ds/16
    // = 0.119, S = s^2 (3 - 2s) = 0.0394, as = 0.45 S = 0.0177 -> alpha 5;
    // opaque: backdrop * 0.982 = (12.8, 16.7, 22.6) -> (13, 17, 23).
    {1, 1, 0x05000000, 0x000d1117, "corner outside the radius"},
    // px = py = 5.5, dc = -0.22, cov = 0.72; ds = 4.75, as = 0.048,
    // A = as (1 - cov) + cov = 0.735 -> alpha 187; t = 2/29 gives (193, 97, 64),
    // k = 0.78 towards the border -> (51, 37, 38), times cov / A -> (50, 36, 37).
    // Opaque: bgc = (13, 17, 23) * 0.952 -> (12, 16, 22), + (c - bgc) * cov
    // -> (40, 31, 34).
    {2, 2, 0xbb322425, 0x00281f22, "anti-aliased corner edge"},
    // px = -11.5, py = 7.5, dc = -0.5, cov = 1, k = 0.5:
    // (200, 100, 50) halfway to (10, 20, 30) -> (105, 60, 40), opaque.
    {20, 0, 0xff693c28, 0x00693c28, "top border band"},
    // t = 0.517 as for the interior, k = 0.5 -> (79, 47, 92).
    {0, 15, 0xff4f2f5c, 0x004f2f5c, "left border band"},
    // Below the card: dc = 11.5 - 8 = 3.5, ds = 5.5 - 8 = -2.5, s = 0.656,
    // S = 0.727, as = 0.327 -> alpha 83; opaque (13, 17, 23) * 0.673.
    {20, 33, 0x53000000, 0x00090b0f, "shadow below the card"},
    // Left of the card in the margin: dc = 2.5, ds = 3.07, S = 0.227, as = 0.102
    // -> alpha 26; opaque (13, 17, 23) * 0.898 -> (12, 15, 21).
    {-3, 10, 0x1a000000, 0x000c0f15, "shadow beside the card"},
    // Above the card the shadow has almost faded: ds = 7.5, as = 0.0013,
    // alpha round(0.33) = 0.
    {20, -2, 0x00000000, 0x000d1117, "above the card"},
};

TEST(RenderCard, PixelsMatchTheFormulas) {
    xf::CardSpec spec = sample_spec();
    int w = 0, h = 0, ow = 0, oh = 0;
    std::vector<uint32_t> rgba = xf::render_card_rgba(spec, w, h);
    std::vector<uint32_t> opaque = xf::render_card(spec, ow, oh);
    ASSERT_EQ(w, 40 + 2 * 24);
    ASSERT_EQ(h, 30 + 2 * 24);
    ASSERT_EQ(ow, w);
    ASSERT_EQ(oh, h);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(w * h));
    for (const Point& p : kSamplePoints) {
        EXPECT_EQ(card_at(rgba, w, 24, p.x, p.y), p.rgba) << std::hex << p.what;
        EXPECT_EQ(card_at(opaque, w, 24, p.x, p.y), p.opaque) << std::hex << p.what;
    }
}

TEST(RenderCard, WithoutShadowTheMarginIsTwoAndOutsideIsTransparent) {
    xf::CardSpec spec = sample_spec(0.0);
    int w = 0, h = 0;
    std::vector<uint32_t> px = xf::render_card_rgba(spec, w, h);
    EXPECT_EQ(w, 44);
    EXPECT_EQ(h, 34);
    EXPECT_EQ(card_at(px, w, 2, -2, -2), 0u);
    EXPECT_EQ(card_at(px, w, 2, 20, 31), 0u);
    EXPECT_EQ(card_at(px, w, 2, 20, 15), 0xff944a99u);
    EXPECT_EQ(card_at(px, w, 2, 20, 0), 0xff693c28u);
}

TEST(RenderCard, GradientHalvesRoundAwayFromZero) {
    xf::CardSpec spec;
    spec.w = 40;
    spec.h = 11;
    spec.radius = 2;
    spec.border_width = 1;
    spec.top = Srgb{0, 0, 0};
    spec.bottom = Srgb{255, 255, 255};
    int w = 0, h = 0;
    std::vector<uint32_t> px = xf::render_card_rgba(spec, w, h);
    // y = 5: t = 0.5, 127.5 -> 128.
    EXPECT_EQ(card_at(px, w, 2, 20, 5), 0xff808080u);
}

TEST(RenderCard, IsLeftRightSymmetric) {
    struct Case {
        int w, h, radius;
        double alpha;
    } cases[] = {{40, 30, 8, 0.45},
                 {41, 30, 8, 0.45},
                 {3, 3, 1, 0.45},
                 {100, 34, 17, 0.0},
                 {7, 60, 0, 0.18}};
    for (const Case& c : cases) {
        xf::CardSpec spec = sample_spec(c.alpha);
        spec.w = c.w;
        spec.h = c.h;
        spec.radius = c.radius;
        int w = 0, h = 0;
        std::vector<uint32_t> px = xf::render_card_rgba(spec, w, h);
        int mismatches = 0;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w / 2; ++col)
                if (px[static_cast<size_t>(row * w + col)] !=
                    px[static_cast<size_t>(row * w + w - 1 - col)])
                    ++mismatches;
        EXPECT_EQ(mismatches, 0) << c.w << " x " << c.h;
    }
}

// The row renderer shares edge samples along level rows and mirrors whole
// rows; every pixel must still be the one card_pixel defines, whatever the
// shadow's offset (above, below, none), blur, radius or border.
TEST(RenderCard, RowsEqualThePixelDefinition) {
    struct Case {
        int w, h, radius, border, dy, blur;
        double alpha;
    } cases[] = {
        {40, 30, 8, 1, 6, 16, 0.45},
        {41, 31, 8, 1, 6, 16, 0.45},
        {40, 30, 8, 1, -6, 16, 0.45},
        {40, 30, 8, 1, 0, 16, 0.45},
        {40, 30, 8, 3, 40, 2, 0.45},
        {40, 30, 0, 0, 3, 0, 0.3},
        {40, 30, 15, 1, 6, 16, 0.0},
        {1, 1, 0, 1, 6, 16, 0.45},
        {2, 2, 1, 1, 1, 1, 0.45},
        {3, 50, 1, 2, 6, 16, 0.45},
        {120, 9, 4, 1, 2, 5, 0.2},
        // A blur wider than the corner: the shadow's fade reaches the columns
        // between the corners in the rows where the card's corner bends.
        {60, 40, 2, 1, 6, 16, 0.45},
        {60, 40, 4, 1, -10, 30, 0.45},
    };
    for (const Case& c : cases) {
        xf::CardSpec spec = sample_spec(c.alpha);
        spec.w = c.w;
        spec.h = c.h;
        spec.radius = c.radius;
        spec.border_width = c.border;
        spec.shadow_dy = c.dy;
        spec.shadow_blur = c.blur;
        int m = xf::card_margin(spec);
        int w = 0, h = 0, ow = 0, oh = 0;
        std::vector<uint32_t> rgba = xf::render_card_rgba(spec, w, h);
        std::vector<uint32_t> opaque = xf::render_card(spec, ow, oh);
        ASSERT_EQ(w, c.w + 2 * m);
        ASSERT_EQ(h, c.h + 2 * m);
        int wrong_rgba = 0, wrong_opaque = 0, wrong_part = 0;
        std::vector<uint32_t> part(static_cast<size_t>(w));
        for (int row = 0; row < h; ++row) {
            int y = row - m;
            Srgb colour = xf::card_detail::row_colour(spec, y);
            // A part of the row, as the opaque tiles render it.
            int col = w / 3, n = w - w / 3 - 1;
            xf::card_detail::render_row<xf::card_detail::OpaqueForm>(spec, row, col, n,
                                                                     part.data());
            for (int i = 0; i < w; ++i) {
                size_t at =
                    static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(i);
                if (rgba[at] != xf::card_detail::rgba_pixel(spec, i - m, y, colour)) ++wrong_rgba;
                uint32_t want = xf::card_detail::opaque_pixel(spec, i - m, y, colour);
                if (opaque[at] != want) ++wrong_opaque;
                if (i >= col && i < col + n && part[static_cast<size_t>(i - col)] != want)
                    ++wrong_part;
            }
        }
        EXPECT_EQ(wrong_rgba, 0) << c.w << " x " << c.h << " dy " << c.dy;
        EXPECT_EQ(wrong_opaque, 0) << c.w << " x " << c.h << " dy " << c.dy;
        EXPECT_EQ(wrong_part, 0) << c.w << " x " << c.h << " dy " << c.dy;
    }
}

TEST(BlendPixel, KeepsOrMixesChannelsWithTruncation) {
    struct Case {
        uint32_t card, background, result;
        const char* what;
    } cases[] = {
        {0xff693c28, 0x6496c8, 0x693c28, "opaque card colour"},
        {0x00123456, 0x6496c8, 0x6496c8, "transparent keeps the background"},
        // (0 * 83 + 100 * 172) / 255 = 67.45 -> 67; 101.2 -> 101; 134.9 -> 134.
        {0x53000000, 0x6496c8, 0x436586, "shadow truncates"},
        // (50 * 187 + 100 * 68) / 255 = 63.3; (36 * 187 + 150 * 68) / 255 = 66.4;
        // (37 * 187 + 200 * 68) / 255 = 80.5.
        {0xbb322425, 0x6496c8, 0x3f4250, "edge pixel"},
        {0xff000000, 0xffffff, 0x000000, "opaque black"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xf::blend_pixel(c.card, c.background), c.result) << c.what;
}

// ---- draw_card on the server ----------------------------------------------------

struct CardTest : ::testing::Test {
    Display* d = nullptr;
    void SetUp() override {
        d = test_display();
        ASSERT_NE(d, nullptr) << kNoDisplay;
        xf::design_ref() = Design{};
        unsetenv("MOTH_ROUNDED");
    }
    void TearDown() override { xf::design_ref() = Design{}; }

    // The sample card with its top-left corner at (x0, y0).
    bool draw_sample(Drawable dr, GC gc, int x0, int y0, const Srgb* backdrop = nullptr) {
        xf::CardSpec s = sample_spec();
        return xf::draw_card(d, dr, gc, x0, y0, x0 + s.w, y0 + s.h, s.radius, s.top, s.bottom,
                             s.border, 1.0, backdrop);
    }
};

constexpr unsigned long kBackground = 0x6496c8;  // (100, 150, 200)

TEST_F(CardTest, BlendsOverTheDrawableAndClipsAtItsEdges) {
    struct Case {
        int x0, y0;
        const char* what;
    } cases[] = {
        {30, 25, "inside"},
        {-10, -5, "past the left and top edges"},
        {80, 60, "past the right and bottom edges"},
        {-100, 20, "most of it off the left edge"},
    };
    Canvas cv(d, 100, 80);
    for (const Case& c : cases) {
        cv.clear(kBackground);
        ASSERT_TRUE(draw_sample(cv.pm, cv.gc, c.x0, c.y0)) << c.what;
        std::vector<uint32_t> px = cv.pixels();
        for (const Point& p : kSamplePoints) {
            int x = c.x0 + p.x;
            int y = c.y0 + p.y;
            if (x < 0 || y < 0 || x >= cv.w || y >= cv.h) continue;
            EXPECT_EQ(cv.at(px, x, y), xf::blend_pixel(p.rgba, kBackground))
                << c.what << ": " << p.what;
        }
        // Outside the card's image (24-pixel margin) nothing changes.
        int left = c.x0 - 25;
        int right = c.x0 + 40 + 24;
        for (int x : {left, right}) {
            if (x < 0 || x >= cv.w) continue;
            EXPECT_EQ(cv.at(px, x, 40), kBackground) << c.what;
        }
    }
    // Hand-blended values for two of the points, drawn at (30, 25).
    cv.clear(kBackground);
    ASSERT_TRUE(draw_sample(cv.pm, cv.gc, 30, 25));
    std::vector<uint32_t> px = cv.pixels();
    EXPECT_EQ(cv.at(px, 50, 58), 0x436586u);  // shadow below the card
    EXPECT_EQ(cv.at(px, 50, 40), 0x944a99u);  // interior
}

TEST_F(CardTest, CardWhollyOutsideDrawsNothingAndCountsAsDrawn) {
    Canvas cv(d, 100, 80);
    struct Case {
        int x0, y0;
    } cases[] = {{200, 10}, {10, 200}, {-200, 10}, {10, -200}};
    for (const Case& c : cases) {
        cv.clear(kBackground);
        std::vector<uint32_t> before = cv.pixels();
        EXPECT_TRUE(draw_sample(cv.pm, cv.gc, c.x0, c.y0)) << c.x0 << "," << c.y0;
        EXPECT_EQ(cv.pixels(), before) << c.x0 << "," << c.y0;
    }
}

TEST_F(CardTest, TooSmallCardsAreRefused) {
    Canvas cv(d, 40, 40);
    struct Case {
        int w, h;
        bool drawn;
    } cases[] = {{3, 3, true}, {2, 10, false}, {10, 2, false}, {0, 0, false}, {-5, 10, false}};
    for (const Case& c : cases)
        EXPECT_EQ(xf::draw_card(d, cv.pm, cv.gc, 10, 10, 10 + c.w, 10 + c.h, 4, Srgb{}, Srgb{},
                                Srgb{}, 1.0, nullptr),
                  c.drawn)
            << c.w << " x " << c.h;
}

// Frames are composed over a cleared background; doing so twice must give
// the same pixels (the first draw renders the card, the second uses the cache),
// while drawing over the previous card darkens the shadow further.
TEST_F(CardTest, SameCardOverAFreshlyClearedAreaGivesTheSamePixels) {
    Canvas cv(d, 120, 100);
    xf::card_cache().clear();
    cv.clear(kBackground);
    ASSERT_TRUE(draw_sample(cv.pm, cv.gc, 30, 30));
    std::vector<uint32_t> once = cv.pixels();
    cv.clear(kBackground);
    ASSERT_TRUE(draw_sample(cv.pm, cv.gc, 30, 30));
    EXPECT_EQ(xf::card_cache().size(), 1u);
    EXPECT_EQ(cv.pixels(), once);
    ASSERT_TRUE(draw_sample(cv.pm, cv.gc, 30, 30));
    EXPECT_NE(cv.pixels(), once);
}

// A background image laid out as the server might send it on other displays:
// the blend must read it through XGetPixel and give the same result.
struct ClientImage {
    std::vector<char> data;
    XImage img;
    ClientImage(int w, int h, int bpp, int byte_order, int depth = 24, unsigned long red = 0xff0000,
                unsigned long green = 0x00ff00, unsigned long blue = 0x0000ff) {
        std::memset(&img, 0, sizeof img);
        img.width = w;
        img.height = h;
        img.format = ZPixmap;
        img.byte_order = byte_order;
        img.bitmap_unit = 32;
        img.bitmap_bit_order = byte_order;
        img.bitmap_pad = 32;
        img.depth = depth;
        img.bits_per_pixel = bpp;
        img.bytes_per_line = ((w * bpp + 31) / 32) * 4;
        img.red_mask = red;
        img.green_mask = green;
        img.blue_mask = blue;
        data.assign(static_cast<size_t>(img.bytes_per_line * h), 0);
        img.data = data.data();
    }
};

// How a TrueColor screen with the masks and depth of `img` packs RGB.
MtRgbPacking packing_of(const XImage& img, int bits_per_rgb) {
    Visual v = {};
    v.c_class = TrueColor;
    v.red_mask = img.red_mask;
    v.green_mask = img.green_mask;
    v.blue_mask = img.blue_mask;
    v.bits_per_rgb = bits_per_rgb;
    MtRgbPacking packing;
    EXPECT_TRUE(mt_rgb_packing(v, packing));
    return packing;
}

// The card's pixels from (sx, sy) on blended over bg, row by row as the
// tiles are.
std::vector<uint32_t> blend_window(const xf::CachedCard& card, int sx, int sy, XImage* bg,
                                   int bits_per_rgb = 8) {
    const MtRgbPacking packing = packing_of(*bg, bits_per_rgb);
    std::vector<uint32_t> out(static_cast<size_t>(bg->width * bg->height));
    for (int row = 0; row < bg->height; ++row) {
        uint32_t* line = out.data() + static_cast<size_t>(row * bg->width);
        xf::card_row_pixels(card, sy + row, sx, bg->width, line);
        xf::blend_row(line, bg->width, bg, row, packing);
    }
    return out;
}

TEST_F(CardTest, BlendReadsOtherImageLayoutsThroughGetPixel) {
    xf::CardSpec spec = sample_spec();
    xf::card_cache().clear();
    const xf::CachedCard& card = xf::card_detail::cached_card(spec);
    int iw = 0, ih = 0;
    std::vector<uint32_t> image = xf::render_card_rgba(spec, iw, ih);
    const int w = 50, h = 40;  // a window onto the card's lower left, shadow included
    const int sx = 10, sy = 30;

    ClientImage direct(w, h, 32, LSBFirst);
    ClientImage packed(w, h, 24, LSBFirst);
    ClientImage swapped(w, h, 32, MSBFirst);
    for (ClientImage* ci : {&direct, &packed, &swapped}) {
        ASSERT_NE(XInitImage(&ci->img), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                XPutPixel(&ci->img, x, y,
                          static_cast<unsigned long>((x * 5) << 16 | (y * 6) << 8 | 77));
    }
    std::vector<uint32_t> a = blend_window(card, sx, sy, &direct.img);
    EXPECT_EQ(blend_window(card, sx, sy, &packed.img), a);
    EXPECT_EQ(blend_window(card, sx, sy, &swapped.img), a);
    // The window must hold every kind of card pixel for the comparison to mean much.
    int kinds[3] = {0, 0, 0};  // transparent, partial, opaque
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t alpha = image[static_cast<size_t>((sy + y) * iw + sx + x)] >> 24;
            ++kinds[alpha == 0 ? 0 : alpha == 255 ? 2 : 1];
        }
    EXPECT_GT(kinds[0], 0);
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
}

// The same background colours as a 30-bit screen (10-10-10 masks) and a
// 16-bit one (565) hold them: the blend reads each value with the masks, so
// on 30 bits it is the 24-bit blend, and on 16 bits the blend over the
// colours those 16-bit pixels show.
TEST_F(CardTest, BlendReadsTheBackgroundWithItsMasks) {
    xf::CardSpec spec = sample_spec();
    xf::card_cache().clear();
    const xf::CachedCard& card = xf::card_detail::cached_card(spec);
    const int w = 50, h = 40, sx = 10, sy = 30;
    ClientImage rgb(w, h, 32, LSBFirst);
    ClientImage deep(w, h, 32, LSBFirst, 30, 0x3FF00000, 0x000FFC00, 0x000003FF);
    ClientImage narrow(w, h, 16, LSBFirst, 16, 0xF800, 0x07E0, 0x001F);
    ClientImage shown(w, h, 32, LSBFirst);  // what narrow shows, as RGB
    for (ClientImage* ci : {&rgb, &deep, &narrow, &shown}) ASSERT_NE(XInitImage(&ci->img), 0);
    const MtRgbPacking deep_packing = packing_of(deep.img, 10);
    const MtRgbPacking narrow_packing = packing_of(narrow.img, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t colour = static_cast<uint32_t>((x * 5) << 16 | (y * 6) << 8 | 77);
            const uint32_t pixel16 = mt_pack_rgb(narrow_packing, colour);
            XPutPixel(&rgb.img, x, y, colour);
            XPutPixel(&deep.img, x, y, mt_pack_rgb(deep_packing, colour));
            XPutPixel(&narrow.img, x, y, pixel16);
            XPutPixel(&shown.img, x, y, mt_unpack_rgb(narrow_packing, pixel16));
        }
    EXPECT_EQ(blend_window(card, sx, sy, &deep.img, 10), blend_window(card, sx, sy, &rgb.img));
    std::vector<uint32_t> over_shown = blend_window(card, sx, sy, &shown.img);
    EXPECT_EQ(blend_window(card, sx, sy, &narrow.img), over_shown);
    EXPECT_NE(over_shown, blend_window(card, sx, sy, &rgb.img)) << "565 has fewer colours";
}

TEST_F(CardTest, CardCacheIsUsedEvenWithCachesOff) {
    int status = in_child([&] {
        d = XOpenDisplay(nullptr);  // the parent's connection stays the parent's
        if (!d) return 12;
        setenv("MOTH_NO_CACHE", "1", 1);
        xf::cache_switch() = -1;  // a fresh process has not decided yet
        if (!xf::caches_off()) return 10;
        xf::card_cache().clear();
        Canvas cv(d, 100, 80);
        cv.clear(kBackground);
        draw_sample(cv.pm, cv.gc, 30, 25);
        draw_sample(cv.pm, cv.gc, 30, 25);
        return xf::card_cache().size() == 1 ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
}

// ---- cards over a known fill -------------------------------------------------------

// Overlapping cards, with another fill between two of them, drawn into a
// pixmap known to hold one fill (no read-back while only cards draw) and
// into one that is not (every read-back asked of the server): the pixels must
// be the same. A fill that says where it drew keeps the rest known; one that
// does not ends the known state, and the cards after it read back.
TEST_F(CardTest, CardsOverAKnownFillEqualCardsOverReadBacks) {
    struct Rect {
        int x0, y0, x1, y1;
    };
    const Rect cards[] = {
        {20, 20, 140, 90}, {60, 70, 200, 150}, {10, 140, 90, 190}, {150, 30, 230, 60}};
    const Rect fill = {30, 120, 120, 170};  // under the third card's place
    enum class Fill { none, noted, unnoted };
    struct Case {
        Fill fill;
        bool read_backs_expected;
        const char* what;
    } cases[] = {
        {Fill::none, false, "cards only"},
        {Fill::noted, true, "a noted fill: the cards over it read back"},
        {Fill::unnoted, true, "an unnoted fill: the cards after it read back"},
    };
    const int W = 240, H = 200;
    for (const Case& c : cases) {
        std::vector<uint32_t> got[2];
        long read_backs = 0;
        for (int known = 1; known >= 0; --known) {
            Canvas cv(d, W, H);
            cv.clear(kBackground);
            xf::KnownDrawableSize size(cv.pm, W, H);
            std::unique_ptr<xf::KnownCanvasScope> scope;
            if (known) scope = std::make_unique<xf::KnownCanvasScope>(d, cv.pm, kBackground);
            long before = g_x_calls.get_image;
            for (int k = 0; k < 4; ++k) {
                if (k == 2 && c.fill != Fill::none) {
                    unsigned long serial = XNextRequest(d);
                    XSetForeground(d, cv.gc, 0x3366cc);
                    XFillRectangle(d, cv.pm, cv.gc, fill.x0, fill.y0, fill.x1 - fill.x0,
                                   fill.y1 - fill.y0);
                    if (c.fill == Fill::noted)
                        xf::note_drawn(d, cv.pm, serial, fill.x0, fill.y0, fill.x1, fill.y1);
                }
                const Rect& r = cards[k];
                xf::CardSpec s = sample_spec();
                ASSERT_TRUE(xf::draw_card(d, cv.pm, cv.gc, r.x0, r.y0, r.x1, r.y1, s.radius, s.top,
                                          s.bottom, s.border, 1.0, nullptr));
            }
            if (known)
                read_backs = g_x_calls.get_image - before;
            else
                EXPECT_GT(g_x_calls.get_image - before, 0) << c.what;
            scope.reset();
            got[known] = cv.pixels();
        }
        EXPECT_EQ(got[1], got[0]) << c.what;
        EXPECT_EQ(read_backs > 0, c.read_backs_expected) << c.what << ": " << read_backs;
    }
}

// A card's interior is one colour a row: it goes as fills, and only the
// edges, the border band and the shadow as image data.
TEST_F(CardTest, ALargeCardsInteriorIsFilledNotPutAsImageData) {
    Canvas cv(d, 320, 220);
    cv.clear(kBackground);
    xf::CardSpec s = sample_spec();
    const int x0 = 30, y0 = 25, x1 = 290, y1 = 185;
    xf::KnownDrawableSize size(cv.pm, cv.w, cv.h);
    long before = g_x_calls.put_pixels;
    ASSERT_TRUE(xf::draw_card(d, cv.pm, cv.gc, x0, y0, x1, y1, s.radius, s.top, s.bottom, s.border,
                              1.0, nullptr));
    long put = g_x_calls.put_pixels - before;
    const xf::CachedCard& card = xf::card_detail::cached_card(xf::card_detail::card_spec(
        x1 - x0, y1 - y0, s.radius, s.top, s.bottom, s.border, 1.0, nullptr));
    long image = (long)card.width * card.height;
    EXPECT_LT(put * 2, image) << put << " of " << image << " pixels put as images";
    std::vector<uint32_t> px = cv.pixels();
    for (int y : {y0 + 20, (y0 + y1) / 2, y1 - 20}) {
        uint32_t fill = card.rows[(size_t)(y - y0 + card.margin)].fill & 0xffffffu;
        for (int x : {x0 + 20, (x0 + x1) / 2, x1 - 20})
            EXPECT_EQ(cv.at(px, x, y), fill) << x << "," << y;
    }
}

// ---- read-back refused by the server ----------------------------------------------

struct WindowTest : CardTest {
    Window win = 0;
    GC gc = nullptr;
    void make_window(int w, int h) {
        int scr = MTXDefaultScreen(d);
        win = XCreateSimpleWindow(d, MTXRootWindow(d, scr), 0, 0, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), 0, MTXBlackPixel(d, scr), kBackground);
        gc = XCreateGC(d, win, 0, nullptr);
    }
    void TearDown() override {
        if (gc) XFreeGC(d, gc);
        if (win) XDestroyWindow(d, win);
        XSync(d, False);
        CardTest::TearDown();
    }
};

TEST_F(WindowTest, UnmappedThemedWindowTakesTheOpaquePath) {
    xf::design_ref().enabled = true;
    make_window(300, 200);
    unsigned long refused = mt_soft_image_failures();
    EXPECT_TRUE(draw_sample(win, gc, 30, 30));
    SStyle s;
    s.polished = true;
    s.bg = Srgb{40, 50, 60};
    xf::draw_polished(d, win, gc, s, 100, 50, 250, 150);
    xf::fill_rounded_rect(d, win, gc, s, 100, 50, 250, 150);
    EXPECT_EQ(xf::rounded_fill_rect().filled, 1);
    XSync(d, False);
    EXPECT_EQ(mt_soft_image_failures(), refused + 3);
}

// A window larger than the screen: reading back a card that reaches past the
// screen's edge is refused, so the card is put composed over the backdrop.
TEST_F(WindowTest, WindowLargerThanTheScreenTakesTheOpaquePath) {
    xf::design_ref().enabled = true;
    int scr = MTXDefaultScreen(d);
    int sw = MTXDisplayWidth(d, scr);
    int sh = MTXDisplayHeight(d, scr);
    make_window(sw + 200, sh + 200);
    XMapWindow(d, win);
    XSync(d, False);

    const Srgb backdrop{13, 17, 23};
    const int x0 = sw - 30;  // the card's right part lies off the screen
    const int y0 = 100;
    unsigned long refused = mt_soft_image_failures();
    EXPECT_TRUE(draw_sample(win, gc, x0, y0, &backdrop));
    XSync(d, False);
    EXPECT_EQ(mt_soft_image_failures(), refused + 1);

    std::vector<uint32_t> px = Canvas::read(d, win, 30, 60, x0, y0 - 10);
    ASSERT_EQ(px.size(), 30u * 60u);
    auto at = [&](int x, int y) { return px[static_cast<size_t>((y - y0 + 10) * 30 + x - x0)]; };
    for (const Point& p : kSamplePoints) {
        if (p.x < 0 || p.x >= 30 || p.y < -10 || p.y >= 50) continue;
        EXPECT_EQ(at(x0 + p.x, y0 + p.y), p.opaque) << p.what;
    }

    // A card wholly on the screen is still blended over the window.
    XClearWindow(d, win);
    EXPECT_TRUE(draw_sample(win, gc, 100, 100));
    XSync(d, False);
    EXPECT_EQ(mt_soft_image_failures(), refused + 1);
    std::vector<uint32_t> on = Canvas::read(d, win, 1, 1, 120, 133);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0], 0x436586u);  // the shadow below the card over (100, 150, 200)
}

}  // namespace
