#!/usr/bin/env python3
"""ui-reference's printed texts on a made-up font and picture.

    printed_text_check.py UI_REFERENCE WORK

The font has two glyphs on an 8 x 4 page, lines 5 px high: "1", a 2 x 3
block at offset (1, 1), advance 4, and "0", a 3 x 3 ring at offset (0, 2),
advance 4, kerned by -1 after "1", its top right texel half covered. "10"
printed from (10, 6) over the colour (20, 40, 60) puts "1" at x 11..12,
y 7..9, and "0" at x 13..15, y 8..10 (pen 4, kerned to 3): painted here by
hand, the checker must accept the picture, from the top left pivot and from
the bottom right one (the origin moved by the pen's width 7 and the line's
5); with "0" one pixel to the right, and with the label drawn at another
size than the font's lines, it must not."""

import json
import os
import struct
import subprocess
import sys
import zlib

BACKGROUND = (20, 40, 60, 255)
WHITE = (255, 255, 255, 255)
# The half-covered texel (alpha 128) over the background:
# 255 * 128/255 + c * 127/255 per colour; the picture stays opaque.
HALF = (138, 148, 158, 255)


def write_png(path, width, height, pixels):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixels[y * width + x]) for y in range(height))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write_font(work):
    page = [(255, 255, 255, 0)] * (8 * 4)
    for y in range(3):
        for x in range(2):
            page[y * 8 + x] = WHITE
        for x in range(4, 7):
            if (x, y) != (5, 1):
                page[y * 8 + x] = WHITE
    page[0 * 8 + 6] = (255, 255, 255, 128)
    write_png(os.path.join(work, "made.png"), 8, 4, page)
    table = {"charSize": 5, "baseOffset": 4, "texWidth": 8, "texHeight": 4, "page": "made.png", "glyphs": [
        {"index": 49, "x": 0, "y": 0, "width": 2, "height": 3, "offsetX": 1, "offsetY": 1, "advance": 4,
         "kerning": []},
        {"index": 48, "x": 4, "y": 0, "width": 3, "height": 3, "offsetX": 0, "offsetY": 2, "advance": 4,
         "kerning": [{"previousChar": 49, "amount": -1}]}]}
    with open(os.path.join(work, "made.json"), "w") as out:
        json.dump(table, out)


def write_picture(path, zero_left):
    pixels = [BACKGROUND] * (24 * 16)
    for y in range(7, 10):
        for x in range(11, 13):
            pixels[y * 24 + x] = WHITE
    for y in range(8, 11):
        for x in range(zero_left, zero_left + 3):
            if (x, y) != (zero_left + 1, 9):
                pixels[y * 24 + x] = WHITE
    pixels[8 * 24 + zero_left + 2] = HALF
    write_png(path, 24, 16, pixels)


def write_expectation(path, origin, pivot, size):
    expect = {"clear": list(BACKGROUND), "rectangles": [{"what": "Card", "rect": [0, 0, 24, 16],
                                                         "rgba": list(BACKGROUND)}],
              "texts": [{"what": "Count", "rect": [8, 4, 10, 8], "rgba": list(BACKGROUND), "string": "10",
                         "font": "made.json", "origin": origin, "size": size, "pivot": pivot}]}
    with open(path, "w") as out:
        json.dump(expect, out)


def main(ui_reference, work):
    os.makedirs(work, exist_ok=True)
    write_font(work)
    write_picture(os.path.join(work, "printed.png"), 13)
    write_picture(os.path.join(work, "moved.png"), 14)
    # picture, origin, pivot, size, ui-reference's exit code
    cases = (("printed.png", [10, 6], 0, 5, 0), ("printed.png", [17, 11], 8, 5, 0), ("moved.png", [10, 6], 0, 5, 1),
             ("printed.png", [10, 6], 0, 6, 2))
    failed = 0
    for picture, origin, pivot, size, wanted in cases:
        expectation = os.path.join(work, "printed.expect.json")
        write_expectation(expectation, origin, pivot, size)
        check = subprocess.run([ui_reference, expectation, os.path.join(work, picture), work], capture_output=True,
                               text=True)
        if check.returncode != wanted:
            failed += 1
            sys.stderr.write("%s from %s, pivot %d, size %d: exit %d, not %d\n%s%s" % (
                picture, origin, pivot, size, check.returncode, wanted, check.stdout, check.stderr))
    print("printed texts: %d of %d cases as expected" % (len(cases) - failed, len(cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
