// SPDX-License-Identifier: MIT
// Radii, hit testing, the flat rounded fill and outline as drawn by the X
// server, the fill memo, and which card the polished faces and shells ask for.
#include "toolkit/moth_card.h"

#include "tests/unit/styles_fixture.h"

#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

using styles_test::Canvas;

using Design = std::remove_reference_t<decltype(xf::design_ref())>;

// Every test starts from the initial design with MOTH_ROUNDED unset.
struct ShapeTest : ::testing::Test {
    Display* d = nullptr;
    void SetUp() override {
        d = test_display();
        ASSERT_NE(d, nullptr) << kNoDisplay;
        // design_ref() gives access to the shared design itself, so this assignment drops whatever
        // an earlier test has set.
        xf::design_ref() = Design{};
        unsetenv("MOTH_ROUNDED");
    }
    // Resets again on the way out, because the design and the environment outlive this fixture and
    // would reach tests that do not use it.
    void TearDown() override {
        xf::design_ref() = Design{};
        unsetenv("MOTH_ROUNDED");
    }
    // Red fill and green border let a probe tell the two apart. The style is polished all the
    // same: under the initial design it is drawn flat, but once a test enables the design the same
    // style yields a card.
    static SStyle flat_style(int radius, int border_width) {
        SStyle s;
        s.bg_pixel = 0xff0000;
        s.border_pixel = 0x00ff00;
        s.bg = Srgb{255, 0, 0};
        s.border = Srgb{0, 255, 0};
        s.polished = true;
        s.radius = radius;
        s.border_width = border_width;
        return s;
    }
};

// ---- geometry ----------------------------------------------------------------

TEST_F(ShapeTest, RadiusForControlsAndPanels) {
    // The expected values follow from a base, the font height held between 16 and 40, times 0.5
    // for controls or 1.1 for panels. A box counts as a panel from 300 wide or 90 high. The result
    // is rounded and then capped at half the shorter side: 300 x 30 gives 17.6, rounded to 18,
    // capped to 15.
    struct Case {
        int w, h, font_height, radius;
        const char* what;
    } cases[] = {
        {100, 30, 13, 8, "button: round(16 * 0.5)"},
        {200, 120, 0, 18, "panel: round(16 * 1.1)"},
        {100, 30, 17, 9, "8.5 rounds away from zero"},
        {10, 40, 0, 5, "capped at half the shorter side"},
        {300, 30, 0, 15, "300 wide counts as a panel, then capped"},
        {299, 89, 0, 8, "just below both panel thresholds"},
        {100, 90, 0, 18, "90 high counts as a panel"},
        {400, 400, 60, 44, "font height capped at 40: round(40 * 1.1)"},
        {0, 0, 0, 0, "empty"},
        {-10, 30, 0, 0, "negative size"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xf::radius_for(c.w, c.h, c.font_height), c.radius) << c.what;
}

TEST_F(ShapeTest, RoundedContainsCutsCornersOnlyInRoundedMode) {
    // With radius 8 the top-left arc has its centre at (8, 8). Point (2, 2) has a squared distance
    // of 36 + 36 = 72, more than 64, and is outside; (3, 3) has 50 and is inside. In the 10-wide
    // box the radius becomes 5: (0, 5) lies exactly on the arc and counts as inside, while (0, 4)
    // has 26 against 25 and does not.
    struct Case {
        bool rounded;
        int x, y, x0, y0, x1, y1, r;
        bool inside;
        const char* what;
    } cases[] = {
        {true, 0, 0, 0, 0, 40, 30, 8, false, "exact corner point"},
        {true, 8, 0, 0, 0, 40, 30, 8, true, "where the top edge starts"},
        {true, 2, 2, 0, 0, 40, 30, 8, false, "inside the box, outside the arc"},
        {true, 3, 3, 0, 0, 40, 30, 8, true, "just inside the arc"},
        {true, 40, 15, 0, 0, 40, 30, 8, true, "right edge counts as inside"},
        {true, 40, 30, 0, 0, 40, 30, 8, false, "bottom-right corner point"},
        {true, 41, 15, 0, 0, 40, 30, 8, false, "right of the box"},
        {true, 20, -1, 0, 0, 40, 30, 8, false, "above the box"},
        {true, 0, 0, 0, 0, 40, 30, 0, true, "radius 0 is a plain box"},
        {true, 0, 5, 0, 0, 10, 40, 8, true, "radius capped at 5 by the 10 width"},
        {true, 0, 4, 0, 0, 10, 40, 8, false, "capped radius still cuts"},
        {false, 0, 0, 0, 0, 40, 30, 8, true, "flat: corner point is inside"},
        {false, 41, 0, 0, 0, 40, 30, 8, false, "flat: outside stays outside"},
    };
    for (const Case& c : cases) {
        // The last rows turn rounding off, which leaves the plain box test with its edges
        // included.
        xf::design_ref().enabled = c.rounded;
        EXPECT_EQ(xf::rounded_contains(c.x, c.y, c.x0, c.y0, c.x1, c.y1, c.r), c.inside) << c.what;
    }
}

TEST_F(ShapeTest, MothRoundedOffSwitchesHitTestingFlatAtOnce) {
    xf::design_ref().enabled = true;
    // Shows that the corner is cut before the variable is set; without this the checks below could
    // pass for the wrong reason.
    EXPECT_FALSE(xf::rounded_contains(0, 0, 0, 0, 40, 30, 8));
    // The design stays enabled throughout, so the variable alone overrides it. The answer changes
    // from one call to the next, which means a value read once and kept would fail here.
    for (const char* off : {"off", "0"}) {
        setenv("MOTH_ROUNDED", off, 1);
        EXPECT_TRUE(xf::rounded_contains(0, 0, 0, 0, 40, 30, 8)) << off;
    }
    // Only the spellings tested above switch rounding off; another word such as "no" leaves it on.
    setenv("MOTH_ROUNDED", "no", 1);
    EXPECT_FALSE(xf::rounded_contains(0, 0, 0, 0, 40, 30, 8));
}

TEST_F(ShapeTest, LightenAndDarkenRoundHalvesAwayFromZero) {
    // Lightening moves a channel towards 255 by the share k, and darkening scales it by 1 - k. For
    // 100 and k = 0.07 that is 100 + 155 * 0.07 = 110.85, rounded to 111, and 100 * 0.93 = 93. The
    // last row holds the ends of the range: 255 cannot get lighter, nor 0 darker.
    struct Case {
        Srgb in;
        double k;
        Srgb lightened, darkened;
    } cases[] = {
        {{100, 150, 200}, 0.07, {111, 157, 204}, {93, 140, 186}},
        {{100, 150, 200}, 0.05, {108, 155, 203}, {95, 143, 190}},  // 142.5 -> 143
        {{0, 255, 5}, 0.5, {128, 255, 130}, {0, 128, 3}},          // 127.5, 2.5
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xf::lighten(c.in, c.k), c.lightened) << c.k;
        EXPECT_EQ(xf::darken(c.in, c.k), c.darkened) << c.k;
    }
}

// ---- flat drawing on the server -------------------------------------------------

struct Probe {
    int x, y;
    // False only asks for some other colour at that point, not for the cleared background.
    bool set;
};

// Works on one snapshot taken by the caller, so all probes see the same state of the canvas. The
// checks do not stop the test, so a failing shape reports each wrong point.
void expect_pixels(const Canvas& cv, const std::vector<uint32_t>& px, uint32_t colour,
                   const std::vector<Probe>& probes, const std::string& what) {
    for (const Probe& p : probes) {
        bool set = cv.at(px, p.x, p.y) == colour;
        EXPECT_EQ(set, p.set) << what << " at (" << p.x << ", " << p.y << ")";
    }
}

TEST_F(ShapeTest, FlatFillHasQuarterDiscCornersOrIsAPlainRectangle) {
    // clang-format off
    struct Case {
        // The right and bottom edges are exclusive: x1 = 60 fills up to column 59. With radius 10
        // the top-left disc is centred near (20, 20), so (11, 11) is about 12.7 away and stays
        // bare, while (14, 14) is about 8.5 away and is filled. Rounding needs a height above
        // twice the radius: 12 pixels with radius 6 give a plain rectangle, 13 give round corners.
        int radius, x0, y0, x1, y1;
        std::vector<Probe> probes;
        const char* what;
    } cases[] = {
        {10, 10, 10, 60, 50,
         {{10, 10, false}, {11, 11, false}, {14, 14, true},   // top-left disc
          {59, 10, false}, {55, 14, true},                    // top-right disc
          {59, 49, false}, {55, 45, true},                    // bottom-right disc
          {10, 49, false}, {14, 45, true},                    // bottom-left disc
          {20, 10, true}, {49, 10, true}, {10, 20, true}, {59, 39, true},  // rectangles
          {35, 30, true}, {59, 30, true}, {35, 49, true},
          {60, 30, false}, {35, 50, false}, {9, 30, false}, {35, 9, false}},
         "radius 10 in 50 x 40"},
        {6, 10, 10, 60, 22,
         {{10, 10, true}, {59, 21, true}, {10, 21, true}, {60, 21, false}, {59, 22, false}},
         "radius 6 in a 12-pixel height: plain rectangle"},
        {6, 10, 10, 60, 23, {{10, 10, false}, {35, 10, true}}, "radius 6 in 13 pixels: rounded"},
        {0, 10, 10, 60, 50, {{10, 10, true}, {59, 49, true}, {60, 50, false}}, "radius 0"},
    };
    // clang-format on
    Canvas cv(d, 100, 80);
    for (const Case& c : cases) {
        // All cases share one canvas, so pixels left by the previous shape would satisfy or break
        // the next probes.
        cv.clear(0x000000);
        xf::fill_rounded_rect(d, cv.pm, cv.gc, flat_style(c.radius, 1), c.x0, c.y0, c.x1, c.y1);
        expect_pixels(cv, cv.pixels(), 0xff0000, c.probes, c.what);
        // A flat fill must not be remembered as a card, or the outline that follows it would be
        // left out.
        EXPECT_EQ(xf::rounded_fill_rect().filled, 0) << c.what;
    }
}

// Any pixel of the 3 x 3 block around (x, y) in the colour: arcs are
// rasterised by the server, so an exact pixel would test its algorithm.
bool near(const Canvas& cv, const std::vector<uint32_t>& px, int x, int y, uint32_t colour) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (cv.at(px, x + dx, y + dy) == colour) return true;
    return false;
}

TEST_F(ShapeTest, OutlineIsARectangleOrLinesAndQuarterArcs) {
    Canvas cv(d, 100, 80);
    cv.clear(0x000000);
    // Unlike the fill, the outline includes x1 and y1: (60, 50) is drawn here, where a fill with
    // the same arguments ends at (59, 49).
    xf::draw_rounded_outline(d, cv.pm, cv.gc, flat_style(0, 1), 10, 10, 60, 50);
    expect_pixels(cv, cv.pixels(), 0x00ff00,
                  {{10, 10, true},
                   {60, 50, true},
                   {10, 30, true},
                   {60, 30, true},
                   {35, 10, true},
                   {35, 50, true},
                   {11, 30, false},
                   {35, 11, false},
                   {61, 30, false},
                   {35, 51, false}},
                  "square outline");

    cv.clear(0x000000);
    // With radius 10 the straight lines run from 20 to 50 across and from 20 to 40 down, which
    // leaves the four corner points bare.
    xf::draw_rounded_outline(d, cv.pm, cv.gc, flat_style(10, 1), 10, 10, 60, 50);
    std::vector<uint32_t> px = cv.pixels();
    expect_pixels(cv, px, 0x00ff00,
                  {{20, 10, true},
                   {50, 10, true},
                   {60, 20, true},
                   {60, 40, true},
                   {10, 30, true},
                   {35, 50, true},
                   {10, 10, false},
                   {60, 10, false},
                   {60, 50, false},
                   {10, 50, false},
                   {20, 20, false},
                   {35, 30, false}},
                  "rounded outline");
    // The quarter arcs pass through the 45-degree points of their circles.
    struct Arc {
        // A 45-degree point lies 10 * 0.707, about 7, from the circle's centre along both axes.
        // Centres at 20 and 50 across, 20 and 40 down, give 13 and 57, and 13 and 47.
        int x, y;
    } arcs[] = {{13, 13}, {57, 13}, {57, 47}, {13, 47}};
    for (const Arc& a : arcs)
        EXPECT_TRUE(near(cv, px, a.x, a.y, 0x00ff00)) << "arc near (" << a.x << ", " << a.y << ")";
}

TEST_F(ShapeTest, OutlineLeavesItsLineWidthInTheGc) {
    Canvas cv(d, 100, 80);
    cv.clear(0x000000);
    xf::draw_rounded_outline(d, cv.pm, cv.gc, flat_style(0, 3), 10, 10, 60, 50);
    // A 3-pixel line is centred on its coordinate, so the top edge at y = 10 covers rows 9 to 11.
    expect_pixels(cv, cv.pixels(), 0x00ff00, {{35, 9, true}, {35, 11, true}, {35, 12, false}},
                  "3-pixel line");
    XGCValues v;
    // The GC keeps the width after the call, so code that draws with the same GC afterwards gets
    // 3-pixel lines unless it sets its own. The assertion guards v, which is not filled in when
    // the query fails.
    ASSERT_TRUE(XGetGCValues(d, cv.gc, GCLineWidth, &v));
    EXPECT_EQ(v.line_width, 3);
}

// ---- the fill memo ---------------------------------------------------------------

TEST_F(ShapeTest, OutlineAfterACardFillIsSkippedOnlyForThinBorders) {
    xf::design_ref().enabled = true;
    // The outline is left out only when the last fill was a card, the rectangle is the same and
    // the border is no wider than the card's own. The first row meets all three conditions; the
    // others break one each.
    struct Case {
        bool card_fill;
        bool same_rect;
        int border_width;
        bool drawn;
        const char* what;
    } cases[] = {
        {true, true, 1, false, "card has its own 1-pixel border"},
        {true, true, 2, true, "wider outline is still drawn"},
        {true, false, 1, true, "other rectangle"},
        {false, true, 1, true, "flat fill"},
    };
    Canvas cv(d, 120, 100);
    for (const Case& c : cases) {
        cv.clear(0x000000);
        SStyle s = flat_style(6, c.border_width);
        // The design is enabled for all rows, so this flag alone decides between a card and a flat
        // fill.
        s.polished = c.card_fill;
        xf::fill_rounded_rect(d, cv.pm, cv.gc, s, 30, 30, 90, 70);
        EXPECT_EQ(xf::rounded_fill_rect().filled, c.card_fill ? 1 : 0) << c.what;
        std::vector<uint32_t> before = cv.pixels();
        // One pixel more on the right is enough for the rectangle not to match the remembered one.
        int shift = c.same_rect ? 0 : 1;
        xf::draw_rounded_outline(d, cv.pm, cv.gc, s, 30, 30, 90 + shift, 70);
        // Comparing whole snapshots catches a stray line anywhere, and needs no knowledge of how
        // the card itself looks.
        EXPECT_EQ(cv.pixels() != before, c.drawn) << c.what;
        // The outline call clears the memo whether it drew or not, so a fill can affect only the
        // one outline after it.
        EXPECT_EQ(xf::rounded_fill_rect().filled, 0) << c.what;
    }
    // The memo is used once: a second outline of the same card is drawn.
    cv.clear(0x000000);
    xf::fill_rounded_rect(d, cv.pm, cv.gc, flat_style(6, 1), 30, 30, 90, 70);
    xf::draw_rounded_outline(d, cv.pm, cv.gc, flat_style(6, 1), 30, 30, 90, 70);
    // Taken after the first outline, which used up the memo, so a difference can only come from
    // the second one.
    std::vector<uint32_t> before = cv.pixels();
    xf::draw_rounded_outline(d, cv.pm, cv.gc, flat_style(6, 1), 30, 30, 90, 70);
    EXPECT_NE(cv.pixels(), before);
}

TEST_F(ShapeTest, FillFallsBackToFlatWhenCardsAreOffOrTooSmall) {
    // The rectangle starts at y = 10, so y1 = 12 is 2 pixels high and y1 = 13 is 3, the smallest
    // height here that still gets a card. Its width is 3 as well, from 20 to 22.
    struct Case {
        bool enabled;
        const char* rounded_env;
        int y1;
        int filled;
        const char* what;
    } cases[] = {
        {true, nullptr, 50, 1, "card"},
        {false, nullptr, 50, 0, "no theme"},
        {true, "off", 50, 0, "MOTH_ROUNDED=off"},
        {true, "0", 50, 0, "MOTH_ROUNDED=0"},
        {true, nullptr, 12, 0, "2 pixels high: no card"},
        {true, nullptr, 13, 1, "3 pixels high: card"},
    };
    Canvas cv(d, 100, 80);
    for (const Case& c : cases) {
        xf::design_ref().enabled = c.enabled;
        // Both branches act on the environment, because a value set for one row would otherwise
        // still hold in the next.
        if (c.rounded_env)
            setenv("MOTH_ROUNDED", c.rounded_env, 1);
        else
            unsetenv("MOTH_ROUNDED");
        cv.clear(0x000000);
        xf::fill_rounded_rect(d, cv.pm, cv.gc, flat_style(0, 1), 20, 10, 23, c.y1);
        EXPECT_EQ(xf::rounded_fill_rect().filled, c.filled) << c.what;
        std::vector<uint32_t> px = cv.pixels();
        // The style has radius 0, so the flat fallback is a solid rectangle whose first and last
        // pixels can be tested exactly. For card rows the memo is the evidence.
        if (!c.filled) {
            EXPECT_EQ(cv.at(px, 20, 10), 0xff0000u) << c.what;
            EXPECT_EQ(cv.at(px, 22, c.y1 - 1), 0xff0000u) << c.what;
            EXPECT_EQ(cv.at(px, 23, c.y1 - 1), 0x000000u) << c.what;
        }
    }
}

// ---- which card the faces ask for --------------------------------------------------

const xf::CardSpec* only_cached_card() {
    auto& cache = xf::card_cache();
    // Null for an empty cache and also for several entries, so a test cannot inspect the wrong
    // card. The pointer refers to the key inside the cache and must not be used after the cache is
    // cleared.
    return cache.size() == 1 ? &cache.begin()->first : nullptr;
}

TEST_F(ShapeTest, FacesAskForTheirRadiusAndShadowStrength) {
    xf::design_ref().enabled = true;
    using Face = void (*)(Display*, Drawable, GC, const SStyle&, int, int, int, int);
    // The style asks for radius 6, yet no row expects it: cards take their radius from the size.
    // At 300 x 34 the width would make a panel, but the control face stays at 8, while the panel
    // face gets 18 capped to 17. The fill asks for 0.225, half of 0.45.
    struct Case {
        Face face;
        int w, h;
        int radius;
        double shadow_alpha;
        const char* what;
    } cases[] = {
        {xf::draw_polished_control, 300, 34, 8, 0.45, "control keeps the control radius"},
        {xf::draw_polished, 300, 34, 17, 0.45, "panel radius, capped by the height"},
        {xf::draw_polished_control, 10, 40, 5, 0.45, "control capped at half the width"},
        {xf::fill_rounded_rect, 200, 120, 18, 0.225, "fill: half the shadow"},
    };
    Canvas cv(d, 400, 200);
    SStyle s = flat_style(6, 1);
    // The gradient is computed from these Srgb values; bg_pixel stays red and does not show up in
    // the expected colours.
    s.bg = Srgb{100, 150, 200};
    s.border = Srgb{1, 2, 3};
    for (const Case& c : cases) {
        // Leaves room for exactly one entry, the card this row is about to request.
        xf::card_cache().clear();
        c.face(d, cv.pm, cv.gc, s, 40, 40, 40 + c.w, 40 + c.h);
        const xf::CardSpec* spec = only_cached_card();
        ASSERT_NE(spec, nullptr) << c.what;
        EXPECT_EQ(spec->radius, c.radius) << c.what;
        EXPECT_DOUBLE_EQ(spec->shadow_alpha, c.shadow_alpha) << c.what;
        // The gradient runs from the background lightened by 0.07 to the background darkened by
        // 0.05, the same numbers as in the lighten and darken table above.
        EXPECT_EQ(spec->top, (Srgb{111, 157, 204})) << c.what;
        EXPECT_EQ(spec->bottom, (Srgb{95, 143, 190})) << c.what;
        EXPECT_EQ(spec->border, s.border) << c.what;
        EXPECT_EQ(spec->backdrop, (Srgb{13, 17, 23})) << c.what;
    }
}

TEST_F(ShapeTest, ShellDrawsACardOrFillsWithTheCurrentForeground) {
    // clang-format off
    struct Case {
        // A card needs the rounded look, the caller's wish for a card and at least 3 pixels of
        // height; y1 = 42 leaves only 2. White is replaced by the style background only if the
        // style is polished and white_is_style is set. The match is exact, so a fill of 254, 255,
        // 255 is kept.
        bool rounded;
        bool card;
        bool polished;
        bool white_is_style;
        int y1;
        bool flag;
        Srgb top, border;
        const char* what;
        // Comes last with a default, so that rows using plain white can leave it out.
        Srgb fill = {255, 255, 255};
    } cases[] = {
        {true, true, true, true, 55, true, {111, 157, 204}, {1, 2, 3}, "white becomes the style bg"},
        {true, true, true, false, 55, true, {255, 255, 255}, {1, 2, 3}, "white kept"},
        {true, true, false, true, 55, true, {255, 255, 255}, {199, 199, 199},
         "unpolished: darkened fill as border, white kept"},
        {true, false, true, true, 55, false, {}, {}, "no card wanted"},
        {false, true, true, true, 55, false, {}, {}, "flat look"},
        {true, true, true, true, 42, false, {}, {}, "2 pixels high"},
        {true, true, true, true, 55, true, {254, 255, 255}, {1, 2, 3},
         "only pure white becomes the style bg", {254, 255, 255}},
    };
    // clang-format on
    Canvas cv(d, 100, 80);
    for (const Case& c : cases) {
        xf::design_ref().enabled = c.rounded;
        SStyle s = flat_style(6, 1);
        s.bg = Srgb{100, 150, 200};
        s.border = Srgb{1, 2, 3};
        s.polished = c.polished;
        cv.clear(0x000000);
        xf::card_cache().clear();
        xf::shell_rounded_flag() = !c.flag;  // must be overwritten either way
        // A value found in neither the style nor the fill: seeing it on the canvas proves that the
        // flat path paints with the foreground the caller has set.
        XSetForeground(d, cv.gc, 0x123456);
        xf::draw_shell(d, cv.pm, cv.gc, s, c.fill, c.card, 0.0, 20, 40, 60, c.y1, c.white_is_style);
        EXPECT_EQ(xf::shell_rounded_flag(), c.flag) << c.what;
        std::vector<uint32_t> px = cv.pixels();
        // The card is judged by what was requested from the cache, as its pixels are blended. The
        // ASSERT keeps a missing card from being dereferenced.
        if (c.flag) {
            const xf::CardSpec* spec = only_cached_card();
            ASSERT_NE(spec, nullptr) << c.what;
            EXPECT_EQ(spec->top, c.top) << c.what;
            EXPECT_EQ(spec->border, c.border) << c.what;
            // The shadow strength is handed through without arithmetic, so an exact comparison of
            // doubles works.
            EXPECT_EQ(spec->shadow_alpha, 0.0) << c.what;
        } else {
            // Without a card the shell is a plain rectangle with exclusive right and bottom edges:
            // columns 20 to 59 are filled and column 60 stays black.
            EXPECT_EQ(cv.at(px, 20, 40), 0x123456u) << c.what;
            EXPECT_EQ(cv.at(px, 59, c.y1 - 1), 0x123456u) << c.what;
            EXPECT_EQ(cv.at(px, 60, 40), 0x000000u) << c.what;
        }
    }
}

}  // namespace
