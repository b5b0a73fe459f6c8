#!/usr/bin/env python3
"""Checks what the splash texture shows on three devices, without engine code.

    splash_check.py PLAYER DATA_BUILDER DATA WORK_FOLDER

Builds Data/Checks/SplashTexture.json (a full-screen GUITexture whose
SplashTexture component picks one of five flat-colour textures by the device
generation), plays 2 frames headless at 320x480 for each device model below
and reads the picture. The expected colour is worked out here: the model's
generation (the shell's table), the component's generation table, the
fallback for a generation without a row or a row whose field the scene
leaves empty, and the chosen texture's own pixels read from its PNG (the GUI
texture shader doubles the default half-grey tint, so the texture shows as
it is). Every pixel must be that colour within 2 per channel.

The picture of the first device is kept as WORK_FOLDER/splash-texture.png."""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "Particles"))
from particle_render_check import read_png  # noqa: E402

TOLERANCE = 2
SIZE = (320, 480)

# Model -> generation, as the shell derives it from the hardware identifier.
DEVICES = [("iPhone5,2", 13), ("iPad6,7", 27), ("iPad2,1", 10), ("iPhone4,1", 11)]


def field_for(generation):
    """The component's table: the field a generation picks, or None."""
    rows = [((7, 10), "splashTexture4"), ((8, 9, 11), "splashTexture2"), ((12, 15, 16), "splashTexture5"),
            ((13, 14), "splashTexture3"), (tuple(range(1, 7)), "splashTexture1")]
    for generations, field in rows:
        if generation in generations:
            return field
    return None


def expected_colour(scene, data, generation):
    fields = next(c["fields"] for o in scene["gameObjects"] for c in o["components"]
                  if c.get("script") == "SplashTexture")
    field = field_for(generation)
    chosen = fields.get(field) if field else None
    asset = (chosen or fields["fallbackTexture"])["asset"]
    width, height, channels, rows = read_png(os.path.join(data, asset))
    colours = {tuple(row[x * channels:x * channels + 3]) for row in rows for x in range(width)}
    if len(colours) != 1:
        raise SystemExit(f"{asset} is not one flat colour")
    return colours.pop(), asset


def main():
    player, builder, data, work = sys.argv[1:5]
    scene_path = os.path.join(data, "Checks", "SplashTexture.json")
    scene = json.load(open(scene_path))
    bundle = os.path.join(work, "splash-check-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    os.makedirs(bundle)
    subprocess.run([builder, bundle, "--scene", scene_path, "--data", data], check=True, capture_output=True)
    good = True
    for index, (model, generation) in enumerate(DEVICES):
        picture = os.path.join(work, "splash-texture.png" if index == 0 else f"splash-texture-{model}.png")
        environment = dict(os.environ, KEMRA_DEVICE_MODEL=model)
        run = subprocess.run([player, "-bundle", bundle, "-frames", "2", "-screen-size", f"{SIZE[0]}x{SIZE[1]}",
                              "-screenshot", picture], env=environment, capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            print(run.stdout[-2000:], run.stderr[-2000:], file=sys.stderr)
            raise SystemExit(f"the player failed for {model}")
        colour, asset = expected_colour(scene, data, generation)
        width, height, channels, rows = read_png(picture)
        misses = 0
        worst = 0
        for row in rows:
            for x in range(width):
                difference = max(abs(row[x * channels + i] - colour[i]) for i in range(3))
                worst = max(worst, difference)
                misses += difference > TOLERANCE
        sized = (width, height) == SIZE
        print(f"{model} (generation {generation}) shows {asset} {colour}: {width}x{height}, "
              f"largest difference {worst}, {misses} pixels beyond {TOLERANCE}")
        good = good and sized and misses == 0
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
