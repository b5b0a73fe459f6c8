#!/usr/bin/env python3
"""Checks the player's picture of Data/Checks/Debug.json without engine code.

    billboard_check.py SCENE.json DATA_FOLDER SHOT.png

The scene's "Billboard" object holds its one quad face turned away from the
camera (half a turn about y); only the billboard's turn to the camera shows
it. Expected: the face's square (its scale in the orthographic camera's
pixels, centred) in the face material's colour, everything else the clear
colour, each pixel farther than 1.5 px from the square's edge within 3.
Exits 0 when accepted, 1 when not, 2 on bad input.
"""
import json
import os
import sys

TOLERANCE = 3
EDGE = 1.5

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "Particles"))
from particle_render_check import read_png  # noqa: E402


def byte(value):
    return int(round(max(0.0, min(1.0, value)) * 255))


def find(objects, name):
    for game_object in objects:
        if game_object["name"] == name:
            return game_object
    raise SystemExit("the scene has no %s" % name)


def component(game_object, cls):
    return next(c for c in game_object["components"] if c["class"] == cls)


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    scene = json.load(open(argv[1]))
    data = argv[2]
    width, height, channels, rows = read_png(argv[3])
    camera = component(find(scene["gameObjects"], "Main Camera"), "Camera")
    clear = tuple(byte(v) for v in camera["m_BackGroundColor"][:3])
    face = find(scene["gameObjects"], "Billboard")["children"][0]
    scale = component(face, "Transform")["m_LocalScale"]
    material = component(face, "MeshRenderer")["m_Materials"][0]["asset"]
    colour = tuple(byte(v) for v in json.load(open(os.path.join(data, material)))["colors"]["_Color"][:3])
    pixels_per_unit = height / (2.0 * camera["orthographic size"])
    half_w, half_h = scale[0] * pixels_per_unit / 2.0, scale[1] * pixels_per_unit / 2.0
    cx, cy = width / 2.0, height / 2.0
    wrong = 0
    for y in range(height):
        row = rows[y]
        for x in range(width):
            dx, dy = abs(x + 0.5 - cx), abs(y + 0.5 - cy)
            inside = dx < half_w - EDGE and dy < half_h - EDGE
            outside = dx > half_w + EDGE or dy > half_h + EDGE
            if not inside and not outside:
                continue
            want = colour if inside else clear
            got = tuple(row[x * channels:x * channels + 3])
            if any(abs(g - w) > TOLERANCE for g, w in zip(got, want)):
                wrong += 1
    if wrong:
        print("billboard_check: %d pixels differ from the face turned to the camera" % wrong)
        return 1
    print("billboard_check: the billboard's face shows")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
