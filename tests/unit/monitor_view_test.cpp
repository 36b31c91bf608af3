// SPDX-License-Identifier: MIT
// The view refresh: graph series and labels, table rows with sparklines, and
// the summary line, checked on the widgets' data after the sampler's actions.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include "tests/unit/qlevel_fixture.h"

namespace {

using Cells = std::vector<std::string>;
using MonitorViewTest = QlevelTest;

// Leftovers a refresh must not keep: a user's selection, a zoomed view, old data.
void dirty_the_view() {
    // Each value differs from what a reset view shows: three series where the program uses two,
    // and two rows so that selection and scroll position 1 are valid indexes.
    g_graph->view_start = 3;
    g_graph->view_count = 7;
    g_graph->auto_range = false;
    g_graph->labels = {"old"};
    g_graph->series.assign(3, XGraph::Series());
    g_table->rows = {{"old", "1", "1.00", "@"}, {"old2", "2", "2.00", "@"}};
    g_table->selected = 1;
    g_table->top = 1;
    g_summary_label->set_text("old summary");
}

// Makes one sample without a counter file. g_rows is replaced before record_sample() runs, because
// the history is taken from the rows that are current at that moment.
void record_rows(std::initializer_list<Row> rows) {
    g_rows.assign(rows.begin(), rows.end());
    record_sample();
}

// The test makes no refresh_view() call of its own, so do_track has to leave the view empty. The
// leftovers are planted before it for that reason.
TEST_F(MonitorViewTest, RightAfterTrackingStartsTheViewIsEmpty) {
    write_counters(diskstats_line("sda", 1, 100) + diskstats_line("sdb", 0, 0));
    dirty_the_view();
    console_of(do_track);
    ASSERT_TRUE(g_tracking);

    EXPECT_TRUE(g_table->rows.empty());
    EXPECT_EQ(g_table->selected, 0);
    EXPECT_EQ(g_table->top, 0);
    // The two series keep their names and colours even with no samples. The size is asserted first
    // because the lines below index into the vector.
    ASSERT_EQ(g_graph->series.size(), 2u);
    EXPECT_EQ(g_graph->series[0].name, "total in-flight");
    EXPECT_EQ(g_graph->series[1].name, "busiest avg depth");
    EXPECT_EQ(g_graph->series[0].rgb, (Srgb{200, 30, 30}));
    EXPECT_EQ(g_graph->series[1].rgb, (Srgb{30, 80, 200}));
    for (const XGraph::Series& s : g_graph->series) {
        EXPECT_EQ(s.kind, 0) << s.name;
        EXPECT_TRUE(s.values.empty()) << s.name;
    }
    EXPECT_TRUE(g_graph->labels.empty());
    EXPECT_EQ(g_graph->view_start, 0);
    EXPECT_EQ(g_graph->view_count, 0);
    EXPECT_TRUE(g_graph->auto_range);
    EXPECT_EQ(g_summary_label->text, "(no samples yet)");
}

TEST_F(MonitorViewTest, ExampleRunFillsTableGraphAndSummary) {
    dirty_the_view();
    console_of(show_example);

    // The second column is the last sample's in-flight count, the third its average depth, and the
    // fourth the depth history, oldest first.
    const std::vector<Cells> expected = {{"sda", "0", "0.10", ".:-*@=:."},
                                         {"sdb", "0", "0.00", "..-+@-:."}};
    EXPECT_EQ(g_table->rows, expected);
    EXPECT_EQ(g_table->selected, 0);
    EXPECT_EQ(g_table->top, 0);
    // The peaks are the maxima over the whole run, 15 and 4.20 in the series below, not the last
    // sample's values of 0 and 0.1.
    EXPECT_EQ(g_summary_label->text, "mock: 8 samples; peak 15 in flight, max avg depth 4.20");
    ASSERT_EQ(g_graph->series.size(), 2u);
    EXPECT_EQ(g_graph->series[0].values, (std::vector<double>{0, 1, 4, 10, 15, 7, 2, 0}));
    EXPECT_EQ(g_graph->series[1].values,
              (std::vector<double>{0.0, 0.5, 1.2, 2.8, 4.2, 1.8, 0.6, 0.1}));
    EXPECT_EQ(g_graph->labels, (Cells{"0s", "", "", "", "", "", "", ""}));
    EXPECT_EQ(g_graph->view_count, 0);
    EXPECT_TRUE(g_graph->auto_range);
}

// Labels count positions in the kept history, not samples since the start. After 130 samples 120
// remain, so the oldest one kept is the eleventh recorded, yet its label is "0s".
TEST_F(MonitorViewTest, EveryTenthItemIsLabelledAlsoOnceTheHistoryIsFull) {
    struct LabelCase {
        int samples;
        size_t items;
        std::vector<size_t> labelled;
    };
    const LabelCase cases[] = {
        {25, 25, {0, 10, 20}},
        {130, 120, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.samples);
        // Without this the second case would add to the 25 samples of the first.
        reset_state();
        for (int i = 0; i < c.samples; ++i) record_rows({{"sda", (uint64_t)i, 0.5}});
        refresh_view();
        ASSERT_EQ(g_graph->labels.size(), c.items);
        for (size_t i = 0; i < c.items; ++i) {
            bool labelled = std::find(c.labelled.begin(), c.labelled.end(), i) != c.labelled.end();
            EXPECT_EQ(g_graph->labels[i], labelled ? std::to_string(i) + "s" : "") << i;
        }
        EXPECT_EQ(g_graph->series[0].values.size(), c.items);
        EXPECT_EQ(g_graph->series[1].values.size(), c.items);
    }
}

// Eight glyphs span a device's lowest to highest value. For busy that is 14.0 to 17.5, so each
// step of 0.5 moves one glyph; scaled from 0, its first value would already sit near the top. A
// flat history has a range of zero and shows the lowest glyph whatever its level.
TEST_F(MonitorViewTest, SparklinesAreScaledToEachDevicesOwnRange) {
    // flat: all 0.00 -> dots; high: flat but high -> dots as well; ramp: the
    // full alphabet; busy: a ramp that never reaches 0, from its own lowest
    // value; fresh: in the sample but without any history -> empty.
    for (int i = 0; i < 8; ++i)
        record_rows({{"flat", 0, 0.0},
                     {"high", 9, 7.5},
                     {"ramp", 1, (double)i},
                     {"busy", 6, 14.0 + 0.5 * i}});
    // Added straight to g_rows, with no record_sample() after it, so the table lists the device
    // while the history doesn't know it.
    g_rows.push_back(Row{"fresh", 3, 2.25});
    refresh_view();
    const std::vector<Cells> expected = {{"flat", "0", "0.00", "........"},
                                         {"high", "9", "7.50", "........"},
                                         {"ramp", "1", "7.00", ".:-=+*#@"},
                                         {"busy", "6", "17.50", ".:-=+*#@"},
                                         {"fresh", "3", "2.25", ""}};
    EXPECT_EQ(g_table->rows, expected);
}

TEST_F(MonitorViewTest, SparklineShowsOnlyTheLastSixteenValues) {
    // Samples 4 to 19 are the sixteen shown, alternating 0 and 1. If one 100 still took part in
    // the scaling, a 1 would be 0.07 of the seven steps and look like a 0.
    for (int i = 0; i < 20; ++i) record_rows({{"sda", 0, i < 4 ? 100.0 : (double)(i % 2)}});
    refresh_view();
    ASSERT_EQ(g_table->rows.size(), 1u);
    EXPECT_EQ(g_table->rows[0][3], ".@.@.@.@.@.@.@.@");  // the early 100s have gone
}

// The entry's number is held between 1 and 100, and text that isn't a number gives 1. The rows
// shown are the first ones in sample order, hence the check of the last name.
TEST_F(MonitorViewTest, TopEntryLimitsTheTableButNotTheGraph) {
    struct LimitCase {
        const char* entry;
        size_t rows;
    };
    const LimitCase cases[] = {{"1", 1},   {"abc", 1},   {"0", 1},    {"-5", 1},
                               {"20", 20}, {"250", 100}, {"100", 100}};
    std::vector<Row> rows;
    for (int i = 0; i < 120; ++i) {
        Row r = {"", 1, 0.25};
        snprintf(r.name, sizeof r.name, "d%d", i);
        rows.push_back(r);
    }
    // One sample serves every case: only the entry changes between refreshes.
    g_rows = rows;
    record_sample();
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.entry);
        g_top_entry->set_text(c.entry);
        refresh_view();
        ASSERT_EQ(g_table->rows.size(), c.rows);
        EXPECT_EQ(g_table->rows[0][0], "d0");
        EXPECT_EQ(g_table->rows.back()[0], "d" + std::to_string(c.rows - 1));
        // 120 devices with one request each: the total includes the devices the table leaves out.
        EXPECT_EQ(g_graph->series[0].values, std::vector<double>{120.0});
    }
}

TEST_F(MonitorViewTest, LiveSummaryAndWideCounters) {
    // The count is far beyond 32 bits, so a narrowing anywhere between the file and the table cell
    // would change its digits.
    write_counters(diskstats_line("sda", 12345678901234ull, 0));
    console_of(do_track);
    ASSERT_TRUE(quiet_sample());
    ASSERT_EQ(g_table->rows.size(), 0u);  // the event loop refreshes, not the sample
    refresh_view();
    ASSERT_EQ(g_table->rows.size(), 1u);
    EXPECT_EQ(g_table->rows[0][1], "12345678901234");
    // The counter file is the same at the start and at the sample, so no queue time was added
    // between them.
    EXPECT_EQ(g_table->rows[0][2], "0.00");
    // rfind with position 0 matches only at the start of the text, which makes this a prefix
    // check.
    EXPECT_EQ(g_summary_label->text.rfind("live: 1 samples; peak ", 0), 0u)
        << g_summary_label->text;
}

TEST_F(MonitorViewTest, StopKeepsTheViewAndItsSummaryUntilTheNextRefresh) {
    write_counters(diskstats_line("sda", 2, 0));
    console_of(do_track);
    ASSERT_TRUE(quiet_sample());
    refresh_view();
    // A copy, not a reference, so that a change made by do_stop would show in the comparison.
    const std::vector<Cells> before = g_table->rows;
    console_of(do_stop);
    EXPECT_EQ(g_table->rows, before);
    // do_stop writes this text itself; the table is left as the last refresh filled it.
    EXPECT_EQ(g_summary_label->text,
              "qlevel: stopped after 1 samples; peak 2 in flight, max avg depth 0.00");
    console_of(show_example);
    EXPECT_EQ(g_summary_label->text.rfind("mock: ", 0), 0u);
}

}  // namespace
