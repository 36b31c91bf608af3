// SPDX-License-Identifier: MIT
// The common service thread. It ends its process, so every scenario runs in a
// forked child and the parent judges the exit status and the files left.
#include "toolkit/moth_common.h"

#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The values of a fake application: a counter, so rows can be told apart.
std::vector<std::string> mt_log_values() {
    static int n = 0;
    ++n;
    return {std::to_string(n), "x"};
}

namespace {

const std::vector<std::string> kColumns = {"count", "tag"};

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

int count_events(const std::vector<std::string>& lines, const std::string& event) {
    int n = 0;
    for (const std::string& l : lines)
        if (l.find(",test," + event + ",") != std::string::npos) ++n;
    return n;
}

// The service's exit-time handlers are under test, so a child whose body
// returns ends through exit(), not _exit(); a hang shows up as SIGALRM.
int exit_status_of(const std::function<void()>& body, unsigned timeout_s = 20) {
    return in_child(
        [&] {
            body();
            std::exit(0);
            return 0;
        },
        timeout_s);
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Service : ::testing::Test {
    TempDir tmp{"common_test"};
    std::string log_path = tmp / "logs/run.csv";
    std::string shot_path = tmp / "shot.png";

    MtOptions options(double interval, bool logging, bool screenshot) const {
        MtOptions o;
        o.interval = interval;
        if (logging) o.logging = log_path;
        if (screenshot) o.screenshot = shot_path;
        o.verbosity = -1;
        return o;
    }
};

// A mapped, non-black window on its own connection, as the program has one.
struct TestWindow {
    Display* d = nullptr;
    Window w = 0;
    TestWindow() {
        XInitThreads();
        d = XOpenDisplay(nullptr);
        if (!d) std::exit(90);
        int scr = MTXDefaultScreen(d);
        w = XCreateSimpleWindow(d, MTXRootWindow(d, scr), 0, 0, 40, 30, 0, 0, 0x808080);
        XMapWindow(d, w);
        XSync(d, False);
    }
};

TEST_F(Service, SignalDuringSettleEndsWithOneShutdownRowAndNoScreenshot) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::remove(log_path.c_str());
        MtOptions o = options(0.5, true, true);
        int status = exit_status_of([&] {
            TestWindow tw;
            mt_start_common(tw.d, tw.w, o, "test", kColumns);
            sleep_ms(700);
            kill(getpid(), sig);
            sleep_ms(5000);  // the service thread ends the process
            std::exit(42);
        });
        EXPECT_EQ(status, 0);
        std::vector<std::string> lines = lines_of(log_path);
        EXPECT_EQ(count_events(lines, "sample"), 2) << "rows at 0 and 0.5 s";
        EXPECT_EQ(count_events(lines, "shutdown"), 1);
        EXPECT_FALSE(file_exists(shot_path));
    }
}

TEST_F(Service, ScreenshotEndsTheProcessAfterTheSettleTime) {
    MtOptions o = options(0.5, true, true);
    int status = exit_status_of([&] {
        TestWindow tw;
        mt_start_common(tw.d, tw.w, o, "test", kColumns);
        sleep_ms(10000);
        std::exit(42);
    });
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines = lines_of(log_path);
    EXPECT_EQ(count_events(lines, "sample"), 4) << "0, 0.5, 1.0, 1.5 s; 2.0 s gives way";
    EXPECT_EQ(count_events(lines, "shutdown"), 1);
    EXPECT_TRUE(file_exists(shot_path));
}

// The window closed during the settle time: the main thread quiesces the
// service thread and closes the display; the thread must leave both alone.
TEST_F(Service, QuiesceBeforeCloseDisplayKeepsTheThreadOffTheDisplay) {
    MtOptions o = options(0.5, true, true);
    int status = exit_status_of([&] {
        TestWindow tw;
        mt_start_common(tw.d, tw.w, o, "test", kColumns);
        sleep_ms(1900);
        mt_common_quiesce();
        XCloseDisplay(tw.d);
        sleep_ms(800);  // past the settle time
        std::exit(0);
    });
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines = lines_of(log_path);
    EXPECT_EQ(count_events(lines, "shutdown"), 1);
    EXPECT_EQ(lines.back().find(",test,shutdown,"), 20u) << "no row after the shutdown row";
    EXPECT_FALSE(file_exists(shot_path));
}

// A very short interval keeps the thread writing while the process exits
// normally: exactly one shutdown row, and it is the last line.
TEST_F(Service, ExitWhileSamplingFastLeavesOneShutdownRowLast) {
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        std::remove(log_path.c_str());
        MtOptions o = options(0.0001, true, false);
        int status = exit_status_of([&] {
            mt_start_common(nullptr, 0, o, "test", kColumns);
            sleep_ms(100 + run * 7);
            std::exit(0);
        });
        EXPECT_EQ(status, 0);
        std::vector<std::string> lines = lines_of(log_path);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_GE(count_events(lines, "sample"), 2);
        EXPECT_EQ(count_events(lines, "shutdown"), 1);
        EXPECT_EQ(lines.back().find(",test,shutdown,"), 20u);
    }
}

// An X error that the capture's XSync reads goes to Xlib's default handler,
// which exits on the service thread itself: the exit-time handlers run there
// and must not wait for that thread.
TEST_F(Service, XErrorReadDuringCaptureExitsWithOneShutdownRow) {
    MtOptions o = options(5, true, true);
    int status = exit_status_of([&] {
        TestWindow tw;
        mt_start_common(tw.d, tw.w, o, "test", kColumns);
        sleep_ms(1000);
        XMapWindow(tw.d, 0x7ffffff0);  // BadWindow; nobody here reads the reply
        XFlush(tw.d);
        sleep_ms(5000);
        std::exit(42);
    });
    EXPECT_EQ(status, 1) << "42 = the exit on the service thread hung";
    std::vector<std::string> lines = lines_of(log_path);
    EXPECT_EQ(count_events(lines, "sample"), 1);
    EXPECT_EQ(count_events(lines, "shutdown"), 1);
    EXPECT_FALSE(file_exists(shot_path));
}

// Xlib ends the process from the thread that holds the display (the event
// loop, drawing a frame) while the screenshot, due at 2 s, waits for it: the
// exit-time handlers must not wait for the service thread.
TEST_F(Service, XlibEndingTheDisplaysHolderWhileTheScreenshotWaitsEndsWithTheShutdownRow) {
    struct Case {
        const char* what;
        void (*fail)(Display*);
    };
    const Case cases[] = {
        {"an X error",
         [](Display* d) {
             XMapWindow(d, 0x7ffffff0);  // BadWindow, to Xlib's default handler
             XSync(d, False);
         }},
        {"the connection lost",
         [](Display* d) {
             shutdown(XConnectionNumber(d), SHUT_RDWR);
             XSync(d, False);
         }},
    };
    for (const Case& c : cases) {
        std::remove(log_path.c_str());
        MtOptions o = options(5, true, true);
        int status = exit_status_of([&] {
            TestWindow tw;
            mt_start_common(tw.d, tw.w, o, "test", kColumns);
            XLockDisplay(tw.d);
            sleep_ms(3000);  // past the settle time: the capture waits for the display
            c.fail(tw.d);
            std::exit(42);
        });
        EXPECT_EQ(status, 1) << c.what << " (142: the exit hung)";
        std::vector<std::string> lines = lines_of(log_path);
        EXPECT_EQ(count_events(lines, "sample"), 1) << c.what;
        EXPECT_EQ(count_events(lines, "shutdown"), 1) << c.what;
        EXPECT_FALSE(file_exists(shot_path)) << c.what;
    }
}

TEST_F(Service, UnopenableLogEndsWithStatus2BeforeAnyThread) {
    std::ofstream(tmp / "plain") << "x";
    log_path = tmp / "plain/run.csv";
    MtOptions o = options(5, true, false);
    int status = exit_status_of([&] {
        mt_start_common(nullptr, 0, o, "test", kColumns);
        std::exit(42);
    });
    EXPECT_EQ(status, 2);
}

TEST_F(Service, NothingRequestedStartsNothing) {
    MtOptions o = options(5, false, false);
    int status = exit_status_of([&] {
        mt_start_common(nullptr, 0, o, "test", kColumns);
        if (g_mt_wait[0] != -1 || g_mt_wait[1] != -1) std::exit(3);
        struct sigaction sa;
        sigaction(SIGTERM, nullptr, &sa);
        std::exit(sa.sa_handler == SIG_DFL ? 0 : 4);
    });
    EXPECT_EQ(status, 0);
}

// A flood of signals fills the never-read pipe; the handler must neither block
// nor change errno for the code it interrupted.
TEST(SignalHandler, FloodDoesNotBlockAndErrnoIsKept) {
    int status = exit_status_of([] {
        mt_common_detail::create_wake_pipe();
        if (g_mt_wait[1] < 0) std::exit(3);
        mt_common_detail::install_signal_handlers();
        for (int i = 0; i < 100000; ++i) {
            errno = EDOM;
            raise(i % 2 ? SIGINT : SIGTERM);
            if (errno != EDOM) std::exit(4);
        }
        std::exit(g_mt_stop.load() == 1 ? 0 : 5);
    });
    EXPECT_EQ(status, 0) << "14 = hung in the handler (SIGALRM)";
}

// "--interval inf" and 1e400 give an endless wait; it must still be a wait
// (ended by the pipe), not an overflowing deadline that returns at once.
TEST(WakePipe, EndlessWaitWaitsUntilWoken) {
    int status = exit_status_of([] {
        mt_common_detail::create_wake_pipe();
        for (double w : {double(INFINITY), 1e300, 3e6}) {
            std::atomic<bool> done{false};
            std::thread waiter([&] {
                mt_common_detail::wait_on_pipe(w);
                done = true;
            });
            sleep_ms(300);
            bool returned_early = done;
            const unsigned char one = 1;
            if (write(g_mt_wait[1], &one, 1) != 1) std::exit(3);
            waiter.join();
            if (returned_early) std::exit(4);
            char drain;
            if (read(g_mt_wait[0], &drain, 1) != 1) std::exit(5);
        }
        std::exit(0);
    });
    EXPECT_EQ(status, 0) << "4 = an endless wait returned at once";
}

// The poll time-out for a wait: 0 means none; an endless or huge wait gets the
// longest time-out, not one cut short by the cap on the deadline arithmetic.
TEST(WakePipe, TimeOutForAWait) {
    const struct {
        double seconds;
        long long lowest, highest;
    } cases[] = {
        {-1.0, 0, 0},
        {0.0, 0, 0},
        {double(NAN), 0, 0},
        {1e-12, 0, 0},  // below the clock's resolution
        {0.25, 240, 251},
        {2147482.0, 2147481900, 2147482001},
        {2147483.5, 2147483647, 2147483647},
        {3e6, 2147483647, 2147483647},
        {double(INFINITY), 2147483647, 2147483647},
    };
    for (const auto& c : cases) {
        long long ms = mt_common_detail::wait_timeout_ms(c.seconds);
        EXPECT_GE(ms, c.lowest) << c.seconds;
        EXPECT_LE(ms, c.highest) << c.seconds;
    }
}

}  // namespace
