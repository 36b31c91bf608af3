// SPDX-License-Identifier: MIT
// Text label (GtkLabel): one line, or several with word wrapping, placed by
// two alignment factors. It paints no background; the window's owner clears
// the label's rectangle before drawing it again, or only the span of the old
// and the new text that changed_text_area gives.
#pragma once

#include "moth_x.h"
#include "moth_style.h"
#include "moth_cache.h"
#include "moth_damage.h"
#include "moth_theme.h"
#include "moth_widget.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// "&&" is a literal "&"; any other "&" is a mnemonic marker and is dropped.
inline std::string mt_strip_mnemonics(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size()) out += s[++i];
    }
    return out;
}

struct GtkLabel {
    MT_WIDGET_FIELDS
    double xalign = 0.0;
    double yalign = 0.5;
    bool wrap = false;
    bool show_selection = false;
    bool use_mnemonic = true;
    int sel_start = -1;
    int sel_end = -1;
    Srgb disabled_rgb = mt_disabled_grey;
    Srgb selection_rgb{160, 190, 230};
    // Set once a text has been replaced by a different one: such a label
    // (a status line) measures its texts each time instead of caching them.
    bool text_changes = false;

    GtkLabel(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x,
             int y, int w, int h) {
        mt_widget_init(*this, display, screen, window, gc, styles, x, y, w, h, "GtkLabel", "Label");
        if (const MtTheme* theme = mt_theme_active_ref()) disabled_rgb = mt_srgb(theme->muted);
    }

    void set_text(const std::string& s) {
        if (!text.empty() && s != text) text_changes = true;
        text = s;
        sel_start = -1;
        sel_end = -1;
    }

    std::vector<std::string> wrap_lines(const SStyle& style) const {
        std::string source = use_mnemonic ? mt_strip_mnemonics(text) : text;
        if (!wrap) return {source};
        int limit = (x2 - x1) - 2 * mt_text_inset(style);
        std::vector<std::string> lines;
        std::string line;
        size_t start = 0;
        for (;;) {
            size_t space = source.find(' ', start);
            std::string word = source.substr(start, space - start);
            if (line.empty()) {
                line = word;
            } else {
                std::string candidate = line + " " + word;
                if (text_width(style, candidate) <= limit) {
                    line = candidate;
                } else {
                    lines.push_back(line);
                    line = word;
                }
            }
            if (space == std::string::npos) break;
            start = space + 1;
        }
        lines.push_back(line);
        return lines;
    }

    void draw() {
        if (!visible) return;
        SStyle copy = mt_widget_style(*this);
        if (!enabled) mt_grey_text(copy, styles, disabled_rgb);
        std::vector<std::string> lines = wrap_lines(copy);
        int lh = copy.font ? mt_font_height(copy) + 2 : 14;
        int n = static_cast<int>(lines.size());
        int h = y2 - y1;
        int y0 = y1 + static_cast<int>(std::trunc((h - n * lh) * yalign));
        drawn = Drawn{};
        for (int i = 0; i < n; ++i) {
            int top = y0 + i * lh;
            if (top + lh > y2) break;
            Span span = span_of(copy, lines[i]);
            draw_line(copy, lines[i], span.x, top, lh, n == 1);
            if (n == 1 && !wrap) note_drawn(copy, span);
        }
        mt_widget_flush(display);
    }

    // Where the last draw on `window` and a draw now differ, into out: the
    // span from the leftmost to the rightmost text of the two (and a
    // glyph's width beyond, for ink past a text's advance), the label's
    // height. False when only the whole rectangle will do: nothing drawn
    // there yet, wrapped lines, a selection band, a change of place or look.
    bool changed_text_area(std::vector<XRectangle>& out) const {
        out.clear();
        if (!drawn.on || drawn.on != window || !visible || wrap || drawn.x1 != x1 ||
            drawn.y1 != y1 || drawn.x2 != x2 || drawn.y2 != y2 || drawn.enabled != enabled)
            return false;
        SStyle copy = mt_widget_style(*this);
        if (!copy.font || copy.font != drawn.font || has_selection()) return false;
        std::string line = use_mnemonic ? mt_strip_mnemonics(text) : text;
        Span now = span_of(copy, line);
        const XFontStruct& f = *copy.font;
        int pad = std::max(
            {int(f.max_bounds.width), int(f.max_bounds.rbearing), -int(f.min_bounds.lbearing)});
        int left = std::max(x1, std::min(now.x, drawn.text.x) - pad);
        int right = std::min(x2 + 1, std::max(now.x + now.w, drawn.text.x + drawn.text.w) + pad);
        out.push_back(mt_rect_of(left, y1, right, y2 + 1));
        return true;
    }

private:
    // Where a line's text starts and its advance.
    struct Span {
        int x = 0;
        int w = 0;
    };
    // What the last draw of a single line showed; `on` is 0 for anything else.
    struct Drawn {
        Drawable on = 0;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool enabled = true;
        XFontStruct* font = nullptr;
        Span text;
    };
    Drawn drawn;

    void note_drawn(const SStyle& copy, Span text_span) {
        if (has_selection()) return;
        drawn.on = window;
        drawn.x1 = x1, drawn.y1 = y1, drawn.x2 = x2, drawn.y2 = y2;
        drawn.enabled = enabled;
        drawn.font = copy.font;
        drawn.text = text_span;
    }

    bool has_selection() const { return show_selection && sel_start >= 0 && sel_start < sel_end; }

    int text_width(const SStyle& style, const std::string& s) const {
        return text_changes ? xf::text_width_uncached(style.font, s)
                            : xf::text_width_cached(style.font, s);
    }

    Span span_of(const SStyle& copy, const std::string& line) const {
        int p = mt_text_inset(copy);
        int w = x2 - x1;
        int tw = text_width(copy, line);
        int x = x1 + p + static_cast<int>(std::trunc((w - 2 * p - tw) * xalign));
        return Span{std::max(x, x1 + p), tw};
    }

    void draw_line(const SStyle& copy, const std::string& line, int x, int top, int lh,
                   bool single) {
        if (single) draw_selection(copy, x, top, lh);
        if (!copy.font || line.empty()) return;
        XSetFont(display, gc, copy.font->fid);
        XSetForeground(display, gc, copy.fg_pixel);
        XDrawString(display, window, gc, x, top + copy.font->ascent, line.data(),
                    static_cast<int>(line.size()));
    }

    // The band is measured on the stored text, before mnemonic stripping.
    // A selection starting at or past the end of the text has nothing to
    // cover, so no band is drawn for it.
    void draw_selection(const SStyle& copy, int x, int top, int lh) {
        if (!show_selection || sel_start < 0 || sel_start >= sel_end) return;
        size_t len = text.size();
        size_t start = static_cast<size_t>(sel_start);
        if (start >= len) return;
        size_t end = std::min(static_cast<size_t>(sel_end), len);
        std::string prefix = text.substr(0, start);
        std::string selected = text.substr(start, end - start);
        XSetForeground(display, gc, mt_widget_pixel(*this, selection_rgb));
        XFillRectangle(display, window, gc, x + text_width(copy, prefix), top + 1,
                       text_width(copy, selected), lh - 2);
    }
};
