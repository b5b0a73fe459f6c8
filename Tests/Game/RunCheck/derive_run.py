#!/usr/bin/env python3
"""Reads a scripted run's steering off the probe, as README.md tells it is
done by hand: the swipe at each corner, the jump that takes the run's first
event token, the tilt into the next barrier and the mini-game's steps.

    derive_run.py PLAYER BUNDLE PREFIX OUT [--after WHAT] [--screen WxH] [--env NAME=VALUE]...

BUNDLE is a built check scene; PREFIX the events kept as they are (the tap
that starts the run, its first lanes and jumps; or the tutorial's events);
OUT gets PREFIX's lines and the ones found after them, without comments.
Corners are looked for after the probe's first WHAT line ("start", or
"tutorial-end" after a tutorial). Each play runs over a fresh home with the
checks' seed and frame time. The lines found are printed as they are kept;
the derived file is a start: the checks' own screenshot lines go in by hand.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

LINE = re.compile(r"run-check: frame (\d+) (\S+) position \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) heading (\d+) "
                  r".* kind (-?\d+) .* down (\d+)")
CORNER_KINDS = range(7, 15)
# Running into a step that rose under the runner.
STEP_REASONS = (9, 10, 11)
TURN_WITHIN = 90
# How far each play looks past its last swipe.
LOOK_AHEAD = 700
# Plays side by side (each runs in real time, on little of a processor).
PARALLEL = 6


def swipe(frame, right, width, height):
    y = round(height * 107 / 240)
    left_x, mid_l, mid_r, right_x = (round(width * v / 320) for v in (60, 140, 180, 260))
    if right:
        xs = [left_x, mid_l, mid_l, round(width * 220 / 320)]
    else:
        xs = [right_x, mid_r, mid_r, round(width * 100 / 320)]
    kinds = ["began", "moved", "moved", "moved"]
    lines = [(frame + i, "touch 0 %s %d %d" % (kinds[i], xs[i], y)) for i in range(4)]
    return lines + [(frame + 4, "touch 0 ended %d %d" % (xs[3], y))]


def tap(frame, x, width, height):
    at = (round(x * width / 320), round(height / 2))
    return [(frame, "touch 0 began %d %d" % at), (frame + 1, "touch 0 ended %d %d" % at)]


def jump(frame, width, height):
    x = width // 2
    ys = [round(height * v / 240) for v in (178, 133, 89, 35)]
    kinds = ["began", "moved", "moved", "moved"]
    return [(frame + i, "touch 0 %s %d %d" % (kinds[i], x, ys[i])) for i in range(4)] + \
        [(frame + 4, "touch 0 ended %d %d" % (x, ys[3]))]


class Runner:
    def __init__(self, player, bundle, screen, env):
        self.player, self.bundle, self.screen = player, bundle, screen
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(env)
        self.work = tempfile.mkdtemp(prefix="derive-run-")
        self.plays = 0

    def first_of(self, candidates, frames, good):
        """The first candidate (events, in order of preference) whose play
        of `frames` frames is `good`, played side by side; (events, lines)
        or (None, None)."""
        with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            plays = [pool.submit(self.play, events, frames, slot) for slot, events in enumerate(candidates)]
            for events, play in zip(candidates, plays):
                lines = play.result()
                if good(lines):
                    for rest in plays:
                        rest.cancel()
                    return events, lines
        return None, None

    def play(self, events, frames, slot=0):
        self.plays += 1
        home = os.path.join(self.work, "home%d" % slot)
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        path = os.path.join(self.work, "run%d.events" % slot)
        with open(path, "w") as out:
            out.write(text(events))
        env = dict(self.env, XDG_DATA_HOME=home)
        env.setdefault("KEMRA_APP_ROOT", home)
        run = subprocess.run([self.player, "-bundle", self.bundle, "-frames", str(frames), "-frame-time", "0.015625",
                              "-random-seed", "3", "-screen-size", self.screen, "-events", path],
                             cwd=self.work, env=env, capture_output=True, text=True, timeout=900)
        lines = []
        for m in map(LINE.search, (run.stdout + run.stderr).splitlines()):
            if m:
                lines.append({"frame": int(m.group(1)), "what": m.group(2), "x": float(m.group(3)),
                              "heading": int(m.group(6)), "kind": int(m.group(7)), "down": int(m.group(8))})
        return lines


def text(events):
    return "".join("%d %s\n" % e for e in sorted(events, key=lambda e: e[0]))


def read_events(path):
    events = []
    for raw in open(path):
        raw = raw.strip()
        if raw and not raw.startswith("#"):
            frame, rest = raw.split(" ", 1)
            events.append((int(frame), rest))
    return events


def first(lines, what, after=-1):
    return next((l for l in lines if l["what"] == what and l["frame"] > after), None)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("player")
    parser.add_argument("bundle")
    parser.add_argument("prefix")
    parser.add_argument("out")
    parser.add_argument("--after", default="start")
    parser.add_argument("--screen", default="320x240")
    parser.add_argument("--env", action="append", default=[])
    args = parser.parse_args()
    width, height = (int(v) for v in args.screen.split("x"))
    runner = Runner(args.player, os.path.abspath(args.bundle), args.screen, dict(e.split("=", 1) for e in args.env))
    events = read_events(args.prefix)
    handled = max(f for f, _ in events)
    # The throw that kept the last stumble off, tried first at the next.
    last_tap = (30, 80)

    def save():
        with open(args.out, "w") as out:
            out.write(text(events))

    # The corners, one at a time, until the token's trigger fires; each
    # play that keeps a swipe also shows the run up to the next corner.
    lines = runner.play(events, max(f for f, _ in events) + LOOK_AHEAD)
    while True:
        begin = first(lines, args.after)
        if begin is None:
            sys.exit("no %s line" % args.after)
        near = first(lines, "token-near", begin["frame"])
        corner = next((l for l in lines if l["what"] == "section" and l["kind"] in CORNER_KINDS and
                       l["frame"] > max(handled, begin["frame"])), None)
        if near is not None and (corner is None or near["frame"] < corner["frame"]):
            break
        # A zone target in the centre lane trips the runner (twice downs
        # it): a tap a little before throws at it.
        stumble = first(lines, "stumble", max(handled, begin["frame"]))
        down = first(lines, "down", max(handled, begin["frame"]))
        if stumble is not None and all(e is None or stumble["frame"] < e["frame"] for e in (corner, near, down)):
            tries = sorted([(lead, x) for lead in (30, 20, 40, 15, 50, 60) for x in (240, 80)],
                           key=lambda t: t != last_tap)
            after = max(handled, begin["frame"])
            kept, thrown = runner.first_of(
                [events + tap(stumble["frame"] - lead, x, width, height) for lead, x in tries],
                stumble["frame"] + LOOK_AHEAD,
                lambda got: (lambda again: again is None or again["frame"] > stumble["frame"] + 5)(
                    first(got, "stumble", after)))
            if kept is None:
                sys.exit("no tap keeps the runner from the stumble at %d" % stumble["frame"])
            last_tap = tries[[events + tap(stumble["frame"] - lead, x, width, height) for lead, x in tries].index(kept)]
            events, lines = kept, thrown
            hit = first(thrown, "target-hit", stumble["frame"] - last_tap[0])
            print("stumble at %d: tap at %d (x %d), %s" % (stumble["frame"], stumble["frame"] - last_tap[0],
                  last_tap[1], "hit at %d" % hit["frame"] if hit else "no hit"), flush=True)
            handled = stumble["frame"]
            save()
            continue
        # A step up between themes downs a runner that does not jump it.
        if down is not None and down["down"] in STEP_REASONS and \
                all(e is None or down["frame"] < e["frame"] for e in (corner, near)):
            after = max(handled, begin["frame"])
            leads = (22, 26, 18, 30, 14, 34)
            kept, jumped = runner.first_of(
                [events + jump(down["frame"] - lead, width, height) for lead in leads], down["frame"] + LOOK_AHEAD,
                lambda got: all(e is None or e["frame"] > down["frame"] + 5
                                for e in (first(got, "down", after), first(got, "stumble", down["frame"] - 40))))
            if kept is None:
                sys.exit("no jump clears the step at %d" % down["frame"])
            events, lines = kept, jumped
            print("step at %d: jumped" % down["frame"], flush=True)
            handled = down["frame"]
            save()
            continue
        if corner is None:
            # The run goes on beyond the look-ahead without a corner.
            down = first(lines, "down", begin["frame"])
            if down is None and max(l["frame"] for l in lines) < max(f for f, _ in events) + LOOK_AHEAD * 3:
                lines = runner.play(events, max(l["frame"] for l in lines) + LOOK_AHEAD)
                continue
            sys.exit("no corner and no token after frame %d (down %s)" % (handled, down and down["frame"]))
        if down is not None and down["frame"] < corner["frame"]:
            sys.exit("down at %d before the corner at %d" % (down["frame"], corner["frame"]))
        def turned(got):
            turn = first(got, "turn", corner["frame"])
            return turn is not None and turn["frame"] <= corner["frame"] + TURN_WITHIN
        kept, got = runner.first_of([events + swipe(corner["frame"] + 3, right, width, height)
                                     for right in (True, False)], corner["frame"] + LOOK_AHEAD, turned)
        if kept is None:
            sys.exit("neither swipe turns the corner at %d" % corner["frame"])
        events, lines = kept, got
        print("corner kind %d at %d: turned at %d" % (corner["kind"], corner["frame"],
                                                     first(got, "turn", corner["frame"])["frame"]), flush=True)
        handled = corner["frame"]
        save()

    # The jump that takes the token, which floats over the centre lane: the
    # player reaches it some 15 frames after its trigger, and a swipe 22 to
    # 40 frames before that takes it.
    kept, lines = runner.first_of([events + jump(near["frame"] + offset, width, height)
                                   for offset in (-13, -11, -15, -9, -17, -19, -7, -21, -23, -5)],
                                  near["frame"] + LOOK_AHEAD, lambda got: first(got, "token", near["frame"] - 40))
    if kept is None:
        sys.exit("no jump takes the token near at %d" % near["frame"])
    events = kept
    token = first(lines, "token", near["frame"] - 40)
    print("token near at %d: taken at %d" % (near["frame"], token["frame"]), flush=True)
    save()

    # The tilt into the next barrier: the lane of a theme-1 straight's
    # barrier is the player's right heading +z or +x (headings 3 and 4),
    # its left heading -z or -x.
    ahead = lines
    tilts = []
    for delay in range(5, 600, 10):
        at = token["frame"] + delay
        heading = [l["heading"] for l in ahead if l["frame"] <= at][-1]
        tilts.append(events + [(at, "accel 0 -0.5 -0.8" if heading in (3, 4) else "accel 0 0.5 -0.8")])

    def into_barrier(got):
        down, stumble = first(got, "down", token["frame"]), first(got, "stumble", token["frame"])
        return down is not None and down["down"] in (6, 7) and (stumble is None or stumble["frame"] >= down["frame"])
    kept = None
    for batch in range(0, len(tilts), PARALLEL):
        kept, lines = runner.first_of(tilts[batch:batch + PARALLEL], token["frame"] + 1000, into_barrier)
        if kept is not None:
            break
    if kept is None:
        sys.exit("no tilt after the token downs the run in a barrier")
    events = kept
    down = first(lines, "down", token["frame"])
    print("tilt at %d: down at %d, reason %d" % (max(f for f, _ in events), down["frame"], down["down"]), flush=True)
    d = down["frame"]
    # The mini-game: its picture, the tap on the top target, the prize's
    # picture and the close button (screen places scaled from 320 x 240).
    sx, sy = width / 320.0, height / 240.0
    events += [(d + 70, "screenshot run-check-minigame.png"),
               (d + 130, "touch 0 began %d %d" % (round(160 * sx), round(70 * sy))),
               (d + 131, "touch 0 ended %d %d" % (round(160 * sx), round(70 * sy))),
               (d + 190, "screenshot run-check-prize.png"),
               (d + 380, "touch 0 began %d %d" % (round(277 * sx), round(207 * sy))),
               (d + 381, "touch 0 ended %d %d" % (round(277 * sx), round(207 * sy)))]
    save()
    print("%d plays; down at %d; written %s" % (runner.plays, d, args.out))


if __name__ == "__main__":
    main()
