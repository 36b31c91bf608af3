// SPDX-License-Identifier: MIT
// Graphics contexts: defaults, pens, clipping, raster operations, copies,
// and GDI output reaching the buffer before direct pixel access.
#include "tests/win/win_fixture.h"

namespace {

// The GDI objects apply_gc selects for one primitive with this GC.
struct PenSeen {
    DWORD type;   // OBJ_PEN (cosmetic CreatePen) or OBJ_EXTPEN
    DWORD style;  // full style bits
    DWORD width;
    COLORREF colour;
};

// Reads the pen back from the device context while the Applied guard is still in scope, because
// the guard's end puts the old objects back. Everything is therefore copied into a plain struct
// before returning.
PenSeen pen_of(Pixmap target, GC gc) {
    PenSeen seen = {0, 0, 0, 0};
    Applied a = apply_gc(*record(target), *gc, false);
    HGDIOBJ pen = GetCurrentObject(a.hdc, OBJ_PEN);
    seen.type = GetObjectType(pen);
    // The two pen kinds fill different structures, so the object type has to be known before
    // GetObjectW is asked for the details.
    if (seen.type == OBJ_PEN) {
        LOGPEN lp;
        GetObjectW(pen, sizeof lp, &lp);
        seen.style = lp.lopnStyle;
        // lopnWidth is a POINT, of which GDI uses only x as the width.
        seen.width = static_cast<DWORD>(lp.lopnWidth.x);
        seen.colour = lp.lopnColor;
    } else {
        // One EXTLOGPEN is large enough as long as the pen has no PS_USERSTYLE dash array, which
        // would need extra room after the struct.
        EXTLOGPEN ep;
        GetObjectW(pen, sizeof ep, &ep);
        seen.style = ep.elpPenStyle;
        seen.width = ep.elpWidth;
        seen.colour = ep.elpColor;
    }
    return seen;
}

}  // namespace

TEST(new_gc_has_x_defaults_and_applies_them) {
    Session s;
    GC gc = XCreateGC(s.d, 1, 0, nullptr);
    CHECK_EQ(gc->foreground, 0x000000u);
    CHECK_EQ(gc->background, 0xFFFFFFu);
    CHECK_EQ(gc->line_width, 0);
    CHECK_EQ(gc->line_style, LineSolid);
    CHECK_EQ(gc->cap_style, CapButt);
    CHECK_EQ(gc->join_style, JoinMiter);
    CHECK_EQ(gc->function, GXcopy);
    CHECK_EQ(gc->arc_mode, ArcPieSlice);
    CHECK_EQ(gc->font, 0u);
    CHECK_EQ(gc->clip_mask, 0u);
    CHECK(!gc->has_clip_rects);

    Pixmap p = XCreatePixmap(s.d, 1, 8, 8, 32);
    // The GC's width is 0, yet the pen is expected to be 1 wide: the thinnest X line maps to a
    // one-pixel cosmetic pen.
    PenSeen pen = pen_of(p, gc);
    CHECK_EQ(pen.type, static_cast<DWORD>(OBJ_PEN));
    CHECK_EQ(pen.style, static_cast<DWORD>(PS_SOLID));
    CHECK_EQ(pen.width, 1u);
    CHECK_EQ(pen.colour, RGB(0, 0, 0));
    {
        // The inner block ends the guard's life before the stock objects are checked below;
        // without it the GC's own pen would still be selected there.
        Applied a = apply_gc(*record(p), *gc, false);
        CHECK_EQ(GetROP2(a.hdc), R2_COPYPEN);
        CHECK_EQ(GetBkColor(a.hdc), RGB(255, 255, 255));
        CHECK_EQ(GetBkMode(a.hdc), TRANSPARENT);
        // GetClipRgn copies into a region that must already exist and returns 0 when the context
        // has none, so an empty probe is made first and deleted by the test.
        HRGN probe = CreateRectRgn(0, 0, 0, 0);
        CHECK_EQ(GetClipRgn(a.hdc, probe), 0);  // no clip region
        DeleteObject(probe);
    }
    // The guard put the context back as it found it.
    HDC hdc = record(p)->hdc;
    // A new memory context starts with these stock objects selected, so equal handles mean that
    // nothing of the GC stayed behind.
    CHECK(GetCurrentObject(hdc, OBJ_PEN) == GetStockObject(BLACK_PEN));
    CHECK(GetCurrentObject(hdc, OBJ_BRUSH) == GetStockObject(WHITE_BRUSH));
}

TEST(create_gc_takes_the_masked_values) {
    Session s;
    XGCValues v;
    std::memset(&v, 0, sizeof v);
    v.foreground = 0x112233;
    v.background = 0x445566;
    v.line_width = 4;
    v.function = GXxor;
    v.plane_mask = 0x1;  // not supported, ignored
    // background and function are filled in v but left out of the mask, so a GC that took them
    // anyway would fail the checks below.
    GC gc = XCreateGC(s.d, 1, GCForeground | GCLineWidth | GCPlaneMask, &v);
    CHECK_EQ(gc->foreground, 0x112233u);
    CHECK_EQ(gc->line_width, 4);
    CHECK_EQ(gc->background, 0xFFFFFFu);  // not in the mask
    CHECK_EQ(gc->function, GXcopy);
    // The same v is applied again with the other two bits, which shows that the mask alone decides
    // what is taken.
    CHECK_EQ(XChangeGC(s.d, gc, GCFunction | GCBackground, &v), 1);
    CHECK_EQ(gc->function, GXxor);
    CHECK_EQ(gc->background, 0x445566u);
    CHECK_EQ(XChangeGC(s.d, nullptr, GCFunction, &v), 0);
    CHECK_EQ(XChangeGC(s.d, gc, GCFunction, nullptr), 0);
    // Unlike XChangeGC, which reports 0 for a null GC, this setter is expected to return 1 and do
    // nothing harmful.
    CHECK_EQ(XSetForeground(s.d, nullptr, 1), 1);
}

TEST(pens_follow_width_and_styles) {
    struct Case {
        unsigned width;
        int line_style, cap, join;
        DWORD type, style, pen_width;
    };
    const DWORD geo = PS_GEOMETRIC;
    // Only a solid line of width 0 or 1 with butt caps and mitred joins gets the cosmetic pen; the
    // fourth row has width 1 too, but its round cap and join need a geometric one. Both dash
    // styles map to PS_DASH, and CapNotLast gives the same flat cap as CapButt.
    const Case cases[] = {
        {0, LineSolid, CapButt, JoinMiter, OBJ_PEN, PS_SOLID, 1},
        {1, LineSolid, CapButt, JoinMiter, OBJ_PEN, PS_SOLID, 1},
        {2, LineSolid, CapButt, JoinMiter, OBJ_EXTPEN,
         geo | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 2},
        {1, LineSolid, CapRound, JoinRound, OBJ_EXTPEN,
         geo | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 1},
        {3, LineOnOffDash, CapProjecting, JoinBevel, OBJ_EXTPEN,
         geo | PS_DASH | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 3},
        {2, LineDoubleDash, CapNotLast, JoinMiter, OBJ_EXTPEN,
         geo | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 2},
    };
    Session s;
    Pixmap p = XCreatePixmap(s.d, 1, 8, 8, 32);
    GC gc = gc_with(s.d, 0x0000FF);
    for (const Case& c : cases) {
        // One GC serves all rows, so each row sets all four attributes and inherits nothing from
        // the row before.
        XSetLineAttributes(s.d, gc, c.width, c.line_style, c.cap, c.join);
        PenSeen pen = pen_of(p, gc);
        CHECK_EQ(pen.type, c.type);
        CHECK_EQ(pen.style, c.style);
        CHECK_EQ(pen.width, c.pen_width);
        CHECK_EQ(pen.colour, RGB(0, 0, 0xFF));  // GDI order: red and blue swap places
    }
}

// Width 0 steps pixel by pixel and includes the end point; width 1 is already
// the polygon of the line, whose butt end leaves the last column out.
TEST(line_width_zero_includes_the_end_point_one_does_not_and_two_has_flat_caps) {
    Session s;
    GC gc = gc_with(s.d, 0xFFFFFF);
    Pixmap thin[2];
    // Both widths draw the same line into a pixmap of their own, so that the pixel counts can be
    // compared.
    for (unsigned width = 0; width < 2; ++width) {
        thin[width] = XCreatePixmap(s.d, 1, 12, 12, 32);
        XSetLineAttributes(s.d, gc, width, LineSolid, CapButt, JoinMiter);
        CHECK_EQ(XDrawLine(s.d, thin[width], gc, 2, 5, 8, 5), 1);
    }
    CHECK_EQ(count_pixels(thin[0], 0xFFFFFF), 7);  // (2,5) to (8,5), both ends
    for (int x = 2; x <= 8; ++x) CHECK_EQ(pixel_at(thin[0], x, 5), 0xFFFFFFu);
    CHECK_EQ(count_pixels(thin[1], 0xFFFFFF), 6);  // (2,5) to (7,5)
    for (int x = 2; x <= 7; ++x) CHECK_EQ(pixel_at(thin[1], x, 5), 0xFFFFFFu);

    Pixmap wide = XCreatePixmap(s.d, 1, 12, 12, 32);
    XSetLineAttributes(s.d, gc, 2, LineSolid, CapButt, JoinMiter);
    XDrawLine(s.d, wide, gc, 2, 5, 8, 5);
    int rows_at_middle = 0;
    for (int y = 0; y < 12; ++y) {
        // Counts the rows lit in column 5, well away from both ends. Which two rows they are is
        // left open; only the thickness is fixed.
        rows_at_middle += pixel_at(wide, 5, y) == 0xFFFFFF;
        CHECK_EQ(pixel_at(wide, 1, y), 0u);  // a flat cap does not reach past the start
    }
    CHECK_EQ(rows_at_middle, 2);
}

TEST(clip_rectangles_with_origin_and_the_empty_list) {
    Session s;
    Pixmap p = XCreatePixmap(s.d, 1, 16, 16, 32);
    GC gc = gc_with(s.d, 0xFFFFFF);
    XRectangle r = {1, 1, 2, 2};
    // The origin is added to the rectangle: (1,1) moved by (3,4) gives (4,5), and with size 2 x 2
    // the clip ends at (5,6), four pixels in all.
    XSetClipRectangles(s.d, gc, 3, 4, &r, 1, Unsorted);
    XFillRectangle(s.d, p, gc, 0, 0, 16, 16);
    CHECK_EQ(count_pixels(p, 0xFFFFFF), 4);
    CHECK_EQ(pixel_at(p, 4, 5), 0xFFFFFFu);
    CHECK_EQ(pixel_at(p, 5, 6), 0xFFFFFFu);

    // fill_all takes no GC, so it clears the whole pixmap although the clip is still set.
    fill_all(p, 0);
    CHECK_EQ(XSetClipRectangles(s.d, gc, 0, 0, nullptr, 0, Unsorted), 1);
    CHECK_EQ(XFillRectangle(s.d, p, gc, 0, 0, 16, 16), 1);
    CHECK_EQ(XDrawLine(s.d, p, gc, 0, 0, 15, 0), 1);
    CHECK_EQ(count_pixels(p, 0), 256);  // an empty list draws nothing
    // A negative count must leave the earlier empty list in force, which the next check confirms.
    CHECK_EQ(XSetClipRectangles(s.d, gc, 0, 0, &r, -1, Unsorted), 0);  // refused
    CHECK(gc->has_clip_rects && gc->clip_rects.empty());

    XGCValues v;
    std::memset(&v, 0, sizeof v);
    // None as clip mask removes the rectangles as well, so the fill reaches all 16 x 16 = 256
    // pixels again.
    v.clip_mask = None;
    CHECK_EQ(XChangeGC(s.d, gc, GCClipMask, &v), 1);  // ends clipping
    XFillRectangle(s.d, p, gc, 0, 0, 16, 16);
    CHECK_EQ(count_pixels(p, 0xFFFFFF), 256);
}

TEST(bitmap_from_data_is_lsb_first_values) {
    Session s;
    // Row 0 is 0x00, 0x02: bit 1 of the second byte is x = 8 + 1 = 9. Row 1 is 0x01, 0x00: bit 0
    // of the first byte is x = 0.
    const char data[] = {0x00, 0x02, 0x01, 0x00};  // width 10: two bytes per row
    Pixmap b = XCreateBitmapFromData(s.d, 1, data, 10, 2);
    CHECK_EQ(record(b)->depth, 1u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) {
            uint32_t want = (x == 9 && y == 0) || (x == 0 && y == 1) ? 1 : 0;
            // Even at depth 1 the buffer holds one element per pixel with value 0 or 1, so the
            // index is y * width + x and no bits are unpacked.
            CHECK_EQ(record(b)->bits[y * 10 + x], want);
        }
}

TEST(one_bit_clip_mask_at_an_origin_allows_that_pixel_only) {
    Session s;
    // Only mask pixel (0,0) is set. With the origin at (5,7) it lets through (5,7), and everything
    // beyond the 8 x 2 mask is clipped as well.
    const char mask_bits[] = {0x01, 0x00};
    Pixmap mask = XCreateBitmapFromData(s.d, 1, mask_bits, 8, 2);
    Pixmap p = XCreatePixmap(s.d, 1, 16, 16, 32);
    GC gc = gc_with(s.d, 0x00FF00);
    XSetClipMask(s.d, gc, mask);
    XSetClipOrigin(s.d, gc, 5, 7);
    XFillRectangle(s.d, p, gc, 0, 0, 16, 16);
    CHECK_EQ(count_pixels(p, 0x00FF00), 1);
    CHECK_EQ(pixel_at(p, 5, 7), 0x00FF00u);
    // A mask drawn by GDI counts as soon as it is used.
    GC ink = gc_with(s.d, 1);
    // Foreground 1 sets mask pixel (1,0), which the origin moves to (6,7). The GC is not told
    // about the change, so the mask must be read at each use.
    XFillRectangle(s.d, mask, ink, 1, 0, 1, 1);
    XFillRectangle(s.d, p, gc, 0, 0, 16, 16);
    CHECK_EQ(count_pixels(p, 0x00FF00), 2);
    CHECK_EQ(pixel_at(p, 6, 7), 0x00FF00u);
    // Setting rectangles replaces the mask; a missing mask pixmap means no clip.
    XSetClipMask(s.d, gc, 99);
    fill_all(p, 0);
    XFillRectangle(s.d, p, gc, 0, 0, 16, 16);
    CHECK_EQ(count_pixels(p, 0x00FF00), 256);
}

TEST(raster_operations_on_known_pixels) {
    struct Case {
        int function;
        uint32_t fg, base, want;
    };
    // GXinvert takes no account of the foreground: 0xABCDEF inverted is 0x543210. The GXand row
    // expects the same result as GXcopy.
    const Case cases[] = {
        {GXcopy, 0x123456, 0xABCDEF, 0x123456}, {GXxor, 0x00FF00, 0xFF00FF, 0xFFFFFF},
        {GXxor, 0x0F0F0F, 0x0F0F0F, 0x000000},  {GXclear, 0x123456, 0xABCDEF, 0x000000},
        {GXset, 0x123456, 0xABCDEF, 0xFFFFFF},  {GXinvert, 0x123456, 0xABCDEF, 0x543210},
        {GXnoop, 0x123456, 0xABCDEF, 0xABCDEF}, {GXand, 0x123456, 0xABCDEF, 0x123456},
    };
    Session s;
    Pixmap p = XCreatePixmap(s.d, 1, 12, 4, 32);
    GC gc = XCreateGC(s.d, 1, 0, nullptr);
    for (const Case& c : cases) {
        // The result depends on what is already there, so each case starts from a fresh base.
        fill_all(p, c.base);
        XSetForeground(s.d, gc, c.fg);
        XSetFunction(s.d, gc, c.function);
        // Pen-drawn pixels honour the raster operation; the end point is
        // set with SetPixelV, so look inside the line.
        XDrawLine(s.d, p, gc, 0, 1, 11, 1);
        CHECK_EQ(pixel_at(p, 5, 1), c.want);
        // The row below must keep the base colour, or the line has spilled over.
        CHECK_EQ(pixel_at(p, 5, 2), c.base);
    }
}

TEST(free_gc_of_the_default_gc) {
    Session s;
    GC def = MTXDefaultGC(s.d, 0);
    Pixmap p = XCreatePixmap(s.d, 1, 4, 4, 32);
    GC other = XCreateGC(s.d, 1, 0, nullptr);
    CHECK_EQ(XFreeGC(s.d, def), 1);
    CHECK(MTXDefaultGC(s.d, 0) == nullptr);
    // A null GC stands for the default one, which has just been freed, so the fill is refused with
    // 0.
    CHECK_EQ(XFillRectangle(s.d, p, nullptr, 0, 0, 4, 4), 0);  // no GC to fall back on
    CHECK_EQ(XFreeGC(s.d, def), 0);
    CHECK_EQ(XFillRectangle(s.d, p, other, 0, 0, 4, 4), 1);
    // Just `other` is left. Earlier cases never free their GCs, so this count also relies on
    // closing the display to drop them.
    CHECK_EQ(g_gcs.size(), 1u);
}

TEST(fill_then_read_at_once_sees_the_fill) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 64, 64, 1, 0, 0xFFFFFF);
    GC gc = gc_with(s.d, 0x102030);
    XFillRectangle(s.d, w, gc, 8, 8, 40, 40);
    XImage* image = XGetImage(s.d, w, 0, 0, 64, 64, AllPlanes, ZPixmap);
    CHECK(image != nullptr);
    if (!image) return;
    CHECK_EQ(XGetPixel(image, 8, 8), 0x102030u);
    // The fill starts at 8 and is 40 wide, so 47 is the last filled column and 48 still shows the
    // window's background.
    CHECK_EQ(XGetPixel(image, 47, 47), 0x102030u);
    CHECK_EQ(XGetPixel(image, 48, 47), 0xFFFFFFu);
    // A direct put right after a fill is not overwritten by the fill.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) XPutPixel(image, x, y, 0x00ABCDEF);
    // GDI may hold this fill in its batch. Were it not flushed before XPutImage writes the buffer
    // directly, it would land later and cover the image.
    XFillRectangle(s.d, w, gc, 0, 0, 64, 64);
    XPutImage(s.d, w, nullptr, image, 0, 0, 0, 0, 64, 64);
    CHECK_EQ(count_pixels(w, 0xABCDEF), 64 * 64);
    XDestroyImage(image);
}

TEST(copy_area_is_a_plain_clipped_copy) {
    Session s;
    Pixmap src = XCreatePixmap(s.d, 1, 8, 8, 32);
    Pixmap dst = XCreatePixmap(s.d, 1, 8, 8, 32);
    fill_all(src, 0x0000FF);
    fill_all(dst, 0xFF0000);
    GC gc = gc_with(s.d, 0x00FF00);
    XSetFunction(s.d, gc, GXxor);  // ignored by copies
    XRectangle keep = {0, 0, 4, 8};
    XSetClipRectangles(s.d, gc, 0, 0, &keep, 1, Unsorted);
    // Source column 0 lands on column 2, so the copy covers columns 2 to 7; the clip keeps columns
    // 0 to 3, which leaves 2 and 3. An XOR would have given 0xFF00FF there.
    CHECK_EQ(XCopyArea(s.d, src, dst, gc, 0, 0, 8, 8, 2, 0), 1);
    for (int x = 0; x < 8; ++x)
        CHECK_EQ(pixel_at(dst, x, 3), (x >= 2 && x < 4) ? 0x0000FFu : 0xFF0000u);
    CHECK_EQ(XCopyArea(s.d, 99, dst, gc, 0, 0, 8, 8, 0, 0), 0);
    CHECK_EQ(XCopyArea(s.d, src, 99, gc, 0, 0, 8, 8, 0, 0), 0);
    // The default GC has no clip, so this copy replaces all 64 pixels.
    CHECK_EQ(XCopyArea(s.d, src, dst, nullptr, 0, 0, 8, 8, 0, 0), 1);  // default GC
    CHECK_EQ(count_pixels(dst, 0x0000FF), 64);
}
