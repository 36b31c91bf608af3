// SPDX-License-Identifier: MIT
// A tiny test harness for the Windows tests (GoogleTest is not available for
// MinGW): TEST(name) registers a case, CHECK and CHECK_EQ report failures
// with file and line and let the case go on, main() runs every case and
// exits with the number of failed cases (0 = all passed).
#pragma once

#include <chrono>
#include <cstdio>
#include <vector>

namespace wt {

struct Case {
    const char* name;
    void (*fn)();
};

inline std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

inline int& failures() {
    static int n = 0;
    return n;
}

struct Register {
    Register(const char* name, void (*fn)()) { cases().push_back({name, fn}); }
};

inline void fail(const char* file, int line, const char* what) {
    std::printf("%s:%d: FAILED %s\n", file, line, what);
    failures()++;
}

template <typename A, typename B>
void check_eq(const A& a, const B& b, const char* file, int line, const char* text) {
    if (a == b) return;
    std::printf("%s:%d: FAILED %s (0x%llx vs 0x%llx)\n", file, line, text,
                static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    failures()++;
}

}  // namespace wt

#define TEST(name)                                    \
    static void name();                               \
    static wt::Register register_##name(#name, name); \
    static void name()

#define CHECK(cond) ((cond) ? (void)0 : wt::fail(__FILE__, __LINE__, #cond))

#define CHECK_EQ(a, b) wt::check_eq((a), (b), __FILE__, __LINE__, #a " == " #b)

int main() {
    int failed_cases = 0;
    for (const wt::Case& c : wt::cases()) {
        int before = wt::failures();
        auto start = std::chrono::steady_clock::now();
        c.fn();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
        bool ok = wt::failures() == before;
        std::printf("[%s] %s (%lld ms)\n", ok ? "  OK  " : "FAILED", c.name,
                    static_cast<long long>(ms));
        if (!ok) failed_cases++;
    }
    std::printf("%d passed, %d failed\n", static_cast<int>(wt::cases().size()) - failed_cases,
                failed_cases);
    std::fflush(stdout);
    return failed_cases;
}
