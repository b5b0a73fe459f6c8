#!/usr/bin/env python3
"""RunCheck.Track: builds Data/Checks/RunCheck.json, plays track.events on it
headless with a fixed frame time and seed, and reads the run off the
probe's "run-check:" lines: the pictures of the four screenshot lines are
written, the player left the centre lane, turned at the corner, went down
into a barrier (reason 6 or 7), and the fall started the target game once."""

import os
import re
import shutil
import subprocess
import sys

FRAMES = 640
SEED = 3
PICTURES = ["run-check-start.png", "run-check-lane.png", "run-check-turn.png", "run-check-crash.png"]
LINE = re.compile(r"run-check: frame (\d+) (\S+) position \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) heading (\d+) "
                  r"yaw ([-\d.]+) section .* kind (-?\d+) speed .* down (\d+)")


def fail(message, log):
    sys.stderr.write("RunCheck.Track: %s\n" % message)
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-check" in l or "xception" in l))
    return 1


def main(player, builder, data, scene, events, work):
    bundle = os.path.join(work, "run-check-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    os.makedirs(bundle)
    for picture in PICTURES:
        if os.path.exists(os.path.join(work, picture)):
            os.remove(os.path.join(work, picture))
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run = subprocess.run([player, "-bundle", bundle, "-frames", str(FRAMES), "-frame-time", "0.015625",
                          "-random-seed", str(SEED), "-screen-size", "320x240", "-events", events],
                         cwd=work, env=env, capture_output=True, text=True, timeout=600)
    log = run.stdout + run.stderr
    if run.returncode != 0:
        return fail("the player exited with %d" % run.returncode, log)
    if "Exception" in log:
        return fail("a script raised an exception", log)
    for picture in PICTURES:
        path = os.path.join(work, picture)
        if not os.path.exists(path) or open(path, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
            return fail("no picture %s" % picture, log)
    lines = [LINE.search(l) for l in log.splitlines()]
    lines = [m for m in lines if m]
    if not lines:
        return fail("the probe said nothing", log)
    # Before the turn the run goes along z: x is the lateral offset.
    lane = [m for m in lines if int(m.group(6)) == 3 and abs(float(m.group(3))) >= 4.0]
    if not lane:
        return fail("the player never left the centre lane", log)
    turns = [m for m in lines if m.group(2) == "turn"]
    if len(turns) != 1 or turns[0].group(6) == "3" or abs(float(turns[0].group(7))) < 45.0:
        return fail("no single turn at the corner", log)
    downs = [m for m in lines if m.group(2) == "down"]
    if len(downs) != 1 or downs[0].group(9) not in ("6", "7"):
        return fail("the player did not go down into a barrier", log)
    games = [m for m in lines if m.group(2) == "target-game"]
    if len(games) != 1:
        return fail("the fall started the target game %d times" % len(games), log)
    print("RunCheck.Track: lane offset %s, turn to heading %s at frame %s, down %s at frame %s" % (
        lane[0].group(3), turns[0].group(6), turns[0].group(1), downs[0].group(9), downs[0].group(1)))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
