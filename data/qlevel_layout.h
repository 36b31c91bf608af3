// SPDX-License-Identifier: MIT
// The window's fixed layout, in pixels from its top-left corner: rows the
// width of the layout less a margin on each side, and the controls side by
// side in one row. Widgets do not overlap. qlevel.cpp places its widgets by
// these, and the tests take them from here too (the Python ones through
// tests/e2e/layout.py, which reads the `NAME = n;` and `NAME{a, b};` entries
// and places a box as row_box and control_box do).
#pragma once

// The layout is fixed in the window's top-left corner; a larger window shows
// its background beyond, which the server paints.
static const int LAYOUT_WIDTH = 960;
static const int LAYOUT_HEIGHT = 680;
static const int LAYOUT_MARGIN = 20;

struct LayoutBox {
    int x, y, w, h;
};
struct LayoutRow {
    int y, h;
};
struct LayoutColumn {
    int x, w;
};

static constexpr LayoutRow TITLE_ROW{12, 26};
static constexpr LayoutRow STATUS_ROW{40, 26};
static constexpr LayoutRow GRAPH_ROW{70, 220};
static constexpr LayoutRow TABLE_ROW{300, 230};
static constexpr LayoutRow CONTROLS_ROW{545, 34};
static constexpr LayoutRow SUMMARY_ROW{600, 28};

// The columns of the controls row, left to right.
static constexpr LayoutColumn TOP_LABEL_COLUMN{20, 45};
static constexpr LayoutColumn TOP_ENTRY_COLUMN{70, 60};
static constexpr LayoutColumn ALL_CHECK_COLUMN{145, 110};
static constexpr LayoutColumn REFRESH_COLUMN{270, 100};
static constexpr LayoutColumn STOP_COLUMN{380, 80};
static constexpr LayoutColumn MOCK_COLUMN{470, 180};
static constexpr LayoutColumn SELFTEST_COLUMN{660, 165};

static constexpr LayoutBox row_box(LayoutRow row) {
    return {LAYOUT_MARGIN, row.y, LAYOUT_WIDTH - 2 * LAYOUT_MARGIN, row.h};
}

static constexpr LayoutBox control_box(LayoutColumn column) {
    return {column.x, CONTROLS_ROW.y, column.w, CONTROLS_ROW.h};
}
