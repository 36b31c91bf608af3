// SPDX-License-Identifier: MIT
// The device table's columns, left to right: title and width in pixels.
// qlevel.cpp builds its table from this list, and the benchmark and the
// tests that draw or read the table take it from here too (the Python ones
// through tests/e2e/layout.py, which reads the {"TITLE", width} entries).
#pragma once

struct QlevelColumn {
    const char* title;
    int width;
};

static const QlevelColumn qlevel_columns[] = {
    {"DEVICE", 120},
    {"IN-FLIGHT", 110},
    {"AVG DEPTH", 120},
    {"SPARK", 420},
};
