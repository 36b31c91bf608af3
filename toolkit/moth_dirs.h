// SPDX-License-Identifier: MIT
// Creating the directories an output file lives in.
//
// Both the CSV log and the screenshot may name a file in directories that do
// not exist yet. Every folder on the way to the file is created, outermost
// first (the separators and roots each system has: moth_path.h); failures (mostly "already exists")
// are ignored, because the open that follows reports the one failure that matters.
#pragma once

#include "moth_path.h"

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

// Creates every folder of mt_path_folders(path), outermost first.
inline void mt_prepare_dirs(const std::string& path) {
    for (const std::string& folder : mt_path_folders(path)) mt_make_dir(folder);
}
