// SPDX-License-Identifier: MIT
// Text label (GtkLabel): one line, or several with word wrapping, placed by
// two alignment factors. It paints no background; the window's owner clears
// the label's rectangle before drawing it again.
#pragma once

#include "moth_x.h"
#include "moth_style.h"
#include "moth_cache.h"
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
        for (int i = 0; i < n; ++i) {
            int top = y0 + i * lh;
            if (top + lh > y2) break;
            draw_line(copy, lines[i], top, lh, n == 1);
        }
        mt_widget_flush(display);
    }

private:
    int text_width(const SStyle& style, const std::string& s) const {
        return text_changes ? xf::text_width_uncached(style.font, s)
                            : xf::text_width_cached(style.font, s);
    }

    void draw_line(const SStyle& copy, const std::string& line, int top, int lh, bool single) {
        int p = mt_text_inset(copy);
        int w = x2 - x1;
        int tw = text_width(copy, line);
        int x = x1 + p + static_cast<int>(std::trunc((w - 2 * p - tw) * xalign));
        x = std::max(x, x1 + p);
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
