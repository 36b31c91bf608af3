// SPDX-License-Identifier: MIT
// Draws a grid of cells, one primitive (or one toolkit shape) each, into its
// own window and writes the window's pixels as a binary PPM whose comments
// name the cells: "# cell NAME X Y W H". Built against Xlib and against the
// Windows backend, so the two outputs can be compared cell by cell.
//
// Usage: draw_cells OUTPUT.ppm
#include "toolkit/moth_x.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws test cells one after another with a single shared GC and then reads the finished window
// back as one image. Each drawing function gets the Canvas and its cell's top left corner, and
// starts from a known GC state through reset, so a cell does not depend on the one drawn before
// it. The tables pair names with these functions, and main walks them, choosing a slot for each
// cell and adding a line to the text header. Drawing has to wait for the first Expose event, and
// the pixels are read only after the last cell is drawn. write_ppm then puts the header and the
// pixels into the output.
const int kCell = 48;
const int kColumns = 12;
const int kRows = 8;
const int kWidth = kCell * kColumns;
const int kHeight = kCell * kRows;
// Colours are used directly as pixel values in 0xRRGGBB layout, without a colormap lookup;
// write_ppm takes pixels apart by the same layout.
const unsigned long kWhite = 0xFFFFFF, kBlack = 0x000000;
const unsigned long kBlue = 0x2040C0, kRed = 0xD02020, kGreen = 0x20A040;
// Start angle and sweep in 1/64 degree, counterclockwise from three o'clock: 5760 is 90 * 64. The
// order is upper right, upper left, lower left, lower right, and the ox and oy arrays of the
// quarter functions must follow it.
const int kQuarters[4][2] = {{0, 5760}, {5760, 5760}, {11520, 5760}, {17280, 5760}};

// Borrowed handles: main creates and releases them. Passing the struct as const protects only the
// handles, as every cell changes the state of the one GC behind them.
struct Canvas {
    Display* d;
    Window w;
    GC gc;
};

// A plain function pointer, so that template instances and ordinary functions fit the same table.
// The name goes into the output header, where spaces separate the fields, so it must not contain
// one.
struct Cell {
    const char* name;
    void (*draw)(const Canvas& c, int x, int y);
};

// Sets every GC attribute that the cells change and that could affect a later one. An attribute
// newly changed by a cell must be added both to the values and to the mask below, or it leaks into
// the cells drawn afterwards.
void reset(const Canvas& c, unsigned long fg = kBlack, int width = 0, int style = LineSolid) {
    XGCValues v;
    std::memset(&v, 0, sizeof v);
    v.foreground = fg;
    v.function = GXcopy;
    v.line_width = width;
    v.line_style = style;
    v.cap_style = CapButt;
    v.join_style = JoinMiter;
    v.arc_mode = ArcPieSlice;
    // None removes a clip bitmap and also a list set by XSetClipRectangles. The clip origin may
    // keep its old value, since it has no effect without a clip.
    v.clip_mask = None;
    v.dash_offset = 0;
    // A single value stands for an equal dash and gap, here four pixels on and four off.
    v.dashes = 4;
    v.background = kWhite;
    XChangeGC(c.d, c.gc,
              GCForeground | GCBackground | GCFunction | GCLineWidth | GCLineStyle | GCCapStyle |
                  GCJoinStyle | GCArcMode | GCClipMask | GCDashOffset | GCDashList,
              &v);
}

void fill_rect(const Canvas& c, int x, int y) {
    reset(c, kBlue);
    XFillRectangle(c.d, c.w, c.gc, x + 4, y + 4, 30, 20);
    // A fill covers exactly width by height pixels, so this is a single dot.
    XFillRectangle(c.d, c.w, c.gc, x + 6, y + 30, 1, 1);
    XFillRectangle(c.d, c.w, c.gc, x + 10, y + 30, 25, 12);
}

template <int W>
void outline_rect(const Canvas& c, int x, int y) {
    reset(c, kBlack, W);
    XDrawRectangle(c.d, c.w, c.gc, x + 6, y + 6, 34, 20);
    // An outline reaches one pixel further than its size in both directions: with a thin line,
    // size 1 by 1 gives a block of 2 by 2 pixels.
    XDrawRectangle(c.d, c.w, c.gc, x + 10, y + 32, 1, 1);
    XDrawRectangle(c.d, c.w, c.gc, x + 20, y + 32, 20, 8);
}

template <int W>
void lines(const Canvas& c, int x, int y) {
    reset(c, kBlack, W);
    XDrawLine(c.d, c.w, c.gc, x + 5, y + 6, x + 42, y + 6);
    XDrawLine(c.d, c.w, c.gc, x + 6, y + 12, x + 6, y + 42);
    // Exactly diagonal, 28 steps each way, while the next line rises 20 rows over 26 columns and
    // so needs rounding on the way.
    XDrawLine(c.d, c.w, c.gc, x + 12, y + 12, x + 40, y + 40);
    XDrawLine(c.d, c.w, c.gc, x + 14, y + 40, x + 40, y + 20);
}

template <int W>
void polyline(const Canvas& c, int x, int y) {
    reset(c, kBlue, W);
    XPoint pts[] = {{short(x + 4), short(y + 40)},
                    {short(x + 12), short(y + 10)},
                    {short(x + 20), short(y + 30)},
                    {short(x + 30), short(y + 8)},
                    {short(x + 42), short(y + 24)}};
    XDrawLines(c.d, c.w, c.gc, pts, 5, CoordModeOrigin);
}

void polyline_relative(const Canvas& c, int x, int y) {
    reset(c, kBlack, 1);
    // Only the first point is absolute; the others are steps from the point before. Within the
    // cell the path runs (4,24), (14,9), (24,39), (34,19), (42,19).
    XPoint pts[] = {{short(x + 4), short(y + 24)}, {10, -15}, {10, 30}, {10, -20}, {8, 0}};
    XDrawLines(c.d, c.w, c.gc, pts, 5, CoordModePrevious);
}

void dashed(const Canvas& c, int x, int y) {
    reset(c, kBlack, 1, LineOnOffDash);
    XDrawLine(c.d, c.w, c.gc, x + 4, y + 8, x + 43, y + 8);
    XDrawLine(c.d, c.w, c.gc, x + 8, y + 14, x + 8, y + 43);
    XDrawLine(c.d, c.w, c.gc, x + 14, y + 40, x + 43, y + 14);
}

template <int W>
void circle(const Canvas& c, int x, int y) {
    reset(c, kBlack, W);
    XDrawArc(c.d, c.w, c.gc, x + 6, y + 6, 34, 34, 0, 23040);
    // 23040 is 360 * 64, a full turn; the negative sweep draws the same kind of circle clockwise.
    XDrawArc(c.d, c.w, c.gc, x + 16, y + 16, 14, 14, 0, -23040);
}

void disc(const Canvas& c, int x, int y) {
    reset(c, kGreen);
    XFillArc(c.d, c.w, c.gc, x + 4, y + 4, 24, 24, 0, 23040);
    XFillArc(c.d, c.w, c.gc, x + 30, y + 30, 13, 9, 0, 23040);
    XFillArc(c.d, c.w, c.gc, x + 6, y + 34, 6, 6, 0, 23040);
}

// The four quarters of radius R, each in its own corner of the cell (upper
// right, upper left, lower left, lower right), the way rounded shapes put them.
template <int R, int W>
void quarter_arcs(const Canvas& c, int x, int y) {
    reset(c, kBlack, W);
    unsigned dia = 2 * R;
    // The right and bottom boxes are placed back from x + 43 and y + 43 by the diameter, so their
    // outer edges stay put for every R. With R = 6 the right box spans x + 31 to x + 43.
    int left = x + 4, top = y + 4, right = x + 43 - 2 * R, bottom = y + 43 - 2 * R;
    int ox[4] = {right, left, left, right};
    int oy[4] = {top, top, bottom, bottom};
    for (int q = 0; q < 4; ++q)
        XDrawArc(c.d, c.w, c.gc, ox[q], oy[q], dia, dia, kQuarters[q][0], kQuarters[q][1]);
}

template <int R, int W>
void quarter_pies(const Canvas& c, int x, int y) {
    // W goes into the GC although filled arcs do not use the line width, so pies_r6 and pies_r6_w3
    // are expected to look alike.
    reset(c, kRed, W);
    unsigned dia = 2 * R;
    int left = x + 4, top = y + 4, right = x + 43 - 2 * R, bottom = y + 43 - 2 * R;
    int ox[4] = {right, left, left, right};
    int oy[4] = {top, top, bottom, bottom};
    for (int q = 0; q < 4; ++q)
        XFillArc(c.d, c.w, c.gc, ox[q], oy[q], dia, dia, kQuarters[q][0], kQuarters[q][1]);
}

// The flat look's rounded control: a cross of rectangles, four corner pies,
// four edge lines and four corner arcs of radius 6, outline width W.
template <int W>
void rounded_control(const Canvas& c, int x, int y) {
    const int r = 6, x0 = x + 4, y0 = y + 8, x1 = x + 43, y1 = y + 38;
    const unsigned dia = 2 * r;
    reset(c, 0xE1E1E1);
    // The first rectangle has full height and the second full width, each leaving out the corners.
    // With the sizes here they are 27 by 30 and 39 by 18, and the pies fill the four 6 by 6
    // corners.
    XFillRectangle(c.d, c.w, c.gc, x0 + r, y0, x1 - x0 - 2 * r, y1 - y0);
    XFillRectangle(c.d, c.w, c.gc, x0, y0 + r, x1 - x0, y1 - y0 - 2 * r);
    XFillArc(c.d, c.w, c.gc, x0, y0, dia, dia, 5760, 5760);
    XFillArc(c.d, c.w, c.gc, x1 - 2 * r, y0, dia, dia, 0, 5760);
    XFillArc(c.d, c.w, c.gc, x1 - 2 * r, y1 - 2 * r, dia, dia, 17280, 5760);
    XFillArc(c.d, c.w, c.gc, x0, y1 - 2 * r, dia, dia, 11520, 5760);
    // The outline comes after the fill. It runs along x1 and y1, one pixel past the filled
    // rectangles, which end at x1 - 1 and y1 - 1.
    reset(c, 0x787878, W);
    XDrawLine(c.d, c.w, c.gc, x0 + r, y0, x1 - r, y0);
    XDrawLine(c.d, c.w, c.gc, x1, y0 + r, x1, y1 - r);
    XDrawLine(c.d, c.w, c.gc, x0, y0 + r, x0, y1 - r);
    XDrawLine(c.d, c.w, c.gc, x0 + r, y1, x1 - r, y1);
    XDrawArc(c.d, c.w, c.gc, x0, y0, dia, dia, 5760, 5760);
    XDrawArc(c.d, c.w, c.gc, x1 - 2 * r, y0, dia, dia, 0, 5760);
    XDrawArc(c.d, c.w, c.gc, x1 - 2 * r, y1 - 2 * r, dia, dia, 17280, 5760);
    XDrawArc(c.d, c.w, c.gc, x0, y1 - 2 * r, dia, dia, 11520, 5760);
}

// Sweeps of 1/64 and 1 degree, both directions, around a circle.
template <int W>
void tiny_arcs(const Canvas& c, int x, int y) {
    reset(c, kBlack, W);
    // Includes the axis directions, where an arc passes from one quadrant to the next, and values
    // between them: 2880 is 45 degrees and 10000 is 156.25.
    const int starts[] = {0, 2880, 5760, 10000, 11520, 17280, 20000};
    for (int a : starts) {
        XDrawArc(c.d, c.w, c.gc, x + 4, y + 4, 38, 38, a, 1);
        // Clockwise by one degree, starting 15.625 degrees further on than the outer arc.
        XDrawArc(c.d, c.w, c.gc, x + 12, y + 12, 22, 22, a + 1000, -64);
    }
}

void tiny_pies(const Canvas& c, int x, int y) {
    reset(c, kBlack);
    const int starts[] = {0, 2880, 5760, 10000, 11520, 17280, 20000};
    for (int a : starts) XFillArc(c.d, c.w, c.gc, x + 4, y + 4, 38, 38, a, 64);
}

void chord(const Canvas& c, int x, int y) {
    reset(c, kBlue);
    XGCValues v;
    // Only the member named in the mask is read, so the rest of v can stay unset. The next reset
    // puts pie slices back.
    v.arc_mode = ArcChord;
    XChangeGC(c.d, c.gc, GCArcMode, &v);
    // The sweep is 187.5 degrees, more than half a turn, so the chord passes on the other side of
    // the centre and the filled part contains it.
    XFillArc(c.d, c.w, c.gc, x + 4, y + 4, 38, 38, 1000, 12000);
}

void pie_angles(const Canvas& c, int x, int y) {
    reset(c, kRed);
    XFillArc(c.d, c.w, c.gc, x + 4, y + 4, 38, 38, 1000, 3000);
    // A clockwise sweep from 9000 down to 7000. The three wedges cover 1000 to 4000, 7000 to 9000
    // and 14000 to 21000, so they do not overlap.
    XFillArc(c.d, c.w, c.gc, x + 4, y + 4, 38, 38, 9000, -2000);
    XFillArc(c.d, c.w, c.gc, x + 4, y + 4, 38, 38, 14000, 7000);
}

template <int W>
void polygon(const Canvas& c, int x, int y) {
    // Filling a polygon ignores the line width, so the W = 3 instance should match W = 0.
    reset(c, kGreen, W);
    XPoint star[] = {{short(x + 24), short(y + 3)},  {short(x + 30), short(y + 18)},
                     {short(x + 45), short(y + 18)}, {short(x + 33), short(y + 28)},
                     {short(x + 38), short(y + 44)}, {short(x + 24), short(y + 34)},
                     {short(x + 10), short(y + 44)}, {short(x + 15), short(y + 28)},
                     {short(x + 3), short(y + 18)},  {short(x + 18), short(y + 18)}};
    // The star is concave, so the Convex hint would be a false promise to the server. The outline
    // is closed from the last point to the first without repeating it.
    XFillPolygon(c.d, c.w, c.gc, star, 10, Complex, CoordModeOrigin);
}

void polygon_relative(const Canvas& c, int x, int y) {
    reset(c, kBlue);
    // Resolves to (5,40), (23,5), (43,40) within the cell, which is convex as the call states.
    XPoint tri[] = {{short(x + 5), short(y + 40)}, {18, -35}, {20, 35}};
    XFillPolygon(c.d, c.w, c.gc, tri, 3, Convex, CoordModePrevious);
    // The two slanted edges cross at (12,12), giving two triangles that touch there.
    // Self-intersection requires Complex.
    XPoint self[] = {{short(x + 4), short(y + 4)},
                     {short(x + 20), short(y + 20)},
                     {short(x + 20), short(y + 4)},
                     {short(x + 4), short(y + 20)}};
    XFillPolygon(c.d, c.w, c.gc, self, 4, Complex, CoordModeOrigin);
}

void points(const Canvas& c, int x, int y) {
    reset(c, kBlack);
    XPoint abs[] = {{short(x + 4), short(y + 4)},
                    {short(x + 10), short(y + 4)},
                    {short(x + 43), short(y + 43)}};
    XDrawPoints(c.d, c.w, c.gc, abs, 3, CoordModeOrigin);
    // Steps add up from the first point: (10,20), (12,20), (14,21), (16,23), (18,26).
    XPoint rel[] = {{short(x + 10), short(y + 20)}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
    XDrawPoints(c.d, c.w, c.gc, rel, 5, CoordModePrevious);
    XDrawPoint(c.d, c.w, c.gc, x + 30, y + 30);
}

// A pixmap drawn into and copied to the window, and a window area copied
// through a pixmap back to another place.
void copies(const Canvas& c, int x, int y) {
    // The pixmap has the window's depth because XCopyArea requires equal depths. Its contents
    // start undefined, so the whole area is filled before copying.
    Pixmap p = XCreatePixmap(c.d, c.w, 20, 20, unsigned(MTXDefaultDepth(c.d, 0)));
    reset(c, kRed);
    XFillRectangle(c.d, p, c.gc, 0, 0, 20, 20);
    reset(c, kWhite);
    XFillRectangle(c.d, p, c.gc, 5, 5, 10, 4);
    XCopyArea(c.d, p, c.w, c.gc, 0, 0, 20, 20, x + 2, y + 2);
    Pixmap back = XCreatePixmap(c.d, c.w, 16, 16, unsigned(MTXDefaultDepth(c.d, 0)));
    // Reads what the previous copy put in the window, so the order matters. The 12 by 12 part
    // taken from (4,4) then shows the white stripe from its own (1,1), with a red border around
    // it.
    XCopyArea(c.d, c.w, back, c.gc, x + 2, y + 2, 16, 16, 0, 0);
    XCopyArea(c.d, back, c.w, c.gc, 4, 4, 12, 12, x + 30, y + 30);
    XFreePixmap(c.d, p);
    XFreePixmap(c.d, back);
}

void image_round_trip(const Canvas& c, int x, int y) {
    reset(c, kBlue);
    XFillRectangle(c.d, c.w, c.gc, x + 2, y + 2, 12, 20);
    reset(c, kRed);
    XFillRectangle(c.d, c.w, c.gc, x + 6, y + 6, 4, 4);
    // Sixteen columns are read although the blue area is only twelve wide, so four columns of
    // window background travel along.
    XImage* got = XGetImage(c.d, c.w, x + 2, y + 2, 16, 20, ~0UL, ZPixmap);
    if (got) {
        XPutImage(c.d, c.w, c.gc, got, 0, 0, x + 28, y + 2, 16, 20);
        XDestroyImage(got);
    }
    // A client image made pixel by pixel.
    const unsigned w = 20, h = 14;
    // Four bytes per pixel match the 32 bit scanline padding, and a line stride of 0 lets Xlib
    // work it out. The image takes over this buffer and XDestroyImage frees it, so it must come
    // from the malloc family and must not be freed here.
    char* data = static_cast<char*>(std::calloc(w * h, 4));
    XImage* made = XCreateImage(c.d, MTXDefaultVisual(c.d, 0), unsigned(MTXDefaultDepth(c.d, 0)),
                                ZPixmap, 0, data, w, h, 32, 0);
    for (unsigned j = 0; j < h; ++j)
        for (unsigned i = 0; i < w; ++i)
            XPutPixel(made, int(i), int(j), ((i * 12) << 16) | ((j * 18) << 8) | 0x40);
    XPutImage(c.d, c.w, c.gc, made, 0, 0, x + 4, y + 30, w, h);
    XDestroyImage(made);
}

void clip_rects(const Canvas& c, int x, int y) {
    reset(c, kGreen);
    XRectangle rects[] = {{2, 2, 10, 30}, {20, 10, 20, 6}, {30, 30, 4, 4}};
    // The rectangles are relative to the clip origin, here the cell's corner. This has to follow
    // reset, which would drop the clip again.
    XSetClipRectangles(c.d, c.gc, x, y, rects, 3, Unsorted);
    XFillRectangle(c.d, c.w, c.gc, x, y, kCell, kCell);
    // Changes the foreground alone, to keep the clip in force; reset would remove it.
    XSetForeground(c.d, c.gc, kBlack);
    // Passes between the rectangles: at column 11 it is near row 33, while the first rectangle
    // ends at row 31. Clipping should leave nothing of it.
    XDrawLine(c.d, c.w, c.gc, x, y + 40, x + 47, y + 12);
    reset(c);
}

void clip_mask(const Canvas& c, int x, int y) {
    static const unsigned char bits[] = {0x55, 0x0F, 0xAA, 0xF0, 0x55, 0x0F, 0xAA, 0xF0,
                                         0xFF, 0x00, 0xFF, 0x00, 0x18, 0x18, 0x3C, 0x3C};
    // One bit per pixel, two bytes per row, so the sixteen bytes make eight rows.
    Pixmap mask = XCreateBitmapFromData(c.d, c.w, reinterpret_cast<const char*>(bits), 16, 8);
    reset(c, kBlue);
    XSetClipMask(c.d, c.gc, mask);
    XSetClipOrigin(c.d, c.gc, x + 6, y + 6);
    // Pixels outside the mask's extent are clipped too, so a fill of the whole cell changes at
    // most the 16 by 8 area at the clip origin.
    XFillRectangle(c.d, c.w, c.gc, x, y, kCell, kCell);
    // Moves the same mask without setting it again, so the disc is seen through it at the new
    // place.
    XSetClipOrigin(c.d, c.gc, x + 20, y + 30);
    XFillArc(c.d, c.w, c.gc, x + 16, y + 24, 24, 20, 0, 23040);
    // Detaches the mask from the GC before the pixmap is freed.
    reset(c);
    XFreePixmap(c.d, mask);
}

// A cell filled red, then a part cleared to the window's background.
void clear_inner(const Canvas& c, int x, int y) {
    reset(c, kRed);
    XFillRectangle(c.d, c.w, c.gc, x, y, kCell, kCell);
    // Clearing paints the window's background, white from its creation, and ignores the GC. False
    // asks for no Expose event.
    XClearArea(c.d, c.w, x + 8, y + 10, 20, 14, False);
}

// The zero sizes reach the window's edges, so these cells sit on the last
// column, the last row and in the corner.
void clear_to_right(const Canvas& c, int x, int y) {
    reset(c, kRed);
    XFillRectangle(c.d, c.w, c.gc, x, y, kCell, kCell);
    // In column 11 the cell starts at 528, so the cleared strip starts at 538 and is 576 - 538 =
    // 38 pixels wide. In any other column it would wipe cells to its right.
    XClearArea(c.d, c.w, x + 10, y + 8, 0, 20, False);
}

void clear_to_bottom(const Canvas& c, int x, int y) {
    reset(c, kRed);
    XFillRectangle(c.d, c.w, c.gc, x, y, kCell, kCell);
    XClearArea(c.d, c.w, x + 12, y + 20, 24, 0, False);
}

void clear_to_corner(const Canvas& c, int x, int y) {
    reset(c, kRed);
    XFillRectangle(c.d, c.w, c.gc, x, y, kCell, kCell);
    XClearArea(c.d, c.w, x + 16, y + 24, 0, 0, False);
}

// Two stripes, then the function applied by a rectangle, a line and a pie.
template <int F>
void function(const Canvas& c, int x, int y) {
    reset(c, kBlue);
    XFillRectangle(c.d, c.w, c.gc, x + 2, y + 2, 44, 20);
    reset(c, 0xF0C030);
    XFillRectangle(c.d, c.w, c.gc, x + 2, y + 22, 44, 22);
    reset(c, 0x33CC99);
    // Set after reset, which always goes back to GXcopy. With GXxor, 0x33CC99 over the blue
    // 0x2040C0 gives 0x138C59.
    XSetFunction(c.d, c.gc, F);
    XFillRectangle(c.d, c.w, c.gc, x + 12, y + 8, 24, 30);
    XDrawLine(c.d, c.w, c.gc, x + 4, y + 4, x + 4, y + 40);
    // Partly overlaps the rectangle, so the function is applied twice there; with GXxor the
    // stripe's own colour comes back.
    XFillArc(c.d, c.w, c.gc, x + 30, y + 26, 16, 16, 0, 23040);
    reset(c);
}

// Lines out of the cell's centre in every octant, at slopes that put the
// ideal line exactly between two pixels and at ones that do not.
const int kFan[][2] = {{20, 2},   {20, 7},   {18, 9},  {10, 20},  {4, 19},   {-20, 5},
                       {-19, -8}, {-6, -20}, {7, -20}, {20, -11}, {-13, 17}, {-20, -20}};

template <int W, int Cap>
void fan(const Canvas& c, int x, int y) {
    reset(c, kBlack, W);
    // Needed because reset always chooses butt caps. For {20, 2} the ideal line has moved down by
    // 0.5 after five columns, which is one of the ties.
    XSetLineAttributes(c.d, c.gc, W, LineSolid, Cap, JoinMiter);
    for (const auto& d : kFan)
        XDrawLine(c.d, c.w, c.gc, x + 24, y + 24, x + 24 + d[0], y + 24 + d[1]);
}

// Thin lines whose minor step falls exactly half way, one in each octant,
// drawn from both ends.
void ties(const Canvas& c, int x, int y) {
    reset(c, kBlack, 0);
    const int d[8][2] = {{6, 3}, {-6, 3}, {6, -3}, {-6, -3}, {3, 6}, {-3, 6}, {3, -6}, {-3, -6}};
    for (int i = 0; i < 8; ++i) {
        // Two rows of four start points, ten pixels apart. For i = 0 the first line goes from
        // (8,8) to (14,11) and its twin, 24 rows lower, from (14,35) back to (8,32). At column 9
        // the ideal row is 8.5, and the direction may decide which way it rounds.
        int ox = x + 8 + (i % 4) * 10, oy = y + 8 + (i / 4) * 10;
        XDrawLine(c.d, c.w, c.gc, ox, oy, ox + d[i][0], oy + d[i][1]);
        XDrawLine(c.d, c.w, c.gc, ox + d[i][0], oy + 24 + d[i][1], ox, oy + 24);
    }
}

// A zigzag with sharp, right and obtuse joints, and a closed triangle.
template <int W, int Join>
void joins(const Canvas& c, int x, int y) {
    reset(c, kBlue, W);
    XSetLineAttributes(c.d, c.gc, W, LineSolid, CapButt, Join);
    XPoint zig[] = {{short(x + 5), short(y + 22)},  {short(x + 12), short(y + 6)},
                    {short(x + 18), short(y + 22)}, {short(x + 30), short(y + 10)},
                    {short(x + 42), short(y + 10)}, {short(x + 36), short(y + 20)}};
    XDrawLines(c.d, c.w, c.gc, zig, 6, CoordModeOrigin);
    // The last point repeats the first, which makes XDrawLines join the ends there instead of
    // capping them.
    XPoint tri[] = {{short(x + 8), short(y + 42)},
                    {short(x + 24), short(y + 28)},
                    {short(x + 40), short(y + 42)},
                    {short(x + 8), short(y + 42)}};
    XDrawLines(c.d, c.w, c.gc, tri, 4, CoordModeOrigin);
}

// The default dashes from several offsets, and a list of four.
template <int W, int Style>
void dashes(const Canvas& c, int x, int y) {
    reset(c, kBlack, W, Style);
    // Seen only with LineDoubleDash, which paints the gaps in the background colour; LineOnOffDash
    // leaves them untouched.
    XSetBackground(c.d, c.gc, kRed);
    const int offsets[] = {0, 2, 5, 11};
    for (int k = 0; k < 4; ++k) {
        // The offset says how far into the pattern a line begins. With a period of 8, offset 2
        // leaves two pixels of the first dash, 5 starts inside the gap, and 11 wraps to 3, leaving
        // one pixel.
        XSetDashes(c.d, c.gc, offsets[k], "\4\4", 2);
        XDrawLine(c.d, c.w, c.gc, x + 3, y + 4 + 4 * k, x + 44, y + 4 + 4 * k);
        XDrawLine(c.d, c.w, c.gc, x + 4 + 4 * k, y + 22, x + 4 + 4 * k, y + 45);
    }
    // Six on, two off, one on, three off; offset 3 leaves half of the first dash.
    XSetDashes(c.d, c.gc, 3, "\6\2\1\3", 4);
    XDrawLine(c.d, c.w, c.gc, x + 22, y + 44, x + 44, y + 22);
    XDrawLine(c.d, c.w, c.gc, x + 24, y + 24, x + 40, y + 44);
}

// Dashes along a polyline go on across its joints.
template <int W, int Cap>
void dashed_polyline(const Canvas& c, int x, int y) {
    reset(c, kBlue, W, LineOnOffDash);
    XSetLineAttributes(c.d, c.gc, W, LineOnOffDash, Cap, JoinMiter);
    // Must come after reset, which restores the list of fours. Offset 1 shortens the first dash
    // from five pixels to four.
    XSetDashes(c.d, c.gc, 1, "\5\3", 2);
    XPoint pts[] = {{short(x + 4), short(y + 40)},
                    {short(x + 14), short(y + 8)},
                    {short(x + 26), short(y + 36)},
                    {short(x + 44), short(y + 6)}};
    XDrawLines(c.d, c.w, c.gc, pts, 4, CoordModeOrigin);
}

// Dashed outlines: the dashes run on around the corners.
template <int W>
void dashed_rects(const Canvas& c, int x, int y) {
    reset(c, kBlack, W, LineOnOffDash);
    // Uses the four on, four off pattern from reset; the second rectangle gets its own list.
    XDrawRectangle(c.d, c.w, c.gc, x + 5, y + 5, 36, 14);
    XSetDashes(c.d, c.gc, 2, "\3\2", 2);
    XDrawRectangle(c.d, c.w, c.gc, x + 8, y + 26, 29, 16);
}

// Closed lines drawn with xor over a fill: a pixel drawn twice would vanish.
template <int W>
void xor_closed(const Canvas& c, int x, int y) {
    reset(c, kBlue);
    XFillRectangle(c.d, c.w, c.gc, x + 2, y + 2, 44, 44);
    reset(c, 0xFFFF00, W);
    // Over the blue fill a pixel hit once becomes 0xDFBFC0, and one hit twice returns to 0x2040C0,
    // so a corner painted twice shows up as a hole in the outline.
    XSetFunction(c.d, c.gc, GXxor);
    XPoint tri[] = {{short(x + 6), short(y + 40)},
                    {short(x + 24), short(y + 6)},
                    {short(x + 42), short(y + 40)},
                    {short(x + 6), short(y + 40)}};
    XDrawLines(c.d, c.w, c.gc, tri, 4, CoordModeOrigin);
    XDrawRectangle(c.d, c.w, c.gc, x + 16, y + 26, 14, 8);
    reset(c);
}

// Ellipses wider than high and higher than wide: X measures the angles on
// the circle and scales them to the ellipse.
const int kEllipseArcs[][2] = {{0, 2000}, {2000, 3000}, {6000, 4000}, {11000, 5000}, {17000, 5000}};

template <int W>
void ellipse_arcs(const Canvas& c, int x, int y) {
    reset(c, kBlack, W);
    for (const auto& a : kEllipseArcs) {
        XDrawArc(c.d, c.w, c.gc, x + 3, y + 4, 42, 18, a[0], a[1]);
        // Starts 1000 further on and sweeps the other way: the entry {0, 2000} becomes an arc from
        // 1000 down to -1000, across the zero angle.
        XDrawArc(c.d, c.w, c.gc, x + 12, y + 24, 16, 22, a[0] + 1000, -a[1]);
    }
}

template <int Mode>
void ellipse_fills(const Canvas& c, int x, int y) {
    reset(c, kGreen);
    XGCValues v;
    v.arc_mode = Mode;
    XChangeGC(c.d, c.gc, GCArcMode, &v);
    XFillArc(c.d, c.w, c.gc, x + 3, y + 3, 42, 16, 1500, 7000);
    XFillArc(c.d, c.w, c.gc, x + 3, y + 3, 42, 16, 13000, 4000);
    XFillArc(c.d, c.w, c.gc, x + 6, y + 22, 18, 24, 3000, -9000);
    // Ends at 26000, which is 2960 past a full turn, so the wedge crosses the zero angle. The fill
    // before it crosses zero clockwise, from 3000 to -6000.
    XFillArc(c.d, c.w, c.gc, x + 28, y + 22, 16, 24, 20000, 6000);
}

void named_gray(const Canvas& c, int x, int y) {
    XColor screen, exact;
    // Black stays in place if the name cannot be resolved, so a failed lookup is visible in the
    // cell.
    unsigned long pixel = 0x000000;
    if (XAllocNamedColor(c.d, MTXDefaultColormap(c.d, 0), "gray", &screen, &exact))
        pixel = screen.pixel;
    reset(c, pixel);
    XFillRectangle(c.d, c.w, c.gc, x + 8, y + 8, 32, 32);
}

// Order decides position: a new entry in the middle moves all later cells, so both builds need the
// same table. The grid has 96 slots, less the three kept for edge cells, which leaves 93 for the
// 86 entries here.
const Cell kCells[] = {
    {"fill_rect", fill_rect},
    {"rect_w0", outline_rect<0>},
    {"rect_w1", outline_rect<1>},
    {"rect_w2", outline_rect<2>},
    {"rect_w3", outline_rect<3>},
    {"lines_w0", lines<0>},
    {"lines_w1", lines<1>},
    {"lines_w2", lines<2>},
    {"lines_w3", lines<3>},
    {"polyline_w1", polyline<1>},
    {"polyline_w2", polyline<2>},
    {"polyline_relative", polyline_relative},
    {"dashed", dashed},
    {"circle_w0", circle<0>},
    {"circle_w1", circle<1>},
    {"circle_w2", circle<2>},
    {"disc", disc},
    {"arcs_r1_w0", quarter_arcs<1, 0>},
    {"arcs_r1_w1", quarter_arcs<1, 1>},
    {"arcs_r3_w0", quarter_arcs<3, 0>},
    {"arcs_r3_w1", quarter_arcs<3, 1>},
    {"arcs_r6_w0", quarter_arcs<6, 0>},
    {"arcs_r6_w1", quarter_arcs<6, 1>},
    {"arcs_r6_w2", quarter_arcs<6, 2>},
    {"arcs_r6_w3", quarter_arcs<6, 3>},
    {"arcs_r10_w1", quarter_arcs<10, 1>},
    {"arcs_r10_w3", quarter_arcs<10, 3>},
    {"pies_r1", quarter_pies<1, 0>},
    {"pies_r3", quarter_pies<3, 0>},
    {"pies_r6", quarter_pies<6, 0>},
    {"pies_r6_w3", quarter_pies<6, 3>},
    {"pies_r10", quarter_pies<10, 0>},
    {"rounded_w1", rounded_control<1>},
    {"rounded_w2", rounded_control<2>},
    {"tiny_arcs_w0", tiny_arcs<0>},
    {"tiny_arcs_w1", tiny_arcs<1>},
    {"tiny_pies", tiny_pies},
    {"chord", chord},
    {"pie_angles", pie_angles},
    {"polygon", polygon<0>},
    {"polygon_w3", polygon<3>},
    {"polygon_relative", polygon_relative},
    {"points", points},
    {"copies", copies},
    {"image_round_trip", image_round_trip},
    {"clip_rects", clip_rects},
    {"clip_mask", clip_mask},
    {"clear_inner", clear_inner},
    {"gx_copy", function<GXcopy>},
    {"gx_xor", function<GXxor>},
    {"gx_invert", function<GXinvert>},
    {"gx_clear", function<GXclear>},
    {"gx_set", function<GXset>},
    {"gx_noop", function<GXnoop>},
    {"gx_and", function<GXand>},
    {"named_gray", named_gray},
    {"fan_w0", fan<0, CapButt>},
    {"fan_w1", fan<1, CapButt>},
    {"fan_w2", fan<2, CapButt>},
    {"fan_w3", fan<3, CapButt>},
    {"fan_w5", fan<5, CapButt>},
    {"fan_w4_projecting", fan<4, CapProjecting>},
    {"fan_w4_round", fan<4, CapRound>},
    {"fan_w0_not_last", fan<0, CapNotLast>},
    {"ties_w0", ties},
    {"joins_miter_w5", joins<5, JoinMiter>},
    {"joins_round_w5", joins<5, JoinRound>},
    {"joins_bevel_w5", joins<5, JoinBevel>},
    {"joins_miter_w2", joins<2, JoinMiter>},
    {"dashes_w0", dashes<0, LineOnOffDash>},
    {"dashes_w1", dashes<1, LineOnOffDash>},
    {"dashes_w3", dashes<3, LineOnOffDash>},
    {"double_dashes_w0", dashes<0, LineDoubleDash>},
    {"double_dashes_w2", dashes<2, LineDoubleDash>},
    {"dashed_polyline_w0", dashed_polyline<0, CapButt>},
    {"dashed_polyline_w2", dashed_polyline<2, CapButt>},
    {"dashed_polyline_w3_round", dashed_polyline<3, CapRound>},
    {"dashed_rects_w0", dashed_rects<0>},
    {"dashed_rects_w2", dashed_rects<2>},
    {"xor_closed_w0", xor_closed<0>},
    {"xor_closed_w3", xor_closed<3>},
    {"ellipse_arcs_w0", ellipse_arcs<0>},
    {"ellipse_arcs_w1", ellipse_arcs<1>},
    {"ellipse_arcs_w3", ellipse_arcs<3>},
    {"ellipse_pies", ellipse_fills<ArcPieSlice>},
    {"ellipse_chords", ellipse_fills<ArcChord>},
};

// The cells that clear to an edge, at the slots that keep them inside.
const Cell kEdgeCells[] = {
    {"clear_to_right", clear_to_right},
    {"clear_to_bottom", clear_to_bottom},
    {"clear_to_corner", clear_to_corner},
};
// Column and row for the entry of kEdgeCells with the same index; the two tables must stay in
// step.
const int kEdgeSlots[3][2] = {{kColumns - 1, 0}, {0, kRows - 1}, {kColumns - 1, kRows - 1}};

// Used to keep the ordinary cells out of the reserved slots, whatever order they are placed in.
bool is_edge_slot(int column, int row) {
    for (const auto& s : kEdgeSlots)
        if (s[0] == column && s[1] == row) return true;
    return false;
}

// Blocks until the window is shown, discarding other events. It needs ExposureMask selected and
// the window mapped beforehand, or it would wait forever. Anything drawn earlier could be lost.
void wait_for_expose(Display* d) {
    XEvent ev;
    do XNextEvent(d, &ev);
    while (ev.type != Expose);
}

// The header goes between the magic number and the size, where PPM allows comments, so each of its
// lines must begin with # and end with a newline. False means that the file could not be opened or
// closed properly.
bool write_ppm(const char* path, XImage* image, const std::string& header) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%s%d %d\n255\n", header.c_str(), kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            // The casts keep the low byte of each shifted value, so bits above the 24 colour bits
            // are dropped.
            unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                    static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
    // Buffered bytes may be written only here, so a failure such as a full disk can first appear
    // in this result.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_cells OUTPUT.ppm\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "draw_cells: cannot open display\n");
        return 1;
    }
    int screen = MTXDefaultScreen(d);
    Window w =
        XCreateSimpleWindow(d, MTXRootWindow(d, screen), 0, 0, kWidth, kHeight, 0, kBlack, kWhite);
    // Selected before mapping, so that the first Expose event cannot be missed.
    XSelectInput(d, w, ExposureMask);
    XMapWindow(d, w);
    wait_for_expose(d);
    Canvas c = {d, w, XCreateGC(d, w, 0, nullptr)};

    std::string header;
    // Draws the cell and records its place together, so the header describes exactly what was
    // drawn, in drawing order.
    auto place = [&](const Cell& cell, int column, int row) {
        int x = column * kCell, y = row * kCell;
        cell.draw(c, x, y);
        char line[128];
        std::snprintf(line, sizeof line, "# cell %s %d %d %d %d\n", cell.name, x, y, kCell, kCell);
        header += line;
    };
    int slot = 0;
    for (const Cell& cell : kCells) {
        while (is_edge_slot(slot % kColumns, slot / kColumns)) ++slot;
        // Checked after the reserved slots are skipped, so a cell is never placed below the
        // window. Slot 11 is reserved, for instance, and the twelfth cell goes to slot 12, the
        // start of the second row.
        if (slot >= kColumns * kRows) {
            std::fprintf(stderr, "draw_cells: too many cells for the grid\n");
            return 1;
        }
        place(cell, slot % kColumns, slot / kColumns);
        ++slot;
    }
    for (int i = 0; i < 3; ++i) place(kEdgeCells[i], kEdgeSlots[i][0], kEdgeSlots[i][1]);
    // Sends the queued requests and waits until the server has handled them.
    XSync(d, False);

    // X requires the window to be viewable and the area to lie fully on the screen. All planes are
    // requested, in ZPixmap form, so that XGetPixel returns whole pixel values.
    XImage* image = XGetImage(d, w, 0, 0, kWidth, kHeight, ~0UL, ZPixmap);
    if (!image || !write_ppm(argv[1], image, header)) {
        std::fprintf(stderr, "draw_cells: cannot write %s\n", argv[1]);
        return 1;
    }
    XDestroyImage(image);
    XFreeGC(d, c.gc);
    XCloseDisplay(d);
    return 0;
}
