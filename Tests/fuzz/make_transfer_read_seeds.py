#!/usr/bin/env python3
"""Writes the seeds of fuzz_transfer_read: a TransferFuzzRecord as the
streamed writer lays it out, little-endian (mode byte 0) and big-endian (1)."""
import os
import struct


def record(e):
    out = b""
    def string(s):
        b = s.encode()
        return struct.pack(e + "i", len(b)) + b + b"\0" * ((4 - len(b) % 4) % 4)
    out += struct.pack(e + "i", 7)                                  # m_Int
    out += string("name")                                           # m_Name
    out += struct.pack(e + "i", 2) + string("") + string("abcde")   # m_Names
    out += struct.pack(e + "i", 1) + string("key") + struct.pack(e + "iq", 2, 0)  # m_Table
    out += struct.pack(e + "i", 3) + b"\1\2\3" + b"\0"              # m_Bytes, aligned
    out += struct.pack(e + "iii", 2, 10, -10)                       # m_Ints
    out += struct.pack(e + "i", 1) + struct.pack(e + "fff", 1, 2, 3)  # m_Points
    out += struct.pack(e + "i", 1) + struct.pack(e + "ffff", 0, 1, 0, 0)  # m_Curve keys
    out += struct.pack(e + "iii", 2, 2, 0)                          # wrap modes, rotation order
    out += struct.pack(e + "Iff", 4, 1.0, 0.0) + struct.pack(e + "i", 1) + b"\xAA" + b"\0" * 3 + b"\5" + b"\0" * 3  # m_Packed
    out += struct.pack(e + "I", 0xFF)                               # m_Mask
    out += b"\x10\x20\x30\x40"                                      # m_Color (stored order)
    out += struct.pack(e + "16f", *[1 if i % 5 == 0 else 0 for i in range(16)])  # m_Matrix
    out += struct.pack(e + "I", 5) + b"\1\2\3\4\5" + b"\0" * 3      # m_Typeless
    out += struct.pack(e + "II", 16, 32) + string("res")            # m_Streaming
    return out


folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "transfer_read_corpus")
os.makedirs(folder, exist_ok=True)
for name, mode, endian in (("little", 0, "<"), ("big", 1, ">")):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes([mode]) + record(endian))
with open(os.path.join(folder, "empty"), "wb") as f:
    f.write(b"\0")
