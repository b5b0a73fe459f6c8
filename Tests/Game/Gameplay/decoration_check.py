#!/usr/bin/env python3
"""Plays Data/Checks/DecorationFlag.json (the run's theme-3 decoration under
a piece moved off the origin and turned a quarter) headless and checks its
screenshot: render-reference accepts the picture against its render record,
and in the record the flag's pole stands on the top of the right post, in
line with it, with the flag's cloth drawn, as the decoration's attachment
must put it wherever the piece stands.

Arguments: player, data builder, Data folder, scene, work folder,
render-reference."""
import json
import math
import os
import subprocess
import sys

TOLERANCE = 1e-3
POST_HEIGHT = 6.0
POLE_HEIGHT = 4.0
CLOTH_COLOUR = [0.95, 0.45, 0.1, 1]


def point(matrix, local):
    """A point of a node's unit cube in the world (column-major matrix)."""
    return [sum(matrix[4 * c + r] * v for c, v in enumerate(local + [1.0])) for r in range(3)]


def column_length(matrix, c):
    return math.sqrt(sum(matrix[4 * c + r] ** 2 for r in range(3)))


def same_colour(a, b):
    return all(abs(x - y) < 1e-4 for x, y in zip(a, b))


def main():
    player, builder, data, scene, work, reference = sys.argv[1:7]
    bundle = os.path.join(work, "decoration-flag-bundle")
    home = os.path.join(work, "decoration-flag-home")
    events = os.path.join(work, "decoration-flag.events")
    picture = "decoration-flag.png"
    with open(events, "w") as out:
        out.write("3 screenshot %s\n" % picture)
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True, stdout=subprocess.DEVNULL)
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment["XDG_DATA_HOME"] = home
    subprocess.run([player, "-bundle", bundle, "-screen-size", "320x240", "-frames", "5", "-events", events],
                   check=True, cwd=work, env=environment, stdout=subprocess.DEVNULL)
    path = os.path.join(work, picture)
    check = subprocess.run([reference, "--record", path + ".json", "--image", path], capture_output=True, text=True)
    print(check.stdout.strip())
    if check.returncode != 0:
        print("render-reference refused %s: %s" % (picture, check.stderr.strip()))
        return 1
    nodes = [n for c in json.load(open(path + ".json"))["cameras"] for n in c["nodes"] if n["mesh"] == "cube"]
    tall = lambda height: [n["localToWorld"] for n in nodes if abs(column_length(n["localToWorld"], 1) - height) < 1e-4]
    poles, posts = tall(POLE_HEIGHT), tall(POST_HEIGHT)
    if len(poles) != 1 or not posts:
        print("%d poles and %d posts drawn, one pole and a post expected" % (len(poles), len(posts)))
        return 1
    foot = point(poles[0], [0.0, -0.5, 0.0])
    tops = [point(post, [0.0, 0.5, 0.0]) for post in posts]
    top = min(tops, key=lambda t: math.dist(t, foot))
    up = [poles[0][4 + r] / POLE_HEIGHT for r in range(3)]
    print("the pole's foot at %s, the post's top at %s, the pole's axis %s" % (foot, top, up))
    failures = []
    if math.dist(foot, top) > TOLERANCE:
        failures.append("the pole does not stand on the post: %.3g apart" % math.dist(foot, top))
    if math.dist(up, [0.0, 1.0, 0.0]) > TOLERANCE:
        failures.append("the pole is not upright")
    if not any(same_colour(n["color"], CLOTH_COLOUR) for n in nodes):
        failures.append("no cloth drawn")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
