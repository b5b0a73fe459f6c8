#!/usr/bin/env python3
"""Plays Data/Checks/animator-humanoid.json headless at 1/64 s a frame with
animator-humanoid.events: render-reference must accept every screenshot
against its render record, and the humanoid's cubes must stand where its
descriptions alone put them:
- at refresh 96 the left foot relative to the hips is the leg's chain with
  the upper leg turned by its muscle: each muscle m of a bone turns it about
  its axis by m times the limit on that side (degrees in the avatar), signed;
  the other muscles are 0;
- from refresh 80 to 112 the hips travel what the clip's "RootT.z" curve
  travels in that time (the body's root motion, applied to the Walker).
Both are read off the records' cube matrices, found by their materials'
colours (the hips' cube and the left foot's cube).

Arguments: player, data builder, Data folder, scene, events file, work
folder, render-reference."""
import json
import math
import os
import subprocess
import sys

TOLERANCE = 2e-3
FRAME = 1.0 / 64.0
# The player's first two frames step 0.02 s before the display link's ticks
# start; neither check depends on it (the muscle is held from 1 s on and the
# root travels at one speed), it only names the times printed.
START = 0.04
AVATAR = "Animations/Walker.avatar.json"
CLIP = "Animations/WalkerStride.anim.json"
# The muscles of each left-leg bone by axis (x, y, z).
LEG_MUSCLES = {
    "LeftUpperLeg": ("Left Upper Leg Twist In-Out", "Left Upper Leg In-Out", "Left Upper Leg Front-Back"),
    "LeftLowerLeg": ("Left Lower Leg Twist In-Out", None, "Left Lower Leg Stretch"),
    "LeftFoot": ("Left Foot Twist In-Out", None, "Left Foot Up-Down"),
}


def curve_value(keys, t):
    """A cubic Hermite curve of [time, value(, in, out)] keys at t, held outside."""
    if t <= keys[0][0]:
        return keys[0][1]
    for a, b in zip(keys, keys[1:]):
        if a[0] <= t <= b[0]:
            dt = b[0] - a[0]
            s = (t - a[0]) / dt
            out0 = a[3] if len(a) > 3 else 0.0
            in1 = b[2] if len(b) > 3 else 0.0
            h00, h10, h01, h11 = 2 * s**3 - 3 * s**2 + 1, s**3 - 2 * s**2 + s, -2 * s**3 + 3 * s**2, s**3 - s**2
            return h00 * a[1] + h10 * dt * out0 + h01 * b[1] + h11 * dt * in1
    return keys[-1][1]


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def rotate(q, v):
    x, y, z, _ = quat_mul(quat_mul(q, (v[0], v[1], v[2], 0.0)), (-q[0], -q[1], -q[2], q[3]))
    return (x, y, z)


def muscle_rotation(node, muscles, curves, t):
    """The bone's rotation: per axis the muscle's share of its limit, as the half-angle tangents of one joint."""
    u = []
    for axis, name in enumerate(muscles):
        m = curve_value(curves[name], t) if name in curves else 0.0
        limits = node.get("limits", {"min": [0, 0, 0], "max": [0, 0, 0]})
        limit = limits["max"][axis] if m >= 0 else -limits["min"][axis]
        angle = math.radians(limit * m) * node.get("sign", [1, 1, 1])[axis]
        u.append(math.tan(angle / 2))
    n = math.sqrt(sum(c * c for c in u) + 1.0)
    return (u[0] / n, u[1] / n, u[2] / n, 1.0 / n)


def expected_left_foot(avatar, curves, t):
    """The left foot relative to the hips, the hips unturned."""
    nodes = {n.get("bone"): n for n in avatar["nodes"] if n.get("bone")}
    position, rotation = (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0)
    for bone in ("LeftUpperLeg", "LeftLowerLeg", "LeftFoot"):
        offset = rotate(rotation, nodes[bone].get("position", [0, 0, 0]))
        position = tuple(p + o for p, o in zip(position, offset))
        rotation = quat_mul(rotation, muscle_rotation(nodes[bone], LEG_MUSCLES[bone], curves, t))
    return position


def cube_colours(data, scene):
    """The colours of the hips' and the left foot's cubes, by their materials."""
    colours = {}

    def walk(objects):
        for o in objects:
            for c in o.get("components", []):
                if c["class"] == "MeshRenderer" and o["name"] in ("HipsCube", "LeftFootCube"):
                    material = json.load(open(os.path.join(data, c["m_Materials"][0]["asset"])))
                    colours[o["name"]] = material["colors"]["_Color"]
            walk(o.get("children", []))
    walk(json.load(open(scene))["gameObjects"])
    return colours


def cube_position(record, colour):
    found = [n["localToWorld"][12:15] for c in record["cameras"] for n in c["nodes"]
             if n["mesh"] == "cube" and max(abs(a - b) for a, b in zip(n["color"], colour)) < 1e-4]
    if len(found) != 1:
        raise ValueError("%d cubes of colour %s drawn, one expected" % (len(found), colour))
    return found[0]


def main():
    player, builder, data, scene, events, work, reference = sys.argv[1:8]
    avatar = json.load(open(os.path.join(data, AVATAR)))
    curves = {c["name"]: c["keys"] for c in json.load(open(os.path.join(data, CLIP)))["muscleCurves"]}
    colours = cube_colours(data, scene)
    bundle = os.path.join(work, "animator-humanoid-bundle")
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True, stdout=subprocess.DEVNULL)
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    subprocess.run([player, "-bundle", bundle, "-frames", "120", "-frame-time", str(FRAME), "-events", events],
                   check=True, cwd=work, env=environment, stdout=subprocess.DEVNULL)
    failures, hips = [], {}
    shots = [line.split() for line in open(events) if line.strip() and not line.startswith("#")]
    for tick, _, picture in shots:
        path = os.path.join(work, picture)
        check = subprocess.run([reference, "--record", path + ".json", "--image", path], capture_output=True, text=True)
        if check.returncode != 0:
            failures.append("render-reference refused %s: %s" % (picture, check.stderr.strip()))
        record = json.load(open(path + ".json"))
        hips[int(tick)] = cube_position(record, colours["HipsCube"])
        if int(tick) == 96:
            foot = cube_position(record, colours["LeftFootCube"])
            seen = [f - h for f, h in zip(foot, hips[96])]
            wanted = expected_left_foot(avatar, curves, START + 96 * FRAME)
            off = max(abs(a - b) for a, b in zip(seen, wanted))
            print("refresh 96: left foot %s from the hips, %s expected (%.2g off)" % (seen, list(wanted), off))
            if off > TOLERANCE:
                failures.append("refresh 96: the left foot is %s from the hips, not %s" % (seen, list(wanted)))
    travel = hips[112][2] - hips[80][2]
    wanted = curve_value(curves["RootT.z"], START + 112 * FRAME) - curve_value(curves["RootT.z"], START + 80 * FRAME)
    print("refresh 80 to 112: the hips travel %.6f along z, %.6f expected" % (travel, wanted))
    if abs(travel - wanted) > TOLERANCE:
        failures.append("the hips travel %.6f along z from refresh 80 to 112, not %.6f" % (travel, wanted))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
