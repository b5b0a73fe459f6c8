#!/usr/bin/env python3
"""RenderReference.TexturedRecord: render-reference's record mode draws a
node the record gives a texture: at each pixel the texel its face's texture
coordinate falls in, times the node's colour.

    texture_check.py RENDER_REFERENCE WORK

The record (written here) is an orthographic camera looking at one quad
carrying a 4 x 4 texture of sixteen colours, tiled twice across and offset
by a quarter. The picture is computed here, pixel by pixel: the quad's
texture coordinate at the pixel's centre, tiled and offset, picks the texel
(rows from the bottom up, repeating), times the colour. render-reference
must accept it, and refuse it once one texel's square is drawn in a
neighbour's colour, or once the record's texture is turned upside down."""

import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Game", "RunCheck"))
import run_check  # noqa: E402

NAME = "RenderReference.TexturedRecord"
WIDTH, HEIGHT = 320, 240
HALF_HEIGHT = 10.0
HALF_WIDTH = HALF_HEIGHT * WIDTH / HEIGHT
NEAR, FAR = 0.1, 100.0
SIZE = 18.0                              # the quad's side in units
TEXELS = 4
COLOUR = [1.0, 0.8, 0.6, 1.0]
SCALE_OFFSET = [2.0, 1.0, 0.25, 0.0]
BACKGROUND = [0.0, 0.0, 0.0, 1.0]


def texel_colour(i):
    return [(37 * i + 20) % 256, (91 * i + 50) % 256, (53 * i + 140) % 256]


TEXTURE = [texel_colour(i) for i in range(TEXELS * TEXELS)]   # bottom row first


def column_major(rows):
    return [rows[r][c] for c in range(4) for r in range(4)]


def record(texels):
    world_to_camera = column_major([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, -1, 0], [0, 0, 0, 1]])
    projection = column_major([[1 / HALF_WIDTH, 0, 0, 0], [0, 1 / HALF_HEIGHT, 0, 0],
                               [0, 0, -2 / (FAR - NEAR), -(FAR + NEAR) / (FAR - NEAR)], [0, 0, 0, 1]])
    quad = column_major([[SIZE, 0, 0, 0], [0, SIZE, 0, 0], [0, 0, 1, 50], [0, 0, 0, 1]])
    node = {"mesh": "quad", "localToWorld": quad, "color": COLOUR, "queue": 2000, "blend": False,
            "texture": {"size": [TEXELS, TEXELS], "wrap": 0, "texels": [c for t in texels for c in t],
                        "scaleOffset": SCALE_OFFSET}}
    return {"colorSpace": "gamma", "cameras": [{
        "depth": 0, "pixelRect": [0, 0, WIDTH, HEIGHT], "clearFlags": 2, "backgroundColor": BACKGROUND,
        "worldToCamera": world_to_camera, "projection": projection, "nodes": [node]}]}


def texel_index(wx, wy):
    u = (wx / SIZE + 0.5) * SCALE_OFFSET[0] + SCALE_OFFSET[2]
    v = (wy / SIZE + 0.5) * SCALE_OFFSET[1] + SCALE_OFFSET[3]
    return (math.floor(v * TEXELS) % TEXELS) * TEXELS + math.floor(u * TEXELS) % TEXELS


def picture(changed_texel=None):
    rows = []
    for top in range(HEIGHT):
        y = HEIGHT - 1 - top
        row = bytearray()
        for x in range(WIDTH):
            wx = ((x + 0.5) / WIDTH * 2 - 1) * HALF_WIDTH
            wy = ((y + 0.5) / HEIGHT * 2 - 1) * HALF_HEIGHT
            if abs(wx) < SIZE / 2 and abs(wy) < SIZE / 2:
                i = texel_index(wx, wy)
                texel = TEXTURE[(i + 1) % len(TEXTURE)] if i == changed_texel else TEXTURE[i]
                row += bytes(round(c * k) for c, k in zip(texel, COLOUR[:3]))
            else:
                row += bytes(round(c * 255) for c in BACKGROUND[:3])
        rows.append(row)
    return rows


def main(reference, work):
    os.makedirs(work, exist_ok=True)
    right = os.path.join(work, "textured-record.json")
    json.dump(record(TEXTURE), open(right, "w"))
    flipped = os.path.join(work, "textured-record-flipped.json")
    upside_down = [TEXTURE[(TEXELS - 1 - i // TEXELS) * TEXELS + i % TEXELS] for i in range(len(TEXTURE))]
    json.dump(record(upside_down), open(flipped, "w"))
    cases = [("the picture computed here", picture(), right, 0),
             ("one texel in its neighbour's colour", picture(changed_texel=5), right, 1),
             ("the record's texture upside down", picture(), flipped, 1)]
    if run_check.judge_cases(NAME, reference, work, "textured-record", (WIDTH, HEIGHT, 3), cases):
        return 1
    print("%s: the textured quad accepted, a wrong texel and a turned texture refused" % NAME)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
