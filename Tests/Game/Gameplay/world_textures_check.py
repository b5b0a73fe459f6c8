#!/usr/bin/env python3
"""Gameplay.WorldMaterialsTakeTheTableTextures: the run object's
environment texture table, its pictures and the world materials' texture
property, as the content gives them, reach the world's shared materials
through the player, and the run's pictures are still compared pixel by
pixel.

    world_textures_check.py PLAYER BUILDER DATA SCENE WORK RENDER_REFERENCE

SCENE is the run check scene; a tap starts the run, which puts the normal
mode's textures on the world's shared materials. The probe's "run-textures"
line gives each one's main texture: the table's normal texture of the
material's kind. The picture at tick 100 is accepted by render-reference
against its render record, in which the run camera's ground slabs are cubes
of the ground colour carrying the texels of the ground material's normal
texture, compared, not skipped: the world's pieces wear the materials the
run set the textures on."""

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

NAME = "Gameplay.WorldMaterialsTakeTheTableTextures"
FRAMES, PICTURE_TICK, PICTURE = 110, 100, "world-textures.png"
# The texture kind of each of the world's shared materials, in the shared
# material swapper's order (ground, high, low).
MATERIAL_KINDS = [2, 1, 3]
LINE = re.compile(r"run-textures: frame (\d+) mode (\d) (.*)")


def fail(message, log=""):
    sys.stderr.write("%s: %s\n" % (NAME, message))
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-textures" in l or "xception" in l))
    return 1


def scene_parts(scene, data):
    """The normal texture names by kind in the run object's table, and the
    ground material's colour."""
    objects = json.load(open(scene))["gameObjects"]
    tables = [c["fields"] for o in objects for c in o["components"] if c.get("script") == "EnvironmentTextureTable"]
    if len(tables) != 1:
        raise SystemExit("%s: %d texture tables in %s" % (NAME, len(tables), scene))
    swappers = [c["fields"] for o in objects for c in o["components"] if c.get("script") == "SharedMaterialSwapper"]
    ground = json.load(open(os.path.join(data, swappers[0]["sourceMaterials"][0]["asset"])))
    stem = lambda entry: os.path.splitext(os.path.basename(entry["asset"]))[0]
    return ([stem(e) for e in tables[0]["normalTextures"]], ground["colors"]["_Color"],
            tables[0]["normalTextures"][MATERIAL_KINDS[0]]["asset"])


def texel_colours(data, asset):
    width, height, channels, rows = run_check.read_png(os.path.join(data, asset))
    return {tuple(rows[y][x * channels:x * channels + 3]) for y in range(height) for x in range(width)}


def main(player, builder, data, scene, work, reference):
    bundle = os.path.join(work, "world-textures-bundle")
    home = os.path.join(work, "world-textures-home")
    shutil.rmtree(bundle, ignore_errors=True)
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True, capture_output=True)
    status, log = keys.play(player, bundle, home, work, FRAMES,
                            keys.START + "%d screenshot %s\n" % (PICTURE_TICK, PICTURE))
    if status != 0 or "Exception" in log:
        return fail("the launch exited with %d or raised" % status, log)
    names, ground_colour, ground_texture = scene_parts(scene, data)
    lines = LINE.findall(log)
    if len(lines) != 1 or lines[0][1] != "0":
        return fail("%d reports of the world's textures, one at the start in mode 0 expected" % len(lines), log)
    shown = lines[0][2].split()
    expected = [names[k] for k in MATERIAL_KINDS]
    print("the world's materials at the start: %s" % " ".join(shown))
    if shown[:len(expected)] != expected:
        return fail("the materials hold %s, not %s" % (shown, expected), log)
    picture = os.path.join(work, PICTURE)
    check = subprocess.run([reference, "--record", picture + ".json", "--image", picture], capture_output=True, text=True)
    print(check.stdout.strip())
    if check.returncode != 0:
        return fail("render-reference refused %s: %s" % (PICTURE, check.stderr.strip()))
    run_camera = [c for c in json.load(open(picture + ".json"))["cameras"] if c["depth"] == 0][0]
    texels = texel_colours(data, ground_texture)
    slabs = [n for n in run_camera["nodes"] if n["mesh"] == "cube" and "texture" in n and
             all(abs(a - b) < 1e-4 for a, b in zip(n["color"], ground_colour)) and
             {tuple(n["texture"]["texels"][i:i + 3]) for i in range(0, len(n["texture"]["texels"]), 3)} == texels]
    print("%d ground slabs drawn with %s's texels" % (len(slabs), ground_texture))
    if not slabs:
        return fail("the run camera's record holds no ground slab with the ground texture's texels to compare")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
