// SPDX-License-Identifier: MIT
// Cards read back only what lies under their non-opaque pixels: the compact
// cached rows must give the rendered image, and drawing must give exactly the
// blend of the whole image over a patterned background, clipped at the
// drawable's edges, tiled, and refused as a read of the whole area would be.
#include "toolkit/moth_card.h"

#include "tests/unit/styles_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

using styles_test::Canvas;

using Design = std::remove_reference_t<decltype(xf::design_ref())>;

// The spec draw_card builds from its arguments with the initial design.
xf::CardSpec spec_for(int w, int h, int radius, double alpha) {
    Design design;
    xf::CardSpec s;
    s.w = w;
    s.h = h;
    s.radius = std::min(radius, std::min(w, h) / 2);
    s.border_width = design.card_border_width;
    s.shadow_dy = design.shadow_dy;
    s.shadow_blur = design.shadow_blur;
    s.shadow_alpha = alpha * design.shadow_alpha;
    s.top = Srgb{200, 100, 50};
    s.bottom = Srgb{100, 50, 250};
    s.border = Srgb{10, 20, 30};
    s.backdrop = design.backdrop;
    return s;
}

TEST(CompactCard, RowsGiveTheRenderedImage) {
    struct Case {
        int w, h, radius;
        double alpha;
    } cases[] = {{40, 30, 8, 1.0},   {300, 120, 18, 1.0}, {3, 3, 1, 1.0},
                 {100, 34, 17, 0.0}, {7, 60, 0, 0.4},     {41, 19, 9, 0.5}};
    for (const Case& c : cases) {
        xf::CardSpec spec = spec_for(c.w, c.h, c.radius, c.alpha);
        int w = 0, h = 0;
        std::vector<uint32_t> image = xf::render_card_rgba(spec, w, h);
        xf::card_cache().clear();
        const xf::CachedCard& card = xf::card_detail::cached_card(spec);
        ASSERT_EQ(card.width, w);
        ASSERT_EQ(card.height, h);
        ASSERT_EQ(card.rows.size(), static_cast<size_t>(h)) << "the cache keeps compact rows";
        std::vector<uint32_t> row(static_cast<size_t>(w));
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            xf::card_row_pixels(card, y, 0, w, row.data());
            for (int x = 0; x < w; ++x)
                mismatches += row[static_cast<size_t>(x)] != image[static_cast<size_t>(y * w + x)];
        }
        EXPECT_EQ(mismatches, 0) << c.w << " x " << c.h;
        // Every pixel of the solid rectangle is opaque.
        for (int y = card.solid.y0; y < card.solid.y1; ++y)
            for (int x = card.solid.x0; x < card.solid.x1; ++x)
                ASSERT_EQ(image[static_cast<size_t>(y * w + x)] >> 24, 255u) << x << "," << y;
    }
}

// Rows of any content survive compaction, read whole or in part.
TEST(CompactCard, AnyRowExpandsToItsPixels) {
    const std::vector<std::vector<uint32_t>> lines = {
        {1, 2, 9, 9, 9, 2, 1},     // mirrored edges
        {1, 2, 9, 9, 9, 3, 1},     // same counts, different pixels
        {1, 9, 9, 9, 9, 4, 5, 6},  // more after the run than before it
        {1, 2, 3, 9, 9},           // nothing after the run
        {9, 9, 9, 9},
        {7},
        {7, 8},
    };
    for (const std::vector<uint32_t>& line : lines) {
        xf::CardRow row = xf::card_detail::compact_row(line);
        int w = static_cast<int>(line.size());
        for (int col = 0; col < w; ++col)
            for (int n = 1; col + n <= w; ++n) {
                std::vector<uint32_t> out(static_cast<size_t>(n));
                xf::expand_row(row, w, col, n, out.data());
                EXPECT_TRUE(std::equal(out.begin(), out.end(), line.begin() + col))
                    << "line of " << w << ", from " << col << ", " << n << " pixels";
            }
    }
}

// A background that differs at every pixel, so a card pixel blended over the
// wrong background pixel shows.
void paint_pattern(Canvas& cv) {
    int scr = MTXDefaultScreen(cv.d);
    size_t n = static_cast<size_t>(cv.w) * static_cast<size_t>(cv.h);
    auto* data = static_cast<uint32_t*>(std::malloc(n * 4));
    ASSERT_NE(data, nullptr);
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x)
            data[static_cast<size_t>(y) * static_cast<size_t>(cv.w) + static_cast<size_t>(x)] =
                static_cast<uint32_t>(((x * 7) & 0xff) << 16 | ((y * 13) & 0xff) << 8 |
                                      (((x + 3 * y) * 5) & 0xff));
    XImage* img = XCreateImage(cv.d, MTXDefaultVisual(cv.d, scr),
                               static_cast<unsigned>(MTXDefaultDepth(cv.d, scr)), ZPixmap, 0,
                               reinterpret_cast<char*>(data), static_cast<unsigned>(cv.w),
                               static_cast<unsigned>(cv.h), 32, cv.w * 4);
    ASSERT_NE(img, nullptr);
    img->byte_order = LSBFirst;
    XPutImage(cv.d, cv.pm, cv.gc, img, 0, 0, 0, 0, static_cast<unsigned>(cv.w),
              static_cast<unsigned>(cv.h));
    XDestroyImage(img);
}

struct ReadbackTest : ::testing::Test {
    Display* d = nullptr;
    void SetUp() override {
        d = test_display();
        ASSERT_NE(d, nullptr) << kNoDisplay;
        xf::design_ref() = Design{};
        unsetenv("MOTH_ROUNDED");
    }
    void TearDown() override { xf::design_ref() = Design{}; }

    bool draw(Drawable dr, GC gc, const xf::CardSpec& s, int x0, int y0, double alpha) {
        return xf::draw_card(d, dr, gc, x0, y0, x0 + s.w, y0 + s.h, s.radius, s.top, s.bottom,
                             s.border, alpha, nullptr);
    }
};

// What one read of the whole image would give: every image pixel on the
// drawable blended over what was there, everything else untouched.
std::vector<uint32_t> full_read_blend(const std::vector<uint32_t>& before, int cw, int ch,
                                      const xf::CardSpec& spec, int x0, int y0) {
    int w = 0, h = 0;
    std::vector<uint32_t> image = xf::render_card_rgba(spec, w, h);
    int m = xf::card_margin(spec);
    std::vector<uint32_t> out = before;
    for (int y = std::max(y0 - m, 0); y < std::min(y0 - m + h, ch); ++y)
        for (int x = std::max(x0 - m, 0); x < std::min(x0 - m + w, cw); ++x) {
            size_t at = static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(x);
            uint32_t p = image[static_cast<size_t>(y - y0 + m) * static_cast<size_t>(w) +
                               static_cast<size_t>(x - x0 + m)];
            out[at] = xf::blend_pixel(p, before[at]);
        }
    return out;
}

TEST_F(ReadbackTest, BandsGiveTheFullReadBlendOverAPattern) {
    struct Case {
        int cw, ch;  // drawable
        int x0, y0, w, h, radius;
        double alpha;
        const char* what;
    } cases[] = {
        {400, 300, 40, 60, 300, 120, 18, 1.0, "inside: bands around the solid part"},
        {400, 300, -150, -40, 300, 120, 18, 1.0, "past the left and top edges"},
        {400, 300, 200, 220, 300, 120, 18, 1.0, "past the right and bottom edges"},
        {400, 300, -100, -100, 600, 500, 18, 1.0, "larger than the drawable on every side"},
        {400, 300, -250, 20, 300, 250, 18, 1.0, "solid part cut by the left edge"},
        {400, 300, 30, 30, 300, 120, 18, 0.0, "no shadow: a 2-pixel margin"},
        {400, 300, 30, 100, 300, 3, 8, 1.0, "3 pixels high: hardly anything solid"},
        {1000, 140, 50, 40, 900, 60, 18, 0.5, "bands split into several tiles"},
        {17000, 60, 40, 20, 16900, 20, 8, 1.0, "wider than a tile: tiles split the rows"},
    };
    for (const Case& c : cases) {
        Canvas cv(d, c.cw, c.ch);
        paint_pattern(cv);
        std::vector<uint32_t> before = cv.pixels();
        xf::CardSpec spec = spec_for(c.w, c.h, c.radius, c.alpha);
        xf::card_cache().clear();
        ASSERT_TRUE(draw(cv.pm, cv.gc, spec, c.x0, c.y0, c.alpha)) << c.what;
        // Only cards with a solid part and more than one tile on the drawable
        // are read in bands; the others are read whole.
        const xf::CachedCard* card = xf::card_cache_find(spec);
        ASSERT_NE(card, nullptr) << c.what;
        EXPECT_FALSE(card->solid.empty()) << c.what;
        int m = card->margin;
        long long visible =
            static_cast<long long>(std::min(c.x0 - m + card->width, c.cw) - std::max(c.x0 - m, 0)) *
            (std::min(c.y0 - m + card->height, c.ch) - std::max(c.y0 - m, 0));
        EXPECT_GT(visible, xf::card_detail::kTilePixels) << c.what;

        std::vector<uint32_t> expected = full_read_blend(before, c.cw, c.ch, spec, c.x0, c.y0);
        std::vector<uint32_t> got = cv.pixels();
        ASSERT_EQ(got.size(), expected.size()) << c.what;
        int mismatches = 0;
        std::string first;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i] == expected[i]) continue;
            if (mismatches++ == 0)
                first = std::to_string(i % static_cast<size_t>(c.cw)) + "," +
                        std::to_string(i / static_cast<size_t>(c.cw));
        }
        EXPECT_EQ(mismatches, 0) << c.what << ", first at " << first;
    }
}

// A window partly off the screen's left edge, covered by a card taller than
// the window whose solid part reaches past the window's left edge: only the
// card's right-hand band would need reading, and that lies on the screen. A
// read of the whole area is refused, so the card must still be put composed
// over its backdrop, the same as that read would decide.
TEST_F(ReadbackTest, ReadsAreRefusedAsAWholeAreaReadWouldBe) {
    int scr = MTXDefaultScreen(d);
    const int ww = 300, wh = 200, off = 100;  // the window's left 100 columns are off the screen
    Window win = XCreateSimpleWindow(d, MTXRootWindow(d, scr), -off, 50, ww, wh, 0,
                                     MTXBlackPixel(d, scr), 0x6496c8);
    GC gc = XCreateGC(d, win, 0, nullptr);
    XMapWindow(d, win);
    XSync(d, False);

    xf::CardSpec spec = spec_for(450, 400, 18, 1.0);
    const int x0 = -200, y0 = -100;  // the card's right edge at 250, inside the window
    xf::card_cache().clear();
    unsigned long refused = mt_soft_image_failures();
    EXPECT_TRUE(draw(win, gc, spec, x0, y0, 1.0));
    XSync(d, False);
    EXPECT_EQ(mt_soft_image_failures(), refused + 1);

    int w = 0, h = 0;
    std::vector<uint32_t> opaque = xf::render_card(spec, w, h);
    int m = xf::card_margin(spec);
    const int rx = 240, rw = 34, ry = 80;  // across the card's right edge and shadow
    std::vector<uint32_t> px = Canvas::read(d, win, rw, 1, rx, ry);
    ASSERT_EQ(px.size(), static_cast<size_t>(rw));
    for (int i = 0; i < rw; ++i)
        EXPECT_EQ(px[static_cast<size_t>(i)],
                  opaque[static_cast<size_t>(ry - y0 + m) * static_cast<size_t>(w) +
                         static_cast<size_t>(rx + i - x0 + m)])
            << "column " << rx + i;

    XFreeGC(d, gc);
    XDestroyWindow(d, win);
    XSync(d, False);
}

}  // namespace
