#!/usr/bin/env python3
"""Checks the final blit: the presented image must be the rendered frame
scaled up with bilinear filtering.

    blit_check.py RENDERED.png PRESENTED.png
    blit_check.py --play PLAYER DATA_BUILDER DATA WORK_FOLDER

The second form (ctest's iOS.FinalBlit) builds the player data of DATA's
quads check (Checks/Quads.json, edges of three colours to scale) into WORK_FOLDER, plays 10 frames headless at 640x480
rendering 320x240 and checks the screenshot against the presented image.

The rendered frame (a -screenshot of a -rendering-size run) is scaled to the
presented image's size here, sampling at texel centres as the GPU does, and
every pixel away from the image's 1-pixel border must match within 2 per
channel. Standard library only; reads 8-bit RGB and RGBA PNGs."""

import os
import shutil
import subprocess
import sys

TOLERANCE = 2


# One PNG reader serves every picture check: the particles check holds it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Particles"))
from particle_render_check import read_png as read_png_channels  # noqa: E402


def read_png(path):
    """(width, height, rows of (r, g, b) tuples, top row first)."""
    width, height, channels, rows = read_png_channels(path)
    return width, height, [[tuple(line[x * channels:x * channels + 3]) for x in range(width)] for line in rows]


def bilinear(rows, width, height, u, v):
    """The colour at texel coordinates (u, v), texel centres at whole numbers
    plus 0.5, clamped to the edge."""
    x, y = u - 0.5, v - 0.5
    x0, y0 = int(x // 1), int(y // 1)
    fx, fy = x - x0, y - y0

    def texel(tx, ty):
        return rows[min(max(ty, 0), height - 1)][min(max(tx, 0), width - 1)]

    a, b, c, d = texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1)
    return tuple((a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy for i in range(3))


def check(rendered_path, presented_path):
    sw, sh, source = read_png(rendered_path)
    pw, ph, presented = read_png(presented_path)
    if len({pixel for row in source for pixel in row}) < 2:
        print(f"{rendered_path} is one colour: nothing shows the scaling", file=sys.stderr)
        return False
    if (pw, ph) == (sw, sh):
        print(f"{presented_path} is not scaled: both are {pw}x{ph}", file=sys.stderr)
        return False
    scale_x, scale_y = sw / pw, sh / ph
    worst, misses = 0, 0
    for y in range(1, ph - 1):
        for x in range(1, pw - 1):
            expected = bilinear(source, sw, sh, (x + 0.5) * scale_x, (y + 0.5) * scale_y)
            difference = max(abs(presented[y][x][i] - expected[i]) for i in range(3))
            worst = max(worst, difference)
            if difference > TOLERANCE:
                misses += 1
    print(f"{rendered_path} {sw}x{sh} scaled to {presented_path} {pw}x{ph}: "
          f"largest difference {worst:.1f}, {misses} pixels beyond {TOLERANCE}")
    return misses == 0


def play(player, builder, data, work):
    """Builds the data, plays a -rendering-size run and checks its pictures."""
    bundle = os.path.join(work, "blit-check-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    os.makedirs(bundle)
    subprocess.run([builder, bundle, "--scene", os.path.join(data, "Checks", "Quads.json"), "--data", data],
                   check=True, capture_output=True)
    rendered = os.path.join(work, "blit-rendered.png")
    presented = os.path.join(work, "blit-presented.png")
    for path in (rendered, presented):
        if os.path.exists(path):
            os.remove(path)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run = subprocess.run([player, "-bundle", bundle, "-frames", "10", "-screen-size", "640x480",
                          "-rendering-size", "320x240", "-screenshot", rendered, "-present-image", presented],
                         cwd=work, env=env, capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        sys.stderr.write(run.stdout + run.stderr)
        print(f"the player exited with {run.returncode}", file=sys.stderr)
        return False
    return check(rendered, presented)


def main(arguments):
    if len(arguments) == 5 and arguments[0] == "--play":
        return 0 if play(*arguments[1:]) else 1
    if len(arguments) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0 if check(arguments[0], arguments[1]) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
