#!/usr/bin/env python3
"""RunCheck.SoundCheck: sound_check.py's search for the fall's cry, on
recordings made here as the mixer renders a fall: the menu music throughout,
an effect still sounding when the fall comes (the landing of a jump, effect
33), stopped by the fall in the mixer block where the cry (effect 36) and
the mini-game's show sound (effect 58) begin. The cry must be found, named
and placed within a frame of its start whatever the stopped tone's length (one or two
mixer blocks) and wherever the fall lies against the search's windows; and a
recording without the cry must not pass. The music must be judged at its
level up to a fall whose recording runs up to four frames ahead of the
probe's clock, and not when it sank or stopped well before. Standard library only.

    sound_check_test.py SOUND_CHECK"""

import importlib.util
import math
import sys

RATE = 48000
FRAME = 0.015625
# A mixer block of 1024 frames at 48 kHz.
BLOCK = 1024.0 / RATE
# The effects at the effects volume 0.75 times the clip level 0.5; the music
# at the music volume 0.5 times its clip's 0.5.
EFFECT_LEVEL = 0.375
MUSIC_LEVEL = 0.25
RAMP = 0.005
TONE = 0.08
FALL = 1.0


def load(path):
    spec = importlib.util.spec_from_file_location("sound_check", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def recording(tones, seconds=1.5, music=lambda t: MUSIC_LEVEL):
    """Samples of the music, at its level at each time, and the tones
    [(frequency, start, end)]: each rises over 5 ms and, stopped before its
    own end, is cut there."""
    count = int(RATE * seconds)
    out = [music(i / RATE) * math.sin(2 * math.pi * 110.0 * i / RATE) for i in range(count)]
    for frequency, start, end in tones:
        first, last = int(start * RATE), int(min(end, start + TONE) * RATE)
        ramp = RAMP * RATE
        for i in range(first, last):
            k = i - first
            level = EFFECT_LEVEL * min(1.0, k / ramp, (TONE * RATE - 1 - k) / ramp)
            out[i] += level * math.sin(2 * math.pi * frequency * k / RATE)
    return [int(round(32767 * v)) for v in out]


def music_cases(check):
    """What the music's check judged wrongly over recordings of a run of 4 s
    with its start sound at 0.1 s, falling on the probe's clock just after
    the end of a half-second window (they start at 0.6 s)."""
    heard, fall = 0.1, 3.101
    # (what, the music's level at a time, whether it must pass)
    cases = [("music up to the fall", lambda t: MUSIC_LEVEL if t < fall else 0.0, True),
             ("music gone four frames ahead of the fall",
              lambda t: MUSIC_LEVEL if t < fall - 4 * FRAME else 0.0, True),
             ("music gone 0.7 s before the fall", lambda t: MUSIC_LEVEL if t < fall - 0.7 else 0.0, False),
             ("music a tenth too quiet from 2 s", lambda t: MUSIC_LEVEL * (0.9 if t > 2.0 else 1.0), False)]
    wrong = []
    for what, music, passes in cases:
        levels, said = check.check_music(recording([], 4.0, music), RATE, heard, fall, FRAME, 0.5)
        if (said is None) != passes:
            wrong.append("%s: judged %s (%s)" % (what, "right" if said is None else "wrong",
                                                  ", ".join("%.3f" % level for level in levels)))
    return wrong


def main(path):
    check = load(path)
    wrong = []
    # (what, the fall against the 10 ms windows, blocks the stopped tone
    # sounded, whether the cry is there)
    cases = [("cry after one block", shift, 1, True) for shift in (0.0, 0.0033, 0.0067)]
    cases += [("cry after two blocks", shift, 2, True) for shift in (0.0, 0.0033, 0.0067)]
    cases += [("cry alone", 0.0, 0, True), ("no cry", 0.0, 2, False)]
    for what, shift, blocks, cry in cases:
        fall = FALL + shift
        # The fall's stop and starts take effect at the next block, half a
        # block after the fall; the stopped tone began one or two blocks
        # before that.
        cut = fall + BLOCK * 0.5
        tones = [(check.effect_frequency(33), cut - blocks * BLOCK, cut)] if blocks else []
        tones.append((check.effect_frequency(58), cut, cut + TONE))
        if cry:
            tones.append((check.effect_frequency(36), cut, cut + TONE))
        samples = recording(tones)
        said = check.check_crash(samples, RATE, (100, fall), 0.0, FRAME)
        found = check.find_effect(samples, RATE, check.CRASH_EFFECTS, 1.0, fall - 4 * FRAME,
                                  fall + 4 * FRAME, check.CRASH_SHARE) if cry else None
        if not cry:
            if said is None:
                wrong.append("%s: a cry was heard" % what)
            continue
        if said is not None or found is None:
            wrong.append("%s (fall at %.4f s): %s" % (what, fall, said))
            continue
        effect, start, frequency, measured = found
        if effect != 36 or abs(start - cut) > FRAME:
            wrong.append("%s: effect %d (%.1f Hz) at %.4f s, not effect 36 at %.4f s" % (
                what, effect, measured, start, cut))
    wrong += music_cases(check)
    if wrong:
        sys.stderr.write("\n".join(wrong) + "\n")
        return 1
    print("RunCheck.SoundCheck: %d recordings of a fall and 4 of the music judged right" % len(cases))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
