// SPDX-License-Identifier: MIT
// Window-manager properties: the name, the protocols, the size and class
// hints, and the properties Windows has a place for (title, icons and the
// fullscreen state).

#include "internal.h"

using namespace x11_win32;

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

// The system's fullscreen: a popup without caption or border covering the
// monitor the window is on, as a window manager covers the screen with a
// fullscreen X window. Leaving it brings the frame and its place back.
void set_fullscreen(DrawableImpl* r, bool on) {
    if (on == r->fullscreen) return;
    r->fullscreen = on;
    RECT to = r->restore;
    if (on) {
        GetWindowRect(r->hwnd, &r->restore);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromWindow(r->hwnd, MONITOR_DEFAULTTONEAREST), &monitor))
            SetRect(&monitor.rcMonitor, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                    GetSystemMetrics(SM_CYSCREEN));
        to = monitor.rcMonitor;
    }
    const LONG visible = GetWindowLongW(r->hwnd, GWL_STYLE) & WS_VISIBLE;
    SetWindowLongW(r->hwnd, GWL_STYLE, static_cast<LONG>(on ? WS_POPUP : kWindowStyle) | visible);
    // WM_SIZE, sent during this call, sizes the back buffer to the new client.
    SetWindowPos(r->hwnd, nullptr, to.left, to.top, to.right - to.left, to.bottom - to.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// A _NET_WM_STATE list asks for fullscreen when it holds the fullscreen
// atom; a replaced list without it leaves fullscreen, an added one keeps it.
void change_wm_state(Display* display, DrawableImpl* r, int mode, const unsigned long* atoms,
                     int count) {
    const Atom wanted = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    bool listed = false;
    for (int i = 0; i < count; ++i) listed = listed || atoms[i] == wanted;
    set_fullscreen(r, listed || (mode != PropModeReplace && r->fullscreen));
}

}  // namespace

extern "C" {

int XStoreName(Display*, Window w, const char* window_name) {
    Lock lock(g_mu);
    DrawableImpl* r = find_window(w);
    if (r) SetWindowTextW(r->hwnd, widen(window_name).c_str());
    return 1;
}

int XSetWMHints(Display*, Window, XWMHints*) { return 1; }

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

// Of the X properties Windows has a place for three: the UTF-8 name is the
// window text, the ARGB icon list the window's icons, and the window
// manager state's fullscreen the system's fullscreen. The rest have no
// counterpart and are dropped.
int XChangeProperty(Display* display, Window w, Atom property, Atom type, int format, int mode,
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
    } else if (property == XInternAtom(display, "_NET_WM_STATE", False) && format == 32 &&
               type == XInternAtom(display, "ATOM", False)) {
        change_wm_state(display, r, mode, reinterpret_cast<const unsigned long*>(data), nelements);
    }
    return 1;
}

}  // extern "C"
