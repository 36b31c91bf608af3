// SPDX-License-Identifier: MIT
// The common service thread: CSV sample rows on schedule, the screenshot once
// the window has settled, and the end of the process on SIGINT/SIGTERM/SIGHUP.
//
// The thread runs beside the event loop and ends the process itself, so it
// writes the log's shutdown row before it goes. When the main thread ends the
// program instead (window closed), it calls mt_common_quiesce() before
// XCloseDisplay: from then on the thread touches neither the display nor the
// logger, which are about to be freed or destroyed.
#pragma once

#include "moth_csv.h"
#include "moth_options.h"
#include "moth_png.h"
#include "moth_x.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#endif

// Wake pipe: read end, write end; -1 while there is none. Written before the
// signal handlers are installed, read by them and by the thread.
inline int g_mt_wait[2] = {-1, -1};

// Set by the signal handlers, read by the service thread.
inline std::atomic<int> g_mt_stop{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the stop flag is written from a signal handler");

namespace mt_common_detail {

inline constexpr double kSettleSeconds = 2.0;
inline constexpr double kIdleWaitSeconds = 3600.0;
inline constexpr double kLongestWaitSeconds = 2147483.0;
inline constexpr long long kLongestWaitMs = 2147483647;
inline constexpr unsigned kPipeBuffer = 4096;
// A shorter logging interval is taken as this one: at most 1000 rows a second.
inline constexpr double kShortestInterval = 0.001;

// What the thread needs of the options, copied when it starts: the options
// object may be destroyed while the detached thread still runs.
struct Request {
    bool logging = false;
    double interval = 5.0;
    std::string screenshot;
    int verbosity = 0;
};

// Held by the thread while it uses the display or the logger; retired is set
// by mt_common_quiesce. Never destroyed, so the thread can still take it
// while static objects are being destroyed at exit. Recursive because an X
// error met while capturing may reach a handler installed over ours that
// calls exit on this very thread, and the exit-time mt_common_quiesce then
// takes it again.
//
// ending is held by whoever ends the process, from the writing of the
// screenshot's file on; it is the one lock an end from inside Xlib, which
// holds the display lock, waits for. The thread never waits for the display
// while holding it, so neither can wait for the other.
struct Usage {
    std::recursive_mutex mu;
    bool retired = false;
    std::mutex ending;
};

inline Usage& usage() {
    static Usage* u = new Usage;
    return *u;
}

inline void on_signal(int sig) {
    int saved_errno = errno;
#ifdef _WIN32
    std::signal(sig, on_signal);  // the C runtime resets the handler before calling it
#else
    (void)sig;
#endif
    g_mt_stop.store(1);
    int fd = g_mt_wait[1];
    if (fd >= 0) {
        const unsigned char one = 1;
#ifdef _WIN32
        int written = _write(fd, &one, 1);
#else
        ssize_t written = write(fd, &one, 1);
#endif
        (void)written;  // a full pipe already wakes the thread
    }
    errno = saved_errno;
}

#ifdef _WIN32
inline void create_wake_pipe() {
    int fds[2];
    if (_pipe(fds, kPipeBuffer, _O_BINARY) != 0) return;
    // A signal flood must not block the handler once the never-read pipe is full.
    DWORD mode = PIPE_NOWAIT;
    SetNamedPipeHandleState(reinterpret_cast<HANDLE>(_get_osfhandle(fds[1])), &mode, nullptr,
                            nullptr);
    g_mt_wait[0] = fds[0];
    g_mt_wait[1] = fds[1];
}

inline void install_signal_handlers() {
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
}

// Pipe descriptors cannot be polled here: probe the descriptor instead.
inline bool readable_now(int fd) {
    intptr_t h = _get_osfhandle(fd);
    if (h == -1) {
        WSAPOLLFD p = {};
        p.fd = static_cast<SOCKET>(fd);
        p.events = POLLRDNORM | POLLRDBAND;
        return WSAPoll(&p, 1, 0) > 0;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(h);
    DWORD available = 0;
    if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return available > 0;
    return GetFileType(handle) != FILE_TYPE_PIPE;
}

inline void wait_readable(int fd, long long timeout_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (fd >= 0 && readable_now(fd)) return;
        if (timeout_ms >= 0 && static_cast<long long>(GetTickCount() - start) >= timeout_ms) return;
        Sleep(5);
    }
}
#else
inline void create_wake_pipe() {
    int fds[2];
    if (pipe(fds) != 0) return;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    // A signal flood must not block the handler once the never-read pipe is full.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    g_mt_wait[0] = fds[0];
    g_mt_wait[1] = fds[1];
}

inline void install_signal_handlers() {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // The terminal of a logging run closed: end it as cleanly as on SIGTERM.
    sigaction(SIGHUP, &sa, nullptr);
}

inline void wait_readable(int fd, long long timeout_ms) {
    if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return;
    }
    pollfd p = {};
    p.fd = fd;
    p.events = POLLIN;
    poll(&p, 1, static_cast<int>(timeout_ms));  // an interrupted wait just ends early
}
#endif

// The poll time-out for a wait of `seconds` from now; 0 = do not wait.
inline long long wait_timeout_ms(double seconds) {
    using namespace std::chrono;
    if (!(seconds > 0)) return 0;
    // "--interval inf" is a valid interval; the deadline arithmetic is not.
    // Capped just above the longest wait, so such a wait still gets the
    // longest time-out.
    const double cap = kLongestWaitMs / 1000.0;
    if (seconds > cap) seconds = cap;
    const steady_clock::time_point deadline =
        steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    const double remaining = duration<double>(deadline - steady_clock::now()).count();
    if (remaining <= 0) return 0;
    if (remaining > kLongestWaitSeconds) return kLongestWaitMs;
    return static_cast<long long>(std::floor(remaining * 1000.0)) + 1;
}

// Sleeps up to `seconds` or until a signal has written to the wake pipe.
inline void wait_on_pipe(double seconds) {
    const long long timeout_ms = wait_timeout_ms(seconds);
    if (timeout_ms > 0) wait_readable(g_mt_wait[0], timeout_ms);
}

// Seconds since t0 at millisecond resolution.
inline double elapsed_seconds(std::chrono::steady_clock::time_point t0) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - t0).count() / 1000.0;
}

// One "sample" row. False once the main thread has retired us.
inline bool write_sample() {
    std::lock_guard<std::recursive_mutex> use(usage().mu);
    if (usage().retired) return false;
    std::lock_guard<std::mutex> lock(g_mt_log_mu);
    std::vector<std::string> values = mt_log_values();
    if (g_mt_logger.file) g_mt_logger.log(values, "sample");
    return true;
}

// Ends the process with the shutdown row written, unless the main thread is
// ending it already (then this simply returns). A lost log row turns a
// status 0 into 1.
inline void end_process(int status) {
    std::lock_guard<std::recursive_mutex> use(usage().mu);
    if (usage().retired) return;
    std::lock_guard<std::mutex> last(usage().ending);
    mt_close_logger();
    std::_Exit(mt_log_exit_status(status));
}

// Ends the process with status 1 and the shutdown row from a thread that
// Xlib is ending: it holds the display lock for good, so it waits for the
// service thread only while that writes the screenshot's file, never while
// it uses (or waits for) the display.
inline void end_inside_xlib() {
    std::lock_guard<std::mutex> last(usage().ending);
    mt_close_logger();
    std::_Exit(1);
}

inline void take_screenshot_and_end(Display* display, Window window, const Request& req) {
    std::lock_guard<std::recursive_mutex> use(usage().mu);
    if (usage().retired) return;
    std::string error;
    MtCapture shot;
    // Locks the display for the capture only, not while the file is written.
    bool ok = mt_capture_screenshot(display, window, 0, 0, shot, error);
    std::lock_guard<std::mutex> last(usage().ending);
    ok = ok && mt_write_png_rgb(req.screenshot, shot.width, shot.height, shot.rgb, error);
    if (ok) {
        if (req.verbosity >= 0)
            std::fprintf(stderr, "%s\n", ("screenshot written to " + req.screenshot).c_str());
    } else {
        std::fprintf(stderr, "error: %s\n", error.c_str());
    }
    mt_close_logger();
    std::_Exit(mt_log_exit_status(ok ? 0 : 1));
}

// How long to wait before the next due event, judged at elapsed time el.
inline double wait_before_next(const Request& req, bool shot, double el, double next) {
    if (shot && (!req.logging || next >= kSettleSeconds)) return kSettleSeconds - el;
    if (req.logging) return next < 0 ? kIdleWaitSeconds : next - el;
    return kIdleWaitSeconds;
}

}  // namespace mt_common_detail

// The thread body. It ends the process (status 0 after a signal or a written
// screenshot, 1 after a failed one) and only returns once the main thread has
// called mt_common_quiesce.
inline void mt_common_thread(Display* display, Window window, mt_common_detail::Request req) {
    using namespace mt_common_detail;
    const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    double next = 0;
    if (req.logging) {
        if (!write_sample()) return;
        next = req.interval;
    }
    const bool shot = !req.screenshot.empty();
    for (;;) {
        if (g_mt_stop.load()) {
            end_process(0);
            return;
        }
        const double el = elapsed_seconds(t0);
        if (shot && el >= kSettleSeconds) {
            take_screenshot_and_end(display, window, req);
            return;
        }
        if (req.logging && el >= next) {
            if (!write_sample()) return;
            next += req.interval;
            // A thread that fell behind restarts the schedule instead of catching up.
            if (el >= next) next = el + req.interval;
        }
        wait_on_pipe(wait_before_next(req, shot, el, next));
    }
}

// Tells the service thread to leave the display and the logger alone from now
// on; waits while it is using either. The main thread calls it before
// XCloseDisplay; it also runs at exit. Safe to call more than once, and
// without a thread. At an exit from inside Xlib it ends the process instead
// of waiting, since the thread may be waiting for the display.
inline void mt_common_quiesce() {
    if (mt_ending_inside_xlib()) mt_common_detail::end_inside_xlib();
    mt_common_detail::Usage& u = mt_common_detail::usage();
    std::lock_guard<std::recursive_mutex> use(u.mu);
    u.retired = true;
}

namespace mt_common_detail {

// What the thread is started with; it takes the record over.
struct ThreadStart {
    Display* display;
    Window window;
    Request req;
};

inline void run_thread(void* arg) {
    ThreadStart start = *static_cast<ThreadStart*>(arg);
    delete static_cast<ThreadStart*>(arg);
    mt_common_thread(start.display, start.window, start.req);
}

#ifdef _WIN32
inline unsigned __stdcall thread_entry(void* arg) {
    run_thread(arg);
    return 0;
}
#else
inline void* thread_entry(void* arg) {
    run_thread(arg);
    return nullptr;
}
#endif

// Starts the detached service thread; 0, or the error number when the
// system cannot make one (no threads or memory left under the limits).
// std::thread would say so by throwing.
inline int start_thread(Display* display, Window window, const Request& req) {
    ThreadStart* start = new ThreadStart{display, window, req};
#ifdef _WIN32
    uintptr_t handle = _beginthreadex(nullptr, 0, thread_entry, start, 0, nullptr);
    int err = handle ? 0 : errno;
    if (handle) CloseHandle(reinterpret_cast<HANDLE>(handle));
#else
    pthread_t thread;
    int err = pthread_create(&thread, nullptr, thread_entry, start);
    if (err == 0) pthread_detach(thread);
#endif
    if (err != 0) delete start;
    return err;
}

}  // namespace mt_common_detail

// Sets up logging and/or the screenshot once the top-level window exists.
// app and log_columns are what the program passed to mt_options_parse. Ends
// the process with status 2 when the log cannot be opened, and with status 1
// when the screenshot path is a FIFO, a socket, a planted link or a folder,
// or when the thread cannot be started (the log then gets its shutdown row).
inline void mt_start_common(Display* display, Window window, const MtOptions& opts,
                            const std::string& app, const std::vector<std::string>& log_columns) {
    using namespace mt_common_detail;
    if (opts.logging.empty() && opts.screenshot.empty()) return;
    // Writing into a FIFO would wait for a reader, through another user's link
    // in /tmp replace a file of their choosing, and a path ending in "/" can
    // only fail after making folders: refused before anything starts.
    if (!opts.screenshot.empty() &&
        (mt_blocking_file(opts.screenshot) || mt_planted_link(opts.screenshot) ||
         mt_path_names_folder(opts.screenshot))) {
        std::fprintf(stderr, "error: cannot write screenshot %s\n", opts.screenshot.c_str());
        std::exit(1);
    }
    // An end from inside Xlib must be known to mt_common_quiesce at exit.
    mt_watch_x_errors();
    create_wake_pipe();
    if (!opts.logging.empty()) {
        std::string error;
        if (!g_mt_logger.open(opts.logging, app, log_columns, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            std::exit(2);
        }
        std::atexit(mt_close_logger);
    }
    // Registered after mt_close_logger, so it runs first at exit.
    std::atexit(mt_common_quiesce);
    install_signal_handlers();
    Request req;
    req.logging = !opts.logging.empty();
    req.interval = std::max(opts.interval, kShortestInterval);
    req.screenshot = opts.screenshot;
    req.verbosity = opts.verbosity;
    if (int err = start_thread(display, window, req)) {
        std::fprintf(stderr, "error: cannot start the service thread: %s\n", std::strerror(err));
        std::exit(1);
    }
}
