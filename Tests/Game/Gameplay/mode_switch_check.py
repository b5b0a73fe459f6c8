#!/usr/bin/env python3
"""Gameplay.NKeySwitchesTheWorldMode: the debug key N starts the world
mode switch through the player, and once the HUD has faded up the world is
rebuilt in the alternative mode with the alternative textures.

    mode_switch_check.py PLAYER BUILDER DATA SCENE WORK RENDER_REFERENCE

SCENE is Data/Checks/ModeSwitch.json: the run check scene with the keyboard
input switched on by its probe and a floor under the camera's grid
follower, the run controller's ground renderer, drawn unlit with its main
texture. A tap starts the run; N is pressed at tick 210, after the intro.
The probe's "run-textures" lines must give the normal mode at the start and
the alternative mode once, after N and not before (nothing else in the run
starts a switch), with the environment table's alternative textures of the
world materials' kinds. The picture at tick 200 must show the floor in the
normal ground texture's shades and none of the alternative's; the one at
tick 420, once the HUD's fade has cleared again, the reverse. The world's
pieces must switch with it: in each picture their slabs, drawn by the
world's shader from the swapper's copies, cover a share of the screen in
the shades of the mode's textures of the world materials' kinds and none of
the other mode's, and render-reference accepts the picture against its
render record, whose textured cubes carry that mode's texels only. Without
N the run stays in the normal mode to its end."""

import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "RunCheck"))
import keys_snapshot_check as keys  # noqa: E402
import run_check  # noqa: E402

NAME = "Gameplay.NKeySwitchesTheWorldMode"
N_KEY = 110
N_TICK, BEFORE_TICK, AFTER_TICK, FRAMES = 210, 200, 420, 430
BEFORE, AFTER = "mode-before.png", "mode-after.png"
# The world's shared materials' texture kinds (ground, high, low) and the
# ground renderer's.
MATERIAL_KINDS = [2, 1, 3]
GROUND_KIND = 7
LINE = re.compile(r"run-textures: frame (\d+) mode (\d) (.*)")
# A floor pixel lies on the line between the texture's two shades (its
# filtering blends them), within this much per channel.
TOLERANCE = 6
# Of the picture's pixels, at least this share must show the floor, and at
# least this share the world's pieces.
FLOOR_SHARE = 0.1
PIECES_SHARE = 0.1


def fail(message, log=""):
    sys.stderr.write("%s: %s\n" % (NAME, message))
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-textures" in l or "xception" in l))
    return 1


def table(scene):
    objects = json.load(open(scene))["gameObjects"]
    tables = [c["fields"] for o in objects for c in o["components"] if c.get("script") == "EnvironmentTextureTable"]
    if len(tables) != 1:
        raise SystemExit("%s: %d texture tables in %s" % (NAME, len(tables), scene))
    return tables[0]


def shades(data, entry):
    """The two shades of a checker texture of the table."""
    width, height, channels, rows = run_check.read_png(os.path.join(data, entry["asset"]))
    found = sorted({tuple(rows[y][x * channels:x * channels + 3]) for y in range(height) for x in range(width)})
    if len(found) != 2:
        raise SystemExit("%s: %s holds %d colours, not a checker's two" % (NAME, entry["asset"], len(found)))
    return found


def on_blend(pixel, pair):
    a, b = pair
    span = [bc - ac for ac, bc in zip(a, b)]
    length = sum(s * s for s in span)
    t = max(0.0, min(1.0, sum((p - ac) * s for p, ac, s in zip(pixel, a, span)) / length))
    return all(abs(p - (ac + t * s)) <= TOLERANCE for p, ac, s in zip(pixel, a, span))


def shade_counts(path, normal, alt):
    """The picture's pixels on the blend of any of the normal pairs, and of
    any of the alternative pairs."""
    width, height, channels, rows = run_check.read_png(path)
    counts = [0, 0]
    for y in range(height):
        for x in range(width):
            pixel = rows[y][x * channels:x * channels + 3]
            counts[0] += any(on_blend(pixel, pair) for pair in normal)
            counts[1] += any(on_blend(pixel, pair) for pair in alt)
    return counts, width * height


def recorded_texels(record):
    """The set of texel colours the run camera's textured cubes carry."""
    run_camera = [c for c in json.load(open(record))["cameras"] if c["depth"] == 0][0]
    found = set()
    for node in run_camera["nodes"]:
        if node["mesh"] == "cube" and "texture" in node:
            t = node["texture"]["texels"]
            found |= {tuple(t[i:i + 3]) for i in range(0, len(t), 3)}
    return found


def stem(entry):
    return os.path.splitext(os.path.basename(entry["asset"]))[0]


def main(player, builder, data, scene, work, reference):
    bundle = os.path.join(work, "mode-switch-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True, capture_output=True)
    textures = table(scene)
    normal, alt = shades(data, textures["normalTextures"][GROUND_KIND]), shades(data, textures["altTextures"][GROUND_KIND])
    pieces = [[shades(data, textures[key][k]) for k in MATERIAL_KINDS] for key in ("normalTextures", "altTextures")]
    pictures = "%d screenshot %s\n%d screenshot %s\n" % (BEFORE_TICK, BEFORE, AFTER_TICK, AFTER)

    status, log = keys.play(player, bundle, os.path.join(work, "mode-switch-plain-home"), work, FRAMES,
                            keys.START + pictures)
    if status != 0 or "Exception" in log:
        return fail("the launch without N exited with %d or raised" % status, log)
    modes = [m[1] for m in LINE.findall(log)]
    if modes != ["0"]:
        return fail("without N the world's modes were %s, the normal mode alone expected" % modes, log)

    status, log = keys.play(player, bundle, os.path.join(work, "mode-switch-home"), work, FRAMES,
                            keys.START + keys.press(N_TICK, N_KEY) + pictures)
    if status != 0 or "Exception" in log:
        return fail("the launch with N exited with %d or raised" % status, log)
    lines = [(int(f), m, names.split()) for f, m, names in LINE.findall(log)]
    if [m for _, m, _ in lines] != ["0", "1"] or not N_TICK < lines[1][0] < AFTER_TICK:
        return fail("the world's modes were %s, the normal mode and then, after N, the alternative expected" %
                    [(f, m) for f, m, _ in lines], log)
    for (frame, mode, names), key in zip(lines, ("normalTextures", "altTextures")):
        expected = [stem(textures[key][k]) for k in MATERIAL_KINDS]
        if names[:len(expected)] != expected:
            return fail("in mode %s the world's materials hold %s, not %s" % (mode, names, expected), log)
    print("N at tick %d: the alternative mode from frame %d, the materials holding %s" % (
        N_TICK, lines[1][0], " ".join(lines[1][2])))

    for picture, shown in ((BEFORE, 0), (AFTER, 1)):
        path = os.path.join(work, picture)
        mode = ("normal", "alternative")[shown]
        counts, total = shade_counts(path, [normal], [alt])
        print("%s: %d pixels of the normal ground's shades, %d of the alternative's, of %d" % (
            picture, counts[0], counts[1], total))
        if counts[shown] < FLOOR_SHARE * total or counts[1 - shown] > 0.01 * total:
            return fail("%s does not show the %s ground alone" % (picture, mode), log)
        counts, total = shade_counts(path, pieces[0], pieces[1])
        print("%s: %d pixels of the normal pieces' shades, %d of the alternative's, of %d" % (
            picture, counts[0], counts[1], total))
        if counts[shown] < PIECES_SHARE * total or counts[1 - shown] > 0.01 * total:
            return fail("%s does not show the world's pieces in the %s textures alone" % (picture, mode), log)
        check = subprocess.run([reference, "--record", path + ".json", "--image", path], capture_output=True, text=True)
        print(check.stdout.strip())
        if check.returncode != 0:
            return fail("render-reference refused %s: %s" % (picture, check.stderr.strip()), log)
        texels = recorded_texels(path + ".json")
        wanted = {shade for pair in pieces[shown] for shade in pair}
        unwanted = {shade for pair in pieces[1 - shown] for shade in pair}
        if not texels & wanted or texels & unwanted:
            return fail("the record of %s holds the texels %s, not the %s pieces' textures" % (
                picture, sorted(texels), mode), log)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
