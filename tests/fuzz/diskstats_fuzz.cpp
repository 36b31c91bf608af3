// SPDX-License-Identifier: MIT
// The counter-file parse and the sample path, fed two successive contents of
// the file: the baseline reading, then one sample over an interval taken from
// the input. Every shown depth must be a number that is not negative, every
// name a NUL-terminated string, the rows those of the devices with a
// baseline in the reading's order, and a fallen counter a plausible wrap or
// a reset at 0.00. Hidden devices are never stored unless "Show all" asks
// for them, no device comes from the tail of a line longer than the read
// buffer, every name is a whole field of its line (never the first 63
// characters of a longer one, whose rest would shift the counters), and
// every name shows as printable text.
//
// Input: one byte for the interval ((b - 2) * 8 ms, so -16 ms to 2024 ms),
// then the first file, a 0xFF byte, the second file.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"
#include "tests/fuzz/fuzz_support.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

using fuzz::fail;

bool name_terminated(const char* name) { return memchr(name, '\0', 64) != nullptr; }

// The starts of the lines a reader may convert: the first LINE_BUFFER - 1
// bytes of each line; what follows on a longer line is no line of its own.
std::vector<std::string> line_heads(const uint8_t* data, size_t size) {
    std::vector<std::string> heads;
    size_t start = 0;
    while (start < size) {
        const void* nl = memchr(data + start, '\n', size - start);
        size_t end = nl ? (size_t)((const uint8_t*)nl - data) : size;
        size_t len = std::min(end - start, LINE_BUFFER - 1);
        heads.emplace_back((const char*)data + start, len);
        start = end + 1;
    }
    return heads;
}

bool printable(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Whether name stands in head as a whole field: after a blank or the minor
// number's last digit, and followed by a blank.
bool names_whole_field(const std::string& head, const char* name) {
    const size_t len = strlen(name);
    for (size_t at = head.find(name); at != std::string::npos; at = head.find(name, at + 1)) {
        const bool starts =
            at == 0 || isspace((unsigned char)head[at - 1]) || isdigit((unsigned char)head[at - 1]);
        const bool ends = at + len < head.size() && isspace((unsigned char)head[at + len]);
        if (starts && ends) return true;
    }
    return false;
}

// Every record is a device the filter lets through, named by a whole field of
// the head of a line (never of a long line's tail), in the file's order.
void check_readings(const std::vector<Disk>& disks, const uint8_t* data, size_t size) {
    std::vector<std::string> heads = line_heads(data, size);
    size_t line = 0;
    for (const Disk& d : disks) {
        if (!name_terminated(d.name)) fail("a reading's name is not NUL-terminated");
        if (!g_all_check->active && is_hidden_device(d.name)) fail("a hidden device was stored");
        if (!printable(printable_name(d.name))) fail("a name shows a control byte");
        while (line < heads.size() && !names_whole_field(heads[line], d.name)) ++line;
        if (line == heads.size()) fail("a device that no line's head names");
        ++line;
    }
}

std::vector<Disk> g_base;
std::vector<Disk> g_cur;

const Disk* first_baseline_of(const char* name) {
    for (const Disk& d : g_base)
        if (strcmp(d.name, name) == 0) return &d;
    return nullptr;
}

// A counter below its baseline is a wrap of at most the plausible depth, or a
// reset at 0.00; it is always a reset when the baseline does not fit in 32
// bits or a completion count fell.
void check_fall(const Disk& before, const Disk& now, const Row& r) {
    if (now.weighted_ms >= before.weighted_ms) return;
    if (r.avg > MAX_WRAPPED_DEPTH) fail("a fallen counter deeper than a wrap can be");
    bool reset = before.weighted_ms >= WEIGHTED_WRAP || now.reads_done < before.reads_done ||
                 now.writes_done < before.writes_done;
    if (reset && r.avg != 0.0) fail("a reset shows a depth");
}

void check_row_values() {
    for (const Row& r : g_rows) {
        if (!name_terminated(r.name)) fail("a row's name is not NUL-terminated");
        if (!printable(printable_name(r.name))) fail("a row's name shows a control byte");
        if (std::isnan(r.avg) || r.avg < 0) fail("depth is negative or NaN");
        std::string spark = sparkline(r.name);
        if (spark.size() > DEVICE_HISTORY) fail("sparkline longer than the history");
        if (spark.find_first_not_of(SPARK_LEVELS) != std::string::npos)
            fail("sparkline with a character that is not a level");
    }
    if (std::isnan(g_peak_avg) || g_peak_avg < 0) fail("peak depth is negative or NaN");
    for (double v : g_chart_avg)
        if (std::isnan(v) || v < 0) fail("chart depth is negative or NaN");
}

// The rows follow the current reading's order: every device shown that has a
// baseline, the first baseline record of its name.
void check_rows() {
    size_t k = 0;
    for (const Disk& now : g_cur) {
        const Disk* before = first_baseline_of(now.name);
        if (!before) continue;
        if (k >= g_rows.size()) fail("fewer rows than devices with a baseline");
        if (strcmp(g_rows[k].name, now.name) != 0) fail("rows out of the reading's order");
        check_fall(*before, now, g_rows[k]);
        ++k;
    }
    if (k != g_rows.size()) fail("more rows than devices with a baseline");
    check_row_values();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::make_scratch("diskstats", "diskstats");
    g_diskstats_path = fuzz::g_path.c_str();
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
    fuzz::write_scratch(first, (size_t)(first_end - first));
    if (read_diskstats(g_base, g_all_check->active) < 0) fail("the counter file vanished");
    check_readings(g_base, first, (size_t)(first_end - first));
    std::vector<Disk> baseline = g_base;
    take_baseline(baseline);

    fuzz::write_scratch(second, (size_t)(end - second));
    read_diskstats(g_cur, g_all_check->active);
    check_readings(g_cur, second, (size_t)(end - second));
    g_prev_t = now_seconds() - dt_ms / 1000.0;
    g_start = g_prev_t;
    if (!sample_once()) fail("the sample found no file");
    check_rows();
    return 0;
}
