#!/usr/bin/env python3
"""RunCheck.NoTries: plays track.events on Data/Checks/RunCheck.json as
RunCheck.Track does, with the application's home in the work folder. The run
takes no event token, so its crash ends it without the mini-game's screen:
the probe reports the target game and the game over, never "minigame", and
"finished" on the 33rd frame of the game over's delay. profile-dump reads the saved
profile: its best score and best distance are the run's last score and its
distance rounded up, and its coins are the coins the run collected."""

import math
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_check  # noqa: E402

# The end timer counts the game over's own frame: the run is finished on the
# 33rd frame of its 0.5 s delay, 32 frames after the game-over line.
FINISH_FRAMES = 32
LINE = re.compile(r"run-check: frame (\d+) (\S+) position .* distance ([-\d.]+) score (\d+) coins (\d+) down (\d+)")


def fail(message, log):
    sys.stderr.write("RunCheck.NoTries: %s\n" % message)
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-check" in l or "xception" in l))
    return 1


def main(player, builder, data, scene, events, work, dump):
    bundle = os.path.join(work, "notries-bundle")
    home = os.path.join(work, "notries-home")
    for folder in (bundle, home):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    log, wrong = run_check.play(player, builder, data, scene, events, work, bundle, {"KEMRA_APP_ROOT": home})
    if wrong is not None:
        return fail(wrong, log)
    lines = [m for m in (LINE.search(l) for l in log.splitlines()) if m]
    kinds = [m.group(2) for m in lines]
    if kinds.count("target-game") != 1:
        return fail("the crash started the target game %d times" % kinds.count("target-game"), log)
    if "minigame" in kinds:
        return fail("the mini-game's screen showed without a token", log)
    over = [m for m in lines if m.group(2) == "game-over"]
    done = [m for m in lines if m.group(2) == "finished"]
    if len(over) != 1 or len(done) != 1:
        return fail("%d game-over and %d finished lines" % (len(over), len(done)), log)
    if int(done[0].group(1)) - int(over[0].group(1)) != FINISH_FRAMES:
        return fail("finished %d frames after the game over" % (int(done[0].group(1)) - int(over[0].group(1))), log)
    profile = os.path.join(home, "Documents", "profile.dat")
    if not os.path.exists(profile):
        return fail("no profile saved at %s" % profile, log)
    values, dumped = run_check.read_profile(dump, profile)
    if values is None:
        return fail("profile-dump: %s" % dumped, log)
    last = over[0]
    expected = {"bestScore": last.group(4), "bestDistance": str(math.ceil(float(last.group(3)))),
                "coins": last.group(5)}
    for name, value in expected.items():
        if values.get(name) != value:
            return fail("profile %s is %s, not %s\n%s" % (name, values.get(name), value, dumped), log)
    print("RunCheck.NoTries: game over at frame %s, finished at %s; best score %s, distance %s, coins %s" % (
        over[0].group(1), done[0].group(1), values["bestScore"], values["bestDistance"], values["coins"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:8]))
