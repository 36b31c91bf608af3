// SPDX-License-Identifier: MIT
// Reading pixels back and making optional pixmaps without risking the process.
//
// X answers a GetImage of a window that is unmapped, iconified or not wholly on
// the screen with BadMatch, and Xlib's default error handler then exits. The
// screenshot and the card renderer both read back, so both go through
// mt_get_image_soft: such a read simply yields null. A pixmap the program can
// do without (a back buffer, a cache) is made by mt_create_pixmap_soft, which
// yields 0 where the server runs out of memory (BadAlloc). Every other X
// error still reaches the handler that was installed before ours (Xlib's
// default one).
//
// Xlib ends the process from inside its handlers, with the display lock held
// for good: on a lost connection, and on an X error the default handler
// answers with exit. A thread doing so is marked (mt_ending_inside_xlib), so
// that what runs at exit does not wait for a thread that may be waiting for
// that lock.
#pragma once

#include "moth_x.h"

#ifndef _WIN32
#include <X11/Xproto.h>
#include <atomic>

namespace mt_xerror_detail {

inline XErrorHandler& previous_handler() {
    static XErrorHandler h = nullptr;
    return h;
}

// Count of GetImage errors swallowed; lets tests see that the soft path ran.
inline std::atomic<unsigned long>& soft_failures() {
    static std::atomic<unsigned long> n{0};
    return n;
}

// Serial of the last CreatePixmap the server refused; 0 while none was.
inline std::atomic<unsigned long>& refused_pixmap_serial() {
    static std::atomic<unsigned long> serial{0};
    return serial;
}

inline XIOErrorHandler& previous_io_handler() {
    static XIOErrorHandler h = nullptr;
    return h;
}

inline bool& ending_inside_xlib() {
    static thread_local bool ending = false;
    return ending;
}

inline int on_error(Display* d, XErrorEvent* e) {
    if (e->request_code == X_GetImage) {
        soft_failures()++;
        return 0;
    }
    if (e->request_code == X_CreatePixmap) {
        refused_pixmap_serial() = e->serial;
        return 0;
    }
    XErrorHandler prev = previous_handler();
    if (!prev) return 0;
    ending_inside_xlib() = true;  // until it returns: Xlib's default one exits
    int result = prev(d, e);
    ending_inside_xlib() = false;
    return result;
}

// Xlib ends the process when this returns, if the previous handler did not.
inline int on_io_error(Display* d) {
    ending_inside_xlib() = true;
    XIOErrorHandler prev = previous_io_handler();
    return prev ? prev(d) : 0;
}

inline void install_once() {
    static bool installed = [] {
        previous_handler() = XSetErrorHandler(on_error);
        previous_io_handler() = XSetIOErrorHandler(on_io_error);
        return true;
    }();
    (void)installed;
}

}  // namespace mt_xerror_detail

// Number of GetImage requests that failed softly so far (for tests and logs).
inline unsigned long mt_soft_image_failures() { return mt_xerror_detail::soft_failures().load(); }
#endif

// Installs the handlers above now rather than at the first read-back.
inline void mt_watch_x_errors() {
#ifndef _WIN32
    mt_xerror_detail::install_once();
#endif
}

// True on a thread that Xlib is ending the process from (see above). The
// backend raises no X errors, so on Windows never.
inline bool mt_ending_inside_xlib() {
#ifdef _WIN32
    return false;
#else
    return mt_xerror_detail::ending_inside_xlib();
#endif
}

// XGetImage whose X errors make it return null instead of ending the process.
// A zero-sized area is refused without asking the server.
inline XImage* mt_get_image_soft(Display* d, Drawable dr, int x, int y, unsigned w, unsigned h,
                                 unsigned long plane_mask, int format) {
    if (!d || w == 0 || h == 0) return nullptr;
#ifndef _WIN32
    mt_xerror_detail::install_once();
#endif
    return XGetImage(d, dr, x, y, w, h, plane_mask, format);
}

// A pixmap the caller can do without, or 0 when the server cannot make it
// (BadAlloc for a size beyond its memory). One round trip, to hear the
// answer before anything draws into it: make it once, not per frame.
inline Pixmap mt_create_pixmap_soft(Display* d, Drawable dr, unsigned w, unsigned h,
                                    unsigned depth) {
    if (!d || w == 0 || h == 0) return 0;
#ifdef _WIN32
    return XCreatePixmap(d, dr, w, h, depth);
#else
    mt_xerror_detail::install_once();
    const unsigned long serial = XNextRequest(d);
    Pixmap p = XCreatePixmap(d, dr, w, h, depth);
    XSync(d, False);
    return mt_xerror_detail::refused_pixmap_serial() == serial ? 0 : p;
#endif
}
