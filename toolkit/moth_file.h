// SPDX-License-Identifier: MIT
// Output files that can neither hang the program nor be left half written.
//
// Opening a FIFO blocks until another process opens its other end, and a
// socket cannot be opened at all, so a log or screenshot path naming either
// is refused before anything is opened. Every open is also non-blocking, and
// checked again on the open descriptor, so a FIFO that appears between the
// check and the open is refused instead of waited on.
//
// A file is replaced only once its new content is complete: the bytes go to
// a temporary file beside it, which is renamed over the target at the end.
// A device (such as /dev/full) is written in place: renaming over it would
// replace the device node with a plain file.
//
// In a sticky world-writable directory such as /tmp, anyone may plant a
// symbolic link under the name a run (perhaps root's) is about to write. As
// the kernel's protected-symlinks rule has it (it is off in many containers),
// such a last component is followed only when it belongs to this user or to
// the directory's owner; any other link there is refused, and every open of a
// name there that is not such a trusted link is made with O_NOFOLLOW, so a
// link planted after the check fails the open instead of being followed.
//
// A file kept open and appended to (the CSV log) is reached through this
// layer too: its size and whether it was deleted, a lock against other runs,
// a cut, a whole write, and whether it is also standard output or error. No
// other file holds a POSIX or Win32 file call.
#pragma once

#include "moth_path.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <winsock2.h>  // before windows.h, which would pull in the old winsock
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

struct MtBytes {
    const void* data;
    size_t size;
};

namespace mt_file_detail {

#ifdef _WIN32
using Stat = struct _stat64;
inline int stat_path(const std::string& p, Stat& st) { return _stat64(p.c_str(), &st); }
inline int lstat_path(const std::string& p, Stat& st) { return _stat64(p.c_str(), &st); }
inline int fstat_fd(int fd, Stat& st) { return _fstat64(fd, &st); }
inline int process_id() { return _getpid(); }
inline int descriptor_of(std::FILE* f) { return _fileno(f); }
inline int write_some(int fd, const char* p, size_t n) {
    return _write(fd, p, unsigned(n > 0x40000000u ? 0x40000000u : n));
}
inline bool sync_fd(int fd) { return _commit(fd) == 0; }
inline int close_fd(int fd) { return _close(fd); }
inline void cut_fd(int fd, long long size) { (void)_chsize_s(fd, size); }
inline bool is_device(const Stat& st) { return (st.st_mode & _S_IFMT) == _S_IFCHR; }
inline bool is_regular(const Stat& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
inline bool is_unlinked(const Stat& st) {
    (void)st;
    return false;  // an open file cannot be deleted
}
// Windows has no inode numbers in a stat: a rotation there cannot rename an
// open file anyway, so the name still leads to it.
inline bool names_fd(const std::string& path, int fd) {
    (void)path;
    (void)fd;
    return true;
}
inline bool same_regular_fd(int fd, int other) {
    HANDLE a = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    HANDLE b = reinterpret_cast<HANDLE>(_get_osfhandle(other));
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (a == INVALID_HANDLE_VALUE || b == INVALID_HANDLE_VALUE ||
        GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(a, &ia) || !GetFileInformationByHandle(b, &ib))
        return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}
// One byte far past any data, so that readers of the file are not blocked.
inline bool lock_fd(int fd) {
    OVERLAPPED at = {};
    at.OffsetHigh = 0x7fffffff;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) ||
           GetLastError() != ERROR_LOCK_VIOLATION;
}
#else
using Stat = struct stat;
inline int stat_path(const std::string& p, Stat& st) { return stat(p.c_str(), &st); }
inline int lstat_path(const std::string& p, Stat& st) { return lstat(p.c_str(), &st); }
inline int fstat_fd(int fd, Stat& st) { return fstat(fd, &st); }
inline int process_id() { return int(getpid()); }
inline int descriptor_of(std::FILE* f) { return fileno(f); }
inline ssize_t write_some(int fd, const char* p, size_t n) { return write(fd, p, n); }
inline bool sync_fd(int fd) { return fsync(fd) == 0 || errno == EINVAL; }
inline int close_fd(int fd) { return close(fd); }
inline void cut_fd(int fd, long long size) { (void)!ftruncate(fd, static_cast<off_t>(size)); }
inline bool is_device(const Stat& st) { return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode); }
inline bool is_regular(const Stat& st) { return S_ISREG(st.st_mode); }
inline bool is_unlinked(const Stat& st) { return st.st_nlink == 0; }
inline bool names_fd(const std::string& path, int fd) {
    struct stat by_name, open_file;
    return stat(path.c_str(), &by_name) == 0 && fstat(fd, &open_file) == 0 &&
           by_name.st_dev == open_file.st_dev && by_name.st_ino == open_file.st_ino;
}
inline bool same_regular_fd(int fd, int other) {
    struct stat sa, sb;
    return fstat(fd, &sa) == 0 && fstat(other, &sb) == 0 && S_ISREG(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
inline bool lock_fd(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }
#endif

// The directory that holds path's last component.
inline std::string parent_dir(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

enum class LinkRule { follow, no_follow, planted };

// How path's last component may be opened under the protected-symlinks rule.
inline LinkRule link_rule(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return LinkRule::follow;
#else
    struct stat dir, link;
    if (stat(parent_dir(path).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) ||
        !(dir.st_mode & S_ISVTX) || !(dir.st_mode & S_IWOTH))
        return LinkRule::follow;
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return LinkRule::no_follow;
    if (link.st_uid == geteuid() || link.st_uid == dir.st_uid) return LinkRule::follow;
    return LinkRule::planted;
#endif
}

// The open flags that keep an open of path within that rule.
inline int follow_flags(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return 0;
#else
    return link_rule(path) == LinkRule::follow ? 0 : O_NOFOLLOW;
#endif
}

// Why a file of this type cannot be opened without blocking; null if it can.
inline const char* blocking_kind(const Stat& st) {
#ifdef _WIN32
    (void)st;
#else
    if (S_ISFIFO(st.st_mode)) return "is a FIFO (named pipe)";
    if (S_ISSOCK(st.st_mode)) return "is a socket";
#endif
    return nullptr;
}

// 0 once all of parts is written, else the error that stopped it. Each part
// goes in one write where it fits; only a short one is followed by the rest
// (which then mostly fails and tells why).
inline int write_all(int fd, std::initializer_list<MtBytes> parts) {
    for (const MtBytes& part : parts) {
        const char* p = static_cast<const char*>(part.data);
        size_t left = part.size;
        while (left > 0) {
            auto n = write_some(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 && errno ? errno : EIO;
            p += n;
            left -= size_t(n);
        }
    }
    return 0;
}

// A name beside path for the new content: hidden, unique to this process.
inline std::string temporary_name(const std::string& path, unsigned attempt) {
    static std::atomic<unsigned> serial{0};
    const std::string::size_type name = mt_path_name_start(path);
    const std::string dir = path.substr(0, name);
    const std::string base = path.substr(name);
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return dir + "." + base + "." + std::to_string(process_id()) + "-" +
           std::to_string((unsigned(ticks) ^ serial++) + attempt) + ".tmp";
}

// Creates the temporary file exclusively (never an existing name), with the
// permissions a new file gets (umask applies). -1 when that fails.
inline int create_temporary(const std::string& path, std::string& temp) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = temporary_name(path, attempt);
#ifdef _WIN32
        int fd =
            _open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
#endif
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

inline bool rename_over(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    // Only a regular file or a missing name is replaced: a link, device or
    // directory put there since the target was looked at stays as it is.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// The file a replacement must land on: a symbolic link keeps pointing at it.
inline std::string replaced_file(const std::string& path) {
#ifndef _WIN32
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real) {
            std::string resolved = real;
            std::free(real);
            return resolved;
        }
    }
#endif
    return path;
}

// An existing file's replacement keeps its owner and permissions, as a
// rewrite in place would.
inline void keep_attributes(int fd, const Stat* old) {
#ifdef _WIN32
    (void)fd;
    (void)old;
#else
    if (!old) return;
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
        // Not ours to give away: the file then belongs to whoever replaced it.
    }
    fchmod(fd, old->st_mode & 0777);
#endif
}

inline bool replace_file(const std::string& target, const Stat* old,
                         std::initializer_list<MtBytes> parts) {
    std::string temp;
    int fd = create_temporary(target, temp);
    if (fd < 0) return false;
    keep_attributes(fd, old);
    bool ok = write_all(fd, parts) == 0 && sync_fd(fd);
    ok = close_fd(fd) == 0 && ok;
    ok = ok && rename_over(temp, target);
    if (!ok) std::remove(temp.c_str());
    return ok;
}

// Opens an existing device for writing without waiting; refuses anything
// that turned into a FIFO or socket since it was looked at.
inline int open_device(const std::string& path) {
#ifdef _WIN32
    return _open(path.c_str(), _O_WRONLY | _O_BINARY);
#else
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | follow_flags(path));
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !is_device(st)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
#endif
}

inline bool write_device(const std::string& path, std::initializer_list<MtBytes> parts) {
    int fd = open_device(path);
    if (fd < 0) return false;
    bool ok = write_all(fd, parts) == 0;
    return close_fd(fd) == 0 && ok;
}

}  // namespace mt_file_detail

// Why opening path would block (a FIFO or a socket is there), or null when
// nothing or something else is there.
inline const char* mt_blocking_file(const std::string& path) {
    mt_file_detail::Stat st;
    if (mt_file_detail::stat_path(path, st) != 0) return nullptr;
    return mt_file_detail::blocking_kind(st);
}

// Why path must not be opened: its last component is a symbolic link in a
// sticky world-writable directory that neither this user nor the directory's
// owner owns (another user may have planted it); null when it may.
inline const char* mt_planted_link(const std::string& path) {
    if (mt_file_detail::link_rule(path) != mt_file_detail::LinkRule::planted) return nullptr;
    return "is another user's symbolic link in a shared directory";
}

// std::fopen that never blocks in the open and refuses a FIFO or socket
// (null, errno ENXIO), and never follows a link that mt_planted_link refuses
// (null). mode is "r", "rb", "a" or "ab".
inline std::FILE* mt_fopen_nonblocking(const std::string& path, const char* mode) {
#ifdef _WIN32
    return std::fopen(path.c_str(), mode);
#else
    const int access = mode[0] == 'a' ? O_WRONLY | O_CREAT | O_APPEND : O_RDONLY;
    int fd =
        open(path.c_str(),
             access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | mt_file_detail::follow_flags(path), 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || mt_file_detail::blocking_kind(st)) {
        close(fd);
        errno = ENXIO;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
#endif
}

// Writes parts to path whole or not at all. A regular or missing file is
// replaced by a complete new one (the old one stays as it was when anything
// fails, and no temporary file is left); a device is written in place; a
// FIFO, socket, directory, unreadable path or planted link (mt_planted_link)
// is refused. False on failure.
inline bool mt_write_file_whole(const std::string& path, std::initializer_list<MtBytes> parts) {
    using namespace mt_file_detail;
    const LinkRule rule = link_rule(path);
    if (rule == LinkRule::planted) return false;
    // A name in a shared directory that was no trusted link is not followed,
    // even when a link has appeared there since.
    const bool follow = rule == LinkRule::follow;
    Stat st;
    if ((follow ? stat_path(path, st) : lstat_path(path, st)) != 0)
        return errno == ENOENT && replace_file(path, nullptr, parts);
    if (is_device(st)) return write_device(path, parts);
    if (is_regular(st)) return replace_file(follow ? replaced_file(path) : path, &st, parts);
    return false;
}

// For a file kept open and appended to by one run at a time (the CSV log).

struct MtFileState {
    long long size;  // -1 for anything but a regular file (a device, a pipe), never cut
    bool deleted;    // no name leads to it any more
};

inline int mt_file_descriptor(std::FILE* f) { return mt_file_detail::descriptor_of(f); }

inline MtFileState mt_file_state(int fd) {
    mt_file_detail::Stat st;
    if (mt_file_detail::fstat_fd(fd, st) != 0 || !mt_file_detail::is_regular(st))
        return {-1, false};
    return {static_cast<long long>(st.st_size), mt_file_detail::is_unlinked(st)};
}

// Locks the open file fd against other processes for as long as it stays
// open. False only when another process holds the lock: a file system
// without locks leaves the file unlocked rather than unwritable.
inline bool mt_lock_file(int fd) { return mt_file_detail::lock_fd(fd); }

// Whether path still names the open file fd (and not, say, a new file put
// in its place by a rotation that renamed it).
inline bool mt_names_open_file(const std::string& path, int fd) {
    return mt_file_detail::names_fd(path, fd);
}

// The standard stream that fd is the same regular file as ("standard output"
// or "standard error"), or null. Two writers of one file overwrite and tear
// each other's lines; a shared terminal, pipe or /dev/null does no such harm.
inline const char* mt_standard_stream_of(int fd) {
    if (mt_file_detail::same_regular_fd(fd, 1)) return "standard output";
    if (mt_file_detail::same_regular_fd(fd, 2)) return "standard error";
    return nullptr;
}

// Cuts the open file fd to size bytes.
inline void mt_cut_file(int fd, long long size) { mt_file_detail::cut_fd(fd, size); }

// Writes all of text to fd: 0, else the error that stopped it (EIO when the
// system gave none).
inline int mt_write_all(int fd, const std::string& text) {
    return mt_file_detail::write_all(fd, {{text.data(), text.size()}});
}
