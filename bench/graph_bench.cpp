// SPDX-License-Identifier: MIT
// XGraph::draw: two 120-item line series (the application's frame), against
// a 100,000-item history viewed 120 items at a time. The per-item loops walk
// only the view, so the long history should cost about the same.
//
// Draws into an off-screen pixmap on $DISPLAY; each iteration ends with an
// XSync so that the server's share of the frame is counted too. Without a
// display every benchmark reports itself skipped.
#include "toolkit/moth_graph.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

struct Screen {
    Display* dpy = nullptr;
    int scr = 0;
    Pixmap canvas = 0;
    GC gc = nullptr;
    SStyle_Manager reg;

    Screen() {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) return;
        scr = MTXDefaultScreen(dpy);
        canvas = XCreatePixmap(dpy, MTXRootWindow(dpy, scr), 960, 300,
                               unsigned(MTXDefaultDepth(dpy, scr)));
        gc = XCreateGC(dpy, canvas, 0, nullptr);
        reg.display = dpy;
        reg.window = canvas;
        reg.screen = scr;
        reg.gc = gc;
        reg.add_style_ex("default", Srgb{225, 225, 225}, Srgb{200, 200, 200}, Srgb{120, 120, 120},
                         Srgb{20, 20, 20}, 0, 1, "fixed");
    }
};

// Opened once for the whole run, like the application's connection.
Screen& screen() {
    static Screen s;
    return s;
}

XGraph::Series wave(const char* name, Srgb rgb, int n, double phase) {
    XGraph::Series s;
    s.name = name;
    s.rgb = rgb;
    s.values.reserve(size_t(n));
    for (int i = 0; i < n; ++i) s.values.push_back(5 + 4 * std::sin(i * 0.07 + phase));
    return s;
}

// A graph laid out as in the application's window: 920 x 220, hovered.
void run(benchmark::State& state, int history, double view_start, double view_count) {
    Screen& s = screen();
    if (!s.dpy) {
        state.SkipWithError("no X display (set DISPLAY); skipped");
        return;
    }
    XGraph g(s.dpy, s.scr, s.canvas, s.gc, &s.reg, 20, 20, 920, 220);
    g.series.clear();
    g.series.push_back(wave("total in-flight", Srgb{0, 100, 200}, history, 0));
    g.series.push_back(wave("busiest avg depth", Srgb{230, 126, 34}, history, 1));
    g.labels.assign(size_t(history), "0s");
    g.view_start = view_start;
    g.view_count = view_count;
    g.hover = true;
    g.hover_x = 500;
    g.hover_y = 150;
    for (auto _ : state) {
        g.draw();
        XSync(s.dpy, False);
    }
    state.counters["items_in_view"] = g.visible_count();
}

void BM_GraphDraw_TwoLines120(benchmark::State& state) { run(state, 120, 0, 0); }

void BM_GraphDraw_History100k_View120(benchmark::State& state) {
    run(state, 100000, 100000 - 120, 120);
}

// Reference: the same history with ten times the view, to show that the
// benchmark does see the cost of the items in view.
void BM_GraphDraw_History100k_View1200(benchmark::State& state) {
    run(state, 100000, 100000 - 1200, 1200);
}

}  // namespace

BENCHMARK(BM_GraphDraw_TwoLines120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphDraw_History100k_View120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphDraw_History100k_View1200)->Unit(benchmark::kMicrosecond);
