// SPDX-License-Identifier: MIT
// Drawing primitives and text with X's pixel conventions.
#include "tests/win/win_fixture.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// A white pixmap of the given size in an open session.
Pixmap canvas(Display* d, unsigned w, unsigned h) {
    Pixmap p = XCreatePixmap(d, 1, w, h, 32);
    fill_all(p, kWhite);
    return p;
}

// Set (non-white) pixels inside [x0, x1) x [y0, y1).
int inked(Pixmap p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += pixel_at(p, x, y) != kWhite;
    return n;
}

bool dark(Pixmap p, int x, int y) {
    uint32_t c = pixel_at(p, x, y);
    return ((c >> 16) & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && (c & 0xFF) < 128;
}

}  // namespace

TEST(rectangle_outline_covers_width_plus_one_and_fill_covers_width) {
    Session s;
    Pixmap p = canvas(s.d, 16, 10);
    CHECK_EQ(XDrawRectangle(s.d, p, nullptr, 0, 0, 10, 5), 1);
    for (int y = 0; y <= 5; ++y) {
        CHECK_EQ(pixel_at(p, 0, y), kBlack);
        CHECK_EQ(pixel_at(p, 10, y), kBlack);
    }
    for (int x = 0; x <= 10; ++x) {
        CHECK_EQ(pixel_at(p, x, 0), kBlack);
        CHECK_EQ(pixel_at(p, x, 5), kBlack);
    }
    CHECK_EQ(inked(p, 0, 0, 16, 10), 2 * 11 + 2 * 4);  // outline only, nothing past it

    Pixmap f = canvas(s.d, 16, 10);
    CHECK_EQ(XFillRectangle(s.d, f, nullptr, 0, 0, 10, 5), 1);
    CHECK_EQ(inked(f, 0, 0, 10, 5), 50);
    CHECK_EQ(inked(f, 0, 0, 16, 10), 50);
}

TEST(per_item_rectangles) {
    Session s;
    Pixmap p = canvas(s.d, 20, 10);
    XRectangle rects[2] = {{0, 0, 2, 2}, {10, 5, 3, 1}};
    CHECK_EQ(XFillRectangles(s.d, p, nullptr, rects, 2), 1);
    CHECK_EQ(inked(p, 0, 0, 20, 10), 4 + 3);
    Pixmap o = canvas(s.d, 20, 10);
    CHECK_EQ(XDrawRectangles(s.d, o, nullptr, rects, 2), 1);
    CHECK_EQ(inked(o, 0, 0, 20, 10), 8 + 8);                   // 3x3 ring and a 4x2 ring
    CHECK_EQ(XFillRectangles(s.d, 99, nullptr, rects, 2), 1);  // per item: 1 whatever happened
}

TEST(lines_include_their_end_point) {
    Session s;
    Pixmap p = canvas(s.d, 10, 4);
    CHECK_EQ(XDrawLine(s.d, p, nullptr, 0, 0, 5, 0), 1);
    CHECK_EQ(inked(p, 0, 0, 10, 4), 6);
    CHECK_EQ(inked(p, 0, 0, 6, 1), 6);

    XPoint one[1] = {{1, 1}};
    CHECK_EQ(XDrawLines(s.d, p, nullptr, one, 1, CoordModeOrigin), 0);
    XPoint two[2] = {{0, 2}, {4, 2}};
    CHECK_EQ(XDrawLines(s.d, p, nullptr, two, 2, CoordModeOrigin), 1);
    CHECK_EQ(inked(p, 0, 2, 10, 3), 5);
    // Relative points: (0,3) then +3 to the right.
    XPoint rel[2] = {{0, 3}, {3, 0}};
    CHECK_EQ(XDrawLines(s.d, p, nullptr, rel, 2, CoordModePrevious), 1);
    CHECK_EQ(inked(p, 0, 3, 10, 4), 4);
    CHECK_EQ(XDrawLine(s.d, 99, nullptr, 0, 0, 1, 1), 0);
}

// The pixels X sets for a line, worked out by hand on a 16 x 16 canvas:
// thin lines step as the server's Bresenham (a tie at half a pixel steps,
// so a line and its reverse may differ), wide ones fill the pixels whose
// centre lies inside the polygon of the line, left and top edges included.
TEST(lines_set_the_pixels_x_sets) {
    struct Pixel {
        int x, y;
    };
    struct Case {
        const char* what;
        int width, style, cap, join;
        const char* dashes;  // with offset, through XSetDashes; null: X's default
        int dash_offset;
        std::vector<XPoint> points;
        std::vector<Pixel> want;
    };
    const Case cases[] = {
        {"thin, ties step",
         0,
         LineSolid,
         CapButt,
         JoinMiter,
         nullptr,
         0,
         {{0, 0}, {6, 3}},
         {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}}},
        {"thin, reversed",
         0,
         LineSolid,
         CapButt,
         JoinMiter,
         nullptr,
         0,
         {{6, 3}, {0, 0}},
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}}},
        {"thin, y major",
         0,
         LineSolid,
         CapButt,
         JoinMiter,
         nullptr,
         0,
         {{1, 0}, {2, 4}},
         {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {"thin, no last point",
         0,
         LineSolid,
         CapNotLast,
         JoinMiter,
         nullptr,
         0,
         {{0, 0}, {4, 0}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"thin polyline, joint drawn once",
         0,
         LineSolid,
         CapButt,
         JoinMiter,
         nullptr,
         0,
         {{0, 0}, {2, 0}, {2, 2}},
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {"thin dashes 2 on 1 off",
         0,
         LineOnOffDash,
         CapButt,
         JoinMiter,
         "\2\1",
         0,
         {{0, 0}, {8, 0}},
         {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 0}}},
        {"thin dashes from offset 1",
         0,
         LineOnOffDash,
         CapButt,
         JoinMiter,
         "\2\1",
         1,
         {{0, 0}, {8, 0}},
         {{0, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}, {8, 0}}},
        {"dashes go on across a joint",
         0,
         LineOnOffDash,
         CapButt,
         JoinMiter,
         "\3\2",
         0,
         {{0, 0}, {3, 0}, {3, 4}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 2}, {3, 3}, {3, 4}}},
        {"width 2, butt",
         2,
         LineSolid,
         CapButt,
         JoinMiter,
         nullptr,
         0,
         {{1, 3}, {4, 3}},
         {{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}},
        {"width 2, projecting",
         2,
         LineSolid,
         CapProjecting,
         JoinMiter,
         nullptr,
         0,
         {{1, 3}, {3, 3}},
         {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}}},
        {"width 3, butt",
         3,
         LineSolid,
         CapButt,
         JoinMiter,
         nullptr,
         0,
         {{2, 4}, {4, 4}},
         {{2, 3}, {3, 3}, {2, 4}, {3, 4}, {2, 5}, {3, 5}}},
        {"width 1 dashes 2 on 2 off",
         1,
         LineOnOffDash,
         CapButt,
         JoinMiter,
         "\2\2",
         0,
         {{0, 1}, {7, 1}},
         {{0, 1}, {1, 1}, {4, 1}, {5, 1}}},
    };
    Session s;
    for (const Case& c : cases) {
        Pixmap p = canvas(s.d, 16, 16);
        GC gc = XCreateGC(s.d, 1, 0, nullptr);
        XSetLineAttributes(s.d, gc, static_cast<unsigned>(c.width), c.style, c.cap, c.join);
        if (c.dashes)
            XSetDashes(s.d, gc, c.dash_offset, c.dashes, static_cast<int>(std::strlen(c.dashes)));
        std::vector<XPoint> pts = c.points;
        CHECK_EQ(XDrawLines(s.d, p, gc, pts.data(), static_cast<int>(pts.size()), CoordModeOrigin),
                 1);
        std::vector<bool> want(16 * 16, false);
        for (const Pixel& px : c.want) want[static_cast<size_t>(px.y * 16 + px.x)] = true;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((pixel_at(p, x, y) == kBlack) != want[static_cast<size_t>(y * 16 + x)])
                    std::printf("  %s: pixel (%d, %d) %s\n", c.what, x, y,
                                want[static_cast<size_t>(y * 16 + x)] ? "missing" : "extra");
        CHECK_EQ(count_pixels(p, kBlack), static_cast<int>(c.want.size()));
        CHECK_EQ(inked(p, 0, 0, 16, 16), static_cast<int>(c.want.size()));
        XFreeGC(s.d, gc);
    }
}

// Lines reaching two billion pixels past the canvas: only their part on it is
// stepped, dashed or filled, in the phase the whole line gives it there.
TEST(far_lines_draw_their_part_on_the_canvas) {
    struct Case {
        const char* what;
        int width, style;
        int x1, y1, x2, y2;
        uint32_t row5;  // bit x: pixel (x, 5) set; nothing else is
    };
    const int kFar = 2000000000;
    const Case cases[] = {
        {"thin", 0, LineSolid, -kFar, 5, kFar, 5, 0xFFFF},
        {"thin, dashed", 0, LineOnOffDash, -kFar, 5, kFar, 5, 0x0F0F},
        {"width 1", 1, LineSolid, kFar, 5, -kFar, 5, 0xFFFF},
        {"width 1, dashed", 1, LineOnOffDash, -kFar, 5, kFar, 5, 0x0F0F},
        {"thin, steep", 0, LineSolid, 5, -kFar, 5, kFar, 0x0020},
    };
    Session s;
    for (const Case& c : cases) {
        Pixmap p = canvas(s.d, 16, 16);
        GC gc = XCreateGC(s.d, 1, 0, nullptr);
        XSetLineAttributes(s.d, gc, static_cast<unsigned>(c.width), c.style, CapButt, JoinMiter);
        CHECK_EQ(XDrawLine(s.d, p, gc, c.x1, c.y1, c.x2, c.y2), 1);
        uint32_t row5 = 0;
        for (int x = 0; x < 16; ++x) row5 |= (pixel_at(p, x, 5) == kBlack ? 1u : 0u) << x;
        if (row5 != c.row5) std::printf("  %s: row 5 is %#x\n", c.what, row5);
        CHECK_EQ(row5, c.row5);
        int vertical = c.x1 == c.x2 ? 15 : 0;  // the steep line's other rows
        CHECK_EQ(inked(p, 0, 0, 16, 16), __builtin_popcount(c.row5) + vertical);
        XFreeGC(s.d, gc);
    }
}

// A right-angled joint of width 4 at (10, 10): the miter fills the outer
// corner square, the bevel cuts its far pixel off, the round join's disc
// reaches it; every join covers the two arms alike.
TEST(joins_fill_the_corner_as_x_does) {
    struct Case {
        int join;
        bool far_corner;
    };
    const Case cases[] = {{JoinMiter, true}, {JoinBevel, false}, {JoinRound, true}};
    Session s;
    for (const Case& c : cases) {
        Pixmap p = canvas(s.d, 16, 16);
        GC gc = XCreateGC(s.d, 1, 0, nullptr);
        XSetLineAttributes(s.d, gc, 4, LineSolid, CapButt, c.join);
        XPoint pts[3] = {{2, 10}, {10, 10}, {10, 2}};
        CHECK_EQ(XDrawLines(s.d, p, gc, pts, 3, CoordModeOrigin), 1);
        CHECK_EQ(inked(p, 2, 8, 10, 12), 32);  // the first arm: rows 8 to 11
        CHECK_EQ(inked(p, 8, 2, 12, 10), 32);  // the second: columns 8 to 11
        CHECK(dark(p, 10, 11) && dark(p, 11, 10));
        CHECK_EQ(dark(p, 11, 11), c.far_corner);
        CHECK_EQ(inked(p, 0, 0, 16, 16), 60 + 3 + (c.far_corner ? 1 : 0));
        XFreeGC(s.d, gc);
    }
}

// LineDoubleDash: the off dashes in the background colour.
TEST(double_dashes_fill_the_gaps_with_the_background) {
    Session s;
    Pixmap p = canvas(s.d, 16, 4);
    GC gc = XCreateGC(s.d, 1, 0, nullptr);
    XSetBackground(s.d, gc, 0x00FF00);
    XSetLineAttributes(s.d, gc, 0, LineDoubleDash, CapButt, JoinMiter);
    XSetDashes(s.d, gc, 0, "\3\2", 2);
    CHECK_EQ(XDrawLine(s.d, p, gc, 0, 1, 9, 1), 1);
    const uint32_t want[10] = {kBlack, kBlack, kBlack, 0x00FF00, 0x00FF00,
                               kBlack, kBlack, kBlack, 0x00FF00, 0x00FF00};
    for (int x = 0; x < 10; ++x) CHECK_EQ(pixel_at(p, x, 1), want[x]);
    CHECK_EQ(inked(p, 0, 0, 16, 4), 10);
    CHECK_EQ(XSetDashes(s.d, gc, 0, "\3\0", 2), 0);  // a zero length is refused
    XFreeGC(s.d, gc);
}

TEST(points_absolute_and_relative) {
    Session s;
    Pixmap p = canvas(s.d, 16, 16);
    XPoint pts[3] = {{10, 10}, {1, 0}, {1, 0}};
    CHECK_EQ(XDrawPoints(s.d, p, nullptr, pts, 3, CoordModePrevious), 1);
    CHECK_EQ(inked(p, 0, 0, 16, 16), 3);
    for (int x = 10; x <= 12; ++x) CHECK_EQ(pixel_at(p, x, 10), kBlack);
    Pixmap q = canvas(s.d, 16, 16);
    CHECK_EQ(XDrawPoints(s.d, q, nullptr, pts, 3, CoordModeOrigin), 1);
    CHECK_EQ(pixel_at(q, 1, 0), kBlack);
    CHECK_EQ(inked(q, 0, 0, 16, 16), 2);  // (1,0) twice
    CHECK_EQ(XDrawPoint(s.d, q, nullptr, 15, 15), 1);
    CHECK_EQ(pixel_at(q, 15, 15), kBlack);
}

TEST(polygon_needs_three_points) {
    Session s;
    Pixmap p = canvas(s.d, 12, 12);
    XPoint two[2] = {{0, 0}, {10, 0}};
    CHECK_EQ(XFillPolygon(s.d, p, nullptr, two, 2, Convex, CoordModeOrigin), 0);
    CHECK_EQ(inked(p, 0, 0, 12, 12), 0);
    XPoint square[4] = {{2, 2}, {6, 0}, {0, 6}, {-6, 0}};
    CHECK_EQ(XFillPolygon(s.d, p, nullptr, square, 4, Convex, CoordModePrevious), 1);
    CHECK(dark(p, 5, 5));
    CHECK_EQ(inked(p, 0, 0, 2, 12), 0);
    CHECK_EQ(inked(p, 9, 0, 12, 12), 0);
}

TEST(full_circles_for_both_signs) {
    Session s;
    for (int sweep : {23040, -23040, 30000}) {
        Pixmap p = canvas(s.d, 24, 24);
        CHECK_EQ(XDrawArc(s.d, p, nullptr, 2, 2, 20, 20, 1000, sweep), 1);
        CHECK(dark(p, 12, 2));                  // top
        CHECK(dark(p, 12, 22));                 // bottom: bounds are width + 1
        CHECK(dark(p, 2, 12));                  // left
        CHECK(dark(p, 22, 12));                 // right
        CHECK_EQ(pixel_at(p, 12, 12), kWhite);  // an outline only
    }
}

TEST(quarter_arcs_go_the_x_way) {
    struct Case {
        int angle1, angle2;
        int quadrant;  // 0 upper right, 1 upper left, 2 lower left, 3 lower right
    };
    const Case cases[] = {
        {0, 5760, 0},     // three to twelve o'clock
        {0, -5760, 3},    // three to six o'clock
        {5760, 5760, 1},  // twelve to nine o'clock
        {11520, 5760, 2},
    };
    Session s;
    for (const Case& c : cases) {
        Pixmap p = canvas(s.d, 42, 42);
        XDrawArc(s.d, p, nullptr, 0, 0, 40, 40, c.angle1, c.angle2);
        // Quadrants without the centre lines, which the arc ends touch.
        int counts[4] = {inked(p, 22, 0, 42, 19), inked(p, 0, 0, 19, 19), inked(p, 0, 22, 19, 42),
                         inked(p, 22, 22, 42, 42)};
        for (int q = 0; q < 4; ++q) {
            if (q == c.quadrant)
                CHECK(counts[q] > 15);
            else
                CHECK_EQ(counts[q], 0);
        }
    }
}

TEST(chord_and_pie_by_arc_mode) {
    Session s;
    GC gc = XCreateGC(s.d, 1, 0, nullptr);
    Pixmap pie = canvas(s.d, 42, 42);
    CHECK_EQ(XFillArc(s.d, pie, gc, 0, 0, 40, 40, 0, 5760), 1);
    XGCValues v;
    v.arc_mode = ArcChord;
    XChangeGC(s.d, gc, GCArcMode, &v);
    Pixmap chord = canvas(s.d, 42, 42);
    XFillArc(s.d, chord, gc, 0, 0, 40, 40, 0, 5760);
    // (22, 14) lies in the slice near the centre, inside the pie but below the chord.
    CHECK(dark(pie, 22, 14));
    CHECK(!dark(chord, 22, 14));
    // (34, 8) lies between the chord and the arc: in both.
    CHECK(dark(pie, 34, 8));
    CHECK(dark(chord, 34, 8));
    CHECK_EQ(inked(pie, 0, 22, 42, 42), 0);
    CHECK(inked(chord, 0, 0, 42, 42) < inked(pie, 0, 0, 42, 42));
    Pixmap full = canvas(s.d, 42, 42);
    XFillArc(s.d, full, gc, 0, 0, 40, 40, 0, -23040);
    CHECK(dark(full, 20, 20));
    CHECK(dark(full, 20, 35));
}

TEST(tiny_arcs_draw_one_pixel_and_never_an_ellipse) {
    // Sweeps of 1/64 to 1 degree: a thin arc shows the curve pixels nearest
    // its two ends, one or two (X draws up to two, on the axes one); a wide
    // one covers only what its band holds.
    Session s;
    GC thin = XCreateGC(s.d, 1, 0, nullptr);
    XSetLineAttributes(s.d, thin, 0, LineSolid, CapButt, JoinMiter);
    for (int angle1 : {0, 2880, 5760, 11520, 17280, 20000})
        for (int angle2 : {1, -1, 64, -64}) {
            Pixmap p = canvas(s.d, 42, 42);
            CHECK_EQ(XDrawArc(s.d, p, thin, 0, 0, 40, 40, angle1, angle2), 1);
            int n = inked(p, 0, 0, 42, 42);
            CHECK(n >= 1 && n <= 2);
            if (angle1 % 5760 == 0) CHECK_EQ(n, 1);
            Pixmap wide = canvas(s.d, 42, 42);
            CHECK_EQ(XDrawArc(s.d, wide, nullptr, 0, 0, 40, 40, angle1, angle2), 1);
            CHECK(inked(wide, 0, 0, 42, 42) < 3);
        }
    Pixmap p = canvas(s.d, 42, 42);
    XDrawArc(s.d, p, thin, 0, 0, 30, 30, 0, 1);
    CHECK_EQ(pixel_at(p, 30, 15), kBlack);  // the three o'clock pixel
}

TEST(radius_one_quarters_as_x_draws_them) {
    // The top-right quarter of the 2 x 2 box around (6, 6), at width 1.
    Session s;
    GC gc = XCreateGC(s.d, 1, 0, nullptr);
    XSetLineAttributes(s.d, gc, 1, LineSolid, CapButt, JoinMiter);
    Pixmap arc = canvas(s.d, 12, 12);
    CHECK_EQ(XDrawArc(s.d, arc, gc, 5, 5, 2, 2, 0, 5760), 1);
    CHECK_EQ(inked(arc, 0, 0, 12, 12), 2);
    CHECK_EQ(pixel_at(arc, 6, 5), kBlack);
    CHECK_EQ(pixel_at(arc, 7, 5), kBlack);
    Pixmap pie = canvas(s.d, 12, 12);
    CHECK_EQ(XFillArc(s.d, pie, nullptr, 5, 5, 2, 2, 0, 5760), 1);
    CHECK_EQ(inked(pie, 0, 0, 12, 12), 1);
    CHECK_EQ(pixel_at(pie, 6, 5), kBlack);
}

TEST(fills_do_not_grow_with_the_line_width) {
    Session s;
    GC gc = XCreateGC(s.d, 1, 0, nullptr);
    XSetLineAttributes(s.d, gc, 5, LineSolid, CapButt, JoinMiter);
    Pixmap pie = canvas(s.d, 30, 30);
    XFillArc(s.d, pie, gc, 5, 5, 12, 12, 0, 23040);
    CHECK_EQ(inked(pie, 0, 0, 30, 30), inked(pie, 5, 5, 17, 17));
    Pixmap poly = canvas(s.d, 30, 30);
    XPoint square[4] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    XFillPolygon(s.d, poly, gc, square, 4, Convex, CoordModeOrigin);
    CHECK_EQ(inked(poly, 0, 0, 30, 30), 100);  // columns and rows 5 to 14
    CHECK_EQ(inked(poly, 5, 5, 15, 15), 100);
}

TEST(fill_rectangle_honours_the_function) {
    Session s;
    GC gc = gc_with(s.d, 0x00FF00);
    XSetFunction(s.d, gc, GXxor);
    Pixmap p = XCreatePixmap(s.d, 1, 8, 8, 32);
    fill_all(p, 0xFF00FF);
    XFillRectangle(s.d, p, gc, 0, 0, 4, 8);
    CHECK_EQ(pixel_at(p, 3, 3), 0xFFFFFFu);
    CHECK_EQ(pixel_at(p, 4, 3), 0xFF00FFu);
    XSetFunction(s.d, gc, GXinvert);
    XFillRectangle(s.d, p, gc, 0, 0, 8, 1);
    CHECK_EQ(pixel_at(p, 0, 0), 0x000000u);
    CHECK_EQ(pixel_at(p, 7, 0), 0x00FF00u);
}

TEST(text_sits_on_its_baseline_and_image_string_keeps_the_background) {
    Session s;
    XFontStruct* font = XLoadQueryFont(s.d, "-misc-fixed-medium-r-normal--20-*");
    GC gc = XCreateGC(s.d, 1, 0, nullptr);
    XSetFont(s.d, gc, font->fid);
    Pixmap p = canvas(s.d, 60, 30);
    CHECK_EQ(XDrawString(s.d, p, gc, 2, 20, "HH", 2), 1);
    int bottom = -1, top = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (dark(p, x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
    CHECK_EQ(bottom, 19);  // H stands on row 20's top edge: its last row is 19
    CHECK(top >= 20 - font->ascent);

    Pixmap image = canvas(s.d, 60, 30);
    fill_all(p, 0xFF0000);
    fill_all(image, 0xFF0000);
    XDrawString(s.d, p, gc, 2, 20, "HH", 2);
    CHECK_EQ(XDrawImageString(s.d, image, gc, 2, 20, "HH", 2), 1);
    CHECK(std::memcmp(record(p)->bits, record(image)->bits, 60 * 30 * 4) == 0);
    CHECK_EQ(pixel_at(image, 2, 21), 0xFF0000u);  // below the baseline, in the cell

    Pixmap empty = canvas(s.d, 60, 30);
    CHECK_EQ(XDrawString(s.d, empty, gc, 2, 20, "HH", 0), 1);
    CHECK_EQ(XDrawString(s.d, empty, gc, 2, 20, "\0HH", 3), 1);  // NUL ends the text
    CHECK_EQ(inked(empty, 0, 0, 60, 30), 0);
    CHECK_EQ(XDrawString(s.d, empty, gc, 2, 20, nullptr, 3), 0);
}

TEST(text_width_measures_characters_not_bytes) {
    Session s;
    XFontStruct* font = XLoadQueryFont(s.d, "helvetica");
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, g_fonts[font->fid].hfont);
    SIZE one;
    GetTextExtentPoint32W(hdc, L"\x00E4", 1, &one);
    SIZE word;
    GetTextExtentPoint32W(hdc, L"Queue", 5, &word);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    CHECK(one.cx > 0);
    CHECK_EQ(XTextWidth(font, "\xC3\xA4", 2), one.cx);
    CHECK_EQ(XTextWidth(font, "Queue depth", 5), word.cx);
    CHECK_EQ(XTextWidth(font, "abc", 0), 0);
    CHECK_EQ(XTextWidth(font, nullptr, 3), 0);
    CHECK_EQ(XTextWidth(nullptr, "abc", 3), 0);
    XFontStruct unknown = *font;
    unknown.fid = 424242;
    unknown.max_bounds.width = 7;
    CHECK_EQ(XTextWidth(&unknown, "abc", 3), 21);
}

TEST(drawing_needs_a_buffer_and_a_gc) {
    Session s;
    Pixmap p = canvas(s.d, 8, 8);
    XFreeGC(s.d, MTXDefaultGC(s.d, 0));
    CHECK_EQ(XDrawPoint(s.d, p, nullptr, 1, 1), 0);
    CHECK_EQ(XDrawArc(s.d, p, nullptr, 0, 0, 4, 4, 0, 23040), 0);
    CHECK_EQ(XDrawString(s.d, p, nullptr, 0, 5, "x", 1), 0);
    GC gc = XCreateGC(s.d, 1, 0, nullptr);
    XFreePixmap(s.d, p);
    CHECK_EQ(XDrawRectangle(s.d, p, gc, 0, 0, 2, 2), 0);
    CHECK_EQ(XFillArc(s.d, p, gc, 0, 0, 4, 4, 0, 23040), 0);
}
