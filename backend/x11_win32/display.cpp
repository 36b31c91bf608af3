// SPDX-License-Identifier: MIT
// The display, the screen and windows: open, close, flush, sync, the screen
// calls, window creation, mapping, geometry and clearing; and the tables under
// g_mu with the lookups every file uses.

#include "internal.h"

namespace x11_win32 {

// Recursive because calls nest on one thread: XCreateSimpleWindow can call XOpenDisplay while
// holding it, and window messages can arrive in the middle of a call such as SetWindowPos. A plain
// mutex would block on its own thread there.
std::recursive_mutex g_mu;
Display* g_display = nullptr;
// An XID is a position in this table plus one, so an entry must never be erased from the middle:
// that would renumber the drawables after it. A slot may be null, and loops over the table check
// for that.
std::vector<std::unique_ptr<DrawableImpl>> g_drawables;
std::vector<std::unique_ptr<_XGC>> g_gcs;
std::map<Font, FontImpl> g_fonts;
Font g_next_font = 1;
std::map<std::string, Atom> g_atoms;
std::map<Atom, std::string> g_atom_names;
// XInternAtom hands out this value and then adds one, so the first new name gets 100 and the next
// 101. XCloseDisplay leaves this counter and both atom maps alone, so atoms keep their numbers
// over a reopen.
Atom g_next_atom = 100;
unsigned long g_serial = 0;
std::unordered_map<unsigned long, std::string> g_key_text;
std::map<int, HANDLE> g_children;

// Ids count from 1 and 0 names nothing: with three entries, id 3 is index 2 and id 4 gives null.
// The table owns the record, so use the pointer only while holding g_mu.
DrawableImpl* find_drawable(XID id) {
    if (id == 0 || id > g_drawables.size()) return nullptr;
    return g_drawables[id - 1].get();
}

// Accepts null, so a caller can pass a lookup's result straight in and test for the record and its
// buffer at once.
bool has_pixels(const DrawableImpl* r) { return r && r->bits; }

// A null GC means the display's default GC (itself null without a display).
GC resolve_gc(GC gc) {
    if (gc) return gc;
    return g_display ? g_display->default_gc : nullptr;
}

// Null also for a drawable without a system window, such as the root or a window already
// destroyed, whose record stays in the table.
DrawableImpl* find_window(Window w) {
    DrawableImpl* r = find_drawable(w);
    return (r && r->hwnd) ? r : nullptr;
}

// Outer window size for a client area of width x height.
SIZE outer_size(int width, int height) {
    RECT r = {0, 0, width, height};
    // The rectangle grows outwards, so left and top usually turn negative and the size has to be
    // taken as a difference. If 100 x 100 became (-8, -31, 108, 108), the result would be 116 x
    // 139. The style must be the one CreateWindowExW is given, or the client area comes out wrong.
    AdjustWindowRect(&r, kWindowStyle, FALSE);
    SIZE s = {r.right - r.left, r.bottom - r.top};
    return s;
}

}  // namespace x11_win32

using namespace x11_win32;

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

// The system window and the icons it was given (Windows does not free those).
void destroy_system_window(DrawableImpl& r) {
    // The window goes before its icons, since it may use them until then. Both handles are
    // cleared, so a second call does nothing.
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
    // There is one display for the process and no count of opens: a second open returns the same
    // pointer, and a single XCloseDisplay ends it for every holder.
    if (g_display) return g_display;
    g_display = new _XDisplay();
    g_display->visual.visualid = 33;
    g_display->visual.c_class = TrueColor;
    // Pixels are 0x00RRGGBB: 0xFF8000 has red FF, green 80 and blue 00.
    g_display->visual.red_mask = 0x00FF0000;
    g_display->visual.green_mask = 0x0000FF00;
    g_display->visual.blue_mask = 0x000000FF;
    g_display->visual.bits_per_rgb = 8;
    g_display->visual.map_entries = 256;
    g_display->default_gc = nullptr;
    g_display->request = 0;
    // The root must be the first entry pushed into the empty table: that gives it id 1, the
    // constant MTXRootWindow returns. It is not marked as a window, so it gathers no damage and
    // XFlush passes over it.
    auto root = std::unique_ptr<DrawableImpl>(new DrawableImpl());
    root->is_root = true;
    root->depth = 32;
    make_dib(*root, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    g_drawables.push_back(std::move(root));
    register_window_class();
    // Comes after the push above because the GC is created against drawable 1, the root.
    g_display->default_gc = XCreateGC(g_display, 1, 0, nullptr);
    return g_display;
}

int XCloseDisplay(Display*) {
    Lock lock(g_mu);
    // System windows are destroyed while the records still stand in the table, because
    // DestroyWindow sends messages to the window procedure before it returns.
    for (auto& r : g_drawables) {
        if (!r) continue;
        destroy_system_window(*r);
        free_dib(*r);
    }
    g_drawables.clear();
    for (auto& f : g_fonts) {
        // The map holds a bare GDI handle and a bare pointer, so both are released by hand before
        // the entries go.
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

// Takes the same mutex as the calls themselves: the holding thread can go on calling while others
// wait. Each lock needs its own XUnlockDisplay from the same thread.
void XLockDisplay(Display*) { g_mu.lock(); }

void XUnlockDisplay(Display*) { g_mu.unlock(); }

// Copies each window's gathered damage to the screen, which also empties the list; GdiFlush then
// completes the GDI calls this thread still has batched.
int XFlush(Display*) {
    Lock lock(g_mu);
    if (g_display) g_display->request += 1;
    for (auto& r : g_drawables)
        if (r && r->is_window) show_damage(*r);
    GdiFlush();
    return 0;
}

int XSync(Display* display, Bool discard) {
    {
        Lock lock(g_mu);
        // Messages are pumped before the flush so that whatever they change in a buffer is shown
        // by it. The queue is cleared after the pump, so discard also drops the events that have
        // just come in.
        pump_messages();
        if (discard && g_display) g_display->queue.clear();
    }
    XFlush(display);
    return 0;
}

unsigned long XNextRequest(Display* display) {
    if (!display) return 0;
    // The counter is advanced, not just read: at 4 this returns 5 and leaves 5, so two calls in a
    // row differ.
    return ++display->request;
}

Bool XQueryExtension(Display*, const char*, int* major_opcode, int* first_event, int* first_error) {
    if (major_opcode) *major_opcode = 0;
    if (first_event) *first_event = 0;
    if (first_error) *first_error = 0;
    return False;
}

// Only for memory from malloc, such as the string XGetAtomName returns; null is allowed.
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
// Asked of the system on each call, whereas the root's buffer keeps the size read in XOpenDisplay.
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
    // The buffer is made and filled before the system window exists, so a failure here has no
    // window to undo. If the window fails instead, the buffer is freed by hand below.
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
    rec->asked_client = {static_cast<LONG>(width), static_cast<LONG>(height)};
    g_drawables.push_back(std::move(rec));
    Window id = static_cast<Window>(g_drawables.size());
    // The window carries its id, not a pointer. It can be set only after the push, which decides
    // the id: with just the root before it, the first window gets 2.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(id));
    // While the window procedure could not find the record yet, the system
    // held the size to the screen's; X keeps a larger one, so ask again.
    RECT client;
    if (GetClientRect(hwnd, &client) &&
        (client.right != static_cast<LONG>(width) || client.bottom != static_cast<LONG>(height)))
        SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    return id;
}

int XMapWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (!r) return 0;
    // Set before the window is shown, because show_damage copies nothing for an unmapped window.
    // The whole buffer is copied at the end, since flushes made while it was hidden threw their
    // damage away.
    r->mapped = true;
    remember_pointer(*r);  // a window appearing under the pointer has seen no motion yet
    ShowWindow(r->hwnd, SW_SHOW);
    UpdateWindow(r->hwnd);
    if (r->is_window && r->hdc) show_whole(*r);
    return 1;
}

int XUnmapWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (r) {
        // Only the screen window is hidden. The buffer stays, so drawing continues into it and
        // appears at the next XMapWindow.
        r->mapped = false;
        ShowWindow(r->hwnd, SW_HIDE);
    }
    return r ? 1 : 0;
}

// Ends the system window but keeps the record in its slot, so the ids of later drawables stay
// valid. After this find_drawable still finds it and find_window does not.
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
        // The zero position and size are ignored because of the two flags; only the stacking order
        // changes.
        SetWindowPos(r->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(r->hwnd);
    }
    return 1;
}

int XSelectInput(Display*, Window w, long event_mask) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(w);
    // Replaces the earlier mask instead of adding to it.
    if (r) r->event_mask = static_cast<unsigned long>(event_mask);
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
    // The position is the outer frame's corner on the screen, while width and height are the
    // buffer's. Without a system window, x and y keep the 0 from memset.
    if (r->hwnd && GetWindowRect(r->hwnd, &outer)) {
        attributes->x = outer.left;
        attributes->y = outer.top;
    }
    return 1;
}

// Works for any drawable, not only windows. Each result pointer may be null, and x and y are
// reported as 0 wherever the window stands.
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
    r->asked_client = {static_cast<LONG>(width), static_cast<LONG>(height)};
    SIZE outer = outer_size(static_cast<int>(width), static_cast<int>(height));
    if (r->fullscreen) {  // as a window manager does, it stays so; the size is for after
        // Only the rectangle to return to changes: with restore.left at 100 and an outer width of
        // 816, restore.right becomes 916.
        r->restore.right = r->restore.left + outer.cx;
        r->restore.bottom = r->restore.top + outer.cy;
        return 1;
    }
    // WM_SIZE arrives during this call and resizes the buffer to the client
    // size the system granted, which the minimum size may have raised.
    SetWindowPos(r->hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOMOVE);
    RECT client = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // With no minimum set, the buffer takes the size asked for. With one, the system may have
    // granted more, so it is asked: 100 wide under a minimum of 200 gives a buffer 200 wide.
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
    // Only stored; pixels already drawn keep their colour until XClearWindow or XClearArea uses
    // the new one.
    if (r) r->background = static_cast<uint32_t>(background_pixel);
    return 1;
}

int XClearWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* r = find_drawable(w);
    if (!has_pixels(r)) return 0;
    // GDI may still hold batched drawing for this buffer. It must land before the pixels are
    // written directly, or it would appear on top of the cleared background.
    GdiFlush();
    fill_pixels(*r, r->background);
    damage_all(*r);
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
    // In a window 300 high, y = 100 gives 200; a y past the bottom edge gives 0 and clears
    // nothing.
    if (height == 0) height = static_cast<unsigned>(std::max(r->height - y, 0));
    long long x0 = std::max(x, 0), y0 = std::max(y, 0);
    // Summed in 64 bits, since x plus a large unsigned width would overflow an int. For x = -10
    // and width 30, x0 is 0 and x1 is 20, so only pixels inside the buffer are written.
    long long x1 = std::min<long long>(r->width, static_cast<long long>(x) + width);
    long long y1 = std::min<long long>(r->height, static_cast<long long>(y) + height);
    for (long long row = y0; row < y1; ++row)
        for (long long col = x0; col < x1; ++col) r->bits[row * r->width + col] = r->background;
    if (x1 > x0 && y1 > y0)
        add_damage(*r, RECT{static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1),
                            static_cast<LONG>(y1)});
    // The event carries the area as asked, with a zero width or height already replaced but
    // without the clipping to the window.
    if (exposures) enqueue_expose(w, x, y, static_cast<int>(width), static_cast<int>(height));
    return 1;
}

}  // extern "C"
