# SPDX-License-Identifier: MIT
"""Where qlevel's widgets are in its window (x, y, w, h; the layout is fixed
for a window 960 pixels wide), for every Python test that clicks or reads
pixels, on Linux and under Wine. qlevel.cpp's create_widgets is the source;
the table's columns are read from the header the program builds them from."""

import os
import re

WINDOW = (0, 0, 960, 680)
TITLE = (20, 12, 920, 26)
STATUS = (20, 40, 920, 26)
GRAPH = (20, 70, 920, 220)
TABLE = (20, 300, 920, 230)
TOP_LABEL = (20, 545, 45, 34)
ENTRY = (70, 545, 60, 34)
SHOW_ALL = (145, 545, 110, 34)
REFRESH = (270, 545, 100, 34)
STOP = (380, 545, 80, 34)
EXAMPLE = (470, 545, 180, 34)
SELFTEST = (660, 545, 165, 34)
SUMMARY = (20, 600, 920, 28)


def table_columns():
    """[(title, width)] of the device table, left to right."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                          "qlevel_columns.h")
    with open(header) as f:
        text = f.read()
    columns = [(title, int(width)) for title, width in
               re.findall(r'\{"([^"]+)", (\d+)\}', text[text.index("qlevel_columns[]"):])]
    assert columns, header + " lists no columns"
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
