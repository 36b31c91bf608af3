// SPDX-License-Identifier: MIT
// Helpers for the option and theme tests: set or unset an environment
// variable, and start every test from the flat, themeless state with the
// toolkit's environment variables unset (capture and child processes are the
// support layer's).
#pragma once

#include "tests/unit/support.h"

#include "toolkit/moth_design.h"
#include "toolkit/moth_theme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace options_test {

inline void set_env(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Every test starts with no theme, the initial design and none of the
// toolkit's variables set.
class CleanState : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        unsetenv("MOTH_THEME");
        unsetenv("MOTH_ROUNDED");
        mt_theme_active_ref() = nullptr;
        xf::design_ref() = xf::Design{};
    }
};

}  // namespace options_test
