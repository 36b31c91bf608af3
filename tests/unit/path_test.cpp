// SPDX-License-Identifier: MIT
// Output paths taken apart by each system's rule: where the file name
// starts (the temporary file goes there) and which folders are created.
// On Linux "\" and a drive-like "C:" are part of a name and must stay so.
#include "toolkit/moth_file.h"
#include "toolkit/moth_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Folders = std::vector<std::string>;

struct PathCase {
    const char* path;
    const char* name;  // the file name part
    Folders folders;
};

void expect_split(MtPathStyle style, const PathCase& c) {
    const std::string path = c.path;
    EXPECT_EQ(path.substr(mt_path_name_start(path, style)), c.name) << path;
    EXPECT_EQ(mt_path_folders(path, style), c.folders) << path;
}

TEST(PathSplit, PosixRule) {
    const PathCase cases[] = {
        {"run.csv", "run.csv", {}},
        {"logs/2024/run.csv", "run.csv", {"logs", "logs/2024"}},
        {"./out/run.csv", "run.csv", {"./out"}},
        {"a/./b/run.csv", "run.csv", {"a", "a/.", "a/./b"}},
        {"deep//twice/run.csv", "run.csv", {"deep", "deep//twice"}},
        {"/var/log/run.csv", "run.csv", {"/var", "/var/log"}},
        {"/rootfile.csv", "rootfile.csv", {}},
        {"out/", "", {"out"}},
        // Ordinary characters on Linux: one file in the working directory,
        // or a folder whose name has a backslash.
        {"C:\\out\\shot.png", "C:\\out\\shot.png", {}},
        {"out\\shot.png", "out\\shot.png", {}},
        {"C:shot.png", "C:shot.png", {}},
        {"a\\b/shot.png", "shot.png", {"a\\b"}},
        {"\\\\server\\share\\x.png", "\\\\server\\share\\x.png", {}},
    };
    for (const PathCase& c : cases) expect_split(MtPathStyle::posix, c);
}

TEST(PathSplit, WindowsRule) {
    const PathCase cases[] = {
        {"shot.png", "shot.png", {}},
        {"out\\shot.png", "shot.png", {"out"}},
        {"out\\day 1\\shot.png", "shot.png", {"out", "out\\day 1"}},
        {"out/mixed\\shot.png", "shot.png", {"out", "out/mixed"}},
        {".\\out\\shot.png", "shot.png", {".\\out"}},
        {"C:\\out\\shot.png", "shot.png", {"C:\\out"}},
        {"c:/out/in/shot.png", "shot.png", {"c:/out", "c:/out/in"}},
        {"C:\\shot.png", "shot.png", {}},
        {"C:shot.png", "shot.png", {}},              // drive-relative: no folder "C:"
        {"C:out\\shot.png", "shot.png", {"C:out"}},  // a folder in C:'s current one
        {"Z:\\tmp\\\\shot.png", "shot.png", {"Z:\\tmp"}},
        {"\\out\\shot.png", "shot.png", {"\\out"}},  // the current drive's root
        {"\\\\server\\share\\shot.png", "shot.png", {}},
        {"\\\\server\\share\\out\\shot.png", "shot.png", {"\\\\server\\share\\out"}},
        {"//server/share/out/shot.png", "shot.png", {"//server/share/out"}},
        {"1:\\shot.png", "shot.png", {"1:"}},  // not a drive letter
    };
    for (const PathCase& c : cases) expect_split(MtPathStyle::windows, c);
}

TEST(PathSplit, RootLength) {
    struct Case {
        MtPathStyle style;
        const char* path;
        size_t root;
    } cases[] = {
        {MtPathStyle::posix, "run.csv", 0},    {MtPathStyle::posix, "/var/x", 1},
        {MtPathStyle::posix, "C:\\x", 0},      {MtPathStyle::posix, "\\\\s\\h\\x", 0},
        {MtPathStyle::windows, "run.csv", 0},  {MtPathStyle::windows, "C:", 2},
        {MtPathStyle::windows, "C:x", 2},      {MtPathStyle::windows, "C:\\x", 3},
        {MtPathStyle::windows, "\\x", 1},      {MtPathStyle::windows, "\\\\s\\h\\x", 6},
        {MtPathStyle::windows, "\\\\s\\h", 5}, {MtPathStyle::windows, "\\\\\\x", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(mt_path_root_length(c.path, c.style), c.root) << c.path;
}

// A path whose last part is empty, "." or ".." names a folder, never a file.
TEST(PathSplit, PathsThatNameAFolder) {
    struct Case {
        MtPathStyle style;
        const char* path;
        bool folder;
    } cases[] = {
        {MtPathStyle::posix, "d/x.csv/", true},
        {MtPathStyle::posix, "d/x.csv/.", true},
        {MtPathStyle::posix, "d/x.csv/..", true},
        {MtPathStyle::posix, "/", true},
        {MtPathStyle::posix, "", true},
        {MtPathStyle::posix, "..", true},
        {MtPathStyle::posix, "d/x.csv", false},
        {MtPathStyle::posix, "d/.x.csv", false},
        {MtPathStyle::posix, "d/...", false},
        {MtPathStyle::posix, "d\\", false},  // a name with a backslash on Linux
        {MtPathStyle::windows, "d\\y.png\\", true},
        {MtPathStyle::windows, "C:", true},
        {MtPathStyle::windows, "C:\\", true},
        {MtPathStyle::windows, "d/y.png\\.", true},
        {MtPathStyle::windows, "C:y.png", false},
        {MtPathStyle::windows, "d\\y.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mt_path_names_folder(c.path, c.style), c.folder) << c.path;
}

// The temporary file lies beside the target, hidden, with the target's name.
TEST(PathSplit, TemporaryNameBesideTheTarget) {
    struct Case {
        const char* target;
        const char* prefix;
    } cases[] = {
        {"shot.png", ".shot.png."},
        {"out/shot.png", "out/.shot.png."},
        {"/tmp/a/shot.png", "/tmp/a/.shot.png."},
        {"out\\shot.png", ".out\\shot.png."},  // one name on Linux
    };
    for (const Case& c : cases) {
        const std::string temp = mt_file_detail::temporary_name(c.target, 0);
        EXPECT_EQ(temp.rfind(c.prefix, 0), 0u) << c.target << " -> " << temp;
        EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp") << temp;
    }
}

}  // namespace
