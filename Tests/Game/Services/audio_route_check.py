#!/usr/bin/env python3
"""The audio-route listener in the player.

    audio_route_check.py PLAYER BUILDER DATA WORK

Builds Data/Checks/AudioRoute.json (a listener whose check component gives
it logging handlers) and plays 20 frames of Data/Checks/audio-route.events:
headphones unplugged at tick 5 (route change reason 2) and a category change
(reason 3) at tick 8. The route bridge must send exactly one message, so the
log shows one "audio-route-check: unplugged" line and no plugged-in line, and
no script raises an exception."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Content"))
import flow_check  # noqa: E402

import subprocess  # noqa: E402

NAME = "Services.AudioRouteInThePlayer"


def main(player, builder, data, work):
    bundle = flow_check.run_check.fresh(os.path.join(work, "audio-route-bundle"))
    subprocess.run([builder, bundle, "--scene", os.path.join(data, "Checks", "AudioRoute.json"), "--data", data],
                   check=True, capture_output=True)
    home = flow_check.run_check.fresh(os.path.join(work, "audio-route-home"))
    log, wrong = flow_check.play(player, bundle, home, work, 20, os.path.join(data, "Checks", "audio-route.events"))
    if wrong:
        return flow_check.fail(NAME, wrong, log)
    unplugged = log.count("audio-route-check: unplugged")
    plugged = log.count("audio-route-check: plugged in")
    if unplugged != 1 or plugged != 0:
        return flow_check.fail(NAME, "%d unplugged and %d plugged-in calls, wanted 1 and 0" % (unplugged, plugged), log)
    print("%s: one unplug, one handler call; the category change sent nothing" % NAME)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 5:
        sys.exit(main(*sys.argv[1:]))
    sys.stderr.write(__doc__)
    sys.exit(2)
