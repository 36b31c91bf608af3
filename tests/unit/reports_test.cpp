// SPDX-License-Identifier: MIT
// Console reports and the status and summary texts they leave: the per-sample
// report, the row limit, the history line, Stop, the example run, the self-test.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include "tests/unit/qlevel_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using ReportsTest = QlevelTest;

// Replaces the whole of g_rows. The report code reads that list directly, so a test can choose a
// sample's content without a counter file or a clock.
void set_rows(std::initializer_list<Row> rows) { g_rows.assign(rows.begin(), rows.end()); }

// Counts the hyphenated word with its blanks, which a device line holds once. The history line
// says "in flight" without the hyphen and so never counts. Searching on from at + 1 moves past the
// last hit and ends the loop.
int count_device_lines(const std::string& out) {
    int n = 0;
    for (size_t at = out.find(" in-flight "); at != std::string::npos;
         at = out.find(" in-flight ", at + 1))
        ++n;
    return n;
}

// print_iteration formats the rows and sample number it finds and records nothing, so both are set
// by hand here. The rows cover the rounding of 0.004 to 0.00 and a name wider than the 8-column
// field, which pushes the rest of its line right instead of being cut.
TEST_F(ReportsTest, SampleReportAndStatusText) {
    set_rows({{"sda", 3, 1.5}, {"nvme0n1", 12, 0.004}, {"averyveryverylongname", 0, 10.0}});
    g_snap_index = 4;
    std::string out = console_of([] { print_iteration(12.34); });
    EXPECT_EQ(out,
              "t=  12.3s\n"
              "  sda      in-flight    3  avg depth   1.50\n"
              "  nvme0n1  in-flight   12  avg depth   0.00\n"
              "  averyveryverylongname in-flight    0  avg depth  10.00\n");
    EXPECT_EQ(g_status_label->text,
              "sample 4: sda 3 / 1.50, nvme0n1 12 / 0.00, averyveryverylongname 0 / 10.00");
}

// name holds the raw bytes as the counter file would carry them; shown is the text expected on the
// console, in the status and in the table. A control byte becomes a backslash, an x and two
// upper-case hex digits.
struct NameCase {
    const char* name;
    const char* shown;
};

// Control bytes in a name from the file reach neither the terminal nor the
// window raw; everything else, bytes above 0x7f included, shows as it is.
TEST_F(ReportsTest, ControlBytesInNamesShowEscaped) {
    // 0x7f is escaped along with the bytes below 0x20. A backslash already in a name is left
    // alone, so a name that literally contains \x41 comes out unchanged.
    const NameCase cases[] = {
        {"sd\x1b[2Ja", "sd\\x1B[2Ja"}, {"\x01x\x1f", "\\x01x\\x1F"},   {"del\x7f", "del\\x7F"},
        {"\x07\x08", "\\x07\\x08"},    {"d\xc3\xadsk", "d\xc3\xadsk"}, {"back\\x41", "back\\x41"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.shown);
        Row row = {"", 1, 0.5};
        snprintf(row.name, sizeof row.name, "%s", c.name);
        set_rows({row});
        g_snap_index = 1;
        std::string out = console_of([] { print_iteration(1.0); });
        // The field is padded after escaping. The two bytes 0x07 0x08 show as 8 characters and get
        // no padding, while the 4-byte del name shows as 7 and gets one blank. Padding the raw
        // name first would shift the columns.
        char line[128];
        snprintf(line, sizeof line, "  %-8s in-flight    1  avg depth   0.50\n", c.shown);
        EXPECT_EQ(out, std::string("t=   1.0s\n") + line);
        EXPECT_EQ(g_status_label->text, std::string("sample 1: ") + c.shown + " 1 / 0.50");
        refresh_view();
        ASSERT_EQ(g_table->rows.size(), 1u);
        EXPECT_EQ(g_table->rows[0][0], c.shown);

        // The self-test prints names it reads from the file itself, not those in g_rows, so it
        // needs its own check with the same name.
        write_counters(diskstats_line(c.name, 2, 100));
        out = console_of(selftest);
        EXPECT_NE(out.find(std::string("  ") + c.shown + " "), std::string::npos) << out;
        // A name that needs no escaping equals its shown form and must appear in the output, so
        // the search for the raw bytes makes sense just for the others. The std::string makes this
        // a comparison of contents, not of pointers.
        if (std::string(c.name) != c.shown) {
            EXPECT_EQ(out.find(c.name), std::string::npos) << out;
        }
    }
}

// SetUp leaves g_rows empty, so the placeholder takes the place of the device lines in both the
// console report and the status text.
TEST_F(ReportsTest, SampleWithoutRows) {
    g_snap_index = 7;
    std::string out = console_of([] { print_iteration(7.0); });
    EXPECT_EQ(out, "t=   7.0s\n(no disks to show)\n");
    EXPECT_EQ(g_status_label->text, "sample 7: (no disks to show)");
}

struct LimitCase {
    const char* entry;
    int shown;
};

TEST_F(ReportsTest, RowLimitFromTheTopEntry) {
    // The leading number of the text counts and is then held between 1 and 100. Text without a
    // number gives 1, trailing letters are dropped as in " 7x", and numbers too large for any
    // integer type end at the nearer limit instead of wrapping.
    const LimitCase cases[] = {
        {"20", 20},
        {"1", 1},
        {"0", 1},
        {"-5", 1},
        {"abc", 1},
        {"", 1},
        {"250", 100},
        {"100", 100},
        {" 7x", 7},
        {"+3", 3},
        {"99999999999999999999999", 100},
        {"-99999999999999999999999", 1},
    };
    // With 120 rows, more than the upper limit of 100, the number of lines printed depends on the
    // limit and not on running out of rows.
    for (int i = 0; i < 120; ++i) {
        Row r = {"", (uint64_t)i, 0.0};
        snprintf(r.name, sizeof r.name, "d%d", i);
        g_rows.push_back(r);
    }
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.entry);
        g_top_entry->text = c.entry;
        std::string out = console_of([] { print_iteration(1.0); });
        EXPECT_EQ(count_device_lines(out), c.shown);
    }
    // The status text obeys the same limit as the console. With a limit of 1 it shows d0, the
    // first row in list order, since rows are not sorted by load.
    g_top_entry->text = "1";
    g_snap_index = 1;
    console_of([] { print_iteration(1.0); });
    EXPECT_EQ(g_status_label->text, "sample 1: d0 0 / 0.00");
}

TEST_F(ReportsTest, LongStatusIsCutTo115Characters) {
    // "sample 1: " + "<a> 0 / 0.00" + ", " + "<b> 0 / 0.00" is 30 characters plus both names.
    const struct {
        // length is the smaller of 115 and 30 plus both names. 42 and 43 give exactly 115 and
        // nothing is lost; 43 and 43 give 116 and lose the last character; 10 and 10 give 50 and
        // stay whole.
        size_t first, second, length;
    } cases[] = {{42, 43, 115}, {43, 43, 115}, {60, 60, 115}, {10, 10, 50}};
    g_snap_index = 1;
    for (const auto& c : cases) {
        std::string a(c.first, 'a'), b(c.second, 'b');
        Row ra = {"", 0, 0.0}, rb = {"", 0, 0.0};
        snprintf(ra.name, sizeof ra.name, "%s", a.c_str());
        snprintf(rb.name, sizeof rb.name, "%s", b.c_str());
        set_rows({ra, rb});
        console_of([] { print_iteration(1.0); });
        std::string full = "sample 1: " + a + " 0 / 0.00, " + b + " 0 / 0.00";
        // substr returns the whole text when it is shorter than 115, so one comparison serves the
        // cut and the uncut cases. The size check below pins the length separately.
        EXPECT_EQ(g_status_label->text, full.substr(0, 115));
        EXPECT_EQ(g_status_label->text.size(), c.length);
    }
}

TEST_F(ReportsTest, HistoryLineGlyphLevels) {
    // Glyphs place each value between the smallest and largest of the series on eight levels. On
    // this scale of 0 to 15, 4 lies about 27 percent up and takes the third glyph, 10 lies about
    // 67 percent up and takes the sixth.
    g_hist_total = {0, 1, 4, 10, 15, 7, 2, 0};
    EXPECT_EQ(console_of(print_history_line),
              "total in-flight history: ▁▁▃▆█▄▂▁  min 0.0  max 15.0 in flight\n");
    // Equal values leave a range of zero to scale by; they take the lowest glyph.
    g_hist_total = {3, 3, 3};
    EXPECT_EQ(console_of(print_history_line),
              "total in-flight history: ▁▁▁  min 3.0  max 3.0 in flight\n");
    // The scale starts at the minimum, not at zero: 2.5 is drawn at the lowest level.
    g_hist_total = {10.5, 2.5};
    EXPECT_EQ(console_of(print_history_line),
              "total in-flight history: █▁  min 2.5  max 10.5 in flight\n");
}

// The history is filled so that a Stop that ignored the tracking flag would have a line to print
// and the test would notice.
TEST_F(ReportsTest, StopWhileNotTrackingDoesNothing) {
    g_status_label->set_text("unchanged");
    g_hist_total = {1, 2};
    EXPECT_EQ(console_of(do_stop), "");
    EXPECT_EQ(g_status_label->text, "unchanged");
    EXPECT_EQ(g_summary_label->text, "");
}

TEST_F(ReportsTest, StopSummary) {
    g_tracking = true;
    g_live = true;
    for (int i = 0; i < 12; ++i) {
        // Each sample totals 2 + 1 = 3 in flight, which gives the peak. The depth peak is the
        // largest single device's 1.50, not the sum of 1.75.
        set_rows({{"sda", 2, 1.5}, {"sdb", 1, 0.25}});
        record_sample();
    }
    std::string out = console_of(do_stop);
    EXPECT_EQ(out,
              "total in-flight history: ▁▁▁▁▁▁▁▁▁▁▁▁  min 3.0  max 3.0 in flight\n"
              "qlevel: stopped after 12 samples; peak 3 in flight, max avg depth 1.50\n");
    EXPECT_FALSE(g_tracking);
    EXPECT_TRUE(g_live);
    EXPECT_EQ(g_status_label->text, "stopped");
    EXPECT_EQ(g_summary_label->text,
              "qlevel: stopped after 12 samples; peak 3 in flight, max avg depth 1.50");
    EXPECT_EQ(g_snap_index, 12);  // the run's data stays
    // The first Stop cleared g_tracking, so a second one takes the early way out and prints no
    // second summary.
    EXPECT_EQ(console_of(do_stop), "");
}

TEST_F(ReportsTest, ExampleRun) {
    // Both flags start true so that the checks at the end prove the example run clears them.
    g_tracking = true;
    g_live = true;
    std::string out = console_of(show_example);
    EXPECT_EQ(out,
              "t=   1.0s\n"
              "  sda      in-flight    0  avg depth   0.00\n"
              "  sdb      in-flight    0  avg depth   0.00\n"
              "t=   2.0s\n"
              "  sda      in-flight    1  avg depth   0.50\n"
              "  sdb      in-flight    0  avg depth   0.10\n"
              "t=   3.0s\n"
              "  sda      in-flight    3  avg depth   1.20\n"
              "  sdb      in-flight    1  avg depth   0.40\n"
              "t=   4.0s\n"
              "  sda      in-flight    8  avg depth   2.80\n"
              "  sdb      in-flight    2  avg depth   0.90\n"
              "t=   5.0s\n"
              "  sda      in-flight   12  avg depth   4.20\n"
              "  sdb      in-flight    3  avg depth   1.50\n"
              "t=   6.0s\n"
              "  sda      in-flight    6  avg depth   1.80\n"
              "  sdb      in-flight    1  avg depth   0.50\n"
              "t=   7.0s\n"
              "  sda      in-flight    2  avg depth   0.60\n"
              "  sdb      in-flight    0  avg depth   0.20\n"
              "t=   8.0s\n"
              "  sda      in-flight    0  avg depth   0.10\n"
              "  sdb      in-flight    0  avg depth   0.00\n"
              "total in-flight history: ▁▁▃▆█▄▂▁  min 0.0  max 15.0 in flight\n"
              "peak 15 in flight, max avg depth 4.20 during run\n"
              "example: ok (8 samples, 2 devices, synthetic depth sequence)\n");
    EXPECT_EQ(g_status_label->text, "sample 8: sda 0 / 0.10, sdb 0 / 0.00");
    EXPECT_FALSE(g_tracking);
    EXPECT_FALSE(g_live);
    EXPECT_EQ(g_snap_index, 8);
}

TEST_F(ReportsTest, ExampleRunReplacesEarlierData) {
    for (int i = 0; i < 30; ++i) {
        // Both values lie above the example's own peaks of 15 and 4.2, so a peak left over from
        // this run would show. Without a reset the history would hold 38 totals instead of 8.
        set_rows({{"vda", 40, 9.0}});
        record_sample();
    }
    console_of(show_example);
    EXPECT_EQ(g_peak_inflight, 15u);
    EXPECT_EQ(g_peak_avg, 4.2);
    EXPECT_EQ(g_hist_total.size(), 8u);
    EXPECT_EQ(g_hist.count("vda"), 0u);
}

// SetUp sets the path but creates no file, so the first reading fails and the self-test turns to
// its mock disks, still a pass. The message names /proc/diskstats whatever path is in use.
TEST_F(ReportsTest, SelftestWithoutCounterFile) {
    g_status_label->set_text("watching live...");
    EXPECT_EQ(console_of(selftest),
              "qlevel --selftest\n"
              "/proc/diskstats unreadable; using mock disks\n"
              "example: sda in-flight 2, avg depth 1.40; nvme0n1 in-flight 0, avg depth 0.00\n"
              "SELFTEST OK (mock)\n");
    EXPECT_EQ(g_status_label->text, "selftest: PASS");
}

// A file that opens but lists nothing counts as a successful reading of 0 disks, so the mock disks
// stay out of it.
TEST_F(ReportsTest, SelftestWithEmptyFile) {
    write_counters("");
    EXPECT_EQ(console_of(selftest), "qlevel --selftest\nfound 0 disk(s)\nSELFTEST OK\n");
    EXPECT_EQ(g_status_label->text, "selftest: PASS");
}

// Serves one text per open of a FIFO at the counter path, so the self-test's two
// readings see exactly the texts given. With remove_after, the FIFO is gone
// once the last text was read, so the next open fails.
class FifoCounters {
public:
    // Nothing may exist at path yet, or mkfifo fails. The FIFO is made before the thread starts
    // because the thread opens it at once; the lambda holds its own copy of texts, which outlives
    // the constructor's argument.
    FifoCounters(const std::string& path, std::vector<std::string> texts, bool remove_after)
        : path_(path) {
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        writer_ = std::thread([this, texts, remove_after] {
            for (const std::string& t : texts) {
                int fd = open(path_.c_str(), O_WRONLY);  // waits for the reader
                if (fd < 0) return;
                ssize_t ignored = write(fd, t.data(), t.size());
                (void)ignored;
                // Closing the write end gives the reader its end of file, which completes one
                // reading.
                close(fd);
                wait_for_reader_to_close();
            }
            if (remove_after) unlink(path_.c_str());
        });
    }
    // The thread uses path_, so it must end before the members go. The join waits until each text
    // has been read: a test has to make at least as many readings as it passes texts, or the
    // writer stays blocked in open.
    ~FifoCounters() { writer_.join(); }

private:
    // A writer opened while the reader still holds the FIFO would pour the next
    // text into the same reading. A non-blocking open fails with ENXIO once no
    // reader is left (the self-test's 300 ms pause leaves ample time).
    void wait_for_reader_to_close() {
        for (;;) {
            // A successful probe is itself a writer and holds back the reader's end of file, so it
            // is closed at once before the next try.
            int probe = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (probe < 0) return;
            close(probe);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string path_;
    std::thread writer_;
};

TEST_F(ReportsTest, SelftestLiveReadings) {
    // sda grows by 600 ms over 300 ms, a depth of 2.00; sdb falls and gives 0.00; gone is absent
    // from the second reading and gets no depth line. The second sda line must lose to the first:
    // its 9999 would give about 30. Lines follow the order of the first reading although the
    // second swaps the disks.
    FifoCounters fifo(path_,
                      {diskstats_line("sda", 2, 1000) + diskstats_line("sdb", 1, 5000) +
                           diskstats_line("gone", 0, 0),
                       diskstats_line("sdb", 4, 4000) + diskstats_line("sda", 3, 1600) +
                           diskstats_line("sda", 9, 9999)},
                      false);
    set_rows({{"vda", 1, 1.0}});
    g_snap_index = 5;
    std::string out = console_of(selftest);
    EXPECT_EQ(out,
              "qlevel --selftest\n"
              "found 3 disk(s)\n"
              "  sda      in-flight 2  weighted 1000 ms\n"
              "  sdb      in-flight 1  weighted 5000 ms\n"
              "  gone     in-flight 0  weighted 0 ms\n"
              "  sda      avg depth over 300 ms: 2.00 (in-flight now 3)\n"
              "  sdb      avg depth over 300 ms: 0.00 (in-flight now 4)\n"
              "SELFTEST OK\n");
    EXPECT_EQ(g_status_label->text, "selftest: PASS");
    // The sampler's own state is not touched.
    EXPECT_EQ(g_snap_index, 5);
    ASSERT_EQ(g_rows.size(), 1u);
    EXPECT_STREQ(g_rows[0].name, "vda");
}

TEST_F(ReportsTest, SelftestTakesTheWrapOfTheWeightedCounter) {
    const unsigned long long wrap = 1ull << 32;
    // sda grows through the wrap by 1000 + 800 = 1800 ms, and 1800 / 300 is 6.00. The completion
    // counts of sdb fall to 0, which marks a reset; taken as a wrap, its 1000 ms would print 3.33.
    FifoCounters fifo(path_,
                      {diskstats_line("sda", 6, wrap - 1000, 40, 50) +
                           diskstats_line("sdb", 6, wrap - 1000, 40, 50),
                       diskstats_line("sda", 6, 800, 41, 52) + diskstats_line("sdb", 0, 0, 0, 0)},
                      false);
    std::string out = console_of(selftest);
    EXPECT_NE(out.find("  sda      avg depth over 300 ms: 6.00 (in-flight now 6)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  sdb      avg depth over 300 ms: 0.00 (in-flight now 0)\n"),
              std::string::npos)
        << out;
}

TEST_F(ReportsTest, SelftestSecondReadingFails) {
    // A first, complete self-test leaves sda in its second array; the failed
    // reading of the next run must not fall back on it.
    {
        // Removing the FIFO at the end frees the path for the second one, and the inner block
        // joins this writer before that one is made.
        FifoCounters fifo(path_, {diskstats_line("sda", 2, 1000), diskstats_line("sda", 2, 1300)},
                          true);
        console_of(selftest);
    }
    // One text and then removal: the self-test's second open finds no file. If it reused the 1300
    // left from the run before, it would print a depth of 1.00 instead of leaving the line out.
    FifoCounters fifo(path_, {diskstats_line("sda", 2, 1000)}, true);
    EXPECT_EQ(console_of(selftest),
              "qlevel --selftest\n"
              "found 1 disk(s)\n"
              "  sda      in-flight 2  weighted 1000 ms\n"
              "SELFTEST OK\n");
    EXPECT_EQ(g_status_label->text, "selftest: PASS");
}

}  // namespace
