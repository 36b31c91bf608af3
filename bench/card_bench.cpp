// SPDX-License-Identifier: MIT
// Cost of the card look next to the flat look it replaces: rendering a panel
// card (920 x 220, the graph) and a control card (100 x 34, a button), and
// drawing an already cached card on the X server (read back, blend, put),
// each beside a plain XFillRectangle of the same area in the same run.
// The X benchmarks need DISPLAY (e.g. tests/tools/with_xvfb.sh) and report an
// error without one; the rendering benchmarks run anywhere.
#include "toolkit/moth_card.h"

#include <benchmark/benchmark.h>

namespace {

struct Area {
    int w, h;
};
constexpr Area kPanel{920, 220};
constexpr Area kControl{100, 34};

xf::CardSpec spec_for(Area a, int radius) {
    xf::CardSpec s;
    s.w = a.w;
    s.h = a.h;
    s.radius = radius;
    s.border_width = 1;
    s.shadow_dy = 6;
    s.shadow_blur = 16;
    s.shadow_alpha = 0.45;
    s.top = Srgb{40, 46, 58};
    s.bottom = Srgb{33, 38, 48};
    s.border = Srgb{60, 70, 90};
    s.backdrop = Srgb{13, 17, 23};
    return s;
}

// One display and one 960 x 680 pixmap (the program's window size) for all
// X benchmarks.
struct Target {
    Display* d = nullptr;
    Pixmap pm = 0;
    GC gc = nullptr;
};

const Target& target() {
    static Target t = [] {
        Target t;
        t.d = XOpenDisplay(nullptr);
        if (!t.d) return t;
        int scr = MTXDefaultScreen(t.d);
        t.pm = XCreatePixmap(t.d, MTXRootWindow(t.d, scr), 960, 680,
                             static_cast<unsigned>(MTXDefaultDepth(t.d, scr)));
        t.gc = XCreateGC(t.d, t.pm, 0, nullptr);
        XSetForeground(t.d, t.gc, 0x0d1117);
        XFillRectangle(t.d, t.pm, t.gc, 0, 0, 960, 680);
        XSync(t.d, False);
        return t;
    }();
    return t;
}

void render_rgba(benchmark::State& state, Area a, int radius) {
    xf::CardSpec spec = spec_for(a, radius);
    for (auto _ : state) {
        int w = 0, h = 0;
        std::vector<uint32_t> px = xf::render_card_rgba(spec, w, h);
        benchmark::DoNotOptimize(px.data());
    }
}

void fill_rect(benchmark::State& state, Area a) {
    const Target& t = target();
    if (!t.d) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    for (auto _ : state) {
        XFillRectangle(t.d, t.pm, t.gc, 20, 20, static_cast<unsigned>(a.w),
                       static_cast<unsigned>(a.h));
        XSync(t.d, False);
    }
}

void draw_cached_card(benchmark::State& state, Area a, int radius) {
    const Target& t = target();
    if (!t.d) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    xf::CardSpec s = spec_for(a, radius);
    auto draw = [&] {
        return xf::draw_card(t.d, t.pm, t.gc, 20, 20, 20 + a.w, 20 + a.h, s.radius, s.top, s.bottom,
                             s.border, 1.0, nullptr);
    };
    if (!draw()) {  // renders the card into the cache
        state.SkipWithError("display cannot draw cards (needs a TrueColor screen)");
        return;
    }
    for (auto _ : state) {
        // The shadow builds up over repeated draws; that changes the pixels,
        // not the work, so no clearing is timed here.
        benchmark::DoNotOptimize(draw());
        XSync(t.d, False);
    }
}

void BM_RenderPanelCard(benchmark::State& s) { render_rgba(s, kPanel, 18); }
void BM_RenderControlCard(benchmark::State& s) { render_rgba(s, kControl, 8); }
void BM_FillRectPanel(benchmark::State& s) { fill_rect(s, kPanel); }
void BM_FillRectControl(benchmark::State& s) { fill_rect(s, kControl); }
void BM_DrawCachedPanelCard(benchmark::State& s) { draw_cached_card(s, kPanel, 18); }
void BM_DrawCachedControlCard(benchmark::State& s) { draw_cached_card(s, kControl, 8); }

BENCHMARK(BM_FillRectPanel);
BENCHMARK(BM_RenderPanelCard);
BENCHMARK(BM_DrawCachedPanelCard);
BENCHMARK(BM_FillRectControl);
BENCHMARK(BM_RenderControlCard);
BENCHMARK(BM_DrawCachedControlCard);

}  // namespace
