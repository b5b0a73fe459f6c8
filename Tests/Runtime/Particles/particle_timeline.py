#!/usr/bin/env python3
"""Replays the particle timeline from its description and compares counts.

Runs the timeline test of the particle test program, reads the frame deltas
and particle counts it prints, and steps the same systems here: float32
arithmetic in the same order, through struct.
"""
import json
import math
import struct
import subprocess
import sys


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def from_bits(text):
    return struct.unpack("<f", struct.pack("<I", int(text, 16)))[0]


class System:
    def __init__(self, fields):
        emission = fields.get("EmissionModule", {})
        initial = fields.get("InitialModule", {})
        self.length = min(max(f32(fields.get("lengthInSec", 5.0)), 0.1), 100000.0)
        self.looping = fields.get("looping", True)
        self.speed = f32(fields.get("speed", 1.0))
        self.delay = f32(fields.get("startDelay", {}).get("scalar", 0.0))
        self.rate = f32(emission.get("rate", {}).get("scalar", 1.0))
        lifetime = f32(initial.get("startLifetime", {}).get("scalar", 1.0))
        self.lifetime = lifetime if lifetime >= 0.05 else 0.05
        self.inverse = f32(1.0 / self.lifetime)
        self.limit = initial.get("maxNumParticles", 1000)
        count = min(emission.get("m_BurstCount", 0), 4)
        self.bursts = []
        for i in range(count):
            low = emission.get("cnt%d" % i, 30)
            high = max(emission.get("cntmax%d" % i, 30), low)
            if low != high:
                raise SystemExit("the replay knows fixed bursts only")
            self.bursts.append((max(f32(emission.get("time%d" % i, 0.0)), 0.0), low))
        self.ages = []
        self.time = 0.0
        self.accumulated = 0.0
        self.interval = 0.0
        self.fraction = 0.0
        self.playing = True
        self.stop_emitting = False

    def count_bursts(self, start, end):
        return sum(n for t, n in self.bursts if start <= t < end)

    def emission(self, t0, t1, dt):
        a, b = max(t0, 0.0), max(t1, 0.0)
        rate = max(self.rate, 0.0)
        if b >= a:
            to_emit = f32(rate * f32(b - a))
            bursts = self.count_bursts(a, b)
        else:
            to_emit = f32(f32(rate * b) + f32(rate * f32(self.length - a)))
            bursts = self.count_bursts(0.0, b) + self.count_bursts(a, f32(self.length + f32(0.0001)))
        self.interval = f32(1.0 / to_emit) if to_emit >= f32(0.0001) else 1.0
        total = f32(to_emit + self.fraction)
        count = int(total)
        self.fraction = f32(total - count)
        return count + bursts, count

    def emit(self, count, h, rate_count):
        room = max(0, self.limit - len(self.ages))
        k = 0
        for _ in range(min(count, room)):
            if k < rate_count:
                birth = min(max(f32(f32(k + self.fraction) * self.interval), 0.0), 1.0)
            else:
                birth = 0.0
            age = f32(0.0 + f32(f32(f32(birth * h) * 100.0) * self.inverse))
            # One that dies at birth hands its place in the batch to the next.
            if age <= 100.0:
                self.ages.append(age)
                k += 1

    def age_all(self, h):
        step = f32(f32(h * 100.0) * self.inverse)
        self.ages = [a for a in (f32(age + step) for age in self.ages) if a <= 100.0]

    def frame(self, dt):
        if not self.playing:
            return
        d = f32(max(0.0, self.speed) * dt)
        h = d if d <= f32(0.03) else f32(d / math.ceil(f32(d / f32(0.03))))
        if h < f32(0.00001):
            return
        self.accumulated = f32(self.accumulated + d)
        if self.delay > 0.0:
            before = self.accumulated
            self.accumulated = max(0.0, f32(self.accumulated - self.delay))
            self.delay = max(0.0, f32(self.delay - before))
        while self.accumulated >= h:
            t0 = self.time
            self.time = f32(self.time + h)
            if not self.looping:
                self.time = min(self.time, self.length)
            elif self.time > self.length:
                self.time = f32(self.time - self.length)
            t1 = self.time
            if t1 >= self.length and not self.looping:
                self.stop_emitting = True
            self.age_all(h)
            if not self.stop_emitting:
                count, rate_count = self.emission(t0, t1, h)
                self.emit(count, h, rate_count)
            self.accumulated = f32(self.accumulated - h)
        if not self.ages and self.stop_emitting:
            self.playing = False


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: particle_timeline.py <test program> <timeline.json>")
    with open(sys.argv[2]) as file:
        timeline = json.load(file)
    run = subprocess.run([sys.argv[1], "--gtest_filter=ParticleTimeline.*"], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        raise SystemExit("the timeline test failed")
    steps = [line.split() for line in run.stdout.splitlines() if line.startswith("timeline step ")]
    if len(steps) != timeline["steps"]:
        raise SystemExit("expected %d steps, read %d" % (timeline["steps"], len(steps)))
    systems = [System(s["fields"]) for s in timeline["systems"]]
    mismatches = 0
    for words in steps:
        step, dt = int(words[2]), from_bits(words[4])
        engine = [int(w) for w in words[6:]]
        for system in systems:
            system.frame(dt)
        replay = [len(system.ages) for system in systems]
        if replay != engine:
            mismatches += 1
            print("step %d: engine %s, replay %s" % (step, engine, replay))
    if mismatches:
        raise SystemExit("%d steps differ" % mismatches)
    print("%d steps, equal counts" % len(steps))


if __name__ == "__main__":
    main()
