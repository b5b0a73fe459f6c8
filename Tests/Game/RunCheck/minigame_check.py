#!/usr/bin/env python3
"""RunCheck.MiniGame: plays minigame.events on Data/Checks/RunCheck.json as
RunCheck.Track does, with the application's home in the work folder and the
in-process game service. The run is steered through every corner until it
takes an event token, then tilted into a barrier: the fall starts the target
game with one free try, so its screen shows ("minigame"); the six target
bodies stand in their pyramid in "run-check-minigame.png" (each body's
colour at the centre of its anchor, the run's world gone); the tap on the
top target throws at it, its prize is applied ("prize-<kind>-<amount>") and
its picture shows in "run-check-prize.png" at the centre of the screen,
where nothing was before; the close button ends the run. The game-over score is
the score of the fall with the prize applied (points added, a multiplier
multiplied), and profile-dump reads it back as the best score, with the
coins the run collected."""

import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_check  # noqa: E402

FRAMES = 4300
PICTURES = ["run-check-minigame.png", "run-check-prize.png"]
LINE = re.compile(r"run-check: frame (\d+) (\S+) position .* distance ([-\d.]+) score (\d+) coins (\d+) down (\d+)")
# The mini-game's camera shows 480 of its units across the 320 x 240 screen
# (its fitter: height / width x 480 / 2 = 180 as the orthographic size), so a
# unit is 2/3 of a pixel and the screen's centre is its local (0, 0). The play
# area spans local x -240..240, y 150..-150; the six anchors as fractions of
# it from its top left.
ANCHORS = [(0.5, 0.25), (0.35, 0.5), (0.65, 0.5), (0.2, 0.75), (0.5, 0.75), (0.8, 0.75)]
UNIT = 240.0 / 360.0
TARGET_RGB = (217, 76, 64)
# The prize's white text over the clear colour (51, 64, 89): every channel
# above this is printed.
PRINTED = 140


def fail(message, log):
    sys.stderr.write("RunCheck.MiniGame: %s\n" % message)
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-check" in l or "xception" in l))
    return 1


def anchor_pixel(anchor):
    x = -240.0 + 480.0 * anchor[0]
    y = 150.0 - 300.0 * anchor[1]
    return int(round(160 + x * UNIT)), int(round(120 - y * UNIT))


def near(rgb, want, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


def pixel(picture, x, y):
    _, _, channels, rows = picture
    return tuple(rows[y][x * channels:x * channels + 3])


def check_pictures(work):
    shown = run_check.read_png(os.path.join(work, PICTURES[0]))
    for i, anchor in enumerate(ANCHORS):
        x, y = anchor_pixel(anchor)
        if not near(pixel(shown, x, y), TARGET_RGB):
            return "%s: target %d's body is not at (%d, %d): %s" % (PICTURES[0], i, x, y, pixel(shown, x, y))
    prize = run_check.read_png(os.path.join(work, PICTURES[1]))
    # The prize's picture (a copy of its label) is printed in white at the
    # play area's centre, the screen's centre; before the tap nothing is.
    bright = lambda picture: sum(1 for yy in range(100, 141) for xx in range(130, 191)
                                 if min(pixel(picture, xx, yy)) > PRINTED)
    if bright(shown) != 0:
        return "%s: something printed at the screen's centre before the tap" % PICTURES[0]
    if bright(prize) < 20:
        return "%s: no prize picture at the screen's centre (%d printed pixels)" % (PICTURES[1], bright(prize))
    return None


def check_run_end(log, work, home, dump):
    """None when the run took its event token, fell into a barrier, played
    the mini-game with its one free try (the targets and the prize pictured)
    and ended with the fall's score and the prize, which profile-dump reads
    back as the best score with the run's coins; else what went wrong. The
    probe lines and the saved profile's values come with it."""
    lines = [m for m in (LINE.search(l) for l in log.splitlines()) if m]
    kinds = [m.group(2) for m in lines]
    order = ["token", "down", "target-game", "minigame", "game-over", "finished"]
    for kind in order:
        if kinds.count(kind) != 1:
            return "%d \"%s\" lines from the probe" % (kinds.count(kind), kind), lines, None
    if [k for k in kinds if k in order] != order:
        return "the run's steps came in the order %s" % [k for k in kinds if k in order], lines, None
    down = next(m for m in lines if m.group(2) == "down")
    if down.group(6) not in ("6", "7"):
        return "the player went down for reason %s, not into a barrier" % down.group(6), lines, None
    prizes = [m for m in lines if m.group(2).startswith("prize-")]
    if len(prizes) != 1:
        return "%d prizes applied, not the one of the one free try" % len(prizes), lines, None
    _, kind, amount = prizes[0].group(2).split("-")
    before = int(down.group(4))
    expected = before + int(amount) if kind == "4" else int(before * int(amount)) if kind == "2" else before
    over = next(m for m in lines if m.group(2) == "game-over")
    if int(over.group(4)) != expected:
        return "the game over's score is %s, not %d (%d before, prize kind %s amount %s)" % (
            over.group(4), expected, before, kind, amount), lines, None
    for picture in PICTURES:
        if not os.path.exists(os.path.join(work, picture)):
            return "no picture %s" % picture, lines, None
    wrong = check_pictures(work)
    if wrong is not None:
        return wrong, lines, None
    profile = os.path.join(home, "Documents", "profile.dat")
    values, dumped = run_check.read_profile(dump, profile) if os.path.exists(profile) else (None, "no profile")
    if values is None:
        return "profile-dump: %s" % dumped, lines, None
    wanted = {"bestScore": str(expected), "bestDistance": str(math.ceil(float(over.group(3)))),
              "coins": over.group(5)}
    for name, value in wanted.items():
        if values.get(name) != value:
            return "profile %s is %s, not %s\n%s" % (name, values.get(name), value, dumped), lines, None
    return None, lines, values


def main(player, builder, data, scene, events, work, dump):
    bundle = os.path.join(work, "minigame-bundle")
    home = os.path.join(work, "minigame-home")
    for folder in (bundle, home):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    for picture in PICTURES:
        if os.path.exists(os.path.join(work, picture)):
            os.remove(os.path.join(work, picture))
    log, wrong = run_check.play(player, builder, data, scene, events, work, bundle,
                                {"KEMRA_APP_ROOT": home, "KEMRA_GAMESERVICE": "local"}, FRAMES)
    if wrong is not None:
        return fail(wrong, log)
    wrong, lines, values = check_run_end(log, work, home, dump)
    if wrong is not None:
        return fail(wrong, log)
    kinds = [m.group(2) for m in lines]
    down = next(m for m in lines if m.group(2) == "down")
    over = next(m for m in lines if m.group(2) == "game-over")
    _, kind, amount = next(m for m in lines if m.group(2).startswith("prize-")).group(2).split("-")
    before, expected = int(down.group(4)), int(over.group(4))
    print("RunCheck.MiniGame: token at frame %s, down at %s, prize kind %s amount %s: score %d -> %d; "
          "best score %s, coins %s" % (lines[kinds.index("token")].group(1), down.group(1), kind, amount, before,
                                        expected, values["bestScore"], values["coins"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:8]))
