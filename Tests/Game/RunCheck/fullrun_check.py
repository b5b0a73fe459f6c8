#!/usr/bin/env python3
"""RunCheck.FullRun: one scripted run of Data/Checks/RunTutorial.json (fresh
preferences) from the tutorial to the run's end. It plays tutorial.events
and then fullrun.events, joined into one events file in the work folder,
with the application's home there and the in-process game service. The
tutorial goes as RunCheck.Tutorial checks it (the hold for a target, the
three targets hit, steps 4 to 6 with their hints, the done-marker stored);
then the run goes on as a run does: it is swiped through every corner,
takes its first event token, is tilted into a barrier and falls, and the
target mini-game plays its one free try and ends the run, as
RunCheck.MiniGame checks it (the targets and prize pictured, the game
over's score the fall's with the prize, profile-dump's best score and
coins). The probe's steps must come once each and in order, and
render-reference must accept the world's pictures.

    fullrun_check.py PLAYER BUILDER DATA SCENE TUTORIAL_EVENTS RUN_EVENTS WORK RENDER_REFERENCE PROFILE_DUMP
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minigame_check  # noqa: E402
import run_check  # noqa: E402
import tutorial_check  # noqa: E402

# What the probe must report, once each and in this order.
STEPS = ["start", "hint-0"] + tutorial_check.STEPS + ["tutorial-end", "token", "down", "target-game", "minigame",
                                                       "game-over", "finished"]
# The world's pictures for render-reference: the run's start (a picture of
# the tutorial's events), just after the first turn after the tutorial, and
# at the barrier. The first is the one tampered with: its most used colour
# is drawn large.
PICTURES = ["tutorial-before.png", "full-turn.png", "full-crash.png"]
# Turns: step 0's four corners, and at least this many after the tutorial.
TURNS_AFTER = 3


def fail(message, log=""):
    sys.stderr.write("RunCheck.FullRun: %s\n" % message)
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-check" in l or "xception" in l))
    return 1


def join(parts, path):
    with open(path, "w") as out:
        for part in parts:
            out.write(open(part).read())
    return path


def check_steps(log, taps):
    """None when the probe's steps came once each and in order, the tutorial
    held for and hit its targets, and the run turned on after it; else what
    went wrong."""
    lines = [m for m in (tutorial_check.LINE.search(l) for l in log.splitlines()) if m]
    kinds = [m.group(2) for m in lines]
    for kind in STEPS:
        if kinds.count(kind) != 1:
            return "%d \"%s\" lines from the probe" % (kinds.count(kind), kind)
    if [k for k in kinds if k in STEPS] != STEPS:
        return "the run's steps came in the order %s" % [k for k in kinds if k in STEPS]
    taught = lines[:kinds.index("tutorial-end") + 1]
    said = tutorial_check.check_hold(taught, taps) or tutorial_check.check_last_steps(taught)
    if said is not None:
        return said
    turns = [i for i, k in enumerate(kinds) if k == "turn"]
    after = [i for i in turns if kinds.index("tutorial-end") < i < kinds.index("down")]
    if len(turns) - len(after) != len(tutorial_check.CORNERS) or len(after) < TURNS_AFTER:
        return "the run turned %d times in the tutorial and %d times after it" % (len(turns) - len(after), len(after))
    return None


def main(player, builder, data, scene, tutorial_events, run_events, work, reference, dump):
    os.makedirs(work, exist_ok=True)
    events = join([tutorial_events, run_events], os.path.join(work, "full-run.events"))
    bundle = run_check.fresh(os.path.join(work, "full-run-bundle"))
    home = run_check.fresh(os.path.join(work, "full-run-home"))
    for picture in PICTURES + minigame_check.PICTURES:
        for stale in (picture, picture + ".json"):
            if os.path.exists(os.path.join(work, stale)):
                os.remove(os.path.join(work, stale))
    shots = {m.group(2): int(m.group(1)) for m in (tutorial_check.SHOT.match(l) for l in open(events)) if m}
    taps = [int(m.group(1)) for m in (tutorial_check.TAP.match(l) for l in open(tutorial_events))
            if m and int(m.group(1)) > shots["step-done.png"]]
    # The game over's half-second delay runs 33 frames past the close button.
    frames = max(int(l.split()[0]) for l in open(events) if l.strip() and not l.startswith("#")) + 50
    log, wrong = run_check.play(player, builder, data, scene, events, work, bundle,
                                {"KEMRA_APP_ROOT": home, "KEMRA_GAMESERVICE": "local"}, frames)
    if wrong is not None:
        return fail(wrong, log)
    said = check_steps(log, taps)
    if said is not None:
        return fail(said, log)
    stored = run_check.read_preferences(home, bundle).get(tutorial_check.TUTORIAL_KEY)
    if stored != tutorial_check.TUTORIAL_DONE:
        return fail("the tutorial's end stored %r, not \"%s\"" % (stored, tutorial_check.TUTORIAL_DONE), log)
    said = run_check.check_pictures(reference, work, PICTURES)
    if said is not None:
        return fail(said, log)
    said, lines, values = minigame_check.check_run_end(log, work, home, dump)
    if said is not None:
        return fail(said, log)
    over = next(m for m in lines if m.group(2) == "game-over")
    print("RunCheck.FullRun: the tutorial taught and stored done, the run's end at frame %s with score %s; "
          "best score %s, coins %s" % (over.group(1), over.group(4), values["bestScore"], values["coins"]))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 10:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
