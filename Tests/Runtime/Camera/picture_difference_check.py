#!/usr/bin/env python3
"""Checks that two pictures of one scene drawn along different paths agree.

    picture_difference_check.py FIRST.png SECOND.png MAX

The pictures must have one size and differ by at most MAX in every channel
of every pixel. Prints the largest difference and how many pixels differ.
Exits 0 when they agree, 1 when not, 2 on bad input.
"""
import os
import sys

# One PNG reader serves every picture check: the particles check holds it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Particles"))
from particle_render_check import read_png  # noqa: E402


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    first, second, largest_allowed = argv[1], argv[2], int(argv[3])
    w1, h1, c1, rows1 = read_png(first)
    w2, h2, c2, rows2 = read_png(second)
    if (w1, h1) != (w2, h2):
        print(f"picture_difference_check: {w1} x {h1} against {w2} x {h2}", file=sys.stderr)
        return 2
    largest, differing = 0, 0
    for y, (row1, row2) in enumerate(zip(rows1, rows2)):
        for x in range(w1):
            d = max(abs(row1[x * c1 + k] - row2[x * c2 + k]) for k in range(3))
            if d > largest_allowed and largest <= largest_allowed:
                print(f"picture_difference_check: pixel ({x}, {y}) from the top left differs by {d}", file=sys.stderr)
            largest = max(largest, d)
            differing += d > 0
    print(f"picture_difference_check: {w1} x {h1}, largest difference {largest}, {differing} pixels differ")
    return 0 if largest <= largest_allowed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
