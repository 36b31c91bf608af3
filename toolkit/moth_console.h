// SPDX-License-Identifier: MIT
// The process's standard streams: safe to use however the program was started.
//
// A descriptor 0-2 that the caller closed would be handed to the next file the
// program opens (the X connection, the log), and console reports would then
// be written into it. And a console whose reader went away (`| head -1`) must
// not end the program: the window, the sampling and the log go on, only the
// console reports stop. Nor must a file size limit (`ulimit -f`): a write past
// it then fails with EFBIG, which the log and the screenshot handle like a
// full disk, instead of the process being killed in the middle of a row.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace mt_console_detail {

// The descriptor calls by their names on each system.
#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";
inline int open_read_write(const char* path) { return _open(path, _O_RDWR); }
inline void move_descriptor(int from, int to) {
    _dup2(from, to);
    _close(from);
}
#else
inline constexpr const char* kNullDevice = "/dev/null";
inline int open_read_write(const char* path) { return open(path, O_RDWR); }
inline void move_descriptor(int from, int to) {
    dup2(from, to);
    close(from);
}
#endif

// Points descriptor fd at the null device.
inline void to_null_device(int fd) {
    int null_fd = open_read_write(kNullDevice);
    if (null_fd >= 0 && null_fd != fd) move_descriptor(null_fd, fd);
}

}  // namespace mt_console_detail

// First thing in main, before anything opens a file or the display: every
// closed standard descriptor gets the null device, a write to a pipe without
// reader fails with EPIPE and one past the file size limit with EFBIG, instead
// of killing the process.
inline void mt_guard_standard_streams() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) mt_console_detail::to_null_device(fd);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// Ends a console report. Once its reader has gone, standard output is pointed
// at the null device for the rest of the run, so no later report is offered to
// the closed pipe again.
inline void mt_console_flush() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
    if (errno != EPIPE) return;
    mt_console_detail::to_null_device(1);
    std::clearerr(stdout);
}
