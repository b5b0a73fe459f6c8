#!/usr/bin/env python3
"""The start-up status screen in the player, driven by the service's messages.

    transfer_check.py PLAYER BUILDER DATA WORK

Builds Data/Checks/TransferStatus.json (the status screen with its labels and
preference store, the callback manager and a witness of scene loads) as
scene 0 and Data/Checks/Quads.json as scene 1, then plays 60 frames twice:

- with Data/Checks/transfer.events, whose "send-message PluginCallbackManager
  OnServiceReady" line at tick 10 is the service reporting ready: the manager
  and then the screen log their ready lines in a frame from 10 on (the
  message queue delivers in a later frame: here frame 12), the screen finds
  nothing required and scene 1 loads in the very next frame (the witness's
  "transfer-check: frame N" lines tell the frames apart);
- without events: the screen waits in its prepare state (the facade was
  asked to connect) and loads nothing.

No script may raise an exception in either run."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Content"))
import flow_check  # noqa: E402

import subprocess  # noqa: E402

NAME = "Services.TransferStatusInThePlayer"
FRAMES = 60
READY_LINE = "PluginStatusScreen: the service is ready"
CONNECT_LINE = "PluginFacade: connect"
MANAGER_READY = "PluginCallbackManager: service ready"
LOADED = re.compile(r"transfer-check: level (\d+) loaded after frame (\d+)")
FRAME = re.compile(r"transfer-check: frame (\d+)$")
# The message queue's delivery: the line's tick and at most three frames more.
READY_FRAMES = range(10, 14)


def main(player, builder, data, work):
    bundle = flow_check.run_check.fresh(os.path.join(work, "transfer-bundle"))
    subprocess.run([builder, bundle, "--scene", os.path.join(data, "Checks", "TransferStatus.json"), "--scene",
                    os.path.join(data, "Checks", "Quads.json"), "--data", data], check=True, capture_output=True)

    home = flow_check.run_check.fresh(os.path.join(work, "transfer-home"))
    log, wrong = flow_check.play(player, bundle, home, work, FRAMES, os.path.join(data, "Checks", "transfer.events"))
    if wrong:
        return flow_check.fail(NAME, wrong, log)
    lines = log.splitlines()
    loads = [(int(m.group(1)), int(m.group(2))) for m in map(LOADED.search, lines) if m]
    if READY_LINE not in log or MANAGER_READY not in log:
        return flow_check.fail(NAME, "the ready message did not reach the screen", log)
    ready_at = next(i for i, l in enumerate(lines) if READY_LINE in l)
    frames = [int(m.group(1)) for m in map(FRAME.search, lines[:ready_at]) if m]
    ready_frame = frames[-1] if frames else 0
    if ready_frame not in READY_FRAMES:
        return flow_check.fail(NAME, "the ready line came in frame %d" % ready_frame, log)
    if loads != [(1, ready_frame + 1)]:
        return flow_check.fail(NAME, "scene loads %s, wanted level 1 after frame %d" % (loads, ready_frame + 1), log)

    home = flow_check.run_check.fresh(os.path.join(work, "transfer-home-quiet"))
    log, wrong = flow_check.play(player, bundle, home, work, FRAMES)
    if wrong:
        return flow_check.fail(NAME, wrong, log)
    if LOADED.search(log) or READY_LINE in log:
        return flow_check.fail(NAME, "without the service's message the screen moved on", log)
    if CONNECT_LINE not in log:
        return flow_check.fail(NAME, "the screen never entered its prepare state", log)
    print("%s: the ready line of tick 10 in frame %d, level 1 loaded after frame %d; without it the screen waits"
          % (NAME, ready_frame, loads[0][1]))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 5:
        sys.exit(main(*sys.argv[1:]))
    sys.stderr.write(__doc__)
    sys.exit(2)
