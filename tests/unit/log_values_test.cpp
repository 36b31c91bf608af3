// SPDX-License-Identifier: MIT
// qlevel's logged values: sectors read and written summed over every line of
// the counter file that converts in full.
#define QLEVEL_NO_MAIN
#include "qlevel.cpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CounterFile : ::testing::Test {
    std::string path;
    void SetUp() override {
        char tmpl[] = "/tmp/log_values_test.XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
        g_diskstats_path = path.c_str();
    }
    void TearDown() override {
        std::remove(path.c_str());
        g_diskstats_path = "/proc/diskstats";
    }
    void write(const std::string& text) { std::ofstream(path) << text; }
};

TEST_F(CounterFile, SumsFieldsSixAndTenOfEveryDevice) {
    write(
        // disk, partition, loop and RAM devices all count
        "   8       0 sda 100 0 1000 5 20 0 2000 7 0 30 40 0 0 0 0\n"
        "   8       1 sda1 50 0 300 5 20 0 400 7 0 30 40\n"
        "   7       0 loop0 1 0 20 0 0 0 30 0 0 0 0\n"
        "   1       0 ram0 0 0 4 0 0 0 5 0 0 0 0\n"
        // beyond 32 bits
        " 259       0 nvme0n1 1 0 5000000000 0 0 0 6000000000 0 0 0 0\n"
        // fewer than ten fields: skipped
        "   8      16 sdb 1 0 999\n"
        // not a number where a counter belongs: skipped
        "   8      32 sdc 1 0 x 0 0 0 999\n"
        // a name longer than 63 characters whose tail would shift the fields: skipped
        "   8      48 " +
        std::string(63, 'n') + "7 1 2 3 4 5 6 7 8 9 10 11\n");
    std::vector<std::string> v = mt_log_values();
    EXPECT_EQ(v, (std::vector<std::string>{std::to_string(1000 + 300 + 20 + 4 + 5000000000ULL),
                                           std::to_string(2000 + 400 + 30 + 5 + 6000000000ULL)}));
}

// The log needs a line whole only up to sectors written, the sampler all
// fourteen fields: a line that ends there, or is cut by the read buffer only
// after it, counts in the totals but shows no device.
TEST_F(CounterFile, LineWholeUpToSectorsWrittenCountsForTheLogOnly) {
    write(
        "   8       0 sda 1 0 10 0 2 0 20\n"
        "   8      16 sdb 1 0 100 0 2 0 200 0 0 0 0\n"
        "   8      32 sdc 1 0 1000 0 2 0 2000 0 0 0 " +
        std::string(LINE_BUFFER, '9') + "\n");
    EXPECT_EQ(mt_log_values(), (std::vector<std::string>{"1110", "2220"}));
    std::vector<Disk> disks;
    EXPECT_EQ(read_diskstats(disks, true), 1);
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_STREQ(disks[0].name, "sdb");
}

TEST_F(CounterFile, EmptyFileGivesZerosAndAnUnreadableOneNoValues) {
    write("");
    EXPECT_EQ(mt_log_values(), (std::vector<std::string>{"0", "0"}));
    // Nothing was measured: no value, never a 0 that reads as "no I/O".
    std::remove(path.c_str());
    EXPECT_EQ(mt_log_values(), (std::vector<std::string>{"", ""}));
    // A directory opens but every read of it fails.
    mkdir(path.c_str(), 0700);
    EXPECT_EQ(mt_log_values(), (std::vector<std::string>{"", ""}));
    rmdir(path.c_str());
}

}  // namespace
