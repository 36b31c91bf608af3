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
//
// On Windows the program is a GUI one, which gets no console of its own (so
// none flashes up when it starts from Explorer). Standard handles that were
// redirected to a pipe or file are used as they are; otherwise, started from
// a console, it writes to that console, in UTF-8; otherwise its reports go
// nowhere.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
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

#ifdef _WIN32
constexpr DWORD kStandardHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// A pipe or a file the process was given: its output goes there as it is.
inline bool is_redirected(int fd) {
    const DWORD type = GetFileType(GetStdHandle(kStandardHandles[fd]));
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// Any handle at all: also a device such as NUL, or a console's.
inline bool has_handle(int fd) {
    HANDLE h = GetStdHandle(kStandardHandles[fd]);
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// A handle of the console this process is attached to.
inline bool is_console(int fd) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(kStandardHandles[fd]), &mode) != 0;
}

// Descriptor fd, and its stream, reopened on name. A stream that started
// without a handle has no descriptor: Windows' C runtime reopens it, Wine's
// refuses, so there the descriptor is made first and given to the stream
// (msvcrt's FILE is a fixed, public layout).
inline bool reopen_stream(int fd, const char* name) {
    std::FILE* const streams[3] = {stdin, stdout, stderr};
    std::FILE* stream = streams[fd];
    const char* mode = fd == 0 ? "r" : "w";
    if (_fileno(stream) >= 0) return std::freopen(name, mode, stream) != nullptr;
#ifndef _UCRT
    int opened = _open(name, fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) move_descriptor(opened, fd);
    stream->_file = fd;
    return true;
#else
    return std::freopen(name, mode, stream) != nullptr;
#endif
}

// Each standard stream not redirected to a pipe or file: the console when
// there is one (a console handle handed down is no use to a process not
// attached to it), else the null device; a device it was given (NUL, say)
// stays. Under Wine a GUI program is already attached to its parent's
// console (ERROR_ACCESS_DENIED). Console text is UTF-8 as inside.
inline void connect_standard_streams() {
    bool redirected[3];
    for (int fd = 0; fd <= 2; ++fd) redirected[fd] = is_redirected(fd);
    const bool attached =
        !(redirected[1] && redirected[2]) &&
        (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED);
    for (int fd = 0; fd <= 2; ++fd) {
        if (redirected[fd] || (has_handle(fd) && !is_console(fd))) continue;
        const bool to_console = attached && reopen_stream(fd, fd == 0 ? "CONIN$" : "CONOUT$");
        if (!to_console) reopen_stream(fd, kNullDevice);
    }
    // The console is the parent's too; its code page is left as UTF-8, since
    // a console may show text written before exit only after a change back.
    if (GetConsoleOutputCP() == 0) return;
    SetConsoleOutputCP(CP_UTF8);
    // A character split over two writes reaches the console as two wrong
    // ones, and Wine's runtime writes an unbuffered stream a byte at a time:
    // reports reach the console whole, at the flush that ends each of them.
    DWORD mode;
    if (GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))), &mode))
        std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
}
#endif

}  // namespace mt_console_detail

// First thing in main, before anything opens a file or the display: every
// closed standard descriptor gets the null device, a write to a pipe without
// reader fails with EPIPE and one past the file size limit with EFBIG, instead
// of killing the process.
inline void mt_guard_standard_streams() {
#ifdef _WIN32
    mt_console_detail::connect_standard_streams();
#else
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
