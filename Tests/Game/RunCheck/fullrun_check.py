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
render-reference must accept the world's pictures. The run is played on the
null sound output with KEMRA_AUDIO_CAPTURE, and sound_check.py must hear a
row of coins taken after the tutorial and the crash's cry.

    fullrun_check.py PLAYER BUILDER DATA SCENE TUTORIAL_EVENTS RUN_EVENTS WORK RENDER_REFERENCE PROFILE_DUMP
        SOUND_CHECK
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minigame_check  # noqa: E402
import run_check  # noqa: E402
import tutorial_check  # noqa: E402

# What the probe must report, once each and in this order.
STEPS = ["start", "hint-0"] + tutorial_check.STEPS + ["tutorial-end", "token", "down", "target-game", "minigame",
                                                       "game-over", "finished"]
# The world's pictures for render-reference: the run's start (a picture of
# the tutorial's events), just after the first turn after the tutorial, at
# the barrier, and after the run has finished. The first is the one tampered
# with: its most used colour is drawn large.
PICTURES = ["tutorial-before.png", "full-turn.png", "full-crash.png", "full-end.png"]
# Turns: step 0's four corners, and at least this many after the tutorial.
TURNS_AFTER = 3
FRAME_TIME = 0.015625
# The coins heard: the first five single coins after the tutorial that come
# at least ROW_GAP frames after the coin before them (the coins of a row lie
# five or six frames apart, within the four frames either side a tone is
# looked for), each with its place in its streak (coins at most
# STREAK_FRAMES apart raise the pitch).
ROW = 5
ROW_GAP = 9
STREAK_FRAMES = 16
SOUND_ATTEMPTS = 3
WALL = re.compile(r"run-check: frame (\d+) (\S+) .* coins (\d+) .* wall ([-\d.]+)")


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


def heard_row(lines):
    """The coins to listen for, [(frame, wall, streak)], from the probe's
    (frame, kind, coins, wall) lines; [] when there are too few."""
    tutorial_end = next(l[0] for l in lines if l[1] == "tutorial-end")
    heard, streak, last_frame = [], -1, None
    for i, line in enumerate(lines):
        if line[1] != "pickup":
            continue
        before = [l for l in lines[:i] if l[0] < line[0]]
        gained = line[2] - before[-1][2] if before else line[2]
        gap = line[0] - last_frame if last_frame is not None else None
        streak = streak + gained if gap is not None and gap <= STREAK_FRAMES else gained - 1
        if line[0] > tutorial_end and gained == 1 and (gap is None or gap >= ROW_GAP) and len(heard) < ROW:
            heard.append((line[0], line[3], streak))
        last_frame = line[0]
    return heard if len(heard) == ROW else []


def check_sound(log, capture, sound_check):
    """None when sound_check.py hears the row of coins after the tutorial and
    the crash's cry in the recording; else what went wrong."""
    lines = [(int(m.group(1)), m.group(2), int(m.group(3)), float(m.group(4)))
             for m in (WALL.search(l) for l in log.splitlines()) if m]
    start = next(l for l in lines if l[1] == "start")
    down = next(l for l in lines if l[1] == "down")
    row = heard_row(lines)
    if not row:
        return "not %d single coins %d frames after the coin before after the tutorial" % (ROW, ROW_GAP)
    sound = subprocess.run([sys.executable, sound_check, capture, "--start", "%.4f" % start[3],
                            "--coins", ",".join("%d:%.4f:%d" % c for c in row),
                            "--crash", "%d:%.4f" % (down[0], down[3]), "--frame-time", str(FRAME_TIME)],
                           capture_output=True, text=True)
    sys.stdout.write(sound.stdout)
    return None if sound.returncode == 0 else sound.stderr.strip()


def main(*args):
    # The sound is recorded in real time on the mixer's own thread, so a tone
    # can slip by a block or two against its frame; when that alone fails,
    # the run is played again, up to SOUND_ATTEMPTS times. Everything else is
    # checked, and must pass, on every play.
    for attempt in range(1, SOUND_ATTEMPTS + 1):
        status, slipped = play_and_check(*args)
        if not slipped or attempt == SOUND_ATTEMPTS:
            return status
        sys.stderr.write("RunCheck.FullRun: the recording slipped; playing the run again (%d of %d)\n"
                         % (attempt + 1, SOUND_ATTEMPTS))
    return 1


def play_and_check(player, builder, data, scene, tutorial_events, run_events, work, reference, dump, sound_check):
    """The run played and checked once: (status, whether only the sound failed)."""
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
    capture = os.path.join(work, "full-run-sound.wav")
    log, wrong = run_check.play(player, builder, data, scene, events, work, bundle,
                                {"KEMRA_APP_ROOT": home, "KEMRA_GAMESERVICE": "local", "KEMRA_AUDIO_OUTPUT": "null",
                                 "KEMRA_AUDIO_CAPTURE": capture}, frames)
    if wrong is not None:
        return fail(wrong, log), False
    said = check_steps(log, taps)
    if said is not None:
        return fail(said, log), False
    stored = run_check.read_preferences(home, bundle).get(tutorial_check.TUTORIAL_KEY)
    if stored != tutorial_check.TUTORIAL_DONE:
        return fail("the tutorial's end stored %r, not \"%s\"" % (stored, tutorial_check.TUTORIAL_DONE), log), False
    said = run_check.check_pictures(reference, work, PICTURES)
    if said is not None:
        return fail(said, log), False
    said, lines, values = minigame_check.check_run_end(log, work, home, dump)
    if said is not None:
        return fail(said, log), False
    said = check_sound(log, capture, sound_check)
    if said is not None:
        return fail("the sound: %s" % said, log), True
    over = next(m for m in lines if m.group(2) == "game-over")
    print("RunCheck.FullRun: the tutorial taught and stored done, the run's end at frame %s with score %s; "
          "best score %s, coins %s" % (over.group(1), over.group(4), values["bestScore"], values["coins"]))
    return 0, False


if __name__ == "__main__":
    if len(sys.argv) != 11:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
