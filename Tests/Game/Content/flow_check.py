#!/usr/bin/env python3
"""The game's flow from its own data.

    flow_check.py menu PLAYER BUILDER DATA WORK
    flow_check.py run PLAYER BUILDER DATA EVENTS EXPECT WORK PROFILE_DUMP RENDER_REFERENCE

"menu" (ContentFlow.GameScene) builds Data/Scenes/order.json as scripts/play
does and plays 120 frames headless at 480x320 over a fresh application home,
offline: the first scene hands over to the game scene, whose run starts and
waits in its menu state (no run starts, so no profile is saved), and no
script raises an exception.

"run" (ContentFlow.Run) builds the first scene and the composed check scene
Data/Checks/GameFlow.json (the game scene and the run probe, which starts the
run on a tap in place of the main menu's Play button), seeds the preferences
with the three tutorial keys done, and plays EVENTS: the run plays, falls
into a barrier, starts the target game and ends; every screenshot line's
picture is accepted by render-reference against its render record, and
profile-dump reads the saved profile's best score, best distance and coins as
EXPECT gives them."""

import glob
import json
import os
import plistlib
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "RunCheck"))
import run_check  # noqa: E402

SEED = 3
TUTORIAL_KEYS = ("TutorialRun", "TutorialModeA", "TutorialModeB")
# Any text but the run's "pending" marks a tutorial step done.
TUTORIAL_DONE = "done"


def fail(what, message, log=""):
    sys.stderr.write("%s: %s\n" % (what, message))
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-check" in l or "xception" in l))
    return 1


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def play(player, bundle, home, work, frames, events=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({"XDG_DATA_HOME": home, "KEMRA_APP_ROOT": home, "KEMRA_REACHABILITY": "0"})
    command = [player, "-bundle", bundle, "-frames", str(frames), "-frame-time", "0.015625", "-random-seed", str(SEED),
               "-screen-size", "480x320"]
    if events:
        command += ["-events", events]
    run = subprocess.run(command, cwd=work, env=env, capture_output=True, text=True, timeout=600)
    log = run.stdout + run.stderr
    if run.returncode != 0:
        return log, "the player exited with %d" % run.returncode
    if "Exception" in log:
        return log, "a script raised an exception"
    return log, None


def check_menu(player, builder, data, work):
    bundle = fresh(os.path.join(work, "flow-game-bundle"))
    home = fresh(os.path.join(work, "flow-game-home"))
    subprocess.run([builder, bundle, "--order", os.path.join(data, "Scenes", "order.json"), "--data", data], check=True)
    log, wrong = play(player, bundle, home, work, 120)
    if wrong:
        return fail("ContentFlow.GameScene", wrong, log)
    for line in ("First scene loaded: 4 game object(s): Root, Services, Analytics, Native Services", "ConnectivityCheck: loading the game scene",
                 "RunController:Start()"):
        if line not in log:
            return fail("ContentFlow.GameScene", "the log has no line \"%s\"" % line, log)
    if os.path.exists(os.path.join(home, "Documents", "profile.dat")):
        return fail("ContentFlow.GameScene", "a run started without Play: a profile was saved", log)
    print("ContentFlow.GameScene: the game scene loaded and waits in its menu state")
    return 0


def seed_preferences(home, bundle):
    identifier = plistlib.load(open(os.path.join(bundle, "Info.plist"), "rb"))["CFBundleIdentifier"]
    folder = os.path.join(home, "Library", "Preferences")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, identifier + ".plist"), "wb") as out:
        plistlib.dump({key: TUTORIAL_DONE for key in TUTORIAL_KEYS}, out)


def check_run(player, builder, data, events, expect, work, dump, reference):
    bundle = fresh(os.path.join(work, "flow-run-bundle"))
    home = fresh(os.path.join(work, "flow-run-home"))
    for stale in glob.glob(os.path.join(work, "flow-*.png*")):
        os.remove(stale)
    subprocess.run([builder, bundle, "--scene", os.path.join(data, "Scenes", "level0.json"), "--scene",
                    os.path.join(data, "Checks", "GameFlow.json"), "--data", data], check=True)
    seed_preferences(home, bundle)
    log, wrong = play(player, bundle, home, work, 640, events)
    if wrong:
        return fail("ContentFlow.Run", wrong, log)
    kinds = [l.split()[3] for l in log.splitlines() if l.startswith("run-check: frame ")]
    for kind in ("start", "turn", "down", "target-game", "game-over", "finished"):
        if kinds.count(kind) != 1:
            return fail("ContentFlow.Run", "%d \"%s\" lines from the probe" % (kinds.count(kind), kind), log)
    pictures = sorted(l.split()[2] for l in open(events) if l.split()[1:2] == ["screenshot"])
    for picture in pictures:
        path = os.path.join(work, picture)
        check = subprocess.run([reference, "--record", path + ".json", "--image", path], capture_output=True, text=True)
        if check.returncode != 0:
            return fail("ContentFlow.Run", "render-reference refused %s: %s" % (picture, check.stderr.strip()), log)
    values, text = run_check.read_profile(dump, os.path.join(home, "Documents", "profile.dat"))
    if values is None:
        return fail("ContentFlow.Run", "profile-dump: %s" % text, log)
    for name, value in json.load(open(expect)).items():
        if values.get(name) != value:
            return fail("ContentFlow.Run", "profile %s is %s, not %s\n%s" % (name, values.get(name), value, text), log)
    print("ContentFlow.Run: %d pictures accepted; best score %s, distance %s, coins %s" % (
        len(pictures), values["bestScore"], values["bestDistance"], values["coins"]))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "menu":
        sys.exit(check_menu(*sys.argv[2:]))
    if len(sys.argv) == 10 and sys.argv[1] == "run":
        sys.exit(check_run(*sys.argv[2:]))
    sys.stderr.write(__doc__)
    sys.exit(2)
