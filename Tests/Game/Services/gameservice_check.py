#!/usr/bin/env python3
"""The game-service controller in the player.

    gameservice_check.py PLAYER BUILDER DATA EVENTS WORK

Builds the first scene and the composed check scene Data/Checks/GameFlow.json
(the game scene, which holds the GameCenterController, and the run probe),
seeds the preferences with the tutorial done and plays EVENTS (a short run of
the game, quick-fall.events beside this file, without its screenshots) and a
while of the menu after it,
with the in-process game service (KEMRA_GAMESERVICE=local) seeded with a
local player and three leaderboards (KEMRA_GAMESERVICE_SEED). The player
signs in; nothing is reported while the run plays; once the run is over the
controller synchronises and the run's objective progress reaches the service
("GameService: achievement ... reported" lines after the probe's game-over
line); no script raises an exception."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Content"))
import flow_check  # noqa: E402

import subprocess  # noqa: E402

NAME = "Services.GameServiceInThePlayer"
# The synchronisation needs some seconds of the frame clock (one step a
# second) after the run's end: the menu plays on for these frames after the
# last event.
MARGIN_FRAMES = 600
SEED = {
    "localPlayer": {"playerID": "G:check", "alias": "Checker"},
    "leaderboards": [
        {"identifier": "kemra.run.best-score", "title": "Best score", "localScores": [5]},
        {"identifier": "kemra.run.best-distance", "title": "Best distance", "localScores": [7]},
        {"identifier": "kemra.run.runs", "title": "Runs", "localScores": [2]},
    ],
    "achievements": [],
}


def main(player, builder, data, events, work):
    bundle = flow_check.run_check.fresh(os.path.join(work, "gameservice-bundle"))
    home = flow_check.run_check.fresh(os.path.join(work, "gameservice-home"))
    subprocess.run([builder, bundle, "--scene", os.path.join(data, "Scenes", "level0.json"), "--scene",
                    os.path.join(data, "Checks", "GameFlow.json"), "--data", data], check=True, capture_output=True)
    flow_check.seed_preferences(home, bundle)
    seed = os.path.join(work, "gameservice-seed.json")
    with open(seed, "w") as out:
        json.dump(SEED, out)
    run_events = os.path.join(work, "gameservice.events")
    with open(events) as source, open(run_events, "w") as out:
        out.writelines(l for l in source if l.split()[1:2] != ["screenshot"])
    os.environ.update({"KEMRA_GAMESERVICE": "local", "KEMRA_GAMESERVICE_SEED": seed})
    frames = flow_check.last_tick(run_events) + MARGIN_FRAMES
    log, wrong = flow_check.play(player, bundle, home, work, frames, run_events)
    if wrong:
        return flow_check.fail(NAME, wrong, log)
    lines = log.splitlines()
    over = [i for i, l in enumerate(lines) if re.match(r"run-check: frame \d+ game-over ", l)]
    if len(over) != 1:
        return flow_check.fail(NAME, "%d game-over lines from the probe" % len(over), log)
    reports = [i for i, l in enumerate(lines) if re.match(r"GameService: achievement kemra\.run\.\S+ reported at ", l)]
    if not reports:
        return flow_check.fail(NAME, "no achievement reached the game service", log)
    if reports[0] < over[0]:
        return flow_check.fail(NAME, "an achievement was reported while the run played", log)
    print("%s: the player signed in and %d objectives' progress reached the game service after the run" % (
        NAME, len(reports)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 6:
        sys.exit(main(*sys.argv[1:]))
    sys.stderr.write(__doc__)
    sys.exit(2)
