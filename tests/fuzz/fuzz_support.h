// SPDX-License-Identifier: MIT
// What the fuzz targets share: a property that does not hold aborts (so
// libFuzzer keeps the input and reports it), and a scratch file in a
// directory of its own that goes when the run ends (libFuzzer ends with exit).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

inline void fail(const char* what) {
    fprintf(stderr, "property violated: %s\n", what);
    abort();
}

inline std::string g_dir;
inline std::string g_path;  // the scratch file

inline void remove_scratch() {
    unlink(g_path.c_str());
    rmdir(g_dir.c_str());
}

// A fresh directory /tmp/qlevel-fuzz-<target>-XXXXXX, and g_path = the file
// `name` in it; from LLVMFuzzerInitialize.
inline void make_scratch(const std::string& target, const char* name) {
    std::string pattern = "/tmp/qlevel-fuzz-" + target + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) fail("no scratch directory");
    g_dir = pattern;
    g_path = g_dir + "/" + name;
    atexit(remove_scratch);
}

inline void write_scratch(const void* data, size_t size) {
    FILE* f = fopen(g_path.c_str(), "wb");
    if (!f) fail("cannot write the scratch file");
    if (size && fwrite(data, 1, size, f) != size) fail("short write of the scratch file");
    fclose(f);
}

inline std::string read_scratch() {
    std::string bytes;
    FILE* f = fopen(g_path.c_str(), "rb");
    if (!f) fail("the scratch file is gone");
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

}  // namespace fuzz
