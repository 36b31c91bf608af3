// SPDX-License-Identifier: MIT
// The CSV logger: directory preparation, the header check that decides
// between appending and refusing, the row format, the write-failure report and
// what keeps the file made of whole rows (torn rows cut, lost rows counted,
// one run at a time, a file truncated or deleted under the run).
#include "toolkit/moth_csv.h"

#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<std::string> kColumns = {"disk_read_sectors", "disk_write_sectors"};
// This must stay the fixed fields timestamp, app and event followed by kColumns joined with
// commas. The header check cases and RefusalMessageIsExact spell the same columns out as literals,
// so a changed column has to be changed there too. It is 56 characters long, 57 with its line end,
// which the size limits further down build on.
const std::string kHeader = "timestamp,app,event,disk_read_sectors,disk_write_sectors";

// Binary mode keeps CR and NUL bytes as they are in the file. A file that cannot be opened reads
// as an empty string, so a comparison with "" does not prove that the file exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // text is in the file before a logger opens it. Existing content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The line end is dropped and a last line without one still counts, so "a\nb" and "a\nb\n" both
// give two lines. Tests that care about the final line end compare the raw text instead. A CR
// stays part of its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) out.push_back(line);
    return out;
}

// Runs with the working directory inside a fresh temporary directory.
struct InTempDir : ::testing::Test {
    TempDir tmp;
    std::string old_cwd;
    void SetUp() override {
        char buf[4096];
        old_cwd = getcwd(buf, sizeof buf);
        ASSERT_EQ(chdir(tmp.path.c_str()), 0);
    }
    // TearDown runs before the fixture's members are destroyed, so the process has already left
    // the directory when tmp goes away.
    void TearDown() override { ASSERT_EQ(chdir(old_cwd.c_str()), 0); }
};

TEST_F(InTempDir, DirectoryPreparation) {
    struct Case {
        std::string path;
        std::vector<std::string> dirs;  // expected to exist afterwards
    } cases[] = {
        {"logs/2024/run.csv", {"logs", "logs/2024"}},
        {"./out/run.csv", {"out"}},
        {"a/./b/run.csv", {"a", "a/b"}},
        {"deep//twice/run.csv", {"deep", "deep/twice"}},
        {tmp.path + "/abs/inner/run.csv", {tmp.path + "/abs", tmp.path + "/abs/inner"}},
    };
    // The cases share one working directory and nothing is removed between them, so each uses
    // folder names of its own. With a reused name, a folder left by an earlier case could satisfy
    // a later one.
    for (const Case& c : cases) {
        mt_prepare_dirs(c.path);
        for (const std::string& d : c.dirs) EXPECT_TRUE(is_dir(d)) << c.path << " -> " << d;
    }
    // The leading "/" is kept: nothing of the absolute path appears relative
    // to the working directory.
    EXPECT_FALSE(is_dir(tmp.path.substr(1)));
    // No "/" or only a leading one: nothing is created.
    mt_prepare_dirs("plain.csv");
    mt_prepare_dirs("/rootfile.csv");
    EXPECT_FALSE(is_dir("plain.csv"));
}

// The length is carried beside the pointer because one case has a NUL inside its first line, where
// strlen would stop and hide the very bytes under test. A null pointer means no file, while a
// length of 0 with a valid pointer means an empty file.
struct HeaderCase {
    const char* what;
    const char* existing;  // nullptr: no file
    size_t existing_len;
    bool accepted;
    bool header_written;  // by open, when accepted
};

// Fills two initialisers at once, the pointer and the length. The argument has to be a string
// literal: sizeof counts its bytes including inner NULs and the terminator, hence the minus 1,
// whereas for a pointer it would give the pointer's size.
#define TEXT(s) s, sizeof(s) - 1

TEST_F(InTempDir, HeaderCheckDecidesBetweenAppendAndRefuse) {
    const std::string h = kHeader;
    const HeaderCase cases[] = {
        {"no file", nullptr, 0, true, true},
        {"empty file", TEXT(""), true, true},
        {"exact header",
         TEXT("timestamp,app,event,disk_read_sectors,disk_write_sectors\nold,row\n"), true, false},
        {"CRLF header", TEXT("timestamp,app,event,disk_read_sectors,disk_write_sectors\r\nold\r\n"),
         true, false},
        {"several CR before LF",
         TEXT("timestamp,app,event,disk_read_sectors,disk_write_sectors\r\r\n"), true, false},
        {"header without line end",
         TEXT("timestamp,app,event,disk_read_sectors,disk_write_sectors"), true, false},
        {"other order", TEXT("timestamp,app,event,disk_write_sectors,disk_read_sectors\n"), false,
         false},
        {"trailing space", TEXT("timestamp,app,event,disk_read_sectors,disk_write_sectors \n"),
         false, false},
        {"one column fewer", TEXT("timestamp,app,event,disk_read_sectors\n"), false, false},
        {"NUL inside the line",
         TEXT("timestamp,app,event,disk_read_sectors,disk_write_sectors\0x\n"), false, false},
        {"empty first line", TEXT("\ntimestamp,app,event,disk_read_sectors,disk_write_sectors\n"),
         false, false},
    };
    int n = 0;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case, so that no header or row from an earlier case takes part in
        // the decision.
        std::string path = "log" + std::to_string(n++) + ".csv";
        std::string before;
        if (c.existing) {
            before.assign(c.existing, c.existing_len);
            write_file(path, before);
        }
        MtCsvLogger logger;
        std::string error;
        bool ok = logger.open(path, "qlevel", kColumns, error);
        // A wrong decision ends the whole test here, because the checks below depend on whether
        // the file was accepted.
        ASSERT_EQ(ok, c.accepted) << error;
        EXPECT_EQ(logger.app, "qlevel");  // stored even when refused
        EXPECT_EQ(logger.columns, kColumns);
        if (!ok) {
            EXPECT_EQ(logger.file, nullptr);
            EXPECT_EQ(read_file(path), before) << "a refused file must stay untouched";
            EXPECT_NE(error.find("exists with different header"), std::string::npos) << error;
            continue;
        }
        // The file as open should leave it: a lone header if there was no content, otherwise the
        // old bytes unchanged. In the case of a header without line end, open is expected to add
        // the missing "\n", since the first row would otherwise be glued to the header.
        std::string expect = c.header_written ? h + "\n" : before;
        if (!expect.empty() && expect.back() != '\n')
            expect += "\n";  // rows start on a line of their own
        EXPECT_EQ(read_file(path), expect);
        logger.log({"1", "2"}, "sample");
        std::string after = read_file(path);
        EXPECT_EQ(after.compare(0, expect.size(), expect), 0) << "rows are appended";
        // rfind with position 0 can match at the start of the line and nowhere else. A row begins
        // with its year, so "20" is found there, while a row glued to the header would give a last
        // line that begins with "timestamp".
        EXPECT_EQ(lines_of(after).back().rfind("20", 0), 0u)
            << "the row is a line of its own: " << after;
        // The first logger has to close before the next open, because a log that is still held is
        // refused. The reopening also shows that a file this logger has written passes its own
        // header check.
        logger.close_with_shutdown_row();
        MtCsvLogger again;
        EXPECT_TRUE(again.open(path, "qlevel", kColumns, error))
            << "a later run appends too: " << error;
    }
}

TEST_F(InTempDir, RefusalMessageIsExact) {
    // The columns are the right ones in the wrong order, and the line ends in CR LF. The message
    // quotes the found header without the CR, which would otherwise garble the text on a terminal.
    write_file("run.csv", "timestamp,app,event,disk_write_sectors,disk_read_sectors\r\nx\n");
    MtCsvLogger logger;
    std::string error;
    ASSERT_FALSE(logger.open("run.csv", "qlevel", kColumns, error));
    EXPECT_EQ(error,
              "logging file run.csv exists with different header "
              "'timestamp,app,event,disk_write_sectors,disk_read_sectors', expected '" +
                  kHeader + "'; refusing to append/truncate");
}

TEST_F(InTempDir, UnopenablePathGivesTheSystemErrorText) {
    // A regular file stands where the path needs a folder, so neither making the folder nor
    // opening the log can succeed, and the system's reason is ENOTDIR.
    write_file("plain", "x");
    MtCsvLogger logger;
    std::string error;
    ASSERT_FALSE(logger.open("plain/sub/run.csv", "qlevel", kColumns, error));
    EXPECT_EQ(error, "cannot open logging file plain/sub/run.csv: Not a directory");
    EXPECT_EQ(logger.file, nullptr);
    // A logger whose open failed must count as closed, the state in which rows are ignored and no
    // shutdown row is due.
    EXPECT_TRUE(logger.closed);
}

TEST_F(InTempDir, PathEndingInASlashIsRefusedBeforeAnyFolderIsMade) {
    // All three paths name a folder and not a file. They can share "d" because the test demands
    // that none of them creates it, which is checked after each one.
    for (const char* path : {"d/x.csv/", "d/x.csv/.", "d/x.csv/.."}) {
        MtCsvLogger logger;
        std::string error;
        EXPECT_FALSE(logger.open(path, "qlevel", kColumns, error)) << path;
        EXPECT_EQ(error, std::string("cannot open logging file ") + path + ": Is a directory");
        EXPECT_FALSE(is_dir("d")) << path;
    }
}

// The log opened while standard output (or error) is that same file, in a
// child so that the test's own streams stay as they are.
TEST_F(InTempDir, LogThatIsAlsoAStandardStreamIsRefusedUntouched) {
    struct Case {
        int stream;
        const char* log;
        const char* error;
    } cases[] = {
        {1, "out.csv", "cannot open logging file out.csv: is also standard output"},
        {2, "err.csv", "cannot open logging file err.csv: is also standard error"},
        {1, "/dev/stdout", "cannot open logging file /dev/stdout: is also standard output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        // The file is chosen by stream and not taken from c.log, because the last case names it as
        // /dev/stdout. That path leads to out.csv once the child has redirected descriptor 1.
        const char* file = c.stream == 1 ? "out.csv" : "err.csv";
        // The content is a valid header, which the header check would accept. A refusal can
        // therefore come from nothing but the log being the same file as the stream.
        write_file(file, kHeader + "\n");
        std::string error;
        int status = in_child([&] {
            int fd = open(file, O_WRONLY | O_APPEND);
            // Status 3 marks a failed setup and 1 a wrong answer from the logger. The child
            // reports through its status because a failed expectation inside it would not be
            // recorded in the parent.
            if (fd < 0 || dup2(fd, c.stream) < 0) return 3;
            MtCsvLogger logger;
            std::string why;
            bool opened = logger.open(c.log, "qlevel", kColumns, why);
            return !opened && why == c.error ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_file(file), kHeader + "\n");
    }
}

// In a POSIX TZ value a positive offset lies west of Greenwich, so XYZ+5 is five hours behind UTC.
// The tzset call makes the C library take up the new value.
TEST_F(InTempDir, RowsPadMissingValuesDropExtraOnesAndUseUtc) {
    // A zone far from UTC: a local-time stamp would be five hours off.
    setenv("TZ", "XYZ+5", 1);
    tzset();
    {
        // The inner scope matters: the logger's destructor writes the shutdown row and closes the
        // file before it is read. That makes five lines, namely the header, three rows and the
        // shutdown row.
        MtCsvLogger logger;
        std::string error;
        ASSERT_TRUE(logger.open("rows.csv", "qlevel", kColumns, error)) << error;
        logger.log({"7"}, "sample");
        logger.log({"1", "2", "3"}, "sample");
        logger.log({}, "custom");
    }
    unsetenv("TZ");
    tzset();
    std::vector<std::string> lines = lines_of(read_file("rows.csv"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], kHeader);
    // Each tail is what follows the 20 characters of the stamp. With two columns, {"7"} gives "7,"
    // with an empty second field, {"1","2","3"} loses its 3, and a row without values still has
    // both commas, so the number of fields stays constant.
    const std::string tail[] = {",qlevel,sample,7,", ",qlevel,sample,1,2", ",qlevel,custom,,",
                                ",qlevel,shutdown,,"};
    std::regex stamp(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)Z)");
    for (int i = 0; i < 4; ++i) {
        const std::string& line = lines[i + 1];
        // substr throws when its start lies past the end, so a short line has to fail the test
        // here first.
        ASSERT_GE(line.size(), 20u);
        EXPECT_EQ(line.substr(20), tail[i]);
        std::smatch m;
        std::string head = line.substr(0, 20);
        ASSERT_TRUE(std::regex_match(head, m, stamp)) << line;
        std::tm tm = {};
        // std::tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
        tm.tm_year = std::stoi(m[1]) - 1900;
        tm.tm_mon = std::stoi(m[2]) - 1;
        tm.tm_mday = std::stoi(m[3]);
        tm.tm_hour = std::stoi(m[4]);
        tm.tm_min = std::stoi(m[5]);
        tm.tm_sec = std::stoi(m[6]);
        // timegm reads the fields as UTC whatever TZ says. Five seconds leave room for a slow run,
        // while a stamp in the test's local time would be 18000 seconds off.
        EXPECT_LE(std::labs(long(timegm(&tm) - std::time(nullptr))), 5L) << line;
    }
}

// The row stamp's calendar arithmetic against the C library's, at the days
// where such arithmetic goes wrong: era and century ends, leap days (2000 is
// one, 2100 is not), month ends, and times before 1970.
TEST(UtcTime, AgreesWithGmtime) {
    // Days since 1 January 1970. For example, 10956 is 31 December 1999, 11016 is 29 February 2000
    // and 11017 the day after; 47540 is 28 February 2100 and 47541 is already 1 March. -719468 is
    // 1 March of year 0, and 2932896 is 31 December 9999.
    const long long days[] = {0,     -1,    59,    365,     10956,  11016, 11017, 11322,
                              47540, 47541, 47482, -719468, 146097, 24836, 36524, 2932896};
    // The first and last seconds of a day catch wrong rounding below zero. Day -1 with 86399 gives
    // t = -1, which is 23:59:59 on 31 December 1969; a plain division by 86400 truncates to 0 and
    // would land on 1 January 1970.
    const long long within_day[] = {0, 1, 59, 3599, 43200, 86399};
    for (long long day : days) {
        for (long long sec : within_day) {
            const std::time_t t = static_cast<std::time_t>(day * 86400 + sec);
            std::tm want{};
            ASSERT_NE(gmtime_r(&t, &want), nullptr);
            // The six fields a row stamp shows are compared. Weekday, day of the year and the
            // daylight saving flag are left out, so utc_time is not held to them.
            const std::tm got = mt_csv_detail::utc_time(t);
            EXPECT_EQ(std::vector<int>({got.tm_year, got.tm_mon, got.tm_mday, got.tm_hour,
                                        got.tm_min, got.tm_sec}),
                      std::vector<int>({want.tm_year, want.tm_mon, want.tm_mday, want.tm_hour,
                                        want.tm_min, want.tm_sec}))
                << "at " << static_cast<long long>(t);
        }
    }
}

TEST_F(InTempDir, ShutdownRowIsWrittenOnce) {
    std::string error;
    // The global logger is used because mt_close_logger takes no argument and acts on it. It
    // outlives the test, so a test that opens it must also close it, or its state and its hold on
    // the file would carry over.
    ASSERT_TRUE(g_mt_logger.open("once.csv", "qlevel", kColumns, error)) << error;
    g_mt_logger.log({"1", "2"}, "sample");
    mt_close_logger();
    mt_close_logger();
    g_mt_logger.log({"3", "4"}, "sample");  // closed: ignored
    EXPECT_EQ(g_mt_logger.file, nullptr);
    EXPECT_TRUE(g_mt_logger.closed);
    std::vector<std::string> lines = lines_of(read_file("once.csv"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(",qlevel,sample,1,2"), std::string::npos);
    EXPECT_EQ(lines[2].substr(20), ",qlevel,shutdown,,");
}

TEST_F(InTempDir, UnwritableRowIsReportedOnceAndLoggingGoesOn) {
    MtCsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open("full.csv", "qlevel", kColumns, error)) << error;
    // Stand in a device that is always full for the log file.
    FILE* real = logger.file;
    // Writes to /dev/full fail with ENOSPC. The stream is swapped behind the logger's back, so the
    // real one is kept in order to show afterwards that logging resumes, and to let the logger
    // close its own file.
    logger.file = std::fopen("/dev/full", "w");
    ASSERT_NE(logger.file, nullptr);
    Capture capture;
    logger.log({"1", "2"}, "sample");
    logger.log({"3", "4"}, "sample");
    capture.restore();
    std::string err = capture.err();
    EXPECT_EQ(err, "error: cannot write logging file full.csv: No space left on device\n");
    std::fclose(logger.file);
    logger.file = real;
    logger.log({"5", "6"}, "sample");
    std::vector<std::string> lines = lines_of(read_file("full.csv"));
    // The header and the third row. The two failed rows went to the device, and the single message
    // above covers both of them.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(",qlevel,sample,5,6"), std::string::npos);
}

// A file size limit stands in for a full disk on a regular file: a write that
// crosses it is short, the next one fails with EFBIG.
struct FileSizeLimit {
    rlimit saved{};
    void (*saved_handler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process when a write would start at or beyond the limit.
        // With the signal ignored, the write returns EFBIG instead, which is the error the logger
        // has to handle.
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = saved;
        // Only the soft limit is lowered. An unprivileged process may raise it again up to the
        // hard limit, which is what lets the destructor restore it. The limit holds for the whole
        // process, so its scope is kept to the statements under test.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
};

TEST_F(InTempDir, RowThatDoesNotFitIsCutOffAndCountedAsLost) {
    MtCsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open("limit.csv", "qlevel", kColumns, error)) << error;
    logger.log({"1", "2"}, "sample");
    const std::string whole = read_file("limit.csv");
    ASSERT_EQ(lines_of(whole).size(), 2u);
    EXPECT_FALSE(logger.rows_lost);
    Capture capture;
    {
        // The header takes 57 bytes and the first row 39, so the file holds 96 and the limit is
        // 116. The next row also needs 39 bytes: 20 of them fit, which is just its stamp, and
        // these must be taken off again.
        FileSizeLimit limit(whole.size() + 20);  // room for part of a row only
        logger.log({"3", "4"}, "sample");
        logger.log({"5", "6"}, "sample");
    }
    capture.restore();
    EXPECT_EQ(capture.err(), "error: cannot write logging file limit.csv: File too large\n");
    EXPECT_EQ(read_file("limit.csv"), whole) << "no part of a row stays behind";
    EXPECT_TRUE(logger.rows_lost);
    logger.log({"7", "8"}, "sample");  // room again
    // The header, the first row and this one. Had the partial stamp stayed behind, the new row
    // would have been glued to it.
    std::vector<std::string> lines = lines_of(read_file("limit.csv"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(20), ",qlevel,sample,7,8");
    EXPECT_TRUE(logger.rows_lost) << "a later row does not bring the lost one back";
}

TEST_F(InTempDir, HeaderThatDidNotFitComesWithTheNextRow) {
    MtCsvLogger logger;
    std::string error;
    Capture capture;
    {
        // Ten bytes cannot hold the 57 of the header. Open still succeeds, leaves no part of the
        // header in the file and has to remember that it is owed, so that the next row can bring
        // it along.
        FileSizeLimit limit(10);
        ASSERT_TRUE(logger.open("late.csv", "qlevel", kColumns, error)) << error;
    }
    capture.restore();
    EXPECT_EQ(read_file("late.csv"), "");
    EXPECT_FALSE(logger.rows_lost) << "no row was lost yet";
    logger.log({"1", "2"}, "sample");
    std::vector<std::string> lines = lines_of(read_file("late.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1].substr(20), ",qlevel,sample,1,2");
}

TEST_F(InTempDir, TornLastRowIsCutBeforeAppending) {
    const std::string row = "2024-03-01T08:15:00Z,qlevel,sample,812,640";
    // The kept text ends at the last line end, and what follows it is cut. In the first case the
    // torn row has 38 of its 42 characters, so 38 bytes go. A bare CR does not end a row, so there
    // the whole row goes, 43 bytes with its CR. The 3000 digits force the search for the line end
    // to go back further than one block.
    const struct {
        const char* what;
        std::string existing, kept;
    } cases[] = {
        {"torn in the last value", kHeader + "\n" + row + "\n" + row.substr(0, 38),
         kHeader + "\n" + row + "\n"},
        {"torn right after the header", kHeader + "\n2024-03", kHeader + "\n"},
        {"CRLF rows, torn", kHeader + "\r\n" + row + "\r\n2024", kHeader + "\r\n" + row + "\r\n"},
        {"last row without CR LF", kHeader + "\r\n" + row + "\r", kHeader + "\r\n"},
        {"torn row longer than a read block", kHeader + "\n" + row + "\n" + std::string(3000, '7'),
         kHeader + "\n" + row + "\n"},
        {"whole rows: nothing cut", kHeader + "\n" + row + "\n", kHeader + "\n" + row + "\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "torn" + std::to_string(n++) + ".csv";
        write_file(path, c.existing);
        MtCsvLogger logger;
        std::string error;
        // Capturing starts before open, since that is where the cut is made and reported.
        Capture capture;
        ASSERT_TRUE(logger.open(path, "qlevel", kColumns, error)) << error;
        capture.restore();
        EXPECT_EQ(read_file(path), c.kept);
        const size_t cut = c.existing.size() - c.kept.size();
        EXPECT_EQ(capture.err(), cut == 0 ? std::string()
                                          : "warning: logging file " + path +
                                                " ended inside a row: cut " + std::to_string(cut) +
                                                (cut == 1 ? " byte\n" : " bytes\n"));
        logger.log({"1", "2"}, "sample");
        const std::string after = read_file(path);
        ASSERT_EQ(after.compare(0, c.kept.size(), c.kept), 0);
        // Everything after the kept text is compared, apart from the stamp, so a leftover fragment
        // or an additional blank line would show up as well.
        EXPECT_EQ(after.substr(c.kept.size() + 20), ",qlevel,sample,1,2\n");
    }
}

TEST_F(InTempDir, LostRowTurnsASuccessfulEndIntoStatus1) {
    std::string error;
    ASSERT_TRUE(g_mt_logger.open("status.csv", "qlevel", kColumns, error)) << error;
    EXPECT_EQ(mt_log_exit_status(0), 0);
    Capture capture;
    {
        // The file holds just its header here, so the limit leaves 20 bytes for a row of 39. The
        // file is measured before the limit takes effect.
        FileSizeLimit limit(read_file("status.csv").size() + 20);
        g_mt_logger.log({"1", "2"}, "sample");
    }
    capture.restore();
    mt_close_logger();
    // The shutdown row was written after the limit was lifted, yet the status stays 1: a later
    // successful write does not make up for the lost row.
    EXPECT_EQ(mt_log_exit_status(0), 1);
    EXPECT_EQ(mt_log_exit_status(2), 2) << "other failures keep their status";
    EXPECT_EQ(lines_of(read_file("status.csv")).back().substr(20), ",qlevel,shutdown,,");
}

TEST_F(InTempDir, SecondLoggerOnALockedLogIsRefusedUntilTheFirstCloses) {
    MtCsvLogger first;
    std::string error;
    ASSERT_TRUE(first.open("shared.csv", "qlevel", kColumns, error)) << error;
    first.log({"1", "2"}, "sample");
    const std::string before = read_file("shared.csv");
    // Both loggers live in one process, so the lock must also work between two opens of the same
    // process. A classic fcntl record lock would not refuse the second one here, since such locks
    // do not conflict within their owner.
    MtCsvLogger second;
    ASSERT_FALSE(second.open("shared.csv", "qlevel", kColumns, error));
    EXPECT_EQ(error, "cannot open logging file shared.csv: another run holds it");
    EXPECT_EQ(second.file, nullptr);
    EXPECT_EQ(read_file("shared.csv"), before) << "the refused run wrote nothing";
    // Closing has to release the lock as well as write the last row, or the third open would be
    // refused too.
    first.close_with_shutdown_row();
    MtCsvLogger third;
    EXPECT_TRUE(third.open("shared.csv", "qlevel", kColumns, error)) << error;
}

// logrotate's copytruncate copies the log away and empties it; anyone else
// may cut it anywhere. The next row finds the file shorter than this run
// left it and keeps it a log: the header again, or the whole lines there are.
TEST_F(InTempDir, LogTruncatedUnderTheLoggerStaysALog) {
    const std::string row = "2024-03-01T08:15:00Z,qlevel,sample,812,640\n";
    // At the time of the cut the file holds 57 bytes of header, 43 of the old row and 39 of the
    // new one. Cutting to 20 leaves a partial header, which is replaced without a message. Cutting
    // to 105 leaves 5 bytes of the new row, which are removed with a warning while the old row
    // stays.
    const struct {
        const char* what;
        size_t cut_to;
        std::string kept;  // before the next row
        const char* said;  // on stderr
    } cases[] = {
        {"emptied", 0, kHeader + "\n", ""},
        {"inside the header", 20, kHeader + "\n", ""},
        {"right after the header", kHeader.size() + 1, kHeader + "\n", ""},
        {"inside the second row", kHeader.size() + 1 + row.size() + 5, kHeader + "\n" + row,
         "warning: logging file cut.csv ended inside a row: cut 5 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("cut.csv", kHeader + "\n" + row);
        MtCsvLogger logger;
        std::string error;
        ASSERT_TRUE(logger.open("cut.csv", "qlevel", kColumns, error)) << error;
        logger.log({"1", "2"}, "sample");
        // The file is cut by name while the logger keeps it open, so the logger gets no notice and
        // has to compare the size itself before the next row.
        ASSERT_EQ(truncate("cut.csv", off_t(c.cut_to)), 0);
        Capture capture;
        logger.log({"3", "4"}, "sample");
        capture.restore();
        EXPECT_EQ(capture.err(), c.said);
        const std::string after = read_file("cut.csv");
        ASSERT_EQ(after.compare(0, c.kept.size(), c.kept), 0) << after;
        EXPECT_EQ(after.substr(c.kept.size() + 20), ",qlevel,sample,3,4\n");
        // The row that the truncation removed had been written successfully, so it does not count
        // as lost by this run.
        EXPECT_FALSE(logger.rows_lost);
        logger.close_with_shutdown_row();
        MtCsvLogger again;
        EXPECT_TRUE(again.open("cut.csv", "qlevel", kColumns, error)) << "a later run appends";
        again.close_with_shutdown_row();
        std::remove("cut.csv");
    }
}

TEST_F(InTempDir, DeletedLogIsReportedOnceAndItsRowsCountAsLost) {
    MtCsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open("gone.csv", "qlevel", kColumns, error)) << error;
    logger.log({"1", "2"}, "sample");
    // The open descriptor keeps the deleted file alive, so later writes would still succeed
    // without an error. The logger has to find out for itself that the name is gone.
    ASSERT_EQ(unlink("gone.csv"), 0);
    // Deletion alone loses no row as far as the logger is concerned; the flag is set when a later
    // row is due.
    EXPECT_FALSE(logger.rows_lost);
    Capture capture;
    logger.log({"3", "4"}, "sample");
    // The shutdown row is the second one to be lost, and it must not repeat the message.
    logger.close_with_shutdown_row();
    capture.restore();
    EXPECT_EQ(capture.err(), "error: logging file gone.csv was deleted; its later rows are lost\n");
    EXPECT_TRUE(logger.rows_lost);
    EXPECT_FALSE(file_exists("gone.csv")) << "no new file under the name";
}

}  // namespace
