#!/usr/bin/env python3
"""Simulates the Animator of a check scene from its descriptions alone and
compares a trace of the engine's frames with it.

The scene's "Mover" has an Animator whose controller (a .controller.json) has
one layer: a default state playing a looping clip, and an exit-time
transition of fixed duration to a second state playing a clip that does not
loop. Clips are .anim.json position curves with flat tangents (each key
segment a smoothstep between its keys), held before the first and after the
last key. Per frame, with the graph's delta dt:
- the playing state's normalized time advances by dt / its clip's length;
- the transition fires on the frame the source's normalized time crosses the
  exit time (once per loop for exit times up to 1); the part of dt past the
  exit time (the overshoot, in seconds) starts both the transition and the
  destination's time;
- afterwards the transition advances by dt / duration, the destination by
  dt / its clip's length; the weight w is the transition time clamped to
  [0, 1], the value (1 - w) * source + w * destination; at w >= 1 the
  destination is the playing state.

Arguments: scene, Data folder, trace ("frame delta x" lines). Exit status 0
when the trace agrees within 1e-5 at frames 32, 80, 100 and 160."""
import json
import math
import os
import sys

TOLERANCE = 1e-5
CHECKED_FRAMES = (32, 80, 100, 160)


def evaluate(keys, t):
    """A flat-tangent curve at time t, held outside its keys."""
    if t <= keys[0][0]:
        return keys[0][1]
    for left, right in zip(keys, keys[1:]):
        if t <= right[0]:
            s = (t - left[0]) / (right[0] - left[0])
            return left[1] + (right[1] - left[1]) * s * s * (3.0 - 2.0 * s)
    return keys[-1][1]


class Clip:
    def __init__(self, description):
        curve = description["positionCurves"][0]["keys"]
        self.keys = [(k[0], k[1]) for k in curve]
        self.start = min(k[0] for k in self.keys)
        self.stop = max(k[0] for k in self.keys)
        if self.stop <= self.start:
            self.stop = self.start + 1.0
        self.loop = description.get("loop", False)

    def length(self):
        return self.stop - self.start

    def x(self, normalized, state_loops):
        if self.loop or state_loops:
            normalized -= math.floor(normalized)
        else:
            normalized = min(max(normalized, 0.0), 1.0)
        return evaluate(self.keys, self.start + normalized * self.length())


def crosses(exit_time, previous, current):
    """Whether a step from previous to current passes the exit time, and the
    normalized overshoot past it."""
    if exit_time > 1.0:
        return previous < exit_time <= current, current - exit_time
    fc = current - math.trunc(current)
    fp = previous - math.trunc(previous)
    looped = fp > fc
    fc_looped = fc + 1.0 if looped else fc
    fp_looped = fp - 1.0 if looped else fp
    if fp_looped < exit_time <= fc:
        return True, fc - exit_time
    if fp < exit_time <= fc_looped:
        return True, fc_looped - exit_time
    return False, 0.0


def load(scene, data):
    mover = next(g for g in json.load(open(scene))["gameObjects"] if g["name"] == "Mover")
    animator = next(c for c in mover["components"] if c["class"] == "Animator")
    path = os.path.join(data, animator["m_Controller"]["asset"])
    controller = json.load(open(path))
    folder = os.path.dirname(path)
    clips = [Clip(json.load(open(os.path.join(folder, name)))) for name in controller["clips"]]
    layer = controller["layers"][0]
    states = {s["name"]: s for s in layer["states"]}
    return clips, states, layer.get("defaultState", layer["states"][0]["name"])


def simulate(clips, states, default, deltas):
    """The animated x after each frame of the given deltas."""
    current, time = states[default], 0.0
    destination, destination_time, transition_time, transition = None, 0.0, 0.0, None
    out = []
    for dt in deltas:
        clip = clips[current["clip"]]
        previous = time
        time += dt / clip.length()
        if destination is None:
            for candidate in current.get("transitions", []):
                fired, overshoot = crosses(candidate["exitTime"], previous, time)
                if fired:
                    transition, destination = candidate, states[candidate["to"]]
                    seconds = overshoot * clip.length()
                    destination_time = seconds / clips[destination["clip"]].length()
                    transition_time = seconds / transition["duration"]
                    break
        else:
            destination_time += dt / clips[destination["clip"]].length()
            transition_time += dt / transition["duration"]
        x = clip.x(time, current.get("loop", False))
        if destination is not None:
            w = min(max(transition_time, 0.0), 1.0)
            x = (1.0 - w) * x + w * clips[destination["clip"]].x(destination_time, destination.get("loop", False))
            if transition_time >= 1.0:
                current, time, destination = destination, destination_time, None
        out.append(x)
    return out


def main():
    scene, data, trace = sys.argv[1:4]
    rows = [line.split() for line in open(trace) if line.strip()]
    frames = {int(r[0]): (float(r[1]), float(r[2])) for r in rows}
    deltas = [frames[f][0] for f in sorted(frames)]
    clips, states, default = load(scene, data)
    expected = simulate(clips, states, default, deltas)
    failures = []
    for frame in CHECKED_FRAMES:
        engine = frames[frame][1]
        reference = expected[frame - 1]
        print("frame %d: engine x %.7f, reference x %.7f" % (frame, engine, reference))
        if abs(engine - reference) > TOLERANCE:
            failures.append("frame %d: x %.7f is not the reference %.7f" % (frame, engine, reference))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
