// SPDX-License-Identifier: MIT
// The rules all widgets share: text inset, hit testing in the flat and the
// rounded look, and greying a style copy. Plus the themed look of a button.
#include "toolkit/moth_button.h"
#include "toolkit/moth_label.h"
#include "tests/unit/widget_pixels.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Two case tables are run row by row through the text inset and hit-test functions, with a
// RoundedLook object alive around the checks of the rows that ask for the rounded look. Widgets
// built with a null display and registry serve the tests that never draw. The WidgetDraw tests
// draw on a canvas, then either sample single pixels against a colour or paint the expected text
// on a reference and compare the two.
struct InsetCase {
    const char* what;
    bool rounded;
    const char* moth_rounded;  // null: unset
    int ascent, descent;       // -1: no font
    int inset;
};

// The rounded rows fit one sum: font height, at least 16 and at most 40, times 0.9, rounded. 11 +
// 2 = 13 counts as 16 and gives 14.4, so 14; 30 + 15 = 45 is cut to 40 and gives 36.
const InsetCase kInsetCases[] = {
    {"flat", false, nullptr, 11, 2, 2},
    {"rounded, small font uses radius_base", true, nullptr, 11, 2, 14},  // 16 * 0.9
    {"rounded, no font", true, nullptr, -1, -1, 14},
    {"rounded, 25-pixel font", true, nullptr, 20, 5, 23},  // 22.5 rounds up
    {"rounded, huge font capped at 40", true, nullptr, 30, 15, 36},
    {"MOTH_ROUNDED=off", true, "off", 11, 2, 2},
    {"MOTH_ROUNDED=0", true, "0", 11, 2, 2},
    {"MOTH_ROUNDED=no keeps rounded", true, "no", 11, 2, 14},
    {"MOTH_ROUNDED empty keeps rounded", true, "", 11, 2, 14},
};

TEST(WidgetShape, TextInset) {
    for (const InsetCase& c : kInsetCases) {
        XFontStruct font{};
        font.ascent = c.ascent;
        font.descent = c.descent;
        SStyle s;
        // A negative ascent stands for a style without a font, so the pointer stays null and the
        // -1 values are not read through it.
        s.font = c.ascent < 0 ? nullptr : &font;
        if (c.rounded) {
            // The look lives only in this branch, so flat rows are measured without it.
            RoundedLook look(c.moth_rounded);
            EXPECT_EQ(mt_text_inset(s), c.inset) << c.what;
        } else {
            EXPECT_EQ(mt_text_inset(s), c.inset) << c.what;
        }
    }
}

TEST(WidgetShape, InsetNeverBelowTwo) {
    RoundedLook look;
    // Plain auto makes a copy; a reference would follow the two edits below and restore nothing.
    auto saved = xf::design_ref();
    xf::design_ref().radius_base = 1;
    // Without a font the inset would be 1 * 0.1, which rounds to 0, so a result of 2 can only come
    // from the lower limit.
    xf::design_ref().text_inset_scale = 0.1;
    SStyle s;
    EXPECT_EQ(mt_text_inset(s), 2);
    xf::design_ref() = saved;
    xf::design_ref().enabled = true;
}

// A 100 x 30 control: radius_for gives round(16 * 0.5) = 8.
struct HitCase {
    const char* what;
    bool rounded;
    const char* moth_rounded;
    bool visible;
    int x, y;
    bool inside;
};

// The control starts at (20, 20), so its far corner is (120, 50), and that point still counts as
// inside while x = 121 does not. With radius 8 the straight top edge begins at x = 20 + 8 = 28,
// hence a hit at (28, 20) but none at (20, 20).
const HitCase kHitCases[] = {
    {"flat corner", false, nullptr, true, 20, 20, true},
    {"flat far corner", false, nullptr, true, 120, 50, true},
    {"flat just outside", false, nullptr, true, 121, 50, false},
    {"rounded corner cut off", true, nullptr, true, 20, 20, false},
    {"rounded far corner cut off", true, nullptr, true, 120, 50, false},
    {"rounded top edge past the arc", true, nullptr, true, 28, 20, true},
    {"rounded centre", true, nullptr, true, 70, 35, true},
    {"MOTH_ROUNDED=off restores corners", true, "off", true, 20, 20, true},
    {"invisible", false, nullptr, false, 70, 35, false},
};

TEST(WidgetShape, HitTest) {
    for (const HitCase& c : kHitCases) {
        GtkButton b(nullptr, 0, 0, nullptr, nullptr, 20, 20, 100, 30);
        b.visible = c.visible;
        GtkCheckButton cb(nullptr, 0, 0, nullptr, nullptr, 20, 20, 100, 30);
        cb.visible = c.visible;
        if (c.rounded) {
            RoundedLook look(c.moth_rounded);
            EXPECT_EQ(mt_widget_contains(b, c.x, c.y), c.inside) << c.what;
            EXPECT_EQ(cb.contains(c.x, c.y), c.inside) << c.what;
            // The press handler has to give the same answer as the hit test, so a press on a
            // cut-off corner or on an invisible button is refused.
            EXPECT_EQ(b.on_button_press(c.x, c.y, 1), c.inside) << c.what;
        } else {
            EXPECT_EQ(mt_widget_contains(b, c.x, c.y), c.inside) << c.what;
            EXPECT_EQ(cb.contains(c.x, c.y), c.inside) << c.what;
            EXPECT_EQ(b.on_button_press(c.x, c.y, 1), c.inside) << c.what;
        }
    }
}

TEST(WidgetShape, StyleWithoutRegistryIsThePlainDefault) {
    GtkLabel l(nullptr, 0, 0, nullptr, nullptr, 0, 0, 10, 10);
    SStyle s = mt_widget_style(l);
    // Code that uses a style from a widget without a registry has to cope with a null font.
    EXPECT_EQ(s.font, nullptr);
    EXPECT_EQ(s.border_width, 1);
    EXPECT_FALSE(s.polished);
}

// Gives the drawing tests a suite name of their own; the canvas and its helpers are inherited.
struct WidgetDraw : WidgetCanvas {};

TEST_F(WidgetDraw, GreyTextChangesPixelColourAndPolishedTogether) {
    SStyle copy = style;
    // Cleared first, so that the true expected below must come from the greying call.
    copy.polished = false;
    mt_grey_text(copy, &reg, Srgb{140, 140, 140});
    EXPECT_EQ(copy.fg, (Srgb{140, 140, 140}));
    // The colour is held twice, as channels and as a pixel value; if only one changed, the two
    // would disagree.
    EXPECT_EQ(copy.fg_pixel, pixel_of(Srgb{140, 140, 140}));
    EXPECT_TRUE(copy.polished);
    EXPECT_EQ(copy.bg_pixel, style.bg_pixel);  // nothing else changes
    EXPECT_EQ(copy.border_pixel, style.border_pixel);
}

TEST_F(WidgetDraw, StyleNameSelectsTheRegisteredStyle) {
    reg.add_style_ex("dark", Srgb{10, 10, 10}, kActive, kBorder, Srgb{250, 250, 250}, 0, 1,
                     "fixed");
    GtkLabel l(dpy, scr, canvas, gc, &reg, 20, 40, 200, 26);
    l.text = "Hi";
    l.style_name = "dark";
    l.draw();
    // 22 is the label's x of 20 plus the flat inset of 2.
    text(ref, Srgb{250, 250, 250}, 22, 56, "Hi");
    EXPECT_EQ(region_diff(0, 30, kW, 50), "");
}

// ---- the themed (rounded card) look ----

bool near(unsigned long pixel, Srgb c, int tolerance) {
    // Unpacks the pixel as 0xRRGGBB, so callers first skip screens with a depth below 24. The
    // tolerance applies to each channel separately, not to their sum.
    int r = static_cast<int>((pixel >> 16) & 0xff), g = static_cast<int>((pixel >> 8) & 0xff),
        b = static_cast<int>(pixel & 0xff);
    return std::abs(r - c.r) <= tolerance && std::abs(g - c.g) <= tolerance &&
           std::abs(b - c.b) <= tolerance;
}

TEST_F(WidgetDraw, RoundedButtonFaceFollowsPressedState) {
    RoundedLook look;
    if (MTXDefaultDepth(dpy, scr) < 24) GTEST_SKIP() << "cards need a 24-bit visual";
    GtkButton b(dpy, scr, canvas, gc, &reg, 20, 20, 100, 30);
    // With no caption, the centre pixel (20 + 50, 20 + 15) shows the face and not a letter.
    b.text = "";
    b.draw();
    EXPECT_TRUE(near(pixel_at(canvas, 70, 35), kBg, 10));
    EXPECT_TRUE(near(pixel_at(canvas, 20, 20), kBack, 40));  // the corner is cut off
    b.pressed = true;
    b.draw();
    EXPECT_TRUE(near(pixel_at(canvas, 70, 35), kActive, 10));
}

TEST_F(WidgetDraw, WideRoundedButtonKeepsTheControlRadius) {
    // 300 x 34: the control radius is 8, where a panel's would be 15. At
    // (3, 3) from the corner the radius-8 face covers the pixel; a radius-15
    // face would leave it outside.
    RoundedLook look;
    if (MTXDefaultDepth(dpy, scr) < 24) GTEST_SKIP() << "cards need a 24-bit visual";
    GtkButton b(dpy, scr, canvas, gc, &reg, 10, 20, 300, 34);
    b.text = "";
    b.draw();
    // Measured from the arc's centre, (3, 3) lies 5 * 1.41 = 7.1 away for radius 8, inside, but 12
    // * 1.41 = 17 away for radius 15, outside. The next point, (1, 1), is 9.9 away and so outside
    // even for radius 8.
    EXPECT_TRUE(near(pixel_at(canvas, 13, 23), kBg, 20));
    EXPECT_TRUE(near(pixel_at(canvas, 11, 21), kBack, 40));
}

// The box is a small card without shadow; its own border band replaces the
// frame, and the white box colour gives way to the style's background.
TEST_F(WidgetDraw, RoundedCheckBoxIsAShadowlessFramelessCard) {
    RoundedLook look;
    if (MTXDefaultDepth(dpy, scr) < 24) GTEST_SKIP() << "cards need a 24-bit visual";
    GtkCheckButton cb(dpy, scr, canvas, gc, &reg, 20, 100, 150, 25);
    cb.active = false;
    cb.text = "";
    cb.draw();  // box at (22, 105), 15 x 15
    EXPECT_FALSE(xf::shell_rounded_flag());
    // The middle of the box: 22 + 7 and 105 + 7.
    EXPECT_TRUE(near(pixel_at(canvas, 29, 112), kBg, 12));
    EXPECT_EQ(count_pixels(canvas, kBorder, 15, 95, 40, 35), 0);  // no flat frame
    // The box ends at row 119. This compares exactly, without a tolerance, so even a faint shadow
    // would fail.
    EXPECT_EQ(pixel_at(canvas, 29, 124), pixel_of(kBack));        // no shadow below
}

TEST_F(WidgetDraw, RoundedButtonCaptionUsesTheLargerInset) {
    // Inset 14: "Cancel" (36) does not fit 60 - 28 = 32 and becomes "Ca..."
    // (30), centred at 20 + 15.
    RoundedLook look;
    GtkButton b(dpy, scr, canvas, gc, &reg, 20, 20, 60, 30);
    b.text = "Cancel";
    b.draw();
    text(ref, kFg, 35, 39, "Ca...");
    // Only the text colour is compared, because the reference holds the caption but no card.
    EXPECT_EQ(mask_diff(kFg, 15, 15, 70, 40), "");
}

TEST_F(WidgetDraw, RoundedLabelKeepsTheLargerInset) {
    RoundedLook look;
    GtkLabel l(dpy, scr, canvas, gc, &reg, 20, 40, 200, 26);
    l.text = "Hi";
    l.draw();
    // 34 is 20 plus the rounded inset of 14. The whole strip must match a reference with nothing
    // but text added, so a label gets no card.
    text(ref, kFg, 34, 56, "Hi");
    EXPECT_EQ(region_diff(0, 30, kW, 50), "");
}

}  // namespace
