// SPDX-License-Identifier: MIT
// One draw of the text entry and of the list view, in the flat look and the
// themed (rounded card) look, on the X server named by DISPLAY, at the sizes
// the application uses. Each iteration ends with XSync so the server's share
// is counted. The baseline is a plain fill of the same area in the same run:
// compare every case with it, and the themed cases with their flat ones.
#include "data/qlevel_columns.h"
#include "toolkit/moth_entry.h"
#include "toolkit/moth_listview.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct BenchScreen {
    Display* dpy = nullptr;
    Pixmap target = 0;
    GC gc = nullptr;
    SStyle_Manager reg;
};

constexpr int kW = 960;
constexpr int kH = 680;

// Opened once for the whole run: the toolkit's caches key on the display.
BenchScreen* bench_screen() {
    static BenchScreen* s = []() -> BenchScreen* {
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) return nullptr;
        auto* b = new BenchScreen;
        int scr = MTXDefaultScreen(dpy);
        b->dpy = dpy;
        b->target = XCreatePixmap(dpy, MTXRootWindow(dpy, scr), kW, kH,
                                  static_cast<unsigned>(MTXDefaultDepth(dpy, scr)));
        b->gc = XCreateGC(dpy, b->target, 0, nullptr);
        b->reg = SStyle_Manager{{}, dpy, b->target, scr, b->gc, 0};
        b->reg.add_style_ex("default", Srgb{22, 27, 34}, Srgb{31, 111, 235}, Srgb{48, 54, 61},
                            Srgb{230, 237, 243}, 6, 1, "fixed");
        XSetForeground(dpy, b->gc, xf::alloc_color_cached(dpy, scr, 13, 17, 23));
        XFillRectangle(dpy, b->target, b->gc, 0, 0, kW, kH);
        return b;
    }();
    return s;
}

bool skip_without_display(benchmark::State& state) {
    if (bench_screen()) return false;
    state.SkipWithError("no X display (DISPLAY unset or unreachable)");
    return true;
}

// Arg 0: flat look; arg 1: themed look.
template <class W, class Setup>
void draw_loop(benchmark::State& state, int x, int y, int w, int h, Setup setup) {
    if (skip_without_display(state)) return;
    BenchScreen* s = bench_screen();
    bool themed = state.range(0) == 1;
    xf::design_ref().enabled = themed;
    W widget(s->dpy, s->reg.screen, s->target, s->gc, &s->reg, x, y, w, h);
    setup(widget);
    for (auto _ : state) {
        widget.draw();
        XSync(s->dpy, False);
    }
    xf::design_ref().enabled = false;
    state.SetLabel(themed ? "themed" : "flat");
}

// Baseline: one flat fill of the table's area.
void BM_FillBaseline(benchmark::State& state) {
    if (skip_without_display(state)) return;
    BenchScreen* s = bench_screen();
    for (auto _ : state) {
        XFillRectangle(s->dpy, s->target, s->gc, 20, 300, 920, 230);
        XSync(s->dpy, False);
    }
}

void BM_EntryDraw(benchmark::State& state) {
    draw_loop<GtkEntry>(state, 70, 545, 60, 34, [](GtkEntry& e) {
        e.set_text("20");
        e.placeholder.clear();
        e.focused = true;
        e.anchor = 0;
    });
}

void BM_ListViewDraw(benchmark::State& state) {
    draw_loop<TListView>(state, 20, 300, 920, 230, [](TListView& lv) {
        lv.columns.clear();
        for (const QlevelColumn& column : qlevel_columns) lv.add_column(column.title, column.width);
        lv.rows.clear();
        for (int i = 0; i < 12; ++i) {
            lv.rows.push_back(
                {"nvme0n" + std::to_string(i), std::to_string(i % 5), "1.25", ".:-=+*#%@@%#*+=-"});
        }
        lv.selected = 2;
    });
}

BENCHMARK(BM_FillBaseline);
BENCHMARK(BM_EntryDraw)->Arg(0)->Arg(1);
BENCHMARK(BM_ListViewDraw)->Arg(0)->Arg(1);

}  // namespace
