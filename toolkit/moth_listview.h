// SPDX-License-Identifier: MIT
// TListView: rows of text cells in four layouts.
//
// view_mode 0 is an icon grid, 1 and 2 are lists with one small or large icon
// per row, 3 is a report with a column header and one cell per column. The
// widget keeps one selected row and a first-visible row (`top`); the
// application owns `columns` and `rows` and writes them directly.
//
// A report remembers what its last draw showed, so that an update whose
// rows alone changed can be drawn in the bands of those rows
// (changed_rows_area, then a draw with `limit` set).
#pragma once

#include "moth_x.h"
#include "moth_style.h"
#include "moth_cache.h"
#include "moth_card.h"
#include "moth_damage.h"
#include "moth_theme.h"
#include "moth_widget.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class TListView {
public:
    struct TListColumn {
        std::string title;
        int width;
    };

    // Supplies the members used below without a declaration here, among them the display, window,
    // gc, styles, corners and the visible, enabled and focused flags.
    MT_WIDGET_FIELDS

    int view_mode = 3;
    std::vector<TListColumn> columns;
    std::vector<std::vector<std::string>> rows;
    int selected = 0;
    int top = 0;
    int header_h = 20;
    int row_h = 18;
    Srgb bg_rgb{255, 255, 255};
    Srgb selection_rgb{180, 205, 240};
    Srgb grid_rgb{215, 215, 215};
    Srgb disabled_rgb = mt_disabled_grey;
    std::function<void()> on_select;
    // When not empty, a draw changes no pixel outside these rectangles.
    std::vector<XRectangle> limit;

    TListView(Display* d, int scr, Window win, GC g, SStyle_Manager* reg, int x, int y, int w,
              int h) {
        mt_widget_init(*this, d, scr, win, g, reg, x, y, w, h, "TListView", "TListView");
        take_theme_colours();
        // Sample contents. `add_column` appends, so an application wanting its own columns clears
        // these three first.
        add_column("Name", 130);
        add_column("Size", 70);
        add_column("Type", 110);
        rows = {{"alpha.txt", "12 KB", "Text file"}, {"beta.png", "340 KB", "PNG image"},
                {"gamma.cpp", "8 KB", "C++ source"}, {"delta.zip", "1.2 MB", "Archive"},
                {"epsilon", "-", "Folder"},          {"zeta.dat", "96 KB", "Data file"}};
    }

    void add_column(const std::string& title, int width) {
        columns.push_back(TListColumn{title, width});
    }

    void draw() {
        if (!visible) return;
        SStyle header = mt_widget_style(*this);
        SStyle body = body_style(header);
        if (!limit.empty()) mt_clip_to_rects(display, gc, limit);
        draw_frame(header, body);
        draw_items(header, body);
        if (!limit.empty()) XSetClipMask(display, gc, None);
    }

    // The background, frame and report headers alone, which depend only on
    // what chrome_key lists; then the items. Together they are draw().
    void draw_chrome() {
        if (!visible) return;
        SStyle header = mt_widget_style(*this);
        SStyle body = body_style(header);
        draw_frame(header, body);
    }

    void draw_content() {
        if (!visible) return;
        SStyle header = mt_widget_style(*this);
        mt_set_line_width(display, gc, header.border_width);  // as the frame leaves it
        SStyle body = body_style(header);
        if (!limit.empty()) mt_clip_to_rects(display, gc, limit);
        draw_items(header, body);
        if (!limit.empty()) XSetClipMask(display, gc, None);
    }

    // The bands of the report's rows whose cells differ from what the last
    // draw on `window` showed, into out. False when more than cells changed
    // (the layout, the place, the selection, the first row, the columns) or
    // nothing was drawn there yet: then the whole widget is to be drawn.
    bool changed_rows_area(std::vector<XRectangle>& out) const {
        out.clear();
        const SStyle style = mt_widget_style(*this);
        if (!same_as_drawn(style)) return false;
        static const std::vector<std::string> none;
        for (int k = 0; k < visible_rows(); ++k) {
            size_t r = size_t(top + k);
            const std::vector<std::string>& now = r < rows.size() ? rows[r] : none;
            const std::vector<std::string>& was = r < drawn.rows.size() ? drawn.rows[r] : none;
            if (now != was) out.push_back(row_band(k, style));
        }
        mt_make_disjoint(out);
        return true;
    }

    void chrome_key(std::vector<long>& key) const {
        // Item state such as `selected`, `top`, the rows and the selection and grid colours is
        // left out, since only the items use it. A new member that `draw_frame` comes to depend on
        // belongs in this list.
        key.insert(key.end(), {x1, y1, x2, y2, visible, enabled, view_mode, header_h, bg_rgb.r,
                               bg_rgb.g, bg_rgb.b});
        // Only the report paints column headers, so a column change in another mode leaves the key
        // as it was.
        if (view_mode != 3) return;
        for (const TListColumn& col : columns)
            key.insert(key.end(),
                       {col.width, static_cast<long>(std::hash<std::string>{}(col.title))});
    }

    SStyle body_style(const SStyle& header) const {
        // A copy, so greying the text for a disabled widget leaves the header style, used for
        // faces and icons, unchanged.
        SStyle body = header;
        if (!enabled) mt_grey_text(body, styles, disabled_rgb);
        return body;
    }

    void draw_frame(SStyle& header, SStyle& body) {
        unsigned long serial = XNextRequest(display);
        const unsigned long fill = pixel_of(bg_rgb);
        XSetForeground(display, gc, fill);
        XFillRectangle(display, window, gc, x1, y1, xf::udim(width()), xf::udim(height()));
        xf::note_filled(display, window, serial, x1, y1, x2, y2, fill);
        serial = XNextRequest(display);
        XSetForeground(display, gc, header.border_pixel);
        mt_set_line_width(display, gc, header.border_width);
        XDrawRectangle(display, window, gc, x1, y1, xf::udim(width() - 1), xf::udim(height() - 1));
        note_outline(serial, header);
        bool headers_limited = !limit.empty() && !mt_rects_meet(limit, header_band());
        if (view_mode == 3 && !headers_limited) draw_headers(header, body);
    }

    // A thin outline is the frame's four edge lines, known pixels for the
    // cards drawn over it; a wide one's pixels are left to a read-back.
    void note_outline(unsigned long serial, const SStyle& header) {
        // Widths 0 and 1 both count as thin. A wide line straddles its path and so spills outside
        // the widget: width 3 gives a reach of 4 pixels on each side.
        if (header.border_width > 1) {
            int reach = header.border_width + 1;  // a wide outline's half width and more
            xf::note_drawn(display, window, serial, x1 - reach, y1 - reach, x2 + reach, y2 + reach);
            return;
        }
        const unsigned long edge = header.border_pixel;
        // The last pixel column and row of the outline. With x1 = 10 and a width of 100, `right`
        // is 109, and the notes below add 1 because their far edges are exclusive.
        const int bottom = y1 + std::max(height() - 1, 0), right = x1 + std::max(width() - 1, 0);
        xf::note_filled(display, window, serial, x1, y1, right + 1, y1 + 1, edge);
        serial = XNextRequest(display);
        xf::note_filled(display, window, serial, x1, bottom, right + 1, bottom + 1, edge);
        serial = XNextRequest(display);
        xf::note_filled(display, window, serial, x1, y1, x1 + 1, bottom + 1, edge);
        serial = XNextRequest(display);
        xf::note_filled(display, window, serial, right, y1, right + 1, bottom + 1, edge);
    }

    void draw_items(SStyle& header, SStyle& body) {
        unsigned long sel_px = pixel_of(selection_rgb);
        switch (view_mode) {
            case 0: draw_icons(header, body, sel_px); break;
            case 1:
            case 2: draw_list(header, body, sel_px); break;
            case 3: draw_report(body, sel_px, pixel_of(grid_rgb)); break;
            default: break;
        }
        note_drawn(body);
        mt_widget_flush(display);
    }

    void draw_headers(SStyle& header_style, SStyle& text_style) {
        int rise = mt_font_ascent(text_style) - mt_font_descent(text_style);
        // Titles that end a card's margin short of their columns' ends lie
        // under no other face or its shadow: then every face goes first and every title after,
        // which leaves the faces' read-backs known. A title running into the next column keeps the
        // old order, which lets the next face cover it.
        const xf::Design& design = xf::design_ref();
        // With a shadow offset of 1 and a blur of 3 this is 6, so a 70 pixel column fits a title
        // of up to 59 pixels: 59 + 5 + 6 = 70.
        const int reach = std::abs(design.shadow_dy) + design.shadow_blur + 2;  // a card's margin
        bool fit = true;
        for (const TListColumn& col : columns)
            fit = fit &&
                  (col.title.empty() || text_width(text_style, col.title) + 5 + reach <= col.width);
        int xi = x1 + 2;
        for (const TListColumn& col : columns) {
            xf::draw_polished(display, window, gc, header_style, xi, y1 + 1, xi + col.width,
                              y1 + header_h);
            if (!fit) draw_title(text_style, col, xi, rise);
            xi += col.width;
        }
        // The first pass moved `xi` past the last column, so the title pass starts over.
        xi = x1 + 2;
        for (const TListColumn& col : columns) {
            if (fit) draw_title(text_style, col, xi, rise);
            xi += col.width;
        }
    }

    void draw_title(SStyle& text_style, const TListColumn& col, int xi, int rise) {
        unsigned long serial = XNextRequest(display);
        // Adding ascent minus descent to the height and halving centres the text. For ascent 11,
        // descent 3 and a header of 20, the baseline is y1 + 1 + 27 / 2 = y1 + 14.
        draw_text(text_style, xi + 5, y1 + 1 + (header_h + rise - 1) / 2, col.title);
        xf::note_drawn(display, window, serial, xi, y1, xi + col.width, y1 + header_h + 1);
    }

    void draw_report(SStyle& text_style, unsigned long selection_pixel, unsigned long grid_pixel) {
        int rise = mt_font_ascent(text_style) - mt_font_descent(text_style);
        if (row_h <= 0) return;
        int n = visible_rows();
        if (n <= 0 || top < 0) return;
        for (int k = 0; k < n && top + k < row_count(); ++k) {
            int r = top + k;
            int ry = y1 + header_h + k * row_h + 2;
            if (r == selected && reaches(mt_rect_of(x1 + 2, ry, x2 - 2, ry + row_h))) {
                XSetForeground(display, gc, selection_pixel);
                XFillRectangle(display, window, gc, x1 + 2, ry, xf::udim(width() - 4),
                               xf::udim(row_h));
            }
            const int reach = line_reach(text_style);
            if (reaches(mt_rect_of(x1, ry + row_h - reach, x2 + 1, ry + row_h + 1 + reach))) {
                XSetForeground(display, gc, grid_pixel);
                XDrawLine(display, window, gc, x1 + 2, ry + row_h, x2 - 2, ry + row_h);
            }
            const int baseline = ry + (row_h + rise) / 2;
            if (reaches(text_band(baseline, text_style))) draw_cells(text_style, rows[r], baseline);
        }
    }

    void keep_selection_visible() {
        if (view_mode < 1 || view_mode > 3) return;
        int usable = view_mode == 3 ? height() - header_h : height();
        int item = view_mode == 3 ? row_h : view_mode == 2 ? 30 : 20;
        if (item <= 0) return;
        // The same count of whole rows as the painting methods use. With 9 rows showing, `top` at
        // 0 and row 12 selected, `top` becomes 12 - 9 + 1 = 4, and rows 4 to 12 show.
        int d = (usable - 4) / item;
        if (selected < top) top = selected;
        if (selected >= top + d) top = selected - d + 1;
    }

    bool on_button_press(int x, int y, unsigned button) {
        if (!mt_widget_contains(*this, x, y) || !enabled || button != 1) return false;
        // Focus is taken even when the click hits no row, and the click still counts as handled.
        // `on_key` ignores keys until this is set.
        focused = true;
        int r = row_at(x, y);
        if (r >= 0 && r < row_count()) {
            selected = r;
            if (on_select) on_select();
        }
        return true;
    }

    bool on_key(unsigned long key, const char* /*text*/) {
        if (!focused || !enabled || rows.empty()) return false;
        const unsigned long keysym = mt_main_key(key);
        bool vertical = keysym == XK_Up || keysym == XK_Down;
        int step = view_mode == 0 && vertical ? per_row() : 1;
        if (keysym == XK_Left || keysym == XK_Up) {
            selected = std::max(selected - step, 0);
        } else if (keysym == XK_Right || keysym == XK_Down) {
            selected = std::min(selected + step, row_count() - 1);
        } else {
            return false;
        }
        keep_selection_visible();
        if (on_select) on_select();
        return true;
    }

    // Icons per line of the icon grid.
    int per_row() const { return std::max(1, width() / kIconW); }

private:
    static constexpr int kIconW = 78;

    // What the last draw showed, as far as an update of the rows may change it.
    struct Drawn {
        Drawable on = 0;  // 0: nothing drawn yet
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int view_mode = 0, selected = 0, top = 0, header_h = 0, row_h = 0, line_width = 0;
        bool enabled = true;
        std::vector<TListColumn> columns;
        std::vector<std::vector<std::string>> rows;
        XFontStruct* font = nullptr;
    };
    Drawn drawn;

    // A draw under a limit records nothing new outside it: what it showed
    // elsewhere is what the last whole draw showed, and the caller asked for
    // the limit from that record.
    void note_drawn(const SStyle& body) {
        drawn.on = window;
        drawn.x1 = x1, drawn.y1 = y1, drawn.x2 = x2, drawn.y2 = y2;
        drawn.view_mode = view_mode, drawn.selected = selected, drawn.top = top;
        drawn.header_h = header_h, drawn.row_h = row_h, drawn.enabled = enabled;
        drawn.line_width = body.border_width;
        drawn.font = body.font;
        drawn.columns = columns;
        drawn.rows = rows;
    }

    bool same_as_drawn(const SStyle& style) const {
        auto same_column = [](const TListColumn& a, const TListColumn& b) {
            return a.width == b.width && a.title == b.title;
        };
        return drawn.on && drawn.on == window && visible && view_mode == 3 && row_h > 0 &&
               top >= 0 && drawn.view_mode == 3 && drawn.x1 == x1 && drawn.y1 == y1 &&
               drawn.x2 == x2 && drawn.y2 == y2 && drawn.selected == selected && drawn.top == top &&
               drawn.header_h == header_h && drawn.row_h == row_h && drawn.enabled == enabled &&
               drawn.font == style.font && drawn.line_width == style.border_width &&
               std::equal(columns.begin(), columns.end(), drawn.columns.begin(),
                          drawn.columns.end(), same_column);
    }

    int visible_rows() const { return row_h > 0 ? (y2 - y1 - header_h - 4) / row_h : 0; }

    // Every pixel report row k may draw: its band from the selection's fill
    // to the grid line below it (as wide as the frame's outline draws
    // lines), and its text's tallest glyphs; across the whole widget.
    XRectangle row_band(int k, const SStyle& style) const {
        int ry = y1 + header_h + k * row_h + 2;
        int reach = line_reach(style);
        int top_y = ry - reach, bottom_y = ry + row_h + 1 + reach;
        if (XFontStruct* font = style.font) {
            int rise = font->ascent - font->descent;
            XRectangle text = text_band(ry + (row_h + rise) / 2, style);
            top_y = std::min<int>(top_y, text.y);
            bottom_y = std::max(bottom_y, text.y + text.height);
        }
        return mt_rect_of(x1, top_y, x2 + 1, bottom_y);
    }

    // How far a grid line, as wide as the outline, reaches beside its row.
    static int line_reach(const SStyle& style) { return std::max(style.border_width, 1) / 2; }

    // A row's cells: their tallest glyphs about the baseline, across the widget.
    XRectangle text_band(int baseline, const SStyle& style) const {
        if (!style.font) return mt_rect_of(x1, baseline, x2 + 1, baseline);
        return mt_rect_of(x1, baseline - style.font->max_bounds.ascent, x2 + 1,
                          baseline + style.font->max_bounds.descent + 1);
    }

    // Whether a draw under `limit` reaches r (always without a limit).
    bool reaches(const XRectangle& r) const { return limit.empty() || mt_rects_meet(limit, r); }

    // The report headers' faces and titles, and in the card look a card's
    // margin around them.
    XRectangle header_band() const {
        const xf::Design& design = xf::design_ref();
        int reach = xf::rounded_mode() ? std::abs(design.shadow_dy) + design.shadow_blur + 2 : 1;
        return mt_rect_of(x1 - reach, y1 - reach, x2 + 1 + reach, y1 + header_h + 1 + reach);
    }
    static constexpr int kIconH = 66;

    int width() const { return mt_widget_width(*this); }
    int height() const { return mt_widget_height(*this); }
    int row_count() const { return static_cast<int>(rows.size()); }

    // List item height and icon geometry of view modes 1 and 2.
    int item_h() const { return view_mode == 2 ? 30 : 20; }
    int icon_side() const { return view_mode == 2 ? 22 : 14; }
    // Half of what the icon leaves of the item height, (20 - 14) / 2 = 3 and (30 - 22) / 2 = 4, so
    // a change to either size needs a new value here.
    int icon_drop() const { return view_mode == 2 ? 4 : 3; }

    void take_theme_colours() {
        const MtTheme* t = mt_theme_active_ref();
        // Without an active theme the default colours stay. `selection_rgb` is not taken from the
        // theme, and only the constructor calls this, so a later theme change does not reach an
        // existing widget.
        if (!t) return;
        bg_rgb = mt_srgb(t->bg);
        grid_rgb = mt_srgb(t->border);
        disabled_rgb = mt_srgb(t->muted);
    }

    unsigned long pixel_of(Srgb c) const { return mt_registry_pixel(styles, c); }

    // Rows hold data that changes (values, file names): measured, not cached.
    static int text_width(const SStyle& s, const std::string& t) {
        return xf::text_width_uncached(s.font, t);
    }

    void draw_text(const SStyle& s, int x, int y, const std::string& t) {
        // Returns before touching the gc, so a missing font or an empty string leaves its font and
        // colour as they were.
        if (!s.font || t.empty()) return;
        XSetFont(display, gc, s.font->fid);
        XSetForeground(display, gc, s.fg_pixel);
        XDrawString(display, window, gc, x, y, t.data(), static_cast<int>(t.size()));
    }

    // Drops last characters until the rest plus ".." passes `fits`.
    template <class Fits>
    static std::string shorten(const SStyle& s, std::string t, Fits fits) {
        while (!t.empty() && !fits(text_width(s, t + ".."))) t.pop_back();
        // When nothing fits, `t` ends up empty and the result is the two dots alone, even if they
        // are wider than the limit.
        return t + "..";
    }

    void draw_cells(const SStyle& s, const std::vector<std::string>& row, int baseline) {
        int xj = x1 + 2;
        // Cells beyond the last column are not drawn, and a short row leaves its remaining columns
        // blank.
        size_t n = std::min(row.size(), columns.size());
        for (size_t j = 0; j < n; ++j) {
            // 5 pixels of margin before the text and 3 after. A column narrower than 16 pixels
            // shows no text.
            int space = columns[j].width - 8;
            if (space > 7) {
                const std::string& cell = row[j];
                if (text_width(s, cell) <= space) {
                    draw_text(s, xj + 5, baseline, cell);
                } else {
                    auto fits = [space](int w) { return w <= space; };
                    draw_text(s, xj + 5, baseline, shorten(s, cell, fits));
                }
            }
            // Advances for skipped cells too, which keeps later cells under their headers; both
            // start at x1 + 2.
            xj += columns[j].width;
        }
    }

    void draw_list(SStyle& header, SStyle& body, unsigned long sel_px) {
        int ih = item_h();
        int s = icon_side();
        int e = icon_drop();
        int n = (height() - 4) / ih;
        if (n <= 0 || top < 0) return;
        int rise = mt_font_ascent(body) - mt_font_descent(body);
        for (int k = 0; k < n && top + k < row_count(); ++k) {
            int r = top + k;
            int iy = y1 + k * ih + 2;
            if (r == selected) {
                XSetForeground(display, gc, sel_px);
                XFillRectangle(display, window, gc, x1 + 2, iy, xf::udim(width() - 4),
                               xf::udim(ih));
            }
            xf::draw_polished(display, window, gc, header, x1 + 6, iy + e, x1 + 6 + s, iy + e + s);
            const std::vector<std::string>& row = rows[r];
            // The lists show only the first cell, 6 pixels right of the icon; a row without cells
            // still gets its icon.
            if (!row.empty()) draw_text(body, x1 + 12 + s, iy + (ih + rise) / 2, row[0]);
        }
    }

    void draw_icons(SStyle& header, SStyle& body, unsigned long sel_px) {
        // At least 1, even in a widget narrower than one cell, so the division and remainder below
        // never meet a zero.
        int per = per_row();
        int rise = mt_font_ascent(body) - mt_font_descent(body);
        for (int i = 0; i < row_count(); ++i) {
            int cx = x1 + (i % per) * kIconW + 4;
            int cy = y1 + (i / per) * kIconH + 4;
            // Stops at the first cell that would cross the bottom edge, as later ones are no
            // higher. With y1 = 0 and y2 = 200, the third line starts at 136 and 136 + 66 is 202,
            // so two lines show.
            if (cy + kIconH > y2) break;
            if (i == selected) {
                XSetForeground(display, gc, sel_px);
                XFillRectangle(display, window, gc, cx, cy, 74, 62);
            }
            xf::draw_polished(display, window, gc, header, cx + 20, cy + 3, cx + 54, cy + 37);
            // Lives as long as the program, so `first` can refer to it when a row has no cells.
            static const std::string none;
            const std::string& first = rows[i].empty() ? none : rows[i][0];
            int base = cy + 40 + mt_floor_div(rise + 22, 2);
            if (text_width(body, first) < 69) {
                draw_label(body, cx, base, first);
            } else {
                auto fits = [](int w) { return w < 69; };
                draw_label(body, cx, base, shorten(body, first, fits));
            }
        }
    }

    // An icon's label, centred under the icon of the cell at cx.
    void draw_label(const SStyle& s, int cx, int baseline, const std::string& label) {
        // A label of the widest accepted size, 68 pixels, keeps 3 pixels on each side of the 74
        // pixel cell.
        int lx = cx + mt_floor_div(74 - text_width(s, label), 2);
        draw_text(s, lx, baseline, label);
    }

    // Row index under a point, or -1 where no row can be.
    int row_at(int x, int y) const {
        if (view_mode == 3) {
            if (y < y1 + header_h || row_h <= 0) return -1;
            // With y1 = 0, the default sizes and `top` at 3, y = 60 gives 38 / 18 = 2, so row 5.
            // The result may lie past the last row, so the caller checks it against `row_count()`.
            return (y - y1 - header_h - 2) / row_h + top;
        }
        if (view_mode == 1 || view_mode == 2) return (y - y1 - 2) / item_h() + top;
        if (view_mode != 0) return -1;
        int c = (x - x1 - 4) / kIconW;
        int l = (y - y1 - 4) / kIconH;
        // The strip right of the last full cell belongs to no icon. At a width of 200 two cells
        // fit, and a click 170 pixels in gives column 2, which would otherwise select the first
        // icon of the next line.
        if (c >= per_row()) return -1;
        return l * per_row() + c;
    }
};
