#!/usr/bin/env python3
"""The immediate-mode drop-down in the player.

    dropdown_check.py PLAYER DATA_BUILDER DATA WORK_FOLDER

Builds Data/Checks/DropDown.json (two drop-downs stacked in a GUI layout
area at (20, 20), 200 points wide) and plays Data/Checks/dropdown.events at
480x320: a tap on the first button opens its list, a picture is taken, a tap
on the third entry chooses it and closes the list, the first list opens
again and a tap on the second button opens the second while the first
closes. The log must show exactly those changes, in order, and no script
exception. In the picture of the open list, the area's column below the
first button is drawn over (the list) while everything right of the area
is the camera's clear colour (worked out from the scene), within 2, and at
least four fifths of the column is drawn."""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "Particles"))
from particle_render_check import read_png  # noqa: E402

EXPECTED = [
    "dropdown-check: first selection 0 open",
    "dropdown-check: first selection 2 closed",
    "dropdown-check: first selection 2 open",
    "dropdown-check: first selection 2 closed",
    "dropdown-check: second selection 0 open",
]
AREA_LEFT, AREA_WIDTH = 20, 200


def main():
    player, builder, data, work = sys.argv[1:5]
    scene_path = os.path.join(data, "Checks", "DropDown.json")
    bundle = os.path.join(work, "dropdown-check-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    os.makedirs(bundle)
    subprocess.run([builder, bundle, "--scene", scene_path, "--data", data], check=True, capture_output=True)
    # The events file names its picture under build/.
    os.makedirs(os.path.join(work, "build"), exist_ok=True)
    run = subprocess.run([player, "-bundle", bundle, "-frames", "90", "-screen-size", "480x320", "-events",
                          os.path.join(data, "Checks", "dropdown.events")], cwd=work, capture_output=True, text=True,
                         timeout=300)
    log = run.stdout + run.stderr
    lines = [l.strip() for l in log.splitlines() if l.startswith("dropdown-check:")]
    good = run.returncode == 0 and "Exception" not in log
    if lines != EXPECTED:
        print("the drop-downs logged %s, wanted %s" % (lines, EXPECTED), file=sys.stderr)
        good = False

    scene = json.load(open(scene_path))
    clear = next(c["m_BackGroundColor"] for o in scene["gameObjects"] for c in o["components"] if c["class"] == "Camera")
    background = [round(v * 255) for v in clear[:3]]
    width, height, channels, rows = read_png(os.path.join(work, "build", "dropdown-open.png"))
    def pixel(x, y):
        return rows[y][x * channels:x * channels + 3]
    def is_background(x, y):
        return max(abs(pixel(x, y)[i] - background[i]) for i in range(3)) <= 2
    outside = sum(not is_background(x, y) for y in range(height) for x in range(AREA_LEFT + AREA_WIDTH + 10, width))
    # The list starts below the button (about 24 points high) and holds six
    # entries; the skin's margins leave a few rows clear between them.
    drawn = sum(not is_background(x, y) for y in range(50, 200) for x in range(AREA_LEFT + 4, AREA_LEFT + AREA_WIDTH - 4))
    column = (AREA_WIDTH - 8) * 150
    print("dropdown: %d log lines as expected; open list covers %d of %d pixels of its column, %d drawn outside"
          % (len(lines), drawn, column, outside))
    if (width, height) != (480, 320) or outside != 0 or drawn < column * 0.8:
        good = False
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
