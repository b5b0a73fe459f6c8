#!/usr/bin/env python3
"""Plays Data/Checks/animator-check.json headless at 1/64 s a frame with
animator-check.events and checks each screenshot: render-reference accepts
the picture against its render record, and "Mover"'s world position in the
record is where its controller puts it: x = 0 while the first state holds
(tick 16), and x = 3, the last key of the move that does not loop, once the
move has ended (the last tick).

With a position "x,y,z" as an eighth argument, "Mover" must be there in
every screenshot instead (a scene whose controller holds it still). With
"scales=a,b" instead, "Mover" moves as above and its x scale is a at tick 16
and b at the last tick (a scene whose state behaviour rescales it).

Arguments: player, data builder, Data folder, scene, events file, work
folder, render-reference[, position or scales]."""
import json
import os
import subprocess
import sys

TOLERANCE = 1e-5


def mover_matrix(record):
    nodes = [n for c in record["cameras"] for n in c["nodes"] if n["mesh"] == "quad"]
    if len(nodes) != 1:
        raise ValueError("%d quads drawn, one expected" % len(nodes))
    return nodes[0]["localToWorld"]


def main():
    player, builder, data, scene, events, work, reference = sys.argv[1:8]
    option = sys.argv[8] if len(sys.argv) > 8 else None
    scales = [float(v) for v in option[len("scales="):].split(",")] if option and option.startswith("scales=") else None
    held = [float(v) for v in option.split(",")] if option and scales is None else None
    bundle = os.path.join(work, os.path.splitext(os.path.basename(scene))[0] + "-bundle")
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True, stdout=subprocess.DEVNULL)
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    subprocess.run([player, "-bundle", bundle, "-frames", "400", "-frame-time", "0.015625", "-events", events],
                   check=True, cwd=work, env=environment, stdout=subprocess.DEVNULL)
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
        position = matrix[12:15]
        expected = held if held is not None else [0.0 if int(tick) < 64 else 3.0, 0.0, 0.0]
        off = max(abs(a - b) for a, b in zip(position, expected))
        print("tick %s: %s, Mover at %s, %.2g from %s" % (tick, picture, position, off, expected))
        if off > TOLERANCE:
            failures.append("tick %s: Mover at %s, not %s" % (tick, position, expected))
        if scales is not None:
            scale = scales[0] if int(tick) < 64 else scales[1]
            print("tick %s: Mover's x scale %s, %s expected" % (tick, matrix[0], scale))
            if abs(matrix[0] - scale) > TOLERANCE:
                failures.append("tick %s: Mover's x scale %s, not %s" % (tick, matrix[0], scale))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
