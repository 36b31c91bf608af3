// SPDX-License-Identifier: MIT
// Memory of a long run without the wait (run under tests/tools/with_xvfb.sh):
// thousands of samples of a counter file whose values change every time go
// through the sampler, the view and a full frame, as fast as they can, with
// the pointer resting on the graph so its readout changes too. The process's
// resident memory, its heap in use (mallinfo2) and the text-width cache are
// reported after 100 samples, after 1,000 and after 4,500 (75 minutes of
// real samples). The graph keeps the last 120 samples, so the heap still
// grows a little from 100 to 120; a run whose memory does not grow shows the
// same figures at 1,000 and at 4,500.
// Run each benchmark in a fresh process (--benchmark_filter) for figures
// that no earlier benchmark's caches colour.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include "tests/unit/monitor_app.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

const int EARLY_SAMPLES = 100;
const int WARM_SAMPLES = 1000;
const int LATE_SAMPLES = 4500;

Display* bench_display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

using monitor_app::drain_events;

void open_monitor(Display* d, const char* theme_id) {
    monitor_app::open_window(d, theme_id ? mt_theme_find(theme_id) : nullptr);
    if (repaint_exposed(0, 0, monitor_app::kWidth, monitor_app::kHeight)) draw_all();
}

// Two busy disks whose counters move by a different amount every sample.
std::string counters_for(int k) {
    static unsigned long long weighted_a = 0, weighted_b = 0;
    weighted_a += (unsigned long long)((k * 7919) % 4000);
    weighted_b += (unsigned long long)((k * 104729) % 9000);
    char text[256];
    snprintf(text, sizeof text,
             "   8       0 sda 10 0 80 5 20 0 160 7 %d 30 %llu 0 0 0 0\n"
             "   8      16 sdb 10 0 80 5 20 0 160 7 %d 30 %llu 0 0 0 0\n",
             k % 13, weighted_a, (k * 5) % 31, weighted_b);
    return text;
}

void write_file(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return;
    fputs(text.c_str(), f);
    fclose(f);
}

// A sample as the loop takes it, a second after the previous one.
void one_sample(const std::string& path, int k) {
    write_file(path, counters_for(k));
    g_prev_t = now_seconds() - 1.0;
    sample_once();
    refresh_view();
    draw_all();
    XSync(g_display, False);
    drain_events(g_display);
}

long vm_rss_kib() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    fclose(f);
    return kib;
}

struct Footprint {
    double rss_kib;
    double heap_kib;
    double widths;
};

Footprint footprint() {
    struct mallinfo2 m = mallinfo2();
    return {(double)vm_rss_kib(), (double)m.uordblks / 1024.0,
            (double)xf::text_width_cache().size()};
}

// The sample reports go to /dev/null while the samples run.
struct QuietStdout {
    int saved;
    QuietStdout() {
        fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

void BM_LongRun(benchmark::State& state, const char* theme) {
    Display* d = bench_display();
    if (!d) {
        state.SkipWithError("no X display");
        return;
    }
    char dir[] = "/tmp/qlevel-longrun-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string path = std::string(dir) + "/diskstats";
    g_diskstats_path = path.c_str();
    write_file(path, counters_for(0));
    open_monitor(d, theme);
    Footprint early{}, warm{}, late{};
    for (auto _ : state) {
        QuietStdout quiet;
        do_track();
        g_graph->on_motion(700, 180);  // the pointer rests on the plot
        for (int k = 1; k <= LATE_SAMPLES; ++k) {
            one_sample(path, k);
            if (k == EARLY_SAMPLES) early = footprint();
            if (k == WARM_SAMPLES) warm = footprint();
        }
        late = footprint();
    }
    unlink(path.c_str());
    rmdir(dir);
    state.counters["rss_kib_at_100"] = early.rss_kib;
    state.counters["rss_kib_at_4500"] = late.rss_kib;
    state.counters["heap_kib_at_100"] = early.heap_kib;
    state.counters["heap_kib_at_1000"] = warm.heap_kib;
    state.counters["heap_kib_at_4500"] = late.heap_kib;
    state.counters["widths_at_100"] = early.widths;
    state.counters["widths_at_4500"] = late.widths;
    state.counters["rss_growth_pct"] = 100.0 * (late.rss_kib - early.rss_kib) / early.rss_kib;
    state.counters["heap_growth_pct"] = 100.0 * (late.heap_kib - early.heap_kib) / early.heap_kib;
}
BENCHMARK_CAPTURE(BM_LongRun, flat, nullptr)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LongRun, themed_nord, "nord")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
