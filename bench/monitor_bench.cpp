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
#include "tests/unit/x_call_counts.h"

#include <benchmark/benchmark.h>

namespace {

Display* bench_display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

using monitor_app::drain_events;

void show_example_quietly() {
    load_example(false);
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

// The image and geometry requests per iteration since `before`.
void report_calls(benchmark::State& state, const XCallCounts& before) {
    auto per_frame = [](long now, long then) {
        return benchmark::Counter(static_cast<double>(now - then),
                                  benchmark::Counter::kAvgIterations);
    };
    state.counters["GetImage"] = per_frame(g_x_calls.get_image, before.get_image);
    state.counters["PutImage"] = per_frame(g_x_calls.put_image, before.put_image);
    state.counters["GetGeometry"] = per_frame(g_x_calls.get_geometry, before.get_geometry);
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
    report_calls(state, before);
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
    report_calls(state, before);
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
    report_calls(state, before);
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
