// SPDX-License-Identifier: MIT
// One live sample (read the counter file, convert it into rows against the
// baseline, record the histories) over a 10-line and a 256-line counter file,
// next to a bare open/read/close of the same file: the ratio shows what the
// sampler adds to the unavoidable cost of reading the file.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// A counter file with n devices in the 20-field layout of current kernels.
std::string make_counter_file(int n) {
    char path[] = "/tmp/qlevel-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) abort();
    std::string text;
    for (int i = 0; i < n; ++i) {
        char line[256];
        snprintf(line, sizeof line,
                 " 259 %7d nvme%dn%d 2811936 1024 182736510 702213 5532151 4182 "
                 "301236711 3370134 %d 2218792 %d 0 0 0 0 81233 1901\n",
                 i, i / 8, i % 8, i % 9, 4072347 + i * 37);
        text += line;
    }
    if (write(fd, text.data(), text.size()) != (ssize_t)text.size()) abort();
    close(fd);
    return path;
}

const std::string& counter_file(int lines) {
    static const std::string small = make_counter_file(10);
    static const std::string large = make_counter_file(256);
    static const bool removed_at_exit = [] {
        atexit([] {
            unlink(small.c_str());
            unlink(large.c_str());
        });
        return true;
    }();
    (void)removed_at_exit;
    return lines <= 10 ? small : large;
}

void BM_BareOpenReadClose(benchmark::State& state) {
    const std::string& path = counter_file((int)state.range(0));
    char buf[4096];
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) benchmark::DoNotOptimize(buf[0]);
        close(fd);
    }
}

// sample_once without its console report: read, convert, record, new baseline.
void BM_Sample(benchmark::State& state) {
    g_diskstats_path = counter_file((int)state.range(0)).c_str();
    reset_state();
    g_nprev = read_diskstats(g_prev, MAX_DISKS);
    g_prev_t = now_seconds();
    for (auto _ : state) {
        Disk cur[MAX_DISKS] = {};
        int count = read_diskstats(cur, MAX_DISKS);
        double t = now_seconds();
        double dt_ms = (t - g_prev_t) * 1000.0;
        g_prev_t = t;
        build_rows(cur, count, dt_ms, false);  // "Show all" unticked
        record_sample();
        memcpy(g_prev, cur, sizeof g_prev);
        g_nprev = count;
    }
    state.counters["rows"] = (double)g_rows.size();
}

BENCHMARK(BM_BareOpenReadClose)->Arg(10)->Arg(256);
BENCHMARK(BM_Sample)->Arg(10)->Arg(256);

}  // namespace
