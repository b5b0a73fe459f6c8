#!/usr/bin/env python3
"""Writes the seed corpus of the PNG decode fuzz target into png_decode_corpus/.

Each seed is a tiny valid PNG of a different colour type, bit depth or chunk
mix, so the fuzzer starts from every branch of the decoder's set-up.
Run from anywhere: python3 Tests/fuzz/make_png_seeds.py
"""
import os
import struct
import zlib


def chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, bit_depth, colour_type, rows, extra=()):
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    # Filter type 0 (none) on every row.
    raw = b"".join(b"\x00" + row for row in rows)
    chunks = [chunk(b"IHDR", header)] + [chunk(kind, payload) for kind, payload in extra]
    chunks += [chunk(b"IDAT", zlib.compress(raw, 9)), chunk(b"IEND", b"")]
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)


SEEDS = {
    "grey8_1x1.png": png(1, 1, 8, 0, [b"\x80"]),
    "rgba8_2x2.png": png(2, 2, 8, 6, [b"\xff\x00\x00\xff\x00\xff\x00\x80", b"\x00\x00\xff\x40\xff\xff\xff\x00"]),
    "palette4_4x1.png": png(4, 1, 4, 3, [b"\x01\x23"],
                            extra=[(b"PLTE", b"\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff"),
                                   (b"tRNS", b"\x00\xff")]),
    "grey16_2x2.png": png(2, 2, 16, 0, [b"\x00\x00\xff\xff", b"\x12\x34\xab\xcd"]),
    "rgb8_gamma_text_2x1.png": png(2, 1, 8, 2, [b"\x10\x20\x30\x40\x50\x60"],
                                   extra=[(b"gAMA", struct.pack(">I", 45455)),
                                          (b"tEXt", b"Comment\x00seed")]),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "png_decode_corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
