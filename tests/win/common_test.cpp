// SPDX-License-Identifier: MIT
// The service thread's Windows paths: the wake pipe in raw mode, the signal
// handler that writes to it, and the 5 ms readiness probe that stands in for
// poll() on a pipe descriptor.
#include "tests/win/win_fixture.h"
#include "toolkit/moth_common.h"

#include <chrono>
#include <csignal>
#include <thread>

// The logger's hook, which the program provides; nothing here logs.
std::vector<std::string> mt_log_values() { return {}; }

namespace {

using namespace mt_common_detail;

long long ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t0)
        .count();
}

long long timed_wait(int fd, long long timeout_ms) {
    auto t0 = std::chrono::steady_clock::now();
    wait_readable(fd, timeout_ms);
    return ms_since(t0);
}

DWORD bytes_in(int fd) {
    DWORD available = 0;
    PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, 0, nullptr, &available,
                  nullptr);
    return available;
}

// Empties the read end (the service thread itself never reads it).
void drain(int fd) {
    char buf[512];
    for (DWORD n = bytes_in(fd); n > 0; n = bytes_in(fd))
        _read(fd, buf, n < sizeof buf ? n : sizeof buf);
}

}  // namespace

// Must stay the first case: it creates the pipe the others use.
TEST(wake_pipe_is_raw_and_a_full_pipe_does_not_block_the_handler) {
    create_wake_pipe();
    CHECK(g_mt_wait[0] >= 0 && g_mt_wait[1] >= 0);
    if (g_mt_wait[0] < 0) return;
    CHECK(!readable_now(g_mt_wait[0]));
    CHECK_EQ(_write(g_mt_wait[1], "\n", 1), 1);
    CHECK_EQ(bytes_in(g_mt_wait[0]), 1u);  // a text-mode pipe would hold "\r\n"
    CHECK(readable_now(g_mt_wait[0]));
    drain(g_mt_wait[0]);

    // Far more signals than the 4096-byte pipe holds: each write of the
    // handler fails instead of blocking once the pipe is full.
    for (int i = 0; i < 6000; ++i) on_signal(SIGTERM);
    CHECK_EQ(g_mt_stop.load(), 1);
    CHECK(bytes_in(g_mt_wait[0]) > 0);
    drain(g_mt_wait[0]);
    g_mt_stop.store(0);
}

TEST(raised_signals_keep_reaching_the_handler) {
    // The C runtime resets a handler to the default before calling it; the
    // second raise would otherwise end this process.
    install_signal_handlers();
    for (int sig : {SIGTERM, SIGTERM, SIGINT, SIGINT}) {
        g_mt_stop.store(0);
        CHECK_EQ(std::raise(sig), 0);
        CHECK_EQ(g_mt_stop.load(), 1);
        CHECK_EQ(bytes_in(g_mt_wait[0]), 1u);
        drain(g_mt_wait[0]);
    }
    g_mt_stop.store(0);
}

TEST(probe_waits_for_its_time_out_without_data) {
    // GetTickCount may advance in steps of a few ms, hence the slack below.
    CHECK(timed_wait(g_mt_wait[0], 80) >= 60);
    CHECK(timed_wait(-1, 80) >= 60);            // no pipe: sleeps the whole time
    CHECK(timed_wait(g_mt_wait[0], 0) < 1000);  // probes once
}

TEST(probe_ends_when_a_byte_arrives) {
    std::thread writer([] {
        Sleep(150);
        on_signal(SIGTERM);
    });
    long long waited = timed_wait(g_mt_wait[0], -1);  // no time-out: until readable
    writer.join();
    CHECK(waited >= 120);
    CHECK(readable_now(g_mt_wait[0]));
    // Once written, the byte stays: later waits end at once, however long.
    CHECK(timed_wait(g_mt_wait[0], 60000) < 30000);
    auto t0 = std::chrono::steady_clock::now();
    wait_on_pipe(3600.0);
    CHECK(ms_since(t0) < 30000);
    drain(g_mt_wait[0]);
    g_mt_stop.store(0);
}

TEST(descriptors_that_are_not_pipes_count_as_readable) {
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string file = std::string(path) + "qlevel_common_test.tmp";
    int fd = _open(file.c_str(), _O_CREAT | _O_RDWR | _O_BINARY, 0600);
    CHECK(fd >= 0);
    if (fd < 0) return;
    CHECK(readable_now(fd));  // an empty file: the peek fails, it is no pipe
    _close(fd);
    _unlink(file.c_str());
}
