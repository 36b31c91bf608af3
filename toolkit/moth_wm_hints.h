// SPDX-License-Identifier: MIT
// What a top-level window asks of the window manager: that it be given the
// keyboard focus and shown normally (WM_HINTS), how small it may be made
// (WM_NORMAL_HINTS), and to cover the screen (_NET_WM_STATE_FULLSCREEN).
// Set before the window is mapped: a window manager reads them when it takes
// the window on, and a fullscreen state set later is only a request it may
// ignore.
#pragma once

#include "moth_atoms.h"
#include "moth_x.h"

// Input True: a window manager that follows ICCCM strictly gives the focus
// only to windows that say they take it; without WM_HINTS it may never do.
inline void mt_set_wm_hints(Display* d, Window w) {
    XWMHints hints = {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(d, w, &hints);
}

// Below this size the window manager may not shrink the window.
inline void mt_set_min_size(Display* d, Window w, int min_width, int min_height) {
    XSizeHints hints = {};
    hints.flags = PMinSize;
    hints.min_width = min_width;
    hints.min_height = min_height;
    XSetWMNormalHints(d, w, &hints);
}

// The window's own size stays what it was created with, which is all a
// server without a window manager goes by.
inline void mt_request_fullscreen(Display* d, Window w, const MtAtoms& atoms) {
    // Format 32 data is passed as an array of longs, whatever their width.
    const unsigned long state = atoms.of[MT_ATOM_NET_WM_STATE_FULLSCREEN];
    XChangeProperty(d, w, atoms.of[MT_ATOM_NET_WM_STATE], atoms.of[MT_ATOM_ATOM], 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&state), 1);
}
