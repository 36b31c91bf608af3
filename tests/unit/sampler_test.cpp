// SPDX-License-Identifier: MIT
// The disk sampler: reading the counter file, the device filter, the depth
// arithmetic, the bounded histories and peaks, and the tracking states.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include "tests/unit/qlevel_fixture.h"

#include <cmath>
#include <sys/resource.h>

namespace {

using SamplerTest = QlevelTest;

// Checks the sampler at two levels. Direct tests call read_diskstats, average_depth or
// record_sample with prepared input. Whole-path tests write a counter file, take a baseline with
// do_track, move the clock, rewrite the file and sample with sample_once or quiet_sample. That
// order matters, since a depth needs two readings and the time between them. Results are read from
// the program's own globals: g_rows for the current sample, g_prev and g_prev_t for the baseline,
// and the histories, peaks and flags.
struct LineCase {
    const char* line;
    bool accepted;
    // This and the two counters below are compared for accepted lines only; rejected cases leave
    // them empty or zero.
    const char* name;
    unsigned long long inflight;
    unsigned long long weighted;
};

// All the cases go into one file, so a rejected line must not disturb the reading of the next.
// Three identifying fields and eleven counters make fourteen. In the plain sda line the counters
// are numbered 1 to 11, which shows the picks: 9 is the requests in flight and 11 the weighted
// time. The last line has no newline and still counts.
TEST_F(SamplerTest, ConvertsOnlyLinesWithFourteenFields) {
    const LineCase cases[] = {
        // 13 fields: the weighted counter is missing.
        {"8 0 short 1 2 3 4 5 6 7 8 9 10\n", false, "", 0, 0},
        {"8 0 word 1 2 3 4 5 6 7 8 x 10 11\n", false, "", 0, 0},
        {"8 0 neg 1 2 3 4 5 6 7 8 -\n", false, "", 0, 0},
        {"major 0 sda 1 2 3 4 5 6 7 8 9 10 11\n", false, "", 0, 0},
        {"\n", false, "", 0, 0},
        {"8 0 sda 1 2 3 4 5 6 7 8 9 10 11\n", true, "sda", 9, 11},
        // Later kernels append discard and flush counters: 18 and 20 fields.
        {"8 16 sdb 1 2 3 4 5 6 7 8 4 10 900 0 0 0 0\n", true, "sdb", 4, 900},
        {"259 0 nvme0n1 1 2 3 4 5 6 7 8 2 10 18446744073709551615 0 0 0 0 0 0\n", true, "nvme0n1",
         2, 18446744073709551615ull},
        {"  254    0 vda 1 2 3 4 5 6 7 8 3 10 12", true, "vda", 3, 12},
    };
    std::string text;
    for (const LineCase& c : cases) text += c.line;
    write_counters(text);

    std::vector<Disk> out;
    int n = read_diskstats(out, true);

    // k is the index in out of the next accepted case: rejected lines leave no entry, so the two
    // sequences match only when the rejected cases are stepped over.
    int k = 0;
    for (const LineCase& c : cases) {
        if (!c.accepted) continue;
        // Stops the test before out[k] is read beyond the converted lines.
        ASSERT_LT(k, n) << c.line;
        EXPECT_STREQ(out[k].name, c.name);
        EXPECT_EQ(out[k].inflight, c.inflight) << c.line;
        EXPECT_EQ(out[k].weighted_ms, c.weighted) << c.line;
        ++k;
    }
    // Catches the opposite error, a line that should have been rejected but was stored after the
    // expected ones.
    EXPECT_EQ(n, k);
}

// Turns the names into std::string so that whole lists compare by their text and in order.
std::vector<std::string> names_of(const std::vector<Disk>& disks) {
    std::vector<std::string> names;
    for (const Disk& d : disks) names.push_back(d.name);
    return names;
}

TEST_F(SamplerTest, MissingFileIsMinusOneAndEveryDeviceIsStored) {
    // Starts with three entries so that the emptiness check proves a failed read clears old
    // contents. Minus one keeps a missing file apart from a file with no usable line, which counts
    // zero.
    std::vector<Disk> out(3);
    EXPECT_EQ(read_diskstats(out, true), -1);
    EXPECT_TRUE(out.empty());

    // More devices than any fixed table would hold, then the one disk after them.
    std::string text;
    for (int i = 0; i < 5000; ++i) text += diskstats_line(("d" + std::to_string(i)).c_str(), 0, 0);
    write_counters(text + diskstats_line("sda", 0, 0));
    ASSERT_EQ(read_diskstats(out, false), 5001);
    // Devices d0 to d4999 fill indices 0 to 4999 in file order, so sda lands at 5000 and the count
    // is 5001.
    EXPECT_STREQ(out[4999].name, "d4999");
    EXPECT_STREQ(out[5000].name, "sda");
}

TEST_F(SamplerTest, HiddenDevicesAreSkippedBeforeStoring) {
    // Hundreds of loop devices before the disk (snaps, containers).
    std::string text;
    // 300 loop devices, ram0 and sda make 302 converted lines. With the filter on only sda is
    // stored, so the return value and out.size() differ and neither can stand in for the other.
    for (int i = 0; i < 300; ++i)
        text += diskstats_line(("loop" + std::to_string(i)).c_str(), 0, 0);
    write_counters(text + diskstats_line("ram0", 0, 0) + diskstats_line("sda", 0, 0));
    std::vector<Disk> out;
    // The count is of the lines that converted, the hidden ones included.
    ASSERT_EQ(read_diskstats(out, false), 302);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_STREQ(out[0].name, "sda");
    // The same file read with the filter off: all 302 are stored, and ram0 follows loop0 to
    // loop299 at index 300.
    ASSERT_EQ(read_diskstats(out, true), 302);
    ASSERT_EQ(out.size(), 302u);
    EXPECT_STREQ(out[300].name, "ram0");
}

TEST_F(SamplerTest, LongNameIsCutAndTheLineRejected) {
    // A 70-character name: %63s stops inside it and the rest cannot be a number.
    std::string name(70, 'n');
    write_counters(diskstats_line(name.c_str(), 1, 1) + diskstats_line("sda", 1, 1));
    std::vector<Disk> out;
    ASSERT_EQ(read_diskstats(out, true), 1);
    EXPECT_STREQ(out[0].name, "sda");
}

// A name longer than the field whose tail is a number would read as the
// first counter: the line must be rejected, never read with its fields shifted.
TEST_F(SamplerTest, NameLongerThanTheFieldIsRejectedWhateverItsTail) {
    // The longest name accepted has 63 characters. With 63 letters and "1", a scan that stopped
    // after 63 would take the leftover "1" as the first counter and move every later field by one,
    // giving a believable but wrong reading.
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {std::string(63, 'n'), true},         {std::string(63, 'n') + "1", false},
        {std::string(62, 'n') + "12", false}, {std::string(70, 'n') + "0", false},
        {std::string(63, 'n') + "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The good sda line after each case shows that a rejected line is consumed whole and the
        // next one starts cleanly.
        write_counters(diskstats_line(c.name.c_str(), 1, 6000) + diskstats_line("sda", 2, 3));
        std::vector<Disk> out;
        ASSERT_EQ(read_diskstats(out, true), c.accepted ? 2 : 1);
        if (c.accepted) {
            EXPECT_EQ(out[0].name, c.name);
            EXPECT_EQ(out[0].inflight, 1u);
            EXPECT_EQ(out[0].weighted_ms, 6000u);
        }
        EXPECT_STREQ(out.back().name, "sda");
    }
}

// One line longer than, or just filling, the read buffer, and what must come out of it.
struct LongLineCase {
    const char* what;
    std::string line;  // one line, newline included
    // Devices expected from this line alone; the test itself adds the sdb line that follows it.
    std::vector<std::string> names;
    unsigned long long weighted;  // of the first device, when there is one
};

// A line padded with blanks to `width` characters before its tail.
std::string padded(std::string head, size_t width, const std::string& tail) {
    // Expects head to be no longer than width, because resize would otherwise cut it. The tail
    // then starts exactly at offset width, which lets the cases place a field to the character.
    head.resize(width, ' ');
    return head + tail;
}

// The buffer takes 511 characters of a line. Starting at offset 508, "12345" leaves "123" at 508
// to 510, a wrong value that looks whole. "123 0" at 508 ends at the same place and cannot be told
// from it, so both are rejected. Starting at 507, the blank at 510 is still inside the buffer and
// proves the field complete.
TEST_F(SamplerTest, OverLongLineKeepsItsWholeHeadAndDropsItsTail) {
    const std::string sda = "8 0 sda 1 2 3 4 5 6 7 8 9 10 11";
    // A complete, well-formed line of its own: if the tail of an over-long line were read as a new
    // line, a device named ghost would appear in the results.
    const std::string ghost = "8 1 ghost 1 2 3 4 5 6 7 8 9 10 77";
    const LongLineCase cases[] = {
        {"511 characters fit the buffer", padded(sda, 511, "\n"), {"sda"}, 11},
        {"tail past the buffer", padded(sda, 511, ghost + "\n"), {"sda"}, 11},
        {"4 KiB of tail", padded(sda, 600, padded(ghost, 4096, "\n")), {"sda"}, 11},
        // The buffer ends inside the weighted counter: "123" of "12345".
        {"cut inside the last field",
         padded("8 0 sdc 1 2 3 4 5 6 7 8 9 10", 508, "12345 0\n"),
         {},
         0},
        // Cut just after it, the field might have gone on.
        {"cut right after the last field",
         padded("8 0 sdc 1 2 3 4 5 6 7 8 9 10", 508, "123 0\n"),
         {},
         0},
        {"a blank before the cut",
         padded("8 0 sdc 1 2 3 4 5 6 7 8 9 10", 507, "123 0\n"),
         {"sdc"},
         123},
        {"no newline at the end", padded(sda, 511, ghost), {"sda"}, 11},
    };
    for (const LongLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Where c.line lacks a newline, the sdb text joins the same over-long line and is dropped
        // with its tail.
        write_counters(c.line + diskstats_line("sdb", 4, 12));
        std::vector<Disk> out;
        read_diskstats(out, true);
        std::vector<std::string> want = c.names;
        // A file without a final newline ends inside the over-long line.
        if (c.line.back() == '\n') want.push_back("sdb");
        EXPECT_EQ(names_of(out), want);
        if (!c.names.empty()) {
            EXPECT_EQ(out[0].weighted_ms, c.weighted);
        }
    }
}

struct FilterCase {
    const char* name;
    bool shown_by_default;
};

// The filter goes by how the name begins: ramzswap0 is hidden, while zram0, with "ram" further in,
// is shown. lop0 and rm0 are near misses that a looser match would hide.
TEST_F(SamplerTest, LoopAndRamDevicesHiddenUnlessShowAll) {
    const FilterCase cases[] = {
        {"loop0", false}, {"loop12", false}, {"ram0", false}, {"ramzswap0", false},
        {"lop0", true},   {"rm0", true},     {"sda", true},   {"zram0", true},
    };
    std::string text;
    for (const FilterCase& c : cases) text += diskstats_line(c.name, 1, 100);

    // Both passes run on the same devices, and each takes a new baseline after the switch is set,
    // so the second does not depend on rows left by the first.
    for (bool show_all : {false, true}) {
        SCOPED_TRACE(show_all ? "show all" : "default filter");
        g_all_check->active = show_all;
        write_counters(text);
        console_of(do_track);
        ASSERT_TRUE(g_tracking);
        // Rows are made by a sample, not by the baseline, so one sample is needed before g_rows
        // can be compared.
        console_of(sample_once);
        std::vector<std::string> shown;
        for (const Row& r : g_rows) shown.push_back(r.name);
        std::vector<std::string> expected;
        for (const FilterCase& c : cases)
            if (show_all || c.shown_by_default) expected.push_back(c.name);
        EXPECT_EQ(shown, expected);
    }
}

// Devices are matched by name, not by position: "new" moves sda from first to second in the file,
// yet sda still gets its own growth, 2500 - 1000 = 1500 ms over 1000 ms, or 1.5. Rows follow the
// order of the new reading and need the device in both readings.
TEST_F(SamplerTest, AverageIsWeightedGrowthOverMeasuredInterval) {
    write_counters(diskstats_line("sda", 3, 1000) + diskstats_line("sdb", 1, 5000) +
                   diskstats_line("gone", 0, 0));
    console_of(do_track);
    double before = g_prev_t;
    advance_clock(1.0);
    write_counters(diskstats_line("new", 9, 9) + diskstats_line("sda", 7, 2500) +
                   diskstats_line("sdb", 2, 4000));
    ASSERT_TRUE(quiet_sample());
    double dt_ms = (g_prev_t - before) * 1000.0;
    EXPECT_EQ(dt_ms, 1000.0);  // the measured interval, not an assumed second

    ASSERT_EQ(g_rows.size(), 2u);  // "new" had no baseline; "gone" has no reading
    EXPECT_STREQ(g_rows[0].name, "sda");
    EXPECT_EQ(g_rows[0].inflight, 7u);
    EXPECT_DOUBLE_EQ(g_rows[0].avg, 1500.0 / dt_ms);
    EXPECT_DOUBLE_EQ(g_rows[0].avg, 1.5);
    EXPECT_STREQ(g_rows[1].name, "sdb");
    EXPECT_EQ(g_rows[1].avg, 0.0);  // counter went backwards

    // The baseline now is this reading: "new" shows up from the next sample on.
    write_counters(diskstats_line("new", 9, 9) + diskstats_line("sda", 7, 2500));
    ASSERT_TRUE(quiet_sample());
    ASSERT_EQ(g_rows.size(), 2u);
    EXPECT_STREQ(g_rows[0].name, "new");
    // The weighted counter of sda did not change since the last reading, so its depth is zero.
    EXPECT_EQ(g_rows[1].avg, 0.0);
}

// Two readings of one device, the interval between them and the depth they must give.
struct DepthCase {
    const char* what;
    uint64_t weighted_before, weighted_now;
    uint64_t reads_now, writes_now;  // before: 10 reads, 20 writes
    double dt_ms;
    double depth;
};

// A fall in the counter is either a 32-bit wrap or a reset. It counts as a wrap only if the old
// value fits in 32 bits, neither completion count fell, and the wrapped growth gives a depth of at
// most 65536. From 2^32 - 3000 to 5000 the growth is 8000 ms, depth 8. From 5000 to 3000 it would
// be 2^32 - 2000 ms, over four million deep in one second, so 0; over 70 seconds it is about 61357
// and passes.
TEST(AverageDepth, WrapOfThe32BitCounterOrReset) {
    const uint64_t wrap = 1ull << 32;
    const DepthCase cases[] = {
        {"growth", 1000, 2500, 10, 20, 1000, 1.5},
        {"no interval", 1000, 2500, 10, 20, 0, 0.0},
        {"negative interval", 1000, 2500, 10, 20, -5, 0.0},
        {"wrap, 8 queued", wrap - 3000, 5000, 14, 25, 1000, 8.0},
        {"wrap, completions unchanged", wrap - 3000, 5000, 10, 20, 1000, 8.0},
        {"wrap from the largest 32-bit value", wrap - 1, 0, 10, 20, 1000, 0.001},
        {"fall from a value above 32 bits", wrap, 5, 11, 21, 1000, 0.0},
        {"fall from far above 32 bits", 5 * wrap, 5, 11, 21, 1000, 0.0},
        {"plain fall: wrapped growth implausible", 5000, 3000, 11, 21, 1000, 0.0},
        {"fall by one: wrapped growth 2^32-1", wrap - 1, wrap - 2, 11, 21, 1000, 0.0},
        {"reads fell", wrap - 3000, 5000, 9, 25, 1000, 0.0},
        {"writes fell", wrap - 3000, 5000, 14, 19, 1000, 0.0},
        {"reset: all back to 0", wrap - 3000, 0, 0, 0, 1000, 0.0},
        // Exactly the deepest plausible wrap, and 1 ms more.
        {"wrapped depth 65536", wrap - 65536000, 0, 10, 20, 1000, 65536.0},
        {"wrapped depth just over 65536", wrap - 65536000, 1, 10, 20, 1000, 0.0},
        {"long interval makes a plain fall plausible", 5000, 3000, 10, 20, 70000.0,
         (double)(wrap - 2000) / 70000.0},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The in-flight value is 8 in both readings, so the outcome depends only on the weighted
        // time, the completions and the interval.
        Disk before = {"sda", 10, 20, 8, c.weighted_before};
        Disk now = {"sda", c.reads_now, c.writes_now, 8, c.weighted_now};
        EXPECT_DOUBLE_EQ(average_depth(before, now, c.dt_ms), c.depth);
    }
}

TEST_F(SamplerTest, WrappedCounterShowsItsDepthAndAResetShowsZero) {
    const unsigned long long wrap = 1ull << 32;
    write_counters(diskstats_line("sda", 8, wrap - 3000, 500, 900) +
                   diskstats_line("sdb", 8, wrap - 3000, 500, 900) +
                   diskstats_line("sdc", 8, wrap - 3000, 500, 900));
    console_of(do_track);
    // Moves the baseline one second into the past instead of moving the clock forward; the
    // interval is measured below rather than taken as exactly 1000 ms.
    g_prev_t -= 1.0;
    double before = g_prev_t;
    // sda wrapped with 8 requests queued for the second; sdb was reset; sdc's
    // write completions fell while its reads grew, a reset seen in the writes
    // only (the fields beside field 8 in the line do not fall).
    write_counters(diskstats_line("sda", 8, 5000, 530, 960) + diskstats_line("sdb", 0, 0, 0, 0) +
                   diskstats_line("sdc", 8, 5000, 530, 3));
    ASSERT_TRUE(quiet_sample());
    double dt_ms = (g_prev_t - before) * 1000.0;
    ASSERT_EQ(g_rows.size(), 3u);
    EXPECT_DOUBLE_EQ(g_rows[0].avg, 8000.0 / dt_ms);
    // The check above holds for whatever interval was measured; this one also ties the result to
    // the intended second.
    EXPECT_NEAR(g_rows[0].avg, 8.0, 0.1);
    EXPECT_EQ(g_rows[1].avg, 0.0);
    EXPECT_EQ(g_rows[2].avg, 0.0);
}

// The depth limit that judges a wrap must not touch a counter that rose: growth of 2^64 - 1 is
// divided by the interval as it stands, without being cut to 32 bits or turned negative.
TEST_F(SamplerTest, HugeCounterGrowthKeepsFullRange) {
    write_counters(diskstats_line("sda", 0, 0));
    console_of(do_track);
    double before = g_prev_t;
    advance_clock(1.0);
    write_counters(diskstats_line("sda", 0, 18446744073709551615ull));
    ASSERT_TRUE(quiet_sample());
    double dt_ms = (g_prev_t - before) * 1000.0;
    ASSERT_EQ(g_rows.size(), 1u);
    EXPECT_DOUBLE_EQ(g_rows[0].avg, 18446744073709551615.0 / dt_ms);
}

TEST_F(SamplerTest, ReportComesAfterRecordingAndBeforeTheBaselineMoves) {
    write_counters(diskstats_line("sda", 2, 0));
    console_of(do_track);
    advance_clock(1.0);
    write_counters(diskstats_line("sda", 4, 500));
    std::string out = console_of(sample_once);
    // rfind with position 0 tests that the text starts with this. The number 1 shows the sample
    // was already recorded when the report was made.
    EXPECT_EQ(g_status_label->text.rfind("sample 1: sda 4 / ", 0), 0u) << g_status_label->text;
    EXPECT_NE(out.find("  sda      in-flight    4  avg depth "), std::string::npos) << out;
    ASSERT_EQ(g_prev.size(), 1u);
    // Once sample_once returns, the baseline holds the new reading, 500, ready for the next
    // difference.
    EXPECT_EQ(g_prev[0].weighted_ms, 500u);
}

// A missing file makes sample_once return false and leaves rows, histories, index and baseline as
// the last good sample left them.
TEST_F(SamplerTest, VanishedFileChangesNothing) {
    write_counters(diskstats_line("sda", 2, 100));
    console_of(do_track);
    console_of(sample_once);
    double prev_t = g_prev_t;
    remove_counters();

    std::string out = console_of([] { EXPECT_FALSE(sample_once()); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(g_rows.size(), 1u);
    EXPECT_EQ(g_snap_index, 1);
    EXPECT_EQ(g_hist_total.size(), 1u);
    EXPECT_EQ(g_prev_t, prev_t);
    EXPECT_EQ(g_prev.size(), 1u);
    EXPECT_TRUE(g_tracking);  // turning tracking off is the event loop's job
}

// Runs fn with the soft limit of open files below the descriptors already
// open (0-2 at least), so that every open fails with EMFILE.
template <typename Fn>
void without_descriptors(Fn fn) {
    // The limit applies to new descriptors only, so those already open keep working. Only the soft
    // limit is lowered, because a process may raise it again up to the hard limit. Whatever fn
    // needs to open, such as an output capture, has to be set up before this call, which is why
    // console_of is on the outside in the tests below.
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = 3;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    fn();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
}

// The whole console output of one shortage, compared exactly, so a repeated message fails the test
// as well.
const char* const kShortage =
    "qlevel: cannot open /proc/diskstats for now (Too many open files); trying again each second\n";

// Unlike a missing file, a shortage is temporary: sample_once still returns true and tracking goes
// on, but no sample is counted. Two failed samples in a row give one message.
TEST_F(SamplerTest, DescriptorShortageSkipsSamplesSaidOncePerShortage) {
    write_counters(diskstats_line("sda", 2, 100));
    console_of(do_track);
    advance_clock(1.0);
    std::string out = console_of([] {
        without_descriptors([] {
            EXPECT_TRUE(sample_once());
            EXPECT_TRUE(sample_once());
        });
    });
    EXPECT_EQ(out, kShortage);
    EXPECT_EQ(g_status_label->text, "/proc/diskstats: Too many open files; retrying");
    EXPECT_EQ(g_snap_index, 0);
    EXPECT_TRUE(g_tracking);

    // The baseline stayed: the next sample's depth covers both seconds.
    advance_clock(1.0);
    // Growth is 2100 - 100 = 2000 ms over the 2000 ms since the baseline, depth 1.00. Had the
    // failed samples moved the baseline time, one second would remain and the depth would read
    // 2.00.
    write_counters(diskstats_line("sda", 3, 2100));
    out = console_of([] { EXPECT_TRUE(sample_once()); });
    EXPECT_NE(out.find("  sda      in-flight    3  avg depth   1.00"), std::string::npos) << out;

    // The good sample in between ended the first shortage, so the message is due again.
    out = console_of([] { without_descriptors([] { EXPECT_TRUE(sample_once()); }); });
    EXPECT_EQ(out, kShortage) << "a second shortage is said again";
}

// When do_track itself cannot open the file, tracking starts without a baseline, and the first
// reading that succeeds takes that role.
TEST_F(SamplerTest, DescriptorShortageAtTheStartWaitsForTheBaseline) {
    write_counters(diskstats_line("sda", 2, 100));
    std::string out = console_of([] { without_descriptors(do_track); });
    EXPECT_EQ(out, kShortage);
    EXPECT_TRUE(g_tracking);

    advance_clock(1.0);
    write_counters(diskstats_line("sda", 2, 500));
    out = console_of([] { EXPECT_TRUE(sample_once()); });
    EXPECT_EQ(out, "") << "the first reading is the baseline, not a sample";
    EXPECT_EQ(g_status_label->text, "watching live...");
    EXPECT_EQ(g_snap_index, 0);

    advance_clock(2.0);
    // 2500 - 500 = 2000 ms over the two seconds since that late baseline gives 1.00; the second
    // spent waiting is not part of the interval.
    write_counters(diskstats_line("sda", 4, 2500));
    out = console_of([] { EXPECT_TRUE(sample_once()); });
    EXPECT_NE(out.find("  sda      in-flight    4  avg depth   1.00"), std::string::npos) << out;
}

// Each device keeps 16 values, the totals and the chart 120. At i = 17 the first value, 0.1, has
// been dropped, so the history runs from 0.2 to 1.7. At 121 the long series have lost exactly
// their first entry, while the sample index goes on counting.
TEST_F(SamplerTest, HistoriesKeepTheirNewestValues) {
    for (int i = 1; i <= 121; ++i) {
        g_rows.clear();
        g_rows.push_back(Row{"sda", (uint64_t)i, i / 10.0});
        record_sample();
        if (i == 17) {
            ASSERT_EQ(g_hist["sda"].size(), 16u);
            EXPECT_DOUBLE_EQ(g_hist["sda"].front(), 0.2);
            EXPECT_DOUBLE_EQ(g_hist["sda"].back(), 1.7);
        }
    }
    EXPECT_EQ(g_hist["sda"].size(), 16u);
    ASSERT_EQ(g_hist_total.size(), 120u);
    ASSERT_EQ(g_chart_avg.size(), 120u);
    EXPECT_EQ(g_hist_total.front(), 2.0);
    EXPECT_EQ(g_hist_total.back(), 121.0);
    EXPECT_DOUBLE_EQ(g_chart_avg.front(), 0.2);
    EXPECT_EQ(g_snap_index, 121);
}

// An empty sample still adds a zero to both series, so they keep one point per sample, and the
// peaks stay at their earlier values.
TEST_F(SamplerTest, SampleWithoutRowsAdvancesButKeepsPeakInflight) {
    g_rows.push_back(Row{"sda", 5, 0.5});
    record_sample();
    g_rows.clear();
    record_sample();
    EXPECT_EQ(g_snap_index, 2);
    EXPECT_EQ(g_peak_inflight, 5u);
    EXPECT_EQ(g_peak_avg, 0.5);
    EXPECT_EQ(g_hist_total, (std::vector<double>{5.0, 0.0}));
    EXPECT_EQ(g_chart_avg, (std::vector<double>{0.5, 0.0}));
}

struct PeakCase {
    std::vector<uint64_t> inflight;  // one row per value
    uint64_t peak;
};

// The series of totals holds doubles, and 2^64 - 1 has no exact double: it rounds to 2^64. Even a
// single row with the largest value therefore reaches the point where converting back to 64 bits
// is undefined, and the peak must be clamped first.
TEST_F(SamplerTest, PeakInflightIsTheTotalTruncatedAndSaturated) {
    const uint64_t max = UINT64_MAX;
    const PeakCase cases[] = {
        {{3, 4}, 7},
        // Totals of 2^64 and more have no 64-bit value: they saturate.
        {{max}, max},
        {{max, max}, max},
    };
    for (const PeakCase& c : cases) {
        SCOPED_TRACE(c.peak);
        // Brings the peak back to zero, since the largest value of one case would otherwise hide a
        // smaller result in the next.
        reset_state();
        g_rows.clear();
        for (uint64_t v : c.inflight) g_rows.push_back(Row{"sda", v, 0.0});
        record_sample();
        EXPECT_EQ(g_peak_inflight, c.peak);
    }
}

// Pins the built-in series value by value. Both peaks come from the fifth sample, 15 requests and
// depth 4.2, and must survive the smaller ones after it.
TEST_F(SamplerTest, SyntheticSamplesGiveTheExpectedSeries) {
    for (int k = 1; k <= 8; ++k) {
        load_mock_sample(k);
        record_sample();
    }
    EXPECT_EQ(g_hist_total, (std::vector<double>{0, 1, 4, 10, 15, 7, 2, 0}));
    EXPECT_EQ(g_chart_avg, (std::vector<double>{0.0, 0.5, 1.2, 2.8, 4.2, 1.8, 0.6, 0.1}));
    EXPECT_EQ(g_peak_inflight, 15u);
    EXPECT_EQ(g_peak_avg, 4.2);
    EXPECT_EQ(g_hist.size(), 2u);
}

// A reset drops what was collected but not the baseline or the live and tracking flags, so
// sampling can go on without a new do_track.
TEST_F(SamplerTest, ResetKeepsBaselineAndFlags) {
    write_counters(diskstats_line("sda", 1, 1));
    console_of(do_track);
    console_of(sample_once);
    reset_state();
    EXPECT_TRUE(g_rows.empty());
    EXPECT_TRUE(g_hist.empty());
    EXPECT_TRUE(g_hist_total.empty());
    EXPECT_TRUE(g_chart_avg.empty());
    EXPECT_EQ(g_snap_index, 0);
    EXPECT_EQ(g_peak_inflight, 0u);
    EXPECT_EQ(g_prev.size(), 1u);
    EXPECT_TRUE(g_live);
    EXPECT_TRUE(g_tracking);
}

// One state of the counter file and what do_track makes of it; the console text is compared whole,
// so an empty string means nothing may be printed.
struct TrackCase {
    const char* what;
    bool file_present;
    const char* contents;
    const char* console;
    const char* status;
    bool tracking;
};

TEST_F(SamplerTest, DoTrackStatesAndMessages) {
    const TrackCase cases[] = {
        {"no file", false, "", "qlevel: /proc/diskstats is not available; no IO data\n",
         "/proc/diskstats not available", false},
        {"empty file", true, "", "qlevel: no matching disks in /proc/diskstats\n",
         "no matching disks", false},
        {"unparseable file", true, "garbage\n8 0 sda 1 2 3\n",
         "qlevel: no matching disks in /proc/diskstats\n", "no matching disks", false},
        {"one disk", true, "8 0 sda 1 2 3 4 5 6 7 8 9 10 11\n", "", "watching live...", true},
        // Hidden devices are devices: tracking starts, so a disk attached later is seen.
        {"only loop and RAM devices", true,
         "7 0 loop0 1 2 3 4 5 6 7 8 9 10 11\n1 1 ram1 1 2 3 4 5 6 7 8 9 10 11\n", "",
         "watching live...", true},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed do_track does not clear g_live, so a true left by an earlier case would break
        // the check on it below.
        g_live = false;
        remove_counters();
        if (c.file_present) write_counters(c.contents);
        std::string out = console_of(do_track);
        EXPECT_EQ(out, c.console);
        EXPECT_EQ(g_status_label->text, c.status);
        EXPECT_EQ(g_tracking, c.tracking);
        EXPECT_EQ(g_live, c.tracking);
    }
}

// The filter must not stop tracking: samples are counted and reported with no rows. sda then needs
// two readings, and its depth is 2000 ms over 1000 ms, or 2.0.
TEST_F(SamplerTest, OnlyHiddenDevicesReportNoDisksUntilADiskAppears) {
    write_counters(diskstats_line("loop0", 1, 100) + diskstats_line("ram1", 1, 100));
    console_of(do_track);
    ASSERT_TRUE(g_tracking);
    advance_clock(1.0);
    EXPECT_EQ(console_of(sample_once), "t=   1.0s\n(no disks to show)\n");
    EXPECT_EQ(g_status_label->text, "sample 1: (no disks to show)");

    // A disk plugged in: first read as the baseline, listed from the next sample.
    write_counters(diskstats_line("loop0", 1, 100) + diskstats_line("sda", 2, 0));
    advance_clock(1.0);
    ASSERT_TRUE(quiet_sample());
    EXPECT_TRUE(g_rows.empty());
    write_counters(diskstats_line("loop0", 1, 100) + diskstats_line("sda", 2, 2000));
    advance_clock(1.0);
    ASSERT_TRUE(quiet_sample());
    ASSERT_EQ(g_rows.size(), 1u);
    EXPECT_STREQ(g_rows[0].name, "sda");
    EXPECT_DOUBLE_EQ(g_rows[0].avg, 2.0);
}

// A start that fails after a live run turns tracking off and empties the collected data, but
// g_live stays true: it records that live data was seen, not that sampling is running.
TEST_F(SamplerTest, FailedRestartAfterLiveRunKeepsLiveAndResetsData) {
    write_counters(diskstats_line("sda", 1, 1));
    console_of(do_track);
    console_of(sample_once);
    remove_counters();
    console_of(do_track);
    EXPECT_FALSE(g_tracking);
    EXPECT_TRUE(g_live);
    EXPECT_EQ(g_snap_index, 0);
    EXPECT_TRUE(g_rows.empty());
}

// The printed time counts from the baseline, so the first sample shows the 2.04 seconds already
// passed, rounded to 2.0, and not zero.
TEST_F(SamplerTest, FirstSampleUsesTimeSinceBaseline) {
    write_counters(diskstats_line("sda", 1, 0));
    console_of(do_track);
    EXPECT_EQ(g_start, g_prev_t);
    advance_clock(2.04);
    std::string out = console_of(sample_once);
    EXPECT_EQ(out.rfind("t=   2.0s\n", 0), 0u) << out;
}

}  // namespace
