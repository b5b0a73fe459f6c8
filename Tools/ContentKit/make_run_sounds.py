#!/usr/bin/env python3
"""Writes the run's sounds (Data/Run/Resources/Sounds), 16-bit mono WAV files
at 22,050 Hz, each a sine of its own frequency so that a recording shows
what played: effect k a 0.08 s tone at 300 + 10k Hz (shorter than the
0.094 s between the coins of a row, so each coin starts over silence), voice line k 0.3 s at
1,500 + 50k Hz, the four music loops 2 s at 110, 131, 147 and 165 Hz and the
four footsteps 0.05 s at 80, 90, 100 and 120 Hz. Each tone starts and ends
with a 5 ms ramp, so it does not click. It also writes the gameplay tests'
copy of effect 7. Run from the repository root; the output is committed."""

import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOUNDS = os.path.join(ROOT, "Data", "Run", "Resources", "Sounds")
# The gameplay tests' copy of effect 7, which they play through the mixer.
TEST_FIXTURE = os.path.join(ROOT, "Tests", "Game", "Gameplay", "fixtures", "effect7.wav")
RATE = 22050
AMPLITUDE = 0.5
RAMP = 0.005
EFFECTS = 72
VOICES = 11
MUSIC = [("Music1", 110), ("Music2", 131), ("Music3", 147), ("Music4", 165)]
FOOTSTEPS = [("Footstep1", 80), ("Footstep2", 90), ("Footstep3", 100), ("Footstep4", 120)]


def effect_frequency(k):
    return 300 + 10 * k


def voice_frequency(k):
    return 1500 + 50 * k


def tone(path, frequency, seconds, loop=False):
    count = int(round(RATE * seconds))
    ramp = int(RATE * RAMP)
    samples = []
    for i in range(count):
        level = AMPLITUDE
        # A loop repeats without a gap, so only one-shots fade.
        if not loop:
            level *= min(1.0, i / ramp, (count - 1 - i) / ramp)
        samples.append(int(round(32767 * level * math.sin(2 * math.pi * frequency * i / RATE))))
    data = struct.pack("<%dh" % count, *samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as out:
        out.write(header + data)


def main():
    os.makedirs(SOUNDS, exist_ok=True)
    for k in range(EFFECTS):
        tone(os.path.join(SOUNDS, "Effect%d.wav" % k), effect_frequency(k), 0.08)
    os.makedirs(os.path.dirname(TEST_FIXTURE), exist_ok=True)
    tone(TEST_FIXTURE, effect_frequency(7), 0.12)
    for k in range(VOICES):
        tone(os.path.join(SOUNDS, "Voice%d.wav" % k), voice_frequency(k), 0.3)
    # Whole periods over 2 s: the loops repeat without a step.
    for name, frequency in MUSIC:
        tone(os.path.join(SOUNDS, name + ".wav"), frequency, 2.0, loop=True)
    for name, frequency in FOOTSTEPS:
        tone(os.path.join(SOUNDS, name + ".wav"), frequency, 0.05, loop=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
