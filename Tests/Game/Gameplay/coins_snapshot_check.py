#!/usr/bin/env python3
"""Gameplay.TenCoinsInTheSnapshot: ten coins on the player's lane are each
credited once as the run passes them, and the run snapshot F1 saves shows
the coin statistic 10.

    coins_snapshot_check.py PLAYER BUILDER DATA SCENE WORK SNAPSHOT_DUMP

SCENE is the run check scene; the check plays it with the keyboard input
switched on (as Gameplay.KeysSaveAndLoadTheSnapshot does) and ten coins
(CoinEntity, each with the five parts its states show and hide) lying
12.5 units apart on the centre lane ahead of the start, where the run's own
world puts no coin before the save. After the start tap the run passes them;
F1 at tick 300, well after the last has ridden along and been credited,
saves the snapshot, which snapshot-dump must show with 10 collected coins.
The same run without the ten coins saves 0, so the coins counted are these."""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import keys_snapshot_check as keys  # noqa: E402

NAME = "Gameplay.TenCoinsInTheSnapshot"
COINS = 10
FIRST_Z, SPACING, HEIGHT = 100.0, 12.5, 3.0
SAVE_TICK = 300
COLLECTED = re.compile(r"<coinsCollected>(-?\d+)</coinsCollected>")


def fail(message, log=""):
    sys.stderr.write("%s: %s\n" % (NAME, message))
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "napshot" in l or "xception" in l))
    return 1


def coin(i):
    """A coin on the centre lane with its five parts. It lies at the origin
    of a holder placed on the lane: a coin rests at its local rest position,
    which the world's placement stores and which is the origin until then."""
    name = "LaneCoin%d" % i
    parts = {"part%d" % k: {"ref": "%s/Coin/Part%d" % (name, k)} for k in range(1, 6)}
    return {"name": name, "components": [{"class": "Transform",
                                          "m_LocalPosition": [0.0, HEIGHT, FIRST_Z + SPACING * i]}],
            "children": [{"name": "Coin", "components": [
                {"class": "Transform"}, {"class": "MonoBehaviour", "script": "CoinEntity", "fields": parts}],
                "children": [{"name": "Part%d" % k, "components": [{"class": "Transform"}]} for k in range(1, 6)]}]}


def saved_coins(player, builder, data, scene, work, dump, with_coins):
    """The coin statistic of the snapshot F1 saves, or what went wrong."""
    suffix = "coins" if with_coins else "bare"
    keyed = keys.keyed_scene(scene, work)
    if with_coins:
        description = json.load(open(keyed))
        description["gameObjects"].extend(coin(i) for i in range(COINS))
        json.dump(description, open(keyed, "w"))
    bundle = os.path.join(work, "coins-check-bundle-" + suffix)
    home = os.path.join(work, "coins-check-home-" + suffix)
    subprocess.run([builder, bundle, "--scene", keyed, "--data", data], check=True, capture_output=True)
    status, log = keys.play(player, bundle, home, work, SAVE_TICK + 20, keys.START + keys.press(SAVE_TICK, keys.F1))
    if status != 0 or "Exception" in log:
        return None, "the launch %s the ten coins exited with %d or raised" % (
            "with" if with_coins else "without", status), log
    snapshot = os.path.join(home, "Documents", "run.snapshot")
    if not os.path.isfile(snapshot):
        return None, "F1 left no snapshot", log
    shown = subprocess.run([dump, snapshot], capture_output=True, text=True)
    found = COLLECTED.search(shown.stdout)
    if shown.returncode != 0 or found is None:
        return None, "snapshot-dump shows no coin statistic: " + shown.stderr, log
    return int(found.group(1)), None, log


def main(player, builder, data, scene, work, dump):
    # The keys check writes its scene and events under the same names: a
    # folder of our own lets the two run side by side.
    work = os.path.join(work, "coins-snapshot-check")
    os.makedirs(work, exist_ok=True)
    counts = {}
    for with_coins in (False, True):
        count, wrong, log = saved_coins(player, builder, data, scene, work, dump, with_coins)
        if wrong is not None:
            return fail(wrong, log)
        counts[with_coins] = count
    if counts[False] != 0:
        return fail("the run without the ten coins saved %d coins" % counts[False])
    if counts[True] != COINS:
        return fail("the run past the ten coins saved %d coins, not %d" % (counts[True], COINS))
    print("%s: the snapshot after the ten coins shows %d coins, without them 0" % (NAME, counts[True]))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 7:
        sys.exit(main(*sys.argv[1:7]))
    sys.stderr.write(__doc__)
    sys.exit(2)
