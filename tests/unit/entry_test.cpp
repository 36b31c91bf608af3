// SPDX-License-Identifier: MIT
// GtkEntry: editing, filters, selection, cursor movement, pointer positions,
// dragging and scrolling (on a registry without fonts, so every character is
// 8 pixels wide), then its drawing read back from the test's X server.
#include "toolkit/moth_entry.h"

#include "tests/unit/widgets2_pixels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The entry sits at (10, 10), 100 x 30: inner inset 8, usable width 84,
// text starting at x 18 when left aligned.
struct EntryFixture : ::testing::Test {
    // Declared before e, which takes its address: members are built in order and destroyed in
    // reverse, so the registry outlives the entry.
    SStyle_Manager no_fonts{};
    // Display and graphics context are null, so this fixture suits tests of state and geometry;
    // drawing is left to EntryDraw. The far edges come out at x2 = 110 and y2 = 40.
    GtkEntry e{nullptr, 0, 0, nullptr, &no_fonts, 10, 10, 100, 30};
    int changes = 0;
    int activations = 0;

    // Keys are refused without focus, so the entry starts focused here. The counters let a test
    // tell a handler that ran from one that did not.
    void SetUp() override {
        e.on_change = [this] { ++changes; };
        e.on_activate = [this] { ++activations; };
        e.focused = true;
    }
    // Both settings are global, and a test that switches on the rounded look or sets a theme would
    // otherwise pass it on to the next one, also when an ASSERT leaves the test early.
    void TearDown() override {
        xf::design_ref().enabled = false;
        mt_theme_active_ref() = nullptr;
    }
    // Writes the fields directly instead of going through set_text: no filter runs, the scroll
    // keeps its old value, and positions outside the text are possible, which the clamping test
    // relies on.
    void place(const std::string& text, int anchor, int cursor) {
        e.text = text;
        e.anchor = anchor;
        e.cursor = cursor;
    }
};

// Uses an entry of its own because SetUp has already focused e. The cursor starts at 11, the
// length of "Sample text", and the far edges are the origin plus the size: 1 + 30 = 31 and 2 + 40
// = 42.
TEST_F(EntryFixture, StartsWithTheDocumentedDefaults) {
    GtkEntry f(nullptr, 0, 0, nullptr, &no_fonts, 1, 2, 30, 40);
    EXPECT_EQ(f.name, "GtkEntry");
    EXPECT_EQ(f.text, "Sample text");
    EXPECT_EQ(f.placeholder, "Type here...");
    EXPECT_EQ(f.cursor, 11);
    EXPECT_EQ(f.anchor, 11);
    EXPECT_EQ(f.x2, 31);
    EXPECT_EQ(f.y2, 42);
    EXPECT_TRUE(f.editable && f.cursor_on && f.visible && f.enabled);
    EXPECT_FALSE(f.focused || f.masked || f.selecting || f.digits_only);
    EXPECT_EQ(f.bg_rgb, (Srgb{255, 255, 255}));
    EXPECT_EQ(f.disabled_bg_rgb, (Srgb{235, 235, 235}));
    EXPECT_EQ(f.focus_rgb, (Srgb{60, 120, 200}));
    EXPECT_EQ(f.selection_rgb, (Srgb{180, 205, 245}));
    EXPECT_EQ(f.placeholder_rgb, (Srgb{150, 150, 150}));
    EXPECT_EQ(f.disabled_rgb, (Srgb{140, 140, 140}));
    EXPECT_EQ(f.cursor_rgb, (Srgb{20, 20, 20}));
}

TEST_F(EntryFixture, TakesItsColoursFromTheActiveThemeAtConstruction) {
    const MtTheme& t = kMtThemes[0];
    mt_theme_active_ref() = &t;
    GtkEntry f(nullptr, 0, 0, nullptr, &no_fonts, 0, 0, 60, 34);
    // Rebuilds a theme colour as an Srgb from its three channels, so that both sides of the
    // comparisons have the same type.
    auto rgb = [](const auto& c) { return Srgb{c.r, c.g, c.b}; };
    EXPECT_EQ(f.bg_rgb, rgb(t.bg));
    EXPECT_EQ(f.disabled_bg_rgb, rgb(t.surface));
    EXPECT_EQ(f.focus_rgb, rgb(t.accent));
    EXPECT_EQ(f.selection_rgb, rgb(t.selection));
    EXPECT_EQ(f.placeholder_rgb, rgb(t.muted));
    EXPECT_EQ(f.disabled_rgb, rgb(t.muted));
    EXPECT_EQ(f.cursor_rgb, rgb(t.fg));
    // An entry built after the theme is cleared gets the plain white background again, so the
    // theme pointer has to be set before construction to have this effect.
    mt_theme_active_ref() = nullptr;
    GtkEntry later(nullptr, 0, 0, nullptr, &no_fonts, 0, 0, 60, 34);
    EXPECT_EQ(later.bg_rgb, (Srgb{255, 255, 255}));
}

// One key press: the state before it, the key, and the state expected after it. A row sets all the
// filters, so rows do not depend on their order.
struct EditCase {
    const char* what;
    const char* before;
    // The selection lies between these two in either order; equal values mean that nothing is
    // selected.
    int anchor, cursor;
    bool digits_only;
    // In case_mode 0 leaves letters alone, 1 makes them capitals and 2 small. A max_len of 0 sets
    // no limit.
    int case_mode, max_len;
    bool editable;
    unsigned long keysym;
    // The keysym picks the editing keys; for other keys this text is what gets inserted. A null or
    // empty text is refused, and so is one that starts with a control or high byte, but a control
    // byte after a printable one is merely skipped: "a\tb" inserts "ab".
    const char* key_text;
    bool consumed;
    const char* after;
    int new_cursor;
    // Typing that is consumed reports one change even if the filters let nothing in, as when
    // digits_only meets "a". BackSpace at 0 and Delete at the end are consumed too, but report
    // none.
    int change_calls;
};

// Typing removes the selection first and applies the filters afterwards. With "abc" fully selected
// and max_len 3, "xyzw" finds three free places and leaves "xyz"; checking the length first would
// have found no room. Likewise a refused letter still costs the selected text: "12345" with 0 to 2
// selected becomes "345".
TEST_F(EntryFixture, EditingKeysAndFilters) {
    const EditCase cases[] = {
        {"digit typed at the end", "20", 2, 2, true, 0, 0, true, '1', "1", true, "201", 3, 1},
        {"letter refused by digits_only", "20", 2, 2, true, 0, 0, true, 'a', "a", true, "20", 2, 1},
        {"max_len keeps the first", "20", 2, 2, false, 0, 3, true, '4', "456", true, "204", 3, 1},
        {"full text takes nothing", "204", 1, 1, false, 0, 3, true, 'x', "x", true, "204", 1, 1},
        {"case_mode 1 capitalises", "", 0, 0, false, 1, 0, true, 'a', "abc", true, "ABC", 3, 1},
        {"case_mode 2 lowers", "", 0, 0, false, 2, 0, true, 'A', "AbC", true, "abc", 3, 1},
        {"insert in the middle", "ad", 1, 1, false, 0, 0, true, 'b', "bc", true, "abcd", 3, 1},
        {"typing replaces the selection", "abcde", 1, 4, false, 0, 0, true, 'X', "X", true, "aXe",
         2, 1},
        {"selection goes, refused digit", "12345", 0, 2, true, 0, 0, true, 'a', "a", true, "345", 0,
         1},
        {"selection makes room under max_len", "abc", 0, 3, false, 0, 3, true, 'x', "xyzw", true,
         "xyz", 3, 1},
        {"control bytes inside are skipped", "", 0, 0, false, 0, 0, true, 'a', "a\tb", true, "ab",
         2, 1},
        {"Tab is refused", "ab", 2, 2, false, 0, 0, true, XK_Tab, "\t", false, "ab", 2, 0},
        {"Escape is refused", "ab", 2, 2, false, 0, 0, true, XK_Escape, "\x1b", false, "ab", 2, 0},
        {"no text is refused", "ab", 2, 2, false, 0, 0, true, XK_F1, nullptr, false, "ab", 2, 0},
        {"empty text is refused", "ab", 2, 2, false, 0, 0, true, XK_Shift_L, "", false, "ab", 2, 0},
        {"high byte is refused", "ab", 2, 2, false, 0, 0, true, 0xe9, "\xc3\xa9", false, "ab", 2,
         0},
        {"BackSpace at 0", "ab", 0, 0, false, 0, 0, true, XK_BackSpace, "\b", true, "ab", 0, 0},
        {"BackSpace mid text", "abcd", 2, 2, false, 0, 0, true, XK_BackSpace, "\b", true, "acd", 1,
         1},
        {"BackSpace on a selection", "abcde", 1, 3, false, 0, 0, true, XK_BackSpace, "\b", true,
         "ade", 1, 1},
        {"Delete at the end", "ab", 2, 2, false, 0, 0, true, XK_Delete, "\x7f", true, "ab", 2, 0},
        {"Delete mid text", "abcd", 1, 1, false, 0, 0, true, XK_Delete, "\x7f", true, "acd", 1, 1},
        {"keypad Delete as Delete", "abcd", 1, 1, false, 0, 0, true, XK_KP_Delete, "", true, "acd",
         1, 1},
        {"Delete on a reversed selection", "abcde", 4, 1, false, 0, 0, true, XK_Delete, "\x7f",
         true, "ae", 1, 1},
        {"read-only refuses typing", "ab", 2, 2, false, 0, 0, false, 'x', "x", false, "ab", 2, 0},
        {"read-only refuses BackSpace", "ab", 2, 2, false, 0, 0, false, XK_BackSpace, "\b", false,
         "ab", 2, 0},
        {"read-only still moves", "ab", 2, 2, false, 0, 0, false, XK_Left, nullptr, true, "ab", 1,
         0},
        {"Return without on_activate", "ab", 2, 2, false, 0, 0, true, XK_Return, "\r", true, "ab",
         2, 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        place(c.before, c.anchor, c.cursor);
        e.digits_only = c.digits_only;
        e.case_mode = c.case_mode;
        e.max_len = c.max_len;
        e.editable = c.editable;
        // SetUp installed a handler; without it the Return row checks that the key is still
        // consumed when there is nobody to call.
        e.on_activate = nullptr;
        // The same entry serves all rows, so the count has to start again for each.
        changes = 0;
        EXPECT_EQ(e.on_key(c.keysym, c.key_text), c.consumed);
        EXPECT_EQ(e.text, c.after);
        EXPECT_EQ(e.cursor, c.new_cursor);
        // A consumed key leaves no selection behind. For refused keys the anchor is not checked.
        if (c.consumed) {
            EXPECT_EQ(e.anchor, e.cursor);
        }
        EXPECT_EQ(changes, c.change_calls);
    }
}

// Here expect is the position of both cursor and anchor after the key, in the six characters of
// "abcdef".
struct MoveCase {
    const char* what;
    int anchor, cursor;
    unsigned long keysym;
    int expect;
};

// With a selection, Left and Right go to its lower or upper end and do not step from the cursor:
// anchor 2 and cursor 5 give 2 for Left, not 4. Home and End ignore the selection and go to 0 and
// 6.
TEST_F(EntryFixture, CursorKeysCollapseTheSelection) {
    const MoveCase cases[] = {
        {"Left onto the selection's left end", 2, 5, XK_Left, 2},
        {"Left with a reversed selection", 5, 2, XK_Left, 2},
        {"Right onto the selection's right end", 5, 2, XK_Right, 5},
        {"Left one character", 3, 3, XK_Left, 2},
        {"Left stops at 0", 0, 0, XK_Left, 0},
        {"Right one character", 3, 3, XK_Right, 4},
        {"Right stops at the end", 6, 6, XK_Right, 6},
        {"Home", 1, 4, XK_Home, 0},
        {"End", 4, 1, XK_End, 6},
        {"keypad Left (Num Lock off) as Left", 3, 3, XK_KP_Left, 2},
        {"keypad Right as Right", 3, 3, XK_KP_Right, 4},
        {"keypad Home as Home", 1, 4, XK_KP_Home, 0},
        {"keypad End as End", 4, 1, XK_KP_End, 6},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        place("abcdef", c.anchor, c.cursor);
        changes = 0;
        // Movement needs no key text, so null must be accepted here. Moving is not an edit, hence
        // no change is counted below.
        EXPECT_TRUE(e.on_key(c.keysym, nullptr));
        EXPECT_EQ(e.cursor, c.expect);
        EXPECT_EQ(e.anchor, c.expect);
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(EntryFixture, KeysNeedFocusAndEnabledAndSetCursorOn) {
    place("ab", 2, 2);
    // Switched off by hand so that the test can see which key turns it on: a refused key must
    // leave it off, a consumed one sets it.
    e.cursor_on = false;
    e.focused = false;
    EXPECT_FALSE(e.on_key('x', "x"));
    EXPECT_FALSE(e.cursor_on);
    e.focused = true;
    e.enabled = false;
    EXPECT_FALSE(e.on_key(XK_Return, "\r"));
    EXPECT_EQ(activations, 0);
    e.enabled = true;
    EXPECT_TRUE(e.on_key(XK_Left, nullptr));
    EXPECT_TRUE(e.cursor_on);
    EXPECT_TRUE(e.on_key(XK_Return, "\r"));
    EXPECT_TRUE(e.on_key(XK_KP_Enter, "\r"));
    // Return and the keypad's Enter count one each; the Return sent while the entry was disabled
    // adds nothing.
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(e.text, "ab");
}

TEST_F(EntryFixture, PositionsWrittenPastTheTextAreClampedBeforeEditing) {
    // Both positions are cut to 2, the length, so no selection remains and BackSpace removes just
    // the "b".
    place("ab", 9, 7);
    EXPECT_TRUE(e.on_key(XK_BackSpace, "\b"));
    EXPECT_EQ(e.text, "a");
    EXPECT_EQ(e.cursor, 1);
    // The anchor -3 becomes 0 and the cursor 5 becomes 2, which selects the whole text; the typed
    // "x" therefore replaces it.
    place("ab", -3, 5);
    EXPECT_TRUE(e.on_key('x', "x"));
    EXPECT_EQ(e.text, "x");
}

TEST_F(EntryFixture, SetTextFiltersCutsAndMovesToTheEnd) {
    e.digits_only = true;
    e.max_len = 3;
    e.scroll = 40;
    // The filter runs before the cut: the digits are "1234", and three of them stay. Cutting first
    // would keep "a1b" and leave only "1".
    e.set_text("a1b2c3d4");
    EXPECT_EQ(e.text, "123");
    EXPECT_EQ(e.cursor, 3);
    EXPECT_EQ(e.anchor, 3);
    // The old scroll of 40 must not survive, since three characters take 24 pixels and fit into
    // 84.
    EXPECT_EQ(e.scroll, 0);
    e.digits_only = false;
    e.max_len = 0;
    e.case_mode = 1;
    e.set_text("Top: x");
    EXPECT_EQ(e.text, "TOP: X");
    // Neither call of set_text reported a change: on_change is for edits made with keys.
    EXPECT_EQ(changes, 0);
}

// Text "abcd" starts at x 18; its boundaries are at 18, 26, 34, 42, 50.
struct PointCase {
    const char* what;
    int align, scroll, x;
    int expect;
};

// The pointer is measured from the start of the text, with the scroll added. At x 22 and scroll 8
// that is 22 - 18 + 8 = 12 pixels, half-way between boundaries 8 and 16, and the tie gives
// position 1. Centred text starts at 44, so 48 is a tie giving 0 and 49 is already nearer to 1.
TEST_F(EntryFixture, PointerPositionIsTheNearestBoundaryTiesGoLeft) {
    const PointCase cases[] = {
        {"left of the text", 0, 0, 5, 0},
        {"half-way between 0 and 1", 0, 0, 22, 0},
        {"just past half-way", 0, 0, 23, 1},
        {"half-way between 1 and 2", 0, 0, 30, 1},
        {"on boundary 3", 0, 0, 42, 3},
        {"right of the text", 0, 0, 105, 4},
        {"scrolled by 8: tie between 1 and 2", 0, 8, 22, 1},
        {"centred: text starts at 18 + 26", 1, 0, 48, 0},
        {"centred: next boundary", 1, 0, 49, 1},
        {"right aligned: text starts at 18 + 52", 2, 0, 74, 0},
    };
    place("abcd", 0, 0);
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.what);
        e.align = c.align;
        e.scroll = c.scroll;
        EXPECT_EQ(e.position_at(c.x), c.expect);
    }
}

TEST_F(EntryFixture, TextStartFollowsAlignmentOnlyWhileTheTextIsNarrower) {
    place("abcd", 0, 0);
    e.align = 1;
    EXPECT_EQ(e.text_x(), 18 + (84 - 32) / 2);
    // An align of 5 acts like 2, right aligned: the free space of 84 - 32 = 52 goes to the left of
    // the text.
    e.align = 5;
    EXPECT_EQ(e.text_x(), 18 + 52);
    place("abcdefghijklmno", 0, 0);  // 120 pixels, wider than 84
    // Right alignment would give a negative offset of 84 - 120 = -36 here; text wider than the
    // room starts at the left inner edge instead, and scrolling does the rest.
    EXPECT_EQ(e.text_x(), 18);
    place("", 0, 0);
    // Empty text also starts at the left, although right alignment would put it at 18 + 84 = 102.
    EXPECT_EQ(e.text_x(), 18);
}

struct PressCase {
    const char* what;
    bool visible, enabled;
    int x, y;
    unsigned button;
    bool consumed;
};

// The edges belong to the widget: (110, 40) is x2 and y2 and still counts as inside, while x 111
// and y 9 are one pixel out.
TEST_F(EntryFixture, PressNeedsAVisibleEnabledWidgetButtonOneAndAPointInside) {
    const PressCase cases[] = {
        {"inside", true, true, 30, 20, 1, true},
        {"on the right edge", true, true, 110, 40, 1, true},
        {"past the right edge", true, true, 111, 20, 1, false},
        {"above", true, true, 30, 9, 1, false},
        {"button 3", true, true, 30, 20, 3, false},
        {"wheel", true, true, 30, 20, 4, false},
        {"disabled", true, false, 30, 20, 1, false},
        {"invisible", false, true, 30, 20, 1, false},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A press that is taken changes focus, selecting and cursor, so each row needs a fresh
        // entry to show that a refused press changes none of them.
        GtkEntry f(nullptr, 0, 0, nullptr, &no_fonts, 10, 10, 100, 30);
        f.text = "abcd";
        f.cursor = f.anchor = 4;
        f.cursor_on = false;
        f.visible = c.visible;
        f.enabled = c.enabled;
        EXPECT_EQ(f.on_button_press(c.x, c.y, c.button), c.consumed);
        EXPECT_EQ(f.focused, c.consumed);
        EXPECT_EQ(f.selecting, c.consumed);
        EXPECT_EQ(f.cursor_on, c.consumed);
        if (!c.consumed) {
            EXPECT_EQ(f.cursor, 4);
        }
    }
}

// The press sets cursor and anchor to the same position, motion then moves the cursor alone.
// Pressing at 26 gives 1 and moving to 42 gives 3, so characters 1 and 2 are selected.
TEST_F(EntryFixture, DragSelectsFromThePressToTheMotionUntilRelease) {
    place("abcd", 4, 4);
    e.focused = false;
    EXPECT_FALSE(e.on_motion(42, 20)) << "no drag yet";
    ASSERT_TRUE(e.on_button_press(26, 20, 1));
    EXPECT_EQ(e.cursor, 1);
    EXPECT_EQ(e.anchor, 1);
    EXPECT_TRUE(e.on_motion(42, 90));  // y plays no part once dragging
    EXPECT_EQ(e.cursor, 3);
    EXPECT_EQ(e.anchor, 1);
    // A pointer left of the text stops at position 0, which also turns the selection round: the
    // cursor is now below the anchor.
    EXPECT_TRUE(e.on_motion(0, 20));
    EXPECT_EQ(e.cursor, 0);
    // Releasing another button neither is consumed nor ends the drag.
    EXPECT_FALSE(e.on_button_release(0, 20, 3));
    EXPECT_TRUE(e.selecting);
    EXPECT_TRUE(e.on_button_release(500, 500, 1)) << "release anywhere ends it";
    EXPECT_FALSE(e.selecting);
    EXPECT_FALSE(e.on_motion(42, 20));
    EXPECT_EQ(e.cursor, 0);
    // Without a drag the release is not consumed, so a caller may offer it to another widget.
    EXPECT_FALSE(e.on_button_release(0, 20, 1));
}

// Without the flag a press at x 26 would put both positions at 1.
TEST_F(EntryFixture, SelectOnClickSelectsEverything) {
    place("abcd", 2, 2);
    e.select_on_click = true;
    ASSERT_TRUE(e.on_button_press(26, 20, 1));
    EXPECT_EQ(e.anchor, 0);
    EXPECT_EQ(e.cursor, 4);
}

// 20 characters are 160 pixels in a usable width of 84.
TEST_F(EntryFixture, ScrollingKeepsTheCursorInside) {
    // The cursor ends up at pixel 160, and the text moves just far enough to bring it to the right
    // inner edge.
    e.set_text("abcdefghijklmnopqrst");
    EXPECT_EQ(e.scroll, 160 - 84) << "set_text shows the end";
    EXPECT_TRUE(e.on_key(XK_Left, nullptr));
    // The cursor is now at pixel 152, inside the visible stretch from 76 to 160, so the text stays
    // put.
    EXPECT_EQ(e.scroll, 76) << "still visible, no scroll";
    EXPECT_TRUE(e.on_key(XK_Home, nullptr));
    EXPECT_EQ(e.scroll, 0);
    // Eleven steps bring the cursor to pixel 88, four beyond the visible 84, and the scroll grows
    // by just those four.
    for (int i = 0; i < 11; ++i) e.on_key(XK_Right, nullptr);
    EXPECT_EQ(e.scroll, 88 - 84) << "cursor at the right inner edge";
    EXPECT_TRUE(e.on_key(XK_End, nullptr));
    EXPECT_EQ(e.scroll, 76);
    e.cursor = e.anchor = 3;
    // Writing the cursor field does not scroll by itself, so the call is needed. Position 3 is
    // pixel 24, left of the current scroll of 76, and the scroll drops to it.
    e.ensure_cursor_visible();
    EXPECT_EQ(e.scroll, 24) << "cursor at the left inner edge";
    e.on_key(XK_BackSpace, "\b");
    // Deleting moves the cursor to position 2, pixel 16, which is again left of the view.
    EXPECT_EQ(e.scroll, 16);
    e.set_text("ab");
    EXPECT_EQ(e.scroll, 0);
    e.scroll = -5;
    e.ensure_cursor_visible();
    EXPECT_EQ(e.scroll, 0) << "never negative";
}

TEST_F(EntryFixture, DraggingPastTheRightEdgeScrolls) {
    e.set_text("abcdefghijklmnopqrst");
    // Goes back to scroll 0, so that the press at x 18 hits position 0. With the scroll of 76 left
    // by set_text it would land on position 9.
    e.on_key(XK_Home, nullptr);
    ASSERT_TRUE(e.on_button_press(18, 20, 1));
    EXPECT_TRUE(e.on_motion(300, 20));
    EXPECT_EQ(e.cursor, 20);
    EXPECT_EQ(e.anchor, 0);
    EXPECT_EQ(e.scroll, 76);
}

TEST_F(EntryFixture, RoundedModeWidensTheInsetIgnoringTheFont) {
    xf::design_ref().enabled = true;
    EXPECT_EQ(e.inset(), 14);  // lround(16 * 0.9)
    e.set_text("abcdefghijklmnopqrst");
    // The wider inset leaves 100 - 28 = 72 usable pixels, so the end of the text needs a scroll of
    // 88 instead of 76.
    EXPECT_EQ(e.scroll, 160 - (100 - 28));
    EXPECT_EQ(e.text_x(), 10 + 14);
}

// Keys as the application gets them: a key event of the test's server
// translated by XLookupString.
TEST(EntryKeys, TranslatedKeyEventsEdit) {
    Display* d = test_display();
    ASSERT_NE(d, nullptr) << kNoDisplay;
    SStyle_Manager no_fonts{};
    GtkEntry e(nullptr, 0, 0, nullptr, &no_fonts, 0, 0, 200, 30);
    // A new entry holds sample text, which would otherwise stand in front of what is typed.
    e.set_text("");
    e.focused = true;
    struct Press {
        KeySym sym;
        unsigned state;
        bool consumed;
    };
    // The first four keys type "aB3" and delete the "3". Tab is refused, Left steps between "a"
    // and "B", and the space goes in there, giving "a B".
    const Press presses[] = {
        {XK_a, 0, true},    {XK_b, ShiftMask, true}, {XK_3, 0, true},     {XK_BackSpace, 0, true},
        {XK_Tab, 0, false}, {XK_Left, 0, true},      {XK_space, 0, true},
    };
    for (const Press& p : presses) {
        XKeyEvent ev{};
        ev.type = KeyPress;
        ev.display = d;
        ev.keycode = XKeysymToKeycode(d, p.sym);
        ev.state = p.state;
        // XKeysymToKeycode returns 0 when no key of the server's keyboard produces the symbol; the
        // lookup would then test nothing.
        ASSERT_NE(ev.keycode, 0u);
        char buf[32];
        KeySym sym = 0;
        // XLookupString does not terminate the text it writes. One byte is held back for the zero
        // that on_key needs at the end.
        int n = XLookupString(&ev, buf, sizeof buf - 1, &sym, nullptr);
        buf[n] = '\0';
        EXPECT_EQ(e.on_key(sym, buf), p.consumed) << XKeysymToString(p.sym);
    }
    EXPECT_EQ(e.text, "a B");
}

// ---------------------------------------------------------------- drawing

struct EntryDraw : w2::PixelTest {
    // 120 x 30 at (20, 20): the "fixed" font is 6 pixels wide, its baseline
    // at y 20 + (30 + ascent - descent) / 2.
    GtkEntry make() {
        GtkEntry e(d, scr, pm, gc, &reg, 20, 20, 120, 30);
        // Sample text and placeholder would put glyphs among the pixels being read, so a test adds
        // only what it wants to see. The cursor has to follow, as its default lies past the
        // emptied text.
        e.text.clear();
        e.placeholder.clear();
        e.cursor = e.anchor = 0;
        return e;
    }
    int cw() { return XTextWidth(font(), "a", 1); }
};

TEST_F(EntryDraw, BackgroundAndOutlineFollowFocusAndEnabled) {
    GtkEntry e = make();
    e.draw();
    EXPECT_EQ(pixel(130, 25), px(e.bg_rgb));
    EXPECT_EQ(pixel(20, 35), px(w2::kStyleBorder));
    EXPECT_EQ(pixel(140, 35), px(w2::kStyleBorder));
    EXPECT_EQ(pixel(19, 35), px(w2::kPaper)) << "a 1-pixel outline";

    e.focused = true;
    e.draw();
    EXPECT_EQ(pixel(20, 35), px(e.focus_rgb));
    // The line two pixels wide lies across the edge at x 20, so it also covers column 19, which
    // was paper before.
    EXPECT_EQ(pixel(19, 35), px(e.focus_rgb)) << "the focus outline is 2 wide";

    clear();
    e.focused = false;
    e.enabled = false;
    e.draw();
    EXPECT_EQ(pixel(130, 25), px(e.disabled_bg_rgb));
}

TEST_F(EntryDraw, SelectionBandSpansTheSelectedCharacters) {
    GtkEntry e = make();
    e.text = "abcdef";
    // Anchor above cursor, so the band must be right for a reversed selection too: it covers
    // characters 1 to 3, from the left side of "b" to the right side of "d".
    e.anchor = 4;
    e.cursor = 1;
    e.focused = true;
    // The cursor line would stand at position 1, exactly in the column called left, and paint over
    // the band pixel read at row 25.
    e.cursor_on = false;
    e.draw();
    const int u = 20 + 8;
    const int left = u + cw();
    const int right = u + 4 * cw();
    const unsigned long sel = px(e.selection_rgb);
    // Row 25 lies in the band (24 .. 45) but above every glyph.
    EXPECT_EQ(pixel(left, 25), sel);
    // The band includes its left boundary and stops one pixel before the right one.
    EXPECT_EQ(pixel(left - 1, 25), px(e.bg_rgb));
    EXPECT_EQ(pixel(right - 1, 25), sel);
    EXPECT_EQ(pixel(right, 25), px(e.bg_rgb));
    EXPECT_EQ(pixel(left, 24), sel);
    EXPECT_EQ(pixel(left, 23), px(e.bg_rgb));
    EXPECT_EQ(pixel(left, 45), sel);
    EXPECT_EQ(pixel(left, 46), px(e.bg_rgb));

    e.focused = false;
    e.hide_selection = true;
    // Drawing repaints the background first, so the old band is gone without a clear().
    e.draw();
    EXPECT_EQ(pixel(left, 25), px(e.bg_rgb)) << "hidden while unfocused";
    e.hide_selection = false;
    e.draw();
    EXPECT_EQ(pixel(left, 25), sel) << "shown while unfocused";
}

TEST_F(EntryDraw, CursorLineAtTheCursorOnlyWhenFocusedEnabledAndOn) {
    GtkEntry e = make();
    e.text = "abcdef";
    e.cursor = e.anchor = 2;
    const int x = 20 + 8 + 2 * cw();
    const unsigned long cur = px(e.cursor_rgb);
    struct Case {
        bool focused, enabled, cursor_on, shown;
    };
    const Case cases[] = {
        {true, true, true, true},
        {false, true, true, false},
        {true, false, true, false},
        {true, true, false, false},
    };
    for (const Case& c : cases) {
        e.focused = c.focused;
        e.enabled = c.enabled;
        e.cursor_on = c.cursor_on;
        // Starts from bare paper, so that a cursor line from the previous row cannot be mistaken
        // for one drawn now.
        clear();
        e.draw();
        EXPECT_EQ(pixel(x, 26) == cur, c.shown) << c.focused << c.enabled << c.cursor_on;
    }
    e.focused = e.enabled = e.cursor_on = true;
    e.draw();
    // The line runs from 20 + 5 = 25 towards 50 - 5 = 45. Rows 24 and 45 are not checked, which
    // leaves one pixel of play at either end.
    EXPECT_EQ(pixel(x, 25), cur) << "line starts 5 below the top";
    EXPECT_NE(pixel(x, 23), cur);
    EXPECT_EQ(pixel(x, 44), cur) << "and ends 5 above the bottom";
    EXPECT_NE(pixel(x, 46), cur);
}

TEST_F(EntryDraw, TextSitsOnATruncatedBaseline) {
    GtkEntry e = make();
    // The letter "l" has no descender, so its lowest row tells where the baseline is.
    e.text = "ll";
    e.draw();
    // Reference: the same glyphs drawn at a known baseline elsewhere.
    const int ref_base = 250;
    XSetFont(d, gc, font()->fid);
    XSetForeground(d, gc, px(w2::kStyleFg));
    XDrawString(d, pm, gc, 200, ref_base, "ll", 2);
    int ref_low = lowest_row(grab(200, ref_base - 20, 20, 30), px(w2::kStyleFg));
    // If no glyph pixel were found, the comparison at the end would say nothing about the
    // baseline.
    ASSERT_GT(ref_low, 0);
    // The integer division drops half a pixel: with an ascent of 11 and a descent of 2 it is 39 /
    // 2 = 19, not 20. Rounding in this formula or in the widget alone would put them one row
    // apart.
    int base = 20 + (30 + font()->ascent - font()->descent) / 2;
    int low = lowest_row(grab(28, 20, 40, 30), px(w2::kStyleFg));
    EXPECT_EQ(low - base, ref_low - ref_base);
}

TEST_F(EntryDraw, MaskedTextDrawsStarsAtTheRealPositions) {
    GtkEntry masked = make();
    masked.text = "abc";
    masked.masked = true;
    masked.draw();
    // The patch stays inside the outline, and the entry is unfocused, so only background and
    // glyphs are compared.
    w2::Patch stars = grab(24, 24, 100, 22);

    clear();
    GtkEntry plain = make();
    plain.text = "***";
    plain.draw();
    EXPECT_TRUE(stars == grab(24, 24, 100, 22)) << "three stars where a, b and c go";

    clear();
    masked.reveal = true;
    masked.draw();
    w2::Patch revealed = grab(24, 24, 100, 22);
    clear();
    plain.text = "abc";
    plain.draw();
    EXPECT_TRUE(revealed == grab(24, 24, 100, 22));
    // Guards the two equalities above: blank patches would satisfy them as well.
    EXPECT_FALSE(revealed == stars);
}

TEST_F(EntryDraw, CharactersOutsideTheInnerBandAreSkipped) {
    GtkEntry e = make();
    e.text = std::string(60, 'W');
    e.cursor = e.anchor = 30;
    // Sixty characters scrolled by twenty reach beyond both sides of the entry, so glyphs that
    // were not skipped would show up left and right of it.
    e.scroll = 20 * cw();
    e.draw();
    // A glyph straddling x1 + 3 is drawn whole, so only look further out.
    w2::Patch left = grab(0, 20, 20 + 3 - cw(), 30);
    EXPECT_EQ(count(left, px(w2::kStyleFg)), 0);
    w2::Patch right = grab(140 - 3 + cw(), 20, 60, 30);
    EXPECT_EQ(count(right, px(w2::kStyleFg)), 0);
    // Makes sure that text was drawn at all; otherwise the two zero counts would prove nothing.
    EXPECT_GT(count(grab(30, 20, 100, 30), px(w2::kStyleFg)), 0);
}

TEST_F(EntryDraw, PlaceholderShowsWhileEmptyAlsoDisabledAndFocused) {
    GtkEntry e = make();
    e.placeholder = "Type here...";
    e.focused = true;
    e.enabled = false;
    e.draw();
    // Two pixels in from the edges, so that the outline does not enter the counts.
    w2::Patch inner = grab(22, 22, 116, 26);
    EXPECT_GT(count(inner, px(e.placeholder_rgb)), 10);
    EXPECT_EQ(count(inner, px(e.cursor_rgb)), 0) << "no cursor while disabled";
    EXPECT_EQ(pixel(135, 25), px(e.disabled_bg_rgb));

    clear();
    e.text = "x";
    e.draw();
    EXPECT_EQ(count(grab(22, 22, 116, 26), px(e.placeholder_rgb)), 0);
    EXPECT_GT(count(grab(22, 22, 116, 26), px(e.disabled_rgb)), 0) << "grey text";
}

TEST_F(EntryDraw, InvisibleDrawsNothing) {
    GtkEntry e = make();
    e.text = "abc";
    e.visible = false;
    e.draw();
    w2::Patch all = grab(0, 0, 200, 80);
    EXPECT_EQ(count(all, px(w2::kPaper)), 200 * 80);
}

TEST_F(EntryDraw, ThemedLookDrawsARoundedCardFace) {
    xf::design_ref().enabled = true;
    GtkEntry e = make();
    e.draw();
    // Away from the corners the face is the entry's background, shaded by at
    // most a few percent; the corner pixel lies outside the rounded card.
    unsigned long mid = pixel(80, 35);
    // Takes the red channel out of a pixel laid out as 8 bits each of red, green and blue.
    int r = static_cast<int>((mid >> 16) & 0xff);
    // Integer arithmetic makes the allowance 1530 / 100 = 15, so red may fall from 255 to 240.
    EXPECT_GE(r, 255 - 255 * 6 / 100);
    EXPECT_NE(pixel(20, 20), px(e.bg_rgb));
    EXPECT_NE(pixel(20, 20), px(w2::kStyleBorder)) << "the flat look puts its outline here";
}

}  // namespace
