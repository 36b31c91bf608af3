// SPDX-License-Identifier: MIT
// Output files: a replacement lands whole or not at all and keeps what the
// old file had (permissions, a symbolic link pointing at it), devices are
// written in place, FIFOs and sockets are refused without blocking, and a
// link another user planted in a shared directory is never followed.
#include "toolkit/moth_file.h"

#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
    closedir(d);
    return names;
}

std::string content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool write_text(const std::string& path, const std::string& text) {
    return mt_write_file_whole(path, {{text.data(), text.size()}});
}

TEST(FileReplace, NewAndExistingFilesGetWholeContentAndTheirPermissions) {
    struct Case {
        const char* what;
        mode_t umask_value;
        mode_t old_mode;  // 0: no file there before
        mode_t expected;
    } cases[] = {
        {"a new file follows the umask", 027, 0, 0640},
        {"another umask", 002, 0, 0664},
        {"an existing file keeps its mode", 077, 0604, 0604},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string target = tmp / "out.png";
        if (c.old_mode) put(target, "old content that is longer than the new", c.old_mode);
        mode_t saved = umask(c.umask_value);
        bool ok = write_text(target, "new");
        umask(saved);
        ASSERT_TRUE(ok);
        EXPECT_EQ(content(target), "new");
        EXPECT_EQ(mode_of(target) & 0777, c.expected);
        EXPECT_EQ(names_in(tmp.path), std::set<std::string>{"out.png"}) << "no temporary file left";
    }
}

TEST(FileReplace, SymbolicLinkKeepsPointingAtTheReplacedFile) {
    TempDir tmp;
    mkdir((tmp / "real").c_str(), 0755);
    put(tmp / "real/shot.png", "old", 0644);
    ASSERT_EQ(symlink("real/shot.png", (tmp / "link.png").c_str()), 0);
    ASSERT_TRUE(write_text(tmp / "link.png", "new"));
    struct stat st;
    ASSERT_EQ(lstat((tmp / "link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(content(tmp / "real/shot.png"), "new");
    EXPECT_EQ(names_in(tmp / "real"), std::set<std::string>{"shot.png"});
}

// A device of our own, so a wrong rename could never replace a system one.
TEST(FileReplace, DeviceIsWrittenInPlaceAndStaysADevice) {
    TempDir tmp;
    struct Case {
        const char* name;
        unsigned minor;
        bool writes;
    } cases[] = {{"null", 3, true}, {"full", 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string node = tmp / c.name;
        if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)) != 0)
            GTEST_SKIP() << "cannot create a device node (needs root)";
        EXPECT_EQ(write_text(node, "bytes"), c.writes);
        EXPECT_TRUE(S_ISCHR(mode_of(node)));
    }
    EXPECT_EQ(names_in(tmp.path), (std::set<std::string>{"full", "null"}));
}

// Each refusal returns at once (a blocking open would hang the test) and
// leaves the path as it was.
TEST(FileRefusal, FifoSocketAndDirectoryAreRefusedWithoutBlocking) {
    TempDir tmp;
    ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (tmp / "sock").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    mkdir((tmp / "dir").c_str(), 0755);
    put(tmp / "plain", "x", 0644);
    struct Case {
        const char* name;
        const char* blocking;  // what mt_blocking_file says
    } cases[] = {
        {"fifo", "is a FIFO (named pipe)"},
        {"sock", "is a socket"},
        {"dir", nullptr},
        {"plain/below.png", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp / c.name;
        const char* why = mt_blocking_file(path);
        EXPECT_STREQ(why ? why : "", c.blocking ? c.blocking : "");
        EXPECT_FALSE(write_text(path, "bytes"));
    }
    close(sock);
    EXPECT_TRUE(S_ISFIFO(mode_of(tmp / "fifo")));
    EXPECT_EQ(names_in(tmp.path), (std::set<std::string>{"dir", "fifo", "plain", "sock"}));
}

TEST(FileRefusal, NonblockingOpenRefusesAFifoInEitherDirection) {
    TempDir tmp;
    const std::string fifo = tmp / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const char* mode : {"r", "rb", "a"}) {
        SCOPED_TRACE(mode);
        errno = 0;
        EXPECT_EQ(mt_fopen_nonblocking(fifo, mode), nullptr);
        EXPECT_EQ(errno, ENXIO);
    }
    // A regular file opens as std::fopen would, and reads and appends normally.
    const std::string plain = tmp / "plain";
    put(plain, "a", 0644);
    std::FILE* f = mt_fopen_nonblocking(plain, "a");
    ASSERT_NE(f, nullptr);
    EXPECT_GE(std::fputs("b", f), 0);
    EXPECT_EQ(std::fclose(f), 0);
    f = mt_fopen_nonblocking(plain, "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'a');
    EXPECT_EQ(std::fgetc(f), 'b');
    std::fclose(f);
}

// The rule of the kernel's fs.protected_symlinks, whether or not it is on:
// in a sticky world-writable directory only a link of the caller or of the
// directory's owner is followed. Both the whole-file writer and the open of
// the log keep to it, and a refused link's target stays as it was.
TEST(FileLinks, LinkInASharedDirectoryIsFollowedOnlyWhenTrusted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    const uid_t nobody = 65534;
    struct Case {
        const char* what;
        mode_t dir_mode;
        uid_t dir_owner, link_owner;
        bool planted;
    } cases[] = {
        {"another user's link in a sticky world-writable directory", 01777, 0, nobody, true},
        {"the caller's own link there", 01777, 0, 0, false},
        {"a link of the directory's owner", 01777, nobody, nobody, false},
        {"sticky but not world-writable", 01775, 0, nobody, false},
        {"world-writable but not sticky", 0777, 0, nobody, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string shared = tmp / "shared", target = tmp / "target", link = shared + "/out";
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(chown(shared.c_str(), c.dir_owner, c.dir_owner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.dir_mode), 0);
        put(target, "old", 0644);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
        EXPECT_EQ(mt_planted_link(link) != nullptr, c.planted);
        errno = 0;
        std::FILE* f = mt_fopen_nonblocking(link, "a");
        EXPECT_EQ(f == nullptr, c.planted);
        if (f) std::fclose(f);
        if (c.planted) {
            // O_NOFOLLOW gives ELOOP; with O_CREAT in a sticky directory, EACCES.
            EXPECT_TRUE(errno == ELOOP || errno == EACCES) << std::strerror(errno);
        }
        EXPECT_EQ(write_text(link, "new"), !c.planted);
        EXPECT_EQ(content(target), c.planted ? "old" : "new");
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays";
        EXPECT_EQ(names_in(shared), std::set<std::string>{"out"}) << "no temporary file left";
    }
}

// A link, directory or FIFO that turned up at the name since it was looked
// at is not replaced by the new file (nor, for a link, its target).
TEST(FileLinks, RenameReplacesOnlyARegularFileOrAMissingName) {
    TempDir tmp;
    put(tmp / "regular", "old", 0644);
    ASSERT_EQ(mkdir((tmp / "dir").c_str(), 0755), 0);
    put(tmp / "elsewhere", "theirs", 0644);
    ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), (tmp / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0644), 0);
    struct Case {
        const char* name;
        bool replaced;
    } cases[] = {
        {"regular", true}, {"missing", true}, {"dir", false}, {"link", false}, {"fifo", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = tmp / "new", to = tmp / c.name;
        put(from, "new", 0644);
        EXPECT_EQ(mt_file_detail::rename_over(from, to), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(content(to), "new");
        }
        std::remove(from.c_str());
    }
    EXPECT_EQ(content(tmp / "elsewhere"), "theirs");
    struct stat st;
    ASSERT_EQ(lstat((tmp / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
