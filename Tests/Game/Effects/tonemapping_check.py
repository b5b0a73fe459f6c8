#!/usr/bin/env python3
"""Effects.TonemappingCheck: plays Data/Checks/Tonemapping.json through the
run checks' harness (tonemapping.events takes its screenshot) and checks the
picture without engine code.

    tonemapping_check.py PLAYER BUILDER DATA_FOLDER SCENE.json EVENTS WORK

The expected picture is computed here from the scene's own values: the
orthographic camera's clear colour and its axis-aligned unlit quads, as the
glow check draws them (each stored as an 8-bit target keeps it), then the
tonemapper's fixed operator of the scene's mode applied in double precision
to every pixel, E the exposure (halved for mode 4), with the formulas its
shader states:
    0 exponential   1 - 2^(-E c)
    2 Reinhard      E c / (1 + E c)
    3 filmic        x (6.2 x + 0.5) / (x (6.2 x + 1.7) + 0.06), x = max(E c - 0.004, 0)
    4 luminance     E c / (1 + E L(c)), L = (0.2125, 0.7154, 0.0721)
Pixels more than 1.5 pixels from a quad's edge must lie within 2 of it. The
check also refuses a picture that the mapping does not change: the picture
without it must differ.
Exits 0 when accepted, 1 when not, 2 on bad input.
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "RunCheck"))
import bloom_check  # noqa: E402
import run_check  # noqa: E402

TOLERANCE = 2
EDGE_MARGIN = 1.5
PICTURE = "tonemapping.png"
FRAMES = 5
LUMINANCE = (0.2125, 0.7154, 0.0721)


def mapped(colour, mode, exposure):
    e = max(exposure, 0.001)
    if mode == 0:
        return [1.0 - math.pow(2.0, -e * c) for c in colour]
    if mode == 2:
        return [e * c / (1.0 + e * c) for c in colour]
    if mode == 3:
        out = []
        for c in colour:
            x = max(e * c - 0.004, 0.0)
            out.append(x * (6.2 * x + 0.5) / (x * (6.2 * x + 1.7) + 0.06))
        return out
    if mode == 4:
        e *= 0.5
        lum = sum(w * c for w, c in zip(LUMINANCE, colour))
        return [e * c / (1.0 + e * lum) for c in colour]
    raise SystemExit("tonemapping_check: mode %d is not a fixed operator" % mode)


def edges(scene, width, height):
    """The pixel x and y positions of every quad edge."""
    camera = bloom_check.component(bloom_check.find(scene["gameObjects"], "Main Camera"), "Camera")
    per_unit = height / (2.0 * camera["orthographic size"])
    xs, ys = [], []
    for game_object in scene["gameObjects"]:
        if not any(c["class"] == "MeshRenderer" for c in game_object["components"]):
            continue
        transform = bloom_check.component(game_object, "Transform")
        position, scale = transform["m_LocalPosition"], transform["m_LocalScale"]
        xs += [width / 2.0 + (position[0] + s * scale[0] / 2.0) * per_unit for s in (-1, 1)]
        ys += [height / 2.0 - (position[1] + s * scale[1] / 2.0) * per_unit for s in (-1, 1)]
    return xs, ys


def check(scene_path, data, shot):
    scene = json.load(open(scene_path))
    width, height, channels, rows = run_check.read_png(shot)
    fields = bloom_check.script(bloom_check.find(scene["gameObjects"], "Main Camera"), "TonemappingEffect")
    frame = bloom_check.draw_scene(scene, data, width, height)
    xs, ys = edges(scene, width, height)
    wrong = unchanged = checked = 0
    for y in range(height):
        if any(abs(y + 0.5 - e) <= EDGE_MARGIN for e in ys):
            continue
        for x in range(width):
            if any(abs(x + 0.5 - e) <= EDGE_MARGIN for e in xs):
                continue
            checked += 1
            source = frame.rows[y][x]
            want = [round(max(0.0, min(1.0, v)) * 255.0) for v in mapped(source, fields["toneMode"], fields["exposure"])]
            got = rows[y][x * channels:x * channels + 3]
            if any(abs(g - w) > TOLERANCE for g, w in zip(got, want)):
                wrong += 1
            if all(abs(g - round(s * 255.0)) <= TOLERANCE for g, s in zip(got, source)):
                unchanged += 1
    if wrong:
        print("Effects.TonemappingCheck: %d of %d pixels differ from the computed mapping" % (wrong, checked))
        return 1
    if unchanged == checked:
        print("Effects.TonemappingCheck: the picture is the unmapped scene")
        return 1
    print("Effects.TonemappingCheck: %d pixels match the computed mapping" % checked)
    return 0


def main(argv):
    if len(argv) != 7:
        print(__doc__)
        return 2
    player, builder, data, scene, events, work = argv[1:7]
    os.makedirs(work, exist_ok=True)
    bundle = os.path.join(work, "tonemapping-bundle")
    shot = os.path.join(work, PICTURE)
    if os.path.exists(shot):
        os.remove(shot)
    log, wrong = run_check.play(player, builder, data, scene, events, work, bundle, frames=FRAMES)
    if wrong is not None or not os.path.exists(shot):
        sys.stderr.write(log)
        print("Effects.TonemappingCheck: %s" % (wrong or "no picture was written"))
        return 1
    return check(scene, data, shot)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
