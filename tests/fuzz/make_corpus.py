#!/usr/bin/env python3
"""Writes the hand-made seed files of the fuzz targets into corpus/<target>/.

Run from anywhere; the files are small and kept in git, this script only documents and
rebuilds them (the module seed is a 64-row S3M with one looped square-wave sample).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def pad16(b):
    return b + bytes(-len(b) % 16)


def tiny_s3m():
    orders = bytes([0, 255])
    header = bytearray(0x60)
    header[0:9] = b"fuzz seed"
    header[0x1C] = 0x1A
    header[0x1D] = 16
    struct.pack_into("<HHHHHH", header, 0x20, len(orders), 1, 1, 0, 0x1320, 2)
    header[0x2C:0x30] = b"SCRM"
    header[0x30:0x36] = bytes([64, 3, 150, 0xB0, 16, 0])
    header[0x40:0x60] = bytes([0, 8] + [255] * 30)
    ins_at = 0x70
    pat_at = ins_at + 0x50
    head = pad16(bytes(header) + orders + struct.pack("<HH", ins_at // 16, pat_at // 16))
    assert len(head) == ins_at

    # Rows: a C-4 on channel 0 and an E-4 on channel 1 in row 0, a note cut in row 32.
    rows = [b"\x20\x40\x01\x21\x44\x01\x00"] + [b"\x00"] * 31 + [b"\x20\xfe\x00\x00"] + [b"\x00"] * 31
    packed = b"".join(rows)
    pattern = pad16(struct.pack("<H", len(packed) + 2) + packed)

    sample_at = pat_at + len(pattern)
    frames = 64
    sample = bytes([0xC0] * (frames // 2) + [0x40] * (frames // 2))
    ins = bytearray(0x50)
    ins[0] = 1
    ins[0x0D] = (sample_at // 16) >> 16
    struct.pack_into("<HIII", ins, 0x0E, (sample_at // 16) & 0xFFFF, frames, 0, frames)
    ins[0x1C] = 48
    ins[0x1F] = 1
    struct.pack_into("<I", ins, 0x20, 8363)
    struct.pack_into("<H", ins, 0x28, 1)
    ins[0x30:0x36] = b"square"
    ins[0x4C:0x50] = b"SCRS"
    return head + bytes(ins) + pattern + pad16(sample)


def main():
    write("timeline_fuzz", "show.dat", b"0 99 0\r\n0 1 0\r\n7680 2 1\r\n15360 3 0\r\n30000 10 0\r\n40000 100 0\r\n")
    write("timeline_fuzz", "forms.dat", b"$10 0x1F -0X0a\n+$7FFFFFFF -$80000000 0\n-1 2147483647 -2147483648\n")
    write("timeline_fuzz", "layout.dat", b"1 2\n3 junk, 4\r5 6 7\n\n  \t\n8 9 10\x1a11 12 13\n")
    write("timeline_fuzz", "bad.dat", b"100 2 1\n200 7x 3\n300 2147483648 0\n" + b"9" * 40 + b" 1 1\n")
    write("timeline_fuzz", "controls.dat", b"1\x00 2\x01\x1f3\n4 5 6")

    write("credits_fuzz", "credits.dat",
          b"c Title\r\n\r\nb Left|Right\rl left side\nr right side\nb A|B|C\nb no bar\nC upper\nx\nxy\n")
    write("credits_fuzz", "utf8.dat", "c Łódź — żółć\nb Zażółć|gęślą jaźń\n".encode("utf-8"))
    write("credits_fuzz", "cp1250.dat", "c Łódź\r\nb Gęś|jaźń\r\n".encode("cp1250") + b"c \x81\x83\x88\x90\x98\n")
    write("credits_fuzz", "nul.dat", b"c before\nc cut\x00 after\nc never\n")
    # Wide lines that start and end off screen, a run of one zero-width mark, characters no font has.
    write("credits_fuzz", "heavy.dat",
          b"l " + b"Mi" * 400 + b"\nr A" + "\u0301".encode("utf-8") * 300 + b"B\nc " +
          "".join(chr(c) for c in range(0x1F600, 0x1F700)).encode("utf-8") + b"\n" + b"\n" * 50 +
          b"b " + b"L" * 300 + b"|" + b"R" * 300 + b"\n")

    write("module_fuzz", "tiny.s3m", tiny_s3m())
    write("module_fuzz", "not_a_module.txt", b"Extended Module: nothing here\n")


if __name__ == "__main__":
    main()
