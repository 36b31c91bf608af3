// SPDX-License-Identifier: MIT
// The application's real window, made by its own start-up, for the unit
// tests (monitor_window.h) and the benchmarks that include qlevel.cpp: the
// theme as the option parser leaves it, a mapped window with the program's
// styles and twelve widgets, and the events and frames to forget between
// windows.
// No GoogleTest here, so a benchmark can use it too. Include after
// qlevel.cpp.
#pragma once

#include <chrono>
#include <thread>
#include <tuple>

namespace monitor_app {

// The layout's size, which the window is made at unless a test asks for another.
inline constexpr int kWidth = LAYOUT_WIDTH;
inline constexpr int kHeight = LAYOUT_HEIGHT;

// The theme as the option parser leaves it: active, with its card design.
inline void use_theme(const MtTheme* theme) {
    mt_theme_active_ref() = theme;
    xf::design_ref() = xf::Design{};
    mt_apply_design(theme);
    g_opts.theme = theme;
    g_theme = theme;
}

inline unsigned long background_pixel(Display* d, const MtTheme* theme) {
    int screen = MTXDefaultScreen(d);
    if (!theme) return MTXWhitePixel(d, screen);
    return xf::alloc_color_cached(d, screen, theme->bg.r, theme->bg.g, theme->bg.b);
}

inline void drain_events(Display* d) {
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
    }
}

// Polls for an event of the type on the window, about 2.5 s at most.
inline bool wait_for_event(Display* d, int type, XEvent* out = nullptr) {
    for (int i = 0; i < 500; ++i) {
        XEvent ev;
        if (XCheckTypedWindowEvent(d, g_window, type, &ev)) {
            if (out) *out = ev;
            return true;
        }
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Every widget of the program's table, its global emptied.
inline void delete_widgets() {
    std::apply([](const auto&... entry) { ((delete *entry.slot, *entry.slot = nullptr), ...); },
               WIDGETS);
}

inline void forget_retained_frame(Display* d) {
    xf::RetainedScene& scene = xf::retained_scene();
    if (scene.pixmap) XFreePixmap(d, scene.pixmap);
    scene = xf::RetainedScene{};
}

// A fresh window made by the program's own start-up at the size asked (as
// --geometry asks for it), mapped and with the mapping's own events already
// consumed. The widgets of the last window go first: they point at the style
// registry the new window's start-up fills again.
inline void open_window(Display* d, const MtTheme* theme, int w = kWidth, int h = kHeight) {
    static SStyle_Manager styles;
    use_theme(theme);
    g_opts.width = w;
    g_opts.height = h;
    delete_widgets();
    start_up_on(d, styles);
    wait_for_event(d, MapNotify);
    drain_events(d);
    forget_retained_frame(d);
}

// The widgets stay (the next set-up writes to them) until the next window
// replaces them.
inline void close_window(Display* d) {
    forget_retained_frame(d);
    xf::free_chrome(d);
    if (g_window) XDestroyWindow(d, g_window);
    g_window = 0;
    drain_events(d);
}

}  // namespace monitor_app
