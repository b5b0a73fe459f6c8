#!/usr/bin/env python3
"""Checks the player's picture of the layout check scene without engine code.

    layout_check.py UI_REFERENCE EXPECT.json SHOT.png

The expectation's two button rectangles and the clear colour are checked by
ui-reference; its mask holds the game's on-screen log, two labels 'Hi' of
the default skin stacked from (0, 0), which this script then finds: each
line's ink (white pixels, every channel above 150) at least 20 pixels, its
left edge after the label's 3 px padding and at most 3 px of the glyph's own
side bearing, the second
line's ink box the first's moved straight down (same left edge and size
within 1 px) by the label's height, between 12 and 40 px. Exits 0 when
accepted, 1 when not, 2 on bad input.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "IMGUI"))
from gui_check import read_and_reference  # noqa: E402

MIN_INK = 20


def ink_rows(rows, channels, area):
    """The rows of `area` holding white ink, and its columns, as sets."""
    x0, y0, w, h = area
    ys, xs = set(), set()
    for y in range(y0, y0 + h):
        line = rows[y]
        for x in range(x0, x0 + w):
            p = line[x * channels:x * channels + 3]
            if min(p) > 150:
                ys.add(y)
                xs.add(x)
    return ys, xs


def line_boxes(rows, channels, area):
    """Ink boxes (x0, y0, x1, y1, count) of the runs of inked rows in `area`."""
    x0, y0, w, h = area
    boxes = []
    current = None
    for y in range(y0, y0 + h):
        line = rows[y]
        inked = [x for x in range(x0, x0 + w) if min(line[x * channels:x * channels + 3]) > 150]
        if inked:
            if current is None:
                current = [min(inked), y, max(inked), y, 0]
            current[0] = min(current[0], min(inked))
            current[2] = max(current[2], max(inked))
            current[3] = y
            current[4] += len(inked)
        elif current is not None:
            boxes.append(tuple(current))
            current = None
    if current is not None:
        boxes.append(tuple(current))
    return boxes


def main(argv):
    code, read = read_and_reference(argv, "layout_check", __doc__)
    if code is not None:
        return code
    expect, channels, rows, failed = read
    boxes = line_boxes(rows, channels, expect["masks"][0])
    if len(boxes) != 2:
        print("layout_check: the log shows %d lines of ink, not 2: %s" % (len(boxes), boxes))
        return 1
    first, second = boxes
    for name, box in (("first", first), ("second", second)):
        if box[4] < MIN_INK:
            print("layout_check: the %s line shows %d ink pixels, fewer than %d" % (name, box[4], MIN_INK))
            failed = True
        if not 3 <= box[0] <= 6:
            print("layout_check: the %s line starts at x %d, not 3 to 6" % (name, box[0]))
            failed = True
    step = second[1] - first[1]
    if not 12 <= step <= 40:
        print("layout_check: the second line is %d px below the first" % step)
        failed = True
    if abs((second[2] - second[0]) - (first[2] - first[0])) > 1 or abs(
            (second[3] - second[1]) - (first[3] - first[1])) > 1 or abs(second[0] - first[0]) > 1:
        print("layout_check: the lines' ink boxes differ: %s and %s" % (first[:4], second[:4]))
        failed = True
    if not failed:
        print("layout_check: accepted (log lines at %s and %s)" % (first[:4], second[:4]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
