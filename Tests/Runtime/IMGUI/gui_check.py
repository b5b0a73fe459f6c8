#!/usr/bin/env python3
"""Checks the player's picture of the GUI check scene without engine code.

    gui_check.py UI_REFERENCE EXPECT.json SHOT.png

The expectation's rectangles and clear colour are checked by ui-reference
(the widget pictures' checker); its masks hold the button's and the label's
text, which this script then finds: the button's text as at least 40 bright
pixels (red above 200, the skin's light text over its grey button) inside the
first mask, centred on the button within
12 px, and the label's text as at least 40 bright pixels (red above 150)
inside the second mask, starting within 8 px of the label's left edge plus
its 3 px padding. Exits 0 when accepted, 1 when not, 2 on bad input.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Particles"))
from particle_render_check import read_png  # noqa: E402

MIN_GLYPH_PIXELS = 40


def glyph_box(rows, channels, area, keep):
    x0, y0, w, h = area
    xs, ys = [], []
    for y in range(y0, y0 + h):
        line = rows[y]
        for x in range(x0, x0 + w):
            if keep(line[x * channels]):
                xs.append(x)
                ys.append(y)
    if not xs:
        return 0, None
    return len(xs), (min(xs), min(ys), max(xs), max(ys))


def read_and_reference(argv, name, usage):
    """Reads EXPECT.json and SHOT.png of `argv` (UI_REFERENCE EXPECT SHOT) and
    runs ui-reference on them: (exit code, None) on bad input or a picture of
    the wrong size, else (None, (expect, channels, rows, whether ui-reference
    refused the picture))."""
    if len(argv) != 4:
        print(usage)
        return 2, None
    reference, expect_path, shot = argv[1:]
    try:
        with open(expect_path) as handle:
            expect = json.load(handle)
        width, height, channels, rows = read_png(shot)
    except (OSError, ValueError) as error:
        print("%s: %s" % (name, error))
        return 2, None
    if (width, height) != (expect["width"], expect["height"]):
        print("%s: the picture is %d x %d, not %d x %d" % (name, width, height, expect["width"], expect["height"]))
        return 1, None
    checked = subprocess.run([reference, expect_path, shot], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(checked.stdout, end="")
    return None, (expect, channels, rows, checked.returncode != 0)


def main(argv):
    code, read = read_and_reference(argv, "gui_check", __doc__)
    if code is not None:
        return code
    expect, channels, rows, failed = read
    button = expect["rectangles"][0]["rect"]
    text_mask, label_mask = expect["masks"]
    count, box = glyph_box(rows, channels, text_mask, lambda red: red > 200)
    if count < MIN_GLYPH_PIXELS:
        print("gui_check: the button shows %d text pixels, fewer than %d" % (count, MIN_GLYPH_PIXELS))
        failed = True
    else:
        centre = ((box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0)
        want = (button[0] + button[2] / 2.0, button[1] + button[3] / 2.0)
        if abs(centre[0] - want[0]) > 12 or abs(centre[1] - want[1]) > 12:
            print("gui_check: the button's text is centred at %s, not near %s" % (centre, want))
            failed = True
    count, box = glyph_box(rows, channels, label_mask, lambda red: red > 150)
    if count < MIN_GLYPH_PIXELS:
        print("gui_check: the label shows %d text pixels, fewer than %d" % (count, MIN_GLYPH_PIXELS))
        failed = True
    elif abs(box[0] - (label_mask[0] + 3)) > 8:
        print("gui_check: the label's text starts at x %d, not near %d" % (box[0], label_mask[0] + 3))
        failed = True
    if not failed:
        print("gui_check: the button, its text and the label's text are where the GUI puts them")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
