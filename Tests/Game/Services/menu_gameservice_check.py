#!/usr/bin/env python3
"""Services.GameServiceAtTheMenu: the game-service controller synchronises at
the main menu.

    menu_gameservice_check.py PLAYER BUILDER DATA WORK

Builds the menu check scene Data/Checks/MainMenu.json (the menu, the
game-service controller and the run's six leaderboard ids; its driver marks
objectives 1 and 2 met and logs the controller's states every 30 frames) and
plays it for 300 frames of 0.02 s with the in-process game service
(KEMRA_GAMESERVICE=local) seeded with a local player and three
leaderboards (KEMRA_GAMESERVICE_SEED). The controller signs in, loads the
achievements (none on the service), the three titles and each
leaderboard's scores, and reaches score state 4 (applied); the objectives
the profile holds and the service does not were queued by the merge and the
service records each once; no script raises an exception."""

import json
import os
import re
import shutil
import subprocess
import sys

NAME = "Services.GameServiceAtTheMenu"
FRAMES = 300
SEED = {
    "localPlayer": {"playerID": "G:menu", "alias": "Menu"},
    "leaderboards": [
        {"identifier": "kemra.run.best-score", "title": "Best score", "localScores": [5]},
        {"identifier": "kemra.run.best-distance", "title": "Best distance", "localScores": [7]},
        {"identifier": "kemra.run.runs", "title": "Runs", "localScores": [2]},
    ],
    "achievements": [],
}
STATES = re.compile(r"ScreenCheck: frame (\d+) .* game-service achievements (\d) titles (\d) scores (\d)")
REPORTED = re.compile(r"GameService: achievement (\S+) reported at ([\d.]+)%")


def fail(message, log=""):
    sys.stderr.write("%s: %s\n" % (NAME, message))
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "GameService" in l or "ScreenCheck" in l or
                             "xception" in l))
    return 1


def main(player, builder, data, work):
    bundle = os.path.join(work, "menu-gameservice-bundle")
    home = os.path.join(work, "menu-gameservice-home")
    for folder in (bundle, home):
        shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(home)
    subprocess.run([builder, bundle, "--scene", os.path.join(data, "Checks", "MainMenu.json"), "--data", data],
                   check=True, capture_output=True)
    seed = os.path.join(work, "menu-gameservice-seed.json")
    with open(seed, "w") as out:
        json.dump(SEED, out)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({"XDG_DATA_HOME": home, "KEMRA_APP_ROOT": home, "KEMRA_GAMESERVICE": "local",
                "KEMRA_GAMESERVICE_SEED": seed})
    run = subprocess.run([player, "-bundle", bundle, "-frames", str(FRAMES), "-frame-time", "0.02", "-screen-size",
                          "480x320"], cwd=work, env=env, capture_output=True, text=True, timeout=600)
    log = run.stdout + run.stderr
    if run.returncode != 0:
        return fail("the player exited with %d" % run.returncode, log)
    if "Exception" in log:
        return fail("a script raised an exception", log)
    states = [tuple(map(int, m.groups())) for m in map(STATES.search, log.splitlines()) if m]
    if not states or states[-1][0] != FRAMES:
        return fail("no state line of the controller at frame %d" % FRAMES, log)
    if states[0][3] == 4:
        return fail("the scores were applied at frame %d already, before any step" % states[0][0], log)
    _, achievements, titles, scores = states[-1]
    if (achievements, titles, scores) != (4, 3, 4):
        return fail("the controller ends with achievements %d, titles %d, scores %d, not 4, 3, 4" % (
            achievements, titles, scores), log)
    if "GameService: an achievement report failed" in log:
        return fail("the service refused an achievement report", log)
    reported = REPORTED.findall(log)
    ids = sorted(i for i, _ in reported)
    if len(ids) != 2 or len(set(ids)) != 2 or any(float(p) != 100.0 for _, p in reported):
        return fail("the service recorded %s, not the two met objectives once each at 100%%" % reported, log)
    print("%s: score state 4 by frame %d; the service recorded %s" % (
        NAME, next(f for f, _, _, s in states if s == 4), ", ".join(ids)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 5:
        sys.exit(main(*sys.argv[1:]))
    sys.stderr.write(__doc__)
    sys.exit(2)
