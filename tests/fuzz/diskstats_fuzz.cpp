// SPDX-License-Identifier: MIT
// The counter-file parse and the sample path, fed two successive contents of
// the file: the baseline reading, then one sample over an interval taken from
// the input. Every shown depth must be a number that is not negative, and
// every name a NUL-terminated string.
//
// Input: one byte for the interval ((b - 2) * 8 ms, so -16 ms to 2024 ms),
// then the first file, a 0xFF byte, the second file.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

std::string g_path;

void fail(const char* what) {
    fprintf(stderr, "property violated: %s\n", what);
    abort();
}

void write_counter_file(const uint8_t* data, size_t size) {
    FILE* f = fopen(g_path.c_str(), "wb");
    if (!f) fail("cannot write the counter file");
    if (size && fwrite(data, 1, size, f) != size) fail("short write of the counter file");
    fclose(f);
}

bool name_terminated(const char* name) { return memchr(name, '\0', 64) != nullptr; }

void check_readings(const Disk* disks, int n) {
    for (int i = 0; i < n; ++i)
        if (!name_terminated(disks[i].name)) fail("a reading's name is not NUL-terminated");
}

void check_rows() {
    for (const Row& r : g_rows) {
        if (!name_terminated(r.name)) fail("a row's name is not NUL-terminated");
        if (std::isnan(r.avg) || r.avg < 0) fail("depth is negative or NaN");
        const Disk* p = find_in_baseline(r.name);
        if (!p) fail("a row without a baseline");
        std::string spark = sparkline(r.name);
        if (spark.size() > DEVICE_HISTORY) fail("sparkline longer than the history");
        if (spark.find_first_not_of(SPARK_LEVELS) != std::string::npos)
            fail("sparkline with a character that is not a level");
    }
    if (std::isnan(g_peak_avg) || g_peak_avg < 0) fail("peak depth is negative or NaN");
    for (double v : g_chart_avg)
        if (std::isnan(v) || v < 0) fail("chart depth is negative or NaN");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/qlevel-fuzz-diskstats-XXXXXX";
    if (!mkdtemp(dir)) fail("no scratch directory");
    g_path = std::string(dir) + "/diskstats";
    g_diskstats_path = g_path.c_str();
    // The sample's console report goes nowhere; libFuzzer reports on stderr.
    if (!freopen("/dev/null", "w", stdout)) fail("cannot silence stdout");
    // The widgets the sample path reads and writes; none of them draws here.
    g_status_label = new GtkLabel(nullptr, 0, 0, nullptr, nullptr, 20, 40, 920, 26);
    g_top_entry = new GtkEntry(nullptr, 0, 0, nullptr, nullptr, 70, 545, 60, 34);
    g_all_check = new GtkCheckButton(nullptr, 0, 0, nullptr, nullptr, 145, 545, 110, 34);
    g_top_entry->set_text("20");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const double dt_ms = ((int)data[0] - 2) * 8.0;
    const uint8_t* first = data + 1;
    const uint8_t* end = data + size;
    const uint8_t* split = (const uint8_t*)memchr(first, 0xFF, (size_t)(end - first));
    const uint8_t* second = split ? split + 1 : end;
    const uint8_t* first_end = split ? split : end;

    reset_state();
    g_all_check->active = (data[0] & 1) != 0;
    write_counter_file(first, (size_t)(first_end - first));
    g_nprev = read_diskstats(g_prev, MAX_DISKS);
    if (g_nprev < 0) fail("the counter file vanished");
    check_readings(g_prev, g_nprev);

    write_counter_file(second, (size_t)(end - second));
    g_prev_t = now_seconds() - dt_ms / 1000.0;
    g_start = g_prev_t;
    if (!sample_once()) fail("the sample found no file");
    check_readings(g_prev, g_nprev);
    check_rows();
    return 0;
}
