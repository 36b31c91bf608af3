// SPDX-License-Identifier: MIT
// Push button (GtkButton) and check button (GtkCheckButton).
//
// Both go pressed on a button-1 press inside them and back to idle on the
// next button-1 release wherever it happens; only a release inside activates
// (or toggles). Return and space activate a focused, enabled button.
#pragma once

#include "moth_x.h"
#include "moth_style.h"
#include "moth_cache.h"
#include "moth_card.h"
#include "moth_widget.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Handles input and drawing for two clickable widgets. The on_ handlers change fields, run the
// callbacks and return whether they used the event; they do not draw, so a redraw is up to the
// caller. Each draw builds a fresh style copy, adjusts it for the current state, then paints the
// part under the text and the details over it. draw() does both steps at once, while draw_chrome()
// followed by draw_content() splits them, with chrome_key() giving the values the first step
// depends on.
inline bool mt_is_activation_key(unsigned long keysym) {
    return keysym == XK_Return || keysym == XK_space;
}

struct GtkButton {
    MT_WIDGET_FIELDS
    bool pressed = false;
    bool highlight = false;
    // Zero means activations are not recorded in the two fields below; on_click runs either way.
    int id = 0;
    Srgb disabled_rgb = mt_disabled_grey;
    std::function<void()> on_click;
    // Set by activate() and not cleared by this struct, so it stays true until whoever reads it
    // resets it.
    bool was_activated = false;
    int activated_id = 0;

    GtkButton(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x,
              int y, int w, int h) {
        mt_widget_init(*this, display, screen, window, gc, styles, x, y, w, h, "GtkButton",
                       "Button");
    }

    bool on_button_press(int x, int y, unsigned button) {
        if (!mt_widget_contains(*this, x, y) || !enabled || button != 1) return false;
        focused = true;
        pressed = true;
        return true;
    }

    bool on_button_release(int x, int y, unsigned button) {
        if (!pressed || button != 1) return false;
        // Cleared before activate(), so on_click already sees the button idle, and a second
        // release without a press does nothing.
        pressed = false;
        if (mt_widget_contains(*this, x, y)) activate();
        return true;
    }

    bool on_key(unsigned long keysym, const char* /*text*/) {
        if (!focused || !enabled || !mt_is_activation_key(keysym)) return false;
        activate();
        return true;
    }

    void activate() {
        // Recorded before the callback runs, so on_click can already read was_activated and
        // activated_id.
        if (id != 0) {
            was_activated = true;
            activated_id = id;
        }
        if (on_click) on_click();
    }

    void draw() {
        if (!visible) return;
        SStyle copy = face_style();
        draw_face(copy);
        draw_details(copy);
    }

    // The face alone, which depends only on what chrome_key lists; then
    // the rest. Together they are draw().
    void draw_chrome() {
        if (visible) draw_face(face_style());
    }

    void draw_content() {
        if (visible) draw_details(face_style());
    }

    // Appends to the key without clearing it. pressed belongs here because it changes the face
    // colours; text, focused and highlight do not, since draw_details() paints them.
    void chrome_key(std::vector<long>& key) const {
        key.insert(key.end(), {x1, y1, x2, y2, visible, enabled, pressed});
    }

private:
    SStyle face_style() const {
        SStyle copy = mt_widget_style(*this);
        if (!enabled) mt_grey_text(copy, styles, disabled_rgb);
        // The swap touches only this local copy, so the pressed look ends with the next draw after
        // pressed is cleared.
        if (pressed) {
            std::swap(copy.bg_pixel, copy.active_pixel);
            copy.bg = copy.active;
        }
        return copy;
    }

    void draw_face(const SStyle& copy) {
        xf::draw_polished_control(display, window, gc, copy, x1, y1, x2, y2);
    }

    void draw_details(const SStyle& copy) {
        if (highlight) draw_highlight(copy);
        // draw_caption() reads the font's id and metrics through the pointer, so a style without a
        // font has to be stopped here.
        if (copy.font && !text.empty()) draw_caption(copy);
        if (focused) draw_focus(copy);
        mt_widget_flush(display);
    }

    void draw_highlight(const SStyle& copy) {
        int w = x2 - x1, h = y2 - y1;
        XSetForeground(display, gc, copy.border_pixel);
        // XDrawRectangle reaches x + width, so w - 2 puts the right line one pixel inside x2: x1 =
        // 10 and x2 = 110 give lines at 11 and 109. Below 3 the size is held at 0, as a negative
        // one would wrap to a huge unsigned value.
        XDrawRectangle(display, window, gc, x1 + 1, y1 + 1, w < 3 ? 0 : w - 2, h < 3 ? 0 : h - 2);
    }

    void draw_caption(const SStyle& copy) {
        int w = x2 - x1, h = y2 - y1;
        int p = mt_text_inset(copy);
        std::string caption = xf::fit_text(copy, text, w - 2 * p);
        // Empty when the insets leave no room, or when not even one byte of the text fits.
        if (caption.empty()) return;
        XSetFont(display, gc, copy.font->fid);
        XSetForeground(display, gc, copy.fg_pixel);
        int tw = xf::text_width_cached(copy.font, caption);
        int x = x1 + p;
        // Centres the caption if that keeps the inset p on both sides: w = 100, p = 8 and tw = 60
        // start it at x1 + 20.
        if (w - tw >= 0 && (w - tw) / 2 >= p) x = x1 + (w - tw) / 2;
        if (x2 - p - tw >= x1 + p) x = std::min(x, x2 - p - tw);
        // Centres ascent plus descent in the height: h = 30, ascent 11 and descent 3 give y1 + 19,
        // leaving 8 pixels above and 8 below.
        int baseline = y1 + mt_floor_div(h + copy.font->ascent - copy.font->descent, 2);
        XDrawString(display, window, gc, x, baseline, caption.data(),
                    static_cast<int>(caption.size()));
    }

    // A widget smaller than the inset frame gets an empty frame rather than
    // a negative size wrapped to a huge unsigned one.
    void draw_focus(const SStyle& copy) {
        int w = x2 - x1, h = y2 - y1;
        XSetForeground(display, gc, copy.border_pixel);
        XDrawRectangle(display, window, gc, x1 + 3, y1 + 3, std::max(w - 6, 0), std::max(h - 6, 0));
    }
};

// Toggles where the button would activate. pressed only pairs a press with its release here; it
// changes nothing that is drawn.
struct GtkCheckButton {
    MT_WIDGET_FIELDS
    bool pressed = false;
    bool active = true;
    // A third state, drawn as a dash in place of the tick whatever active says.
    bool inconsistent = false;
    // 1 puts the box at the right end with the text at the left; any other value puts the box at
    // the left.
    int box_side = 0;
    Srgb disabled_rgb = mt_disabled_grey;
    Srgb box_rgb{255, 255, 255};
    std::function<void()> on_click;
    std::function<void(bool)> on_toggled;

    static constexpr int kBox = 15;

    GtkCheckButton(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles,
                   int x, int y, int w, int h) {
        mt_widget_init(*this, display, screen, window, gc, styles, x, y, w, h, "GtkCheckButton",
                       "Check me");
    }

    bool contains(int x, int y) const { return mt_widget_contains(*this, x, y); }

    bool on_button_press(int x, int y, unsigned button) {
        if (!contains(x, y) || !enabled || button != 1) return false;
        focused = true;
        pressed = true;
        return true;
    }

    bool on_button_release(int x, int y, unsigned button) {
        if (!pressed || button != 1) return false;
        pressed = false;
        if (contains(x, y)) toggle();
        return true;
    }

    bool on_key(unsigned long keysym, const char* /*text*/) {
        if (!focused || !enabled || !mt_is_activation_key(keysym)) return false;
        toggle();
        return true;
    }

    void toggle() {
        // active still flips underneath the dash, so an inconsistent button with active true ends
        // up unticked.
        inconsistent = false;
        active = !active;
        if (on_toggled) on_toggled(active);
        if (on_click) on_click();
    }

    void set_active(bool v) {
        // Setting the current value calls nothing and leaves inconsistent as it is. This also ends
        // the recursion when on_toggled calls set_active() with the value it was given.
        if (v == active) return;
        active = v;
        inconsistent = false;
        // Unlike toggle(), a change made from code does not run on_click.
        if (on_toggled) on_toggled(v);
    }

    void draw() {
        if (!visible) return;
        SStyle copy = box_style();
        draw_box(copy);
        draw_details(copy);
    }

    // The box alone, which depends only on what chrome_key lists; then the
    // rest. Together they are draw().
    void draw_chrome() {
        if (visible) draw_box(box_style());
    }

    void draw_content() {
        if (!visible) return;
        mt_set_line_width(display, gc, 1);  // as the box leaves it
        draw_details(box_style());
    }

    // active and inconsistent are left out because the mark is painted by draw_details(), not with
    // the box.
    void chrome_key(std::vector<long>& key) const {
        key.insert(key.end(),
                   {x1, y1, x2, y2, visible, enabled, box_side, box_rgb.r, box_rgb.g, box_rgb.b});
    }

private:
    SStyle box_style() const {
        SStyle copy = mt_widget_style(*this);
        if (!enabled) mt_grey_text(copy, styles, disabled_rgb);
        return copy;
    }

    // 17 is kBox plus the same 2 pixel gap that the left position has.
    int box_x() const { return box_side == 1 ? x2 - 17 : x1 + 2; }
    int box_y() const { return y1 + (y2 - y1 - kBox) / 2; }

    void draw_details(const SStyle& copy) {
        int h = y2 - y1;
        // With the box at the left, 23 is the 2 pixel gap, the 15 of the box and 6 more before the
        // text.
        int text_x = box_side == 1 ? x1 + 2 : x1 + 23;
        draw_mark(copy, box_x(), box_y());
        if (copy.font && !text.empty()) {
            XSetFont(display, gc, copy.font->fid);
            XSetForeground(display, gc, copy.fg_pixel);
            int baseline = y1 + (h + copy.font->ascent - copy.font->descent) / 2;
            XDrawString(display, window, gc, text_x, baseline, text.data(),
                        static_cast<int>(text.size()));
        }
        if (focused) {
            XSetForeground(display, gc, copy.border_pixel);
            xf::draw_rounded_outline(display, window, gc, copy, x1, y1, x2, y2);
        }
        mt_widget_flush(display);
    }

    // The shell is either a small card with its own border or a plain fill
    // that still needs its frame.
    void draw_box(const SStyle& copy) {
        int bx = box_x();
        int by = box_y();
        XSetForeground(display, gc, mt_widget_pixel(*this, box_rgb));
        xf::draw_shell(display, window, gc, copy, box_rgb, true, 0.0, bx, by, bx + kBox, by + kBox,
                       true);
        // Set before the early return below, so both paths leave the GC with the border colour and
        // line width 1.
        XSetForeground(display, gc, copy.border_pixel);
        mt_set_line_width(display, gc, 1);
        if (xf::shell_rounded_flag()) {
            // The flag tells that the shell drew its own border. It is cleared once read, so that
            // it cannot suppress the frame of a later plain box.
            xf::shell_rounded_flag() = false;
            return;
        }
        XDrawRectangle(display, window, gc, bx, by, kBox, kBox);
    }

    void draw_mark(const SStyle& copy, int bx, int by) {
        int my = (by + by + kBox) / 2;
        if (!inconsistent && !active) return;
        XSetForeground(display, gc, copy.fg_pixel);
        // Changed only after the early return above, and put back to 1 at the end, because the
        // focus outline that follows uses the same GC.
        mt_set_line_width(display, gc, 2);
        if (inconsistent) {
            XDrawLine(display, window, gc, bx + 3, my, bx + 12, my);
        } else {
            int cx = (2 * bx + kBox) / 2;
            // The short stroke falls to the tick's lowest point and the long one rises from it. A
            // box at (10, 10) has its centre at (17, 17), so the tick runs (12, 17), (16, 22),
            // (22, 12), inside the frame from 10 to 25.
            XDrawLine(display, window, gc, cx - 5, my, cx - 1, my + 5);
            XDrawLine(display, window, gc, cx - 1, my + 5, cx + 5, my - 5);
        }
        mt_set_line_width(display, gc, 1);
    }
};
