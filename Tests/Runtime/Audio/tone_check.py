#!/usr/bin/env python3
"""Prints each channel's dominant frequency and RMS over one second of a
captured 16-bit PCM WAV file, from the first sample that is not silent.

    python3 Tests/Runtime/Audio/tone_check.py build/tone.wav
    python3 Tests/Runtime/Audio/tone_check.py build/tone.wav --expect 440 0.354

With --expect it also answers 1 unless every channel is within 2 Hz of the
frequency and 0.01 of the RMS.
"""
import math
import struct
import sys
import wave


def dominant_frequency(samples, rate):
    # Zero crossings from below, with linear interpolation between samples:
    # enough for one steady tone, and the standard library has no FFT.
    crossings = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if a < 0.0 <= b:
            crossings.append(i - 1 + (-a / (b - a) if b != a else 0.0))
    if len(crossings) < 2:
        return 0.0
    periods = len(crossings) - 1
    return rate * periods / (crossings[-1] - crossings[0])


def main():
    expect = None
    if len(sys.argv) == 5 and sys.argv[2] == "--expect":
        expect = (float(sys.argv[3]), float(sys.argv[4]))
    elif len(sys.argv) != 2:
        print("usage: tone_check.py CAPTURE.wav [--expect HZ RMS]", file=sys.stderr)
        return 2
    with wave.open(sys.argv[1], "rb") as capture:
        if capture.getsampwidth() != 2:
            print("the capture is not 16-bit PCM", file=sys.stderr)
            return 2
        channels = capture.getnchannels()
        rate = capture.getframerate()
        data = capture.readframes(capture.getnframes())
    values = struct.unpack("<%dh" % (len(data) // 2), data)
    frames = len(values) // channels
    start = next((f for f in range(frames) if any(values[f * channels + c] != 0 for c in range(channels))), None)
    if start is None:
        print("the capture is silent")
        return 1
    end = min(frames, start + rate)
    if end - start < rate:
        print("less than one second from the tone's start (%d frames)" % (end - start))
    ok = True
    for c in range(channels):
        samples = [values[f * channels + c] / 32768.0 for f in range(start, end)]
        rms = math.sqrt(sum(s * s for s in samples) / len(samples))
        frequency = dominant_frequency(samples, rate)
        print("channel %d: %.1f Hz, RMS %.3f" % (c, frequency, rms))
        if expect is not None and (abs(frequency - expect[0]) > 2.0 or abs(rms - expect[1]) > 0.01):
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
