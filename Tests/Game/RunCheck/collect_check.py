#!/usr/bin/env python3
"""RunCheck.Collect: plays collect.events (the track run, same seed, frame
time and screen) on Data/Checks/RunCheck.json and checks the coins: the
probe's "pickup" lines show the row after the corner taken, at least five
coins, each one raising the score by at least 5 times the objective level;
the pictures "coins" (the row ahead) and "collected" (the row taken) are
accepted by render-reference --record against their records, and the
row's coins are drawn in the first and gone from the second. Given
sound_check.py, the run is played on the null sound output with
KEMRA_AUDIO_CAPTURE, and the tone of each of the row's coins must be in the
recording, the music up to the run's closing fall and the fall's cry."""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_check  # noqa: E402

FRAMES = 600
SOUND_ATTEMPTS = 3
PICTURES = ["run-check-coins.png", "run-check-collected.png"]
OBJECTIVE_LEVEL = 10
COIN_POINTS = 5
COIN_COLOUR = (1.0, 0.85, 0.0)
# The straight after the corner, along x: the row the check follows.
ROW_X = (30.0, 90.0)


def fail(message, log):
    sys.stderr.write("RunCheck.Collect: %s\n" % message)
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-check" in l or "xception" in l))
    return 1


def row_coins(record_path):
    record = json.load(open(record_path))
    found = 0
    for camera in record["cameras"]:
        for node in camera["nodes"]:
            if "color" not in node or "localToWorld" not in node:
                continue
            colour = tuple(round(c, 2) for c in node["color"][:3])
            x = node["localToWorld"][12]
            if colour == COIN_COLOUR and ROW_X[0] <= x <= ROW_X[1]:
                found += 1
    return found


def play_and_check(player, builder, data, scene, events, work, reference, sound_check=None):
    """The run played and checked once: (status, whether only the recording's
    timing failed)."""
    bundle = os.path.join(work, "collect-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    os.makedirs(bundle)
    for picture in PICTURES:
        for stale in (picture, picture + ".json"):
            if os.path.exists(os.path.join(work, stale)):
                os.remove(os.path.join(work, stale))
    capture = os.path.join(work, "collect-sound.wav")
    env = {"KEMRA_AUDIO_OUTPUT": "null", "KEMRA_AUDIO_CAPTURE": capture} if sound_check else {}
    log, wrong = run_check.play(player, builder, data, scene, events, work, bundle, env, FRAMES)
    if wrong is not None:
        return fail(wrong, log), False
    for picture in PICTURES:
        path = os.path.join(work, picture)
        if not os.path.exists(path) or not os.path.exists(path + ".json"):
            return fail("no picture or record %s" % picture, log), False
        check = subprocess.run([reference, "--record", path + ".json", "--image", path,
                                "--expected", os.path.join(work, "expected-" + picture)],
                               capture_output=True, text=True)
        if check.returncode != 0:
            return fail("render-reference refused %s: %s" % (picture, check.stderr.strip()), log), False
    before = row_coins(os.path.join(work, PICTURES[0] + ".json"))
    after = row_coins(os.path.join(work, PICTURES[1] + ".json"))
    if before < 3 or after != 0:
        return fail("the row's coins: %d drawn ahead, %d left after it" % (before, after), log), False
    lines = []
    for line in log.splitlines():
        match = run_check.LINE.search(line)
        if match:
            fields = line.split()
            score = int(fields[fields.index("score") + 1])
            coins = int(fields[fields.index("coins") + 1])
            wall = float(fields[fields.index("wall") + 1])
            lines.append((int(match.group(1)), match.group(2), score, coins, wall))
    pickups = [i for i, l in enumerate(lines) if l[1] == "pickup"]
    if len(pickups) < 5:
        return fail("%d pickup lines, not the row's five" % len(pickups), log), False
    for i in pickups:
        frame, _, score, coins, _ = lines[i]
        # The line before, of an earlier frame (a frame may say more than one thing).
        _, _, last_score, last_coins, _ = [l for l in lines[:i] if l[0] < frame][-1]
        gained = coins - last_coins
        if gained < 1 or score - last_score < COIN_POINTS * OBJECTIVE_LEVEL * gained:
            return fail("frame %d: %d coins for %d points" % (frame, gained, score - last_score), log), False
    first = lines[pickups[0]]
    row = [l for l in lines if l[1] == "pickup"][:5]
    if row[-1][3] - first[3] + 1 < 5:
        return fail("the row gave %d coins" % (row[-1][3] - first[3] + 1), log), False
    if sound_check:
        starts = [l for l in lines if l[1] == "start"]
        if not starts:
            return fail("no start line to align the sound by", log), False
        # The row's five coins lie six frames apart, further than a coin's tone
        # lasts; a coin of the next section may follow sooner, over the tone
        # before it, where no onset can be told.
        # The run ends in a fall, after which the music gives way to the
        # mini-game's screen: it is measured up to the fall, whose cry is
        # listened for too.
        coins = ",".join("%d:%.4f" % (l[0], l[4]) for l in row)
        crash = [l for l in lines if l[1] == "down"][:1]
        crash_arguments = ["--crash", "%d:%.4f" % (crash[0][0], crash[0][4])] if crash else []
        sound = subprocess.run([sys.executable, sound_check, capture, "--start", "%.4f" % starts[0][4],
                                "--coins", coins, "--frame-time", "0.015625"] + crash_arguments,
                               capture_output=True, text=True)
        sys.stdout.write(sound.stdout)
        if sound.returncode != 0:
            return fail("the sound: %s" % sound.stderr.strip(), log), True
    print("RunCheck.Collect: %d coins of the row at frames %s, %d coins drawn ahead and none after" % (
        len(row), ", ".join(str(l[0]) for l in row), before))
    return 0, False


def main(*args):
    # The sound is recorded in real time on the mixer's own thread, so a tone
    # can slip by a block or two against the frames it was started in; when
    # that alone fails, the run is played again, up to SOUND_ATTEMPTS times.
    # Everything else is checked, and must pass, on every play.
    for attempt in range(1, SOUND_ATTEMPTS + 1):
        status, slipped = play_and_check(*args)
        if not slipped or attempt == SOUND_ATTEMPTS:
            return status
        sys.stderr.write("RunCheck.Collect: the recording slipped; playing the run again (%d of %d)\n"
                         % (attempt + 1, SOUND_ATTEMPTS))
    return 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:9]))
