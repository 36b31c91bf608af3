// SPDX-License-Identifier: MIT
// GtkEntry: a single-line text field.
//
// A text with a cursor and a selection (anchor .. cursor), horizontal scrolling
// by whole pixels, editing keys, drag selection, input filters (digits only,
// forced case, maximum length), a masked mode and a placeholder. Positions are
// byte indexes; widths come from the resolved style's font through the width
// cache, 8 pixels a character without a font.
#pragma once

#include "moth_x.h"
#include "moth_style.h"
#include "moth_cache.h"
#include "moth_card.h"
#include "moth_design.h"
#include "moth_theme.h"
#include "moth_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

class GtkEntry {
public:
    MT_WIDGET_FIELDS

    static constexpr int kFocusWidth = 2;  // of the focused frame's outline

    std::string placeholder = "Type here...";
    int cursor = 0;
    int anchor = 0;
    int scroll = 0;
    int max_len = 0;
    bool editable = true;
    bool masked = false;
    bool reveal = false;
    int align = 0;
    int case_mode = 0;
    bool digits_only = false;
    bool hide_selection = false;
    bool select_on_click = false;
    bool selecting = false;
    bool cursor_on = true;
    Srgb bg_rgb{255, 255, 255};
    Srgb disabled_bg_rgb{235, 235, 235};
    Srgb focus_rgb{60, 120, 200};
    Srgb selection_rgb{180, 205, 245};
    Srgb placeholder_rgb{150, 150, 150};
    Srgb disabled_rgb = mt_disabled_grey;
    Srgb cursor_rgb{20, 20, 20};
    std::function<void()> on_change;
    std::function<void()> on_activate;

    GtkEntry(Display* d, int scr, Window win, GC g, SStyle_Manager* reg, int x, int y, int w,
             int h) {
        mt_widget_init(*this, d, scr, win, g, reg, x, y, w, h, "GtkEntry", "Sample text");
        cursor = anchor = length();
        take_theme_colours();
    }

    void set_text(const std::string& s) {
        text.clear();
        for (char c : s) {
            if (digits_only && !is_digit(c)) continue;
            text += map_case(c);
        }
        if (max_len > 0 && length() > max_len) text.resize(max_len);
        cursor = anchor = length();
        scroll = 0;
        ensure_cursor_visible();
    }

    // Width of the first i characters in the resolved style's font.
    int char_x(int i) const {
        if (i <= 0) return 0;
        SStyle s = mt_widget_style(*this);
        if (i >= length()) return xf::text_width_cached(s.font, text);
        return xf::text_width_cached(s.font, text.substr(0, i));
    }

    // Window x of the text's start before scrolling.
    int text_x() const {
        int q = inset();
        int x = x1 + q;
        if (align <= 0 || text.empty()) return x;
        int f = width() - 2 * q - char_x(length());
        if (f <= 0) return x;
        return x + (align == 1 ? f / 2 : f);
    }

    void ensure_cursor_visible() {
        int c = char_x(cursor);
        int a = width() - 2 * inset();
        if (c - scroll > a) scroll = c - a;
        if (c < scroll) scroll = c;
        if (scroll < 0) scroll = 0;
    }

    bool on_button_press(int x, int y, unsigned button) {
        if (!mt_widget_contains(*this, x, y) || !enabled || button != 1) return false;
        focused = true;
        cursor_on = true;
        if (select_on_click) {
            anchor = 0;
            cursor = length();
        } else {
            cursor = anchor = position_at(x);
        }
        selecting = true;
        ensure_cursor_visible();
        return true;
    }

    bool on_motion(int x, int /*y*/) {
        if (!selecting) return false;
        cursor = position_at(x);
        ensure_cursor_visible();
        return true;
    }

    bool on_button_release(int /*x*/, int /*y*/, unsigned button) {
        if (button != 1 || !selecting) return false;
        selecting = false;
        return true;
    }

    bool on_key(unsigned long key, const char* key_text) {
        if (!focused || !enabled) return false;
        const unsigned long keysym = mt_main_key(key);
        cursor_on = true;
        // The application may have written text directly; never index past it.
        keep_positions_in_text();
        if (keysym == XK_Return || keysym == XK_KP_Enter) {
            if (on_activate) on_activate();
            return true;
        }
        if (move_cursor(keysym)) {
            anchor = cursor;
            ensure_cursor_visible();
            return true;
        }
        if (!editable) return false;
        if (keysym == XK_BackSpace) return erase_back();
        if (keysym == XK_Delete) return erase_forward();
        return insert(key_text);
    }

    void draw() {
        if (!visible) return;
        SStyle s = mt_widget_style(*this);
        draw_frame(s);
        draw_details(s);
    }

    // The frame alone, which depends only on what chrome_key lists; then
    // the rest. Together they are draw().
    void draw_chrome() {
        if (visible) draw_frame(mt_widget_style(*this));
    }

    void draw_content() {
        if (!visible) return;
        if (focused) mt_set_line_width(display, gc, kFocusWidth);  // as the frame leaves it
        draw_details(mt_widget_style(*this));
    }

    void chrome_key(std::vector<long>& key) const {
        key.insert(key.end(), {x1, y1, x2, y2, visible, enabled, focused});
        for (Srgb c : {bg_rgb, disabled_bg_rgb, focus_rgb}) key.insert(key.end(), {c.r, c.g, c.b});
    }

    void draw_details(const SStyle& s) {
        clip_to_text_band();
        int u = text_x();
        draw_selection(u);
        if (!text.empty()) {
            draw_characters(s, u);
        } else {
            draw_placeholder(s, u);
        }
        if (focused && enabled && cursor_on) draw_cursor(u);
        XSetClipMask(display, gc, None);
        mt_widget_flush(display);
    }

    // Pixels kept clear of the frame at each side: characters partly inside
    // this band are drawn, and clipped to it.
    static constexpr int text_band_gap = 3;

    // Pixels kept free at each side. Unlike the button inset it ignores the
    // font and has no lower bound.
    int inset() const {
        if (!xf::rounded_mode()) return 8;
        double scale = xf::design_ref().text_inset_scale;
        return static_cast<int>(std::lround(xf::radius_size(0) * scale));
    }

    // Character boundary nearest to window x; ties go to the smaller index.
    int position_at(int x) const {
        int r = x + scroll - text_x();
        int best = 0;
        int best_dist = std::abs(r);
        for (int i = 1; i <= length(); ++i) {
            int dist = std::abs(char_x(i) - r);
            if (dist < best_dist) {
                best = i;
                best_dist = dist;
            }
        }
        return best;
    }

private:
    int length() const { return static_cast<int>(text.size()); }
    int width() const { return mt_widget_width(*this); }
    int height() const { return mt_widget_height(*this); }
    bool has_selection() const { return anchor != cursor; }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    static bool is_printable(char c) { return c >= 32 && c <= 126; }

    char map_case(char c) const {
        if (case_mode == 1 && c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if (case_mode == 2 && c >= 'A' && c <= 'Z') return c - 'A' + 'a';
        return c;
    }

    void take_theme_colours() {
        const MtTheme* t = mt_theme_active_ref();
        if (!t) return;
        bg_rgb = mt_srgb(t->bg);
        disabled_bg_rgb = mt_srgb(t->surface);
        focus_rgb = mt_srgb(t->accent);
        selection_rgb = mt_srgb(t->selection);
        placeholder_rgb = mt_srgb(t->muted);
        disabled_rgb = mt_srgb(t->muted);
        cursor_rgb = mt_srgb(t->fg);
    }

    unsigned long pixel_of(Srgb c) const { return mt_registry_pixel(styles, c); }

    void keep_positions_in_text() {
        cursor = std::clamp(cursor, 0, length());
        anchor = std::clamp(anchor, 0, length());
    }

    // Home, End, Left and Right; false for every other key.
    bool move_cursor(unsigned long keysym) {
        int lo = std::min(anchor, cursor);
        int hi = std::max(anchor, cursor);
        switch (keysym) {
            case XK_Home: cursor = 0; return true;
            case XK_End: cursor = length(); return true;
            case XK_Left:
                if (has_selection())
                    cursor = lo;
                else if (cursor > 0)
                    --cursor;
                return true;
            case XK_Right:
                if (has_selection())
                    cursor = hi;
                else if (cursor < length())
                    ++cursor;
                return true;
            default: return false;
        }
    }

    void delete_selection() {
        int lo = std::min(anchor, cursor);
        int hi = std::max(anchor, cursor);
        text.erase(lo, hi - lo);
        cursor = anchor = lo;
    }

    bool erase_back() {
        if (has_selection()) {
            delete_selection();
        } else {
            if (cursor == 0) return true;
            text.erase(cursor - 1, 1);
            --cursor;
        }
        return edited();
    }

    bool erase_forward() {
        if (has_selection()) {
            delete_selection();
        } else {
            if (cursor >= length()) return true;
            text.erase(cursor, 1);
        }
        return edited();
    }

    bool insert(const char* key_text) {
        if (!key_text || !is_printable(key_text[0])) return false;
        if (has_selection()) delete_selection();
        for (const char* p = key_text; *p; ++p) {
            if (!is_printable(*p)) continue;
            if (digits_only && !is_digit(*p)) continue;
            if (max_len > 0 && length() >= max_len) break;
            text.insert(text.begin() + cursor, map_case(*p));
            ++cursor;
        }
        return edited();
    }

    bool edited() {
        anchor = cursor;
        ensure_cursor_visible();
        if (on_change) on_change();
        return true;
    }

    void draw_frame(const SStyle& s) {
        SStyle back = s;
        back.bg = enabled ? bg_rgb : disabled_bg_rgb;
        back.bg_pixel = pixel_of(back.bg);
        back.polished = true;
        xf::fill_rounded_rect(display, window, gc, back, x1, y1, x2, y2);
        if (!focused) {
            xf::draw_rounded_outline(display, window, gc, s, x1, y1, x2, y2);
            return;
        }
        SStyle outline = s;
        outline.border = focus_rgb;
        outline.border_pixel = pixel_of(focus_rgb);
        outline.polished = true;
        outline.border_width = kFocusWidth;
        xf::draw_rounded_outline(display, window, gc, outline, x1, y1, x2, y2);
    }

    // A scrolled text runs past the entry; whatever sticks out would land on
    // the frame or outside the entry, where a redraw of the entry alone
    // never clears it.
    void clip_to_text_band() {
        XRectangle band;
        band.x = static_cast<short>(x1 + text_band_gap);
        band.y = static_cast<short>(y1);
        band.width = static_cast<unsigned short>(std::max(width() - 2 * text_band_gap, 0));
        band.height = static_cast<unsigned short>(std::max(height(), 0));
        XSetClipRectangles(display, gc, 0, 0, &band, 1, Unsorted);
    }

    void draw_selection(int u) {
        if (!has_selection() || (!focused && hide_selection)) return;
        int lo = std::min(anchor, cursor);
        int hi = std::max(anchor, cursor);
        int left = char_x(lo);
        int band_w = std::max(char_x(hi) - left, 0);
        int band_h = std::max(height() - 8, 0);
        XSetForeground(display, gc, pixel_of(selection_rgb));
        XFillRectangle(display, window, gc, u + left - scroll, y1 + 4,
                       static_cast<unsigned>(band_w), static_cast<unsigned>(band_h));
    }

    int baseline(const SStyle& s) const {
        int rise = s.font ? s.font->ascent - s.font->descent : 10;
        return y1 + (height() + rise) / 2;
    }

    // Characters go one at a time so that a masked "*" sits where the real
    // character would; those wholly outside the inner band are skipped.
    void draw_characters(const SStyle& s, int u) {
        SStyle t = s;
        if (!enabled) mt_grey_text(t, styles, disabled_rgb);
        if (!t.font) return;
        XSetFont(display, gc, t.font->fid);
        XSetForeground(display, gc, t.fg_pixel);
        int base = baseline(s);
        bool stars = masked && !reveal;
        for (int i = 0; i < length(); ++i) {
            int left = char_x(i);
            int x = u + left - scroll;
            int right = x + (char_x(i + 1) - left);
            if (right <= x1 + text_band_gap || x >= x2 - text_band_gap) continue;
            const char* c = stars ? "*" : &text[i];
            XDrawString(display, window, gc, x, base, c, 1);
        }
    }

    void draw_placeholder(const SStyle& s, int u) {
        if (!s.font || placeholder.empty()) return;
        XSetFont(display, gc, s.font->fid);
        XSetForeground(display, gc, pixel_of(placeholder_rgb));
        XDrawString(display, window, gc, u, baseline(s), placeholder.data(),
                    static_cast<int>(placeholder.size()));
    }

    void draw_cursor(int u) {
        int x = u + char_x(cursor) - scroll;
        XSetForeground(display, gc, pixel_of(cursor_rgb));
        XDrawLine(display, window, gc, x, y1 + 5, x, y2 - 5);
    }
};
