// SPDX-License-Identifier: MIT
// What every unit test shares: the one display connection, pixel read-back
// with a first-difference message, a child-process runner with an alarm and a
// capture of the standard streams.
//
// - test_display(): opened on first use and never closed. The toolkit's
//   colour, font and width caches key on the Display pointer and live as long
//   as the process, so a connection closed and reopened (perhaps at the same
//   address) would meet stale entries. A test without a display fails; it
//   does not skip, so a broken test set-up cannot pass unnoticed. Transient
//   refusals by a loaded Xvfb are retried by the XOpenDisplay wrapper every
//   test binary links (tests/tools/x_open_retry.c).
// - Patch, read_patch(), first_difference(): a region read back once, in
//   drawable coordinates, and the first point where two regions differ.
// - in_child(): for state a process decides once (caches, environment), run
//   the check in a forked child; an alarm turns a hang into a failure.
// - Capture: stdout and stderr redirected at the descriptor level, so what
//   the toolkit writes with printf, fputs or write(2) is all seen.
// - TempDir, file_exists(): a fresh directory under /tmp, removed with all it
//   holds when the test ends; whether a path names anything.
#pragma once

#include "toolkit/moth_x.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kNoDisplay = "no X display (run under tests/tools/with_xvfb.sh)";

inline Display* test_display() {
    static Display* d = [] {
        XInitThreads();  // the display-lock tests draw and capture from two threads
        return XOpenDisplay(nullptr);
    }();
    return d;
}

// ---- pixels ------------------------------------------------------------------

struct Patch {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<unsigned long> px;  // rows top first
    unsigned long at(int x, int y) const {
        return px[static_cast<size_t>((y - y0) * w + (x - x0))];
    }
    bool operator==(const Patch& o) const { return w == o.w && h == o.h && px == o.px; }
};

// Empty (no pixels) when XGetImage fails.
inline Patch read_patch(Display* d, Drawable dr, int x, int y, int w, int h) {
    Patch p{x, y, w, h, {}};
    XImage* img = XGetImage(d, dr, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    if (!img) return p;
    p.px.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) p.px.push_back(XGetPixel(img, i, j));
    XDestroyImage(img);
    return p;
}

// "" when the regions agree, else where they first differ and how, for the
// failure message. Pixels equal under `mask` count as equal.
inline std::string first_difference(const Patch& got, const Patch& want,
                                    unsigned long mask = ~0ul) {
    if (got.px.empty() || want.px.empty()) return "XGetImage failed";
    if (got.w != want.w || got.h != want.h) return "regions of different sizes";
    for (int j = 0; j < got.h; ++j) {
        for (int i = 0; i < got.w; ++i) {
            unsigned long a = got.px[static_cast<size_t>(j * got.w + i)] & mask;
            unsigned long b = want.px[static_cast<size_t>(j * want.w + i)] & mask;
            if (a == b) continue;
            char buf[96];
            std::snprintf(buf, sizeof buf, "at (%d,%d) drawn %06lx, expected %06lx", got.x0 + i,
                          got.y0 + j, a, b);
            return buf;
        }
    }
    return "";
}

// ---- processes ----------------------------------------------------------------

// Runs body in a forked child that never returns into the test runner; its
// exit status (body's result, 0..255), or 128 + the signal that ended it
// (SIGALRM after timeout_s seconds: a hang).
inline int in_child(const std::function<int()>& body, unsigned timeout_s = 20) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(timeout_s);
        int code = body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code & 255);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- standard streams ----------------------------------------------------------

// Everything written to a stream, from its start.
inline std::string read_stream(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

// Redirects stdout and stderr into temporary files while alive; restore()
// (or the destructor) ends it, and out() and err() then hold what was written.
class Capture {
public:
    Capture() {
        std::fflush(stdout);
        std::fflush(stderr);
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        saved_out_ = dup(fileno(stdout));
        saved_err_ = dup(fileno(stderr));
        dup2(fileno(out_), fileno(stdout));
        dup2(fileno(err_), fileno(stderr));
    }
    ~Capture() {
        restore();
        std::fclose(out_);
        std::fclose(err_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    void restore() {
        if (saved_out_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_out_, fileno(stdout));
        dup2(saved_err_, fileno(stderr));
        close(saved_out_);
        close(saved_err_);
        saved_out_ = saved_err_ = -1;
        out_text_ = read_stream(out_);
        err_text_ = read_stream(err_);
    }
    const std::string& out() const { return out_text_; }
    const std::string& err() const { return err_text_; }

private:
    FILE* out_ = nullptr;
    FILE* err_ = nullptr;
    int saved_out_ = -1;
    int saved_err_ = -1;
    std::string out_text_;
    std::string err_text_;
};

// What fn writes to standard output.
template <typename Fn>
inline std::string stdout_of(Fn fn) {
    Capture capture;
    fn();
    capture.restore();
    return capture.out();
}

struct TempDir {
    std::string path;
    explicit TempDir(const std::string& prefix = "qlevel-unit") {
        std::string pattern = "/tmp/" + prefix + ".XXXXXX";
        if (mkdtemp(&pattern[0])) path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
