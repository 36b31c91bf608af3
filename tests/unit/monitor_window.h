// SPDX-License-Identifier: MIT
// The application's real window for unit tests that include qlevel.cpp: the
// twelve widgets on a 960 x 680 window of the test's X server, with or
// without a theme, plus pixel and event helpers. Include after qlevel.cpp.
#pragma once

#include "tests/unit/qlevel_fixture.h"

#include <chrono>
#include <thread>
#include <vector>

class MonitorWindowTest : public QlevelTest {
  protected:
    static constexpr int W = 960;
    static constexpr int H = 680;
    Display* d = nullptr;
    int screen = 0;

    void SetUp() override {
        QlevelTest::SetUp();
        d = test_display();
        ASSERT_NE(d, nullptr) << kNoDisplay;
        screen = MTXDefaultScreen(d);
        open_window(nullptr);
    }

    void TearDown() override {
        close_window();
        use_theme(nullptr);
        xf::render_mode_state() = xf::RENDER_RETAINED;
        QlevelTest::TearDown();
    }

    // The theme as the option parser leaves it: active, with its card design.
    static void use_theme(const MtTheme* theme) {
        mt_theme_active_ref() = theme;
        xf::design_ref() = xf::Design{};
        mt_apply_design(theme);
        g_theme = theme;
    }

    unsigned long background_pixel(const MtTheme* theme) const {
        if (!theme) return MTXWhitePixel(d, screen);
        return xf::alloc_color_cached(d, screen, theme->bg.r, theme->bg.g, theme->bg.b);
    }

    // A fresh window with styles and widgets made as main makes them, mapped
    // and with the mapping's own events already consumed.
    void open_window(const MtTheme* theme, int w = W, int h = H) {
        use_theme(theme);
        g_display = d;
        g_window = XCreateSimpleWindow(d, MTXRootWindow(d, screen), 0, 0, w, h, 0,
                                       MTXBlackPixel(d, screen), background_pixel(theme));
        XSelectInput(d, g_window, ExposureMask | StructureNotifyMask);
        XMapWindow(d, g_window);
        wait_for_event(MapNotify);
        drain_events();
        g_gc = MTXDefaultGC(d, screen);
        SStyle_Manager* old = our_registry();
        our_registry() = new SStyle_Manager{{}, d, g_window, screen, g_gc, 0};
        g_styles = our_registry();
        register_styles(*g_styles);
        delete_widgets();
        create_widgets(screen);
        delete old;  // only now: the widgets just replaced still pointed at it
        forget_retained_frame();
    }

    // The widgets stay (the next test's set-up writes to them) until the
    // next window replaces them.
    void close_window() {
        forget_retained_frame();
        xf::free_chrome(d);
        if (g_window) XDestroyWindow(d, g_window);
        drain_events();
    }

    static SStyle_Manager*& our_registry() {
        static SStyle_Manager* registry = nullptr;
        return registry;
    }

    static void delete_widgets() {
        delete g_title_label;
        delete g_status_label;
        delete g_graph;
        delete g_table;
        delete g_top_label;
        delete g_top_entry;
        delete g_all_check;
        delete g_refresh_button;
        delete g_stop_button;
        delete g_mock_button;
        delete g_selftest_button;
        delete g_summary_label;
    }

    void forget_retained_frame() {
        xf::RetainedScene& scene = xf::retained_scene();
        if (scene.pixmap) XFreePixmap(d, scene.pixmap);
        scene = xf::RetainedScene{};
    }

    // How the event loop meets the first Expose after mapping: no frame is
    // retained yet, so it redraws, and that draw takes the first copy.
    void answer_first_expose() {
        ASSERT_TRUE(repaint_exposed(0, 0, W, H));
        draw_all();
        XSync(d, False);
        ASSERT_TRUE(xf::retained_scene().valid);
    }

    bool wait_for_event(int type, XEvent* out = nullptr) {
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

    void drain_events() {
        XSync(d, False);
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
        }
    }

    // Pixel values (0xRRGGBB on the test server's true-colour visual).
    std::vector<unsigned long> pixels(Drawable from, int x, int y, int w, int h) {
        std::vector<unsigned long> out;
        XSync(d, False);
        XImage* img = XGetImage(d, from, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        if (!img) return out;
        out.reserve((size_t)w * (size_t)h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(XGetPixel(img, i, j) & 0xffffff);
        XDestroyImage(img);
        return out;
    }

    std::vector<unsigned long> window_pixels() { return pixels(g_window, 0, 0, W, H); }

    static size_t count_of(const std::vector<unsigned long>& px, unsigned long value) {
        size_t n = 0;
        for (unsigned long p : px) n += p == value;
        return n;
    }

    void paint(Drawable on, unsigned long pixel, int x, int y, int w, int h) {
        GC gc = XCreateGC(d, on, 0, nullptr);
        XSetForeground(d, gc, pixel);
        XFillRectangle(d, on, gc, x, y, (unsigned)w, (unsigned)h);
        XFreeGC(d, gc);
        XSync(d, False);
    }

    // Number of X requests fn makes: a copy is a handful, a redraw hundreds.
    template <typename Fn>
    unsigned long requests_of(Fn fn) {
        unsigned long before = XNextRequest(d);
        fn();
        return XNextRequest(d) - before;
    }
};
