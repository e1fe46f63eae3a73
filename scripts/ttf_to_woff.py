#!/usr/bin/env python3
"""Wraps a TrueType font in WOFF 1.0: the same tables, each compressed with zlib.

    scripts/ttf_to_woff.py FONT.ttf OUT.woff

FreeType reads WOFF as it reads the font itself (every table comes back byte for byte), so
the site carries its fonts at about half their size, and no smaller over the wire after a
server's gzip than the .ttf would be.
"""
import struct
import sys
import zlib


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def compress(table):
    # WOFF keeps a table raw when compressing does not make it smaller.
    packed = zlib.compress(table, 9)
    return packed if len(packed) < len(table) else table


def woff(font):
    flavor, count = struct.unpack_from(">IH", font, 0)
    if flavor not in (0x00010000, 0x74727565):  # TrueType outlines ('true' on old Macs)
        raise ValueError("not a TrueType font")
    tables = []
    for i in range(count):
        tag, checksum, offset, length = struct.unpack_from(">4sIII", font, 12 + 16 * i)
        if offset + length > len(font):
            raise ValueError(f"table {tag!r} runs past the end of the file")
        tables.append((tag, checksum, font[offset:offset + length]))
    tables.sort()  # the directory is in tag order

    header_size, entry_size = 44, 20
    offset = header_size + entry_size * count
    directory, body = b"", b""
    for tag, checksum, table in tables:
        packed = compress(table)
        directory += struct.pack(">4sIIII", tag, offset + len(body), len(packed), len(table), checksum)
        body += pad4(packed)
    sfnt_size = 12 + 16 * count + sum(len(pad4(table)) for _, _, table in tables)
    total = header_size + len(directory) + len(body)
    header = struct.pack(">4sIIHHIHHIIIII", b"wOFF", flavor, total, count, 0, sfnt_size,
                         0, 0,  # font version: not used by readers
                         0, 0, 0, 0, 0)  # no metadata, no private data
    return header + directory + body


def main(argv):
    if len(argv) != 3:
        print(f"usage: {argv[0]} FONT.ttf OUT.woff", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        font = f.read()
    try:
        data = woff(font)
    except (ValueError, struct.error) as e:
        print(f"{argv[0]}: {argv[1]}: {e}", file=sys.stderr)
        return 1
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
