// SPDX-License-Identifier: MIT
// The application's real window for unit tests that include qlevel.cpp: the
// twelve widgets on a 960 x 680 window of the test's X server, with or
// without a theme, plus pixel and event helpers. Include after qlevel.cpp.
#pragma once

#include "tests/unit/monitor_app.h"
#include "tests/unit/qlevel_fixture.h"

#include <chrono>
#include <thread>
#include <vector>

class MonitorWindowTest : public QlevelTest {
protected:
    static constexpr int W = monitor_app::kWidth;
    static constexpr int H = monitor_app::kHeight;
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

    static void use_theme(const MtTheme* theme) { monitor_app::use_theme(theme); }

    unsigned long background_pixel(const MtTheme* theme) const {
        return monitor_app::background_pixel(d, theme);
    }

    void open_window(const MtTheme* theme, int w = W, int h = H) {
        monitor_app::open_window(d, theme, w, h);
    }

    void close_window() { monitor_app::close_window(d); }

    void forget_retained_frame() { monitor_app::forget_retained_frame(d); }

    // How the event loop meets the first Expose after mapping: no frame is
    // retained yet, so it redraws straight into the window, and once no event
    // waits the frame is retained.
    void answer_first_expose() {
        ASSERT_TRUE(repaint_exposed(0, 0, W, H));
        draw_all();
        retain_frame(false);
        XSync(d, False);
        ASSERT_TRUE(xf::retained_scene().valid);
    }

    // A resize whose events the test leaves queued: the program is told the
    // size as its ConfigureNotify would tell it.
    void resize_window(int w, int h) {
        XResizeWindow(d, g_window, (unsigned)w, (unsigned)h);
        XSync(d, False);
        XConfigureEvent configure;
        memset(&configure, 0, sizeof configure);
        configure.type = ConfigureNotify;
        configure.window = g_window;
        configure.width = w;
        configure.height = h;
        note_resized(configure);
    }

    bool wait_for_event(int type, XEvent* out = nullptr) {
        return monitor_app::wait_for_event(d, type, out);
    }

    void drain_events() { monitor_app::drain_events(d); }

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
