// SPDX-License-Identifier: MIT
// Render-mode and cache switches decided once from the environment, the
// colour, font, width and card caches with their bounds, and text fitting.
#include "toolkit/moth_cache.h"
#include "toolkit/moth_design.h"

#include "tests/unit/styles_fixture.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace {

// A null value removes the variable, while an empty string leaves it set but empty; the tables
// below try both. The tests call this inside child processes, so the test program's own
// environment stays as it was.
void set_env(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// ---- decided once per process: checked in children ---------------------------

TEST(RenderMode, FirstUseReadsTheEnvironment) {
    // Only the exact spellings "dirty" and "immediate" select another mode. Different case, a
    // trailing space, an empty value or an unknown word all end in mode 2.
    struct Case {
        const char* value;  // null = unset
        int mode;
    } cases[] = {
        {nullptr, 2}, {"", 2},          {"retained", 2},  {"Retained", 2}, {"prerender", 2},
        {"dirty", 1}, {"immediate", 0}, {"IMMEDIATE", 2}, {"dirty ", 2},
    };
    for (const Case& c : cases) {
        int got = in_child([&] {
            set_env("MOTH_RENDER_MODE", c.value);
            // The first call fixes the mode for the rest of the process. If the second call gave
            // something else the child would return 100, which matches no expected mode.
            int first = xf::render_mode_state();
            set_env("MOTH_RENDER_MODE", "immediate");  // too late: already decided
            return xf::render_mode_state() == first ? first : 100;
        });
        EXPECT_EQ(got, c.mode) << (c.value ? c.value : "(unset)");
    }
}

// In the child: 1 when the caches stayed empty while still giving right
// answers, 0 when they filled, anything else is a fault. Each round asks for
// things not asked for before.
int observe_caches(Display* d, int round) {
    // Font, colour and text all change with the round. Were they the same, round 1 would find the
    // entries of round 0, and a working cache would look as if it had stopped filling.
    const char* font_name = round == 0 ? "fixed" : "6x13";
    XFontStruct* font = XLoadQueryFont(d, font_name);
    // Loaded straight through Xlib, so that the font cache is still untouched when its size is
    // taken below.
    if (!font) return 20;
    const std::string text = "abc" + std::to_string(round);
    size_t colours = xf::color_cache().size();
    size_t fonts = xf::font_cache().size();
    size_t widths = xf::text_width_cache().size();
    int scr = MTXDefaultScreen(d);
    // Asking twice checks both paths: the first pass misses, and the second must give the same
    // answers without adding a further entry.
    for (int i = 0; i < 2; ++i) {
        // Each fault has its own code, so a failing child tells which step went wrong. The length
        // 4 in the width check fits "abc" plus one digit, so round must stay below 10.
        if (xf::alloc_color_cached(d, scr, 1, 2, 3 + round) != 0x010203u + round) return 21;
        if (!xf::load_font_cached(d, font_name)) return 22;
        if (xf::text_width_cached(font, text) != XTextWidth(font, text.data(), 4)) return 23;
    }
    // The three caches have to agree. If only some of them grew, neither flag holds and the result
    // is 24.
    bool none = xf::color_cache().size() == colours && xf::font_cache().size() == fonts &&
                xf::text_width_cache().size() == widths;
    bool all = xf::color_cache().size() == colours + 1 && xf::font_cache().size() == fonts + 1 &&
               xf::text_width_cache().size() == widths + 1;
    return none ? 1 : all ? 0 : 24;
}

TEST(CacheSwitch, OnlyOneAndOnTurnTheCachesOff) {
    struct Case {
        const char* value;  // null = unset
        int off;
    } cases[] = {
        {nullptr, 0}, {"1", 1}, {"on", 1}, {"yes", 0}, {"true", 0},
        {"ON", 0},    {"0", 0}, {"", 0},   {"1 ", 0},
    };
    for (const Case& c : cases) {
        int got = in_child([&] {
            Display* d = XOpenDisplay(nullptr);
            if (!d) return 30;
            xf::cache_switch() = -1;  // a fresh process has not decided yet
            set_env("MOTH_NO_CACHE", c.value);
            int first = observe_caches(d, 0);
            // The variable is turned to the opposite of what the first round saw. A switch that
            // was read again would make the second round differ and return 31.
            set_env("MOTH_NO_CACHE", c.off ? "0" : "1");  // too late: already decided
            int second = observe_caches(d, 1);
            return first == second ? first : 31;
        });
        EXPECT_EQ(got, c.off) << (c.value ? c.value : "(unset)");
    }
}

// The switch is decided by the first call of any of the three caches, also a
// call that needs no cache (an empty font name, a text without a font).
TEST(CacheSwitch, DecidedByTheFirstCallWhateverItAsksFor) {
    struct Case {
        const char* what;
        std::function<void(Display*)> first_call;
    } cases[] = {
        {"colour", [](Display* d) { xf::alloc_color_cached(d, MTXDefaultScreen(d), 1, 2, 3); }},
        {"font, empty name", [](Display* d) { xf::load_font_cached(d, ""); }},
        {"font", [](Display* d) { xf::load_font_cached(d, "fixed"); }},
        {"width, no font", [](Display*) { xf::text_width_cached(nullptr, "abc"); }},
    };
    for (const Case& c : cases) {
        int got = in_child([&] {
            Display* d = XOpenDisplay(nullptr);
            if (!d) return 30;
            xf::cache_switch() = -1;  // a fresh process has not decided yet
            set_env("MOTH_NO_CACHE", "1");
            c.first_call(d);
            // The variable is gone before caches_off() is asked, so 1 can only come from a
            // decision made during first_call. Had that call decided nothing, the question itself
            // would read the unset variable and answer 0.
            set_env("MOTH_NO_CACHE", nullptr);
            return xf::caches_off() ? 1 : 0;
        });
        EXPECT_EQ(got, 1) << c.what;
    }
}

// ---- colours and fonts ---------------------------------------------------------

struct CacheTest : ::testing::Test {
    Display* d = nullptr;
    int scr = 0;
    void SetUp() override {
        d = test_display();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use d
        // without checking it again.
        ASSERT_NE(d, nullptr) << kNoDisplay;
        scr = MTXDefaultScreen(d);
    }
};

// Only the low byte of a channel counts: 266 becomes 10, 276 becomes 20, 542 becomes 30 and -1
// becomes 255. The first three rows therefore share one pixel and one entry, and six requests
// leave four entries.
TEST_F(CacheTest, ColourKeyKeepsTheLowEightBitsOfEachChannel) {
    struct Case {
        int r, g, b;
        unsigned long pixel;
    } cases[] = {
        {10, 20, 30, 0x0a141e}, {266, 20, 30, 0x0a141e}, {10, 276, 542, 0x0a141e},
        {-1, 0, 0, 0xff0000},   {0, 0, 0, 0x000000},     {255, 255, 255, 0xffffff},
    };
    xf::color_cache().clear();
    for (const Case& c : cases)
        EXPECT_EQ(xf::alloc_color_cached(d, scr, c.r, c.g, c.b), c.pixel)
            << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(xf::color_cache().size(), 4u);  // 0a141e, ff0000, black, white
}

TEST_F(CacheTest, FontsLoadOnceAndFailuresAreTriedAgain) {
    // Counts are taken relative to this size because the cache outlives a single test. The final
    // "one more" relies on 6x13 not being cached yet; the earlier tests here load it only in a
    // child process.
    size_t before = xf::font_cache().size();
    EXPECT_EQ(xf::load_font_cached(d, ""), nullptr);
    EXPECT_EQ(xf::load_font_cached(d, "-nosuch-font-*"), nullptr);
    EXPECT_EQ(xf::font_cache().size(), before);
    XFontStruct* a = xf::load_font_cached(d, "6x13");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(xf::load_font_cached(d, "6x13"), a);
    EXPECT_EQ(xf::font_cache().size(), before + 1);
}

// ---- text widths ----------------------------------------------------------------

TEST_F(CacheTest, WidthsWithoutAFontAreEightPixelsPerByte) {
    size_t before = xf::text_width_cache().size();
    EXPECT_EQ(xf::text_width_cached(nullptr, ""), 0);
    EXPECT_EQ(xf::text_width_cached(nullptr, "abc"), 24);
    // The explicit length keeps the zero byte inside the string, so all three bytes are counted: 3
    // * 8 = 24.
    EXPECT_EQ(xf::text_width_cached(nullptr, std::string("a\0b", 3)), 24);
    EXPECT_EQ(xf::text_width_cache().size(), before);
}

TEST_F(CacheTest, WidthKeyIsFontIdNulText) {
    XFontStruct* font = xf::load_font_cached(d, "fixed");
    ASSERT_NE(font, nullptr);
    // The zero byte separates the decimal id from the text. Without it, font 1 with the text "23"
    // and font 12 with the text "3" would share a key.
    std::string id = std::to_string(font->fid);
    EXPECT_EQ(xf::text_width_key(font, "ab"), id + std::string(1, '\0') + "ab");
    EXPECT_EQ(xf::text_width_key(font, ""), id + std::string(1, '\0'));
}

TEST_F(CacheTest, SameTextInTwoFontsIsTwoEntries) {
    XFontStruct* a = xf::load_font_cached(d, "fixed");
    XFontStruct* b = xf::load_font_cached(d, "6x13");
    ASSERT_TRUE(a && b);
    // The key holds the font's id, so two entries can only be expected if the ids really differ.
    ASSERT_NE(a->fid, b->fid);
    xf::text_width_cache().clear();
    EXPECT_EQ(xf::text_width_cached(a, "depth"), XTextWidth(a, "depth", 5));
    EXPECT_EQ(xf::text_width_cached(b, "depth"), XTextWidth(b, "depth", 5));
    EXPECT_EQ(xf::text_width_cached(a, "depth"), XTextWidth(a, "depth", 5));
    EXPECT_EQ(xf::text_width_cache().size(), 2u);
}

TEST_F(CacheTest, WidthCacheEmptiesOnTheMissAfter8193Entries) {
    XFontStruct* font = xf::load_font_cached(d, "fixed");
    ASSERT_NE(font, nullptr);
    auto& cache = xf::text_width_cache();
    cache.clear();
    // The limit is checked on a miss, before the insert: 8192 entries still accept one more, but
    // at 8193 the next new text empties the cache and is then stored alone. The miss that empties
    // it must still return the right width.
    for (int i = 0; i < 8193; ++i) xf::text_width_cached(font, "t" + std::to_string(i));
    EXPECT_EQ(cache.size(), 8193u);
    xf::text_width_cached(font, "t0");  // a hit changes nothing
    EXPECT_EQ(cache.size(), 8193u);
    EXPECT_EQ(xf::text_width_cached(font, "new"), XTextWidth(font, "new", 3));
    EXPECT_EQ(cache.size(), 1u);
    xf::text_width_cached(font, "t0");  // an earlier text is a miss again
    EXPECT_EQ(cache.size(), 2u);
}

// ---- fit_text ---------------------------------------------------------------------

TEST(FitText, WithoutAFontCountsEightPixelsPerByte) {
    SStyle plain;
    // Three ranges are covered: text that fits is left alone, a width of at least 24 keeps room
    // for the dots, and a narrower one cuts without them. For 47 pixels, 47 - 24 = 23 leaves room
    // for two characters.
    struct Case {
        const char* text;
        int max_width;
        const char* want;
    } cases[] = {
        {"abcdef", 48, "abcdef"},  // fits unchanged
        {"abcdef", 40, "ab..."},   // 2 * 8 + 24
        {"abcdef", 47, "ab..."},   // abc... is 48
        {"abcdef", 25, "..."},     // only the bare ellipsis fits
        {"abcdef", 24, "..."},
        {"abcdef", 20, "ab"},  // narrower than the ellipsis: plain cut
        {"abcdef", 7, ""},
        {"abcdef", 0, ""},
        {"abcdef", -5, ""},
        {"", 5, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xf::fit_text(plain, c.text, c.max_width), c.want)
            << c.text << " in " << c.max_width;
}

TEST_F(CacheTest, WithAFontMeasuresInThatFont) {
    SStyle style;
    style.font = xf::load_font_cached(d, "fixed");
    ASSERT_NE(style.font, nullptr);
    // The expected strings assume equally wide characters. With width u, the 11-character text
    // less one pixel leaves 8u - 1 beside the dots, hence the seven characters "queue d"; 3u - 1
    // pixels hold no dots and just two characters.
    auto width = [&](const std::string& s) {
        return XTextWidth(style.font, s.data(), static_cast<int>(s.size()));
    };
    const std::string text = "queue depth";
    struct Case {
        int max_width;
        std::string want;
    } cases[] = {
        {width(text), text},
        {width(text) - 1, "queue d..."},
        {width("queue..."), "queue..."},
        {width("...") + 1, "..."},
        {width("..."), "..."},
        {width("...") - 1, text.substr(0, static_cast<size_t>((width("...") - 1) / width("q")))},
        {width("q") - 1, ""},
    };
    for (const Case& c : cases) {
        std::string got = xf::fit_text(style, text, c.max_width);
        EXPECT_EQ(got, c.want) << "max " << c.max_width;
        EXPECT_LE(width(got), c.max_width);
    }
}

// ---- card cache ---------------------------------------------------------------------

xf::CardSpec spec_of(int n) {
    // Only the width depends on n, so different numbers give different keys and the same number
    // finds its entry again.
    xf::CardSpec s;
    s.w = 10 + n;
    s.h = 10;
    s.shadow_alpha = 0.45;
    return s;
}

TEST(CardCache, EmptiesBeforeInsertingPast1025Entries) {
    auto& cache = xf::card_cache();
    cache.clear();
    // The cache grows to 1025 entries before a new key empties it. A key already present is found
    // first and triggers neither a clear nor an insert, which the repeated spec_of(0) shows.
    for (int i = 0; i < 1025; ++i) xf::card_cache_insert(spec_of(i), xf::CachedCard{});
    EXPECT_EQ(cache.size(), 1025u);
    xf::card_cache_insert(spec_of(0), xf::CachedCard{});  // present: no insert, no clear
    EXPECT_EQ(cache.size(), 1025u);
    xf::card_cache_insert(spec_of(5000), xf::CachedCard{});
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(xf::card_cache_find(spec_of(0)), nullptr);
    EXPECT_NE(xf::card_cache_find(spec_of(5000)), nullptr);
}

TEST(CardCache, KeyIsEveryFieldAndEntriesAreNeverReplaced) {
    xf::card_cache().clear();
    xf::CachedCard first;
    first.width = 1;
    xf::CachedCard second;
    second.width = 2;
    xf::CardSpec base = spec_of(0);
    xf::card_cache_insert(base, first);
    // The returned card is the stored one, so a second insert under the same key hands back width
    // 1 and the new card is dropped.
    EXPECT_EQ(xf::card_cache_insert(base, second).width, 1);

    xf::CardSpec zero = base;
    zero.shadow_alpha = 0.0;
    xf::card_cache_insert(zero, first);
    xf::CardSpec negative_zero = zero;
    // The two zeros compare equal but differ in their sign bit, so a key built from the raw bytes
    // would miss here.
    negative_zero.shadow_alpha = -0.0;  // equal doubles must find the same entry
    EXPECT_NE(xf::card_cache_find(negative_zero), nullptr);

    // Each variant changes a single field of base. The first differs only far behind the decimal
    // point, so a key with a rounded alpha would wrongly find the base entry.
    xf::CardSpec variants[6] = {base, base, base, base, base, base};
    variants[0].shadow_alpha = 0.45000000001;
    variants[1].top.g = 1;
    variants[2].bottom.b = 1;
    variants[3].border.r = 1;
    variants[4].backdrop.r = 1;
    variants[5].shadow_dy = 1;
    for (const xf::CardSpec& v : variants) EXPECT_EQ(xf::card_cache_find(v), nullptr);
}

}  // namespace
