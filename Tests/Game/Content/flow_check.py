#!/usr/bin/env python3
"""The game's flow from its own data.

    flow_check.py menu PLAYER BUILDER DATA EVENTS WORK UI_REFERENCE
    flow_check.py run PLAYER BUILDER DATA EVENTS EXPECT WORK PROFILE_DUMP RENDER_REFERENCE UI_REFERENCE HOME
    flow_check.py second PLAYER BUILDER DATA EVENTS EXPECT WORK PROFILE_DUMP UI_REFERENCE HOME FONT_MAKER
    flow_check.py tutorial PLAYER BUILDER DATA EVENTS WORK UI_REFERENCE
    flow_check.py level PLAYER BUILDER DATA EVENTS EXPECT WORK PROFILE_DUMP
    flow_check.py reports PLAYER BUILDER DATA EVENTS EXPECT WORK PROFILE_DUMP UI_REFERENCE

"menu" (ContentFlow.GameScene) builds Data/Scenes/order.json as scripts/play
does and plays EVENTS headless at 480x320 over a fresh application home,
offline: the first scene hands over to the game scene, whose run waits in its
menu state with the main menu shown (no profile is saved before Play); the
menu picture is accepted by ui-reference against the main menu's own
expectation (Data/Checks/MainMenu.480x320.expect.json: the same prefab under
the same automatic UI root), and the picture after the tap on Play against
play.480x320.expect.json beside this file (the menu gone, the HUD up); no
script raises an exception.

"run" (ContentFlow.FullRun) builds the first scene and the composed check scene
Data/Checks/GameFlow.json (the game scene and the run probe, which starts the
run on a tap, through the main menu's Play button where the menu is up),
seeds the preferences with the three tutorial keys done, and plays EVENTS
over a fresh application home at HOME:
the run plays, falls into a barrier, starts the target game and ends, the
results screen shows, and its Restart button brings back the main menu; the
results and menu pictures are accepted by ui-reference against their
expectations, every other screenshot line's picture by render-reference
against its render record, and
profile-dump reads the saved profile's best score, best distance and coins as
EXPECT gives them.

"second" (ContentFlow.SecondLaunch) launches the game again, as scripts/play
builds it, over a copy of the application home "run" left at HOME (so that
"run" may be played again): the main menu's Links, then the link screen's
information button; the information screen's picture is accepted by
ui-reference against info.480x320.expect.json (its best-score line printed,
its coin line equal to the profile's balance printed with the game's font:
its page and glyph table made by FONT_MAKER from the font description the
built data renders), the profile still holds EXPECT's
figures, and the preferences count the second launch. The information
screen's close brings the menu back, whose options button opens the options
screen: its volume sliders stand at the preferences' volumes
(options.480x320.expect.json), and a tap on the effects slider moves it
(options-set.480x320.expect.json) and stores the new volume in the
preferences. The options screen's close brings the menu back; its Links
opens the link screen a second time, seen at its rest as the first time
(link-again.480x320.expect.json), and its external-links button opens the
external-link screen (links.480x320.expect.json).

"tutorial" (ContentFlow.Tutorial) launches the game, as scripts/play builds
it, over a fresh application home and taps Play: the run teaches its
tutorial, and the picture once step 0's hint has faded in is accepted by
ui-reference against tutorial.480x320.expect.json (the hint's sprite at its
place), the picture before it refused.

"level" (ContentFlow.LevelReward) plays the run of "run" (EVENTS is
full.events, its screenshot lines left out) over a home of its own, on the
check scene Data/Checks/GameFlowLevelUp.json, whose probe marks objectives 4
and 6 met in the profile (and saves it) at the tap on Play: the run meets
objective 5, the last of level 2, so the objectives screen credits the
level's reward. Two objectives met raise the objective level from 10 to 12,
which multiplies the run's earned score; EXPECT holds the figures that gives.
profile-dump must read a balance of the game over's coins plus the level
reward, a best score of the game over's score, and EXPECT's figures.

"reports" (ContentFlow.GameServiceReports) launches the check scene
Data/Checks/GameFlow.json with the in-process game service
(KEMRA_GAMESERVICE=local) seeded with the run's six leaderboards and a local
player, and plays EVENTS: the main menu stays up until the game-service
controller has brought the service's scores into the profile (the probe's
"gameservice-scores" line, before "start"; the service's runs leaderboard
holds 2), then Play, a tilt into the first barrier, a fall without a token
and the results screen, which reports the run. The service must record
each of the profile's six leaderboard values that is not 0 once, at its
leaderboard, with the value profile-dump reads, and none that is 0; EXPECT
holds the six values (the runs count 3: the service's 2 and this run). The
results picture is accepted by ui-reference against
reports-results.480x320.expect.json: the results card with the game-service
bar a signed-in player sees."""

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
# The rating prompt counts the game's launches in the preferences.
LAUNCH_COUNT_KEY = "RateLaunchCount"
# The volumes the options screen's sliders leave after second.events' tap.
VOLUMES_SET = {"EffectsVolume": 0.25, "MusicVolume": 0.5}


def fail(what, message, log=""):
    sys.stderr.write("%s: %s\n" % (what, message))
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-check" in l or "xception" in l))
    return 1


def last_tick(events):
    """The latest tick an events file names."""
    with open(events) as lines:
        return max(int(l.split()[0]) for l in lines if l.strip() and not l.startswith("#"))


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


def check_menu(player, builder, data, events, work, ui_reference):
    # Each picture of the menu events and the expectation it is held to.
    pictures = (("menu-home.png", os.path.join(data, "Checks", "MainMenu.480x320.expect.json")),
                ("menu-play.png", os.path.join(os.path.dirname(os.path.abspath(__file__)), "play.480x320.expect.json")))
    bundle = run_check.fresh(os.path.join(work, "flow-game-bundle"))
    home = run_check.fresh(os.path.join(work, "flow-game-home"))
    for picture, _ in pictures:
        if os.path.exists(os.path.join(work, picture)):
            os.remove(os.path.join(work, picture))
    subprocess.run([builder, bundle, "--order", os.path.join(data, "Scenes", "order.json"), "--data", data], check=True)
    log, wrong = play(player, bundle, home, work, 120, events)
    if wrong:
        return fail("ContentFlow.GameScene", wrong, log)
    for line in ("First scene loaded: 4 game object(s): Root, Services, Analytics, Native Services", "ConnectivityCheck: loading the game scene",
                 "RunController:Start()"):
        if line not in log:
            return fail("ContentFlow.GameScene", "the log has no line \"%s\"" % line, log)
    if os.path.exists(os.path.join(home, "Documents", "profile.dat")):
        return fail("ContentFlow.GameScene", "a run ended within two seconds of Play: a profile was saved", log)
    for picture, expect in pictures:
        check = subprocess.run([ui_reference, expect, os.path.join(work, picture)], capture_output=True, text=True)
        if check.returncode != 0:
            said = (check.stdout + check.stderr).strip().splitlines()
            return fail("ContentFlow.GameScene", "ui-reference refused %s: %s" % (picture, said[-1] if said else ""), log)
    print("ContentFlow.GameScene: the game starts at its main menu, and Play hides it and starts the run")
    return 0


def seed_preferences(home, bundle):
    path = run_check.preferences_path(home, bundle)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        plistlib.dump({key: TUTORIAL_DONE for key in TUTORIAL_KEYS}, out)


# What the run of full.events must do, once each and in this order: start, take
# the event token, fall, start the target game, show its screen, end and
# finish.
RUN_STEPS = ("start", "token", "down", "target-game", "minigame", "game-over", "finished")
# The pictures held to a screen's expectation by ui-reference (beside this
# file, or under Data/Checks); every other picture of the events goes to
# render-reference.
SCREEN_PICTURES = {"flow-menu.png": os.path.join("Checks", "MainMenu.480x320.expect.json"),
                   "flow-minigame.png": "minigame.480x320.expect.json", "flow-prize.png": "prize.480x320.expect.json",
                   "flow-objectives.png": "objectives.480x320.expect.json",
                   "flow-results.png": "results.480x320.expect.json",
                   "flow-menu-again.png": os.path.join("Checks", "MainMenu.480x320.expect.json")}


def screen_expectation(picture, data):
    name = SCREEN_PICTURES[picture]
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    return here if os.path.exists(here) else os.path.join(data, name)


def prized_score(before, prize):
    """The score after the mini-game's prize "prize-<kind>-<amount>": points
    add, a multiplier multiplies, an item leaves the score."""
    _, kind, amount = prize.split("-")
    if kind == "4":
        return before + int(amount)
    if kind == "2":
        return int(before * int(amount))
    return before


def check_run_lines(log):
    """None when the probe's lines show the run's steps once each and in
    order, the corners turned, one prize applied and the game over's score
    that of the fall with the prize; else what went wrong."""
    lines = [l.split() for l in log.splitlines() if l.startswith("run-check: frame ")]
    kinds = [l[3] for l in lines]
    for kind in RUN_STEPS:
        if kinds.count(kind) != 1:
            return "%d \"%s\" lines from the probe" % (kinds.count(kind), kind)
    if [k for k in kinds if k in RUN_STEPS] != list(RUN_STEPS):
        return "the run's steps came in the order %s" % [k for k in kinds if k in RUN_STEPS]
    if "turn" not in kinds:
        return "the run never turned"
    prizes = [l for l in lines if l[3].startswith("prize-")]
    if len(prizes) != 1:
        return "%d prizes applied, not the one of the one free try" % len(prizes)
    def score(step):
        line = next(l for l in lines if l[3] == step)
        return int(line[line.index("score") + 1])
    wanted = prized_score(score("down"), prizes[0][3])
    if score("game-over") != wanted:
        return "the game over's score is %d, not %d (%s after %d)" % (score("game-over"), wanted, prizes[0][3],
                                                                        score("down"))
    return None


def check_run(player, builder, data, events, expect, work, dump, reference, ui_reference, home):
    bundle = run_check.fresh(os.path.join(work, "flow-run-bundle"))
    home = run_check.fresh(home)
    for stale in glob.glob(os.path.join(work, "flow-*.png*")):
        os.remove(stale)
    subprocess.run([builder, bundle, "--scene", os.path.join(data, "Scenes", "level0.json"), "--scene",
                    os.path.join(data, "Checks", "GameFlow.json"), "--data", data], check=True)
    seed_preferences(home, bundle)
    frames = last_tick(events) + 10
    log, wrong = play(player, bundle, home, work, frames, events)
    if wrong:
        return fail("ContentFlow.FullRun", wrong, log)
    wrong = check_run_lines(log)
    if wrong:
        return fail("ContentFlow.FullRun", wrong, log)
    pictures = sorted(l.split()[2] for l in open(events) if l.split()[1:2] == ["screenshot"])
    for picture in pictures:
        path = os.path.join(work, picture)
        if picture in SCREEN_PICTURES:
            check = subprocess.run([ui_reference, screen_expectation(picture, data), path], capture_output=True,
                                   text=True)
        else:
            check = subprocess.run([reference, "--record", path + ".json", "--image", path], capture_output=True, text=True)
        if check.returncode != 0:
            said = (check.stdout + check.stderr).strip().splitlines()
            return fail("ContentFlow.FullRun", "%s refused %s: %s" % (
                "ui-reference" if picture in SCREEN_PICTURES else "render-reference", picture,
                said[-1] if said else ""), log)
    values, text = run_check.read_profile(dump, os.path.join(home, "Documents", "profile.dat"))
    if values is None:
        return fail("ContentFlow.FullRun", "profile-dump: %s" % text, log)
    for name, value in json.load(open(expect)).items():
        if values.get(name) != value:
            return fail("ContentFlow.FullRun", "profile %s is %s, not %s\n%s" % (name, values.get(name), value, text), log)
    print("ContentFlow.FullRun: %d pictures accepted; best score %s, distance %s, coins %s" % (
        len(pictures), values["bestScore"], values["bestDistance"], values["coins"]))
    return 0


def printed_coins(expectation):
    """The coin balance the information screen's expectation prints."""
    texts = json.load(open(expectation)).get("texts", [])
    return next((t.get("string") for t in texts if t.get("what") == "Coins"), None)


def check_second(player, builder, data, events, expect, work, dump, ui_reference, first, font_maker):
    if not os.path.exists(os.path.join(first, "Documents", "profile.dat")):
        return fail("ContentFlow.SecondLaunch", "no profile of a first launch under %s (ContentFlow.FullRun makes it)" % first)
    bundle = run_check.fresh(os.path.join(work, "flow-second-bundle"))
    home = os.path.join(work, "flow-second-home")
    shutil.rmtree(home, ignore_errors=True)
    shutil.copytree(first, home)
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = (("flow-info.png", "info.480x320.expect.json"), ("flow-options.png", "options.480x320.expect.json"),
                ("flow-options-set.png", "options-set.480x320.expect.json"),
                ("flow-link-again.png", "link-again.480x320.expect.json"), ("flow-links.png", "links.480x320.expect.json"))
    for picture, _ in pictures:
        if os.path.exists(os.path.join(work, picture)):
            os.remove(os.path.join(work, picture))
    subprocess.run([builder, bundle, "--order", os.path.join(data, "Scenes", "order.json"), "--data", data], check=True)
    # The page and glyph table the builder renders from the labels' font.
    fonts = run_check.fresh(os.path.join(work, "flow-second-font"))
    subprocess.run([font_maker, fonts, "DejaVuSans", "--description",
                    os.path.join(data, "Fonts", "Resources", "DejaVuSans.font.json")], check=True, capture_output=True)
    frames = last_tick(events) + 10
    log, wrong = play(player, bundle, home, work, frames, events)
    if wrong:
        return fail("ContentFlow.SecondLaunch", wrong, log)
    for picture, expectation in pictures:
        check = subprocess.run([ui_reference, os.path.join(here, expectation), os.path.join(work, picture), fonts],
                               capture_output=True, text=True)
        if check.returncode != 0:
            said = (check.stdout + check.stderr).strip().splitlines()
            return fail("ContentFlow.SecondLaunch", "ui-reference refused %s: %s" % (picture, said[-1] if said else ""), log)
    values, text = run_check.read_profile(dump, os.path.join(home, "Documents", "profile.dat"))
    if values is None:
        return fail("ContentFlow.SecondLaunch", "profile-dump: %s" % text, log)
    for name, value in json.load(open(expect)).items():
        if values.get(name) != value:
            return fail("ContentFlow.SecondLaunch", "profile %s is %s, not %s\n%s" % (name, values.get(name), value, text))
    # The picture's coin line was held to the balance its expectation prints.
    if printed_coins(os.path.join(here, "info.480x320.expect.json")) != values["coins"]:
        return fail("ContentFlow.SecondLaunch", "info.480x320.expect.json prints coins %s, the profile holds %s" % (
            printed_coins(os.path.join(here, "info.480x320.expect.json")), values["coins"]))
    preferences = run_check.read_preferences(home, bundle)
    if preferences.get(LAUNCH_COUNT_KEY) != 2:
        return fail("ContentFlow.SecondLaunch", "the preferences count %s launches, not 2" % preferences.get(LAUNCH_COUNT_KEY))
    # The tap on the effects slider reached the audio controller, which keeps
    # the volume in the preferences; the music volume stays at its default.
    for key, volume in VOLUMES_SET.items():
        if preferences.get(key) is None or abs(preferences[key] - volume) > 1e-6:
            return fail("ContentFlow.SecondLaunch", "the preferences hold %s %s, not %s" % (key, preferences.get(key), volume))
    print("ContentFlow.SecondLaunch: the information screen shows the kept profile (coins %s, best score %s); "
          "launch 2" % (values["coins"], values["bestScore"]))
    return 0


def check_tutorial(player, builder, data, events, work, ui_reference):
    bundle = run_check.fresh(os.path.join(work, "flow-tutorial-bundle"))
    home = run_check.fresh(os.path.join(work, "flow-tutorial-home"))
    pictures = [l.split()[2] for l in open(events) if l.split()[1:2] == ["screenshot"]]
    for picture in pictures:
        if os.path.exists(os.path.join(work, picture)):
            os.remove(os.path.join(work, picture))
    subprocess.run([builder, bundle, "--order", os.path.join(data, "Scenes", "order.json"), "--data", data], check=True)
    frames = last_tick(events) + 10
    log, wrong = play(player, bundle, home, work, frames, events)
    if wrong:
        return fail("ContentFlow.Tutorial", wrong, log)
    expectation = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tutorial.480x320.expect.json")
    # The last picture shows the hint; every earlier one comes before it.
    for i, picture in enumerate(pictures):
        check = subprocess.run([ui_reference, expectation, os.path.join(work, picture)], capture_output=True, text=True)
        shown = i == len(pictures) - 1
        if (check.returncode == 0) != shown:
            said = (check.stdout + check.stderr).strip().splitlines()
            return fail("ContentFlow.Tutorial", "ui-reference %s %s: %s" % (
                "refused" if shown else "accepted", picture, said[-1] if said else ""), log)
    print("ContentFlow.Tutorial: a fresh first launch teaches the tutorial, its first hint on screen")
    return 0


# What the level's objectives screen credits when the run completes a level
# (the objectives screen's level reward).
LEVEL_REWARD = 1000


def game_over_figures(log):
    """The game over line's score and coins, or None."""
    for l in log.splitlines():
        words = l.split()
        if l.startswith("run-check: frame ") and words[3] == "game-over":
            return int(words[words.index("score") + 1]), int(words[words.index("coins") + 1])
    return None


def check_profile(what, dump, home, expect, log):
    """The saved profile's values, or None after reporting where they differ
    from EXPECT's."""
    values, text = run_check.read_profile(dump, os.path.join(home, "Documents", "profile.dat"))
    if values is None:
        fail(what, "profile-dump: %s" % text, log)
        return None
    for name, value in json.load(open(expect)).items():
        if values.get(name) != value:
            fail(what, "profile %s is %s, not %s\n%s" % (name, values.get(name), value, text), log)
            return None
    return values


def check_level(player, builder, data, events, expect, work, dump):
    what = "ContentFlow.LevelReward"
    # A folder of its own: the run's pictures must not meet "run"'s.
    place = run_check.fresh(os.path.join(work, "flow-level"))
    bundle = os.path.join(place, "bundle")
    home = run_check.fresh(os.path.join(place, "home"))
    subprocess.run([builder, bundle, "--scene", os.path.join(data, "Scenes", "level0.json"), "--scene",
                    os.path.join(data, "Checks", "GameFlowLevelUp.json"), "--data", data], check=True)
    seed_preferences(home, bundle)
    played = os.path.join(place, "level.events")
    with open(events) as lines, open(played, "w") as out:
        out.writelines(l for l in lines if l.split()[1:2] != ["screenshot"])
    log, wrong = play(player, bundle, home, place, last_tick(played) + 10, played)
    wrong = wrong or check_run_lines(log)
    if wrong:
        return fail(what, wrong, log)
    score, coins = game_over_figures(log)
    values = check_profile(what, dump, home, expect, log)
    if values is None:
        return 1
    if values["coins"] != str(coins + LEVEL_REWARD) or values["bestScore"] != str(score):
        return fail(what, "the profile holds coins %s and best score %s, not the run's %d coins and the level's %d, "
                          "and its score %d" % (values["coins"], values["bestScore"], coins, LEVEL_REWARD, score), log)
    print("%s: the run completed level 2: coins %s (%d collected + %d), best score %s" % (
        what, values["coins"], coins, LEVEL_REWARD, values["bestScore"]))
    return 0


# The run's six leaderboards, in the run controller's order, and the profile
# value each reports.
LEADERBOARDS = (("kemra.run.best-score", "bestScore"), ("kemra.run.best-distance", "bestDistance"),
                ("kemra.run.best-points", "bestPoints"), ("kemra.run.zone-hits", "bestValueD"),
                ("kemra.run.runs", "runsPlayed"), ("kemra.run.total-distance", "totalDistance"))
# The service's own scores: the runs leaderboard counts two earlier runs.
SERVICE_SCORES = {"kemra.run.runs": [2]}
REPORT_STEPS = ("gameservice-scores", "start", "down", "target-game", "game-over", "finished")


def service_seed(path):
    seed = {"localPlayer": {"playerID": "G:flow", "alias": "Flow"}, "achievements": [],
            "leaderboards": [{"identifier": i, "title": name, "localScores": SERVICE_SCORES.get(i, [])}
                             for i, name in LEADERBOARDS]}
    with open(path, "w") as out:
        json.dump(seed, out)
    return path


def check_reports(player, builder, data, events, expect, work, dump, ui_reference):
    what = "ContentFlow.GameServiceReports"
    place = run_check.fresh(os.path.join(work, "flow-reports"))
    bundle = os.path.join(place, "bundle")
    home = run_check.fresh(os.path.join(place, "home"))
    subprocess.run([builder, bundle, "--scene", os.path.join(data, "Scenes", "level0.json"), "--scene",
                    os.path.join(data, "Checks", "GameFlow.json"), "--data", data], check=True)
    seed_preferences(home, bundle)
    os.environ.update({"KEMRA_GAMESERVICE": "local",
                       "KEMRA_GAMESERVICE_SEED": service_seed(os.path.join(place, "service-seed.json"))})
    log, wrong = play(player, bundle, home, place, last_tick(events) + 10, events)
    if wrong:
        return fail(what, wrong, log)
    kinds = [l.split()[3] for l in log.splitlines() if l.startswith("run-check: frame ")]
    if [k for k in kinds if k in REPORT_STEPS] != list(REPORT_STEPS):
        return fail(what, "the run's steps came in the order %s, not %s" % (
            [k for k in kinds if k in REPORT_STEPS], list(REPORT_STEPS)), log)
    expectation = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reports-results.480x320.expect.json")
    check = subprocess.run([ui_reference, expectation, os.path.join(place, "flow-reports-results.png")],
                           capture_output=True, text=True)
    if check.returncode != 0:
        said = (check.stdout + check.stderr).strip().splitlines()
        return fail(what, "ui-reference refused flow-reports-results.png: %s" % (said[-1] if said else ""), log)
    values = check_profile(what, dump, home, expect, log)
    if values is None:
        return 1
    reported = [l.split() for l in log.splitlines() if l.startswith("GameService: score ")]
    for leaderboard, name in LEADERBOARDS:
        at = [int(l[2]) for l in reported if l[-1] == leaderboard]
        wanted = [int(values[name])] if values[name] != "0" else []
        if at != wanted:
            return fail(what, "the service recorded %s at %s, not the profile's %s %s" % (
                at, leaderboard, name, values[name]), log)
    print("%s: the service recorded %s" % (what, ", ".join("%s %s" % (l[-1], l[2]) for l in reported)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 8 and sys.argv[1] == "menu":
        sys.exit(check_menu(*sys.argv[2:]))
    if len(sys.argv) == 12 and sys.argv[1] == "run":
        sys.exit(check_run(*sys.argv[2:]))
    if len(sys.argv) == 12 and sys.argv[1] == "second":
        sys.exit(check_second(*sys.argv[2:]))
    if len(sys.argv) == 8 and sys.argv[1] == "tutorial":
        sys.exit(check_tutorial(*sys.argv[2:]))
    if len(sys.argv) == 9 and sys.argv[1] == "level":
        sys.exit(check_level(*sys.argv[2:]))
    if len(sys.argv) == 10 and sys.argv[1] == "reports":
        sys.exit(check_reports(*sys.argv[2:]))
    sys.stderr.write(__doc__)
    sys.exit(2)
