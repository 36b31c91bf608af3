// SPDX-License-Identifier: MIT
// Helpers for the option and theme tests: capture what a call writes to
// stdout and stderr, run a check in a fresh child process (for state that a
// process decides only once), and start every test from the flat, themeless
// state with the toolkit's environment variables unset.
#pragma once

#include "toolkit/moth_design.h"
#include "toolkit/moth_theme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace options_test {

inline void set_env(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

inline std::string read_all(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

// Redirects the process's stdout and stderr into temporary files while alive.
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
    // Ends the redirection; out() and err() then hold everything written.
    void restore() {
        if (saved_out_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_out_, fileno(stdout));
        dup2(saved_err_, fileno(stderr));
        close(saved_out_);
        close(saved_err_);
        saved_out_ = saved_err_ = -1;
        out_text_ = read_all(out_);
        err_text_ = read_all(err_);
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

// Runs `body` in a forked child and returns its result (0..255); a crash or
// signal gives -1.
inline int in_child(const std::function<int()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) _exit(body() & 255);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every test starts with no theme, the initial design and none of the
// toolkit's variables set.
class CleanState : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        unsetenv("MOTH_THEME");
        unsetenv("MOTH_ROUNDED");
        mt_theme_active_ref() = nullptr;
        xf::design_ref() = xf::Design{};
    }
};

}  // namespace options_test
