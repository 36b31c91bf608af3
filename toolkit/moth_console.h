// SPDX-License-Identifier: MIT
// The process's standard streams: safe to use however the program was started.
//
// A descriptor 0-2 that the caller closed would be handed to the next file the
// program opens (the X connection, the log), and console reports would then
// be written into it. And a console whose reader went away (`| head -1`) must
// not end the program: the window, the sampling and the log go on, only the
// console reports stop.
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
#include <cstdlib>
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

// A pipe, a file or a console the process was given.
inline bool has_handle(int fd) {
    HANDLE h = GetStdHandle(kStandardHandles[fd]);
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// Descriptor fd on the attached console's input or screen buffer; the
// handle becomes the standard one too (the C runtime sets it for 0-2).
inline void to_console(int fd) {
    const wchar_t* name = fd == 0 ? L"CONIN$" : L"CONOUT$";
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    int console_fd = h == INVALID_HANDLE_VALUE ? -1
                                               : _open_osfhandle(reinterpret_cast<intptr_t>(h),
                                                                 fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (console_fd < 0) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        to_null_device(fd);
    } else if (console_fd != fd) {
        move_descriptor(console_fd, fd);
    }
}

// Each standard descriptor without a handle of its own: the parent's console
// when there is one, else the null device. Console text is UTF-8 as inside.
inline void connect_standard_streams() {
    bool given[3];
    for (int fd = 0; fd <= 2; ++fd) given[fd] = has_handle(fd);
    const bool attached = !(given[1] && given[2]) && AttachConsole(ATTACH_PARENT_PROCESS);
    for (int fd = 0; fd <= 2; ++fd) {
        if (given[fd]) continue;
        if (attached)
            to_console(fd);
        else
            to_null_device(fd);
    }
    static UINT parent_code_page = GetConsoleOutputCP();  // 0 without a console
    if (parent_code_page == 0 || parent_code_page == CP_UTF8) return;
    // The console is the parent's too: give its code page back at exit.
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(parent_code_page); });
}
#endif

}  // namespace mt_console_detail

// First thing in main, before anything opens a file or the display: every
// closed standard descriptor gets the null device, and a write to a pipe
// without reader fails with EPIPE instead of killing the process.
inline void mt_guard_standard_streams() {
#ifdef _WIN32
    mt_console_detail::connect_standard_streams();
#else
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) mt_console_detail::to_null_device(fd);
    std::signal(SIGPIPE, SIG_IGN);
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
