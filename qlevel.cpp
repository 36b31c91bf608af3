// SPDX-License-Identifier: MIT
// qlevel: a desktop monitor of block-device I/O queue depth.
//
// Once a second without input it re-reads /proc/diskstats and shows, per disk,
// the requests in flight now and the average queue depth over the interval:
// the growth of the kernel's weighted I/O milliseconds divided by the elapsed
// milliseconds. Every sample and every action also leaves a plain-text report
// on standard output.
//
// Index (the sections below, in order)
//   Sampler data           Disk and Row, the baseline, histories and peaks
//   The window             the widgets, created once by create_widgets
//   Sampler                read_diskstats, average_depth (with the weighted
//                          counter's 32-bit wrap), sample_once, do_track
//   Console reports        print_iteration, the history line, do_stop,
//                          show_example, selftest
//   CSV logging hook       mt_log_values: the sector totals of each log row
//   Monitor view           refresh_view: the sampler's state into the widgets
//   Frame composition      the scene the frame engine (moth_frame.h) draws:
//                          the parts, what each changing part last showed,
//                          the graph's plot drawn alone or scrolled;
//                          draw_frame, retain_frame, repaint_exposed
//   Layout and actions     styles, the table of the twelve widgets in the
//                          order they are made and drawn
//   Event dispatch         each event offered to the widgets of its list in
//                          order; motion events queued behind each other
//                          are merged first
//   Entry and event loop   start_up: display, window, styles, widgets (main
//                          and the tests); main: options, the loop that
//                          samples each quiet second
//
// Not thread-safe except where it says so: everything runs on the main
// thread but the toolkit's service thread (logging, screenshot), which meets
// this file only through mt_log_values and the display lock.

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <winsock2.h>  // before windows.h, which would pull in the old winsock
#include <windows.h>
#endif

#include "toolkit/moth_x.h"
#include "toolkit/moth_button.h"
#include "toolkit/moth_cache.h"
#include "toolkit/moth_common.h"
#include "toolkit/moth_console.h"
#include "toolkit/moth_design.h"
#include "toolkit/moth_entry.h"
#include "toolkit/moth_frame.h"
#include "toolkit/moth_graph.h"
#include "toolkit/moth_identity.h"
#include "toolkit/moth_wm_hints.h"
#include "toolkit/moth_label.h"
#include "toolkit/moth_listview.h"
#include "toolkit/moth_options.h"
#include "toolkit/moth_style.h"
#include "toolkit/moth_theme.h"

#include "data/qlevel_columns.h"
#include "data/qlevel_icon.h"
#include "data/qlevel_layout.h"

// The version comes from the build: project(qlevel VERSION ...) in CMakeLists.txt.
#ifndef QLEVEL_VERSION
#error "QLEVEL_VERSION is not defined; build with CMake"
#endif

#ifndef _WIN32
#include <sys/select.h>
#include <time.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------
// Sampler data

struct Disk {
    char name[64];
    uint64_t reads_done;   // field 4: reads completed
    uint64_t writes_done;  // field 8: writes completed
    uint64_t inflight;     // field 12: requests in progress when read
    uint64_t weighted_ms;  // field 14: weighted milliseconds doing I/O
};

struct Row {
    char name[64];
    uint64_t inflight;
    double avg;  // average queue depth over the interval
};

static const size_t DEVICE_HISTORY = 16;
static const size_t SYSTEM_HISTORY = 120;

// Only unit tests point this elsewhere; the program always reads the kernel's file.
static const char* g_diskstats_path = "/proc/diskstats";

// The baseline grows with the file: a storage server lists thousands of
// devices, and every one of them counts in the total in flight.
static std::vector<Disk> g_prev;
// The position of the first record of each name in g_prev, for a lookup per
// device that does not grow with the file.
static std::unordered_map<std::string, size_t> g_prev_index;
static double g_prev_t = 0;
static double g_start = 0;
static std::vector<Row> g_rows;
static std::map<std::string, std::vector<double>> g_hist;
static std::vector<double> g_hist_total;
static std::vector<double> g_chart_avg;
static int g_snap_index = 0;
static uint64_t g_peak_inflight = 0;
static double g_peak_avg = 0;
static bool g_live = false;
static bool g_tracking = false;
// Tracking is on but its first reading could not be made yet (a passing
// shortage): the next quiet second takes the baseline instead of a sample.
static bool g_baseline_pending = false;

// The example run's two synthetic disks, one value per sample.
static const uint64_t MOCK_SDA_INFLIGHT[8] = {0, 1, 3, 8, 12, 6, 2, 0};
static const double MOCK_SDA_AVG[8] = {0.0, 0.5, 1.2, 2.8, 4.2, 1.8, 0.6, 0.1};
static const uint64_t MOCK_SDB_INFLIGHT[8] = {0, 0, 1, 2, 3, 1, 0, 0};
static const double MOCK_SDB_AVG[8] = {0.0, 0.1, 0.4, 0.9, 1.5, 0.5, 0.2, 0.0};

// ---------------------------------------------------------------------------
// The window and its widgets: created by main, read and written by the
// sampler, the reports, the view and the frame below.

static MtOptions g_opts;
static const MtTheme* g_theme = nullptr;
static Display* g_display = nullptr;
static Window g_window = 0;
static GC g_gc = nullptr;
static SStyle_Manager* g_styles = nullptr;

// Created once by create_widgets and never deleted.
static GtkLabel* g_title_label = nullptr;
static GtkLabel* g_status_label = nullptr;
static XGraph* g_graph = nullptr;
static TListView* g_table = nullptr;
static GtkLabel* g_top_label = nullptr;
static GtkEntry* g_top_entry = nullptr;
static GtkCheckButton* g_all_check = nullptr;
static GtkButton* g_refresh_button = nullptr;
static GtkButton* g_stop_button = nullptr;
static GtkButton* g_mock_button = nullptr;
static GtkButton* g_selftest_button = nullptr;
static GtkLabel* g_summary_label = nullptr;

static void refresh_view();
static void draw_all();

static void print_iteration(double t);

// ---------------------------------------------------------------------------
// Disk statistics sampler

static double now_seconds() {
#ifdef _WIN32
    LARGE_INTEGER freq, count;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&count);
    long long f = freq.QuadPart, c = count.QuadPart;
    int32_t nanos = (int32_t)((c % f) * 1000000000LL / f);
    return (double)(c / f) + nanos / 1e9;
#else
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
#endif
}

// Only unit tests replace the clock, so that they advance time exactly.
static double (*g_clock)() = now_seconds;

// Counter-file lines are read into a buffer of this size.
static const size_t LINE_BUFFER = 512;

// Reads the next line of f into buf (at most size - 1 bytes of it). The rest
// of a longer line is discarded, so its tail never reads as a line of its
// own; *cut tells whether that happened. False at the end of the file.
static bool read_counter_line(FILE* f, char* buf, size_t size, bool* cut) {
    buf[size - 1] = 1;  // fgets writes the terminator here only when the line fills buf
    if (!fgets(buf, (int)size, f)) return false;
    *cut = buf[size - 1] == '\0' && buf[size - 2] != '\n';
    if (*cut) {
        int c;
        while ((c = getc(f)) != EOF && c != '\n') {
        }
    }
    return true;
}

// Whether a field that ends at offset `end` of a line is whole: of a cut line
// the last field wanted must end before the cut, or its number could be only
// the first digits of the real one.
static bool field_is_whole(const char* line, int end, bool cut) {
    return !cut || line[end] != '\0';
}

// Whether the name that %63s stored, ending at offset `end`, is the whole
// name. Of a longer one (the kernel stops at 31 characters; a hand-made file
// need not) the rest would be read as the first counter, shifting every
// field after it, so such a line is not converted.
static bool name_is_whole(const char* line, int end) {
    return isspace((unsigned char)line[end]) != 0;
}

// The sectors a counter-file line counts, which only the log reads.
struct Sectors {
    uint64_t read;     // field 6: sectors read
    uint64_t written;  // field 10: sectors written
};

// How far a counter-file line converts whole: the log needs the name and the
// fields up to sectors written, the sampler all fourteen.
enum CounterFields { COUNTER_NONE, COUNTER_SECTORS, COUNTER_ALL };

// The fields up to sectors written, which begin the sampler's format too; a
// reader that wants no more is spared converting the rest.
#define COUNTER_SECTORS_FORMAT "%*u %*u %63s%n %llu %llu %llu %llu %llu %llu %llu%n"

// Converts one line, as far as `want` and no further, into out (zeroed
// first) and sectors; returns how far it converted whole.
static CounterFields parse_counter_line(const char* line, bool cut, CounterFields want, Disk* out,
                                        Sectors* sectors) {
    unsigned long long f[11];  // the fields after the name
    int name_end = 0, sectors_end = 0, end = 0;
    memset(out, 0, sizeof *out);
    int got = sscanf(line,
                     want == COUNTER_ALL ? COUNTER_SECTORS_FORMAT " %llu %llu %llu %llu%n"
                                         : COUNTER_SECTORS_FORMAT,
                     out->name, &name_end, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                     &sectors_end, &f[7], &f[8], &f[9], &f[10], &end);
    if (got < 8 || !name_is_whole(line, name_end) || !field_is_whole(line, sectors_end, cut))
        return COUNTER_NONE;
    sectors->read = f[2];
    sectors->written = f[6];
    if (got != 12 || !field_is_whole(line, end, cut)) return COUNTER_SECTORS;
    out->reads_done = f[0];
    out->writes_done = f[4];
    out->inflight = f[8];
    out->weighted_ms = f[10];
    return COUNTER_ALL;
}

// Loop and RAM devices are hidden unless "Show all" is ticked.
static bool is_hidden_device(const char* name) {
    return strncmp(name, "loop", 4) == 0 || strncmp(name, "ram", 3) == 0;
}

// What read_diskstats returns when it cannot open the file: it is missing
// or unreadable, or the process is short of a descriptor or of memory for
// the moment (the service thread's reads use descriptors too); errno says which.
static const int DISKSTATS_GONE = -1;
static const int DISKSTATS_SHORT = -2;

static bool is_passing_shortage(int err) {
    return err == EMFILE || err == ENFILE || err == ENOMEM || err == EINTR;
}

// Reads the counter file into out, every device or only those not hidden.
// Returns the number of lines that converted, hidden devices included (a file
// of only loop devices still has devices, and a disk may join them later),
// or DISKSTATS_GONE or DISKSTATS_SHORT (out emptied). Reusing out keeps its
// storage from one read to the next.
static int read_diskstats(std::vector<Disk>& out, bool show_all) {
    out.clear();
    FILE* f = fopen(g_diskstats_path, "r");
    if (!f) return is_passing_shortage(errno) ? DISKSTATS_SHORT : DISKSTATS_GONE;
    char line[LINE_BUFFER];
    bool cut = false;
    Disk d;
    Sectors unused;
    int converted = 0;
    while (read_counter_line(f, line, sizeof line, &cut)) {
        if (parse_counter_line(line, cut, COUNTER_ALL, &d, &unused) != COUNTER_ALL) continue;
        ++converted;
        if (show_all || !is_hidden_device(d.name)) out.push_back(d);
    }
    fclose(f);
    return converted;
}

// Takes reading as the baseline and leaves it the old baseline's storage
// for the next read. The index is rebuilt only when the names changed: the
// kernel lists the same devices in the same order every time.
static void take_baseline(std::vector<Disk>& reading) {
    bool same_names = reading.size() == g_prev.size() && !g_prev_index.empty();
    for (size_t i = 0; same_names && i < reading.size(); ++i)
        same_names = strcmp(reading[i].name, g_prev[i].name) == 0;
    g_prev.swap(reading);
    if (same_names) return;
    g_prev_index.clear();
    for (size_t i = 0; i < g_prev.size(); ++i) g_prev_index.emplace(g_prev[i].name, i);
}

// The baseline record of a device, or null for a device the baseline lacks.
static const Disk* baseline_of(const char* name) {
    static std::string key;  // reused, so a lookup allocates nothing
    key.assign(name);
    auto it = g_prev_index.find(key);
    return it == g_prev_index.end() ? nullptr : &g_prev[it->second];
}

// The entry points below are marked maybe_unused: a build without main
// (unit tests, benchmarks) does not call all of them.

static void reset_state() {
    g_rows.clear();
    g_hist_total.clear();
    g_chart_avg.clear();
    g_hist.clear();
    g_snap_index = 0;
    g_peak_inflight = 0;
    g_peak_avg = 0;
}

// A read that met a passing shortage: said once per shortage, not once a
// second, and the next read that gets past it ends the shortage. Called
// right after the read, while errno still tells what it met.
static bool g_shortage_reported = false;

static bool met_shortage(int n) {
    if (n != DISKSTATS_SHORT) {
        g_shortage_reported = false;
        return false;
    }
    const char* reason = strerror(errno);
    if (!g_shortage_reported) {
        g_shortage_reported = true;
        printf("qlevel: cannot open /proc/diskstats for now (%s); trying again each second\n",
               reason);
        mt_console_flush();
        g_status_label->set_text(std::string("/proc/diskstats: ") + reason + "; retrying");
    }
    return true;
}

// The first reading of a run, as the baseline. A passing shortage leaves
// tracking on, waiting for it.
static void take_first_baseline() {
    static std::vector<Disk> reading;
    int n = read_diskstats(reading, g_all_check->active);
    g_baseline_pending = met_shortage(n);
    if (g_baseline_pending) {
        g_tracking = true;
    } else if (n < 0) {
        printf("qlevel: /proc/diskstats is not available; no IO data\n");
        mt_console_flush();
        g_tracking = false;
        g_status_label->set_text("/proc/diskstats not available");
    } else if (n == 0) {
        printf("qlevel: no matching disks in /proc/diskstats\n");
        mt_console_flush();
        g_tracking = false;
        g_status_label->set_text("no matching disks");
    } else {
        take_baseline(reading);
        g_live = true;
        g_tracking = true;
        g_start = g_prev_t = g_clock();
        g_status_label->set_text("watching live...");
    }
}

[[maybe_unused]] static void do_track() {
    reset_state();
    take_first_baseline();
    refresh_view();
    draw_all();
}

static const Disk* find_disk(const std::vector<Disk>& disks, const char* name) {
    for (const Disk& d : disks)
        if (strcmp(d.name, name) == 0) return &d;
    return nullptr;
}

// The kernel prints the weighted counter as a 32-bit number, so on a busy disk
// it wraps (every ~1.5 days at depth 32). A reading below the last one is
// taken as one wrap when both fit in 32 bits, the completion counts (64-bit,
// they never wrap) did not fall, and the wrapped growth gives a depth of at
// most MAX_WRAPPED_DEPTH; anything else is a reset. The bound is far above
// what a device queues (the block layer gives a hardware queue at most 10240
// tags) and far below what a plain fall reads as: a counter that went back by
// less than 2^31 ms reads as a wrapped growth of more than 2^31 ms, a depth
// above 65536 for any interval under 32 s.
static const uint64_t WEIGHTED_WRAP = 1ull << 32;
static const double MAX_WRAPPED_DEPTH = 65536.0;

static bool completions_kept(const Disk& before, const Disk& now) {
    return now.reads_done >= before.reads_done && now.writes_done >= before.writes_done;
}

// Average queue depth: weighted-ms growth over elapsed ms; 0 for a reset or
// an interval that is not positive.
static double average_depth(const Disk& before, const Disk& now, double dt_ms) {
    if (!(dt_ms > 0)) return 0.0;
    if (now.weighted_ms >= before.weighted_ms)
        return (double)(now.weighted_ms - before.weighted_ms) / dt_ms;
    if (before.weighted_ms >= WEIGHTED_WRAP || !completions_kept(before, now)) return 0.0;
    double depth = (double)(WEIGHTED_WRAP - before.weighted_ms + now.weighted_ms) / dt_ms;
    return depth <= MAX_WRAPPED_DEPTH ? depth : 0.0;
}

static void push_bounded(std::vector<double>& values, double v, size_t cap) {
    values.push_back(v);
    if (values.size() > cap) values.erase(values.begin());
}

// A total of 2^64 or more (absurd counters in the file) has no 64-bit value;
// converting it would be undefined, so it saturates.
static uint64_t total_as_u64(double total) {
    return total >= 18446744073709551616.0 ? UINT64_MAX : (uint64_t)total;
}

// Folds g_rows into the histories and the run's peaks.
static void record_sample() {
    double total = 0.0, maxavg = 0.0;
    for (const Row& r : g_rows) {
        total += (double)r.inflight;
        if (r.avg > maxavg) maxavg = r.avg;
        push_bounded(g_hist[r.name], r.avg, DEVICE_HISTORY);
    }
    g_snap_index += 1;
    if (!g_rows.empty()) {
        uint64_t n = total_as_u64(total);
        if (n > g_peak_inflight) g_peak_inflight = n;
    }
    if (maxavg > g_peak_avg) g_peak_avg = maxavg;
    push_bounded(g_hist_total, total, SYSTEM_HISTORY);
    push_bounded(g_chart_avg, maxavg, SYSTEM_HISTORY);
}

// Replaces g_rows with one row per device of cur that the baseline knows.
static void build_rows(const std::vector<Disk>& cur, double dt_ms) {
    g_rows.clear();
    for (const Disk& d : cur) {
        const Disk* p = baseline_of(d.name);
        if (!p) continue;
        Row r;
        snprintf(r.name, sizeof r.name, "%.63s", d.name);
        r.inflight = d.inflight;
        r.avg = average_depth(*p, d, dt_ms);
        g_rows.push_back(r);
    }
}

// Takes one live sample; false (and nothing changed) when the file is gone.
// A passing shortage skips the sample: the next quiet second tries again.
[[maybe_unused]] static bool sample_once() {
    static std::vector<Disk> cur;  // kept, so a sample reuses its storage
    if (g_baseline_pending) {
        take_first_baseline();
        return true;
    }
    int n = read_diskstats(cur, g_all_check->active);
    if (met_shortage(n)) return true;
    if (n < 0) return false;
    double t = g_clock();
    double dt_ms = (t - g_prev_t) * 1000.0;
    g_prev_t = t;
    build_rows(cur, dt_ms);
    record_sample();
    print_iteration(t - g_start);
    take_baseline(cur);
    return true;
}

// Fills g_rows with synthetic sample k (1 to 8).
static void load_mock_sample(int k) {
    g_rows.clear();
    Row sda = {"sda", MOCK_SDA_INFLIGHT[k - 1], MOCK_SDA_AVG[k - 1]};
    Row sdb = {"sdb", MOCK_SDB_INFLIGHT[k - 1], MOCK_SDB_AVG[k - 1]};
    g_rows.push_back(sda);
    g_rows.push_back(sdb);
}

// ---------------------------------------------------------------------------
// Console reports

static const size_t STATUS_MAX = 115;
static const char HISTORY_GLYPHS[] = "▁▂▃▄▅▆▇█";  // eight 3-byte UTF-8 glyphs

// The "Top:" entry as a number of devices to list, 1 to 100.
static long row_limit() { return mt_parse_long_clamped(g_top_entry->text.c_str(), 1, 100); }

static size_t rows_to_show() {
    size_t n = (size_t)row_limit();
    return n < g_rows.size() ? n : g_rows.size();
}

// A device name as it is shown: control bytes (below 0x20, and 0x7f) as
// \xHH, so a name from the file can neither drive the terminal nor draw as
// glyphs the font lacks. Written into a buffer of its own, so that the
// per-sample report allocates nothing per line.
struct PrintableName {
    char text[4 * sizeof(Row::name) + 1];  // every byte escaped
};

static PrintableName printable(const char* name) {
    PrintableName out;
    size_t n = 0;
    for (const char* p = name; *p && n + 4 < sizeof out.text; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c >= 0x20 && c != 0x7f)
            out.text[n++] = *p;
        else
            n += (size_t)snprintf(out.text + n, sizeof out.text - n, "\\x%02X", c);
    }
    out.text[n] = '\0';
    return out;
}

static std::string printable_name(const char* name) { return printable(name).text; }

static std::string sample_status_text(size_t shown) {
    std::string s = "sample " + std::to_string(g_snap_index) + ": ";
    if (g_rows.empty()) s += "(no disks to show)";
    for (size_t i = 0; i < shown; ++i) {
        char cell[64];
        snprintf(cell, sizeof cell, "%llu / %.2f", (unsigned long long)g_rows[i].inflight,
                 g_rows[i].avg);
        if (i > 0) s += ", ";
        s += printable(g_rows[i].name).text;
        s += " ";
        s += cell;
    }
    if (s.size() > STATUS_MAX) s.resize(STATUS_MAX);
    return s;
}

static void print_iteration(double t) {
    printf("t=%6.1fs\n", t);
    size_t shown = rows_to_show();
    if (g_rows.empty()) printf("(no disks to show)\n");
    for (size_t i = 0; i < shown; ++i)
        printf("  %-8s in-flight %4llu  avg depth %6.2f\n", printable(g_rows[i].name).text,
               (unsigned long long)g_rows[i].inflight, g_rows[i].avg);
    mt_console_flush();
    g_status_label->set_text(sample_status_text(shown));
}

static int glyph_level(double v, double lo, double hi) {
    int level = (int)((v - lo) / (hi - lo) * 7.0 + 0.5);
    if (level < 0) return 0;
    return level > 7 ? 7 : level;
}

static void print_history_line() {
    printf("total in-flight history: ");
    double lo = g_hist_total[0], hi = g_hist_total[0];
    for (double v : g_hist_total) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    for (double v : g_hist_total) {
        int level = hi - lo > 0 ? glyph_level(v, lo, hi) : 0;
        printf("%.3s", HISTORY_GLYPHS + 3 * level);
    }
    printf("  min %.1f  max %.1f in flight\n", lo, hi);
    mt_console_flush();
}

// The actions of "Stop", "Show example data" and "Run selftest".
[[maybe_unused]] static void do_stop() {
    if (!g_tracking) return;
    g_tracking = false;
    if (!g_hist_total.empty()) print_history_line();
    char summary[512];
    snprintf(summary, sizeof summary,
             "qlevel: stopped after %ld samples; peak %llu in flight, max avg depth %.2f",
             (long)g_snap_index, (unsigned long long)g_peak_inflight, g_peak_avg);
    printf("%s\n", summary);
    mt_console_flush();
    g_status_label->set_text("stopped");
    g_summary_label->set_text(summary);
    draw_all();
}

// The example's eight samples in place of any tracking, each reported on the
// console when `report` is set.
static void load_example(bool report) {
    g_tracking = false;
    g_live = false;
    reset_state();
    for (int k = 1; k <= 8; ++k) {
        load_mock_sample(k);
        record_sample();
        if (report) print_iteration(k);
    }
}

[[maybe_unused]] static void show_example() {
    load_example(true);
    if (!g_hist_total.empty()) print_history_line();
    printf("peak %llu in flight, max avg depth %.2f during run\n",
           (unsigned long long)g_peak_inflight, g_peak_avg);
    printf("example: ok (8 samples, 2 devices, synthetic depth sequence)\n");
    mt_console_flush();
    refresh_view();
    draw_all();
}

static const double SELFTEST_PAUSE_MS = 300.0;

// Reads the counters twice, 300 ms apart, and prints what it saw.
[[maybe_unused]] static void selftest() {
    static std::vector<Disk> aa;
    static std::vector<Disk> bb;
    printf("qlevel --selftest\n");
    int n = read_diskstats(aa, true);
    if (n < 0) {
        printf("/proc/diskstats unreadable; using mock disks\n");
        printf("example: sda in-flight 2, avg depth 1.40; nvme0n1 in-flight 0, avg depth 0.00\n");
        printf("SELFTEST OK (mock)\n");
    } else {
        printf("found %ld disk(s)\n", (long)n);
        for (const Disk& a : aa)
            printf("  %-8s in-flight %llu  weighted %llu ms\n", printable_name(a.name).c_str(),
                   (unsigned long long)a.inflight, (unsigned long long)a.weighted_ms);
        // The window is not serviced during this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds((int)SELFTEST_PAUSE_MS));
        read_diskstats(bb, true);
        for (const Disk& a : aa) {
            const Disk* b = find_disk(bb, a.name);
            if (!b) continue;
            printf("  %-8s avg depth over 300 ms: %.2f (in-flight now %llu)\n",
                   printable_name(a.name).c_str(), average_depth(a, *b, SELFTEST_PAUSE_MS),
                   (unsigned long long)b->inflight);
        }
        printf("SELFTEST OK\n");
    }
    mt_console_flush();
    g_status_label->set_text("selftest: PASS");
    draw_all();
}

// ---------------------------------------------------------------------------
// CSV logging hook: the total sectors read and written over every line of the
// counter file (disks, partitions, loop devices alike). A file that cannot be
// read gives empty values: a 0 would read as a measured "nothing moved" and
// spoil any rate computed across the row. A file without devices gives 0.
std::vector<std::string> mt_log_values() {
    FILE* f = fopen(g_diskstats_path, "r");
    if (!f) return {"", ""};
    uint64_t read_total = 0, written_total = 0;
    char line[LINE_BUFFER];
    bool cut = false;
    Disk disk;
    Sectors sectors;
    while (read_counter_line(f, line, sizeof line, &cut)) {
        if (parse_counter_line(line, cut, COUNTER_SECTORS, &disk, &sectors) == COUNTER_NONE)
            continue;
        read_total += sectors.read;
        written_total += sectors.written;
    }
    const bool read_whole = !ferror(f);
    fclose(f);
    if (!read_whole) return {"", ""};
    return {std::to_string(read_total), std::to_string(written_total)};
}

// The log's columns that mt_log_values fills, after the toolkit's own.
static const std::vector<std::string>& log_columns() {
    static const std::vector<std::string> columns = {"disk_read_sectors", "disk_write_sectors"};
    return columns;
}

// ---------------------------------------------------------------------------
// Monitor view: the sampler's state copied into the graph, the table and the
// summary. Draws nothing; the callers redraw afterwards.

static const char SPARK_LEVELS[] = ".:-=+*#@";  // lowest level first

// A device's recent averages scaled to their own range; dots when flat.
static std::string sparkline(const std::string& device) {
    auto it = g_hist.find(device);
    if (it == g_hist.end() || it->second.empty()) return "";
    const std::vector<double>& values = it->second;
    auto range = std::minmax_element(values.begin(), values.end());
    double lo = *range.first, hi = *range.second;
    std::string line;
    for (double v : values) line += hi - lo > 0 ? SPARK_LEVELS[glyph_level(v, lo, hi)] : '.';
    return line;
}

static XGraph::Series line_series(const char* name, Srgb rgb, const std::vector<double>& values) {
    XGraph::Series s;
    s.name = name;
    s.rgb = rgb;
    s.values = values;
    return s;
}

// Item labels count samples, not seconds: every tenth item is labelled.
static void refresh_graph() {
    g_graph->series.clear();
    g_graph->view_start = 0;
    g_graph->view_count = 0;
    g_graph->series.push_back(line_series("total in-flight", {200, 30, 30}, g_hist_total));
    g_graph->series.push_back(line_series("busiest avg depth", {30, 80, 200}, g_chart_avg));
    g_graph->auto_range = true;
    g_graph->labels.clear();
    for (size_t i = 0; i < g_hist_total.size(); ++i)
        g_graph->labels.push_back(i % 10 == 0 ? std::to_string(i) + "s" : std::string());
}

static void refresh_table() {
    g_table->rows.clear();
    g_table->selected = 0;
    g_table->top = 0;
    size_t shown = rows_to_show();
    for (size_t i = 0; i < shown; ++i) {
        const Row& r = g_rows[i];
        char inflight[32], avg[32];
        snprintf(inflight, sizeof inflight, "%llu", (unsigned long long)r.inflight);
        snprintf(avg, sizeof avg, "%.2f", r.avg);
        g_table->rows.push_back({printable_name(r.name), inflight, avg, sparkline(r.name)});
    }
}

static void refresh_summary() {
    if (g_snap_index == 0) {
        g_summary_label->set_text("(no samples yet)");
        return;
    }
    char text[512];
    snprintf(text, sizeof text, "%s: %ld samples; peak %llu in flight, max avg depth %.2f",
             g_live ? "live" : "mock", (long)g_snap_index, (unsigned long long)g_peak_inflight,
             g_peak_avg);
    g_summary_label->set_text(text);
}

static void refresh_view() {
    refresh_graph();
    refresh_table();
    refresh_summary();
}

// ---------------------------------------------------------------------------
// Frame composition: the frame engine (toolkit/moth_frame.h) draws the
// widgets as one frame into the retained frame and copies what changed to
// the window, or straight into the window when there is none. This section
// hands it the scene: the window, the widgets with their parts (the widget
// table says which), what each changing part last showed, and the graph's
// cheaper updates (the plot's inside alone, or scrolled).

// The parts of the frame an update changes: a sample the status line, the
// graph, the table rows and the summary; hover and drag the graph alone.
// Everything else (a press, a key, a resize) redraws the whole frame.
enum FramePart : unsigned {
    PART_STATUS = 1u << 0,
    PART_GRAPH = 1u << 1,
    PART_TABLE = 1u << 2,
    PART_SUMMARY = 1u << 3,
    PART_REST = 1u << 4,  // the title and the controls
};
static const unsigned SAMPLE_PARTS = PART_STATUS | PART_GRAPH | PART_TABLE | PART_SUMMARY;
static const unsigned WHOLE_FRAME = SAMPLE_PARTS | PART_REST;

// Every widget that exists, in the order the frame draws them, with its
// place in the frame: the order and the frame column of the widget table
// (under the layout below).
template <class Fn>
static void for_each_widget(Fn fn);

// ---- the window's background

static unsigned long window_background(int screen) {
    unsigned long white = MTXWhitePixel(g_display, screen);
    if (!g_theme) return white;
    XColor c;
    memset(&c, 0, sizeof c);
    c.red = (unsigned short)(g_theme->bg.r * 257);
    c.green = (unsigned short)(g_theme->bg.g * 257);
    c.blue = (unsigned short)(g_theme->bg.b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!xf::find_color_pixel(g_display, screen, c)) return white;
    return c.pixel;
}

// The background of g_window, allocated once per window.
static unsigned long frame_background() {
    static Window asked_for = 0;
    static unsigned long pixel = 0;
    if (asked_for != g_window) {
        pixel = window_background(MTXDefaultScreen(g_display));
        asked_for = g_window;
    }
    return pixel;
}

static xf::FrameWindow frame_window() {
    xf::FrameWindow fw;
    fw.display = g_display;
    fw.window = g_window;
    fw.layout_width = LAYOUT_WIDTH;
    fw.layout_height = LAYOUT_HEIGHT;
    fw.background = frame_background();
    fw.whole = WHOLE_FRAME;
    fw.look = (long)(intptr_t)g_theme;
    fw.style = g_styles ? g_styles->current : -1;
    return fw;
}

// ---- what the changing parts last showed

// What the frame last showed of the graph, as far as a sample or the pointer
// changes it; names, colours and styles change only with a whole frame.
struct GraphView {
    double view_start = 0;
    double view_count = 0;
    bool auto_range = true;
    bool hover = false;
    int hover_x = 0;
    int hover_y = 0;
    bool operator==(const GraphView& o) const {
        return std::tie(view_start, view_count, auto_range, hover, hover_x, hover_y) ==
               std::tie(o.view_start, o.view_count, o.auto_range, o.hover, o.hover_x, o.hover_y);
    }
};

struct GraphShown {
    std::vector<std::vector<double>> values;
    std::vector<std::string> labels;
    GraphView view;
};

struct ShownParts {
    Window window = 0;  // 0: nothing recorded for g_window
    std::string status;
    std::string summary;
    std::vector<std::vector<std::string>> rows;
    int selected = 0;
    int top = 0;
    GraphShown graph;
};

static ShownParts& shown_parts() {
    static ShownParts shown;
    return shown;
}

// Stores `now` as what is shown; true when it differs from what was.
template <class T>
static bool note_shown(T& shown, const T& now) {
    if (shown == now) return false;
    shown = now;
    return true;
}

// The most items a sample moves the graph on by and still scrolls it.
static const size_t MAX_SCROLL_ITEMS = 4;

// How the graph changed since it was shown, found when it is noted and
// taken by the next graph draw: only in its values (the same number of
// items, the same view, labels and pointer), and by how many items the
// values moved on (0: not a move).
struct GraphChange {
    bool values_only = false;
    size_t moved_on = 0;
};
static GraphChange g_graph_change;

static bool moved_on_by(const std::vector<double>& before, const std::vector<double>& now,
                        size_t k) {
    return before.size() == now.size() && now.size() > k &&
           std::equal(now.begin(), now.end() - (long)k, before.begin() + (long)k);
}

static GraphChange graph_change(const GraphShown& shown, const GraphView& view) {
    const std::vector<XGraph::Series>& series = g_graph->series;
    GraphChange change;
    if (!(shown.view == view) || shown.labels != g_graph->labels) return change;
    if (series.empty() || shown.values.size() != series.size()) return change;
    for (size_t i = 0; i < series.size(); ++i)
        if (series[i].kind != 0 || series[i].values.size() != shown.values[i].size()) return change;
    change.values_only = true;
    for (size_t k = 1; k <= MAX_SCROLL_ITEMS && !change.moved_on; ++k) {
        bool all = true;
        for (size_t i = 0; i < series.size() && all; ++i)
            all = moved_on_by(shown.values[i], series[i].values, k);
        if (all) change.moved_on = k;
    }
    return change;
}

static bool note_graph_shown(GraphShown& shown) {
    const GraphView view{g_graph->view_start, g_graph->view_count, g_graph->auto_range,
                         g_graph->hover,      g_graph->hover_x,    g_graph->hover_y};
    g_graph_change = graph_change(shown, view);
    bool changed = shown.values.size() != g_graph->series.size();
    shown.values.resize(g_graph->series.size());
    for (size_t i = 0; i < shown.values.size(); ++i)
        changed = note_shown(shown.values[i], g_graph->series[i].values) || changed;
    changed = note_shown(shown.labels, g_graph->labels) || changed;
    return note_shown(shown.view, view) || changed;
}

static bool note_table_shown(ShownParts& shown) {
    bool changed = note_shown(shown.rows, g_table->rows);
    changed = note_shown(shown.selected, g_table->selected) || changed;
    return note_shown(shown.top, g_table->top) || changed;
}

// Records what one changing part shows now; true when it differs from what
// it showed.
static bool note_part_shown(ShownParts& shown, unsigned part) {
    switch (part) {
        case PART_STATUS: return note_shown(shown.status, g_status_label->text);
        case PART_SUMMARY: return note_shown(shown.summary, g_summary_label->text);
        case PART_TABLE: return note_table_shown(shown);
        case PART_GRAPH: return note_graph_shown(shown.graph);
        default: return true;
    }
}

// Of the changing parts in `parts`, those that would show something else
// than they show; what they show now is recorded. A whole frame, or one for
// a window without a record, records every part and keeps them all.
static unsigned changed_parts(unsigned parts) {
    ShownParts& shown = shown_parts();
    bool whole = (parts & PART_REST) || shown.window != g_window;
    if (whole) parts = WHOLE_FRAME;
    shown.window = g_window;
    for (unsigned part : {PART_STATUS, PART_GRAPH, PART_TABLE, PART_SUMMARY}) {
        if (!(parts & part)) continue;
        if (!note_part_shown(shown, part) && !whole) parts &= ~part;
    }
    return parts;
}

// ---- the graph scrolled

static bool same_geometry(const XGraphFrame& a, const XGraphFrame& b) {
    return a.px == b.px && a.pw == b.pw && a.pt == b.pt && a.ph == b.ph && a.min == b.min &&
           a.max == b.max && a.step == b.step && a.view_start == b.view_start && a.iw == b.iw &&
           a.first == b.first && a.end == b.end;
}

// The pixels every item of the view moves by when the series move on by k
// items; 0 unless all move by the same whole number (the item width times k
// is whole) and less than half the plot.
static int even_step(const XGraphFrame& f, int k) {
    int step = f.x_of(k) - f.x_of(0);
    if (step <= 0 || step >= f.pw / 2) return 0;
    for (int i = f.first; i < f.end; ++i)
        if (f.x_of(i + k) - f.x_of(i) != step) return 0;
    return step;
}

static bool crosshair_shown(const XGraph& g, const XGraphFrame& f) {
    return g.hover && g.hover_x >= f.px && g.hover_x <= f.px + f.pw && g.hover_y >= f.pt &&
           g.hover_y <= f.pb;
}

// The legend's area: its lines and texts, with the values shown before the
// series moved on by k and after.
static int legend_right(const XGraph& g, XFontStruct* font, size_t k) {
    int widest = 0;
    for (const XGraph::Series& s : g.series) {
        for (size_t back : {(size_t)1, k + 1}) {
            std::string text = s.name + " " + XGraph::fmt(s.values[s.values.size() - back]);
            widest = std::max(widest, xf::text_width_cached(font, text));
        }
    }
    return 32 + widest + 2;
}

static XRectangle rect_of(int x1, int y1, int x2, int y2) {
    return XRectangle{(short)x1, (short)y1, (unsigned short)std::max(0, x2 - x1),
                      (unsigned short)std::max(0, y2 - y1)};
}

// What a scroll by `step` leaves to draw, within the plot's inside: the
// strip at the left where the first item lost its neighbour, the strip at
// the right with the new items, and the legend, which stays where it is.
static std::vector<XRectangle>& uncovered(const XGraph& g, const XGraphFrame& f, XFontStruct* font,
                                          size_t k) {
    static std::vector<XRectangle> rects;
    int left = f.px + 1, top = f.pt + 1, right = f.px + f.pw, bottom = f.pb;
    int descent = font ? font->descent : 4;
    int legend_bottom = g.y1 + 22 + 16 * (int(g.series.size()) - 1) + descent + 2;
    rects.clear();
    rects.push_back(
        rect_of(left, top, std::min(right, f.x_of(f.first) + kMtGraphJointReach), bottom));
    rects.push_back(rect_of(std::max(left, f.x_of(f.end - 1 - (int)k) - kMtGraphJointReach), top,
                            right, bottom));
    rects.push_back(rect_of(left, top, std::min(right, f.px + legend_right(g, font, k)),
                            std::min(bottom, legend_bottom)));
    return rects;
}

// When only the series' values changed and the axes keep their range,
// nothing but the plot's inside changes: only where the lines and legend
// changed in it is drawn again. When the values only moved on, and every
// item moves by the same whole number of pixels, the plot's pixels are
// shifted left on the retained frame instead and only what that uncovered
// is drawn: byte for byte what a whole draw gives, since every piece of a
// line away from the ends keeps its shape. False, drawing nothing, when
// neither holds; otherwise what is to be copied is added to `damaged`.
// Only a retained frame scrolls: a window may be covered.
static bool draw_plot_alone(const xf::FramePlan& plan, std::vector<XRectangle>& damaged) {
    const GraphChange change = g_graph_change;
    g_graph_change = GraphChange{};
    XGraph& g = *g_graph;
    if (!change.values_only || !g.visible) return false;
    const XGraphFrame before = g.drawn;
    XFontStruct* font = mt_widget_style(g).font;
    double ticks[kMtGraphMaxTicks];
    int nticks = 0;
    XGraphFrame f = g.layout(font, ticks, nticks);
    if (!same_geometry(before, f) || crosshair_shown(g, f)) return false;
    const xf::FrameWindow fw = frame_window();
    const XRectangle inside = rect_of(f.px + 1, f.pt + 1, f.px + f.pw, f.pb);
    int step = change.moved_on && plan.copy ? even_step(f, (int)change.moved_on) : 0;
    if (step) {
        xf::frame_move_pixels(fw, plan, rect_of(f.px + 1 + step, f.pt + 1, f.px + f.pw, f.pb),
                              f.px + 1, f.pt + 1);
        g.limit = uncovered(g, f, font, change.moved_on);
        mt_make_disjoint(g.limit);
        damaged.push_back(inside);
    } else if (g.changed_plot_area(f, font, g.limit)) {
        damaged.insert(damaged.end(), g.limit.begin(), g.limit.end());
        if (g.limit.empty()) return true;  // nothing in view changed
    } else {
        g.limit.assign(1, inside);
        damaged.push_back(inside);
    }
    xf::frame_put_chrome_under(fw, plan, g.limit);
    xf::frame_draw_widget(plan, g);
    g.limit.clear();
    return true;
}

// ---- the scene handed to the frame engine

// Where a part changed, when the widget can tell (the table's rows, a
// label's text); the table then draws within it alone.
template <class W>
static bool changed_area(const W&, std::vector<XRectangle>&) {
    return false;
}
static bool changed_area(const TListView& table, std::vector<XRectangle>& area) {
    return table.changed_rows_area(area);
}
static bool changed_area(const GtkLabel& label, std::vector<XRectangle>& area) {
    return label.changed_text_area(area);
}
template <class W>
static void limit_to(W&, const std::vector<XRectangle>&) {}
static void limit_to(TListView& table, const std::vector<XRectangle>& area) { table.limit = area; }

struct MonitorScene {
    xf::FrameWindow window() const { return frame_window(); }
    template <class Fn>
    void each(Fn fn) const {
        for_each_widget(fn);
    }
    unsigned changed(unsigned parts) const { return changed_parts(parts); }
    unsigned draw_alone(const xf::FramePlan& plan, unsigned parts,
                        std::vector<XRectangle>& damaged) const {
        return (parts & PART_GRAPH) && draw_plot_alone(plan, damaged) ? unsigned(PART_GRAPH) : 0u;
    }
    template <class W>
    bool changed_area(const W& widget, std::vector<XRectangle>& area) const {
        return ::changed_area(widget, area);
    }
    template <class W>
    void limit_to(W& widget, const std::vector<XRectangle>& area) const {
        ::limit_to(widget, area);
    }
};

// Draws the parts of the frame that changed (WHOLE_FRAME: all of it).
static void draw_frame(unsigned parts) { xf::frame_draw(MonitorScene{}, parts); }

static void draw_all() { draw_frame(WHOLE_FRAME); }

// Makes the retained frame and draws the whole frame into it, once no event
// waits (or at once, `now`, for a screenshot).
[[maybe_unused]] static void retain_frame(bool now) { xf::frame_retain(MonitorScene{}, now); }

[[maybe_unused]] static bool retain_pending() { return xf::frame_retain_pending(); }

[[maybe_unused]] static void answer_frame_request() { xf::frame_answer_request(MonitorScene{}); }

// Answers an Expose from the retained frame when it can; true when the
// frame must be redrawn instead.
static bool repaint_exposed(int ex, int ey, int ew, int eh) {
    return xf::frame_repaint_exposed(frame_window(), ex, ey, ew, eh);
}

static void note_resized(const XConfigureEvent& configure) { xf::frame_note_resized(configure); }

// ---------------------------------------------------------------------------
// Window layout and actions

static const char* const STYLE_FONT = "-misc-fixed-medium-r-normal--13-*";

// "default" is what every widget draws with; "dark" is offered but unused.
[[maybe_unused]] static void register_styles(SStyle_Manager& styles) {
    if (g_theme) {
        styles.add_style_ex("default", mt_srgb(g_theme->surface), mt_srgb(g_theme->border),
                            mt_srgb(g_theme->fg), mt_srgb(g_theme->fg), 6, 1, STYLE_FONT);
    } else {
        styles.add_style_ex("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20},
                            6, 1, STYLE_FONT);
    }
    styles.add_style_ex("dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6, 1,
                        STYLE_FONT);
    for (size_t i = 0; i < styles.styles.size(); ++i) {
        if (styles.styles[i].name == "default") {
            styles.current = (int)i;
            break;
        }
    }
}

template <class W>
static W* new_widget(int screen, LayoutBox box) {
    return new W(g_display, screen, g_window, g_gc, g_styles, box.x, box.y, box.w, box.h);
}

static GtkLabel* make_label(int screen, LayoutBox box, const char* text) {
    GtkLabel* label = new_widget<GtkLabel>(screen, box);
    if (g_theme) label->selection_rgb = mt_srgb(g_theme->surface);
    label->set_text(text);
    return label;
}

// The graph's sample content goes; the first view refresh fills it.
static XGraph* make_graph(int screen) {
    XGraph* graph = new_widget<XGraph>(screen, row_box(GRAPH_ROW));
    if (g_theme) {
        graph->bg_rgb = mt_srgb(g_theme->bg);
        graph->grid_rgb = mt_srgb(g_theme->border);
        graph->axis_rgb = mt_srgb(g_theme->muted);
    }
    graph->series.clear();
    graph->view_start = 0;
    graph->view_count = 0;
    graph->auto_range = true;
    return graph;
}

static TListView* make_table(int screen) {
    TListView* table = new_widget<TListView>(screen, row_box(TABLE_ROW));
    if (g_theme) {
        table->bg_rgb = mt_srgb(g_theme->surface);
        table->selection_rgb = mt_srgb(g_theme->selection);
        table->grid_rgb = mt_srgb(g_theme->border);
        table->disabled_rgb = mt_srgb(g_theme->fg);
    }
    table->columns.clear();
    for (const QlevelColumn& column : qlevel_columns) table->add_column(column.title, column.width);
    return table;
}

static GtkEntry* make_top_entry(int screen) {
    GtkEntry* entry = new_widget<GtkEntry>(screen, control_box(TOP_ENTRY_COLUMN));
    if (g_theme) entry->bg_rgb = mt_srgb(g_theme->surface);
    entry->set_text("20");
    entry->placeholder.clear();
    return entry;
}

// Unticked before the callback is attached, so set-up restarts nothing.
static GtkCheckButton* make_all_check(int screen) {
    GtkCheckButton* check = new_widget<GtkCheckButton>(screen, control_box(ALL_CHECK_COLUMN));
    if (g_theme) check->box_rgb = mt_srgb(g_theme->surface);
    check->text = "Show all";
    check->set_active(false);
    check->on_toggled = [](bool) { do_track(); };
    return check;
}

static GtkButton* make_button(int screen, LayoutColumn column, const char* caption,
                              std::function<void()> action) {
    GtkButton* button = new_widget<GtkButton>(screen, control_box(column));
    button->text = caption;
    button->on_click = std::move(action);
    return button;
}

// One widget of the window: the global it is kept in and how it is made.
template <class W>
struct WidgetEntry {
    using Make = W* (*)(int screen);
    W** slot;
    Make make;
    xf::FrameRole frame_role;  // its part of the frame, and whether it is cleared first
};

// Whether a widget is cleared before it draws: it paints no background of
// its own.
static constexpr bool CLEARED = true;
static constexpr bool PAINTS_OWN = false;

// W comes from the slot alone (a nested name is never deduced), so a lambda
// converts to `make`. A widget whose role is not given is PART_REST and
// paints its own background.
template <class W>
static constexpr WidgetEntry<W> widget_entry(W** slot, typename WidgetEntry<W>::Make make,
                                             xf::FrameRole role = {PART_REST, PAINTS_OWN}) {
    return {slot, make, role};
}

// The twelve widgets in the order they are made and drawn, each at its fixed
// place, with the theme's colours when one was chosen.
static constexpr std::tuple WIDGETS{
    widget_entry(&g_title_label,
                 [](int screen) {
                     return make_label(screen, row_box(TITLE_ROW),
                                       "qlevel -- IO queue depth monitor");
                 }),
    widget_entry(&g_status_label,
                 [](int screen) {
                     return make_label(screen, row_box(STATUS_ROW), "starting live watch...");
                 },
                 {PART_STATUS, CLEARED}),
    widget_entry(&g_graph, make_graph, {PART_GRAPH, PAINTS_OWN}),
    widget_entry(&g_table, make_table, {PART_TABLE, PAINTS_OWN}),
    widget_entry(
        &g_top_label,
        [](int screen) { return make_label(screen, control_box(TOP_LABEL_COLUMN), "Top:"); }),
    widget_entry(&g_top_entry, make_top_entry, {PART_REST, CLEARED}),
    widget_entry(&g_all_check, make_all_check),
    widget_entry(
        &g_refresh_button,
        [](int screen) { return make_button(screen, REFRESH_COLUMN, "Refresh", do_track); }),
    widget_entry(&g_stop_button,
                 [](int screen) { return make_button(screen, STOP_COLUMN, "Stop", do_stop); }),
    widget_entry(&g_mock_button,
                 [](int screen) {
                     return make_button(screen, MOCK_COLUMN, "Show example data", show_example);
                 }),
    widget_entry(
        &g_selftest_button,
        [](int screen) { return make_button(screen, SELFTEST_COLUMN, "Run selftest", selftest); }),
    widget_entry(&g_summary_label,
                 [](int screen) { return make_label(screen, row_box(SUMMARY_ROW), ""); },
                 {PART_SUMMARY, CLEARED}),
};

template <class Fn>
static void for_each_widget(Fn fn) {
    auto visit = [&fn](auto* widget, xf::FrameRole role) {
        if (widget) fn(widget, role);
    };
    std::apply([&visit](const auto&... entry) { (visit(*entry.slot, entry.frame_role), ...); },
               WIDGETS);
}

[[maybe_unused]] static void create_widgets(int screen) {
    std::apply([screen](const auto&... entry) { ((*entry.slot = entry.make(screen)), ...); },
               WIDGETS);
}

// What the window manager reads before the map: the identity, the close
// protocol and, with --fullscreen, the fullscreen request, all their atoms
// asked for in one round trip. XSetWMProtocols finds WM_PROTOCOLS in Xlib's
// atom cache. Returns WM_DELETE_WINDOW.
[[maybe_unused]] static Atom announce_window() {
    const MtAtoms atoms = mt_intern_atoms(g_display);
    const MtWindowIdentity identity{"qlevel - kitbag", "qlevel", "Qlevel", qlevel_icon,
                                    static_cast<int>(sizeof qlevel_icon / sizeof qlevel_icon[0])};
    mt_set_window_identity(g_display, g_window, identity, atoms);
    Atom wm_delete = atoms.of[MT_ATOM_WM_DELETE_WINDOW];
    XSetWMProtocols(g_display, g_window, &wm_delete, 1);
    // A window manager then gives it the whole screen, without a frame.
    if (g_opts.fullscreen) mt_request_fullscreen(g_display, g_window, atoms);
    return wm_delete;
}

// ---------------------------------------------------------------------------
// Event dispatch: each event is offered to the widgets of its list below, in
// order, and the first that takes it ends the dispatch. A result of true asks for a
// redraw of the whole frame.

// Ctrl+Q ends the run as closing the window does. It is asked before the
// widgets, so that a focused entry never takes it for text.
static bool is_quit_key(const XKeyEvent& key, KeySym keysym) {
    return (key.state & ControlMask) && (keysym == XK_q || keysym == XK_Q);
}

// One widget's handler for one kind of event, through the widget's global.
template <auto& widget>
static bool key_to(unsigned long keysym, const char* text) {
    return widget->on_key(keysym, text);
}
template <auto& widget>
static bool press_to(int x, int y, unsigned button) {
    return widget->on_button_press(x, y, button);
}
template <auto& widget>
static bool release_to(int x, int y, unsigned button) {
    return widget->on_button_release(x, y, button);
}
template <auto& widget>
static bool motion_to(int x, int y) {
    return widget->on_motion(x, y);
}

using KeyHandler = bool (*)(unsigned long keysym, const char* text);
using ButtonHandler = bool (*)(int x, int y, unsigned button);

struct KeyAndPress {
    KeyHandler key;
    ButtonHandler press;
};

struct MotionTaker {
    bool (*motion)(int x, int y);
    unsigned parts;  // what the frame redraws when the widget takes one
};

// Focus is never taken away, so several widgets may hold it: a focused button
// takes Return and space before the entry types them, and the entry takes
// text before the graph and the table read letters and arrows as view keys.
// Presses share that order, as no two widgets overlap; releases skip the
// table, which has none. The graph takes every motion, so it comes last.
static const KeyAndPress KEY_AND_PRESS_ORDER[] = {
    {key_to<g_refresh_button>, press_to<g_refresh_button>},
    {key_to<g_stop_button>, press_to<g_stop_button>},
    {key_to<g_mock_button>, press_to<g_mock_button>},
    {key_to<g_selftest_button>, press_to<g_selftest_button>},
    {key_to<g_all_check>, press_to<g_all_check>},
    {key_to<g_top_entry>, press_to<g_top_entry>},
    {key_to<g_graph>, press_to<g_graph>},
    {key_to<g_table>, press_to<g_table>},
};

static const ButtonHandler RELEASE_ORDER[] = {
    release_to<g_refresh_button>,  release_to<g_stop_button>, release_to<g_mock_button>,
    release_to<g_selftest_button>, release_to<g_all_check>,   release_to<g_top_entry>,
    release_to<g_graph>,
};

static const MotionTaker MOTION_ORDER[] = {
    {motion_to<g_top_entry>, WHOLE_FRAME},
    {motion_to<g_graph>, PART_GRAPH},
};

static bool dispatch_key(XEvent& ev, bool& quit) {
    char text[32];
    KeySym keysym = 0;
    int n = XLookupString(&ev.xkey, text, (int)sizeof text - 1, &keysym, nullptr);
    text[n > 0 ? n : 0] = '\0';
    if (is_quit_key(ev.xkey, keysym)) {
        quit = true;
        return false;
    }
    for (const KeyAndPress& taker : KEY_AND_PRESS_ORDER)
        if (taker.key(keysym, text)) return true;
    return false;
}

static bool dispatch_press(int x, int y, unsigned button) {
    for (const KeyAndPress& taker : KEY_AND_PRESS_ORDER)
        if (taker.press(x, y, button)) return true;
    return false;
}

static bool dispatch_release(int x, int y, unsigned button) {
    for (ButtonHandler release : RELEASE_ORDER)
        if (release(x, y, button)) return true;
    return false;
}

// Whether an event is queued. Reading the connection is a system call, and
// one that finds nothing is wasted: it is read only when `read` asks, after
// the wait saw input or after anything that may have left events unread;
// a frame's flush reads it too.
static bool event_queued(bool read) {
#ifdef _WIN32
    (void)read;
    return XPending(g_display) > 0;  // the backend's queue fills from window messages
#else
    return XEventsQueued(g_display, read ? QueuedAfterReading : QueuedAlready) > 0;
#endif
}

// Motion events queued straight behind a motion, for the same window, are
// merged into the last of them: hover and drag need only the latest position
// (a drag pans by the whole move since its press), and a fast pointer would
// otherwise cost one full frame per event and leave the window behind it.
// Any other event ends the run, so a press or release keeps its place.
static void merge_queued_motion(XEvent& ev) {
    XEvent next;
    while (event_queued(true)) {
        XPeekEvent(g_display, &next);
        if (next.type != MotionNotify || next.xmotion.window != ev.xmotion.window) return;
        XNextEvent(g_display, &ev);
    }
}

// The next event to dispatch; one must be queued.
[[maybe_unused]] static void take_event(XEvent& ev) {
    XNextEvent(g_display, &ev);
    if (ev.type == MotionNotify) merge_queued_motion(ev);
}

// Motion over the entry drags its selection; over the graph it moves the
// crosshair or pans, which redraws the graph alone.
static unsigned dispatch_motion(int x, int y) {
    for (const MotionTaker& taker : MOTION_ORDER)
        if (taker.motion(x, y)) return taker.parts;
    return 0;
}

// Handles one event; the parts of the frame to redraw, 0 for none. Sets quit
// on the window manager's WM_DELETE_WINDOW and on Ctrl+Q.
[[maybe_unused]] static unsigned dispatch_event(XEvent& ev, Atom wm_delete, bool& quit) {
    auto whole_if = [](bool redraw) { return redraw ? WHOLE_FRAME : 0u; };
    switch (ev.type) {
        case KeyPress: return whole_if(dispatch_key(ev, quit));
        case ButtonPress:
            return whole_if(dispatch_press(ev.xbutton.x, ev.xbutton.y, ev.xbutton.button));
        case ButtonRelease:
            return whole_if(dispatch_release(ev.xbutton.x, ev.xbutton.y, ev.xbutton.button));
        case MotionNotify: return dispatch_motion(ev.xmotion.x, ev.xmotion.y);
        case Expose:
            return whole_if(
                repaint_exposed(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height));
        case GraphicsExpose: {
            // Frames are copied from pixmaps, which never raise one; should
            // one come, what the window shows is not trusted to the retained
            // frame any longer, and the next Expose redraws.
            xf::frame_distrust(g_display);
            return 0;
        }
        case ClientMessage:
            if ((Atom)ev.xclient.data.l[0] == wm_delete) quit = true;
            return 0;
        case ConfigureNotify:
            if (ev.xconfigure.window == g_window) note_resized(ev.xconfigure);
            return 0;
        case DestroyNotify:
            if (ev.xany.window == g_window) xf::free_chrome(g_display);
            return 0;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Program entry and event loop: start_up (the tests start their windows
// through it too), then main's loop

static const unsigned long QLEVEL_INPUT_MASK = KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                               PointerMotionMask | ExposureMask |
                                               StructureNotifyMask;  // 163917

// The layout's size is the default window's size, and the minimum asked of a
// window manager (a window created smaller keeps its own size as the
// minimum, so --geometry may still ask for less).
static void create_main_window(int screen) {
    int x = 20, y = 20;
    unsigned int w = g_opts.width ? g_opts.width : unsigned(LAYOUT_WIDTH);
    unsigned int h = g_opts.height ? g_opts.height : unsigned(LAYOUT_HEIGHT);
    if (g_opts.fullscreen) {
        x = y = 0;
        w = MTXDisplayWidth(g_display, screen) - 2;
        h = MTXDisplayHeight(g_display, screen) - 2;
    }
    g_window = XCreateSimpleWindow(g_display, MTXRootWindow(g_display, screen), x, y, w, h, 1,
                                   MTXBlackPixel(g_display, screen), window_background(screen));
    xf::frame_note_window(g_window, (int)w, (int)h, MTXDefaultDepth(g_display, screen));
    mt_set_wm_hints(g_display, g_window);
    mt_set_min_size(g_display, g_window, int(std::min(w, unsigned(LAYOUT_WIDTH))),
                    int(std::min(h, unsigned(LAYOUT_HEIGHT))));
}

// The start-up once the options are parsed, on a display already open: the
// window as g_opts asks for it, the styles in `styles` (which the widgets
// use for as long as they live), the service thread, what the window manager
// reads, the map and the widgets. The first sample is the caller's. Returns
// WM_DELETE_WINDOW, or None when no style has a font: without one no text
// could be drawn, the registry has said so, and the window is never shown.
static Atom start_up_on(Display* display, SStyle_Manager& styles) {
    g_theme = g_opts.theme;
    g_display = display;
    const int screen = MTXDefaultScreen(g_display);
    create_main_window(screen);
    g_gc = MTXDefaultGC(g_display, screen);
    styles = SStyle_Manager{{}, g_display, g_window, screen, g_gc, 0};
    g_styles = &styles;
    register_styles(styles);
    if (styles.styles.empty()) return None;

    // The common service thread (--logging, --screenshot); ends the process
    // with status 2 when the log cannot be opened. Its screenshot asks this
    // thread for a frame off-screen when none is retained.
    mt_serve_frame_requests();
    mt_start_common(g_display, g_window, g_opts, "qlevel", log_columns());

    const Atom wm_delete = announce_window();
    XSelectInput(g_display, g_window, QLEVEL_INPUT_MASK);
    XMapWindow(g_display, g_window);
    create_widgets(screen);
    return wm_delete;
}

// main's start-up: start_up_on the display of $DISPLAY. None, with the
// display closed again, when it does not open or has no font.
[[maybe_unused]] static Atom start_up(SStyle_Manager& styles) {
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        fprintf(stderr, "qlevel: cannot open display\n");
        return None;
    }
    const Atom wm_delete = start_up_on(g_display, styles);
    if (wm_delete == None) {
        XCloseDisplay(g_display);
        g_display = nullptr;
    }
    return wm_delete;
}

#ifndef QLEVEL_NO_MAIN

// argv[0] and the application's own arguments; kept for the process's life.
static std::vector<const char*>& mt_rest() {
    static std::vector<const char*> rest;
    return rest;
}

enum class IdleWait { input, timeout };

#ifdef _WIN32
// The backend has no connection descriptor to wait on; its events come from
// this thread's window messages. Sleep until a message arrives or `ms` are
// up. A message that queues no X event (a repaint, a message for another
// window) resumes the wait for the time left, so a quiet second still ends
// in a sample.
static IdleWait wait_for_input(int ms) {
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG limit = static_cast<ULONGLONG>(ms);
    for (;;) {
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= limit) return IdleWait::timeout;
        DWORD woke = MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                               static_cast<DWORD>(limit - waited), QS_ALLINPUT);
        if (woke == WAIT_TIMEOUT) return IdleWait::timeout;
        if (XPending(g_display) > 0) return IdleWait::input;  // pumps what woke us
        if (woke == WAIT_FAILED) Sleep(10);                   // never spin on a failing wait
    }
}

// Waits out the time until a paced frame. The system wakes a message wait
// for every pointer motion, and each one handled costs far more than on X;
// a sleep lets the motion that comes meanwhile queue up and be merged into
// one. A press or key waits at most the rest of the frame time.
static IdleWait wait_for_frame(int ms) {
    Sleep(static_cast<DWORD>(ms));
    return IdleWait::timeout;
}
#else
// Sleeps until the X connection has input or `ms` are up.
static IdleWait wait_for_input(int ms) {
    int fd = XConnectionNumber(g_display);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval timeout = {ms / 1000,
                       (ms % 1000) * 1000};  // fresh each call: Linux writes back into it
    int ready = select(fd + 1, &readable, nullptr, nullptr, &timeout);
    return ready == 0 ? IdleWait::timeout : IdleWait::input;
}

// Waits out the time until a paced frame, or until input comes sooner
// (some may have been read off the connection already).
static IdleWait wait_for_frame(int ms) {
    if (event_queued(true)) return IdleWait::input;
    return wait_for_input(ms);
}
#endif

// One quiet second: sample while tracking, then rebuild and redraw.
static void on_idle_second() {
    if (!g_tracking) return;
    if (!sample_once()) {
        printf("qlevel: lost /proc/diskstats; stopping\n");
        mt_console_flush();
        g_tracking = false;
        g_status_label->set_text("/proc/diskstats went away");
    }
    refresh_view();
    draw_frame(SAMPLE_PARTS);
}

// Pointer motion (hover, drag) comes far faster than the eye follows a frame:
// at 1000 events a second nearly every one would draw the graph and copy it
// to the window. A frame asked for by motion alone is drawn at most once per
// MOTION_FRAME_MS; the parts of one that comes sooner wait, and are drawn
// with the next frame or once that time is up, so the window shows the
// pointer's last position at most MOTION_FRAME_MS after it stopped.
static const int MOTION_FRAME_MS = 8;

struct MotionPacing {
    std::chrono::steady_clock::time_point last_frame{};
    unsigned waiting_parts = 0;
    bool after_motion = false;  // the last frame was drawn for motion
};

// Milliseconds until a frame for motion may be drawn; 0 when it may now.
static int motion_frame_wait(const MotionPacing& pacing) {
    using namespace std::chrono;
    auto due = pacing.last_frame + milliseconds(MOTION_FRAME_MS);
    auto now = steady_clock::now();
    if (now >= due) return 0;
    return static_cast<int>(duration_cast<milliseconds>(due - now).count()) + 1;
}

static void draw_paced_frame(MotionPacing& pacing, unsigned parts, bool for_motion) {
    draw_frame(parts | pacing.waiting_parts);
    pacing.waiting_parts = 0;
    pacing.last_frame = std::chrono::steady_clock::now();
    pacing.after_motion = for_motion;
}

// Events first; the retained frame is made once none waits, so a first frame
// drawn straight into the window is not held up by it.
static void run_event_loop(Atom wm_delete) {
    bool quit = false;
    MotionPacing pacing;
    bool read = true;  // the connection may hold events not yet read
    while (!quit) {
        if (mt_frame_wanted()) {
            answer_frame_request();
            read = true;
        }
        if (pacing.after_motion) {
            // The motion that follows a frame for motion waits for the next frame.
            pacing.after_motion = false;
            int wait = motion_frame_wait(pacing);
            if (wait > 0) wait_for_frame(wait);
            read = true;
        }
        if (event_queued(read)) {
            XEvent ev;
            take_event(ev);
            unsigned parts = dispatch_event(ev, wm_delete, quit);
            if (parts && ev.type == MotionNotify && motion_frame_wait(pacing) > 0)
                pacing.waiting_parts |= parts;
            else if (parts)
                draw_paced_frame(pacing, parts, ev.type == MotionNotify);
            read = true;
            continue;
        }
        read = false;
        if (pacing.waiting_parts) {
            // Input that came meanwhile is taken first, so the frame shows the latest.
            if (wait_for_frame(motion_frame_wait(pacing)) == IdleWait::timeout &&
                !event_queued(true))
                draw_paced_frame(pacing, 0, true);
            read = true;
            continue;
        }
        if (retain_pending()) {
            retain_frame(false);
            read = true;
            continue;
        }
        if (wait_for_input(1000) == IdleWait::timeout)
            on_idle_second();
        else
            read = true;
    }
}

int main(int argc, char** argv) {
    // Before anything opens a file or the display, which could otherwise get
    // a closed descriptor 0-2 and see console reports written into it.
    mt_guard_standard_streams();
#ifdef _WIN32
    // The console texts are the same bytes as elsewhere: no "\r" before "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    XInitThreads();
    static const std::vector<std::string> app_options;
    int parsed = mt_options_parse(argc, argv, "qlevel", QLEVEL_VERSION,
                                  "app options: none (GUI app; common options above)", app_options,
                                  log_columns(), g_opts);
    if (parsed == 1) return 0;
    if (parsed == 2) return 2;

    mt_rest().push_back(argv[0]);
    for (const std::string& arg : g_opts.app_args) mt_rest().push_back(arg.c_str());

    SStyle_Manager styles;  // lives in this frame, as long as the widgets
    const Atom wm_delete = start_up(styles);
    if (wm_delete == None) return 1;

    do_track();
    run_event_loop(wm_delete);

    mt_common_quiesce();  // the service thread leaves the display and the log alone from here
    xf::free_chrome(g_display);
    XCloseDisplay(g_display);
    g_styles = nullptr;
    mt_close_logger();
    return mt_log_exit_status(0);
}

#endif  // QLEVEL_NO_MAIN
