# SPDX-License-Identifier: MIT
"""Where qlevel's widgets are in its window (x, y, w, h; the layout is fixed
in the window's top-left corner), for every Python test that clicks or reads
pixels, on Linux and under Wine. The boxes and the table's columns are read
from the headers the program builds its widgets from: data/qlevel_layout.h
and data/qlevel_columns.h."""

import os
import re

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")


def read_header(name):
    with open(os.path.join(DATA, name)) as f:
        return f.read()


def layout_values():
    """{name: n} of the `NAME = n;` entries and {name: (a, b)} of the
    `NAME{a, b};` rows and columns of the layout header."""
    text = read_header("qlevel_layout.h")
    values = {name: int(n) for name, n in re.findall(r"\b(\w+) = (\d+);", text)}
    values.update((name, (int(a), int(b)))
                  for name, a, b in re.findall(r"\b(\w+)\{(\d+), (\d+)\};", text))
    return values


LAYOUT = layout_values()


def value(name):
    assert name in LAYOUT, "data/qlevel_layout.h has no " + name
    return LAYOUT[name]


def row_box(row):
    """A row across the layout inside its margins, as row_box places it."""
    margin = value("LAYOUT_MARGIN")
    y, h = value(row)
    return (margin, y, value("LAYOUT_WIDTH") - 2 * margin, h)


def control_box(column):
    """A column of the controls row, as control_box places it."""
    x, w = value(column)
    y, h = value("CONTROLS_ROW")
    return (x, y, w, h)


WINDOW = (0, 0, value("LAYOUT_WIDTH"), value("LAYOUT_HEIGHT"))
TITLE = row_box("TITLE_ROW")
STATUS = row_box("STATUS_ROW")
GRAPH = row_box("GRAPH_ROW")
TABLE = row_box("TABLE_ROW")
TOP_LABEL = control_box("TOP_LABEL_COLUMN")
ENTRY = control_box("TOP_ENTRY_COLUMN")
SHOW_ALL = control_box("ALL_CHECK_COLUMN")
REFRESH = control_box("REFRESH_COLUMN")
STOP = control_box("STOP_COLUMN")
EXAMPLE = control_box("MOCK_COLUMN")
SELFTEST = control_box("SELFTEST_COLUMN")
SUMMARY = row_box("SUMMARY_ROW")


def table_columns():
    """[(title, width)] of the device table, left to right."""
    text = read_header("qlevel_columns.h")
    columns = [(title, int(width)) for title, width in
               re.findall(r'\{"([^"]+)", (\d+)\}', text[text.index("qlevel_columns[]"):])]
    assert columns, "data/qlevel_columns.h lists no columns"
    return columns


TABLE_COLUMNS = table_columns()

# The graph's plot starts right of its value labels: at least this far in.
GRAPH_MIN_LEFT_MARGIN = 56


def centre(rect):
    """The point a click on the widget aims at."""
    x, y, w, h = rect
    return (x + w // 2, y + h // 2)


def corners(rect):
    """(x1, y1, x2, y2): the rectangle by its corners."""
    x, y, w, h = rect
    return (x, y, x + w, y + h)
