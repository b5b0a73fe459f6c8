#!/usr/bin/env python3
"""Plays Data/Checks/LegacyMixing.json headless at 1/64 s a frame with
legacy-mixing.events and checks each screenshot: render-reference accepts the
picture against its render record, and "Mover"'s world matrix in the record
is the pose this script computes from the clip's own keys (flat tangents):
the start pose at tick 8, a pose of clip time 94/64 to 99/64 s at tick 96
(the display link's ticks start two frames after the player's first frame,
so tick 96 is the 98th frame) and
the end pose (x 3, 90 degrees about z, scale 2) at the last tick.

Arguments: player, data builder, Data folder, scene, events file, work
folder, render-reference."""
import json
import math
import os
import subprocess
import sys

TOLERANCE = 1e-5


def clip_keys(data, scene):
    """The position, rotation and scale keys of the Mover's clip."""
    mover = next(g for g in json.load(open(scene))["gameObjects"] if g["name"] == "Mover")
    animation = next(c for c in mover["components"] if c["class"] == "Animation")
    clip = json.load(open(os.path.join(data, animation["m_Animation"]["asset"])))
    return (clip["positionCurves"][0]["keys"], clip["rotationCurves"][0]["keys"], clip["scaleCurves"][0]["keys"])


def evaluate(keys, t):
    """A flat-tangent curve at t, clamped to its keys."""
    if t <= keys[0][0]:
        return list(keys[0][1:])
    for left, right in zip(keys, keys[1:]):
        if t <= right[0]:
            s = (t - left[0]) / (right[0] - left[0])
            h = s * s * (3.0 - 2.0 * s)
            return [a + (b - a) * h for a, b in zip(left[1:], right[1:])]
    return list(keys[-1][1:])


def pose(keys, t):
    """The column-major local-to-world matrix at clip time t."""
    position, rotation, scale = (evaluate(k, t) for k in keys)
    length = math.sqrt(sum(c * c for c in rotation))
    x, y, z, w = (c / length for c in rotation)
    columns = [
        [1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)],
        [2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)],
        [2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)],
    ]
    matrix = []
    for axis in range(3):
        matrix += [c * scale[axis] for c in columns[axis]] + [0.0]
    return matrix + position + [1.0]


def mover_matrix(record):
    nodes = [n for c in record["cameras"] for n in c["nodes"] if n["mesh"] == "quad"]
    if len(nodes) != 1:
        raise ValueError("%d quads drawn, one expected" % len(nodes))
    return nodes[0]["localToWorld"]


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def time_in_band(keys, matrix, first, last):
    """The clip time of the band whose pose is nearest to the matrix."""
    steps = 300
    step = (last - first) / steps
    off = lambda t: distance(pose(keys, t), matrix)
    best = min((first + step * i for i in range(steps + 1)), key=off)
    low, high = max(first, best - step), min(last, best + step)
    for _ in range(60):
        a, b = low + (high - low) / 3, high - (high - low) / 3
        if off(a) < off(b):
            high = b
        else:
            low = a
    return (low + high) / 2


def main():
    player, builder, data, scene, events, work, reference = sys.argv[1:8]
    bundle = os.path.join(work, "legacy-mixing-bundle")
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True, stdout=subprocess.DEVNULL)
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    subprocess.run([player, "-bundle", bundle, "-frames", "200", "-frame-time", "0.015625", "-events", events],
                   check=True, cwd=work, env=environment, stdout=subprocess.DEVNULL)
    keys = clip_keys(data, scene)
    failures = []
    shots = [line.split() for line in open(events) if line.strip() and not line.startswith("#")]
    for tick, _, picture in shots:
        path = os.path.join(work, picture)
        if not os.path.exists(path + ".json"):
            failures.append("no render record %s.json" % picture)
            continue
        check = subprocess.run([reference, "--record", path + ".json", "--image", path], capture_output=True, text=True)
        if check.returncode != 0:
            failures.append("render-reference refused %s: %s" % (picture, check.stderr.strip()))
        matrix = mover_matrix(json.load(open(path + ".json")))
        tick = int(tick)
        if tick == 96:
            t = time_in_band(keys, matrix, 94 / 64, 99 / 64)
            expected = pose(keys, t)
        else:
            expected = pose(keys, 0.0 if tick < 64 else 2.0)
        off = distance(expected, matrix)
        print("tick %d: %s, %.2g from the expected pose%s" % (tick, picture, off,
                                                               " of clip time %.4f" % t if tick == 96 else ""))
        if off > TOLERANCE:
            failures.append("tick %d: Mover's matrix %s is not the pose %s" % (tick, matrix, expected))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
