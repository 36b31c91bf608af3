// SPDX-License-Identifier: MIT
// Taking an output path apart: its root, its directories and its file name.
//
// On Windows a path may use "\" as well as "/", and may start with a drive
// ("C:\out", or "C:out", relative to that drive's current folder) or a
// network share ("\\server\share\..."). On Linux "\" and ":" are ordinary
// characters of a name, so "C:\out\shot.png" is one file in the working
// directory. Both rules are plain string functions, so either can be checked
// on any system; the callers use the native one.
#pragma once

#include <cctype>
#include <string>
#include <vector>

enum class MtPathStyle { posix, windows };

#ifdef _WIN32
inline constexpr MtPathStyle kMtNativePaths = MtPathStyle::windows;
#else
inline constexpr MtPathStyle kMtNativePaths = MtPathStyle::posix;
#endif

inline bool mt_is_path_separator(char c, MtPathStyle style = kMtNativePaths) {
    return c == '/' || (style == MtPathStyle::windows && c == '\\');
}

namespace mt_path_detail {

inline bool is_drive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// The end of the next name at or after from: the separator after it, or the end.
inline std::string::size_type name_end(const std::string& path, std::string::size_type from,
                                       MtPathStyle style) {
    while (from < path.size() && !mt_is_path_separator(path[from], style)) ++from;
    return from;
}

// "\\server\share\" (or with "/"): the share is the root, never created.
inline std::string::size_type share_root_length(const std::string& path, MtPathStyle style) {
    std::string::size_type end = name_end(path, name_end(path, 2, style) + 1, style);
    return end < path.size() ? end + 1 : path.size();
}

}  // namespace mt_path_detail

// Length of the part of path that names where it starts and that no folder
// is created for: "/" on Linux; on Windows also "C:", "C:\" and
// "\\server\share\". 0 for a path relative to the working directory.
inline std::string::size_type mt_path_root_length(const std::string& path,
                                                  MtPathStyle style = kMtNativePaths) {
    using namespace mt_path_detail;
    const bool windows = style == MtPathStyle::windows;
    if (windows && is_drive(path))
        return path.size() > 2 && mt_is_path_separator(path[2], style) ? 3 : 2;
    if (path.empty() || !mt_is_path_separator(path[0], style)) return 0;
    if (windows && path.size() > 2 && mt_is_path_separator(path[1], style) &&
        !mt_is_path_separator(path[2], style))
        return share_root_length(path, style);
    return 1;
}

// Where the file name starts: just past the last separator, and never inside
// the root ("C:shot.png" names shot.png on drive C:).
inline std::string::size_type mt_path_name_start(const std::string& path,
                                                 MtPathStyle style = kMtNativePaths) {
    const std::string::size_type root = mt_path_root_length(path, style);
    for (std::string::size_type i = path.size(); i > root; --i)
        if (mt_is_path_separator(path[i - 1], style)) return i;
    return root;
}

// The folders an output file at path lives in, outermost first, as they
// must be created: "logs/2024/run.csv" gives logs, logs/2024; "./out/x" only
// ./out; "/var/log/x" /var, /var/log; "C:\out\x" C:\out. Neither the root
// nor "." is listed.
inline std::vector<std::string> mt_path_folders(const std::string& path,
                                                MtPathStyle style = kMtNativePaths) {
    std::vector<std::string> folders;
    const std::string::size_type root = mt_path_root_length(path, style);
    const std::string::size_type name = mt_path_name_start(path, style);
    for (std::string::size_type i = root; i < name; ++i) {
        // A doubled separator adds no folder. (i > 0 here: a separator at 0
        // is always inside the root.)
        if (!mt_is_path_separator(path[i], style) || mt_is_path_separator(path[i - 1], style))
            continue;
        std::string prefix = path.substr(0, i);
        if (prefix != ".") folders.push_back(prefix);
    }
    return folders;
}

// Whether path can only name a folder: it ends in a separator, ".", or "..".
// Such an output path is refused before any folder on the way is made, or
// "d/x.csv/" would leave a folder x.csv behind that the right path then hits.
inline bool mt_path_names_folder(const std::string& path, MtPathStyle style = kMtNativePaths) {
    const std::string name = path.substr(mt_path_name_start(path, style));
    return name.empty() || name == "." || name == "..";
}
