#!/usr/bin/env python3
"""Checks the player's picture of the GUI controls check without engine code.

    gui_controls_check.py UI_REFERENCE EXPECT.json SHOT.png

ui-reference checks the expectation's rectangles and clear colour; this
script then finds the three texts in the masks: "Box" as bright ink centred
on the box (x 90) starting below its top padding, "Hi" as bright ink centred
in the button (60, 75) and "On" as bright ink starting at the toggle's left
padding (x 28) and centred on its middle (y 110), and "A" and "B" as bright
ink centred in the laid-out buttons ((44, 176) and (108, 176)), each within
3 px and with at least 20 ink pixels ("A" and "B": 10). Exits 0 when accepted, 1 when not, 2 on bad input.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "IMGUI"))
from gui_check import glyph_box, read_and_reference  # noqa: E402

MIN_INK = 20
MIN_LETTER_INK = 10
# The skin's text is light (red 229) over darker backgrounds (the box 58, the
# button 120, the clear colour 51): ink is red above this.
BRIGHT_INK = 200
TOLERANCE = 3


def main(argv):
    code, read = read_and_reference(argv, "gui_controls_check", __doc__)
    if code is not None:
        return code
    expect, channels, rows, failed = read
    box_mask, button_mask, toggle_mask, first_mask, second_mask = expect["masks"]
    # (what, mask, ink test, wanted centre x or left, wanted centre y or top, measure)
    texts = [
        ("Box", box_mask, lambda red: red > BRIGHT_INK, ("centre", 90.0), ("top-at-least", 14.0)),
        ("Hi", button_mask, lambda red: red > BRIGHT_INK, ("centre", 60.0), ("centre", 75.0)),
        ("On", toggle_mask, lambda red: red > BRIGHT_INK, ("left", 28.0), ("centre", 110.0)),
        ("A", first_mask, lambda red: red > BRIGHT_INK, ("centre", 44.0), ("centre", 176.0)),
        ("B", second_mask, lambda red: red > BRIGHT_INK, ("centre", 108.0), ("centre", 176.0)),
    ]
    for what, mask, keep, along_x, along_y in texts:
        count, box = glyph_box(rows, channels, mask, keep)
        least = MIN_INK if len(what) > 1 else MIN_LETTER_INK
        if count < least:
            print("gui_controls_check: '%s' shows %d ink pixels, fewer than %d" % (what, count, least))
            failed = True
            continue
        x = (box[0] + box[2]) / 2.0 if along_x[0] == "centre" else float(box[0])
        y = (box[1] + box[3]) / 2.0 if along_y[0] == "centre" else float(box[1])
        if abs(x - along_x[1]) > TOLERANCE:
            print("gui_controls_check: '%s' is at x %.1f, not near %.1f" % (what, x, along_x[1]))
            failed = True
        if along_y[0] == "top-at-least" and y < along_y[1] or along_y[0] == "centre" and abs(y - along_y[1]) > TOLERANCE:
            print("gui_controls_check: '%s' is at y %.1f, not at %.1f" % (what, y, along_y[1]))
            failed = True
    if not failed:
        print("gui_controls_check: the controls, their backgrounds, the thumb, the clipped group, the laid-out row and the texts are where the GUI puts them")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
