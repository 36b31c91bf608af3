// SPDX-License-Identifier: MIT
// Creating the directories an output file lives in.
//
// Both the CSV log and the screenshot may name a file in directories that do
// not exist yet. Every prefix up to the last "/" is created, component by
// component; failures (mostly "already exists") are ignored, because the
// open that follows reports the one failure that matters.
#pragma once

#include <string>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

inline void mt_make_dir(const std::string& dir) {
#ifdef _WIN32
    _mkdir(dir.c_str());
#else
    mkdir(dir.c_str(), 0777);
#endif
}

// "logs/2024/run.csv" creates logs, then logs/2024; "./out/x" only ./out;
// "/var/log/x" creates /var, then /var/log. A path whose only "/" is its
// first character creates nothing.
inline void mt_prepare_dirs(const std::string& path) {
    std::string::size_type last = path.rfind('/');
    if (last == std::string::npos || last == 0) return;
    std::string prefix;
    auto make_prefix = [&prefix] {
        if (!prefix.empty() && prefix != ".") mt_make_dir(prefix);
    };
    for (std::string::size_type i = 0; i < last; ++i) {
        if (path[i] != '/') {
            prefix += path[i];
            continue;
        }
        make_prefix();
        prefix += '/';
    }
    make_prefix();
}
