// SPDX-License-Identifier: MIT
// Label: line breaking and mnemonics as tables, placement, clipping of the
// line block, selection band and grey text checked by pixels.
#include "toolkit/moth_label.h"
#include "tests/unit/widget_pixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Without a font every character is 8 pixels wide; a label 60 wide leaves
// 56 pixels (seven characters) between its 2-pixel insets.
struct WrapCase {
    const char* text;
    bool wrap, mnemonic;
    int width;
    Lines lines;
};

const WrapCase kWrapCases[] = {
    {"one two three", true, true, 60, {"one two", "three"}},
    {"one two three", false, true, 60, {"one two three"}},
    {"supercalifragilistic is long", true, true, 60, {"supercalifragilistic", "is long"}},
    {"a  b", true, true, 12, {"a", "b"}},  // the empty word starts the new line
    {"a  b", true, true, 60, {"a  b"}},
    {"", true, true, 60, {""}},
    {"", false, true, 60, {""}},
    {"line\nbreak kept", true, true, 90, {"line\nbreak", "kept"}},
    {"Save && Quit", false, true, 60, {"Save & Quit"}},
    {"&Open", false, true, 60, {"Open"}},
    {"End&", false, true, 60, {"End"}},
    {"&&&x&", false, true, 60, {"&x"}},
    {"&Open", false, false, 60, {"&Open"}},
    {"&File &Edit &View", true, true, 84, {"File Edit", "View"}},
};

TEST(LabelWrap, LinesTable) {
    SStyle no_font;
    for (const WrapCase& c : kWrapCases) {
        GtkLabel l(nullptr, 0, 0, nullptr, nullptr, 0, 0, c.width, 20);
        l.text = c.text;
        l.wrap = c.wrap;
        l.use_mnemonic = c.mnemonic;
        EXPECT_EQ(l.wrap_lines(no_font), c.lines) << '"' << c.text << "\" width " << c.width;
    }
}

TEST(LabelShape, DefaultsAndSetText) {
    GtkLabel l(nullptr, 0, 0, nullptr, nullptr, 5, 6, 70, 20);
    EXPECT_EQ(l.name, "GtkLabel");
    EXPECT_EQ(l.text, "Label");
    EXPECT_EQ(l.x2, 75);
    EXPECT_EQ(l.y2, 26);
    EXPECT_EQ(l.xalign, 0.0);
    EXPECT_EQ(l.yalign, 0.5);
    EXPECT_FALSE(l.wrap || l.show_selection);
    EXPECT_TRUE(l.use_mnemonic);
    EXPECT_EQ(l.sel_start, -1);
    EXPECT_EQ(l.sel_end, -1);
    EXPECT_EQ(l.selection_rgb, (Srgb{160, 190, 230}));

    l.sel_start = 1;
    l.sel_end = 3;
    l.set_text("Label");  // unchanged text still clears the selection
    EXPECT_EQ(l.sel_start, -1);
    EXPECT_EQ(l.sel_end, -1);
}

TEST(LabelShape, DisabledColourComesFromTheActiveTheme) {
    const MtTheme* saved = mt_theme_active_ref();
    mt_theme_active_ref() = nullptr;
    GtkLabel plain(nullptr, 0, 0, nullptr, nullptr, 0, 0, 10, 10);
    EXPECT_EQ(plain.disabled_rgb, (Srgb{140, 140, 140}));

    mt_theme_active_ref() = &kMtThemes[0];  // github-dark, muted #8b949e
    GtkLabel themed(nullptr, 0, 0, nullptr, nullptr, 0, 0, 10, 10);
    EXPECT_EQ(themed.disabled_rgb, (Srgb{0x8b, 0x94, 0x9e}));
    mt_theme_active_ref() = saved;
}

// ---- drawing with the 6x13 "fixed" font: lines 15 high, baseline 11 down ----

struct LabelDraw : WidgetCanvas {
    GtkLabel label(int x, int y, int w, int h, const char* s) {
        GtkLabel l(dpy, scr, canvas, gc, &reg, x, y, w, h);
        l.text = s;
        return l;
    }
};

struct AlignCase {
    const char* what;
    double xalign, yalign;
    const char* text;
    int x, top;  // expected start of the text and top of its line
};

std::ostream& operator<<(std::ostream& os, const AlignCase& c) { return os << c.what; }

struct LabelAlign : LabelDraw, ::testing::WithParamInterface<AlignCase> {};

// The label spans 20..220 x 40..66; "Hi" is 12 pixels wide.
TEST_P(LabelAlign, PlacesTheLine) {
    const AlignCase& c = GetParam();
    ASSERT_EQ(style.font->ascent + style.font->descent, 13);
    GtkLabel l = label(20, 40, 200, 26, c.text);
    l.xalign = c.xalign;
    l.yalign = c.yalign;
    l.draw();
    text(ref, kFg, c.x, c.top + 11, c.text);
    EXPECT_EQ(region_diff(0, 30, kW, 50), "");
}

INSTANTIATE_TEST_SUITE_P(
    Placement, LabelAlign,
    ::testing::Values(AlignCase{"left, centred", 0.0, 0.5, "Hi", 22, 45},
                      AlignCase{"centre", 0.5, 0.5, "Hi", 114, 45},
                      AlignCase{"right", 1.0, 0.5, "Hi", 206, 45},
                      AlignCase{"top", 0.0, 0.0, "Hi", 22, 40},
                      AlignCase{"bottom", 0.0, 1.0, "Hi", 22, 51},
                      AlignCase{"quarter truncates", 0.25, 0.25, "Hi", 68, 42},
                      // 184 * 0.33 = 60.72 and 11 * 0.33 = 3.63: truncated, not rounded
                      AlignCase{"a third truncates", 0.33, 0.33, "Hi", 82, 43},
                      AlignCase{"too wide for right alignment", 1.0, 0.5,
                                "this line is far too wide for the label", 22, 45}));

TEST_F(LabelDraw, ThreeLinesCentredInTwentySixPixels) {
    // The block is 45 high: its top is 60 + trunc(-9.5) = 51. The third line
    // would end at 96, past the bottom edge 86, and is left out.
    GtkLabel l = label(20, 60, 30, 26, "aaa bbb ccc");
    l.wrap = true;
    l.draw();
    text(ref, kFg, 22, 62, "aaa");
    text(ref, kFg, 22, 77, "bbb");
    EXPECT_EQ(region_diff(10, 40, 60, 70), "");
}

TEST_F(LabelDraw, MnemonicMarkersAreNotDrawn) {
    struct {
        const char* text;
        const char* shown;
    } cases[] = {{"Save && Quit", "Save & Quit"}, {"&Open", "Open"}, {"End&", "End"}};
    for (const auto& c : cases) {
        clear(canvas);
        clear(ref);
        label(20, 40, 200, 26, c.text).draw();
        text(ref, kFg, 22, 56, c.shown);
        EXPECT_EQ(region_diff(0, 30, kW, 50), "") << c.text;
    }
}

TEST_F(LabelDraw, DisabledTextIsGrey) {
    GtkLabel l = label(20, 40, 200, 26, "Quiet");
    l.enabled = false;
    l.disabled_rgb = Srgb{140, 140, 140};
    l.draw();
    text(ref, Srgb{140, 140, 140}, 22, 56, "Quiet");
    EXPECT_EQ(region_diff(0, 30, kW, 50), "");
}

TEST_F(LabelDraw, InvisibleDrawsNothing) {
    GtkLabel l = label(20, 40, 200, 26, "Hidden");
    l.visible = false;
    l.draw();
    EXPECT_EQ(region_diff(0, 0, kW, kH), "");
}

struct BandCase {
    const char* what;
    const char* text;
    bool show;
    int sel_start, sel_end;
    int band_x, band_w;  // band_w 0: no band
};

std::ostream& operator<<(std::ostream& os, const BandCase& c) { return os << c.what; }

struct LabelBand : LabelDraw, ::testing::WithParamInterface<BandCase> {};

// One line at x 22, top 45: the band covers rows 46..58 under the selection.
TEST_P(LabelBand, SelectionBand) {
    const BandCase& c = GetParam();
    GtkLabel l = label(20, 40, 200, 26, c.text);
    l.show_selection = c.show;
    l.sel_start = c.sel_start;
    l.sel_end = c.sel_end;
    l.draw();
    if (c.band_w > 0) fill(ref, Srgb{160, 190, 230}, 22 + c.band_x, 46, c.band_w, 13);
    text(ref, kFg, 22, 56, mt_strip_mnemonics(c.text));
    EXPECT_EQ(region_diff(0, 30, kW, 50), "");
}

INSTANTIATE_TEST_SUITE_P(
    Band, LabelBand,
    ::testing::Values(BandCase{"middle", "abcdef", true, 1, 3, 6, 12},
                      BandCase{"whole", "abcdef", true, 0, 6, 0, 36},
                      BandCase{"end clamped to text", "abcdef", true, 4, 99, 24, 12},
                      BandCase{"start at the end", "abcdef", true, 6, 8, 0, 0},
                      BandCase{"start beyond the end", "abcdef", true, 9, 12, 0, 0},
                      BandCase{"empty", "abcdef", true, 3, 3, 0, 0},
                      BandCase{"reversed", "abcdef", true, 4, 2, 0, 0},
                      BandCase{"no start", "abcdef", true, -1, 3, 0, 0},
                      BandCase{"switched off", "abcdef", false, 1, 3, 0, 0},
                      // measured on the stored text, markers included
                      BandCase{"mnemonic text", "&abc", true, 0, 2, 0, 12},
                      BandCase{"mnemonic prefix", "&abc", true, 2, 3, 12, 6}));

// A label whose text keeps changing (a status line) adds nothing to the width
// cache after its first text, yet places each text by its width; a label that
// keeps its text is measured once.
TEST_F(LabelDraw, OnlyALabelThatKeepsItsTextIsCached) {
    auto& cache = xf::text_width_cache();
    cache.clear();
    GtkLabel title = label(20, 10, 200, 26, "");
    title.set_text("Title");
    title.set_text("Title");
    for (int i = 0; i < 3; ++i) title.draw();
    EXPECT_FALSE(title.text_changes);
    EXPECT_EQ(cache.size(), 1u);

    GtkLabel status = label(20, 40, 200, 26, "");
    status.xalign = 1.0;
    status.wrap = true;
    status.set_text("starting");
    status.draw();
    const size_t after_first = cache.size();
    std::string last;
    for (int i = 0; i < 500; ++i) {
        last = "sample " + std::to_string(i) + ": sda " + std::to_string(i % 7) + " / 1.87";
        status.set_text(last);
        status.draw();
    }
    EXPECT_TRUE(status.text_changes);
    EXPECT_EQ(cache.size(), after_first);

    clear(canvas);
    status.draw();
    text(ref, kFg, 218 - 6 * static_cast<int>(last.size()), 56, last);
    EXPECT_EQ(region_diff(0, 30, kW, 50), "");
}

// A label drawn again only where changed_text_area says, over its last
// frame cleared there alone, equals the label drawn whole over a cleared
// rectangle: the old text is gone wherever it reached, in every alignment.
struct ChangedTextCase {
    const char* what;
    double xalign;
    const char* before;
    const char* after;
};

TEST_F(LabelDraw, TheChangedTextAreaGivesTheWholeDraw) {
    const ChangedTextCase cases[] = {
        {"left, shorter", 0.0, "a long status line of text", "short"},
        {"left, longer", 0.0, "short", "a long status line of text"},
        {"centred, shorter", 0.5, "a long status line of text", "short"},
        {"centred, longer", 0.5, "short", "a long status line of text"},
        {"right, shorter", 1.0, "a long status line of text", "short"},
        {"right, longer", 1.0, "short", "a long status line of text"},
        {"to empty", 0.5, "gone", ""},
        {"from empty", 1.0, "", "here"},
        {"too wide for the label", 0.5, "ok", "this line is far too wide for the label, far"},
    };
    for (const ChangedTextCase& c : cases) {
        SCOPED_TRACE(c.what);
        GtkLabel l = label(20, 40, 200, 26, c.before);
        l.xalign = c.xalign;
        clear(canvas);
        l.draw();
        l.set_text(c.after);
        std::vector<XRectangle> area;
        ASSERT_TRUE(l.changed_text_area(area));
        for (const XRectangle& r : area) fill(canvas, kBack, r.x, r.y, r.width, r.height);
        l.draw();
        clear(ref);
        l.window = ref;
        l.draw();
        l.window = canvas;
        EXPECT_EQ(region_diff(0, 0, kW, kH), "");
    }
}

// Only a single line drawn on the same drawable, in the same place and look,
// can be drawn again in part.
TEST_F(LabelDraw, TheWholeLabelIsDrawnWhenItsLastDrawCannotBeTrusted) {
    struct Case {
        const char* what;
        std::function<void(GtkLabel&)> change;
    };
    const Case cases[] = {
        {"drawn on another drawable", [&](GtkLabel& l) { l.window = ref; }},
        {"moved", [](GtkLabel& l) { l.x1 += 4, l.x2 += 4; }},
        {"disabled", [](GtkLabel& l) { l.enabled = false; }},
        {"wrapped", [](GtkLabel& l) { l.wrap = true; }},
        {"a selection band",
         [](GtkLabel& l) {
             l.show_selection = true;
             l.sel_start = 0;
             l.sel_end = 2;
         }},
    };
    std::vector<XRectangle> area;
    GtkLabel fresh = label(20, 40, 200, 26, "never drawn");
    EXPECT_FALSE(fresh.changed_text_area(area));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GtkLabel l = label(20, 40, 200, 26, "before");
        l.draw();
        l.set_text("after");
        ASSERT_TRUE(l.changed_text_area(area));
        c.change(l);
        EXPECT_FALSE(l.changed_text_area(area));
    }
}

TEST_F(LabelDraw, NoBandOverSeveralLines) {
    GtkLabel l = label(20, 40, 30, 40, "aaa bbb");
    l.wrap = true;
    l.show_selection = true;
    l.sel_start = 0;
    l.sel_end = 2;
    l.draw();
    EXPECT_EQ(count_pixels(canvas, Srgb{160, 190, 230}, 0, 0, kW, kH), 0);
    EXPECT_GT(count_pixels(canvas, kFg, 20, 40, 30, 40), 0);
}

}  // namespace
