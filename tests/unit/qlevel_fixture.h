// SPDX-License-Identifier: MIT
// Shared set-up for the unit tests that include the application: a counter
// file the sampler reads instead of /proc/diskstats, and a clean sampler state.
#pragma once

#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// reads and writes: the completion counts (fields 4 and 8).
inline std::string diskstats_line(const char* name, unsigned long long inflight,
                                  unsigned long long weighted_ms, unsigned long long reads = 10,
                                  unsigned long long writes = 20) {
    char line[256];
    snprintf(line, sizeof line, "   8       0 %s %llu 0 80 5 %llu 0 160 7 %llu 30 %llu 0 0 0 0\n",
             name, reads, writes, inflight, weighted_ms);
    return line;
}

// The application's window and widgets, made once per process by the
// program's own start-up on the test's X server.
inline void create_widgets_once() {
    static bool created = [] {
        static SStyle_Manager styles;
        Display* d = test_display();
        return d && start_up_on(d, styles) != None;
    }();
    ASSERT_TRUE(created) << kNoDisplay;
}

// The sampler's clock in the tests: it moves only when a test advances it,
// so intervals and averages are exact however busy the machine is.
inline double g_fake_seconds = 0;
inline double fake_clock() { return g_fake_seconds; }
inline void advance_clock(double seconds) { g_fake_seconds += seconds; }

class QlevelTest : public ::testing::Test {
protected:
    std::string dir_;
    std::string path_;

    void SetUp() override {
        create_widgets_once();
        char tmpl[] = "/tmp/qlevel-unit-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/diskstats";
        g_diskstats_path = path_.c_str();
        reset_state();
        g_prev.clear();
        g_prev_index.clear();
        g_prev_t = g_start = 0;
        g_clock = fake_clock;
        g_fake_seconds = 1000.0;
        g_live = g_tracking = false;
        g_baseline_pending = g_shortage_reported = false;
        g_all_check->active = false;
        g_top_entry->set_text("20");
        g_status_label->set_text("");
        g_summary_label->set_text("");
    }

    void TearDown() override {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
        g_diskstats_path = "/proc/diskstats";
    }

    void write_counters(const std::string& text) {
        FILE* f = fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }

    void remove_counters() { unlink(path_.c_str()); }

    // One live sample with its console report swallowed.
    static bool quiet_sample() {
        bool ok = false;
        console_of([&ok] { ok = sample_once(); });
        return ok;
    }

    // Runs fn with standard output captured; returns what it printed.
    template <typename Fn>
    static std::string console_of(Fn fn) {
        return stdout_of(fn);
    }
};
