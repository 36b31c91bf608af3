// SPDX-License-Identifier: MIT
// Display, screen functions, resource ids and top-level windows.
#include "tests/win/win_fixture.h"

#include <atomic>
#include <thread>
#include <vector>

// Drives an Xlib-style layer over Win32 and compares its two sides: the drawable record with its
// pixel buffer, reached by id through record() and pixel_at(), and the system window behind the
// record's hwnd. Calls go in through the X functions, and the results are read back both through X
// queries and directly from Windows. The display and the drawable table are process-wide, so a
// test that counts ids depends on earlier ones having closed their display. This first test goes
// furthest, since it expects no display at all on entry and lets a window creation with a null
// display open one.
TEST(window_created_without_display_opens_it) {
    CHECK(g_display == nullptr);
    Window w = XCreateSimpleWindow(nullptr, 1, 10, 10, 300, 200, 1, 0, 0xFFFFFF);
    CHECK_EQ(w, 2u);
    CHECK(g_display != nullptr);
    XCloseDisplay(g_display);
    CHECK(g_display == nullptr);
}

// Ids are positions in the drawable table: the root takes 1, the window 2, the pixmap 3. Freeing
// the pixmap and destroying the window leaves both slots occupied, so the next pixmap gets 4.
// Closing the display drops the table, so the first window after reopening is 2 again.
TEST(ids_follow_positions_never_reused_and_restart_after_close) {
    Display* d = XOpenDisplay(nullptr);
    CHECK_EQ(MTXRootWindow(d, 0), 1u);
    CHECK(record(1)->is_root);
    Window w = XCreateSimpleWindow(d, 1, 0, 0, 300, 200, 1, 0, 0xFFFFFF);
    CHECK_EQ(w, 2u);
    Pixmap p = XCreatePixmap(d, w, 8, 8, 32);
    CHECK_EQ(p, 3u);
    CHECK_EQ(XFreePixmap(d, p), 1);
    CHECK_EQ(XDestroyWindow(d, w), 1);
    // The destroyed window still serves as the drawable argument here, so creating a pixmap must
    // not depend on its system window.
    CHECK_EQ(XCreatePixmap(d, w, 8, 8, 32), 4u);  // freed slots stay taken
    Atom atom = XInternAtom(d, "QLEVEL_SURVIVES_CLOSE", False);
    XCloseDisplay(d);

    d = XOpenDisplay(nullptr);
    CHECK_EQ(g_drawables.size(), 1u);
    CHECK(record(1)->is_root);
    CHECK_EQ(XCreateSimpleWindow(d, 1, 0, 0, 300, 200, 1, 0, 0), 2u);
    // With only_if_exists set to True the lookup can't create the atom, so an equal value proves
    // the name outlived XCloseDisplay.
    CHECK_EQ(XInternAtom(d, "QLEVEL_SURVIVES_CLOSE", True), atom);
    XCloseDisplay(d);
}

TEST(open_twice_gives_the_same_display_and_one_root) {
    Session s;
    CHECK(XOpenDisplay(nullptr) == s.d);
    // A second open that built its own root would make this 2 and shift the id of each drawable
    // created afterwards.
    CHECK_EQ(g_drawables.size(), 1u);
    CHECK(MTXDefaultGC(s.d, 0) != nullptr);
}

TEST(screen_functions_and_visual) {
    Session s;
    CHECK_EQ(MTXDefaultScreen(s.d), 0);
    CHECK_EQ(MTXBlackPixel(s.d, 0), 0x000000u);
    CHECK_EQ(MTXWhitePixel(s.d, 0), 0xFFFFFFu);
    CHECK_EQ(MTXDefaultDepth(s.d, 0), 32);
    CHECK_EQ(MTXDefaultColormap(s.d, 0), 1u);
    CHECK_EQ(MTXDisplayWidth(s.d, 0), GetSystemMetrics(SM_CXSCREEN));
    CHECK_EQ(MTXDisplayHeight(s.d, 0), GetSystemMetrics(SM_CYSCREEN));
    CHECK(MTXDefaultGC(nullptr, 0) == nullptr);
    Visual* v = MTXDefaultVisual(s.d, 0);
    // The visual shares the display's address. The types are unrelated, hence the comparison as
    // void pointers; the layout must let the Visual fields below be read from that same address.
    CHECK(static_cast<void*>(v) == static_cast<void*>(s.d));
    CHECK_EQ(v->visualid, 33u);
    CHECK_EQ(v->c_class, TrueColor);
    CHECK_EQ(v->red_mask, 0xFF0000u);
    CHECK_EQ(v->green_mask, 0x00FF00u);
    CHECK_EQ(v->blue_mask, 0x0000FFu);
    CHECK_EQ(v->bits_per_rgb, 8);
    CHECK_EQ(v->map_entries, 256);
    // The root's buffer covers the screen and starts out as zeros.
    CHECK_EQ(record(1)->width, GetSystemMetrics(SM_CXSCREEN));
    CHECK_EQ(pixel_at(1, 0, 0), 0u);
    CHECK_EQ(XNextRequest(nullptr), 0u);
    // A single XFlush lies between the two reads, yet the number moves by 2, so a change in what
    // advances the counter shows up here.
    unsigned long before = XNextRequest(s.d);
    XFlush(s.d);
    CHECK_EQ(XNextRequest(s.d), before + 2);
}

TEST(new_window_has_background_and_class) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 20, 20, 300, 200, 1, 0, 0x123456);
    DrawableImpl* r = record(w);
    CHECK(r->is_window && !r->mapped && r->hwnd != nullptr);
    // All 60000 pixels must have the background colour before the window is mapped or cleared, so
    // creation itself fills the buffer.
    CHECK_EQ(count_pixels(w, 0x123456), 300 * 200);
    wchar_t cls[64] = {0};
    GetClassNameW(r->hwnd, cls, 64);
    CHECK(std::wcscmp(cls, L"MothXWin32") == 0);
    // The system window carries its X id in the user data, which is the way back from an HWND to
    // its record.
    CHECK_EQ(static_cast<unsigned long>(GetWindowLongPtrW(r->hwnd, GWLP_USERDATA)), w);
    CHECK(!IsWindowVisible(r->hwnd));
    // The two bytes C3 A4 must arrive as the one character U+00E4. A byte-by-byte conversion would
    // give two characters and a longer title.
    XStoreName(s.d, w, "qlevel - kitbag \xC3\xA4");  // UTF-8 a-umlaut
    wchar_t title[64] = {0};
    GetWindowTextW(r->hwnd, title, 64);
    CHECK(std::wcscmp(title, L"qlevel - kitbag \x00E4") == 0);
    CHECK_EQ(XMapWindow(s.d, w), 1);
    CHECK(IsWindowVisible(r->hwnd));
    CHECK_EQ(XUnmapWindow(s.d, w), 1);
    CHECK(!IsWindowVisible(r->hwnd));
}

namespace {

// The ARGB pixels of an icon's colour bitmap, top row first.
std::vector<uint32_t> icon_pixels(HICON icon, int* width) {
    ICONINFO info = {};
    std::vector<uint32_t> pixels;
    *width = 0;
    // A null icon or a failed query gives an empty vector and a width of 0, so callers test the
    // size before they index.
    if (!icon || !GetIconInfo(icon, &info)) return pixels;
    BITMAP bm = {};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks GetDIBits for top-down rows. With a positive one the bottom row would
    // come first and pixels[0] would no longer be the top left pixel.
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // At 32 bits per pixel rows need no padding, so width times height elements hold the whole
    // image.
    pixels.resize(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, bm.bmHeight, pixels.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // GetIconInfo creates new bitmaps for the colour and the mask and leaves them to the caller,
    // so both are deleted here, though the mask is never read.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    *width = bm.bmWidth;
    return pixels;
}

// WM_GETICON returns the window's own handle, not a copy. Callers may read or compare it but must
// not destroy it.
HICON window_icon(HWND hwnd, WPARAM which) {
    return reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, which, 0));
}

}  // namespace

TEST(net_wm_name_and_icon_reach_the_system_window) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 100, 80, 1, 0, 0);
    DrawableImpl* r = record(w);
    const Atom cardinal = XInternAtom(s.d, "CARDINAL", False);
    const Atom icon_atom = XInternAtom(s.d, "_NET_WM_ICON", False);

    const char name[] = "qlevel \xC3\xA4";
    // Format 8 counts bytes: "qlevel " has 7 and the a-umlaut 2, which makes 9. The terminating
    // zero isn't part of the property, so the title must not rely on finding one.
    CHECK_EQ(XChangeProperty(s.d, w, XInternAtom(s.d, "_NET_WM_NAME", False),
                             XInternAtom(s.d, "UTF8_STRING", False), 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(name), 9),
             1);
    wchar_t title[32] = {0};
    GetWindowTextW(r->hwnd, title, 32);
    CHECK(std::wcscmp(title, L"qlevel \x00E4") == 0);

    // A 2x2 and a 1x1 image, in that order: the big icon is the 2x2 one.
    static const unsigned long icons[] = {2,          2, 0xFF112233, 0x80445566, 0x00000000,
                                          0xFFFFFFFF, 1, 1,          0xFF0000FF};
    // Format 32 data is passed as an array of unsigned long. The 9 items are a width, a height and
    // 4 pixels for the first image, then a width, a height and 1 pixel for the second.
    CHECK_EQ(XChangeProperty(s.d, w, icon_atom, cardinal, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(icons), 9),
             1);
    int width = 0;
    std::vector<uint32_t> big = icon_pixels(window_icon(r->hwnd, ICON_BIG), &width);
    CHECK_EQ(width, 2);
    CHECK(big.size() == 4 && big[0] == 0xFF112233u && big[3] == 0xFFFFFFFFu);
    std::vector<uint32_t> small = icon_pixels(window_icon(r->hwnd, ICON_SMALL), &width);
    CHECK_EQ(width, 1);
    CHECK(small.size() == 1 && small[0] == 0xFF0000FFu);

    // A list that claims more pixels than it has changes nothing.
    HICON before = window_icon(r->hwnd, ICON_BIG);
    static const unsigned long short_list[] = {4, 4, 0xFF000000};
    // The header announces 4 x 4, so 16 pixels, but one follows. The item count has to be checked
    // against the header before pixels are read; the call still answers 1 and the old icon handle
    // stays in place.
    CHECK_EQ(XChangeProperty(s.d, w, icon_atom, cardinal, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(short_list), 3),
             1);
    CHECK(window_icon(r->hwnd, ICON_BIG) == before);

    // Properties without a Windows counterpart, and pixmaps, are accepted and dropped.
    XClassHint hint = {const_cast<char*>("qlevel"), const_cast<char*>("Qlevel")};
    CHECK_EQ(XSetClassHint(s.d, w, &hint), 1);
    Pixmap p = XCreatePixmap(s.d, w, 8, 8, 32);
    // The list is the valid one from above, but a pixmap has no system window to give an icon to.
    // The answer is 1 all the same.
    CHECK_EQ(XChangeProperty(s.d, p, icon_atom, cardinal, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(icons), 9),
             1);
    wchar_t cls[64] = {0};
    GetClassNameW(r->hwnd, cls, 64);
    CHECK(std::wcscmp(cls, L"MothXWin32") == 0);
}

TEST(calls_needing_a_system_window_refuse_pixmaps_and_root) {
    Session s;
    Pixmap p = XCreatePixmap(s.d, 1, 8, 8, 32);
    // Four kinds of id have to be refused: a pixmap, the root (1), the null id (0) and one beyond
    // the table (99).
    CHECK_EQ(XMapWindow(s.d, p), 0);
    CHECK_EQ(XMapWindow(s.d, 1), 0);
    CHECK_EQ(XUnmapWindow(s.d, p), 0);
    CHECK_EQ(XResizeWindow(s.d, p, 20, 20), 0);
    CHECK_EQ(XMapWindow(s.d, 0), 0);
    CHECK_EQ(XMapWindow(s.d, 99), 0);
    // Calls that answer 1 in every case.
    CHECK_EQ(XRaiseWindow(s.d, p), 1);
    CHECK_EQ(XStoreName(s.d, 99, "x"), 1);
    CHECK_EQ(XMoveWindow(s.d, 99, 0, 0), 1);
    CHECK_EQ(XSelectInput(s.d, 99, ExposureMask), 1);
}

TEST(free_pixmap_refuses_windows_and_root) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 300, 200, 1, 0, 0xFFFFFF);
    Pixmap p = XCreatePixmap(s.d, w, 8, 8, 32);
    // A wrong id must be turned down before anything is released; the buffers of the window and
    // the root are checked below for that reason.
    CHECK_EQ(XFreePixmap(s.d, w), 0);
    CHECK_EQ(XFreePixmap(s.d, 1), 0);
    CHECK_EQ(XFreePixmap(s.d, 99), 0);
    CHECK(record(w)->bits != nullptr);
    CHECK(record(1)->bits != nullptr);
    CHECK_EQ(XFreePixmap(s.d, p), 1);
    // The record outlives the pixmap because later ids depend on its slot. A null buffer and a
    // width of 0 mark it as freed, and the fill, image and clear calls below must all fail on it.
    CHECK(record(p) != nullptr && record(p)->bits == nullptr && record(p)->width == 0);
    CHECK_EQ(XFillRectangle(s.d, p, nullptr, 0, 0, 4, 4), 0);
    CHECK(XGetImage(s.d, p, 0, 0, 4, 4, AllPlanes, ZPixmap) == nullptr);
    CHECK_EQ(XClearArea(s.d, p, 0, 0, 4, 4, False), 0);
}

TEST(destroyed_window_keeps_its_buffer) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 300, 200, 1, 0, 0xFFFFFF);
    XMapWindow(s.d, w);
    // The handle is saved first because destroying the window clears the one in the record.
    HWND hwnd = record(w)->hwnd;
    CHECK_EQ(XDestroyWindow(s.d, w), 1);
    CHECK(!IsWindow(hwnd));
    // Only the system side is gone. The record keeps its buffer, so drawing and attribute queries
    // go on working by id while mapping fails.
    CHECK(record(w)->hwnd == nullptr && !record(w)->mapped);
    GC gc = gc_with(s.d, 0xFF0000);
    CHECK_EQ(XFillRectangle(s.d, w, gc, 0, 0, 10, 10), 1);
    CHECK_EQ(pixel_at(w, 5, 5), 0xFF0000u);
    CHECK_EQ(XFlush(s.d), 0);  // skips the window without a system window
    CHECK_EQ(XMapWindow(s.d, w), 0);
    XWindowAttributes a;
    CHECK_EQ(XGetWindowAttributes(s.d, w, &a), 1);
    CHECK_EQ(a.map_state, IsUnmapped);
    CHECK_EQ(XDestroyWindow(s.d, 99), 0);
}

TEST(geometry_and_attributes) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 30, 40, 320, 240, 1, 0, 0xFFFFFF);
    Pixmap p = XCreatePixmap(s.d, w, 16, 8, 1);
    // Each output pointer may be null, and the call still succeeds.
    CHECK_EQ(XGetGeometry(s.d, w, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
             1);
    Window root = 0;
    int x = -1, y = -1;
    // The starting values differ from the expected ones, for example a border of 9 where 0 is
    // wanted, so an output that is never written fails its check.
    unsigned width = 0, height = 0, border = 9, depth = 0;
    CHECK_EQ(XGetGeometry(s.d, p, &root, &x, &y, &width, &height, &border, &depth), 1);
    CHECK_EQ(root, 1u);
    CHECK_EQ(x, 0);
    CHECK_EQ(y, 0);
    CHECK_EQ(width, 16u);
    CHECK_EQ(height, 8u);
    CHECK_EQ(border, 0u);
    CHECK_EQ(depth, 1u);
    CHECK_EQ(XGetGeometry(s.d, 0, &root, &x, &y, &width, &height, &border, &depth), 0);
    CHECK_EQ(XGetGeometry(s.d, 99, &root, &x, &y, &width, &height, &border, &depth), 0);

    XSelectInput(s.d, w, ExposureMask | KeyPressMask);
    XWindowAttributes a;
    // The fill pattern makes unwritten fields visible. Without it a border width of 0 or a null
    // screen could be left over from zeroed memory.
    std::memset(&a, 0x55, sizeof a);
    CHECK_EQ(XGetWindowAttributes(s.d, w, &a), 1);
    CHECK_EQ(a.width, 320);
    CHECK_EQ(a.height, 240);
    CHECK_EQ(a.depth, 32);
    CHECK(a.visual == MTXDefaultVisual(s.d, 0));
    CHECK_EQ(a.root, 1u);
    CHECK_EQ(a.colormap, 1u);
    CHECK_EQ(a.map_state, IsUnmapped);
    CHECK_EQ(a.your_event_mask, ExposureMask | KeyPressMask);
    CHECK_EQ(a.all_event_masks, ExposureMask | KeyPressMask);
    CHECK_EQ(a.border_width, 0);
    CHECK(a.screen == nullptr);
    RECT outer;
    GetWindowRect(record(w)->hwnd, &outer);
    // The position is that of the outer window, frame included, not the origin of the client area.
    CHECK_EQ(a.x, outer.left);
    CHECK_EQ(a.y, outer.top);
    XMapWindow(s.d, w);
    XGetWindowAttributes(s.d, w, &a);
    CHECK_EQ(a.map_state, IsViewable);
    CHECK_EQ(XGetWindowAttributes(s.d, w, nullptr), 0);
    CHECK_EQ(XGetWindowAttributes(s.d, 99, &a), 0);
}

TEST(clear_area_clips_to_the_buffer_and_exposes_the_area) {
    // A width or height of 0 reaches the right or bottom edge, as in Xlib;
    // the Expose carries the area so resolved, unclipped.
    struct Case {
        int x, y;
        unsigned w, h;
        int left, top, right, bottom;  // cleared columns and rows, end exclusive
        int expose_w, expose_h;
    };
    // The buffer is 20 x 10. In the first case x runs from -10 up to 10, so columns 0 to 9 are
    // cleared while the Expose still says width 20. With x = -4 and width 0 the width becomes 20 -
    // (-4) = 24. With x = 25 it would be -5, which has to end up as 0.
    const Case cases[] = {
        {-10, 2, 20, 3, 0, 2, 10, 5, 20, 3},
        {0, 0, 0, 10, 0, 0, 20, 10, 20, 10},  // width 0: to the right edge
        {5, 5, 3, 0, 5, 5, 8, 10, 3, 5},      // height 0: to the bottom edge
        {12, 7, 0, 0, 12, 7, 20, 10, 8, 3},   // both: to the corner
        {-4, 0, 0, 2, 0, 0, 20, 2, 24, 2},
        {25, 0, 0, 2, 0, 0, 0, 0, 0, 2},  // right of the window: nothing
        {15, 8, 100, 100, 15, 8, 20, 10, 100, 100},
        {-5, -5, 3, 3, 0, 0, 0, 0, 3, 3},
    };
    Session s;
    const uint32_t bg = 0x00FF00, red = 0xFF0000;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 20, 10, 1, 0, bg);
    for (const Case& c : cases) {
        // Each case starts from a red buffer, so pixels cleared by the case before can't hide a
        // missed clear.
        fill_all(w, red);
        CHECK_EQ(XClearArea(s.d, w, c.x, c.y, c.w, c.h, True), 1);
        int wrong = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                bool cleared = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                wrong += pixel_at(w, x, y) != (cleared ? bg : red);
            }
        CHECK_EQ(wrong, 0);
        XEvent ev;
        // XCheckTypedEvent takes the event off the queue, which leaves it empty for the next case
        // and for the XPending check at the end. No XSelectInput precedes this, so the Expose
        // comes without its mask being selected.
        CHECK(XCheckTypedEvent(s.d, Expose, &ev));
        CHECK_EQ(ev.xexpose.window, w);
        CHECK_EQ(ev.xexpose.x, c.x);
        CHECK_EQ(ev.xexpose.y, c.y);
        CHECK_EQ(ev.xexpose.width, c.expose_w);
        CHECK_EQ(ev.xexpose.height, c.expose_h);
        CHECK_EQ(ev.xexpose.count, 0);
        CHECK(ev.xexpose.display == s.d);
    }
    CHECK_EQ(XClearArea(s.d, w, 0, 0, 5, 5, False), 1);
    CHECK_EQ(XPending(s.d), 0);
    CHECK_EQ(XClearArea(s.d, 99, 0, 0, 5, 5, True), 0);
}

TEST(clear_window_uses_the_current_background_without_events) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 30, 20, 1, 0, 0xFFFFFF);
    GC gc = gc_with(s.d, 0x0000FF);
    XFillRectangle(s.d, w, gc, 0, 0, 30, 20);
    // Setting the background stores the colour for later clears and touches no pixel; XClearWindow
    // then paints with it.
    CHECK_EQ(XSetWindowBackground(s.d, w, 0x445566), 1);
    CHECK_EQ(count_pixels(w, 0x0000FF), 30 * 20);  // nothing repainted yet
    CHECK_EQ(XClearWindow(s.d, w), 1);
    CHECK_EQ(count_pixels(w, 0x445566), 30 * 20);
    CHECK_EQ(XPending(s.d), 0);
}

TEST(resize_keeps_top_left_and_fills_new_area_with_background) {
    Session s;
    const uint32_t bg = 0x0A0B0C;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 300, 150, 1, 0, bg);
    // The pointer is used again after the resize, so the record has to be updated in place.
    DrawableImpl* r = record(w);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x) r->bits[y * 300 + x] = (x << 8) | y;
    CHECK_EQ(XResizeWindow(s.d, w, 260, 180), 1);
    CHECK_EQ(r->width, 260);
    CHECK_EQ(r->height, 180);
    int wrong = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 260; ++x) {
            // The narrower width changes the row length from 300 to 260. Copying the buffer as one
            // block would skew the rows from row 1 on, so the copy has to go row by row, and rows
            // 150 to 179 get the background.
            uint32_t want = y < 150 ? static_cast<uint32_t>((x << 8) | y) : bg;
            wrong += pixel_at(w, x, y) != want;
        }
    CHECK_EQ(wrong, 0);
    RECT client;
    GetClientRect(r->hwnd, &client);
    CHECK_EQ(client.right, 260);
    CHECK_EQ(client.bottom, 180);
}

TEST(wm_protocols_keep_the_first_atom) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 300, 200, 1, 0, 0);
    Atom atoms[2] = {XInternAtom(s.d, "WM_DELETE_WINDOW", False), 12345};
    CHECK_EQ(XSetWMProtocols(s.d, w, atoms, 2), 1);
    CHECK_EQ(record(w)->delete_atom, atoms[0]);
    Atom other = 777;
    // An empty list leaves the stored atom alone, and so does a null list with a count of 1, which
    // must not be dereferenced.
    CHECK_EQ(XSetWMProtocols(s.d, w, &other, 0), 1);
    CHECK_EQ(record(w)->delete_atom, atoms[0]);
    CHECK_EQ(XSetWMProtocols(s.d, w, nullptr, 1), 1);
    CHECK_EQ(record(w)->delete_atom, atoms[0]);
}

TEST(flush_shows_the_back_buffer_on_the_screen) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 300, 200, 1, 0, 0xFFFFFF);
    XMapWindow(s.d, w);
    GC gc = gc_with(s.d, 0x3366CC);
    XFillRectangle(s.d, w, gc, 0, 0, 300, 200);
    XFlush(s.d);
    // GetPixel reads the system window, not the back buffer, so this needs both the map and the
    // flush above. A COLORREF keeps red in its lowest byte, hence RGB() rather than 0x3366CC.
    HDC wdc = GetDC(record(w)->hwnd);
    COLORREF c = GetPixel(wdc, 150, 100);
    ReleaseDC(record(w)->hwnd, wdc);
    CHECK_EQ(c, RGB(0x33, 0x66, 0xCC));
}

TEST(query_extension_and_init_threads) {
    int a = 7, b = 7, c = 7;
    CHECK_EQ(XQueryExtension(nullptr, "MIT-SHM", &a, &b, &c), False);
    // All three outputs start at 7 and must be set to 0 even though the extension is absent.
    CHECK_EQ(a + b + c, 0);
    CHECK_EQ(XQueryExtension(nullptr, "MIT-SHM", nullptr, nullptr, nullptr), False);
    CHECK_EQ(XInitThreads(), 1);
}

TEST(display_lock_nests_and_holds_off_other_threads) {
    Session s;
    XLockDisplay(s.d);
    XLockDisplay(s.d);                              // nests on the same thread
    Pixmap mine = XCreatePixmap(s.d, 1, 4, 4, 32);  // calls re-enter the lock
    CHECK(mine != 0);
    // Atomic because this thread reads it while the other may write it. 0 is never a drawable's
    // id, so it can stand for "not created yet".
    std::atomic<Pixmap> theirs{0};
    std::thread other([&] { theirs = XCreatePixmap(s.d, 1, 4, 4, 32); });
    // The pause gives the other thread time to start and run into the lock. On a slow machine the
    // check below could pass too early, but it can't fail for that reason.
    Sleep(100);
    CHECK_EQ(theirs.load(), 0u);  // still waiting for the lock
    XUnlockDisplay(s.d);
    Sleep(50);
    CHECK_EQ(theirs.load(), 0u);  // one level is still held
    XUnlockDisplay(s.d);
    other.join();
    // The next id after ours shows that the other thread's call completed once the lock was free,
    // and that both threads use one table.
    CHECK_EQ(theirs.load(), mine + 1);
}

namespace {

// The outer size the system asks for as the window's smallest, and the
// client size a shrink to 200 x 150 leaves, after the given hints.
struct MinSizeResult {
    POINT min_track;
    SIZE after_shrink;
};

// The window starts at 960 x 680, at least as large as each minimum tried, so the shrink really
// runs into the limit. The hints are taken by value because XSetWMNormalHints wants a pointer to a
// modifiable structure.
MinSizeResult min_size_after(Display* d, XSizeHints hints) {
    Window w = XCreateSimpleWindow(d, 1, 0, 0, 960, 680, 1, 0, 0);
    DrawableImpl* r = record(w);
    XSetWMNormalHints(d, w, &hints);
    MINMAXINFO info = {};
    // SendMessageW returns after the window procedure has handled the message, so info is already
    // filled in when it is read.
    SendMessageW(r->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // A drag of the frame ends in the same size check as this call.
    SIZE small = outer_size(200, 150);
    // SetWindowPos takes outer sizes, which is why the 200 x 150 client size is converted first.
    SetWindowPos(r->hwnd, nullptr, 0, 0, small.cx, small.cy, SWP_NOZORDER | SWP_NOMOVE);
    RECT client;
    GetClientRect(r->hwnd, &client);
    return {info.ptMinTrackSize, {client.right, client.bottom}};
}

}  // namespace

// The minimum is a client size: the system's track size is the outer one,
// so a shrink stops with exactly that client area.
TEST(normal_hints_minimum_size_holds_the_client_area) {
    struct Case {
        long flags;
        int min_width, min_height;
        int want_width, want_height;  // the client after the shrink
    };
    const Case cases[] = {
        {PMinSize, 960, 680, 960, 680},             // the default window's layout
        {PMinSize, 640, 480, 640, 480},             // an explicit smaller window
        {PMinSize | PMaxSize, 300, 150, 300, 150},  // other hints alongside
        {PMaxSize, 640, 480, 200, 150},             // no PMinSize: no minimum
        {PMinSize, 0, 0, 200, 150},                 // a zero minimum is none
    };
    for (const Case& c : cases) {
        // A new session for each case keeps one case's minimum from limiting the next.
        Session s;
        XSizeHints hints = {};
        hints.flags = c.flags;
        // The minimum fields are filled in even where PMinSize is missing, so the flag alone must
        // decide. The PMaxSize case carries 640 x 480 here and still shrinks to 200 x 150.
        hints.min_width = hints.max_width = c.min_width;
        hints.min_height = hints.max_height = c.min_height;
        MinSizeResult got = min_size_after(s.d, hints);
        CHECK_EQ(got.after_shrink.cx, c.want_width);
        CHECK_EQ(got.after_shrink.cy, c.want_height);
        // A wanted width of 200 means that no minimum applies; the track size is then the system's
        // own and there is nothing to compare it with.
        if (c.want_width != 200) {
            SIZE outer = outer_size(c.min_width, c.min_height);
            CHECK_EQ(got.min_track.x, outer.cx);
            CHECK_EQ(got.min_track.y, outer.cy);
        }
    }
}

TEST(resize_below_the_minimum_keeps_buffer_and_client_alike) {
    Session s;
    Window w = XCreateSimpleWindow(s.d, 1, 0, 0, 960, 680, 1, 0, 0);
    XSizeHints hints = {};
    hints.flags = PMinSize;
    hints.min_width = 640;
    hints.min_height = 480;
    XSetWMNormalHints(s.d, w, &hints);
    // The system stops the window at 640 x 480. The buffer has to take the client size that
    // results, not the 300 x 200 asked for, or drawing and window would disagree.
    CHECK_EQ(XResizeWindow(s.d, w, 300, 200), 1);
    RECT client;
    GetClientRect(record(w)->hwnd, &client);
    CHECK_EQ(client.right, 640);
    CHECK_EQ(client.bottom, 480);
    CHECK_EQ(record(w)->width, 640);
    CHECK_EQ(record(w)->height, 480);
}

// X keeps a window larger than the screen at the size asked, whether created
// so or resized so; the system's default limit is the screen's size.
TEST(windows_larger_than_the_screen_keep_the_size_asked) {
    struct Case {
        int create_w, create_h;
        int resize_w, resize_h;  // 0: not resized
    };
    const Case cases[] = {
        {3000, 2000, 0, 0},
        {640, 480, 2600, 1900},
        {3000, 2000, 3200, 2400},
    };
    for (const Case& c : cases) {
        Session s;
        Window w = XCreateSimpleWindow(s.d, 1, 0, 0, c.create_w, c.create_h, 1, 0, 0);
        XMapWindow(s.d, w);
        if (c.resize_w) CHECK_EQ(XResizeWindow(s.d, w, c.resize_w, c.resize_h), 1);
        const int want_w = c.resize_w ? c.resize_w : c.create_w;
        const int want_h = c.resize_w ? c.resize_h : c.create_h;
        // The sizes are read after XPending, so they must still hold once waiting events have been
        // looked at.
        XPending(s.d);
        RECT client;
        GetClientRect(record(w)->hwnd, &client);
        CHECK_EQ(client.right, want_w);
        CHECK_EQ(client.bottom, want_h);
        unsigned gw = 0, gh = 0;
        // X's idea of the size is checked along with the client area, since either could be cut to
        // the screen on its own.
        XGetGeometry(s.d, w, nullptr, nullptr, nullptr, &gw, &gh, nullptr, nullptr);
        CHECK_EQ(static_cast<int>(gw), want_w);
        CHECK_EQ(static_cast<int>(gh), want_h);
    }
}

// The window manager's fullscreen state, set before or after the map as a
// program does, is the system's fullscreen: a popup without caption or
// border covering the monitor, its back buffer the monitor's size. A
// replaced state without it gives the frame and the place back; an appended
// state keeps it. A resize while fullscreen is the size after it, as a
// window manager keeps a fullscreen window covering the screen.
TEST(net_wm_state_fullscreen_is_a_popup_covering_the_monitor) {
    struct Change {
        int mode;
        const char* atom;  // the one atom of the list; null: an empty list
        bool fullscreen;   // what the window is afterwards
        bool resize;       // XResizeWindow to 500 x 350 then
    };
    // One window goes through all the steps, so their order matters. Appending ABOVE keeps
    // fullscreen, replacing with ABOVE ends it, appending FULLSCREEN to that starts it again, and
    // the empty list must bring back a frame with the 500 x 350 client asked for in between.
    const Change changes[] = {
        {PropModeReplace, "_NET_WM_STATE_FULLSCREEN", true, false},
        {PropModeAppend, "_NET_WM_STATE_ABOVE", true, false},
        {PropModeReplace, "_NET_WM_STATE_ABOVE", false, false},
        {PropModeAppend, "_NET_WM_STATE_FULLSCREEN", true, true},
        {PropModeReplace, nullptr, false, false},
    };
    const int resized_w = 500, resized_h = 350;  // asked while fullscreen, the size after it
    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    for (bool mapped_first : {false, true}) {
        Session s;
        const Atom state = XInternAtom(s.d, "_NET_WM_STATE", False);
        const Atom atom_type = XInternAtom(s.d, "ATOM", False);
        Window w = XCreateSimpleWindow(s.d, 1, 30, 40, 400, 300, 1, 0, 0);
        // The handle is fetched once for all steps, so a change of state has to restyle this
        // window rather than create another.
        HWND hwnd = record(w)->hwnd;
        if (mapped_first) XMapWindow(s.d, w);
        // The client size expected whenever the window has its frame. The resize in the fourth
        // step changes it, but the window shows it only in the fifth.
        int framed_w = 400, framed_h = 300;
        for (const Change& c : changes) {
            const unsigned long list = c.atom ? XInternAtom(s.d, c.atom, False) : 0;
            CHECK_EQ(XChangeProperty(s.d, w, state, atom_type, 32, c.mode,
                                     reinterpret_cast<const unsigned char*>(&list), c.atom ? 1 : 0),
                     1);
            // In this round the first map comes after fullscreen was set. Later steps map a window
            // that is already mapped, which must not disturb its state.
            if (!mapped_first) XMapWindow(s.d, w);
            if (c.resize) {
                CHECK_EQ(XResizeWindow(s.d, w, resized_w, resized_h), 1);
                framed_w = resized_w;
                framed_h = resized_h;
            }
            XPending(s.d);
            const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
            RECT outer, client;
            GetWindowRect(hwnd, &outer);
            GetClientRect(hwnd, &client);
            POINT origin = {0, 0};
            // Client origin and client size together show that no border is left; the outer
            // rectangle alone would look the same with one.
            ClientToScreen(hwnd, &origin);
            XWindowAttributes a;
            XGetWindowAttributes(s.d, w, &a);
            if (c.fullscreen) {
                CHECK((style & WS_POPUP) && !(style & (WS_CAPTION | WS_THICKFRAME)));
                CHECK(outer.left == 0 && outer.top == 0 && outer.right == screen_w &&
                      outer.bottom == screen_h);
                CHECK(origin.x == 0 && origin.y == 0 && client.right == screen_w &&
                      client.bottom == screen_h);
                CHECK(a.width == screen_w && a.height == screen_h);
            } else {
                // WS_CAPTION consists of two bits, so a test for nonzero would also accept a
                // window with just a border.
                CHECK((style & WS_CAPTION) == WS_CAPTION && !(style & WS_POPUP));
                // The frame returns to the outer corner given at creation, 30 and 40, although
                // fullscreen had moved the window to 0, 0.
                CHECK(outer.left == 30 && outer.top == 40);
                CHECK(client.right == framed_w && client.bottom == framed_h);
                CHECK(a.width == framed_w && a.height == framed_h);
            }
            CHECK(a.map_state == IsViewable && IsWindowVisible(hwnd));
        }
    }
}
