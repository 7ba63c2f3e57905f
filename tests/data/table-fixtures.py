#!/usr/bin/env python3
"""Writes the table-*.bin fixtures: one sound table file and damaged ones,
each named for its fault. Run from any folder; files land beside this script.

The layout (little-endian): magic "KLVTABLE", u16 version, u16 0, u32 field
count, per field u8 type (1 integer, 2 boolean, 3 text, 4 memo), u32 size,
string name; u32 record count, per record u8 'R' and per field u8 0 (no value)
or 1 and the value (i32, u8, or string); u32 CRC-32 of all bytes before it.
A string is a u32 byte count and UTF-8 bytes."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
INTEGER, BOOLEAN, TEXT, MEMO = 1, 2, 3, 4


def string(text):
    data = text.encode("utf-8")
    return struct.pack("<I", len(data)) + data


def value(kind, v):
    if v is None:
        return b"\x00"
    if kind == INTEGER:
        return b"\x01" + struct.pack("<i", v)
    if kind == BOOLEAN:
        return b"\x01" + struct.pack("<B", 1 if v else 0)
    return b"\x01" + string(v)


def body(fields, records, version=1, count=None):
    out = b"KLVTABLE" + struct.pack("<HH", version, 0)
    out += struct.pack("<I", len(fields))
    for name, kind, size in fields:
        out += struct.pack("<BI", kind, size) + string(name)
    out += struct.pack("<I", len(records) if count is None else count)
    for record in records:
        out += b"R"
        for (name, kind, size), v in zip(fields, record):
            out += value(kind, v)
    return out


def sealed(data):
    return data + struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# The address book as the program keeps it.
FIELDS = [("No", INTEGER, 0), ("Name", TEXT, 40), ("Phone", TEXT, 20),
          ("PhoneHome", TEXT, 20), ("PhoneWork", TEXT, 20), ("EMail", TEXT, 40),
          ("Group", INTEGER, 0), ("Picture", INTEGER, 0), ("Melody", INTEGER, 0),
          ("Changed", BOOLEAN, 0), ("Deleted", BOOLEAN, 0), ("Flags", INTEGER, 0)]
RECORDS = [
    [1, "Анна", "12345", None, None, None, None, None, None, False, False, 145],
    [2, "Борис", "8123", None, None, None, None, None, None, True, True, 129],
    [3, "", "", None, None, None, None, None, None, None, False, None],
]

good = sealed(body(FIELDS, RECORDS))
write("table-addressbook.bin", good)
write("table-truncated.bin", good[: len(good) // 2])
write("table-empty.bin", b"")
write("table-garbage.bin", b"Just some text that is not a table at all.\r\n" * 4)
write("table-newer-version.bin", sealed(body(FIELDS, RECORDS, version=2)))

flipped = bytearray(good)
flipped[len(good) - 20] ^= 0x20
write("table-bad-checksum.bin", bytes(flipped))

# Damage that the checksum cannot see: the file is sealed after it was broken.
huge = body([("Message", MEMO, 0)], [])[:-4] + struct.pack("<I", 1) + b"R\x01" + \
    struct.pack("<I", 0xFFFFFFF0) + b"short"
write("table-huge-length.bin", sealed(huge))
write("table-huge-count.bin", sealed(body(FIELDS, [], count=0xFFFFFFFF)))
write("table-bad-type.bin", sealed(body([("No", 9, 0)], [])))
write("table-trailing-bytes.bin", sealed(body(FIELDS, RECORDS) + b"\x00\x00\x00"))
write("table-bad-mark.bin", sealed(body(FIELDS, RECORDS).replace(b"R\x01", b"X\x01", 1)))
