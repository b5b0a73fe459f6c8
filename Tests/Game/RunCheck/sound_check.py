#!/usr/bin/env python3
"""Finds the run's coin sounds in a recording of the player (a 16-bit WAV,
KEMRA_AUDIO_CAPTURE). Every run sound is a tone of its own frequency
(Tools/ContentKit/make_run_sounds.py): effect k at 300 + 10k Hz. The
recording runs on the machine's clock, so it is aligned by the run's start
sound (effect 24) against the probe's clock at the "start" line; each coin
(effects 12 to 14) must then begin, in order and after the one before has ended, within four
frames of its "pickup" line (under load the recording's clock jitters by
more than a frame; the coins of a row lie six apart), at its frequency times the streak pitch 0.7865 + k x 0.0194 (k counting the
coins less than 0.25 s of game time apart, unless the coin names it) within 1 %. Tones are found with
the Goertzel filter over 10 ms windows; the frequency is the peak of a fine
scan over the steady part of the tone, and each half of that part must give
the same within 1 %: a tone cut short by one that starts in its place (the
fall stops the effects sounding as its cry starts) is neither, and the
search goes on from the next window. Given a crash (the frame and wall of
the probe's "down" line), the runner's cry (effects 36 to 38, at its own pitch)
must begin within four frames of it. The menu music (its first track,
110 Hz) must sound at the music volume (0.5 at first) times its clip's
level over the whole recording after the start sound, or up to the crash. Standard library only.

    sound_check.py capture.wav --start WALL --coins FRAME:WALL[:STREAK],...
        [--crash FRAME:WALL] [--frame-time 0.015625] [--music-volume 0.5]"""

import argparse
import math
import struct
import sys
import wave

START_EFFECT = 24
MENU_MUSIC = 110.0
# The level of every tone the sound maker writes.
CLIP_LEVEL = 0.5
COIN_EFFECTS = (12, 13, 14)
# The runner's cry when it falls into an obstacle.
CRASH_EFFECTS = (36, 37, 38)
BASE_PITCH = 0.7865
PITCH_STEP = 0.0194
STREAK_SECONDS = 0.25
WINDOW = 0.010
# How many frames a coin's tone may start from its probe line.
NEAR_FRAMES = 4
# A coin's tone lasts 0.08 s; the next starts after it.
TONE_SECONDS = 0.08
# How strongly a window's energy must sit at the tone's frequency, and the
# quietest window that counts as sound.
TONE_SHARE = 0.25
# The mini-game opens in the fall's frame and its sound starts with the cry,
# as loud, over a coin's tone still sounding: the cry holds less of a window.
CRASH_SHARE = 0.15
FLOOR_RMS = 300.0
RISE = 1.5
# The steady part of a tone: from 15 ms after its onset, for 50 ms.
STEADY_FROM = 0.015
STEADY_SECONDS = 0.05


def effect_frequency(effect):
    return 300.0 + 10.0 * effect


def read_mono(path):
    with wave.open(path) as w:
        if w.getsampwidth() != 2:
            raise ValueError("%s is not 16-bit" % path)
        channels = w.getnchannels()
        rate = w.getframerate()
        count = w.getnframes()
        samples = struct.unpack("<%dh" % (count * channels), w.readframes(count))
    if channels == 1:
        return rate, list(samples)
    return rate, [sum(samples[i:i + channels]) / channels for i in range(0, len(samples), channels)]


def goertzel(samples, rate, frequency):
    k = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    a = b = 0.0
    for v in samples:
        a, b = v + k * a - b, a
    return a * a + b * b - k * a * b


def share(samples, rate, frequency):
    """The part of the window's energy at the frequency (1 for a pure tone)."""
    energy = sum(v * v for v in samples)
    if energy <= 0.0:
        return 0.0
    return goertzel(samples, rate, frequency) / (energy * len(samples) / 2.0)


def rms(samples):
    return math.sqrt(sum(v * v for v in samples) / max(1, len(samples)))


def onset(samples, rate, frequency, begin, end, least_share=TONE_SHARE):
    """The start (s) of the first 10 ms window in begin..end where a tone at
    the frequency begins: the window's power at the frequency is a fair share
    of its energy and has grown by half over the window before (a new tone
    over one still sounding), or None."""
    width = int(rate * WINDOW)
    t = max(WINDOW, begin)
    while t <= end:
        first = int(t * rate)
        window = samples[first:first + width]
        before = samples[first - width:first]
        if len(window) == width and rms(window) > FLOOR_RMS and share(window, rate, frequency) > least_share:
            if goertzel(window, rate, frequency) > RISE * goertzel(before, rate, frequency):
                return t
        t += WINDOW / 4.0
    return None


def peak_frequency(samples, rate, near, begin, seconds, span=0.03):
    """The strongest frequency within `span` of `near` over begin..begin + seconds."""
    window = samples[int(begin * rate):int((begin + seconds) * rate)]
    best, best_power = near, -1.0
    steps = 300
    for i in range(-steps, steps + 1):
        frequency = near * (1.0 + span * i / steps)
        power = goertzel(window, rate, frequency)
        if power > best_power:
            best, best_power = frequency, power
    return best


def find_effect(samples, rate, effects, pitch, begin, end, least_share=TONE_SHARE):
    """(effect, start, frequency, measured) of the first of the effects' tones,
    played at the pitch, to begin within begin..end, or None. The middle
    effect's tone finds the onset (neighbours lie within a few per cent); the
    peak of the steady part then says which effect it was, within 1 %, and so
    must the peak of each half of it. A tone stopped short by one that starts
    in its place (a fall stops the effect still sounding as its cry starts)
    fails that, since its steady part holds both; the search then goes on
    from the next window, not a whole tone later, since the tone that took
    its place began within it. A stopped tone has sounded for at least one
    mixer block (21 ms), so the next onset is never within that window."""
    middle = effect_frequency(effects[len(effects) // 2]) * pitch
    while True:
        start = onset(samples, rate, middle, begin, end, least_share)
        if start is None:
            return None
        measured = peak_frequency(samples, rate, middle, start + STEADY_FROM, STEADY_SECONDS, 0.06)
        effect = min(effects, key=lambda e: abs(effect_frequency(e) * pitch - measured))
        frequency = effect_frequency(effect) * pitch
        halves = [peak_frequency(samples, rate, middle, start + STEADY_FROM + i * STEADY_SECONDS / 2.0,
                                 STEADY_SECONDS / 2.0, 0.06) for i in (0, 1)]
        if all(abs(m - frequency) / frequency <= 0.01 for m in [measured] + halves):
            return effect, start, frequency, measured
        begin = start + WINDOW


def check_crash(samples, rate, crash, offset, frame):
    """None when the fall's cry begins within four frames of the crash's
    (frame, wall); else what went wrong."""
    crash_frame, wall = crash
    expected = wall + offset
    found = find_effect(samples, rate, CRASH_EFFECTS, 1.0, expected - NEAR_FRAMES * frame,
                        expected + NEAR_FRAMES * frame, CRASH_SHARE)
    if found is None:
        return "frame %d: no crash tone (%g to %g Hz) within four frames of %.3f s" % (
            crash_frame, effect_frequency(CRASH_EFFECTS[0]), effect_frequency(CRASH_EFFECTS[-1]), expected)
    effect, start, frequency, measured = found
    print("crash at frame %d: effect %d, %.1f Hz (%.1f expected), %+.1f ms from its frame" % (
        crash_frame, effect, measured, frequency, (start - expected) * 1000.0))
    return None


def check_music(samples, rate, heard, crash_at, frame, volume):
    """(levels, None) when the music's amplitude over half-second windows, as a
    share of full scale, is the volume times its clip's level from half a
    second after the start sound on; else (levels, what went wrong). Given the
    crash's time in the recording, up to the crash: the mini-game's screen,
    opened in the fall's frame, leaves the run's music behind, and since the
    recording's clock may run up to four frames ahead of the probe's, as for
    the coins, the last window ends that much before it."""
    half = int(rate * 0.5)
    end = len(samples)
    if crash_at is not None:
        end = min(end, int((crash_at - NEAR_FRAMES * frame) * rate))
    levels = []
    for first in range(int((heard + 0.5) * rate), end - half, half):
        window = samples[first:first + half]
        levels.append(2.0 * math.sqrt(max(0.0, goertzel(window, rate, MENU_MUSIC))) / half / 32767.0)
    wanted = volume * CLIP_LEVEL
    if not levels or any(abs(level - wanted) > 0.05 * wanted for level in levels):
        return levels, "the menu music is not at %.3f of full scale: %s" % (
            wanted, ", ".join("%.3f" % level for level in levels))
    return levels, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("--start", type=float, required=True)
    parser.add_argument("--coins", required=True)
    parser.add_argument("--crash")
    parser.add_argument("--frame-time", type=float, default=0.015625)
    parser.add_argument("--music-volume", type=float, default=0.5)
    args = parser.parse_args()
    rate, samples = read_mono(args.capture)
    frame = args.frame_time
    heard = onset(samples, rate, effect_frequency(START_EFFECT), 0.0, args.start + 5.0)
    if heard is None:
        sys.stderr.write("no start sound (%g Hz) in %s\n" % (effect_frequency(START_EFFECT), args.capture))
        return 1
    offset = heard - args.start
    crash = (int(args.crash.split(":")[0]), float(args.crash.split(":")[1])) if args.crash else None
    levels, said = check_music(samples, rate, heard, crash[1] + offset if crash else None, frame,
                               args.music_volume)
    if said is not None:
        sys.stderr.write(said + "\n")
        return 1
    print("menu music at %.3f of full scale (volume %.2f x its clip's %.2f) in %d windows" % (
        sum(levels) / len(levels), args.music_volume, CLIP_LEVEL, len(levels)))
    # A coin may name its place in its streak (FRAME:WALL:STREAK), when the
    # coins listened for are not all the coins taken.
    coins = [c.split(":") for c in args.coins.split(",") if c]
    streak = 0
    last_frame = None
    previous_start = None
    wrong = []
    for coin in coins:
        coin_frame, wall = int(coin[0]), float(coin[1])
        if len(coin) > 2:
            streak = int(coin[2])
        elif last_frame is not None and (coin_frame - last_frame) * frame <= STREAK_SECONDS:
            streak += 1
        else:
            streak = 0
        last_frame = coin_frame
        pitch = BASE_PITCH + streak * PITCH_STEP
        expected = wall + offset
        begin = expected - NEAR_FRAMES * frame
        if previous_start is not None:
            begin = max(begin, previous_start + TONE_SECONDS)
        found = find_effect(samples, rate, COIN_EFFECTS, pitch, begin, expected + NEAR_FRAMES * frame)
        if found is None:
            wrong.append("frame %d: no coin tone at pitch %.4f within four frames of %.3f s" % (
                coin_frame, pitch, expected))
            continue
        effect, start, frequency, measured = found
        previous_start = start
        print("coin at frame %d: effect %d, %.1f Hz (%.1f expected), %+.1f ms from its frame" % (
            coin_frame, effect, measured, frequency, (start - expected) * 1000.0))
    if crash:
        said = check_crash(samples, rate, crash, offset, frame)
        if said is not None:
            wrong.append(said)
    if wrong:
        sys.stderr.write("\n".join(wrong) + "\n")
        return 1
    print("sound_check: %d coins%s heard, aligned by the start sound at %.3f s" % (
        len(coins), " and the crash" if args.crash else "", heard))
    return 0


if __name__ == "__main__":
    sys.exit(main())
