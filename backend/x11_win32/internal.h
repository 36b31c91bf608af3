// SPDX-License-Identifier: MIT
// The backend's own records, the tables under its lock and the helpers its
// files share: the Xlib subset of ../x11_win32.h over USER32 and GDI32.
//
// Every window, pixmap and the root owns a back buffer: a top-down 32-bit DIB
// section selected into a memory DC, whose pixel words are the X pixel values
// 0x00RRGGBB themselves. All drawing goes into back buffers; a window shows
// the part of its buffer drawn since the last flush (its damage) at XFlush
// and XSync, the whole at XMapWindow and the invalid rectangle at WM_PAINT.
// Window messages become X events only on the thread that created the
// window, inside the event calls.
//
// The damage is gathered in one place for GDI's drawing: the Applied guard
// turns on GDI's bounds accumulation on a window's context and adds what
// the primitive touched (clipped, wide lines and glyphs included) when it
// ends. The few direct writes to a window's pixels (unclipped XPutImage,
// the clear calls, resizing) add their rectangle themselves.
//
// Text is drawn by GDI. Lines (thin, wide and dashed), outlined and filled
// rectangles, arcs, pies, chords and polygons follow X's pixel rules, which
// GDI's pens, Arc, Pie and Polygon do not: their pixels are computed here
// and filled as row runs with PatBlt, under the clip region and GC function.
//
// One recursive mutex, g_mu, serialises every call that touches the tables;
// XLockDisplay lets a thread hold it across several calls.
//
// GDI may batch drawing calls, per thread. Every primitive flushes its
// thread's batch before it lets go of the lock (the Applied guard), since
// another thread cannot flush it (the screenshot thread reads what the main
// thread drew); and before any direct read or write of a back buffer's
// pixels (unclipped XPutImage, XGetImage, the clear calls, resizing, reading
// a clip mask) GdiFlush() is called as well, so batched output is neither
// lost under nor written over the direct access.

// Which file holds which area: the table in backend/README.md.
#pragma once

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#ifndef UNICODE
#define UNICODE  // wide resource names (IDC_ARROW) for the W calls
#endif
#include <windows.h>

#include "../x11_win32.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

static_assert(sizeof(unsigned long) == 4, "XIDs are 32 bits on this platform");
static_assert(sizeof(XEvent) == 96, "XEvent is 24 longs");

// ======================================================================
// Records
// ======================================================================

// The display. The visual comes first, so a Display* is also its Visual*.
struct _XDisplay {
    Visual visual;
    GC default_gc;
    unsigned long request;
    std::deque<XEvent> queue;
};

struct _XGC {
    unsigned long foreground = 0x000000;
    unsigned long background = 0xFFFFFF;
    int line_width = 0;  // X's default: thin lines, which include their end point
    int line_style = LineSolid;
    int cap_style = CapButt;
    int join_style = JoinMiter;
    int function = GXcopy;
    int arc_mode = ArcPieSlice;
    Font font = 0;
    Pixmap clip_mask = 0;
    int clip_x_origin = 0;
    int clip_y_origin = 0;
    std::vector<XRectangle> clip_rects;
    bool has_clip_rects = false;
    int dash_offset = 0;
    std::vector<unsigned char> dashes = {4, 4};  // X's default: 4 on, 4 off
};

namespace x11_win32 {

// What of a window's back buffer changed since the screen showed it: up to
// kDamageRects rectangles within the buffer (damage.cpp says how they merge).
const int kDamageRects = 16;
struct Damage {
    RECT rects[kDamageRects];
    int count = 0;
};

struct DrawableImpl {
    bool is_window = false;
    bool is_root = false;
    HWND hwnd = nullptr;
    HDC hdc = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    unsigned depth = 32;
    uint32_t background = 0;
    unsigned long event_mask = 0;
    Atom delete_atom = 0;
    bool mapped = false;
    Damage damage;                        // windows only
    HICON icons[2] = {nullptr, nullptr};  // ICON_SMALL, ICON_BIG from _NET_WM_ICON
    SIZE min_client = {0, 0};             // WM_NORMAL_HINTS' PMinSize; 0 x 0: none
    SIZE asked_client = {0, 0};           // the client size last asked for
    bool fullscreen = false;              // _NET_WM_STATE has _NET_WM_STATE_FULLSCREEN
    RECT restore = {0, 0, 0, 0};          // the framed window's place before fullscreen
    // Where the pointer was last seen (screen coordinates) and the mouse
    // buttons (MK_*) held then: the system sends WM_MOUSEMOVE also when
    // only the window moved or appeared under a resting pointer.
    POINT pointer = {0, 0};
    WPARAM pointer_buttons = 0;
};

struct FontImpl {
    HFONT hfont;
    XFontStruct* info;
};

using Lock = std::lock_guard<std::recursive_mutex>;

// The tables, defined in display.cpp.
extern std::recursive_mutex g_mu;
extern Display* g_display;
extern std::vector<std::unique_ptr<DrawableImpl>> g_drawables;
extern std::vector<std::unique_ptr<_XGC>> g_gcs;
extern std::map<Font, FontImpl> g_fonts;
extern Font g_next_font;
extern std::map<std::string, Atom> g_atoms;
extern std::map<Atom, std::string> g_atom_names;
extern Atom g_next_atom;
extern unsigned long g_serial;
extern std::unordered_map<unsigned long, std::string> g_key_text;
extern std::map<int, HANDLE> g_children;

const wchar_t kClassName[] = L"MothXWin32";
const DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
const unsigned long kKeysymKey = 0x80000000UL;  // g_key_text key offset of keysyms
// Bounded key text: an entry survives pruning while its event is still
// queued or among the last kKeyTextKeep serials (just returned to a caller).
const unsigned long kKeyTextKeep = 1024;

// ======================================================================
// Shared helpers, each defined in the file of its area
// ======================================================================

// display.cpp: lookups and the outer size of a window.
DrawableImpl* find_drawable(XID id);
DrawableImpl* find_window(Window w);
bool has_pixels(const DrawableImpl* r);
GC resolve_gc(GC gc);
SIZE outer_size(int width, int height);

// colour.cpp
COLORREF to_colorref(unsigned long p);

// font.cpp
std::wstring widen(const char* s);
std::wstring widen_n(const char* s, int length);

// image.cpp: back buffers.
bool make_dib(DrawableImpl& r, int width, int height);
void free_dib(DrawableImpl& r);
void fill_pixels(DrawableImpl& r, uint32_t pixel);
void resize_dib(DrawableImpl& r, int width, int height);

// damage.cpp: a rectangle (clipped to the buffer) or the whole buffer
// changed; show the damage on the screen and forget it (an unmapped
// window's is only forgotten); show the whole buffer; show the rectangle a
// WM_PAINT asks for on its paint context.
void add_damage(DrawableImpl& r, RECT rect);
void damage_all(DrawableImpl& r);
void show_damage(DrawableImpl& r);
void show_whole(DrawableImpl& r);
void show_painted(HDC paint_dc, const DrawableImpl& r, const RECT& invalid);

// event.cpp: the queue, the pump and the window procedure.
void enqueue(XEvent ev);
XEvent new_event(int type, Window w);
void enqueue_expose(Window w, int x, int y, int width, int height);
LRESULT CALLBACK wnd_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
void pump_messages();
void remember_pointer(DrawableImpl& r);

// gc.cpp: GDI state set for one primitive; the destructor restores the
// context (but for the font, which stays selected) and deletes what was
// created for it.
struct Applied {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HRGN region = nullptr;
    HGDIOBJ old_pen = nullptr;
    HGDIOBJ old_brush = nullptr;
    int old_rop2 = 0;
    HDC hdc = nullptr;
    DrawableImpl* window = nullptr;  // a window's: what is drawn is its damage

    Applied() = default;
    Applied(const Applied&) = delete;
    Applied& operator=(const Applied&) = delete;
    Applied(Applied&& o) noexcept
        : pen(o.pen), brush(o.brush), region(o.region), old_pen(o.old_pen), old_brush(o.old_brush),
          old_rop2(o.old_rop2), hdc(o.hdc), window(o.window) {
        o.pen = nullptr;
        o.brush = nullptr;
        o.region = nullptr;
        o.hdc = nullptr;
        o.window = nullptr;
    }
    ~Applied() {
        if (!hdc) return;
        SelectObject(hdc, old_pen);
        SelectObject(hdc, old_brush);
        SelectClipRgn(hdc, nullptr);
        SetROP2(hdc, old_rop2);
        if (pen) DeleteObject(pen);
        if (brush) DeleteObject(brush);
        if (region) DeleteObject(region);
        GdiFlush();
        if (window) {
            RECT drawn;
            if (GetBoundsRect(hdc, &drawn, DCB_RESET) & DCB_SET) add_damage(*window, drawn);
            SetBoundsRect(hdc, nullptr, DCB_DISABLE);
        }
    }
};

Applied apply_gc(DrawableImpl& d, const _XGC& gc, bool outline);

// Runs one primitive: lock, look up, apply the GC, draw, release. Returns 0
// without drawing when the drawable, its back buffer or the GC is missing.
template <typename Draw>
int draw_primitive(Drawable d, GC gc, bool outline, Draw draw) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(d);
    gc = resolve_gc(gc);
    if (!has_pixels(r) || !gc) return 0;
    Applied applied = apply_gc(*r, *gc, outline);
    draw(r->hdc, *gc);
    return 1;
}

// draw.cpp and lines.cpp: shapes by X's pixel rule (draw.cpp says how),
// filled as row runs.
const double kNudgeX = 1e-6;  // right, decides every boundary but a horizontal one
const double kNudgeY = 1e-9;  // down, decides horizontal boundaries
const double kPi = 3.14159265358979323846;

// Rows of pixels, collected as runs and filled with the selected brush.
struct RunFiller {
    HDC hdc;
    DWORD rop;
    void run(int x0, int x1, int y) const {
        if (x1 > x0) PatBlt(hdc, x0, y, x1 - x0, 1, rop);
    }
};

// lines.cpp: a polyline by the GC's width, style, caps and joins.
void draw_polyline(const DrawableImpl& r, const RunFiller& out, const std::vector<POINT>& pts,
                   const _XGC& gc);

}  // namespace x11_win32

// child.cpp: poll and stop children by process id. handle is the process
// HANDLE, owned by the registry once registered.
extern "C" {
int mt_win32_register_child(int pid, void* handle);
int mt_win32_child_exited(int pid, int* status);
int mt_win32_kill_child(int pid);
}
