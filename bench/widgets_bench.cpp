// SPDX-License-Identifier: MIT
// One draw of each widget, in the flat look and the themed (rounded card)
// look, on the X server named by DISPLAY. Each iteration ends with XSync so
// the server's share of the work is counted too. Compare the themed cases
// against their flat baseline of the same run.
#include "toolkit/moth_button.h"
#include "toolkit/moth_label.h"

#include <benchmark/benchmark.h>

namespace {

struct BenchScreen {
    Display* dpy = nullptr;
    Pixmap target = 0;
    GC gc = nullptr;
    SStyle_Manager reg;
};

// Opened once for the whole run: the toolkit's caches key on the display.
BenchScreen* bench_screen() {
    static BenchScreen* s = []() -> BenchScreen* {
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) return nullptr;
        auto* b = new BenchScreen;
        int scr = MTXDefaultScreen(dpy);
        b->dpy = dpy;
        b->target = XCreatePixmap(dpy, MTXRootWindow(dpy, scr), 400, 200,
                                  static_cast<unsigned>(MTXDefaultDepth(dpy, scr)));
        b->gc = XCreateGC(dpy, b->target, 0, nullptr);
        b->reg.display = dpy;
        b->reg.window = b->target;
        b->reg.screen = scr;
        b->reg.gc = b->gc;
        b->reg.add_style_ex("default", Srgb{22, 27, 34}, Srgb{31, 111, 235}, Srgb{48, 54, 61},
                            Srgb{230, 237, 243}, 4, 1, "fixed");
        XSetForeground(dpy, b->gc, xf::alloc_color_cached(dpy, scr, 13, 17, 23));
        XFillRectangle(dpy, b->target, b->gc, 0, 0, 400, 200);
        return b;
    }();
    return s;
}

// Arg 0: flat look; arg 1: themed look.
template <class W, class Setup>
void draw_loop(benchmark::State& state, Setup setup) {
    BenchScreen* s = bench_screen();
    if (!s) {
        state.SkipWithError("no X display (DISPLAY unset or unreachable)");
        return;
    }
    bool themed = state.range(0) == 1;
    xf::design_ref().enabled = themed;
    W w(s->dpy, s->reg.screen, s->target, s->gc, &s->reg, 20, 20, 160, 30);
    setup(w);
    for (auto _ : state) {
        w.draw();
        XSync(s->dpy, False);
    }
    xf::design_ref().enabled = false;
    state.SetLabel(themed ? "themed" : "flat");
}

void BM_ButtonDraw(benchmark::State& state) {
    draw_loop<GtkButton>(state, [](GtkButton& b) {
        b.text = "Show example data";
        b.focused = true;
    });
}

void BM_CheckButtonDraw(benchmark::State& state) {
    draw_loop<GtkCheckButton>(state, [](GtkCheckButton& c) { c.text = "Show all"; });
}

void BM_LabelDraw(benchmark::State& state) {
    draw_loop<GtkLabel>(state, [](GtkLabel& l) {
        l.set_text("3 devices, busiest sda at 1.25");
        l.show_selection = true;
        l.sel_start = 0;
        l.sel_end = 9;
    });
}

void BM_LabelWrappedDraw(benchmark::State& state) {
    draw_loop<GtkLabel>(state, [](GtkLabel& l) {
        l.set_text("live tracking is off: /proc/diskstats cannot be read here");
        l.wrap = true;
        l.y2 = l.y1 + 60;
    });
}

BENCHMARK(BM_ButtonDraw)->Arg(0)->Arg(1);
BENCHMARK(BM_CheckButtonDraw)->Arg(0)->Arg(1);
BENCHMARK(BM_LabelDraw)->Arg(0)->Arg(1);
BENCHMARK(BM_LabelWrappedDraw)->Arg(0)->Arg(1);

}  // namespace
