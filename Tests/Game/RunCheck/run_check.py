#!/usr/bin/env python3
"""RunCheck.Track: builds Data/Checks/RunCheck.json, plays track.events on it
headless with a fixed frame time and seed, and reads the run off the
probe's "run-check:" lines: the pictures of the four screenshot lines are
written with their render records and render-reference accepts each, a
record with one colour changed and a picture with its lower third changed
are refused, the player left the centre lane, turned at the corner, went down
into a barrier (reason 6 or 7), and the fall started the target game once."""

import json
import os
import plistlib
import re
import shutil
import struct
import subprocess
import sys
import zlib

FRAMES = 640
SEED = 3
PICTURES = ["run-check-start.png", "run-check-lane.png", "run-check-turn.png", "run-check-crash.png"]
LINE = re.compile(r"run-check: frame (\d+) (\S+) position \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) heading (\d+) "
                  r"yaw ([-\d.]+) section .* kind (-?\d+) speed .* down (\d+)")


def fail(message, log):
    sys.stderr.write("RunCheck.Track: %s\n" % message)
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "run-check" in l or "xception" in l))
    return 1


def read_png(path):
    """(width, height, channels, rows) of an 8-bit RGB or RGBA PNG without
    interlacing, the rows unfiltered."""
    data = open(path, "rb").read()
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.setdefault(kind, b"")
        chunks[kind] += data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("%s is not a plain 8-bit RGB(A) picture" % path)
    channels = 3 if colour == 2 else 4
    raw, stride, rows, previous = zlib.decompress(chunks[b"IDAT"]), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


def write_png(path, width, height, channels, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2 if channels == 3 else 6, 0, 0, 0)
    body = zlib.compress(b"".join(b"\x00" + bytes(row) for row in rows))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b""))


def judge_cases(name, reference, work, stem, size, cases):
    """Writes each case's picture and asks render-reference about it against
    its record: 0 when every exit is the one the case wants, else 1 (said)."""
    width, height, channels = size
    for i, (what, rows, record, wanted) in enumerate(cases):
        picture = os.path.join(work, "%s-%d.png" % (stem, i))
        write_png(picture, width, height, channels, rows)
        check = subprocess.run([reference, "--record", record, "--image", picture], capture_output=True, text=True)
        if check.returncode != wanted:
            sys.stderr.write("%s: %s: render-reference exited %d, not %d: %s\n" % (
                name, what, check.returncode, wanted, (check.stdout + check.stderr).strip()))
            return 1
        print("%s: %s: %s" % (name, what, check.stdout.strip()))
    return 0


def refused(reference, record, picture):
    """None when render-reference refuses the picture naming a pixel; else what it said."""
    check = subprocess.run([reference, "--record", record, "--image", picture], capture_output=True, text=True)
    if check.returncode == 1 and "pixel (" in check.stderr:
        return None
    return "exit %d: %s" % (check.returncode, (check.stdout + check.stderr).strip())


def check_pictures(reference, work, pictures=PICTURES):
    """None when render-reference accepts every picture against its record
    and refuses the first record with its most used colour changed and the
    first picture with its lower third changed; else
    what went wrong."""
    for picture in pictures:
        path = os.path.join(work, picture)
        if not os.path.exists(path + ".json"):
            return "no render record %s.json" % picture
        check = subprocess.run([reference, "--record", path + ".json", "--image", path,
                                "--expected", os.path.join(work, "expected-" + picture)],
                               capture_output=True, text=True)
        sys.stdout.write(check.stdout)
        if check.returncode != 0:
            return "render-reference refused %s: %s" % (picture, check.stderr.strip())
    record_path = os.path.join(work, pictures[0] + ".json")
    record = json.load(open(record_path))
    drawn = [n for c in record["cameras"] for n in c["nodes"] if n["mesh"] != "other"]
    if not drawn:
        return "the record of %s holds nothing drawn" % pictures[0]
    colours = [tuple(n["color"]) for n in drawn]
    common = max(set(colours), key=colours.count)
    for node in drawn:
        if tuple(node["color"]) == common:
            node["color"] = [1.0 - c for c in common[:3]] + [common[3]]
    tampered = os.path.join(work, "tampered-" + pictures[0] + ".json")
    json.dump(record, open(tampered, "w"))
    said = refused(reference, tampered, os.path.join(work, pictures[0]))
    if said is not None:
        return "a record with the colour %s changed was not refused (%s)" % (common, said)
    # The picture's lower third moved by 8 in every channel.
    width, height, channels, rows = read_png(os.path.join(work, pictures[0]))
    for row in rows[height * 2 // 3:]:
        for i in range(len(row)):
            if i % channels < 3:
                row[i] = min(255, row[i] + 8) if row[i] < 128 else row[i] - 8
    changed = os.path.join(work, "tampered-" + pictures[0])
    write_png(changed, width, height, channels, rows)
    said = refused(reference, record_path, changed)
    if said is not None:
        return "a picture with its lower third changed was not refused (%s)" % said
    return None


def play(player, builder, data, scene, events, work, bundle, env_extra=None, frames=FRAMES, screen="320x240"):
    """Builds the scene into `bundle` and plays `events` headless in `work`
    on a screen of `screen` pixels:
    the player's log, and what went wrong (None when the player ran clean).
    The player runs over a data home of its own (`bundle`-home, made anew), so
    the preferences a run stores (the quality level it picks for the device,
    volumes) reach neither the next play nor another check; `env_extra` may
    name an application home instead."""
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True)
    home = bundle + "-home"
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["XDG_DATA_HOME"] = home
    env.update(env_extra or {})
    run = subprocess.run([player, "-bundle", bundle, "-frames", str(frames), "-frame-time", "0.015625",
                          "-random-seed", str(SEED), "-screen-size", screen, "-events", events],
                         cwd=work, env=env, capture_output=True, text=True, timeout=600)
    log = run.stdout + run.stderr
    if run.returncode != 0:
        return log, "the player exited with %d" % run.returncode
    if "Exception" in log:
        return log, "a script raised an exception"
    return log, None


def fresh(folder):
    """The folder, emptied or made."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def preferences_path(home, bundle):
    """The preferences file a player of `bundle` keeps under the application
    home `home` (its KEMRA_APP_ROOT)."""
    identifier = plistlib.load(open(os.path.join(bundle, "Info.plist"), "rb"))["CFBundleIdentifier"]
    return os.path.join(home, "Library", "Preferences", identifier + ".plist")


def read_preferences(home, bundle):
    """The stored preferences, {key: value}; {} when none were saved."""
    path = preferences_path(home, bundle)
    return plistlib.load(open(path, "rb")) if os.path.exists(path) else {}


def read_profile(dump, path):
    """The first profile of a saved profile file as profile-dump prints it,
    {name: value}, and the dump's text; None and the reason when it cannot
    be read."""
    dumped = subprocess.run([dump, path], capture_output=True, text=True)
    if dumped.returncode != 0:
        return None, dumped.stderr.strip()
    values = {}
    for line in dumped.stdout.splitlines():
        name, _, value = line.partition(" ")
        if name == "profile" and value != "1" and values:
            break
        values[name] = value
    return values, dumped.stdout


def main(player, builder, data, scene, events, work, reference):
    bundle = os.path.join(work, "run-check-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    os.makedirs(bundle)
    for picture in PICTURES:
        for stale in (picture, picture + ".json"):
            if os.path.exists(os.path.join(work, stale)):
                os.remove(os.path.join(work, stale))
    log, wrong = play(player, builder, data, scene, events, work, bundle)
    if wrong is not None:
        return fail(wrong, log)
    for picture in PICTURES:
        path = os.path.join(work, picture)
        if not os.path.exists(path) or open(path, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
            return fail("no picture %s" % picture, log)
    wrong = check_pictures(reference, work)
    if wrong is not None:
        return fail(wrong, log)
    lines = [LINE.search(l) for l in log.splitlines()]
    lines = [m for m in lines if m]
    if not lines:
        return fail("the probe said nothing", log)
    # Before the turn the run goes along z: x is the lateral offset.
    lane = [m for m in lines if int(m.group(6)) == 3 and abs(float(m.group(3))) >= 4.0]
    if not lane:
        return fail("the player never left the centre lane", log)
    turns = [m for m in lines if m.group(2) == "turn"]
    if len(turns) != 1 or turns[0].group(6) == "3" or abs(float(turns[0].group(7))) < 45.0:
        return fail("no single turn at the corner", log)
    downs = [m for m in lines if m.group(2) == "down"]
    if len(downs) != 1 or downs[0].group(9) not in ("6", "7"):
        return fail("the player did not go down into a barrier", log)
    games = [m for m in lines if m.group(2) == "target-game"]
    if len(games) != 1:
        return fail("the fall started the target game %d times" % len(games), log)
    print("RunCheck.Track: lane offset %s, turn to heading %s at frame %s, down %s at frame %s" % (
        lane[0].group(3), turns[0].group(6), turns[0].group(1), downs[0].group(9), downs[0].group(1)))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:8]))
