// SPDX-License-Identifier: MIT
// The Xlib subset of x11_win32.h over USER32 and GDI32.
//
// Every window, pixmap and the root owns a back buffer: a top-down 32-bit DIB
// section selected into a memory DC, whose pixel words are the X pixel values
// 0x00RRGGBB themselves. All drawing goes into back buffers; windows show
// theirs at XFlush, XSync, XMapWindow and WM_PAINT. Window messages become X
// events only on the thread that created the window, inside the event calls.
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

// Index of this file (search for a title to find its banner):
//
// - Records: the display, GC, drawable and font records; the tables under g_mu
// - Private helpers: drawable lookup, the default GC, colours, UTF-8 to UTF-16, outer sizes
// - Back buffers: DIB sections made, freed, filled, resized and shown on the window
// - Applying a GC: the Applied guard (pen, brush, font, clip region, ROP2) of one primitive
// - Event queue: enqueue and the bounded key text
// - Display, screen and windows: open, flush, sync, screen, window calls, properties, clearing
// - Drawables, images and graphics contexts: pixmaps, GC calls, XCopyArea, XImage, Put/GetImage
// - Drawing primitives and text: points, lines, rectangles, arcs, polygons by X's rules; strings
// - Fonts: XLFD names to GDI fonts, XLoadQueryFont, XFreeFont
// - Colours: TrueColor pixels and named colours
// - Events, keyboard and atoms: message pump, window procedure, key translation, queue calls, atoms
// - Child-process registry: handles of spawned children, their exit status, termination

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#ifndef UNICODE
#define UNICODE  // wide resource names (IDC_ARROW) for the W calls
#endif
#include <windows.h>

#include "x11_win32.h"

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

namespace {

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
    HICON icons[2] = {nullptr, nullptr};  // ICON_SMALL, ICON_BIG from _NET_WM_ICON
    SIZE min_client = {0, 0};             // WM_NORMAL_HINTS' PMinSize; 0 x 0: none
};

struct FontImpl {
    HFONT hfont;
    XFontStruct* info;
};

using Lock = std::lock_guard<std::recursive_mutex>;

std::recursive_mutex g_mu;
Display* g_display = nullptr;
std::vector<std::unique_ptr<DrawableImpl>> g_drawables;
std::vector<std::unique_ptr<_XGC>> g_gcs;
std::map<Font, FontImpl> g_fonts;
Font g_next_font = 1;
std::map<std::string, Atom> g_atoms;
std::map<Atom, std::string> g_atom_names;
Atom g_next_atom = 100;
unsigned long g_serial = 0;
std::unordered_map<unsigned long, std::string> g_key_text;
std::map<int, HANDLE> g_children;

const wchar_t kClassName[] = L"MothXWin32";
const DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
const unsigned long kKeysymKey = 0x80000000UL;  // g_key_text key offset of keysyms

// ======================================================================
// Private helpers: lookup, colours, text
// ======================================================================

DrawableImpl* find_drawable(XID id) {
    if (id == 0 || id > g_drawables.size()) return nullptr;
    return g_drawables[id - 1].get();
}

bool has_pixels(const DrawableImpl* r) { return r && r->bits; }

// A null GC means the display's default GC (itself null without a display).
GC resolve_gc(GC gc) {
    if (gc) return gc;
    return g_display ? g_display->default_gc : nullptr;
}

COLORREF to_colorref(unsigned long p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

std::wstring widen(const char* s) {
    if (!s) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, s, -1, &w[0], n) <= 0) return std::wstring();
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// The first `length` bytes of s as UTF-16; a NUL inside ends the text.
std::wstring widen_n(const char* s, int length) {
    if (!s || length <= 0) return std::wstring();
    std::string copy(s, static_cast<size_t>(length));
    return widen(copy.c_str());
}

// Outer window size for a client area of width x height.
SIZE outer_size(int width, int height) {
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, kWindowStyle, FALSE);
    SIZE s = {r.right - r.left, r.bottom - r.top};
    return s;
}

// ======================================================================
// Back buffers
// ======================================================================

bool make_dib(DrawableImpl& r, int width, int height) {
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (width <= 0 || height <= 0) return false;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return false;
    }
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!hdc) {
        DeleteObject(bitmap);
        return false;
    }
    SelectObject(hdc, bitmap);
    r.hdc = hdc;
    r.bitmap = bitmap;
    r.bits = static_cast<uint32_t*>(bits);
    r.width = width;
    r.height = height;
    return true;
}

void free_dib(DrawableImpl& r) {
    if (r.hdc) DeleteDC(r.hdc);
    if (r.bitmap) DeleteObject(r.bitmap);
    r.hdc = nullptr;
    r.bitmap = nullptr;
    r.bits = nullptr;
    r.width = 0;
    r.height = 0;
}

void fill_pixels(DrawableImpl& r, uint32_t pixel) {
    if (!r.bits) return;
    std::fill(r.bits, r.bits + static_cast<size_t>(r.width) * r.height, pixel);
}

void resize_dib(DrawableImpl& r, int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (width == r.width && height == r.height) return;
    DrawableImpl fresh;
    if (!make_dib(fresh, width, height)) return;
    fill_pixels(fresh, r.background);
    GdiFlush();
    int rows = std::min(r.height, height);
    int cols = std::min(r.width, width);
    for (int y = 0; y < rows && r.bits; ++y)
        std::memcpy(fresh.bits + static_cast<size_t>(y) * width,
                    r.bits + static_cast<size_t>(y) * r.width, static_cast<size_t>(cols) * 4);
    free_dib(r);
    r.hdc = fresh.hdc;
    r.bitmap = fresh.bitmap;
    r.bits = fresh.bits;
    r.width = width;
    r.height = height;
}

// Shows the whole back buffer of a window on the screen.
void blit_to_window(DrawableImpl& r) {
    HDC wdc = GetDC(r.hwnd);
    if (!wdc) return;
    BitBlt(wdc, 0, 0, r.width, r.height, r.hdc, 0, 0, SRCCOPY);
    ReleaseDC(r.hwnd, wdc);
}

// ======================================================================
// Applying a GC to a memory context for one primitive
// ======================================================================

// GDI state set for one primitive; the destructor restores the context and
// deletes what was created for it.
struct Applied {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HRGN region = nullptr;
    HGDIOBJ old_pen = nullptr;
    HGDIOBJ old_brush = nullptr;
    HGDIOBJ old_font = nullptr;
    int old_rop2 = 0;
    HDC hdc = nullptr;

    Applied() = default;
    Applied(const Applied&) = delete;
    Applied& operator=(const Applied&) = delete;
    Applied(Applied&& o) noexcept
        : pen(o.pen), brush(o.brush), region(o.region), old_pen(o.old_pen), old_brush(o.old_brush),
          old_font(o.old_font), old_rop2(o.old_rop2), hdc(o.hdc) {
        o.pen = nullptr;
        o.brush = nullptr;
        o.region = nullptr;
        o.hdc = nullptr;
    }
    ~Applied() {
        if (!hdc) return;
        SelectObject(hdc, old_pen);
        SelectObject(hdc, old_brush);
        if (old_font) SelectObject(hdc, old_font);
        SelectClipRgn(hdc, nullptr);
        SetROP2(hdc, old_rop2);
        if (pen) DeleteObject(pen);
        if (brush) DeleteObject(brush);
        if (region) DeleteObject(region);
        GdiFlush();
    }
};

HPEN make_pen(const _XGC& gc) {
    bool dashed = gc.line_style == LineOnOffDash || gc.line_style == LineDoubleDash;
    DWORD style = dashed ? PS_DASH : PS_SOLID;
    DWORD cap = gc.cap_style == CapRound        ? PS_ENDCAP_ROUND
                : gc.cap_style == CapProjecting ? PS_ENDCAP_SQUARE
                                                : PS_ENDCAP_FLAT;
    DWORD join = gc.join_style == JoinRound   ? PS_JOIN_ROUND
                 : gc.join_style == JoinBevel ? PS_JOIN_BEVEL
                                              : PS_JOIN_MITER;
    DWORD bits = style | cap | join;
    int width = std::max(gc.line_width, 1);
    COLORREF colour = to_colorref(gc.foreground);
    // The default GC gets a cosmetic pen: exact 1-pixel lines.
    if (gc.line_width <= 1 && bits == (PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER))
        return CreatePen(PS_SOLID, 1, colour);
    LOGBRUSH lb = {BS_SOLID, colour, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | bits, static_cast<DWORD>(width), &lb, 0, nullptr);
    if (!pen) pen = CreatePen(PS_SOLID, width, colour);
    return pen;
}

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
    GdiFlush();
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
            int x0 = x;
            while (x < mask->width && row[x]) ++x;
            add_rect(region, x0 + gc.clip_x_origin, y + gc.clip_y_origin, x + gc.clip_x_origin,
                     y + 1 + gc.clip_y_origin);
        }
    }
    return region;
}

HRGN region_from_rects(const _XGC& gc) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (!region) return nullptr;
    for (const XRectangle& r : gc.clip_rects) {
        int left = r.x + gc.clip_x_origin;
        int top = r.y + gc.clip_y_origin;
        add_rect(region, left, top, left + r.width, top + r.height);
    }
    return region;
}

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

Applied apply_gc(DrawableImpl& d, const _XGC& gc, bool outline) {
    Applied a;
    a.hdc = d.hdc;
    a.pen = make_pen(gc);
    if (!outline) a.brush = CreateSolidBrush(to_colorref(gc.foreground));
    a.old_pen = SelectObject(a.hdc, a.pen);
    a.old_brush = SelectObject(a.hdc, outline ? GetStockObject(NULL_BRUSH) : a.brush);
    SetTextColor(a.hdc, to_colorref(gc.foreground));
    SetBkColor(a.hdc, to_colorref(gc.background));
    SetBkMode(a.hdc, TRANSPARENT);
    auto font = g_fonts.find(gc.font);
    if (font != g_fonts.end() && font->second.hfont)
        a.old_font = SelectObject(a.hdc, font->second.hfont);
    if (gc.clip_mask != 0)
        a.region = region_from_mask(gc);
    else if (gc.has_clip_rects)
        a.region = region_from_rects(gc);
    SelectClipRgn(a.hdc, a.region);
    a.old_rop2 = SetROP2(a.hdc, rop2_of(gc.function));
    return a;
}

// ======================================================================
// Event queue
// (filled by the message pump and window procedure, under Events at the
// end, and by XClearArea)
// ======================================================================

// Defined under Events; the window class and XSync need them before that.
LRESULT CALLBACK wnd_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
void pump_messages();

// Bounded key text: an entry survives pruning while its event is still
// queued or among the last kKeyTextKeep serials (just returned to a caller).
const unsigned long kKeyTextKeep = 1024;

void enqueue(XEvent ev) {
    g_serial += 1;
    ev.xany.serial = g_serial;
    ev.xany.send_event = False;
    ev.xany.display = g_display;
    if (!g_display) return;
    g_display->queue.push_back(ev);
}

// Drops the key texts of old events that have left the queue, once the
// table has grown well past the window kept; so it stays small in a long
// session while every event a caller can still hold is readable.
void prune_key_text() {
    if (g_key_text.size() < 4 * kKeyTextKeep) return;
    std::unordered_map<unsigned long, bool> queued;
    if (g_display)
        for (const XEvent& e : g_display->queue)
            if (e.type == KeyPress || e.type == KeyRelease) queued[e.xany.serial] = true;
    auto keep = [&queued](unsigned long serial) {
        return g_serial - serial < kKeyTextKeep || queued.count(serial) != 0;
    };
    for (auto it = g_key_text.begin(); it != g_key_text.end();) {
        unsigned long k = it->first;
        // k is the serial of a text entry or serial + kKeysymKey of a keysym
        // entry; only the right reading can be recent or queued.
        bool live = keep(k) || keep(k - kKeysymKey);
        it = live ? std::next(it) : g_key_text.erase(it);
    }
}

}  // namespace

// ======================================================================
// Display, screen and windows
// ======================================================================

namespace {

void register_window_class() {
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    // No CS_DBLCLKS: X reports every press, so the system must not turn
    // the second press of a quick double click into a double-click message.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = wnd_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // fails harmlessly when the class exists (reopen)
}

DrawableImpl* find_window(Window w) {
    DrawableImpl* r = find_drawable(w);
    return (r && r->hwnd) ? r : nullptr;
}

// The system window and the icons it was given (Windows does not free those).
void destroy_system_window(DrawableImpl& r) {
    if (r.hwnd) DestroyWindow(r.hwnd);
    r.hwnd = nullptr;
    for (HICON& icon : r.icons) {
        if (icon) DestroyIcon(icon);
        icon = nullptr;
    }
}

}  // namespace

extern "C" {

Display* XOpenDisplay(const char*) {
    Lock lock(g_mu);
    if (g_display) return g_display;
    g_display = new _XDisplay();
    g_display->visual.visualid = 33;
    g_display->visual.c_class = TrueColor;
    g_display->visual.red_mask = 0x00FF0000;
    g_display->visual.green_mask = 0x0000FF00;
    g_display->visual.blue_mask = 0x000000FF;
    g_display->visual.bits_per_rgb = 8;
    g_display->visual.map_entries = 256;
    g_display->default_gc = nullptr;
    g_display->request = 0;
    auto root = std::unique_ptr<DrawableImpl>(new DrawableImpl());
    root->is_root = true;
    root->depth = 32;
    make_dib(*root, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    g_drawables.push_back(std::move(root));
    register_window_class();
    g_display->default_gc = XCreateGC(g_display, 1, 0, nullptr);
    return g_display;
}

int XCloseDisplay(Display*) {
    Lock lock(g_mu);
    for (auto& r : g_drawables) {
        if (!r) continue;
        destroy_system_window(*r);
        free_dib(*r);
    }
    g_drawables.clear();
    for (auto& f : g_fonts) {
        DeleteObject(f.second.hfont);
        delete f.second.info;
    }
    g_fonts.clear();
    g_gcs.clear();
    delete g_display;
    g_display = nullptr;
    return 0;
}

Status XInitThreads(void) { return 1; }

void XLockDisplay(Display*) { g_mu.lock(); }

void XUnlockDisplay(Display*) { g_mu.unlock(); }

int XFlush(Display*) {
    Lock lock(g_mu);
    if (g_display) g_display->request += 1;
    for (auto& r : g_drawables)
        if (r && r->is_window && r->mapped && r->hwnd && r->hdc) blit_to_window(*r);
    GdiFlush();
    return 0;
}

int XSync(Display* display, Bool discard) {
    {
        Lock lock(g_mu);
        pump_messages();
        if (discard && g_display) g_display->queue.clear();
    }
    XFlush(display);
    return 0;
}

unsigned long XNextRequest(Display* display) {
    if (!display) return 0;
    return ++display->request;
}

Bool XQueryExtension(Display*, const char*, int* major_opcode, int* first_event, int* first_error) {
    if (major_opcode) *major_opcode = 0;
    if (first_event) *first_event = 0;
    if (first_error) *first_error = 0;
    return False;
}

int XFree(void* data) {
    std::free(data);
    return 1;
}

int MTXDefaultScreen(Display*) { return 0; }
Window MTXRootWindow(Display*, int) { return 1; }
unsigned long MTXBlackPixel(Display*, int) { return 0x000000; }
unsigned long MTXWhitePixel(Display*, int) { return 0xFFFFFF; }
int MTXDefaultDepth(Display*, int) { return 32; }
Visual* MTXDefaultVisual(Display* display, int) { return reinterpret_cast<Visual*>(display); }
GC MTXDefaultGC(Display* display, int) { return display ? display->default_gc : nullptr; }
Colormap MTXDefaultColormap(Display*, int) { return 1; }
int MTXDisplayWidth(Display*, int) { return GetSystemMetrics(SM_CXSCREEN); }
int MTXDisplayHeight(Display*, int) { return GetSystemMetrics(SM_CYSCREEN); }

Window XCreateSimpleWindow(Display* display, Window, int x, int y, unsigned int width,
                           unsigned int height, unsigned int, unsigned long,
                           unsigned long background) {
    Lock lock(g_mu);
    if (!display) XOpenDisplay(nullptr);
    auto rec = std::unique_ptr<DrawableImpl>(new DrawableImpl());
    rec->is_window = true;
    rec->depth = 32;
    rec->background = static_cast<uint32_t>(background);
    if (!make_dib(*rec, static_cast<int>(width), static_cast<int>(height))) return 0;
    fill_pixels(*rec, rec->background);
    SIZE outer = outer_size(static_cast<int>(width), static_cast<int>(height));
    HWND hwnd = CreateWindowExW(0, kClassName, L"Moth", kWindowStyle, x, y, outer.cx, outer.cy,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        free_dib(*rec);
        return 0;
    }
    rec->hwnd = hwnd;
    g_drawables.push_back(std::move(rec));
    Window id = static_cast<Window>(g_drawables.size());
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(id));
    return id;
}

int XMapWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (!r) return 0;
    r->mapped = true;
    ShowWindow(r->hwnd, SW_SHOW);
    UpdateWindow(r->hwnd);
    if (r->is_window && r->hdc) blit_to_window(*r);
    return 1;
}

int XUnmapWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (!r) return 0;
    r->mapped = false;
    ShowWindow(r->hwnd, SW_HIDE);
    return 1;
}

int XDestroyWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(w);
    if (!r) return 0;
    destroy_system_window(*r);
    r->mapped = false;
    return 1;
}

int XRaiseWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (r) {
        SetWindowPos(r->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(r->hwnd);
    }
    return 1;
}

int XStoreName(Display*, Window w, const char* window_name) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (r) SetWindowTextW(r->hwnd, widen(window_name).c_str());
    return 1;
}

int XSetWMHints(Display*, Window, XWMHints*) { return 1; }

int XSelectInput(Display*, Window w, long event_mask) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(w);
    if (r) r->event_mask = static_cast<unsigned long>(event_mask);
    return 1;
}

Status XSetWMProtocols(Display*, Window w, Atom* protocols, int count) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(w);
    if (r && protocols && count > 0) r->delete_atom = protocols[0];
    return 1;
}

// Only the minimum size has a counterpart here (WM_GETMINMAXINFO); position,
// maximum and increments are left to the system as a window manager may.
void XSetWMNormalHints(Display*, Window w, XSizeHints* hints) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (!r || !hints) return;
    const bool has_min = (hints->flags & PMinSize) != 0;
    r->min_client.cx = has_min ? std::max(hints->min_width, 0) : 0;
    r->min_client.cy = has_min ? std::max(hints->min_height, 0) : 0;
}

int XSetClassHint(Display*, Window, XClassHint*) { return 1; }

namespace {

// One ARGB image of _NET_WM_ICON as a Windows icon: a 32-bit top-down DIB
// (0xAARRGGBB in memory is B, G, R, A, what Windows expects) and an empty
// mask, so the alpha channel decides the shape.
HICON icon_from_argb(const unsigned long* pixels, int width, int height) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour) return nullptr;
    uint32_t* out = static_cast<uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) out[i] = static_cast<uint32_t>(pixels[i]);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    DeleteObject(colour);
    if (mask) DeleteObject(mask);
    return icon;
}

// The smallest image of a _NET_WM_ICON list becomes the window's small icon
// (title bar), the largest its big icon (Alt+Tab, task bar).
void set_window_icons(DrawableImpl* r, const unsigned long* values, int count) {
    const unsigned long* small = nullptr;
    const unsigned long* big = nullptr;
    for (int pos = 0; pos + 2 <= count;) {
        const unsigned long w = values[pos], h = values[pos + 1];
        if (w == 0 || h == 0 || w > 1024 || h > 1024 ||
            w * h > static_cast<unsigned long>(count - pos - 2))
            break;  // a malformed list: keep the images before it
        if (!small || w < small[0]) small = values + pos;
        if (!big || w > big[0]) big = values + pos;
        pos += 2 + static_cast<int>(w * h);
    }
    if (!big) return;
    const unsigned long* chosen[2] = {small, big};
    for (int which = 0; which < 2; ++which) {
        HICON icon = icon_from_argb(chosen[which] + 2, static_cast<int>(chosen[which][0]),
                                    static_cast<int>(chosen[which][1]));
        if (!icon) continue;
        SendMessageW(r->hwnd, WM_SETICON, which == 0 ? ICON_SMALL : ICON_BIG,
                     reinterpret_cast<LPARAM>(icon));
        if (r->icons[which]) DestroyIcon(r->icons[which]);
        r->icons[which] = icon;
    }
}

}  // namespace

// Of the X properties Windows has a place for two: the UTF-8 name is the
// window text, the ARGB icon list the window's icons. The rest have no
// counterpart and are dropped.
int XChangeProperty(Display* display, Window w, Atom property, Atom type, int format, int,
                    const unsigned char* data, int nelements) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (!r || !data || nelements < 0) return 1;
    if (property == XInternAtom(display, "_NET_WM_NAME", False) && format == 8 &&
        type == XInternAtom(display, "UTF8_STRING", False)) {
        const std::wstring text = widen_n(reinterpret_cast<const char*>(data), nelements);
        SetWindowTextW(r->hwnd, text.c_str());
    } else if (property == XInternAtom(display, "_NET_WM_ICON", False) && format == 32) {
        // Format 32 data is an array of longs, as in Xlib.
        set_window_icons(r, reinterpret_cast<const unsigned long*>(data), nelements);
    }
    return 1;
}

Status XGetWindowAttributes(Display*, Window w, XWindowAttributes* attributes) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(w);
    if (!r || !attributes) return 0;
    std::memset(attributes, 0, sizeof *attributes);
    attributes->width = r->width;
    attributes->height = r->height;
    attributes->depth = static_cast<int>(r->depth);
    attributes->visual = g_display ? &g_display->visual : nullptr;
    attributes->root = 1;
    attributes->colormap = 1;
    attributes->map_state = r->mapped ? IsViewable : IsUnmapped;
    attributes->all_event_masks = static_cast<long>(r->event_mask);
    attributes->your_event_mask = static_cast<long>(r->event_mask);
    RECT outer;
    if (r->hwnd && GetWindowRect(r->hwnd, &outer)) {
        attributes->x = outer.left;
        attributes->y = outer.top;
    }
    return 1;
}

Status XGetGeometry(Display*, Drawable d, Window* root, int* x, int* y, unsigned int* width,
                    unsigned int* height, unsigned int* border_width, unsigned int* depth) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(d);
    if (!r) return 0;
    if (root) *root = 1;
    if (x) *x = 0;
    if (y) *y = 0;
    if (width) *width = static_cast<unsigned>(r->width);
    if (height) *height = static_cast<unsigned>(r->height);
    if (border_width) *border_width = 0;
    if (depth) *depth = r->depth;
    return 1;
}

int XMoveWindow(Display*, Window w, int x, int y) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (r) SetWindowPos(r->hwnd, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    return 1;
}

int XResizeWindow(Display*, Window w, unsigned int width, unsigned int height) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (!r) return 0;
    SIZE outer = outer_size(static_cast<int>(width), static_cast<int>(height));
    // WM_SIZE arrives during this call and resizes the buffer to the client
    // size the system granted, which the minimum size may have raised.
    SetWindowPos(r->hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOMOVE);
    RECT client = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (r->min_client.cx > 0 || r->min_client.cy > 0) GetClientRect(r->hwnd, &client);
    resize_dib(*r, client.right, client.bottom);
    return 1;
}

int XMoveResizeWindow(Display* display, Window w, int x, int y, unsigned int width,
                      unsigned int height) {
    XMoveWindow(display, w, x, y);
    return XResizeWindow(display, w, width, height);
}

int XSetWindowBackground(Display*, Window w, unsigned long background_pixel) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(w);
    if (r) r->background = static_cast<uint32_t>(background_pixel);
    return 1;
}

int XClearWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(w);
    if (!has_pixels(r)) return 0;
    GdiFlush();
    fill_pixels(*r, r->background);
    return 1;
}

int XClearArea(Display*, Window w, int x, int y, unsigned int width, unsigned int height,
               Bool exposures) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(w);
    if (!has_pixels(r)) return 0;
    GdiFlush();
    // As in Xlib, a width or height of 0 reaches the window's right or bottom edge.
    if (width == 0) width = static_cast<unsigned>(std::max(r->width - x, 0));
    if (height == 0) height = static_cast<unsigned>(std::max(r->height - y, 0));
    long long x0 = std::max(x, 0), y0 = std::max(y, 0);
    long long x1 = std::min<long long>(r->width, static_cast<long long>(x) + width);
    long long y1 = std::min<long long>(r->height, static_cast<long long>(y) + height);
    for (long long row = y0; row < y1; ++row)
        for (long long col = x0; col < x1; ++col) r->bits[row * r->width + col] = r->background;
    if (exposures) {
        XEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.xexpose.type = Expose;
        ev.xexpose.window = w;
        ev.xexpose.x = x;
        ev.xexpose.y = y;
        ev.xexpose.width = static_cast<int>(width);
        ev.xexpose.height = static_cast<int>(height);
        ev.xexpose.count = 0;
        enqueue(ev);
    }
    return 1;
}

}  // extern "C"

// ======================================================================
// Drawables, images and graphics contexts
// ======================================================================

namespace {

// Pixel (x, y) of a client image as XGetPixel reads it; 0 outside.
unsigned long image_pixel(const XImage* image, int x, int y) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
    const unsigned char* row = reinterpret_cast<const unsigned char*>(image->data) +
                               static_cast<ptrdiff_t>(y) * image->bytes_per_line;
    if (image->bits_per_pixel == 1) return (row[x / 8] >> (x % 8)) & 1;
    const unsigned char* p = row + static_cast<ptrdiff_t>(x) * 4;
    uint32_t word = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return word & 0xFFFFFF;
}

// Writes width x height source pixels of image, from (src_x, src_y), into r at
// (dest_x, dest_y), skipping destinations outside the buffer.
void copy_image_pixels(DrawableImpl& r, const XImage* image, int src_x, int src_y, int dest_x,
                       int dest_y, int width, int height) {
    for (int i = 0; i < height; ++i) {
        long long dy = static_cast<long long>(dest_y) + i;
        if (dy < 0 || dy >= r.height) continue;
        for (int m = 0; m < width; ++m) {
            long long dx = static_cast<long long>(dest_x) + m;
            if (dx < 0 || dx >= r.width) continue;
            r.bits[dy * r.width + dx] =
                static_cast<uint32_t>(image_pixel(image, src_x + m, src_y + i));
        }
    }
}

XImage* new_image() { return static_cast<XImage*>(std::calloc(1, sizeof(XImage))); }

}  // namespace

extern "C" {

Pixmap XCreatePixmap(Display*, Drawable, unsigned int width, unsigned int height,
                     unsigned int depth) {
    Lock lock(g_mu);
    auto rec = std::unique_ptr<DrawableImpl>(new DrawableImpl());
    rec->depth = depth;
    rec->background = 0;
    if (!make_dib(*rec, static_cast<int>(width), static_cast<int>(height))) return 0;
    fill_pixels(*rec, 0);
    g_drawables.push_back(std::move(rec));
    return static_cast<Pixmap>(g_drawables.size());
}

Pixmap XCreateBitmapFromData(Display* display, Drawable d, const char* data, unsigned int width,
                             unsigned int height) {
    Pixmap id = XCreatePixmap(display, d, width, height, 1);
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(id);
    if (!has_pixels(r) || !data) return id;
    size_t stride = (width + 7) / 8;
    for (unsigned row = 0; row < height; ++row)
        for (unsigned col = 0; col < width; ++col) {
            unsigned char byte = static_cast<unsigned char>(data[row * stride + col / 8]);
            r->bits[static_cast<size_t>(row) * width + col] = (byte >> (col % 8)) & 1;
        }
    return id;
}

int XFreePixmap(Display*, Pixmap pixmap) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(pixmap);
    if (!r || r->is_window || r->is_root) return 0;
    free_dib(*r);
    return 1;
}

GC XCreateGC(Display*, Drawable, unsigned long valuemask, XGCValues* values) {
    Lock lock(g_mu);
    g_gcs.push_back(std::unique_ptr<_XGC>(new _XGC()));
    GC gc = g_gcs.back().get();
    if (values && valuemask) XChangeGC(g_display, gc, valuemask, values);
    return gc;
}

int XChangeGC(Display*, GC gc, unsigned long valuemask, XGCValues* values) {
    Lock lock(g_mu);
    if (!gc || !values) return 0;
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
        gc->has_clip_rects = false;
    }
    if (valuemask & GCArcMode) gc->arc_mode = values->arc_mode;
    if (valuemask & GCDashOffset) gc->dash_offset = values->dash_offset;
    if ((valuemask & GCDashList) && values->dashes != 0) {
        unsigned char d = static_cast<unsigned char>(values->dashes);
        gc->dashes = {d, d};
    }
    return 1;
}

int XFreeGC(Display*, GC gc) {
    Lock lock(g_mu);
    auto it = std::find_if(g_gcs.begin(), g_gcs.end(),
                           [gc](const std::unique_ptr<_XGC>& p) { return p.get() == gc; });
    if (it == g_gcs.end()) return 0;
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
    if (gc) gc->font = font;
    return 1;
}

int XSetLineAttributes(Display*, GC gc, unsigned int line_width, int line_style, int cap_style,
                       int join_style) {
    Lock lock(g_mu);
    if (!gc) return 1;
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
    if (std::find(dashes.begin(), dashes.end(), 0) != dashes.end()) return 0;
    if (n % 2) dashes.insert(dashes.end(), dash_list, dash_list + n);
    gc->dash_offset = dash_offset;
    gc->dashes = dashes;
    return 1;
}

int XSetClipMask(Display*, GC gc, Pixmap pixmap) {
    Lock lock(g_mu);
    if (!gc) return 1;
    gc->clip_mask = pixmap;
    gc->has_clip_rects = false;
    return 1;
}

int XSetClipOrigin(Display*, GC gc, int clip_x_origin, int clip_y_origin) {
    Lock lock(g_mu);
    if (!gc) return 1;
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
    gc->clip_rects.assign(rectangles, rectangles + n);
    gc->has_clip_rects = true;
    return 1;
}

int XCopyArea(Display*, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y) {
    Lock lock(g_mu);
    DrawableImpl* from = find_drawable(src);
    DrawableImpl* to = find_drawable(dest);
    gc = resolve_gc(gc);
    if (!has_pixels(from) || !has_pixels(to) || !gc) return 0;
    Applied applied = apply_gc(*to, *gc, false);
    BitBlt(to->hdc, dest_x, dest_y, static_cast<int>(width), static_cast<int>(height), from->hdc,
           src_x, src_y, SRCCOPY);
    return 1;
}

XImage* XCreateImage(Display*, Visual*, unsigned int depth, int format, int offset, char* data,
                     unsigned int width, unsigned int height, int bitmap_pad, int bytes_per_line) {
    XImage* image = new_image();
    if (!image) return nullptr;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->xoffset = offset;
    image->format = format;
    image->data = data;
    image->byte_order = LSBFirst;
    image->bitmap_unit = 32;
    image->bitmap_bit_order = LSBFirst;
    image->bitmap_pad = bitmap_pad ? bitmap_pad : 32;
    image->depth = static_cast<int>(depth);
    image->bits_per_pixel = depth < 2 ? 1 : 32;
    if (bytes_per_line)
        image->bytes_per_line = bytes_per_line;
    else
        image->bytes_per_line =
            depth < 2 ? static_cast<int>((width + 7) / 8) : static_cast<int>(width * 4);
    image->red_mask = 0xFF0000;
    image->green_mask = 0x00FF00;
    image->blue_mask = 0x0000FF;
    return image;
}

int XDestroyImage(XImage* image) {
    if (!image) return 0;
    std::free(image->data);
    std::free(image);
    return 1;
}

unsigned long XGetPixel(XImage* image, int x, int y) {
    if (!image || !image->data) return 0;
    return image_pixel(image, x, y);
}

int XPutPixel(XImage* image, int x, int y, unsigned long pixel) {
    if (!image || !image->data) return 0;
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
    unsigned char* row = reinterpret_cast<unsigned char*>(image->data) +
                         static_cast<ptrdiff_t>(y) * image->bytes_per_line;
    if (image->bits_per_pixel == 1) {
        unsigned char bit = static_cast<unsigned char>(1u << (x % 8));
        if (pixel)
            row[x / 8] |= bit;
        else
            row[x / 8] &= static_cast<unsigned char>(~bit);
        return 1;
    }
    unsigned char* p = row + static_cast<ptrdiff_t>(x) * 4;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(pixel >> (8 * i));
    return 1;
}

int XPutImage(Display*, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x,
              int dest_y, unsigned int width, unsigned int height) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(d);
    gc = resolve_gc(gc);
    if (!has_pixels(r) || !image || !image->data) return 0;
    int w = static_cast<int>(width), h = static_cast<int>(height);
    if (!gc || (!gc->clip_mask && !gc->has_clip_rects)) {
        GdiFlush();
        copy_image_pixels(*r, image, src_x, src_y, dest_x, dest_y, w, h);
        return 1;
    }
    DrawableImpl temp;
    if (!make_dib(temp, w, h)) return 0;
    copy_image_pixels(temp, image, src_x, src_y, 0, 0, w, h);
    {
        Applied applied = apply_gc(*r, *gc, false);
        BitBlt(r->hdc, dest_x, dest_y, w, h, temp.hdc, 0, 0, SRCCOPY);
    }
    free_dib(temp);
    return 1;
}

// A zero-sized area yields null, as X refuses it.
XImage* XGetImage(Display*, Drawable d, int x, int y, unsigned int width, unsigned int height,
                  unsigned long, int format) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(d);
    if (!has_pixels(r)) return nullptr;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 ||
        static_cast<unsigned long long>(width) * height * 4 > 0x7FFFFFFFULL)
        return nullptr;
    XImage* image = new_image();
    if (!image) return nullptr;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->format = format;
    image->bitmap_unit = 32;
    image->bitmap_pad = 32;
    image->depth = 32;
    image->bytes_per_line = static_cast<int>(width * 4);
    image->bits_per_pixel = 32;
    image->red_mask = 0xFF0000;
    image->green_mask = 0x00FF00;
    image->blue_mask = 0x0000FF;
    uint32_t* out = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (!out) {
        std::free(image);
        return nullptr;
    }
    image->data = reinterpret_cast<char*>(out);
    GdiFlush();
    for (unsigned j = 0; j < height; ++j)
        for (unsigned k = 0; k < width; ++k) {
            long long sx = static_cast<long long>(x) + k, sy = static_cast<long long>(y) + j;
            bool inside = sx >= 0 && sy >= 0 && sx < r->width && sy < r->height;
            out[static_cast<size_t>(j) * width + k] = inside ? r->bits[sy * r->width + sx] : 0;
        }
    return image;
}

}  // extern "C"

// ======================================================================
// Drawing primitives and text
// ======================================================================

namespace {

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

// The points made absolute (CoordModePrevious adds each to the one before).
std::vector<POINT> absolute_points(const XPoint* points, int npoints, int mode) {
    std::vector<POINT> out;
    if (!points || npoints <= 0) return out;
    out.reserve(static_cast<size_t>(npoints));
    for (int i = 0; i < npoints; ++i) {
        POINT p = {points[i].x, points[i].y};
        if (i > 0 && mode == CoordModePrevious) {
            p.x += out.back().x;
            p.y += out.back().y;
        }
        out.push_back(p);
    }
    return out;
}

// ---- Filled shapes: X's pixel rule computed here, filled as row runs ------
//
// X fills the pixels whose centres (the integer coordinates) lie inside the
// shape; a centre on the boundary counts when the inside lies just to its
// right, or just below on a horizontal edge. Sampling each centre nudged a
// little right and a much smaller step down gives that rule for any
// boundary. GDI's Arc, Pie and Polygon follow rules of their own (and grow
// with the pen), so shapes are computed here and filled as rows with PatBlt,
// which keeps the clip region and the GC function.

const double kNudgeX = 1e-6;  // right, decides every boundary but a horizontal one
const double kNudgeY = 1e-9;  // down, decides horizontal boundaries

// The pattern raster operation for the functions the pen offers; every
// other function is a plain copy.
DWORD fill_rop_of(int function) {
    switch (function) {
        case GXclear: return BLACKNESS;
        case GXnoop: return 0x00AA0029;  // D: leave the destination
        case GXxor: return PATINVERT;
        case GXinvert: return DSTINVERT;
        case GXset: return WHITENESS;
        default: return PATCOPY;
    }
}

// Rows of pixels, collected as runs and filled with the selected brush.
struct RunFiller {
    HDC hdc;
    DWORD rop;
    void run(int x0, int x1, int y) const {
        if (x1 > x0) PatBlt(hdc, x0, y, x1 - x0, 1, rop);
    }
};

// Fills the pixels of [x0, x1) x [y0, y1), clipped to the buffer, whose
// nudged centre satisfies inside(px, py).
template <typename Inside>
void fill_where(const DrawableImpl& r, const RunFiller& out, long long x0, long long y0,
                long long x1, long long y1, Inside inside) {
    int left = static_cast<int>(std::max<long long>(x0, 0));
    int right = static_cast<int>(std::min<long long>(x1, r.width));
    int top = static_cast<int>(std::max<long long>(y0, 0));
    int bottom = static_cast<int>(std::min<long long>(y1, r.height));
    for (int y = top; y < bottom; ++y) {
        int start = -1;
        for (int x = left; x < right; ++x) {
            bool in = inside(x + kNudgeX, y + kNudgeY);
            if (in && start < 0) start = x;
            if (!in && start >= 0) {
                out.run(start, x, y);
                start = -1;
            }
        }
        if (start >= 0) out.run(start, right, y);
    }
}

const int kFullCircle = 23040;  // 360 degrees in 64ths
const double kPi = 3.14159265358979323846;

// An X arc: the ellipse in the box (x, y, width, height), angles in degrees
// counter-clockwise from three o'clock, the sweep normalised to be positive.
struct ArcShape {
    double cx, cy, a, b;
    double start, sweep;
    bool full;
};

ArcShape arc_shape(int x, int y, unsigned width, unsigned height, int angle1, int angle2) {
    ArcShape s;
    s.a = width * 0.5;
    s.b = height * 0.5;
    s.cx = x + s.a;
    s.cy = y + s.b;
    s.full = std::abs(angle2) >= kFullCircle;
    s.start = (angle2 < 0 ? angle1 + angle2 : angle1) / 64.0;
    s.sweep = std::abs(angle2) / 64.0;
    return s;
}

// X's angle of (px, py), in degrees (y grows downwards). X measures arc
// angles on the circle the ellipse is scaled from: the angle t names the
// point (cx + a cos t, cy - b sin t), so off the axes of a non-circular
// ellipse it is not the angle seen from the centre.
double angle_of(const ArcShape& s, double px, double py) {
    double a = s.a > 0 ? s.a : 1, b = s.b > 0 ? s.b : 1;
    return std::atan2((s.cy - py) / b, (px - s.cx) / a) * 180.0 / kPi;
}

bool within_sweep(const ArcShape& s, double degrees, double slack = 0) {
    if (s.full) return true;
    double t = std::fmod(degrees - s.start + slack, 360.0);
    if (t < 0) t += 360.0;
    return t <= s.sweep + 2 * slack;
}

// Strictly inside the ellipse of half-axes (a, b) around the arc's centre.
bool in_ellipse(const ArcShape& s, double a, double b, double px, double py) {
    if (a <= 0 || b <= 0) return false;
    double u = (px - s.cx) / a, v = (py - s.cy) / b;
    return u * u + v * v < 1.0;
}

// The point of the ellipse at X's angle `degrees` (see angle_of).
void ray_point(const ArcShape& s, double degrees, double& px, double& py) {
    double t = degrees * kPi / 180.0;
    px = s.cx + s.a * std::cos(t);
    py = s.cy - s.b * std::sin(t);
}

void fill_arc_shape(const DrawableImpl& r, const RunFiller& out, const ArcShape& s, bool chord) {
    double sx, sy, ex, ey, mx, my;
    ray_point(s, s.start, sx, sy);
    ray_point(s, s.start + s.sweep, ex, ey);
    ray_point(s, s.start + s.sweep / 2, mx, my);
    // The side of the chord the arc lies on.
    auto side = [&](double px, double py) { return (ex - sx) * (py - sy) - (ey - sy) * (px - sx); };
    bool mid_side = side(mx, my) > 0;
    fill_where(r, out, std::floor(s.cx - s.a), std::floor(s.cy - s.b), std::ceil(s.cx + s.a) + 1,
               std::ceil(s.cy + s.b) + 1, [&](double px, double py) {
                   if (!in_ellipse(s, s.a, s.b, px, py)) return false;
                   if (s.full) return true;
                   if (chord) return (side(px, py) > 0) == mid_side;
                   return within_sweep(s, angle_of(s, px, py));
               });
}

// How far (px, py) lies past the cut across the band at `degrees`, along
// the sweep's direction: X cuts a wide arc's ends along the ellipse's normal
// (for a circle, the radius).
double past_cut(const ArcShape& s, double degrees, double px, double py) {
    double t = degrees * kPi / 180.0, ex, ey;
    ray_point(s, degrees, ex, ey);
    return (px - ex) * (-s.a * std::sin(t)) + (py - ey) * (-s.b * std::cos(t));
}

// The angle between two angles, 0 to 180 degrees.
double angle_gap(double from, double to) {
    double d = std::fmod(std::fabs(from - to), 360.0);
    return d > 180 ? 360 - d : d;
}

// Within the sweep of a wide arc: near an end the cut decides, elsewhere
// the angle.
bool in_wide_sweep(const ArcShape& s, double px, double py) {
    if (s.full) return true;
    const double kNearEnd = 30;  // degrees; the cuts only matter within the band's width
    double t = angle_of(s, px, py), end = s.start + s.sweep;
    bool near_start = angle_gap(t, s.start) < kNearEnd, near_end = angle_gap(t, end) < kNearEnd;
    if (!near_start && !near_end) return within_sweep(s, t);
    bool after_start = past_cut(s, s.start, px, py) >= 0;
    bool before_end = past_cut(s, end, px, py) <= 0;
    if (near_start && near_end)
        return s.sweep <= 180 ? after_start && before_end : after_start || before_end;
    return near_start ? after_start : before_end;
}

// The distance from (px, py) to the ellipse: the nearest point on it,
// refined from the middle of the point's quadrant along the curve's
// evolute.
double ellipse_distance(const ArcShape& s, double px, double py) {
    double qx = std::fabs(px - s.cx), qy = std::fabs(py - s.cy), tx = 0.7071, ty = 0.7071;
    double a = s.a, b = s.b;
    for (int i = 0; i < 6; ++i) {
        double ex = (a * a - b * b) * tx * tx * tx / a, ey = (b * b - a * a) * ty * ty * ty / b;
        double rx = a * tx - ex, ry = b * ty - ey, dx = qx - ex, dy = qy - ey;
        double r = std::hypot(rx, ry), q = std::hypot(dx, dy);
        if (q == 0) break;
        tx = std::min(1.0, std::max(0.0, (dx * r / q + ex) / a));
        ty = std::min(1.0, std::max(0.0, (dy * r / q + ey) / b));
        double t = std::hypot(tx, ty);
        tx /= t;
        ty /= t;
    }
    return std::hypot(qx - a * tx, qy - b * ty);
}

// Within the band of half-width `half` around the ellipse, its inner edge
// included, its outer one not. For an ellipse that is not a circle the band's
// edges are the curves at that distance from it, not scaled ellipses.
bool in_band(const ArcShape& s, double half, double px, double py) {
    if (s.a == s.b || s.a <= half || s.b <= half)
        return in_ellipse(s, s.a + half, s.b + half, px, py) &&
               !in_ellipse(s, s.a - half, s.b - half, px, py);
    double d = ellipse_distance(s, px, py);
    return in_ellipse(s, s.a, s.b, px, py) ? d <= half : d < half;
}

// A wide arc: the band of the line width around the ellipse, cut at its
// ends along the normal.
void wide_arc(const DrawableImpl& r, const RunFiller& out, const ArcShape& s, int line_width) {
    double half = line_width * 0.5;
    fill_where(
        r, out, std::floor(s.cx - s.a - half) - 1, std::floor(s.cy - s.b - half) - 1,
        std::ceil(s.cx + s.a + half) + 2, std::ceil(s.cy + s.b + half) + 2,
        [&](double px, double py) { return in_band(s, half, px, py) && in_wide_sweep(s, px, py); });
}

// The pixels of a thin (line width 0) ellipse: in each column where the
// curve, at its nearest pixel, is no steeper than 45 degrees the nearest
// row, elsewhere in each row the nearest column (both at 45 degrees).
std::vector<POINT> thin_ellipse(const ArcShape& s) {
    std::vector<POINT> pts;
    auto add = [&](double px, double py) {
        POINT p = {static_cast<LONG>(std::floor(px + 0.5)),
                   static_cast<LONG>(std::floor(py + 0.5))};
        pts.push_back(p);
    };
    for (long long i = static_cast<long long>(std::ceil(s.cx - s.a)); i <= s.cx + s.a; ++i) {
        double dx = i - s.cx, k = 1 - dx * dx / (s.a * s.a);
        double dy = s.b * std::sqrt(std::max(k, 0.0));
        if (s.b * s.b * std::fabs(dx) > s.a * s.a * std::floor(dy + 0.5)) continue;
        add(static_cast<double>(i), s.cy - dy);
        add(static_cast<double>(i), s.cy + dy);
    }
    for (long long j = static_cast<long long>(std::ceil(s.cy - s.b)); j <= s.cy + s.b; ++j) {
        double dy = j - s.cy, k = 1 - dy * dy / (s.b * s.b);
        double dx = s.a * std::sqrt(std::max(k, 0.0));
        if (s.a * s.a * std::fabs(dy) > s.b * s.b * std::floor(dx + 0.5)) continue;
        add(s.cx - dx, static_cast<double>(j));
        add(s.cx + dx, static_cast<double>(j));
    }
    std::sort(pts.begin(), pts.end(),
              [](const POINT& p, const POINT& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const POINT& p, const POINT& q) { return p.x == q.x && p.y == q.y; }),
              pts.end());
    return pts;
}

// The curve pixel nearest the arc's point at `degrees`; of two as near, the
// one within the sweep.
size_t nearest_pixel(const ArcShape& s, const std::vector<POINT>& pts, double degrees) {
    double px, py;
    ray_point(s, degrees, px, py);
    size_t best = 0;
    double best_d = 1e300;
    for (size_t i = 0; i < pts.size(); ++i) {
        double d = std::hypot(pts[i].x - px, pts[i].y - py);
        bool tie = std::fabs(d - best_d) < 1e-9;
        if (d < best_d - 1e-9 || (tie && within_sweep(s, angle_of(s, pts[i].x, pts[i].y)))) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// A thin arc: the curve's pixels within the sweep and, so that even the
// smallest sweep shows, the pixels nearest its two ends.
void thin_arc(const RunFiller& out, const ArcShape& s) {
    if (s.a <= 0 || s.b <= 0) return;
    std::vector<POINT> pts = thin_ellipse(s);
    if (pts.empty()) return;
    std::vector<bool> keep(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        keep[i] = within_sweep(s, angle_of(s, pts[i].x, pts[i].y), 1e-9);
    if (!s.full) {
        keep[nearest_pixel(s, pts, s.start)] = true;
        keep[nearest_pixel(s, pts, s.start + s.sweep)] = true;
    }
    for (size_t i = 0; i < pts.size(); ++i)
        if (keep[i]) out.run(pts[i].x, pts[i].x + 1, pts[i].y);
}

// Even-odd polygon fill by X's pixel rule, one scan line per row.
void fill_polygon(const DrawableImpl& r, const RunFiller& out, const std::vector<POINT>& pts) {
    LONG top = pts[0].y, bottom = pts[0].y;
    for (const POINT& p : pts) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    std::vector<double> cuts;
    for (long long y = std::max<long long>(top, 0); y <= bottom && y < r.height; ++y) {
        double sy = y + kNudgeY;
        cuts.clear();
        for (size_t i = 0; i < pts.size(); ++i) {
            const POINT& p = pts[i];
            const POINT& q = pts[(i + 1) % pts.size()];
            if ((p.y < sy) == (q.y < sy)) continue;
            cuts.push_back(p.x + (sy - p.y) * (q.x - p.x) / static_cast<double>(q.y - p.y));
        }
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
            // Centres x with cuts[k] < x + nudge < cuts[k + 1].
            double first = std::floor(cuts[k] - kNudgeX) + 1;
            double last = std::ceil(cuts[k + 1] - kNudgeX) - 1;
            first = std::max(first, 0.0);
            last = std::min(last, r.width - 1.0);
            if (last >= first)
                out.run(static_cast<int>(first), static_cast<int>(last) + 1, static_cast<int>(y));
        }
    }
}

// ---- Lines: X's rule computed here, filled as row runs --------------------
//
// Thin lines (width 0) step as the X server's Bresenham does: one pixel per
// step along the major axis (y when |dy| >= |dx|), the error starting at
// -major and growing by 2 minor a step; once it reaches zero the minor axis
// steps too and the error drops by 2 major, so a tie at exactly half a pixel
// steps. A segment leaves out its end point unless it is the last one and
// the cap is not CapNotLast.
//
// Wide lines (width 1 and up) are the polygon of the line: the rectangle
// of the line width along each segment, extended by half the width for
// CapProjecting, with a disc of that diameter for CapRound, and at each
// joint of a polyline the miter (a bevel below 11 degrees), the disc or the
// bevel triangle the join style asks for. It is filled by the pixel-centre
// rule above, every piece merged into one set of row spans so that no pixel
// is drawn twice.
//
// Dashes run along the line's length from the GC's dash offset, even
// entries on, odd ones off, and go on across the joints of a polyline: a
// thin line counts one per pixel stepped, a wide one its Euclidean length,
// each dash then drawn as a wide segment with the GC's caps. LineDoubleDash
// fills the off dashes in the background colour (with butt caps).

struct Vec {
    double x, y;
};

// Row spans [x0, x1) of one colour within the rows of the buffer, merged so
// that overlapping pieces of a line fill each pixel once.
struct Spans {
    struct Run {
        int y, x0, x1;
    };
    int width, height;  // of the buffer: rows outside are never visited
    std::vector<Run> runs;
    void add(int x0, int x1, int y) {
        if (x1 > x0) runs.push_back({y, x0, x1});
    }
    long long first_row(double top) const {
        return std::max(0LL, static_cast<long long>(std::floor(top)));
    }
    double last_row(double bottom) const { return std::min(bottom, height - 1.0); }
    void fill(const DrawableImpl& r, const RunFiller& out) {
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
        size_t i = 0;
        while (i < runs.size()) {
            Run cur = runs[i++];
            while (i < runs.size() && runs[i].y == cur.y && runs[i].x0 <= cur.x1)
                cur.x1 = std::max(cur.x1, runs[i++].x1);
            if (cur.y < 0 || cur.y >= r.height) continue;
            out.run(std::max(cur.x0, 0), std::min(cur.x1, r.width), cur.y);
        }
    }
};

// The pixels whose nudged centre lies inside the polygon (even-odd).
void polygon_spans(Spans& spans, const Vec* pts, size_t n) {
    double top = pts[0].y, bottom = pts[0].y;
    for (size_t i = 0; i < n; ++i) {
        top = std::min(top, pts[i].y);
        bottom = std::max(bottom, pts[i].y);
    }
    std::vector<double> cuts;
    for (long long y = spans.first_row(top); y <= spans.last_row(bottom); ++y) {
        double sy = y + kNudgeY;
        cuts.clear();
        for (size_t i = 0; i < n; ++i) {
            const Vec& p = pts[i];
            const Vec& q = pts[(i + 1) % n];
            if ((p.y < sy) == (q.y < sy)) continue;
            cuts.push_back(p.x + (sy - p.y) * (q.x - p.x) / (q.y - p.y));
        }
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
            double first = std::floor(cuts[k] - kNudgeX) + 1;
            double last = std::ceil(cuts[k + 1] - kNudgeX) - 1;
            first = std::max(first, -1.0);  // never past the int range of a far line
            last = std::min(last, spans.width + 0.0);
            if (last >= first)
                spans.add(static_cast<int>(first), static_cast<int>(last) + 1, static_cast<int>(y));
        }
    }
}

// The pixels whose nudged centre lies strictly inside the disc.
void disc_spans(Spans& spans, Vec c, double radius) {
    for (long long y = spans.first_row(c.y - radius); y <= spans.last_row(std::ceil(c.y + radius));
         ++y) {
        double dy = y + kNudgeY - c.y, k = radius * radius - dy * dy;
        if (k <= 0) continue;
        double half = std::sqrt(k);
        double first = std::floor(c.x - half - kNudgeX) + 1;
        double last = std::ceil(c.x + half - kNudgeX) - 1;
        first = std::max(first, -1.0);  // never past the int range of a far line
        last = std::min(last, spans.width + 0.0);
        if (last >= first)
            spans.add(static_cast<int>(first), static_cast<int>(last) + 1, static_cast<int>(y));
    }
}

// One wide segment from p to q, with the GC's cap at p when cap_p and at q
// when cap_q is set (a butt end otherwise: a joint, or a dash going on).
void segment_spans(Spans& spans, Vec p, Vec q, double width, int cap, bool cap_p, bool cap_q) {
    double half = width / 2, dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
    if (len == 0) {
        if (cap == CapRound && (cap_p || cap_q)) disc_spans(spans, p, half);
        if (cap == CapProjecting && (cap_p || cap_q)) {
            Vec sq[4] = {{p.x - half, p.y - half},
                         {p.x + half, p.y - half},
                         {p.x + half, p.y + half},
                         {p.x - half, p.y + half}};
            polygon_spans(spans, sq, 4);
        }
        return;
    }
    Vec u = {dx / len, dy / len}, n = {-u.y * half, u.x * half};
    if (cap == CapProjecting) {
        if (cap_p) p = {p.x - u.x * half, p.y - u.y * half};
        if (cap_q) q = {q.x + u.x * half, q.y + u.y * half};
    }
    Vec quad[4] = {{p.x + n.x, p.y + n.y},
                   {q.x + n.x, q.y + n.y},
                   {q.x - n.x, q.y - n.y},
                   {p.x - n.x, p.y - n.y}};
    polygon_spans(spans, quad, 4);
    if (cap == CapRound) {
        if (cap_p) disc_spans(spans, p, half);
        if (cap_q) disc_spans(spans, q, half);
    }
}

Vec unit(Vec a, Vec b) {
    double len = std::hypot(b.x - a.x, b.y - a.y);
    return {(b.x - a.x) / len, (b.y - a.y) / len};
}

// The join at v of the segment arriving along unit a with the one leaving
// along unit b.
void join_spans(Spans& spans, Vec v, Vec a, Vec b, double width, int join) {
    double half = width / 2, turn = a.x * b.y - a.y * b.x, dot = a.x * b.x + a.y * b.y;
    if (turn == 0 && dot > 0) return;  // straight on: the segments meet flush
    if (join == JoinRound) {
        disc_spans(spans, v, half);
        return;
    }
    // The outer side: away from the turn (y grows downwards).
    double s = turn > 0 ? -half : half;
    Vec oa = {-a.y * s, a.x * s}, ob = {-b.y * s, b.x * s};
    Vec pa = {v.x + oa.x, v.y + oa.y}, pb = {v.x + ob.x, v.y + ob.y};
    // X falls back to a bevel where the lines meet at less than 11 degrees.
    const double kMiterMin = 11.0 * kPi / 180.0;
    bool miter =
        join == JoinMiter && kPi - std::acos(std::max(-1.0, std::min(1.0, dot))) >= kMiterMin;
    if (miter) {
        Vec tip = {v.x + (oa.x + ob.x) / (1 + dot), v.y + (oa.y + ob.y) / (1 + dot)};
        Vec shape[4] = {v, pa, tip, pb};
        polygon_spans(spans, shape, 4);
    } else {
        Vec shape[3] = {v, pa, pb};
        polygon_spans(spans, shape, 3);
    }
}

// Where along its pattern a dashed line is: the dash index and the length
// left in it.
struct DashState {
    const std::vector<unsigned char>* dashes;
    size_t index;
    double left;
    bool on() const { return index % 2 == 0; }
    void next() {
        index = (index + 1) % dashes->size();
        left = (*dashes)[index];
    }
    double period() const {
        double sum = 0;
        for (unsigned char v : *dashes) sum += v;
        return sum;
    }
    // Goes `length` (not negative) further along, whole periods at once.
    void advance(double length) {
        length = std::fmod(length, period());
        while (length >= left) {
            length -= left;
            next();
        }
        left -= length;
    }
};

// The pattern at the start of a line: the GC's dash offset into it.
DashState dash_start(const _XGC& gc) {
    DashState d = {&gc.dashes, 0, static_cast<double>(gc.dashes[0])};
    double offset = std::fmod(static_cast<double>(gc.dash_offset), d.period());
    d.advance(offset < 0 ? offset + d.period() : offset);
    return d;
}

// The steps k in [0, len) of a line from `start` along `sign` whose major
// coordinate stays within [0, limit): steps outside draw nothing, however
// far the line reaches.
void visible_steps(long long start, int sign, long long len, int limit, long long& first,
                   long long& last) {
    if (sign > 0) {
        first = std::max(0LL, -start);
        last = std::min(len - 1, limit - 1 - start);
    } else {
        first = std::max(0LL, start - (limit - 1));
        last = std::min(len - 1, start);
    }
}

// A thin polyline by the server's Bresenham, dashed when the GC says so.
// After k major steps the minor axis has stepped (2 minor k + major) /
// (2 major) times, the count the error term above gives.
void thin_polyline(Spans& on, Spans& off, const std::vector<POINT>& pts, const _XGC& gc) {
    bool dashed = gc.line_style != LineSolid;
    DashState dash = dash_start(gc);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        long long x0 = pts[i].x, y0 = pts[i].y;
        long long adx = pts[i + 1].x - x0, ady = pts[i + 1].y - y0;
        int sx = adx < 0 ? -1 : 1, sy = ady < 0 ? -1 : 1;
        adx = std::llabs(adx);
        ady = std::llabs(ady);
        bool y_major = ady >= adx;
        long long major = y_major ? ady : adx, minor = y_major ? adx : ady;
        // The last point, unless the cap leaves it out or it closes the line
        // on its first point, which is drawn already.
        bool last = i + 2 == pts.size() && gc.cap_style != CapNotLast &&
                    !(pts.back().x == pts[0].x && pts.back().y == pts[0].y);
        long long len = major + (last ? 1 : 0), first_k, last_k;
        visible_steps(y_major ? y0 : x0, y_major ? sy : sx, len, y_major ? on.height : on.width,
                      first_k, last_k);
        if (first_k > last_k) {
            if (dashed) dash.advance(static_cast<double>(len));
            continue;
        }
        if (dashed) dash.advance(static_cast<double>(first_k));
        for (long long k = first_k; k <= last_k; ++k) {
            long long n = major ? (2 * minor * k + major) / (2 * major) : 0;
            long long x = x0 + sx * (y_major ? n : k), y = y0 + sy * (y_major ? k : n);
            bool inside = x >= 0 && x < on.width && y >= 0 && y < on.height;
            if (inside && (!dashed || dash.on()))
                on.add(static_cast<int>(x), static_cast<int>(x) + 1, static_cast<int>(y));
            else if (inside && gc.line_style == LineDoubleDash)
                off.add(static_cast<int>(x), static_cast<int>(x) + 1, static_cast<int>(y));
            if (dashed && --dash.left <= 0) dash.next();
        }
        if (dashed) dash.advance(static_cast<double>(len - 1 - last_k));
    }
}

// The part [t0, t1] of the segment from p along unit u of length len that
// lies within the buffer grown by `margin` on every side (Liang-Barsky);
// false when none does.
bool visible_part(const Spans& box, Vec p, Vec u, double len, double margin, double& t0,
                  double& t1) {
    t0 = 0;
    t1 = len;
    const double lo[2] = {-margin, -margin}, hi[2] = {box.width + margin, box.height + margin};
    const double start[2] = {p.x, p.y}, dir[2] = {u.x, u.y};
    for (int axis = 0; axis < 2; ++axis) {
        if (dir[axis] == 0) {
            if (start[axis] < lo[axis] || start[axis] > hi[axis]) return false;
            continue;
        }
        double a = (lo[axis] - start[axis]) / dir[axis], b = (hi[axis] - start[axis]) / dir[axis];
        t0 = std::max(t0, std::min(a, b));
        t1 = std::min(t1, std::max(a, b));
    }
    return t0 <= t1;
}

// A wide polyline: segments, joins (a closed one joins its ends too) and
// caps, or its dashes.
void wide_polyline(Spans& on, Spans& off, const std::vector<POINT>& raw, const _XGC& gc) {
    std::vector<Vec> pts;
    for (const POINT& p : raw)
        if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y)
            pts.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    double width = gc.line_width;
    if (pts.size() == 1) {
        segment_spans(on, pts[0], pts[0], width, gc.cap_style, true, true);
        return;
    }
    bool closed = pts.size() > 2 && raw.front().x == raw.back().x && raw.front().y == raw.back().y;
    size_t nseg = pts.size() - 1;
    if (gc.line_style == LineSolid) {
        for (size_t i = 0; i < nseg; ++i)
            segment_spans(on, pts[i], pts[i + 1], width, gc.cap_style, i == 0 && !closed,
                          i + 1 == nseg && !closed);
        for (size_t i = 1; i < nseg; ++i)
            join_spans(on, pts[i], unit(pts[i - 1], pts[i]), unit(pts[i], pts[i + 1]), width,
                       gc.join_style);
        if (closed)
            join_spans(on, pts[0], unit(pts[nseg - 1], pts[nseg]), unit(pts[0], pts[1]), width,
                       gc.join_style);
        return;
    }
    DashState dash = dash_start(gc);
    for (size_t i = 0; i < nseg; ++i) {
        Vec p = pts[i], q = pts[i + 1], u = unit(p, q);
        double len = std::hypot(q.x - p.x, q.y - p.y), at = 0, visible_end = len;
        if (i > 0 && dash.on()) join_spans(on, p, unit(pts[i - 1], p), u, width, gc.join_style);
        // Only the dashes that can reach the buffer are walked one by one.
        if (!visible_part(on, p, u, len, width + 1, at, visible_end)) at = visible_end = len;
        dash.advance(at);
        while (at < visible_end) {
            double end = std::min(len, at + dash.left);
            Vec a = {p.x + u.x * at, p.y + u.y * at}, b = {p.x + u.x * end, p.y + u.y * end};
            // A dash goes on across a joint: no cap there.
            bool starts = at > 0 || i == 0 || dash.left == dash.dashes->at(dash.index);
            bool ends = end < len || i + 1 == nseg;
            if (dash.on())
                segment_spans(on, a, b, width, gc.cap_style, starts, ends);
            else if (gc.line_style == LineDoubleDash)
                segment_spans(off, a, b, width, CapButt, starts, ends);
            dash.left -= end - at;
            at = end;
            if (dash.left <= 1e-9) dash.next();
        }
        if (at < len) dash.advance(len - at);
        // The server carries a whole number of pixels into the next segment.
        dash.left = std::trunc(dash.left);
        if (dash.left <= 1e-9) dash.next();
    }
    // A closed line whose first dash is on joins its ends there.
    if (closed && dash_start(gc).on())
        join_spans(on, pts[0], unit(pts[nseg - 1], pts[nseg]), unit(pts[0], pts[1]), width,
                   gc.join_style);
}

// Draws a polyline by X's rule: the foreground's spans, then for
// LineDoubleDash the off dashes in the background colour.
void draw_polyline(const DrawableImpl& r, const RunFiller& out, const std::vector<POINT>& pts,
                   const _XGC& gc) {
    Spans on = {r.width, r.height, {}}, off = on;
    if (gc.line_width <= 0)
        thin_polyline(on, off, pts, gc);
    else
        wide_polyline(on, off, pts, gc);
    on.fill(r, out);
    if (off.runs.empty()) return;
    HBRUSH background = CreateSolidBrush(to_colorref(gc.background));
    if (!background) return;
    HGDIOBJ old = SelectObject(out.hdc, background);
    off.fill(r, out);
    SelectObject(out.hdc, old);
    DeleteObject(background);
}

// Runs one filled primitive with the GC's solid brush and function.
template <typename Draw>
int fill_primitive(Drawable d, GC gc, Draw draw) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(d);
    gc = resolve_gc(gc);
    if (!has_pixels(r) || !gc) return 0;
    Applied applied = apply_gc(*r, *gc, false);
    RunFiller out = {r->hdc, fill_rop_of(gc->function)};
    draw(*r, out, *gc);
    return 1;
}

int draw_text(Drawable d, GC gc, int x, int y, const char* string, int length) {
    if (!string) return 0;
    return draw_primitive(d, gc, false, [&](HDC hdc, const _XGC&) {
        std::wstring text = widen_n(string, length);
        if (text.empty()) return;
        SetTextAlign(hdc, TA_BASELINE);
        TextOutW(hdc, x, y, text.c_str(), static_cast<int>(text.size()));
    });
}

}  // namespace

extern "C" {

int XDrawPoint(Display*, Drawable d, GC gc, int x, int y) {
    return draw_primitive(d, gc, false, [&](HDC hdc, const _XGC& g) {
        SetPixelV(hdc, x, y, to_colorref(g.foreground));
    });
}

int XDrawPoints(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode) {
    for (const POINT& p : absolute_points(points, npoints, mode))
        XDrawPoint(display, d, gc, p.x, p.y);
    return 1;
}

int XDrawLine(Display*, Drawable d, GC gc, int x1, int y1, int x2, int y2) {
    std::vector<POINT> pts = {{x1, y1}, {x2, y2}};
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        draw_polyline(r, out, pts, g);
    });
}

int XDrawLines(Display*, Drawable d, GC gc, XPoint* points, int npoints, int mode) {
    if (!points || npoints <= 1) return 0;
    std::vector<POINT> pts = absolute_points(points, npoints, mode);
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        draw_polyline(r, out, pts, g);
    });
}

// X draws a rectangle as the closed line around it: its corners are joins.
int XDrawRectangle(Display*, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
    int right = x + static_cast<int>(width), bottom = y + static_cast<int>(height);
    std::vector<POINT> pts = {{x, y}, {right, y}, {right, bottom}, {x, bottom}, {x, y}};
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        draw_polyline(r, out, pts, g);
    });
}

int XDrawRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int n) {
    for (int i = 0; rectangles && i < n; ++i)
        XDrawRectangle(display, d, gc, rectangles[i].x, rectangles[i].y, rectangles[i].width,
                       rectangles[i].height);
    return 1;
}

int XFillRectangle(Display*, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
    return fill_primitive(d, gc, [&](DrawableImpl&, const RunFiller& out, const _XGC&) {
        if (width > 0 && height > 0)
            PatBlt(out.hdc, x, y, static_cast<int>(width), static_cast<int>(height), out.rop);
    });
}

int XFillRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int n) {
    for (int i = 0; rectangles && i < n; ++i)
        XFillRectangle(display, d, gc, rectangles[i].x, rectangles[i].y, rectangles[i].width,
                       rectangles[i].height);
    return 1;
}

int XDrawArc(Display*, Drawable d, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2) {
    ArcShape shape = arc_shape(x, y, width, height, angle1, angle2);
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        if (g.line_width > 0)
            wide_arc(r, out, shape, g.line_width);
        else
            thin_arc(out, shape);
    });
}

int XFillArc(Display*, Drawable d, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2) {
    ArcShape shape = arc_shape(x, y, width, height, angle1, angle2);
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC& g) {
        fill_arc_shape(r, out, shape, g.arc_mode == ArcChord);
    });
}

int XFillPolygon(Display*, Drawable d, GC gc, XPoint* points, int npoints, int, int mode) {
    if (!points || npoints <= 2) return 0;
    std::vector<POINT> pts = absolute_points(points, npoints, mode);
    return fill_primitive(d, gc, [&](DrawableImpl& r, const RunFiller& out, const _XGC&) {
        fill_polygon(r, out, pts);
    });
}

int XDrawString(Display*, Drawable d, GC gc, int x, int y, const char* string, int length) {
    return draw_text(d, gc, x, y, string, length);
}

// Like XDrawString: the background behind the glyphs is left as it was.
int XDrawImageString(Display*, Drawable d, GC gc, int x, int y, const char* string, int length) {
    return draw_text(d, gc, x, y, string, length);
}

int XTextWidth(XFontStruct* font_struct, const char* string, int count) {
    Lock lock(g_mu);
    if (!string || count <= 0 || !font_struct) return 0;
    auto font = g_fonts.find(font_struct->fid);
    if (font == g_fonts.end()) return count * font_struct->max_bounds.width;
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!hdc) return count * font_struct->max_bounds.width;
    HGDIOBJ old = SelectObject(hdc, font->second.hfont);
    std::wstring text = widen_n(string, count);
    SIZE size = {0, 0};
    if (!text.empty())
        GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return size.cx;
}

}  // extern "C"

// ======================================================================
// Fonts
// ======================================================================

namespace {

struct FontRequest {
    int height;
    int weight;
    bool italic;
    bool fixed;
};

std::vector<std::string> split_dashes(const std::string& name) {
    std::vector<std::string> fields(1);
    for (char c : name) {
        if (c == '-')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Pixel size, weight and slant from an XLFD or a short name.
FontRequest parse_font_name(const std::string& name) {
    FontRequest req = {-13, FW_NORMAL, false, false};
    std::vector<std::string> fields = split_dashes(name);
    if (fields.size() >= 8 && std::atoi(fields[7].c_str()) > 0)
        req.height = -std::atoi(fields[7].c_str());
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    req.fixed = contains(lower, "fixed") || contains(lower, "courier") || contains(lower, "mono");
    if (contains(lower, "bold")) req.weight = FW_BOLD;
    req.italic = contains(lower, "-i-") || contains(lower, "italic") || contains(lower, "oblique");
    return req;
}

}  // namespace

extern "C" {

XFontStruct* XLoadQueryFont(Display*, const char* name) {
    Lock lock(g_mu);
    FontRequest req = parse_font_name(name ? name : "fixed");
    HFONT hfont =
        CreateFontW(req.height, 0, 0, 0, req.weight, req.italic, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                    req.fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS),
                    req.fixed ? L"Consolas" : L"Tahoma");
    if (!hfont) return nullptr;
    TEXTMETRICW tm;
    std::memset(&tm, 0, sizeof tm);
    SIZE m = {0, 0};
    HDC hdc = CreateCompatibleDC(nullptr);
    if (hdc) {
        HGDIOBJ old = SelectObject(hdc, hfont);
        GetTextMetricsW(hdc, &tm);
        GetTextExtentPoint32W(hdc, L"M", 1, &m);
        SelectObject(hdc, old);
        DeleteDC(hdc);
    }
    XFontStruct* info = new XFontStruct();
    std::memset(info, 0, sizeof *info);
    info->fid = g_next_font++;
    info->min_char_or_byte2 = 32;
    info->max_char_or_byte2 = 255;
    info->ascent = tm.tmAscent;
    info->descent = tm.tmDescent;
    info->min_bounds.ascent = info->max_bounds.ascent = tm.tmAscent;
    info->min_bounds.descent = info->max_bounds.descent = tm.tmDescent;
    if (req.fixed) {
        info->min_bounds.width = info->max_bounds.width = m.cx;
    } else {
        info->min_bounds.width = tm.tmAveCharWidth;
        info->max_bounds.width = tm.tmMaxCharWidth;
    }
    g_fonts[info->fid] = FontImpl{hfont, info};
    return info;
}

int XFreeFont(Display*, XFontStruct* font_struct) {
    Lock lock(g_mu);
    if (!font_struct) return 0;
    auto font = g_fonts.find(font_struct->fid);
    if (font == g_fonts.end()) return 1;
    DeleteObject(font->second.hfont);
    delete font->second.info;
    g_fonts.erase(font);
    return 1;
}

// ======================================================================
// Colours (no lock: the visual is TrueColor and there is nothing to share)
// ======================================================================

Status XAllocColor(Display*, Colormap, XColor* color) {
    if (!color) return 0;
    color->pixel = (static_cast<unsigned long>(color->red >> 8) << 16) |
                   (static_cast<unsigned long>(color->green >> 8) << 8) |
                   static_cast<unsigned long>(color->blue >> 8);
    return 1;
}

int XQueryColor(Display*, Colormap, XColor* color) {
    if (!color) return 0;
    color->red = static_cast<unsigned short>(((color->pixel >> 16) & 0xFF) * 257);
    color->green = static_cast<unsigned short>(((color->pixel >> 8) & 0xFF) * 257);
    color->blue = static_cast<unsigned short>((color->pixel & 0xFF) * 257);
    return 1;
}

int XQueryColors(Display* display, Colormap colormap, XColor* colors, int ncolors) {
    if (!colors && ncolors > 0) return 0;
    for (int i = 0; i < ncolors; ++i) XQueryColor(display, colormap, &colors[i]);
    return 1;
}

Status XAllocNamedColor(Display*, Colormap, const char* color_name, XColor* screen_def,
                        XColor* exact_def) {
    static const std::map<std::string, unsigned long> named = {
        {"black", 0x000000}, {"white", 0xFFFFFF},  {"red", 0xFF0000},    {"green", 0x00FF00},
        {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF},   {"magenta", 0xFF00FF},
        {"gray", 0x808080},  {"grey", 0x808080},   {"orange", 0xFFA500}, {"purple", 0x800080},
    };
    auto it = color_name ? named.find(color_name) : named.end();
    unsigned long pixel = it != named.end() ? it->second : 0;
    for (XColor* out : {screen_def, exact_def}) {
        if (!out) continue;
        out->pixel = pixel;
        XQueryColor(nullptr, 1, out);
    }
    return it != named.end() ? 1 : 0;
}

}  // extern "C"

// ======================================================================
// Events, keyboard and atoms
// (the message pump and window procedure turn messages into queued events
// and key text; the calls after them read the queue)
// ======================================================================

namespace {

XEvent make_client_message(Window w, long data0, long data1) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(g_display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = data0;
    ev.xclient.data.l[1] = data1;
    return ev;
}

void pump_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            long del = static_cast<long>(XInternAtom(g_display, "WM_DELETE_WINDOW", False));
            enqueue(make_client_message(0, del, 0));
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

unsigned state_mask() {
    unsigned s = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) s |= ShiftMask;
    if (GetKeyState(VK_CAPITAL) & 0x0001) s |= LockMask;
    if (GetKeyState(VK_CONTROL) & 0x8000) s |= ControlMask;
    if (GetKeyState(VK_MENU) & 0x8000) s |= Mod1Mask;
    if (GetKeyState(VK_LBUTTON) & 0x8000) s |= Button1Mask;
    if (GetKeyState(VK_MBUTTON) & 0x8000) s |= Button2Mask;
    if (GetKeyState(VK_RBUTTON) & 0x8000) s |= Button3Mask;
    return s;
}

void on_size(Window id, DrawableImpl* r, LPARAM lparam) {
    int width = LOWORD(lparam);
    int height = HIWORD(lparam);
    if (!width || !height || !r) return;
    if (width == r->width && height == r->height) return;
    resize_dib(*r, width, height);
    if (!(r->event_mask & StructureNotifyMask)) return;
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.event = id;
    ev.xconfigure.window = id;
    ev.xconfigure.width = width;
    ev.xconfigure.height = height;
    ev.xconfigure.override_redirect = False;
    enqueue(ev);
}

void on_paint(HWND hwnd, Window id, DrawableImpl* r) {
    PAINTSTRUCT ps;
    HDC pdc = BeginPaint(hwnd, &ps);
    if (!r) {
        EndPaint(hwnd, &ps);
        return;
    }
    if (r->hdc && pdc) BitBlt(pdc, 0, 0, r->width, r->height, r->hdc, 0, 0, SRCCOPY);
    EndPaint(hwnd, &ps);
    if (!(r->event_mask & ExposureMask)) return;
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xexpose.type = Expose;
    ev.xexpose.window = id;
    ev.xexpose.x = ps.rcPaint.left;
    ev.xexpose.y = ps.rcPaint.top;
    ev.xexpose.width = std::max(0L, ps.rcPaint.right - ps.rcPaint.left);
    ev.xexpose.height = std::max(0L, ps.rcPaint.bottom - ps.rcPaint.top);
    ev.xexpose.count = 0;
    enqueue(ev);
}

void on_close(Window id, DrawableImpl* r) {
    Atom atom =
        (r && r->delete_atom) ? r->delete_atom : XInternAtom(g_display, "WM_DELETE_WINDOW", False);
    enqueue(make_client_message(id, static_cast<long>(atom), static_cast<long>(GetTickCount())));
}

bool shift_down() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

KeySym punctuation_keysym(WPARAM vk, bool shift) {
    struct Pair {
        WPARAM vk;
        char plain, shifted;
    };
    static const Pair kPairs[] = {
        {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
        {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},
        {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
    };
    for (const Pair& p : kPairs)
        if (p.vk == vk) return static_cast<unsigned char>(shift ? p.shifted : p.plain);
    return NoSymbol;
}

// Keysym of a virtual key, NoSymbol for keys that are not translated.
KeySym vk_to_keysym(WPARAM vk, LPARAM lparam) {
    bool shift = shift_down();
    if (vk >= '0' && vk <= '9') return vk;
    if (vk >= 'A' && vk <= 'Z') {
        bool caps = (GetKeyState(VK_CAPITAL) & 0x0001) != 0;
        return shift != caps ? vk : vk + 0x20;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return XK_KP_0 + (vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk <= VK_F24) return XK_F1 + (vk - VK_F1);
    switch (vk) {
        case VK_BACK: return XK_BackSpace;
        case VK_TAB: return shift ? XK_ISO_Left_Tab : XK_Tab;
        case VK_RETURN: return (lparam & (1 << 24)) ? XK_KP_Enter : XK_Return;
        case VK_SHIFT: return XK_Shift_L;
        case VK_CONTROL: return XK_Control_L;
        case VK_MENU: return XK_Alt_L;
        case VK_CAPITAL: return XK_Caps_Lock;
        case VK_ESCAPE: return XK_Escape;
        case VK_SPACE: return XK_space;
        case VK_PRIOR: return XK_Page_Up;
        case VK_NEXT: return XK_Page_Down;
        case VK_END: return XK_End;
        case VK_HOME: return XK_Home;
        case VK_LEFT: return XK_Left;
        case VK_UP: return XK_Up;
        case VK_RIGHT: return XK_Right;
        case VK_DOWN: return XK_Down;
        case VK_INSERT: return XK_Insert;
        case VK_DELETE: return XK_Delete;
        case VK_MULTIPLY: return XK_KP_Multiply;
        case VK_ADD: return XK_KP_Add;
        case VK_SUBTRACT: return XK_KP_Subtract;
        case VK_DECIMAL: return XK_KP_Decimal;
        case VK_DIVIDE: return XK_KP_Divide;
        default: return punctuation_keysym(vk, shift);
    }
}

// UTF-8 text that a key press types with the current keyboard state.
std::string typed_text(WPARAM vk, LPARAM lparam) {
    BYTE state[256];
    if (!GetKeyboardState(state)) return std::string();
    wchar_t wide[8] = {0};
    UINT scan = (lparam >> 16) & 0xFF;
    int n = ToUnicodeEx(static_cast<UINT>(vk), scan, state, wide, 7, 0, GetKeyboardLayout(0));
    if (n <= 0) return std::string();
    char out[32] = {0};
    int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, 31, nullptr, nullptr);
    if (m <= 0) return std::string();
    return std::string(out, strnlen(out, static_cast<size_t>(m)));
}

// Queues the key event; false for keys that are not translated.
bool on_key(HWND hwnd, Window id, UINT message, WPARAM vk, LPARAM lparam) {
    KeySym keysym = vk_to_keysym(vk, lparam);
    if (keysym == NoSymbol) return false;
    bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    POINT pt = {0, 0};
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xkey.type = press ? KeyPress : KeyRelease;
    ev.xkey.window = id;
    ev.xkey.root = 1;
    ev.xkey.time = GetTickCount();
    ev.xkey.x = pt.x;
    ev.xkey.y = pt.y;
    ev.xkey.state = state_mask();
    ev.xkey.keycode = static_cast<unsigned>(vk);
    ev.xkey.same_screen = True;
    enqueue(ev);
    if (press) g_key_text[g_serial] = typed_text(vk, lparam);
    g_key_text[g_serial + kKeysymKey] = std::to_string(keysym);
    prune_key_text();
    return true;
}

// Signed client or screen coordinates packed in lParam.
int lparam_x(LPARAM lparam) { return static_cast<short>(LOWORD(lparam)); }
int lparam_y(LPARAM lparam) { return static_cast<short>(HIWORD(lparam)); }

XEvent pointer_event(int type, Window id, int x, int y) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xbutton.type = type;
    ev.xbutton.window = id;
    ev.xbutton.root = 1;
    ev.xbutton.time = GetTickCount();
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.state = state_mask();
    ev.xbutton.same_screen = True;
    return ev;
}

void on_motion(HWND hwnd, Window id, LPARAM lparam) {
    POINT pt = {lparam_x(lparam), lparam_y(lparam)};
    XEvent ev = pointer_event(MotionNotify, id, pt.x, pt.y);
    ClientToScreen(hwnd, &pt);
    ev.xmotion.x_root = pt.x;
    ev.xmotion.y_root = pt.y;
    ev.xmotion.is_hint = 0;
    enqueue(ev);
}

struct MouseButton {
    unsigned button;
    bool press;
};

// X has no double click: the double-click messages (which a sender may still
// post) are presses like any other. The side buttons are 8 and 9, as X
// servers number them.
MouseButton mouse_button(UINT message, WPARAM wparam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: return {1, true};
        case WM_LBUTTONUP: return {1, false};
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK: return {2, true};
        case WM_MBUTTONUP: return {2, false};
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: return {3, true};
        case WM_RBUTTONUP: return {3, false};
        default: break;  // a side-button message: the button is in wParam
    }
    unsigned side = HIWORD(wparam) == XBUTTON2 ? 9 : 8;
    return {side, message != WM_XBUTTONUP};
}

void on_button(HWND hwnd, Window id, UINT message, WPARAM wparam, LPARAM lparam) {
    MouseButton mb = mouse_button(message, wparam);
    const WPARAM any_held = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;
    if (mb.press)
        SetCapture(hwnd);
    else if (!(wparam & any_held))
        ReleaseCapture();
    POINT pt = {lparam_x(lparam), lparam_y(lparam)};
    XEvent ev = pointer_event(mb.press ? ButtonPress : ButtonRelease, id, pt.x, pt.y);
    ClientToScreen(hwnd, &pt);
    ev.xbutton.x_root = pt.x;
    ev.xbutton.y_root = pt.y;
    ev.xbutton.button = mb.button;
    enqueue(ev);
}

void on_wheel(HWND hwnd, Window id, WPARAM wparam, LPARAM lparam) {
    int delta = static_cast<short>(HIWORD(wparam));
    POINT pt = {lparam_x(lparam), lparam_y(lparam)};
    ScreenToClient(hwnd, &pt);
    int magnitude = std::abs(delta);
    int steps = magnitude > 239 ? magnitude / 120 : 1;
    unsigned button = delta > 0 ? 4 : 5;
    for (int i = 0; i < steps; ++i) {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent ev = pointer_event(type, id, pt.x, pt.y);
            ev.xbutton.button = button;
            enqueue(ev);
        }
    }
}

// The hints' minimum is a client size; the system's is the outer window's.
void on_get_min_max_info(const DrawableImpl* r, LPARAM lparam) {
    if (r->min_client.cx <= 0 && r->min_client.cy <= 0) return;
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    SIZE outer = outer_size(r->min_client.cx, r->min_client.cy);
    info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, outer.cx);
    info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, outer.cy);
}

// Called by the system (DispatchMessageW, or a window operation such as
// CreateWindowExW or SetWindowPos) on the window's thread, always inside a
// backend call that already holds g_mu.
LRESULT CALLBACK wnd_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Window id = static_cast<Window>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    bool registered = id != 0 && id <= g_drawables.size();
    DrawableImpl* r = registered ? g_drawables[id - 1].get() : nullptr;
    switch (message) {
        case WM_DESTROY: return 0;
        case WM_SIZE:
            if (registered) on_size(id, r, lparam);
            return 0;
        case WM_PAINT:
            if (registered) {
                on_paint(hwnd, id, r);
            } else {
                PAINTSTRUCT ps;
                BeginPaint(hwnd, &ps);
                EndPaint(hwnd, &ps);
            }
            return 0;
        case WM_CLOSE: on_close(id, r); return 0;
        case WM_GETMINMAXINFO:
            if (registered) on_get_min_max_info(r, lparam);  // the system filled in its defaults
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            if (on_key(hwnd, id, message, wparam, lparam)) return 0;
            break;
        case WM_MOUSEMOVE: on_motion(hwnd, id, lparam); return 0;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP: on_button(hwnd, id, message, wparam, lparam); return 0;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK:
        case WM_XBUTTONUP: on_button(hwnd, id, message, wparam, lparam); return TRUE;
        case WM_MOUSEWHEEL: on_wheel(hwnd, id, wparam, lparam); return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

long mask_of_type(int type) {
    switch (type) {
        case KeyPress: return KeyPressMask;
        case KeyRelease: return KeyReleaseMask;
        case ButtonPress: return ButtonPressMask;
        case ButtonRelease: return ButtonReleaseMask;
        case MotionNotify: return PointerMotionMask;
        case Expose: return ExposureMask;
        case ConfigureNotify: return StructureNotifyMask;
        default: return 0;
    }
}

// Removes the first queued event that `match` accepts into *event.
template <typename Match>
Bool take_first(XEvent* event, Match match) {
    Lock lock(g_mu);
    pump_messages();
    if (!g_display) return False;
    auto& q = g_display->queue;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!match(*it)) continue;
        if (event) *event = *it;
        q.erase(it);
        return True;
    }
    return False;
}

struct KeyName {
    const char* name;
    KeySym keysym;
};

const KeyName kKeyNames[] = {
    {"BackSpace", XK_BackSpace},
    {"Tab", XK_Tab},
    {"Return", XK_Return},
    {"Escape", XK_Escape},
    {"Delete", XK_Delete},
    {"Home", XK_Home},
    {"Left", XK_Left},
    {"Up", XK_Up},
    {"Right", XK_Right},
    {"Down", XK_Down},
    {"Page_Up", XK_Page_Up},
    {"Page_Down", XK_Page_Down},
    {"End", XK_End},
    {"Insert", XK_Insert},
    {"space", XK_space},
};

}  // namespace

extern "C" {

int XPending(Display*) {
    Lock lock(g_mu);
    pump_messages();
    return g_display ? static_cast<int>(g_display->queue.size()) : 0;
}

int XNextEvent(Display*, XEvent* event) {
    for (;;) {
        {
            Lock lock(g_mu);
            pump_messages();
            if (g_display && !g_display->queue.empty()) {
                if (event) *event = g_display->queue.front();
                g_display->queue.pop_front();
                return 0;
            }
        }
        WaitMessage();
    }
}

int XPeekEvent(Display* display, XEvent* event) {
    XEvent ev;
    XNextEvent(display, &ev);
    Lock lock(g_mu);
    if (g_display) g_display->queue.push_front(ev);
    if (event) *event = ev;
    return 0;
}

Bool XCheckTypedEvent(Display*, int event_type, XEvent* event) {
    return take_first(event, [event_type](const XEvent& e) { return e.type == event_type; });
}

Bool XCheckMaskEvent(Display*, long event_mask, XEvent* event) {
    return take_first(
        event, [event_mask](const XEvent& e) { return (mask_of_type(e.type) & event_mask) != 0; });
}

int XLookupString(XKeyEvent* event, char* buffer, int bytes, KeySym* keysym_return,
                  XComposeStatus*) {
    Lock lock(g_mu);
    if (!event) return 0;
    unsigned long s = event->serial;
    if (keysym_return) {
        auto sym = g_key_text.find(s + kKeysymKey);
        *keysym_return =
            sym != g_key_text.end() ? std::strtoul(sym->second.c_str(), nullptr, 10) : NoSymbol;
    }
    auto text = g_key_text.find(s);
    if (text == g_key_text.end() || !buffer || bytes <= 0) return 0;
    size_t n = std::min(static_cast<size_t>(bytes), text->second.size());
    std::memcpy(buffer, text->second.data(), n);
    return static_cast<int>(n);
}

KeySym XLookupKeysym(XKeyEvent* event, int) {
    KeySym keysym = NoSymbol;
    XLookupString(event, nullptr, 0, &keysym, nullptr);
    return keysym;
}

KeySym XStringToKeysym(const char* string) {
    if (!string || !*string) return NoSymbol;
    if (!string[1]) return static_cast<unsigned char>(string[0]);
    for (const KeyName& k : kKeyNames)
        if (std::strcmp(k.name, string) == 0) return k.keysym;
    return NoSymbol;
}

char* XKeysymToString(KeySym keysym) {
    thread_local std::string buf;
    if (keysym >= 0x20 && keysym <= 0x7E) {
        buf.assign(1, static_cast<char>(keysym));
        return &buf[0];
    }
    if (keysym >= XK_F1 && keysym <= 0xFFE0) {
        buf = "F" + std::to_string(keysym - 0xFFBD);
        return &buf[0];
    }
    for (const KeyName& k : kKeyNames) {
        if (k.keysym != keysym || k.keysym == XK_space) continue;
        buf = k.name;
        return &buf[0];
    }
    return nullptr;
}

Atom XInternAtom(Display*, const char* atom_name, Bool only_if_exists) {
    Lock lock(g_mu);
    if (!atom_name) return None;
    auto it = g_atoms.find(atom_name);
    if (it != g_atoms.end()) return it->second;
    if (only_if_exists) return None;
    Atom atom = g_next_atom++;
    g_atoms[atom_name] = atom;
    g_atom_names[atom] = atom_name;
    return atom;
}

// Nonzero when every name got an atom, as in Xlib; a name that does not
// exist under only_if_exists gets None.
Status XInternAtoms(Display* display, char** names, int count, Bool only_if_exists,
                    Atom* atoms_return) {
    if (count > 0 && (!names || !atoms_return)) return 0;
    Status all = 1;
    for (int i = 0; i < count; ++i) {
        atoms_return[i] = XInternAtom(display, names[i], only_if_exists);
        if (atoms_return[i] == None) all = 0;
    }
    return all;
}

char* XGetAtomName(Display*, Atom atom) {
    Lock lock(g_mu);
    auto it = g_atom_names.find(atom);
    if (it == g_atom_names.end()) return nullptr;
    char* copy = static_cast<char*>(std::malloc(it->second.size() + 1));
    if (copy) std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
    return copy;
}

// ======================================================================
// Child-process registry
// ======================================================================

int mt_win32_register_child(int pid, void* handle) {
    Lock lock(g_mu);
    g_children[pid] = static_cast<HANDLE>(handle);
    return 0;
}

int mt_win32_child_exited(int pid, int* status) {
    Lock lock(g_mu);
    auto it = g_children.find(pid);
    if (it == g_children.end()) return -1;
    DWORD code = 0;
    if (!GetExitCodeProcess(it->second, &code)) return -1;
    if (code == STILL_ACTIVE) return 0;
    if (status) *status = static_cast<int>(code & 0xFF);
    CloseHandle(it->second);
    g_children.erase(it);
    return pid;
}

int mt_win32_kill_child(int pid) {
    Lock lock(g_mu);
    auto it = g_children.find(pid);
    if (it != g_children.end()) return TerminateProcess(it->second, 1) ? 0 : -1;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process) return -1;
    BOOL ok = TerminateProcess(process, 1);
    CloseHandle(process);
    return ok ? 0 : -1;
}

}  // extern "C"
