#!/usr/bin/env python3
"""Gameplay.KeysSaveAndLoadTheSnapshot: the debug keys F1 and F2 save and
load the run snapshot through the player's key lines, and Q starts a speed
power-up, beside which the power-up arrow shows.

    keys_snapshot_check.py PLAYER BUILDER DATA SCENE WORK SNAPSHOT_DUMP RENDER_REFERENCE

SCENE is the run check scene (its probe starts the run on a tap); the check
plays it with the keyboard input added and switched on by the probe, as a
development machine has it. Two launches over fresh homes, the same run up to
tick 200: the first presses F1 at tick 200 and leaves the snapshot, which
snapshot-dump shows (format version 1, the score, the distance and the
section names); the second presses F1 at tick 200 and F2 at tick 260: the run
comes back to the saved score and distance (the restore's log line), the
probe's next line stands back near the saved distance, and the load deleted
the file. The first launch also presses Q at tick 205, after the save: its
picture at tick 235 (keys-arrow.png) is accepted by render-reference against
its render record, which holds one widget drawn by the run camera (the
arrow's panel, skipped by the reference), and most of that widget's screen
rectangle shows the arrow's yellow, 12 units in front of the runner towards
the camera."""

import json
import os
import re
import shutil
import subprocess
import sys

NAME = "Gameplay.KeysSaveAndLoadTheSnapshot"
SEED = 3
F1, F2, Q = 282, 283, 113
START = "5 touch 0 began 160 120\n6 touch 0 ended 160 120\n"
SAVE_TICK, LOAD_TICK = 200, 260
# The power-up key after the save (the intro ignores keys until then) and the
# picture of its arrow.
POWERUP_TICK, ARROW_TICK, ARROW_PICTURE = 205, 235, "keys-arrow.png"
RESTORED = re.compile(r"Run snapshot restored: score (\d+), distance (-?\d+)")
PROBE = re.compile(r"run-check: frame (\d+) .* distance ([-\d.]+) score (\d+)")


def press(tick, code):
    return "%d key %d down\n%d key %d up\n" % (tick, code, tick + 1, code)


def fail(message, log=""):
    sys.stderr.write("%s: %s\n" % (NAME, message))
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "napshot" in l or "xception" in l))
    return 1


def keyed_scene(scene, work):
    """The run check scene with the keyboard input, switched on by the probe."""
    with open(scene) as source:
        description = json.load(source)
    description["gameObjects"].append({"name": "Keys", "components": [
        {"class": "Transform"}, {"class": "MonoBehaviour", "script": "KeyMouseInput"}]})
    probes = [c for o in description["gameObjects"] for c in o["components"] if c.get("script") == "RunCheckProbe"]
    if len(probes) != 1:
        raise SystemExit("%s: %d run probes in %s" % (NAME, len(probes), scene))
    probes[0].setdefault("fields", {})["enableKeys"] = True
    path = os.path.join(work, "keys-check-scene.json")
    with open(path, "w") as out:
        json.dump(description, out)
    return path


def play(player, bundle, home, work, frames, events):
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    # Named after the home, so that the checks sharing these helpers (and
    # their folder) can run side by side.
    path = os.path.join(work, os.path.basename(home) + ".events")
    with open(path, "w") as out:
        out.write(events)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({"XDG_DATA_HOME": home, "KEMRA_APP_ROOT": home, "KEMRA_REACHABILITY": "0"})
    command = [player, "-bundle", bundle, "-frames", str(frames), "-frame-time", "0.015625", "-random-seed", str(SEED),
               "-screen-size", "320x240", "-events", path]
    run = subprocess.run(command, cwd=work, env=env, capture_output=True, text=True, timeout=600)
    return run.returncode, run.stdout + run.stderr


def arrow_shown(reference, work):
    """None when the picture shows the power-up arrow; else what is wrong."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "RunCheck"))
    import run_check
    picture = os.path.join(work, ARROW_PICTURE)
    if not os.path.isfile(picture + ".json"):
        return "no picture of the power-up arrow"
    check = subprocess.run([reference, "--record", picture + ".json", "--image", picture], capture_output=True, text=True)
    if check.returncode != 0:
        return "render-reference refused %s: %s" % (ARROW_PICTURE, check.stderr.strip())
    run_camera = [c for c in json.load(open(picture + ".json"))["cameras"] if c["depth"] == 0][0]
    widgets = [n["skip"] for n in run_camera["nodes"] if n.get("mesh") == "other"]
    if len(widgets) != 1:
        return "the run camera drew %d widgets, not the arrow alone" % len(widgets)
    width, height, channels, rows = run_check.read_png(picture)
    # The skipped rectangle counts from the bottom left.
    left, bottom, right, top = (int(round(v)) for v in widgets[0])
    yellow = total = 0
    for y in range(height - top, height - bottom):
        for x in range(left, right):
            r, g, b = rows[y][x * channels:x * channels + 3]
            total += 1
            yellow += r > 150 and g > 130 and b < 100
    if total == 0 or yellow * 3 < total:
        return "%d of %d pixels of the arrow's rectangle are yellow" % (yellow, total)
    return None


def main(player, builder, data, scene, work, dump, reference):
    bundle = os.path.join(work, "keys-check-bundle")
    home = os.path.join(work, "keys-check-home")
    shutil.rmtree(bundle, ignore_errors=True)
    subprocess.run([builder, bundle, "--scene", keyed_scene(scene, work), "--data", data], check=True,
                   capture_output=True)
    snapshot = os.path.join(home, "Documents", "run.snapshot")

    status, log = play(player, bundle, home, work, SAVE_TICK + 40, START + press(SAVE_TICK, F1) +
                       press(POWERUP_TICK, Q) + "%d screenshot %s\n" % (ARROW_TICK, ARROW_PICTURE))
    if status != 0 or "Exception" in log:
        return fail("the saving launch exited with %d or raised" % status, log)
    wrong = arrow_shown(reference, work)
    if wrong:
        return fail(wrong, log)
    if not os.path.isfile(snapshot):
        return fail("F1 left no snapshot", log)
    shown = subprocess.run([dump, snapshot], capture_output=True, text=True)
    if shown.returncode != 0:
        return fail("snapshot-dump refused the file: " + shown.stderr)
    xml = shown.stdout
    for part in ("<formatVersion>1</formatVersion>", "<score>", "<sections><name>Section "):
        if part not in xml:
            return fail("the dump lacks " + part)
    saved_score = int(re.search(r"<score>(\d+)</score>", xml).group(1))
    saved_distance = float(re.search(r"<run><sections>.*?</sections>.*?<distance>([-\d.e]+)</distance>", xml).group(1))
    if saved_score <= 0 or saved_distance <= 0.0:
        return fail("the snapshot holds score %d at distance %.2f" % (saved_score, saved_distance))

    status, log = play(player, bundle, home, work, LOAD_TICK + 60,
                       START + press(SAVE_TICK, F1) + press(LOAD_TICK, F2))
    if status != 0 or "Exception" in log:
        return fail("the loading launch exited with %d or raised" % status, log)
    restored = RESTORED.findall(log)
    if len(restored) != 1:
        return fail("%d restores after F2" % len(restored), log)
    # The restore's line gives the distance in whole units.
    score, distance = int(restored[0][0]), int(restored[0][1])
    if score != saved_score or distance != int(saved_distance):
        return fail("F2 restored score %d at %d, F1 had saved %d at %.2f" % (
            score, distance, saved_score, saved_distance), log)
    after = [(int(m.group(1)), float(m.group(2))) for m in map(PROBE.search, log.splitlines()) if m]
    before = [d for frame, d in after if frame < LOAD_TICK]
    after = [d for frame, d in after if frame > LOAD_TICK]
    if not before or not after or not (saved_distance - 2.0 <= after[0] < before[-1]):
        return fail("the run did not go back to distance %.2f after F2" % saved_distance, log)
    if os.path.exists(snapshot):
        return fail("the load left the snapshot file", log)
    print("%s: F1 saved score %d at distance %.2f, F2 brought the run back there; Q's power-up shows its arrow" % (
        NAME, saved_score, saved_distance))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 8:
        sys.exit(main(*sys.argv[1:8]))
    sys.stderr.write(__doc__)
    sys.exit(2)
