#!/usr/bin/env python3
"""RenderReference.FacesCross: render-reference's record mode lets off the
pixels along the line where two depth-tested faces cross, as it lets off
those along a projected edge, and compares every other pixel.

    crossing_check.py RENDER_REFERENCE WORK

The record (written here) is an orthographic camera looking at two quads
about one centre: a large one facing it and a smaller one turned 45 degrees
about the vertical, so the two cross along the screen's middle column. The
device smooths that line as it smooths an edge; the check draws the
computed picture (render-reference's own --expected output), smooths the
two columns beside the line as the device does, and render-reference must
accept it. The same change five pixels off the line must be refused, as
must the smaller quad drawn in another colour."""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Game", "RunCheck"))
import run_check  # noqa: E402

NAME = "RenderReference.FacesCross"
WIDTH, HEIGHT = 320, 240
HALF_HEIGHT = 10.0                       # the camera's orthographic size
HALF_WIDTH = HALF_HEIGHT * WIDTH / HEIGHT
NEAR, FAR = 0.1, 100.0
# The faces cross at world x = 0: between screen columns 159 and 160.
LINE_COLUMNS = (WIDTH // 2 - 1, WIDTH // 2)
OFF_LINE_COLUMN = WIDTH // 2 + 5
FLAT, TURNED = [0.2, 0.6, 0.3, 1.0], [0.8, 0.3, 0.5, 1.0]
COS45 = 0.7071067811865476


def column_major(rows):
    return [rows[r][c] for c in range(4) for r in range(4)]


def record(turned_colour):
    # The camera looks down its -z: the world's +z is in front of it.
    world_to_camera = column_major([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, -1, 0], [0, 0, 0, 1]])
    projection = column_major([[1 / HALF_WIDTH, 0, 0, 0], [0, 1 / HALF_HEIGHT, 0, 0],
                               [0, 0, -2 / (FAR - NEAR), -(FAR + NEAR) / (FAR - NEAR)], [0, 0, 0, 1]])
    flat = column_major([[16, 0, 0, 0], [0, 16, 0, 0], [0, 0, 1, 50], [0, 0, 0, 1]])
    s = 10.0
    turned = column_major([[s * COS45, 0, COS45, 0], [0, s, 0, 0], [-s * COS45, 0, COS45, 50], [0, 0, 0, 1]])
    nodes = [{"mesh": "quad", "localToWorld": flat, "color": FLAT},
             {"mesh": "quad", "localToWorld": turned, "color": turned_colour}]
    return {"colorSpace": "gamma", "cameras": [{
        "depth": 0, "pixelRect": [0, 0, WIDTH, HEIGHT], "clearFlags": 2, "backgroundColor": [0, 0, 0, 1],
        "worldToCamera": world_to_camera, "projection": projection, "nodes": nodes}]}


def mixed(rows, x, y, channels):
    """The pixel set to the even mix of the two faces' colours."""
    mix = [round((a + b) * 0.5 * 255) for a, b in zip(FLAT[:3], TURNED[:3])]
    rows[y][x * channels:x * channels + 3] = bytes(mix)


def main(reference, work):
    os.makedirs(work, exist_ok=True)
    record_path = os.path.join(work, "faces-cross.json")
    json.dump(record(TURNED), open(record_path, "w"))
    blank = os.path.join(work, "faces-cross-blank.png")
    run_check.write_png(blank, WIDTH, HEIGHT, 3, [bytearray(WIDTH * 3) for _ in range(HEIGHT)])
    computed = os.path.join(work, "faces-cross-computed.png")
    subprocess.run([reference, "--record", record_path, "--image", blank, "--expected", computed],
                   capture_output=True, text=True)
    width, height, channels, rows = run_check.read_png(computed)
    # The turned quad spans 10 units up and down: the rows well inside it.
    middle = range(HEIGHT // 2 - 40, HEIGHT // 2 + 40)

    cases = []
    smoothed = [bytearray(r) for r in rows]
    for y in middle:
        for x in LINE_COLUMNS:
            mixed(smoothed, x, y, channels)
    cases.append(("the line where the faces cross smoothed", smoothed, record_path, 0))
    off_line = [bytearray(r) for r in rows]
    for y in middle:
        mixed(off_line, OFF_LINE_COLUMN, y, channels)
    cases.append(("the same change five pixels off the line", off_line, record_path, 1))
    recoloured_path = os.path.join(work, "faces-cross-recoloured.json")
    json.dump(record([0.3, 0.3, 0.9, 1.0]), open(recoloured_path, "w"))
    cases.append(("the turned quad recorded in another colour", rows, recoloured_path, 1))

    if run_check.judge_cases(NAME, reference, work, "faces-cross", (width, height, channels), cases):
        return 1
    print("%s: the smoothed crossing line accepted, a change off it and a wrong colour refused" % NAME)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
