// SPDX-License-Identifier: MIT
// Push button and check button: handlers as tables of cases, drawing checked
// against expected pixels on the test's X server.
#include "toolkit/moth_button.h"
#include "tests/unit/widget_pixels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Handler tests need no server: widgets only touch X when drawing.
constexpr int kX = 20, kY = 20, kWidth = 100, kHeight = 30;  // 20..120 x 20..50

// The null display, drawable, graphics context and registry make these widgets fit for handler
// tests only: events and state work on them, but draw() would need real ones. The ButtonDraw
// fixture below passes those instead.
template <class W>
W make_widget() {
    return W(nullptr, 0, 0, nullptr, nullptr, kX, kY, kWidth, kHeight);
}

TEST(ButtonShape, ConstructorStoresCornersAndDefaults) {
    GtkButton b = make_widget<GtkButton>();
    // The constructor takes a size but the widget keeps its far corner: 20 + 100 = 120 and 20 + 30
    // = 50. The press and release tables below count on these corners.
    EXPECT_EQ(b.x1, 20);
    EXPECT_EQ(b.y1, 20);
    EXPECT_EQ(b.x2, 120);
    EXPECT_EQ(b.y2, 50);
    EXPECT_EQ(b.name, "GtkButton");
    EXPECT_EQ(b.text, "Button");
    EXPECT_TRUE(b.style_name.empty());
    EXPECT_TRUE(b.visible && b.enabled);
    EXPECT_FALSE(b.focused || b.pressed || b.highlight || b.was_activated);
    EXPECT_EQ(b.id, 0);
    EXPECT_EQ(b.disabled_rgb, (Srgb{140, 140, 140}));

    GtkCheckButton c = make_widget<GtkCheckButton>();
    EXPECT_EQ(c.name, "GtkCheckButton");
    EXPECT_EQ(c.text, "Check me");
    // A check button starts ticked. The Release and Keys tests further down work out the expected
    // active value from this, so a changed default would break them too.
    EXPECT_TRUE(c.active);
    EXPECT_FALSE(c.inconsistent || c.pressed || c.focused);
    EXPECT_EQ(c.box_side, 0);
    EXPECT_EQ(c.box_rgb, (Srgb{255, 255, 255}));
}

// The consumed field is also the expected value of pressed and focused: an accepted press sets
// both, a refused one leaves both false.
struct PressCase {
    const char* what;
    int x, y;
    unsigned button;
    bool enabled, visible;
    bool consumed;
};

// The far corner belongs to the widget. With x2 = 120 and y2 = 50 a press at (120, 50) hits, while
// x = 121 or y = 51 misses, so the clickable area is 101 by 31 positions for a 100 by 30 widget.
const PressCase kPressCases[] = {
    {"inside", 60, 30, 1, true, true, true},
    {"top-left edge", 20, 20, 1, true, true, true},
    {"bottom-right edge", 120, 50, 1, true, true, true},
    {"right of it", 121, 30, 1, true, true, false},
    {"below it", 60, 51, 1, true, true, false},
    {"above-left", 19, 19, 1, true, true, false},
    {"middle button", 60, 30, 2, true, true, false},
    {"right button", 60, 30, 3, true, true, false},
    {"wheel", 60, 30, 4, true, true, false},
    {"disabled", 60, 30, 1, false, true, false},
    {"invisible", 60, 30, 1, true, false, false},
};

template <class W>
void check_press_cases() {
    for (const PressCase& c : kPressCases) {
        // A new widget for each row keeps pressed and focused from an earlier accepted press out
        // of the next row.
        W w = make_widget<W>();
        w.enabled = c.enabled;
        w.visible = c.visible;
        EXPECT_EQ(w.on_button_press(c.x, c.y, c.button), c.consumed) << c.what;
        EXPECT_EQ(w.pressed, c.consumed) << c.what;
        EXPECT_EQ(w.focused, c.consumed) << c.what;
    }
}

TEST(ButtonHandlers, Press) { check_press_cases<GtkButton>(); }
TEST(CheckButtonHandlers, Press) { check_press_cases<GtkCheckButton>(); }

// One table serves both widgets, since press and release follow the same rules in each; only the
// meaning of fired differs.
struct ReleaseCase {
    const char* what;
    bool press_first;  // button-1 press at (60, 30) before the release
    int x, y;
    unsigned button;
    bool consumed;
    int fired;  // activations (button) or toggles (check button)
    bool still_pressed;
};

// Consuming a release and firing are separate results. Letting go at x = 200 ends the press and is
// consumed but fires nothing, which lets the user back out of a click. Button 3 leaves the pending
// button-1 press alone, and a release with no press before it is ignored.
const ReleaseCase kReleaseCases[] = {
    {"inside", true, 60, 30, 1, true, 1, false},
    {"on the edge", true, 120, 50, 1, true, 1, false},
    {"outside", true, 200, 30, 1, true, 0, false},
    {"other button", true, 60, 30, 3, false, 0, true},
    {"without press", false, 60, 30, 1, false, 0, false},
};

TEST(ButtonHandlers, Release) {
    for (const ReleaseCase& c : kReleaseCases) {
        GtkButton b = make_widget<GtkButton>();
        int clicks = 0;
        b.on_click = [&] { ++clicks; };
        if (c.press_first) {
            // A fatal check, because the release results below mean nothing if the press was not
            // accepted first.
            ASSERT_TRUE(b.on_button_press(60, 30, 1)) << c.what;
        }
        EXPECT_EQ(b.on_button_release(c.x, c.y, c.button), c.consumed) << c.what;
        EXPECT_EQ(clicks, c.fired) << c.what;
        EXPECT_EQ(b.pressed, c.still_pressed) << c.what;
    }
}

TEST(CheckButtonHandlers, Release) {
    for (const ReleaseCase& c : kReleaseCases) {
        GtkCheckButton cb = make_widget<GtkCheckButton>();
        int toggles = 0;
        cb.on_toggled = [&](bool) { ++toggles; };
        if (c.press_first) {
            ASSERT_TRUE(cb.on_button_press(60, 30, 1)) << c.what;
        }
        EXPECT_EQ(cb.on_button_release(c.x, c.y, c.button), c.consumed) << c.what;
        EXPECT_EQ(toggles, c.fired) << c.what;
        // Works because fired is 0 or 1 in the table: no toggle leaves the initial tick, one
        // toggle clears it. A row with two toggles would need another formula.
        EXPECT_EQ(cb.active, c.fired == 0) << c.what;  // starts ticked
        EXPECT_EQ(cb.pressed, c.still_pressed) << c.what;
    }
}

TEST(ButtonHandlers, ReleaseAfterWidgetHiddenIsConsumedButDoesNotFire) {
    GtkButton b = make_widget<GtkButton>();
    int clicks = 0;
    b.on_click = [&] { ++clicks; };
    ASSERT_TRUE(b.on_button_press(60, 30, 1));
    // Hiding the widget between press and release must not leave it stuck in the pressed state, so
    // the release is still taken and clears pressed although the click is dropped.
    b.visible = false;
    EXPECT_TRUE(b.on_button_release(60, 30, 1));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b.pressed);
}

struct KeyCase {
    const char* what;
    bool focused, enabled, visible;
    unsigned long keysym;
    bool consumed;
};

// Focus and enabled are required, visibility is not: Return works on an invisible widget, whereas
// a mouse press on one is refused. Return and space are the accepted keys here; the keypad's Enter
// has a keysym of its own and is refused.
const KeyCase kKeyCases[] = {
    {"Return", true, true, true, XK_Return, true},
    {"space", true, true, true, XK_space, true},
    {"Return while invisible", true, true, false, XK_Return, true},
    {"letter", true, true, true, XK_a, false},
    {"keypad Enter", true, true, true, XK_KP_Enter, false},
    {"Tab", true, true, true, XK_Tab, false},
    {"not focused", false, true, true, XK_Return, false},
    {"disabled", true, false, true, XK_space, false},
};

TEST(ButtonHandlers, Keys) {
    for (const KeyCase& c : kKeyCases) {
        GtkButton b = make_widget<GtkButton>();
        b.focused = c.focused;
        b.enabled = c.enabled;
        b.visible = c.visible;
        int clicks = 0;
        b.on_click = [&] { ++clicks; };
        // The text argument is a space for every row, even for the letter and Tab, so the outcome
        // has to come from the keysym. The check button's test passes an empty text for the same
        // table.
        EXPECT_EQ(b.on_key(c.keysym, " "), c.consumed) << c.what;
        EXPECT_EQ(clicks, c.consumed ? 1 : 0) << c.what;
        // A key activates at once, with no pressed phase that a later release would have to end.
        EXPECT_FALSE(b.pressed) << c.what;
    }
}

TEST(CheckButtonHandlers, Keys) {
    for (const KeyCase& c : kKeyCases) {
        GtkCheckButton cb = make_widget<GtkCheckButton>();
        cb.focused = c.focused;
        cb.enabled = c.enabled;
        cb.visible = c.visible;
        EXPECT_EQ(cb.on_key(c.keysym, ""), c.consumed) << c.what;
        // A consumed key toggles the initially ticked box exactly once, so active ends as the
        // opposite of consumed.
        EXPECT_EQ(cb.active, !c.consumed) << c.what;
        EXPECT_FALSE(cb.pressed) << c.what;
    }
}

// An id of 0 means that there is nothing to record: was_activated stays false, yet on_click still
// runs. A negative id such as -3 counts as a real one.
TEST(ButtonHandlers, ActivationRecordsOnlyNonZeroId) {
    struct {
        int id;
        bool activated;
        int activated_id;
    } cases[] = {{0, false, 0}, {7, true, 7}, {-3, true, -3}};
    for (const auto& c : cases) {
        GtkButton b = make_widget<GtkButton>();
        b.id = c.id;
        b.focused = true;
        int clicks = 0;
        b.on_click = [&] { ++clicks; };
        ASSERT_TRUE(b.on_key(XK_Return, "\r"));
        EXPECT_EQ(b.was_activated, c.activated) << c.id;
        EXPECT_EQ(b.activated_id, c.activated_id) << c.id;
        EXPECT_EQ(clicks, 1) << c.id;
    }
}

TEST(ButtonHandlers, ActivationWithoutCallbackStillRecordsId) {
    GtkButton b = make_widget<GtkButton>();
    b.id = 4;
    // No on_click is set here, so the activation has to skip the callback and still record the id.
    ASSERT_TRUE(b.on_button_press(60, 30, 1));
    ASSERT_TRUE(b.on_button_release(60, 30, 1));
    EXPECT_TRUE(b.was_activated);
    EXPECT_EQ(b.activated_id, 4);
}

TEST(CheckButtonHandlers, ToggledComesBeforeClick) {
    GtkCheckButton cb = make_widget<GtkCheckButton>();
    std::vector<std::string> log;
    cb.on_toggled = [&](bool v) { log.push_back(v ? "toggled:1" : "toggled:0"); };
    cb.on_click = [&] { log.push_back("click"); };
    // Keys need focus, so it is set by hand before the first event. The key then unticks the box
    // and the mouse click ticks it again, which shows the same callback order on both input paths.
    cb.focused = true;
    ASSERT_TRUE(cb.on_key(XK_space, " "));
    ASSERT_TRUE(cb.on_button_press(60, 30, 1));
    ASSERT_TRUE(cb.on_button_release(60, 30, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"toggled:0", "click", "toggled:1", "click"}));
}

TEST(CheckButtonHandlers, ToggleClearsInconsistent) {
    GtkCheckButton cb = make_widget<GtkCheckButton>();
    // The inconsistent mark does not change what toggle() starts from: active still goes from true
    // to false, and the mark is dropped on the way.
    cb.inconsistent = true;
    cb.toggle();
    EXPECT_FALSE(cb.inconsistent);
    EXPECT_FALSE(cb.active);
}

TEST(CheckButtonHandlers, SetActiveFiresOnlyOnChangeAndNeverClicks) {
    GtkCheckButton cb = make_widget<GtkCheckButton>();
    cb.inconsistent = true;
    std::vector<std::string> log;
    cb.on_toggled = [&](bool v) { log.push_back(v ? "toggled:1" : "toggled:0"); };
    cb.on_click = [&] { log.push_back("click"); };
    // Asking for the value already held returns without effects, so even the inconsistent mark
    // survives. Only the real change to false clears it and calls on_toggled.
    cb.set_active(true);  // already ticked
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(cb.inconsistent);
    cb.set_active(false);
    EXPECT_EQ(log, (std::vector<std::string>{"toggled:0"}));
    EXPECT_FALSE(cb.active);
    EXPECT_FALSE(cb.inconsistent);
}

TEST(CheckButtonHandlers, SetActiveWithoutCallbacks) {
    GtkCheckButton cb = make_widget<GtkCheckButton>();
    cb.set_active(false);
    EXPECT_FALSE(cb.active);
}

TEST(ButtonMath, FloorDivRoundsTowardMinusInfinity) {
    // The odd negative rows matter: plain C++ division truncates toward zero and would give 0 for
    // -1 and -1 for -3, where the floor is -1 and -2.
    struct {
        int a, q;
    } cases[] = {{39, 19}, {38, 19}, {1, 0}, {0, 0}, {-1, -1}, {-3, -2}, {-4, -2}};
    for (const auto& c : cases) EXPECT_EQ(mt_floor_div(c.a, 2), c.q) << c.a;
}

// ---- drawing, in the flat look (no theme) ----

struct ButtonDraw : WidgetCanvas {
    // Tests draw the widget on canvas and paint the expected picture by hand on ref, then compare
    // the two over a region.
    GtkButton button(int x, int y, int w, int h, const char* caption) {
        GtkButton b(dpy, scr, canvas, gc, &reg, x, y, w, h);
        b.text = caption;
        return b;
    }

    // The flat face: background fill and a one-pixel border.
    void face(int x, int y, int w, int h, Srgb bg = kBg) {
        // Fill first, then border: the other way round the fill would paint over the border's top
        // and left lines.
        fill(ref, bg, x, y, w, h);
        rect(ref, kBorder, x, y, w, h);
    }
};

TEST_F(ButtonDraw, FixedFontIsSixByThirteen) {
    // The expected positions below are worked out for this font.
    ASSERT_EQ(style.font->ascent, 11);
    // Ascent and descent enter each baseline. For a 30-pixel button (30 + 11 - 2) / 2 gives 19, so
    // the text sits at y + 19; another font would shift every expected position.
    ASSERT_EQ(style.font->descent, 2);
    ASSERT_EQ(XTextWidth(style.font, "M", 1), 6);
}

TEST_F(ButtonDraw, CaptionIsCentred) {
    button(20, 20, 100, 30, "OK").draw();
    face(20, 20, 100, 30);
    text(ref, kFg, 64, 39, "OK");  // x 20 + (100 - 12) / 2, baseline 20 + 39 / 2
    // The region starts two pixels outside the button and runs past its far edges, so stray ink
    // around the widget is noticed as well.
    EXPECT_EQ(region_diff(18, 18, 105, 35), "");
}

TEST_F(ButtonDraw, CaptionCentringTruncatesOddSlack) {
    button(20, 20, 101, 31, "OK").draw();
    face(20, 20, 101, 31);
    text(ref, kFg, 64, 40, "OK");  // (101 - 12) / 2 = 44, 20 + 40 / 2 = 40
    EXPECT_EQ(region_diff(18, 18, 106, 36), "");
}

TEST_F(ButtonDraw, WideCaptionIsShortenedToTheInsetWidth) {
    button(20, 60, 40, 30, "Cancel button").draw();
    face(20, 60, 40, 30);
    // Six characters of 6 pixels fill the 36 pixels exactly, and x is 20 + (40 - 36) / 2 = 22. The
    // full caption would need 13 * 6 = 78.
    text(ref, kFg, 22, 79, "Can...");  // 36 = 40 - 2 * 2 pixels
    EXPECT_EQ(region_diff(18, 58, 45, 35), "");
}

TEST_F(ButtonDraw, EmptyCaptionDrawsOnlyTheFace) {
    button(20, 20, 100, 30, "").draw();
    face(20, 20, 100, 30);
    EXPECT_EQ(region_diff(18, 18, 105, 35), "");
}

TEST_F(ButtonDraw, FocusRectangleThreePixelsInside) {
    GtkButton b = button(20, 20, 100, 30, "");
    b.focused = true;
    b.draw();
    face(20, 20, 100, 30);
    rect(ref, kBorder, 23, 23, 94, 24);
    EXPECT_EQ(region_diff(18, 18, 105, 35), "");
}

TEST_F(ButtonDraw, HighlightOnePixelInside) {
    GtkButton b = button(20, 20, 100, 30, "");
    b.highlight = true;
    b.draw();
    face(20, 20, 100, 30);
    rect(ref, kBorder, 21, 21, 98, 28);
    EXPECT_EQ(region_diff(18, 18, 105, 35), "");
}

TEST_F(ButtonDraw, TinyButtonFramesStayInsideIt) {
    // Inner frames of a button smaller than them must not wrap to huge sizes.
    GtkButton b = button(40, 40, 4, 1, "");
    b.highlight = true;
    b.focused = true;
    b.draw();
    // The focus frame is the button less 6 in each direction, here 4 - 6 = -2 by 1 - 6 = -5, which
    // would become huge as unsigned sizes. The button ends near (44, 41), so border colour from
    // row 50 or column 50 onwards can only come from such a frame.
    EXPECT_EQ(count_pixels(canvas, kBorder, 0, 50, kW, kH - 50), 0);
    EXPECT_EQ(count_pixels(canvas, kBorder, 50, 0, kW - 50, kH), 0);
}

TEST_F(ButtonDraw, DisabledCaptionIsGrey) {
    GtkButton b = button(20, 20, 100, 30, "OK");
    b.enabled = false;
    b.draw();
    face(20, 20, 100, 30);
    text(ref, Srgb{140, 140, 140}, 64, 39, "OK");
    EXPECT_EQ(region_diff(18, 18, 105, 35), "");
}

TEST_F(ButtonDraw, PressedFaceUsesActiveColour) {
    GtkButton b = button(20, 20, 100, 30, "OK");
    b.pressed = true;
    b.draw();
    face(20, 20, 100, 30, kActive);
    text(ref, kFg, 64, 39, "OK");
    EXPECT_EQ(region_diff(18, 18, 105, 35), "");
}

TEST_F(ButtonDraw, InvisibleDrawsNothing) {
    GtkButton b = button(20, 20, 100, 30, "OK");
    b.visible = false;
    b.draw();
    // Nothing was painted on ref, so the whole canvas must still look as it did at the start.
    EXPECT_EQ(region_diff(0, 0, kW, kH), "");
}

struct CheckDrawCase {
    const char* what;
    bool active, inconsistent, enabled, focused;
    int box_side;
};

struct CheckDraw : WidgetCanvas, ::testing::WithParamInterface<CheckDrawCase> {};

// The widget spans 20..170 x 100..125; the 15-pixel box sits at y 105.
TEST_P(CheckDraw, BoxMarkTextAndFocus) {
    const CheckDrawCase& c = GetParam();
    GtkCheckButton cb(dpy, scr, canvas, gc, &reg, 20, 100, 150, 25);
    cb.active = c.active;
    cb.inconsistent = c.inconsistent;
    cb.enabled = c.enabled;
    cb.focused = c.focused;
    cb.box_side = c.box_side;
    cb.draw();

    Srgb ink = c.enabled ? kFg : Srgb{140, 140, 140};
    // With the box on the left the text starts at 43, which is 22 + 15 for the box plus a gap of
    // 6. With the box on the right the text moves to 22, the inset the box had.
    int bx = c.box_side == 1 ? 153 : 22;  // x2 - 17, or x1 + 2
    int text_x = c.box_side == 1 ? 22 : 43;
    // The box keeps its white face and border colour when the widget is disabled; only the mark
    // and the caption take the grey ink.
    fill(ref, Srgb{255, 255, 255}, bx, 105, 15, 15);
    rect(ref, kBorder, bx, 105, 15, 15);
    int cx = bx + 7, my = 112;
    // The dash wins over the tick: an inconsistent box shows no tick whatever active says.
    if (c.inconsistent) {
        line(ref, ink, 2, bx + 3, my, bx + 12, my);
    } else if (c.active) {
        line(ref, ink, 2, cx - 5, my, cx - 1, my + 5);
        line(ref, ink, 2, cx - 1, my + 5, cx + 5, my - 5);
    }
    text(ref, ink, text_x, 117, "Check me");  // 100 + (25 + 11 - 2) / 2
    // Unlike the push button's inset frame, this one runs along the widget's own edges.
    if (c.focused) rect(ref, kBorder, 20, 100, 150, 25);
    EXPECT_EQ(region_diff(15, 95, 165, 35), "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Looks, CheckDraw,
    ::testing::Values(CheckDrawCase{"ticked", true, false, true, false, 0},
                      CheckDrawCase{"clear", false, false, true, false, 0},
                      CheckDrawCase{"dash over tick", true, true, true, false, 0},
                      CheckDrawCase{"dash while clear", false, true, true, false, 0},
                      CheckDrawCase{"box at the right", true, false, true, false, 1},
                      CheckDrawCase{"disabled grey", true, false, false, false, 0},
                      CheckDrawCase{"focused", true, false, true, true, 0}));

// Halves of odd negative values tell the rules apart: the button's caption
// baseline is a floor, the check button's box top and baseline truncate.
TEST_F(ButtonDraw, BaselinesAndBoxTopRoundTheirOwnWay) {
    struct Case {
        const char* what;
        bool check;
        int h;
        int baseline;  // text drawn at x 64 (button) or 43 (check button)
        int box_top;   // check button only
    } cases[] = {
        {"button, -20 high: 100 + floor(-11 / 2)", false, -20, 94, 0},
        {"check, 10 high: box 100 + trunc(-5 / 2)", true, 10, 109, 98},
        {"check, -20 high: trunc(-35 / 2), trunc(-11 / 2)", true, -20, 95, 83},
    };
    for (const auto& c : cases) {
        // All rows share the fixture's two drawables, so ink left by the previous row would spoil
        // the next comparison.
        clear(canvas);
        clear(ref);
        if (c.check) {
            GtkCheckButton cb(dpy, scr, canvas, gc, &reg, 20, 100, 150, c.h);
            // Unticked, because a tick would be drawn in the caption's colour and show up in the
            // comparison of that colour.
            cb.active = false;
            cb.draw();
            fill(ref, Srgb{255, 255, 255}, 22, c.box_top, 15, 15);
            rect(ref, kBorder, 22, c.box_top, 15, 15);
            text(ref, kFg, 43, c.baseline, "Check me");
        } else {
            button(20, 100, 100, c.h, "OK").draw();
            text(ref, kFg, 64, c.baseline, "OK");
        }
        // The button's face is not painted on ref, so the pictures are compared one colour at a
        // time: first the caption's ink, then the white of the box. For the button, truncating -11
        // / 2 would put the baseline at 95 instead of 94; for the check button, a floor of -35 / 2
        // would put the box at 82 instead of 83.
        EXPECT_EQ(mask_diff(kFg, 10, 60, 180, 80), "") << c.what;
        EXPECT_EQ(mask_diff(Srgb{255, 255, 255}, 10, 60, 180, 80), "") << c.what;
    }
}

}  // namespace
