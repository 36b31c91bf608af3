// SPDX-License-Identifier: MIT
// The one place the portable code gets its Xlib from.
// On X11 this is the system's Xlib; on Windows it is our backend's Xlib subset.
// Xlib's screen macros are replaced by MTX functions on every platform, so that
// the backend can offer them as real functions.
#pragma once

#ifdef _WIN32
#include "../backend/x11_win32.h"
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// Xlib's None, Bool and Status are macros, which break any later code that
// declares something of that name (GoogleTest does). A constant and typedefs
// of the same value and type behave the same for Xlib's callers.
#ifdef None
#undef None
inline constexpr unsigned long None = 0L;
#endif
#ifdef Bool
#undef Bool
typedef int Bool;
#endif
#ifdef Status
#undef Status
typedef int Status;
#endif

inline int MTXDefaultScreen(Display* d) { return DefaultScreen(d); }
inline Window MTXRootWindow(Display* d, int s) { return RootWindow(d, s); }
inline unsigned long MTXBlackPixel(Display* d, int s) { return BlackPixel(d, s); }
inline unsigned long MTXWhitePixel(Display* d, int s) { return WhitePixel(d, s); }
inline int MTXDefaultDepth(Display* d, int s) { return DefaultDepth(d, s); }
inline Visual* MTXDefaultVisual(Display* d, int s) { return DefaultVisual(d, s); }
inline GC MTXDefaultGC(Display* d, int s) { return DefaultGC(d, s); }
inline Colormap MTXDefaultColormap(Display* d, int s) { return DefaultColormap(d, s); }
inline int MTXDisplayWidth(Display* d, int s) { return DisplayWidth(d, s); }
inline int MTXDisplayHeight(Display* d, int s) { return DisplayHeight(d, s); }
#endif
