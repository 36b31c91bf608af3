// SPDX-License-Identifier: MIT
// Graphics contexts: the GC calls, and applying a GC to a memory context for
// one primitive (pen, brush, font, clip region, ROP2).

#include "internal.h"

using namespace x11_win32;

namespace {

HPEN make_pen(const _XGC& gc) {
    bool dashed = gc.line_style == LineOnOffDash || gc.line_style == LineDoubleDash;
    DWORD style = dashed ? PS_DASH : PS_SOLID;
    // Cap styles other than round and projecting end up flat, and join styles other than round and
    // bevel end up mitred.
    DWORD cap = gc.cap_style == CapRound        ? PS_ENDCAP_ROUND
                : gc.cap_style == CapProjecting ? PS_ENDCAP_SQUARE
                                                : PS_ENDCAP_FLAT;
    DWORD join = gc.join_style == JoinRound   ? PS_JOIN_ROUND
                 : gc.join_style == JoinBevel ? PS_JOIN_BEVEL
                                              : PS_JOIN_MITER;
    DWORD bits = style | cap | join;
    // X allows a line width of 0 for a thin line; it is drawn here as 1 pixel.
    int width = std::max(gc.line_width, 1);
    COLORREF colour = to_colorref(gc.foreground);
    // The default GC gets a cosmetic pen: exact 1-pixel lines.
    if (gc.line_width <= 1 && bits == (PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER))
        return CreatePen(PS_SOLID, 1, colour);
    LOGBRUSH lb = {BS_SOLID, colour, 0};
    // Only geometric pens honour caps and joins, so even a 1-pixel line with round caps comes this
    // way.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | bits, static_cast<DWORD>(width), &lb, 0, nullptr);
    // The fallback keeps width and colour but gives up dashes, caps and joins.
    if (!pen) pen = CreatePen(PS_SOLID, width, colour);
    return pen;
}

// Right and bottom are exclusive, as in GDI regions. If the part can't be created, the region
// stays as it was.
void add_rect(HRGN region, int left, int top, int right, int bottom) {
    HRGN part = CreateRectRgn(left, top, right, bottom);
    if (!part) return;
    CombineRgn(region, region, part, RGN_OR);
    DeleteObject(part);
}

// The non-zero pixels of a mask pixmap, shifted by the clip origin; null
// (no clipping) when the pixmap is missing or has no pixels.
HRGN region_from_mask(const _XGC& gc) {
    DrawableImpl* mask = find_drawable(gc.clip_mask);
    if (!has_pixels(mask)) return nullptr;
    // GDI may batch drawing calls; the mask's pixels are read straight from memory below, so
    // pending drawing must land first.
    GdiFlush();
    // Starts empty, not null: a mask whose pixels are all zero clips everything away, while a null
    // region would clip nothing.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (!region) return nullptr;
    for (int y = 0; y < mask->height; ++y) {
        const uint32_t* row = mask->bits + static_cast<size_t>(y) * mask->width;
        int x = 0;
        while (x < mask->width) {
            if (!row[x]) {
                ++x;
                continue;
            }
            // Each run of set pixels becomes one rectangle, which takes far fewer region calls
            // than one per pixel. With pixels 0 1 1 0 in row 2 and clip origin (10, 5), x0 is 1
            // and x ends at 3, giving (11, 7) to (13, 8).
            int x0 = x;
            while (x < mask->width && row[x]) ++x;
            add_rect(region, x0 + gc.clip_x_origin, y + gc.clip_y_origin, x + gc.clip_x_origin,
                     y + 1 + gc.clip_y_origin);
        }
    }
    return region;
}

HRGN region_from_rects(const _XGC& gc) {
    // An empty rectangle list leaves this region empty, so nothing is drawn; that differs from
    // having no clip at all.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (!region) return nullptr;
    for (const XRectangle& r : gc.clip_rects) {
        // Summed as int, because the edges can pass the range of a short: x = 32000 with width
        // 2000 ends at 34000.
        int left = r.x + gc.clip_x_origin;
        int top = r.y + gc.clip_y_origin;
        add_rect(region, left, top, left + r.width, top + r.height);
    }
    return region;
}

// Maps the X function to GDI's binary raster operation. Functions without a case of their own,
// GXcopy among them, draw as a plain copy.
int rop2_of(int function) {
    switch (function) {
        case GXclear: return R2_BLACK;
        case GXnoop: return R2_NOP;
        case GXxor: return R2_XORPEN;
        case GXinvert: return R2_NOT;
        case GXset: return R2_WHITE;
        default: return R2_COPYPEN;
    }
}

}  // namespace

namespace x11_win32 {

// Sets up the drawable's own context for one primitive. The result carries the objects created
// here beside those they displaced, since the new ones must stay alive while selected and the old
// ones are needed to restore the context.
Applied apply_gc(DrawableImpl& d, const _XGC& gc, bool outline) {
    Applied a;
    a.hdc = d.hdc;
    a.pen = make_pen(gc);
    // An outline creates no brush; the stock null brush selected below leaves closed shapes
    // unfilled.
    if (!outline) a.brush = CreateSolidBrush(to_colorref(gc.foreground));
    a.old_pen = SelectObject(a.hdc, a.pen);
    a.old_brush = SelectObject(a.hdc, outline ? GetStockObject(NULL_BRUSH) : a.brush);
    SetTextColor(a.hdc, to_colorref(gc.foreground));
    SetBkColor(a.hdc, to_colorref(gc.background));
    // Keeps the pixels behind glyphs, which XDrawImageString relies on too.
    SetBkMode(a.hdc, TRANSPARENT);
    auto font = g_fonts.find(gc.font);
    // The font stays selected after the primitive (XFreeFont takes it out):
    // selecting one looks up the system's font settings afresh under Wine.
    if (font != g_fonts.end() && font->second.hfont &&
        GetCurrentObject(a.hdc, OBJ_FONT) != font->second.hfont)
        SelectObject(a.hdc, font->second.hfont);
    // At most one kind of clip is in force: the calls that set a mask drop the rectangles, and
    // XSetClipRectangles zeroes the mask.
    if (gc.clip_mask != 0)
        a.region = region_from_mask(gc);
    else if (gc.has_clip_rects)
        a.region = region_from_rects(gc);
    // A null region removes the clip left in the context by an earlier primitive. GDI selects a
    // copy, so a.region still has to be deleted.
    SelectClipRgn(a.hdc, a.region);
    a.old_rop2 = SetROP2(a.hdc, rop2_of(gc.function));
    if (d.is_window) {
        a.window = &d;
        // From here GDI accumulates the bounds of what is drawn; the reset drops those of earlier
        // drawing.
        SetBoundsRect(a.hdc, nullptr, DCB_RESET | DCB_ENABLE);
    }
    return a;
}

}  // namespace x11_win32

extern "C" {

GC XCreateGC(Display*, Drawable, unsigned long valuemask, XGCValues* values) {
    Lock lock(g_mu);
    // The list owns the GC and the caller gets a plain pointer, which stays valid as the list
    // grows because only the unique_ptrs move.
    g_gcs.push_back(std::unique_ptr<_XGC>(new _XGC()));
    GC gc = g_gcs.back().get();
    // XChangeGC locks g_mu again on the same thread, so the mutex must be recursive.
    if (values && valuemask) XChangeGC(g_display, gc, valuemask, values);
    return gc;
}

int XChangeGC(Display*, GC gc, unsigned long valuemask, XGCValues* values) {
    Lock lock(g_mu);
    if (!gc || !values) return 0;
    // Only fields whose bit is set are read, so the caller may leave the rest of the struct
    // uninitialised.
    if (valuemask & GCFunction) gc->function = values->function;
    if (valuemask & GCForeground) gc->foreground = values->foreground;
    if (valuemask & GCBackground) gc->background = values->background;
    if (valuemask & GCLineWidth) gc->line_width = values->line_width;
    if (valuemask & GCLineStyle) gc->line_style = values->line_style;
    if (valuemask & GCCapStyle) gc->cap_style = values->cap_style;
    if (valuemask & GCJoinStyle) gc->join_style = values->join_style;
    if (valuemask & GCFont) gc->font = values->font;
    if (valuemask & GCClipXOrigin) gc->clip_x_origin = values->clip_x_origin;
    if (valuemask & GCClipYOrigin) gc->clip_y_origin = values->clip_y_origin;
    if (valuemask & GCClipMask) {
        gc->clip_mask = values->clip_mask;
        // The mask replaces the rectangles even when it is 0, which turns clipping off.
        gc->has_clip_rects = false;
    }
    if (valuemask & GCArcMode) gc->arc_mode = values->arc_mode;
    if (valuemask & GCDashOffset) gc->dash_offset = values->dash_offset;
    // A single value stands for equal dashes and gaps: 4 becomes {4, 4}. Zero is ignored and the
    // old list stays.
    if ((valuemask & GCDashList) && values->dashes != 0) {
        unsigned char d = static_cast<unsigned char>(values->dashes);
        gc->dashes = {d, d};
    }
    return 1;
}

int XFreeGC(Display*, GC gc) {
    Lock lock(g_mu);
    // Compares pointers without following them, so a null or already freed GC is turned away with
    // 0.
    auto it = std::find_if(g_gcs.begin(), g_gcs.end(),
                           [gc](const std::unique_ptr<_XGC>& p) { return p.get() == gc; });
    if (it == g_gcs.end()) return 0;
    // Cleared before the erase destroys the GC, or the display would keep a dangling pointer.
    if (g_display && g_display->default_gc == gc) g_display->default_gc = nullptr;
    g_gcs.erase(it);
    return 1;
}

int XSetForeground(Display*, GC gc, unsigned long foreground) {
    Lock lock(g_mu);
    if (gc) gc->foreground = foreground;
    return 1;
}

int XSetBackground(Display*, GC gc, unsigned long background) {
    Lock lock(g_mu);
    if (gc) gc->background = background;
    return 1;
}

int XSetFont(Display*, GC gc, Font font) {
    Lock lock(g_mu);
    // The id isn't checked here; apply_gc looks it up for each primitive.
    if (gc) gc->font = font;
    return 1;
}

int XSetLineAttributes(Display*, GC gc, unsigned int line_width, int line_style, int cap_style,
                       int join_style) {
    Lock lock(g_mu);
    if (!gc) return 1;
    // A width of 0 is stored as given; make_pen raises it to 1.
    gc->line_width = static_cast<int>(line_width);
    gc->line_style = line_style;
    gc->cap_style = cap_style;
    gc->join_style = join_style;
    return 1;
}

int XSetFunction(Display*, GC gc, int function) {
    Lock lock(g_mu);
    if (gc) gc->function = function;
    return 1;
}

// An odd list is taken twice, as X does, so that on and off alternate; a
// list holding a zero length is refused.
int XSetDashes(Display*, GC gc, int dash_offset, const char* dash_list, int n) {
    Lock lock(g_mu);
    if (!gc || !dash_list || n <= 0) return 0;
    std::vector<unsigned char> dashes(dash_list, dash_list + n);
    // Checked before the GC is touched, so a refused list leaves the old dashes and offset in
    // place.
    if (std::find(dashes.begin(), dashes.end(), 0) != dashes.end()) return 0;
    // {1, 2, 3} becomes {1, 2, 3, 1, 2, 3}.
    if (n % 2) dashes.insert(dashes.end(), dash_list, dash_list + n);
    gc->dash_offset = dash_offset;
    gc->dashes = dashes;
    return 1;
}

int XSetClipMask(Display*, GC gc, Pixmap pixmap) {
    Lock lock(g_mu);
    if (!gc) return 1;
    // Only the id is kept; region_from_mask reads the pixels at each primitive, so later drawing
    // into the pixmap changes the clip. A pixmap of 0 ends clipping.
    gc->clip_mask = pixmap;
    gc->has_clip_rects = false;
    return 1;
}

int XSetClipOrigin(Display*, GC gc, int clip_x_origin, int clip_y_origin) {
    Lock lock(g_mu);
    if (!gc) return 1;
    // The origin is added when the region is built, so it moves a mask or rectangles that were set
    // earlier.
    gc->clip_x_origin = clip_x_origin;
    gc->clip_y_origin = clip_y_origin;
    return 1;
}

// A negative count, or rectangles missing for a positive one, is refused
// (returns 0) and leaves the GC as it was.
int XSetClipRectangles(Display*, GC gc, int clip_x_origin, int clip_y_origin,
                       XRectangle* rectangles, int n, int) {
    Lock lock(g_mu);
    if (!gc) return 1;
    if (n < 0 || (n > 0 && !rectangles)) return 0;
    gc->clip_mask = 0;
    gc->clip_x_origin = clip_x_origin;
    gc->clip_y_origin = clip_y_origin;
    // Copied, so the caller's array may go afterwards. The unnamed last argument, X's ordering
    // hint, isn't needed: the rectangles are merged in whatever order they come.
    gc->clip_rects.assign(rectangles, rectangles + n);
    // Set even for n = 0, which makes the clip empty and hides all drawing until it is replaced.
    gc->has_clip_rects = true;
    return 1;
}

}  // extern "C"
