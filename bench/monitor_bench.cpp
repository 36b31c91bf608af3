// SPDX-License-Identifier: MIT
// What a frame of the monitor costs on a real X server (run under
// tests/tools/with_xvfb.sh): one full draw_all of the 960 x 680 window with
// the example data, flat and with a theme's cards, and an Expose answered
// from the retained frame next to the full redraw it replaces (the baseline;
// compare the Expose times within one run). Every iteration ends with
// XSync, so the server's share of the work is measured too. The draw_all
// benchmarks also report the image and geometry requests of one warm frame,
// and the cost of a frame that changes a face (the rounded look composes its
// static chrome again then).
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include "tests/unit/monitor_app.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

// The image and geometry calls, counted on their way to libX11: the
// executable's definitions take precedence over the library's.
namespace {
struct XCallCounts {
    long get_image = 0;
    long put_image = 0;
    long get_geometry = 0;
};
XCallCounts g_x_calls;

template <class Fn>
Fn real_x(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" XImage* XGetImage(Display* d, Drawable dr, int x, int y, unsigned int w, unsigned int h,
                             unsigned long planes, int format) {
    using Fn = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    static Fn real = real_x<Fn>("XGetImage");
    ++g_x_calls.get_image;
    return real(d, dr, x, y, w, h, planes, format);
}

extern "C" int XPutImage(Display* d, Drawable dr, GC gc, XImage* img, int sx, int sy, int dx,
                         int dy, unsigned int w, unsigned int h) {
    using Fn = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
    static Fn real = real_x<Fn>("XPutImage");
    ++g_x_calls.put_image;
    return real(d, dr, gc, img, sx, sy, dx, dy, w, h);
}

extern "C" Status XGetGeometry(Display* d, Drawable dr, Window* root, int* x, int* y,
                               unsigned int* w, unsigned int* h, unsigned int* border,
                               unsigned int* depth) {
    using Fn = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                          unsigned*);
    static Fn real = real_x<Fn>("XGetGeometry");
    ++g_x_calls.get_geometry;
    return real(d, dr, root, x, y, w, h, border, depth);
}

namespace {

Display* bench_display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

using monitor_app::drain_events;

void show_example_quietly() {
    g_tracking = false;
    g_live = false;
    reset_state();
    for (int k = 1; k <= 8; ++k) {
        load_mock_sample(k);
        record_sample();
    }
    refresh_view();
}

// The window as main builds it (fresh for every benchmark), showing the
// example data, with its first Expose answered.
bool open_monitor(const char* theme_id, int render_mode) {
    Display* d = bench_display();
    if (!d) return false;
    monitor_app::close_window(d);
    monitor_app::open_window(d, theme_id ? mt_theme_find(theme_id) : nullptr);
    xf::render_mode_state() = render_mode;
    show_example_quietly();
    if (repaint_exposed(0, 0, monitor_app::kWidth, monitor_app::kHeight)) draw_all();
    drain_events(d);
    return true;
}

void BM_DrawAll(benchmark::State& state, const char* theme) {
    if (!open_monitor(theme, xf::RENDER_RETAINED)) {
        state.SkipWithError("no X display");
        return;
    }
    draw_all();  // warm
    XSync(g_display, False);
    drain_events(g_display);
    XCallCounts before = g_x_calls;
    for (auto _ : state) {
        draw_all();
        XSync(g_display, False);
        drain_events(g_display);
    }
    auto per_frame = [&](long now, long then) {
        return benchmark::Counter(static_cast<double>(now - then),
                                  benchmark::Counter::kAvgIterations);
    };
    state.counters["GetImage"] = per_frame(g_x_calls.get_image, before.get_image);
    state.counters["PutImage"] = per_frame(g_x_calls.put_image, before.put_image);
    state.counters["GetGeometry"] = per_frame(g_x_calls.get_geometry, before.get_geometry);
}
BENCHMARK_CAPTURE(BM_DrawAll, flat, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawAll, themed_nord, "nord")->Unit(benchmark::kMillisecond);

// The first frame of a fresh process: no card rendered yet, no chrome
// composed (both dropped before every iteration, outside the timing). The
// part of start-up that depends on the look.
void BM_DrawAllCold(benchmark::State& state, const char* theme) {
    if (!open_monitor(theme, xf::RENDER_RETAINED)) {
        state.SkipWithError("no X display");
        return;
    }
    XCallCounts before = g_x_calls;
    for (auto _ : state) {
        state.PauseTiming();
        xf::card_cache().clear();
        xf::free_chrome(g_display);
        XSync(g_display, False);
        state.ResumeTiming();
        draw_all();
        XSync(g_display, False);
        drain_events(g_display);
    }
    auto per_frame = [&](long now, long then) {
        return benchmark::Counter(static_cast<double>(now - then),
                                  benchmark::Counter::kAvgIterations);
    };
    state.counters["GetImage"] = per_frame(g_x_calls.get_image, before.get_image);
    state.counters["PutImage"] = per_frame(g_x_calls.put_image, before.put_image);
}
BENCHMARK_CAPTURE(BM_DrawAllCold, flat, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawAllCold, themed_nord, "nord")->Unit(benchmark::kMillisecond);

// A frame whose button face changes every time (pressed, released): the
// rounded look composes its chrome again for each, the flat look does not
// care. The cost of a press or release.
void BM_DrawAllFaceChange(benchmark::State& state, const char* theme) {
    if (!open_monitor(theme, xf::RENDER_RETAINED)) {
        state.SkipWithError("no X display");
        return;
    }
    XCallCounts before = g_x_calls;
    for (auto _ : state) {
        g_refresh_button->pressed = !g_refresh_button->pressed;
        draw_all();
        XSync(g_display, False);
        drain_events(g_display);
    }
    state.counters["GetImage"] =
        benchmark::Counter(static_cast<double>(g_x_calls.get_image - before.get_image),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_DrawAllFaceChange, flat, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawAllFaceChange, themed_nord, "nord")->Unit(benchmark::kMillisecond);

// One Expose of the whole window as the event loop answers it: a copy from
// the retained frame, or (immediate mode, the baseline) a full redraw.
void BM_Expose(benchmark::State& state, const char* theme, int render_mode) {
    if (!open_monitor(theme, render_mode)) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        if (repaint_exposed(0, 0, 960, 680)) draw_all();
        XSync(g_display, False);
        drain_events(g_display);
    }
}
BENCHMARK_CAPTURE(BM_Expose, flat_redraw, nullptr, xf::RENDER_IMMEDIATE)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Expose, flat_retained, nullptr, xf::RENDER_RETAINED)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Expose, themed_redraw, "nord", xf::RENDER_IMMEDIATE)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Expose, themed_retained, "nord", xf::RENDER_RETAINED)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
