// SPDX-License-Identifier: MIT
// One live sample (read the counter file, convert it into rows against the
// baseline, record the histories) over counter files of 10 to 4096 lines,
// next to a bare open/read/close of the same file: the ratio shows what the
// sampler adds to the unavoidable cost of reading the file, and the
// "per_device" counter that the cost per device stays flat as the file grows;
// and one log row's sector totals over the same files.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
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

std::map<int, std::string>& counter_files() {
    static std::map<int, std::string> files;
    return files;
}

void remove_counter_files() {
    for (const auto& file : counter_files()) unlink(file.second.c_str());
}

const std::string& counter_file(int lines) {
    static const bool removed_at_exit = atexit(remove_counter_files) == 0;
    (void)removed_at_exit;
    std::string& path = counter_files()[lines];
    if (path.empty()) path = make_counter_file(lines);
    return path;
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
    std::vector<Disk> cur;
    read_diskstats(cur, false);  // "Show all" unticked
    take_baseline(cur);
    g_prev_t = now_seconds();
    for (auto _ : state) {
        read_diskstats(cur, false);
        double t = now_seconds();
        double dt_ms = (t - g_prev_t) * 1000.0;
        g_prev_t = t;
        build_rows(cur, dt_ms);
        record_sample();
        take_baseline(cur);
    }
    state.counters["rows"] = (double)g_rows.size();
    state.counters["per_device"] =
        benchmark::Counter((double)state.iterations() * (double)state.range(0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One log row's values: the sector totals over every line of the same file.
void BM_LogValues(benchmark::State& state) {
    g_diskstats_path = counter_file((int)state.range(0)).c_str();
    for (auto _ : state) benchmark::DoNotOptimize(mt_log_values());
}

BENCHMARK(BM_BareOpenReadClose)->Arg(10)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_Sample)->Arg(10)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_LogValues)->Arg(10)->Arg(256)->Arg(1024)->Arg(4096);

}  // namespace
