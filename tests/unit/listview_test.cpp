// SPDX-License-Identifier: MIT
// TListView: row hit-testing in every layout, arrow keys with
// keep_selection_visible, the icon grid's per-row step, refusals; then its
// drawing read back from the test's X server.
#include "toolkit/moth_listview.h"

#include "tests/unit/widgets2_pixels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The application's table: 920 x 230 at (20, 300), 40 rows.
struct ListFixture : ::testing::Test {
    // Declared before lv, which receives its address: members are built in declaration order, so
    // the style manager exists before the widget and outlives it.
    SStyle_Manager no_fonts{};
    // Display, window and GC are null or 0, so tests on this fixture may change and read state but
    // must not draw. The far corner is (20 + 920, 300 + 230) = (940, 530).
    TListView lv{nullptr, 0, 0, nullptr, &no_fonts, 20, 300, 920, 230};
    int selects = 0;

    // Replaces the six sample rows with 40 one-cell rows, far more than a page holds, so that
    // scrolling and clamping at the last row can be reached. on_select feeds the counter that
    // tells a repeated selection from no selection.
    void SetUp() override {
        lv.rows.clear();
        for (int i = 0; i < 40; ++i) lv.rows.push_back({"row" + std::to_string(i)});
        lv.on_select = [this] { ++selects; };
    }
    // The active theme is global and colours widgets as they are constructed. Resetting it here,
    // and not at the end of a test, also covers a test that stops at a failed ASSERT.
    void TearDown() override { mt_theme_active_ref() = nullptr; }
};

// Builds its own list because SetUp has already replaced the rows of lv.
TEST_F(ListFixture, StartsWithSampleContentAndDefaults) {
    TListView f(nullptr, 0, 0, nullptr, &no_fonts, 0, 0, 100, 100);
    EXPECT_EQ(f.name, "TListView");
    EXPECT_EQ(f.text, "TListView");
    EXPECT_EQ(f.view_mode, 3);
    const struct {
        const char* title;
        int width;
    } want_columns[] = {{"Name", 130}, {"Size", 70}, {"Type", 110}};
    // Must stop the test on failure, since the loop below indexes three columns.
    ASSERT_EQ(f.columns.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.columns[i].title, want_columns[i].title);
        EXPECT_EQ(f.columns[i].width, want_columns[i].width);
    }
    const std::vector<std::vector<std::string>> want_rows = {
        {"alpha.txt", "12 KB", "Text file"}, {"beta.png", "340 KB", "PNG image"},
        {"gamma.cpp", "8 KB", "C++ source"}, {"delta.zip", "1.2 MB", "Archive"},
        {"epsilon", "-", "Folder"},          {"zeta.dat", "96 KB", "Data file"}};
    EXPECT_EQ(f.rows, want_rows);
    EXPECT_EQ(f.header_h, 20);
    EXPECT_EQ(f.row_h, 18);
    EXPECT_EQ(f.bg_rgb, (Srgb{255, 255, 255}));
    EXPECT_EQ(f.selection_rgb, (Srgb{180, 205, 240}));
    EXPECT_EQ(f.grid_rgb, (Srgb{215, 215, 215}));
    EXPECT_EQ(f.disabled_rgb, (Srgb{140, 140, 140}));
    f.add_column("SPARK", 420);
    EXPECT_EQ(f.columns.back().title, "SPARK");
    EXPECT_EQ(f.columns.back().width, 420);
}

// The theme has to be set before f is constructed, as the colours are expected right after
// construction with no other call in between. The selection colour keeps its fixed default.
TEST_F(ListFixture, TakesBackgroundBorderAndMutedFromTheActiveTheme) {
    const MtTheme& t = kMtThemes[2];
    mt_theme_active_ref() = &t;
    TListView f(nullptr, 0, 0, nullptr, &no_fonts, 0, 0, 100, 100);
    // Rebuilds a theme colour as an Srgb from its r, g and b, so that both sides of the
    // comparisons have one type.
    auto rgb = [](const auto& c) { return Srgb{c.r, c.g, c.b}; };
    EXPECT_EQ(f.bg_rgb, rgb(t.bg));
    EXPECT_EQ(f.grid_rgb, rgb(t.border));
    EXPECT_EQ(f.disabled_rgb, rgb(t.muted));
    EXPECT_EQ(f.selection_rgb, (Srgb{180, 205, 240})) << "not from the theme";
}

constexpr int kSame = -1;  // selection left as it was (7)

// select_calls is needed beside expect: pressing row 7 again and pressing no row both leave 7
// selected, but the first calls on_select once and the second does not.
struct HitCase {
    const char* what;
    int mode, top;
    int dx, dy;  // from the widget's top-left corner
    int expect;
    int select_calls;
};

TEST_F(ListFixture, PressSelectsTheRowUnderThePointerInEachLayout) {
    const HitCase cases[] = {
        {"report: header", 3, 0, 100, 10, kSame, 0},
        {"report: header's last line", 3, 0, 100, 19, kSame, 0},
        {"report: first line below the header", 3, 0, 100, 20, 0, 1},
        {"report: row 3", 3, 0, 100, 22 + 3 * 18, 3, 1},
        {"report: last line of row 2", 3, 0, 100, 22 + 3 * 18 - 1, 2, 1},
        {"report: scrolled by 5", 3, 5, 100, 22 + 3 * 18, 8, 1},
        {"report: the selected row again", 3, 0, 100, 22 + 7 * 18, 7, 1},
        {"report: below the last row", 3, 35, 100, 22 + 6 * 18, kSame, 0},
        {"list: row 4", 1, 0, 5, 2 + 4 * 20, 4, 1},
        {"list: top edge", 1, 0, 5, 1, 0, 1},
        {"list: scrolled by 3", 1, 3, 5, 2 + 4 * 20, 7, 1},
        {"large list: row 2", 2, 0, 5, 2 + 2 * 30, 2, 1},
        {"large list: last line of row 1", 2, 0, 5, 2 + 2 * 30 - 1, 1, 1},
        {"icons: line 1, column 2", 0, 0, 4 + 2 * 78 + 10, 4 + 66 + 10, 13, 1},
        {"icons: top plays no part", 0, 5, 4 + 2 * 78 + 10, 4 + 66 + 10, 13, 1},
        {"icons: left of the first cell", 0, 0, 0, 0, 0, 1},
        {"icons: line 3, column 0", 0, 0, 4, 4 + 3 * 66, 33, 1},
        {"icons: right of the last column", 0, 0, 4 + 11 * 78 + 1, 10, kSame, 0},
        {"icons: past the last row", 0, 0, 4 + 9 * 78, 4 + 3 * 66, kSame, 0},
        {"unknown layout", 7, 0, 100, 100, kSame, 0},
    };
    // Each case starts unfocused with row 7 selected. A press inside the widget is consumed and
    // takes the focus even where it hits no row, such as the header.
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.what);
        lv.view_mode = c.mode;
        lv.top = c.top;
        lv.selected = 7;
        lv.focused = false;
        selects = 0;
        EXPECT_TRUE(lv.on_button_press(lv.x1 + c.dx, lv.y1 + c.dy, 1));
        EXPECT_TRUE(lv.focused);
        EXPECT_EQ(lv.selected, c.expect == kSame ? 7 : c.expect);
        EXPECT_EQ(selects, c.select_calls);
    }
}

// A refused press must return false and leave both focus and selection alone. The points lie one
// pixel outside the edges: x 19 against 20, y 531 against 530.
TEST_F(ListFixture, PressRefusedOutsideDisabledInvisibleOrOtherButtons) {
    struct Case {
        const char* what;
        bool visible, enabled;
        int x, y;
        unsigned button;
    };
    const Case cases[] = {
        {"left of the widget", true, true, 19, 400, 1},
        {"below the widget", true, true, 100, 531, 1},
        {"button 3", true, true, 100, 400, 3},
        {"wheel down", true, true, 100, 400, 5},
        {"disabled", true, false, 100, 400, 1},
        {"invisible", false, true, 100, 400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lv.visible = c.visible;
        lv.enabled = c.enabled;
        lv.focused = false;
        lv.selected = 7;
        EXPECT_FALSE(lv.on_button_press(c.x, c.y, c.button));
        EXPECT_FALSE(lv.focused);
        EXPECT_EQ(lv.selected, 7);
    }
    // The counter is not reset between the cases, so one check here covers the whole table.
    EXPECT_EQ(selects, 0);
    lv.visible = lv.enabled = true;
    // Both far edges are inclusive: x 940 is x1 + w and y 530 is y1 + h.
    EXPECT_TRUE(lv.on_button_press(940, 530, 1)) << "the far corner counts as inside";
}

struct KeyCase {
    const char* what;
    int mode, selected, top;
    unsigned long keysym;
    bool consumed;
    int expect_selected, expect_top;
};

// The report shows (230 - 20 - 4) / 18 = 11 rows, the lists (230 - 4) / 20
// = 11 and (230 - 4) / 30 = 7; the icon grid has 920 / 78 = 11 icons a line.
TEST_F(ListFixture, ArrowKeysMoveTheSelectionAndKeepItVisible) {
    // Scrolling moves top just far enough. Down from row 10 selects 11, and a page of 11 then
    // needs top 11 - 11 + 1 = 1; in the large list row 29 with a page of 7 needs top 23. In the
    // icon grid Down adds 11, so 35 becomes 46 and is clamped to 39, and top stays put.
    const KeyCase cases[] = {
        {"report: Down past the last shown row", 3, 10, 0, XK_Down, true, 11, 1},
        {"report: Down inside the page", 3, 4, 0, XK_Down, true, 5, 0},
        {"report: Up on row 0", 3, 0, 0, XK_Up, true, 0, 0},
        {"report: Up above the first shown row", 3, 5, 5, XK_Up, true, 4, 4},
        {"report: Down on the last row", 3, 39, 29, XK_Down, true, 39, 29},
        {"report: Left", 3, 3, 0, XK_Left, true, 2, 0},
        {"report: Right", 3, 3, 0, XK_Right, true, 4, 0},
        {"report: keypad Down (Num Lock off) as Down", 3, 10, 0, XK_KP_Down, true, 11, 1},
        {"report: keypad Up as Up", 3, 5, 5, XK_KP_Up, true, 4, 4},
        {"report: keypad Left as Left", 3, 3, 0, XK_KP_Left, true, 2, 0},
        {"report: keypad Right as Right", 3, 3, 0, XK_KP_Right, true, 4, 0},
        {"report: keypad 2 (Num Lock on) is not a move", 3, 3, 0, XK_KP_2, false, 3, 0},
        {"report: Return is not a move", 3, 3, 0, XK_Return, false, 3, 0},
        {"report: Page_Down is not a move", 3, 3, 0, XK_Page_Down, false, 3, 0},
        {"list: Down past the page", 1, 10, 0, XK_Down, true, 11, 1},
        {"large list: Down past the page", 2, 6, 0, XK_Down, true, 7, 1},
        {"large list: selection far below", 2, 30, 0, XK_Up, true, 29, 23},
        {"icons: Down by a line", 0, 3, 0, XK_Down, true, 14, 0},
        {"icons: Up by a line", 0, 14, 0, XK_Up, true, 3, 0},
        {"icons: Up clamps at 0", 0, 5, 0, XK_Up, true, 0, 0},
        {"icons: Down clamps at the last row", 0, 35, 0, XK_Down, true, 39, 0},
        {"icons: Right by one", 0, 3, 0, XK_Right, true, 4, 0},
        {"icons: top is left alone", 0, 30, 2, XK_Left, true, 29, 2},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        lv.view_mode = c.mode;
        lv.selected = c.selected;
        lv.top = c.top;
        lv.focused = true;
        selects = 0;
        EXPECT_EQ(lv.on_key(c.keysym, ""), c.consumed);
        EXPECT_EQ(lv.selected, c.expect_selected);
        EXPECT_EQ(lv.top, c.expect_top);
        // A consumed key calls on_select once even when clamping leaves the selection where it
        // was, as with Up on row 0.
        EXPECT_EQ(selects, c.consumed ? 1 : 0);
    }
}

// Each earlier obstacle is removed before the next is set up, so every refusal has a single cause.
// Clearing the rows leaves selected at 3, a row that no longer exists, and the key must not touch
// it.
TEST_F(ListFixture, KeysRefusedWithoutFocusWhileDisabledOrWithoutRows) {
    lv.selected = 3;
    EXPECT_FALSE(lv.on_key(XK_Down, "")) << "not focused";
    lv.focused = true;
    lv.enabled = false;
    EXPECT_FALSE(lv.on_key(XK_Down, ""));
    lv.enabled = true;
    lv.rows.clear();
    EXPECT_FALSE(lv.on_key(XK_Down, ""));
    EXPECT_EQ(lv.selected, 3);
    EXPECT_EQ(selects, 0);
}

// 50 / 78 truncates to 0 icons a line; per_row must still give 1, or Up and Down would step by
// nothing.
TEST_F(ListFixture, NarrowIconGridStepsByOne) {
    TListView narrow(nullptr, 0, 0, nullptr, &no_fonts, 0, 0, 50, 400);
    narrow.view_mode = 0;
    narrow.focused = true;
    EXPECT_EQ(narrow.per_row(), 1);
    EXPECT_TRUE(narrow.on_key(XK_Down, ""));
    EXPECT_EQ(narrow.selected, 1);
}

// A selection above the page becomes its first row (top 3); one below becomes its last: row 20
// with 11 rows shown gives top 20 - 11 + 1 = 10.
TEST_F(ListFixture, KeepSelectionVisibleBringsTheSelectionOnScreen) {
    lv.selected = 3;
    lv.top = 10;
    lv.keep_selection_visible();
    EXPECT_EQ(lv.top, 3);
    lv.selected = 20;
    lv.keep_selection_visible();
    EXPECT_EQ(lv.top, 10);
    lv.view_mode = 0;
    lv.selected = 0;
    lv.keep_selection_visible();
    EXPECT_EQ(lv.top, 10) << "the icon grid does not scroll";
}

// Page size and row under the pointer both come from dividing by the row height, so 0 has to be
// caught before either division. The press is still consumed but selects no row.
TEST_F(ListFixture, ZeroRowHeightIsHarmless) {
    lv.row_h = 0;
    lv.selected = 5;
    lv.keep_selection_visible();
    EXPECT_TRUE(lv.on_button_press(100, 400, 1));
    EXPECT_EQ(lv.selected, 5);
}

// ---------------------------------------------------------------- drawing

// 300 x 150 at (10, 10): header 11 .. 30, row k from y 32 + 18k.
struct ListDraw : w2::PixelTest {
    // Builds a list on the test pixmap with one column per width, replacing the sample columns.
    // There are four titles, so at most four widths may be passed. The selection keeps its
    // default, row 0, unless a test changes it.
    TListView make(std::vector<int> widths) {
        TListView lv(d, scr, pm, gc, &reg, 10, 10, 300, 150);
        lv.columns.clear();
        const char* titles[] = {"A", "B", "C", "D"};
        for (size_t i = 0; i < widths.size(); ++i) lv.add_column(titles[i], widths[i]);
        lv.rows = {{"r0"}, {"r1"}, {"r2"}};
        return lv;
    }
    unsigned long border() { return px(w2::kStyleBorder); }
};

TEST_F(ListDraw, ReportColumnEdgesAndHeaderFaces) {
    TListView lv = make({40, 60, 80});
    lv.draw();
    // Columns start at x1 + 2 = 12 and each edge adds the next width: 12 + 40 = 52, 52 + 60 = 112,
    // 112 + 80 = 192.
    for (int edge : {12, 52, 112, 192}) {
        SCOPED_TRACE(edge);
        EXPECT_EQ(pixel(edge, 20), border());
    }
    EXPECT_EQ(pixel(193, 20), px(lv.bg_rgb)) << "no header past the last column";
    EXPECT_EQ(pixel(50, 20), px(w2::kStyleBg)) << "face of column 0";
    EXPECT_EQ(pixel(54, 20), px(w2::kStyleBg)) << "face of column 1";
    EXPECT_EQ(pixel(30, 11), border()) << "face top at y1 + 1";
    EXPECT_EQ(pixel(30, 12), px(w2::kStyleBg));
    EXPECT_EQ(pixel(30, 30), border()) << "face bottom at y1 + header_h";
    EXPECT_GT(count(grab(13, 12, 38, 18), px(w2::kStyleFg)), 0) << "title A";
    // The widget's own outline is w - 1 by h - 1.
    EXPECT_EQ(pixel(10, 80), border());
    // X draws a rectangle outline one pixel wider than the width it is given, so w - 1 = 299 from
    // x 10 ends at 309, and 310 is still paper.
    EXPECT_EQ(pixel(309, 80), border());
    EXPECT_EQ(pixel(310, 80), px(w2::kPaper));
    EXPECT_EQ(pixel(11, 80), px(lv.bg_rgb));
}

// Row 0's grid line falls on y 50, the first line of row 1, so the result depends on drawing
// order: the fill of a row comes after the line of the row above it. Row 1's own line at 68
// survives because row 2 is not selected.
TEST_F(ListDraw, ReportSelectionFillAndGridLines) {
    TListView lv = make({40, 60, 80});
    lv.selected = 1;
    lv.draw();
    const unsigned long sel = px(lv.selection_rgb);
    const unsigned long grid = px(lv.grid_rgb);
    const unsigned long bg = px(lv.bg_rgb);
    // Row 1 spans y 50 .. 67; its grid line is at 68.
    EXPECT_EQ(pixel(300, 49), bg);
    EXPECT_EQ(pixel(300, 50), sel) << "covers row 0's grid line";
    EXPECT_EQ(pixel(300, 67), sel);
    EXPECT_EQ(pixel(300, 68), grid);
    // The fill runs from x 12 to 307, leaving one background pixel between it and the outline on
    // either side.
    EXPECT_EQ(pixel(11, 55), bg);
    EXPECT_EQ(pixel(12, 55), sel);
    EXPECT_EQ(pixel(307, 55), sel);
    EXPECT_EQ(pixel(308, 55), bg);
    EXPECT_EQ(pixel(300, 86), grid) << "row 2's line";
    EXPECT_EQ(pixel(307, 86), grid);
    EXPECT_EQ(pixel(309, 86), border());
    EXPECT_EQ(pixel(12, 86), grid);
    EXPECT_EQ(pixel(300, 104), bg) << "no line below the last row";

    clear();
    // There are three rows, so index 9 matches none of them and no fill may appear.
    lv.selected = 9;
    lv.draw();
    EXPECT_EQ(count(grab(12, 32, 296, 120), sel), 0) << "a selection not shown";
}

// With top 1 the two remaining rows put their lines at y 50 and 68, so y 86, where a third line
// would be, stays background.
TEST_F(ListDraw, ReportScrollsByTop) {
    TListView lv = make({40, 60, 80});
    lv.top = 1;
    lv.selected = 1;
    lv.draw();
    EXPECT_EQ(pixel(300, 32), px(lv.selection_rgb)) << "row 1 is the first shown";
    EXPECT_EQ(pixel(300, 86), px(lv.bg_rgb)) << "only two rows left";
    clear();
    // A negative top shows no rows at all; the absence of grid lines proves it, since each drawn
    // row has one.
    lv.top = -1;
    lv.draw();
    EXPECT_EQ(count(grab(12, 32, 296, 120), px(lv.grid_rgb)), 0);
}

// Text room is the column width less 8. In 30 pixels the 48-pixel "abcdefgh" becomes "abc..", 5 x
// 6 = 30, while "abcde" fits unshortened. A room of 8 still shows the two dots although they are
// 12 wide; a room of 7 shows nothing. The fifth cell has no column.
TEST_F(ListDraw, CellsAreShortenedWithTwoDotsOrLeftBlank) {
    ASSERT_EQ(XTextWidth(font(), "a", 1), 6) << "expects the 6-pixel fixed font";
    // Columns at 12, 50, 66 and 81 with room for 30, 8, 7 (nothing) and 30.
    TListView lv = make({38, 16, 15, 38});
    // Without a selection the background is plain in both pictures, so only the text can make them
    // differ.
    lv.selected = -1;
    lv.rows = {{"abcdefgh", "abcdef", "zzz", "abcde", "beyond"}};
    lv.draw();
    w2::Patch shortened = grab(12, 32, 200, 18);
    EXPECT_EQ(count(grab(71, 32, 10, 18), px(w2::kStyleFg)), 0) << "column 2 blank";
    EXPECT_EQ(count(grab(121, 32, 180, 18), px(w2::kStyleFg)), 0)
        << "cells beyond the last column are not drawn";

    // Reference: the same row with empty cells, the expected texts drawn
    // straight at each column's text position.
    clear();
    lv.rows = {{"", "", "", ""}};
    lv.draw();
    // The row is 18 high from y 32, and the text sits 5 pixels inside its column, as in the draws
    // below.
    const int base = 32 + (18 + font()->ascent - font()->descent) / 2;
    // The list draws with this same GC, so font and colour are set again instead of relying on
    // what draw() left in it.
    XSetFont(d, gc, font()->fid);
    XSetForeground(d, gc, px(w2::kStyleFg));
    XDrawString(d, pm, gc, 12 + 5, base, "abc..", 5);
    XDrawString(d, pm, gc, 50 + 5, base, "..", 2);
    XDrawString(d, pm, gc, 81 + 5, base, "abcde", 5);
    EXPECT_TRUE(shortened == grab(12, 32, 200, 18))
        << "abc.. and abcde fill their 30 pixels exactly; .. is the least shown";
}

// The two baselines round differently. With ascent less descent of 9, a title gets (20 + 9 - 1) /
// 2 = 14 and sits at y 25, while a cell gets 27 / 2, truncated to 13, and sits at y 45.
TEST_F(ListDraw, TitlesAndCellsSitOnTruncatedBaselines) {
    TListView lv = make({60});
    lv.columns[0].title = "l";
    lv.rows = {{"l"}};
    lv.selected = -1;
    lv.draw();
    const unsigned long fg = px(w2::kStyleFg);
    XSetFont(d, gc, font()->fid);
    XSetForeground(d, gc, fg);
    XDrawString(d, pm, gc, 350, 250, "l", 1);
    // Measures how far the lowest pixel of "l" lies from its baseline, using a sample drawn at y
    // 250, clear of the widget. Adding this to an expected baseline gives the lowest row to look
    // for.
    const int drop = lowest_row(grab(350, 230, 20, 30), fg) - 250;
    const int rise = font()->ascent - font()->descent;
    const int title_base = 10 + 1 + (20 + rise - 1) / 2;
    const int cell_base = 32 + (18 + rise) / 2;
    // The area starts at the text position, 12 + 5, and stops at y 29, above the face's bottom
    // border.
    EXPECT_EQ(lowest_row(grab(17, 11, 20, 19), fg), title_base + drop);
    EXPECT_EQ(lowest_row(grab(17, 32, 20, 18), fg), cell_base + drop);
}

TEST_F(ListDraw, DisabledTextIsGrey) {
    TListView lv = make({60, 60});
    lv.enabled = false;
    lv.draw();
    // Spans the header and all three rows, so the title must turn grey as well as the cells.
    w2::Patch cells = grab(12, 12, 296, 80);
    EXPECT_GT(count(cells, px(lv.disabled_rgb)), 0);
    EXPECT_EQ(count(cells, px(w2::kStyleFg)), 0);
}

TEST_F(ListDraw, ListLayoutsPlaceFillIconAndText) {
    struct Case {
        // ih is the row height, s the icon's size and e its distance from the row's top, which
        // centres it: (20 - 14) / 2 = 3 and (30 - 22) / 2 = 4.
        int mode, ih, s, e;
    };
    for (Case c : {Case{1, 20, 14, 3}, Case{2, 30, 22, 4}}) {
        SCOPED_TRACE(c.mode);
        clear();
        TListView lv = make({60});
        lv.view_mode = c.mode;
        lv.selected = 1;
        lv.draw();
        // These layouts have no header, so row 0 starts at y1 + 2 and row 1 one row height
        // further: 32 for mode 1, 42 for mode 2.
        const int iy = 10 + c.ih + 2;  // row 1
        EXPECT_EQ(pixel(300, iy - 1), px(lv.bg_rgb));
        EXPECT_EQ(pixel(300, iy), px(lv.selection_rgb));
        EXPECT_EQ(pixel(300, iy + c.ih - 1), px(lv.selection_rgb));
        EXPECT_EQ(pixel(300, iy + c.ih), px(lv.bg_rgb));
        EXPECT_EQ(pixel(16, iy + c.e + 2), border()) << "icon's left edge";
        EXPECT_EQ(pixel(16 + c.s, iy + c.e + 2), border()) << "icon's right edge";
        EXPECT_EQ(pixel(16, iy + c.e - 1), px(lv.selection_rgb)) << "icon's top";
        // The five pixels after the icon's right edge stay free of text. For s = 14 the edge is at
        // 30, the gap covers 31 to 35 and the text may start at 36.
        w2::Patch before_text = grab(17 + c.s, iy, 5, c.ih);
        EXPECT_EQ(count(before_text, px(w2::kStyleFg)), 0);
        EXPECT_GT(count(grab(22 + c.s, iy, 30, c.ih), px(w2::kStyleFg)), 0);
    }
}

TEST_F(ListDraw, IconGridCellsLabelsAndLastLine) {
    ASSERT_EQ(XTextWidth(font(), "a", 1), 6) << "expects the 6-pixel fixed font";
    TListView lv = make({60});
    lv.view_mode = 0;  // 300 / 78 = 3 icons a line
    lv.rows.clear();
    for (int i = 0; i < 9; ++i) lv.rows.push_back({"r" + std::to_string(i)});
    lv.draw();
    const unsigned long sel = px(lv.selection_rgb);
    EXPECT_EQ(pixel(14, 14), sel);
    EXPECT_EQ(pixel(87, 75), sel);
    EXPECT_EQ(pixel(88, 14), px(lv.bg_rgb));
    EXPECT_EQ(pixel(14, 76), px(lv.bg_rgb));
    EXPECT_EQ(pixel(34, 30), border()) << "icon face of row 0";
    EXPECT_EQ(pixel(34 + 78, 30 + 66), border()) << "row 4 on line 1, column 1";
    EXPECT_EQ(pixel(34, 152), px(lv.bg_rgb)) << "line 2 would pass y2";
    // "r0" is 12 wide: centred at 14 + (74 - 12) / 2 = 45.
    w2::Patch label = grab(14, 55, 74, 20);
    // Find the leftmost and rightmost text pixels, relative to the patch, which starts at x 14. hi
    // stays -1 if no text was drawn.
    int lo = 999, hi = -1;
    for (int y = 0; y < label.h; ++y)
        for (int x = 0; x < label.w; ++x)
            if (label.px[static_cast<size_t>(y * label.w + x)] == px(w2::kStyleFg)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    ASSERT_GE(hi, 0) << "label drawn";
    // Bounds and not exact values, because a glyph's ink may be narrower than its 6-pixel advance:
    // "r0" may occupy 45 to 56 on the canvas, 31 to 42 in the patch.
    EXPECT_GE(lo, 45 - 14);
    EXPECT_LE(hi, 45 - 14 + 11);
}

// With 6-pixel characters the sixteen letters need 96 pixels. Nine letters and two dots take 66; a
// tenth letter would make 72, over the limit. The second draw passes that shortened text as the
// label and must give the same picture.
TEST_F(ListDraw, IconLabelsShortenBelow69Pixels) {
    TListView lv = make({60});
    lv.view_mode = 0;
    lv.selected = -1;
    lv.rows = {{"abcdefghijklmnop"}};
    lv.draw();
    w2::Patch shortened = grab(12, 12, 80, 70);
    clear();
    lv.rows = {{"abcdefghi.."}};  // 66 wide: shown as it is
    lv.draw();
    EXPECT_TRUE(shortened == grab(12, 12, 80, 70));
}

TEST_F(ListDraw, InvisibleDrawsNothing) {
    TListView lv = make({60});
    lv.visible = false;
    lv.draw();
    // The area holds the widget and a margin around it, so a single changed pixel, even in the
    // outline, breaks the count.
    EXPECT_EQ(count(grab(0, 0, 320, 170), px(w2::kPaper)), 320 * 170);
}

TEST_F(ListDraw, ThemedLookShadesTheHeaderFaces) {
    xf::design_ref().enabled = true;
    TListView lv = make({60, 60});
    lv.draw();
    // A card face runs from lighten(225, 0.07) = 227 at the top to
    // darken(225, 0.05) = 214 at the bottom instead of the flat 225.
    unsigned long mid = pixel(40, 20);
    // Takes red from bits 16 to 23 of the pixel, so it relies on a visual with red mask 0xff0000.
    int r = static_cast<int>((mid >> 16) & 0xff);
    EXPECT_GE(r, 214);
    EXPECT_LE(r, 227);
    // The range above would also accept the flat 225; this comparison of two rows near the ends of
    // the face is what rules it out.
    EXPECT_NE(pixel(40, 13), pixel(40, 28)) << "a gradient, not a flat fill";
}

}  // namespace
