#!/usr/bin/python3
"""Disk-history day files read and written with nothing but struct and zlib: an implementation of
the format independent of the C++ one.

Run with Debian's /usr/bin/python3:

  day_files.py decode FILE DAY
      Prints the file's columns and every whole record, one per line:
        header <day> <column count>
        column <id> <unit>
        record <minute> <crc 1|0> <mean max min of each column, "nan" when absent>
        tail <bytes after the last whole record>
      or "rejected <reason>" when the header is not a sound header of day DAY.
  day_files.py corpus DIR
      Writes a few sound day files into DIR as seed inputs for the decoder's fuzzer (Core/Fuzz).
"""

import math
import os
import struct
import sys
import zlib

MAGIC = b"VNHL"


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def decode(data, day):
    out = []
    if len(data) < 14:
        return ["rejected short"]
    magic, version, interval, file_day, count = struct.unpack_from("<4sHHIH", data, 0)
    if magic != MAGIC or version != 1 or interval != 900:
        return ["rejected preamble"]
    if file_day != day or not 1 <= count <= 256:
        return ["rejected day or column count"]
    offset = 14
    columns = []
    for _ in range(count):
        if offset >= len(data):
            return ["rejected column table"]
        length = data[offset]
        ident = data[offset + 1 : offset + 1 + length]
        if length == 0 or len(ident) != length or offset + 1 + length >= len(data):
            return ["rejected column table"]
        unit = data[offset + 1 + length]
        columns.append((ident.decode("ascii"), unit))
        offset += length + 2
    if offset + 4 > len(data) or struct.unpack_from("<I", data, offset)[0] != crc(data[:offset]):
        return ["rejected header crc"]
    offset += 4
    out.append("header %d %d" % (file_day, count))
    for ident, unit in columns:
        out.append("column %s %d" % (ident, unit))
    size = 8 + 12 * count
    while offset + size <= len(data):
        block = data[offset : offset + size]
        minute = struct.unpack_from("<I", block, 0)[0]
        values = struct.unpack_from("<%df" % (3 * count), block, 4)
        ok = struct.unpack_from("<I", block, size - 4)[0] == crc(block[: size - 4])
        out.append(
            "record %d %d %s" % (minute, 1 if ok else 0, " ".join("nan" if math.isnan(v) else repr(v) for v in values))
        )
        offset += size
    out.append("tail %d" % (len(data) - offset))
    return out


def encode(day, columns, records):
    table = b"".join(bytes([len(i)]) + i.encode("ascii") + bytes([u]) for i, u in columns)
    head = struct.pack("<4sHHIH", MAGIC, 1, 900, day, len(columns)) + table
    data = head + struct.pack("<I", crc(head))
    for minute, spans in records:
        body = struct.pack("<I", minute)
        for span in spans:
            body += struct.pack("<3f", *(span if span is not None else (math.nan,) * 3))
        data += body + struct.pack("<I", crc(body))
    return data


def corpus(folder):
    os.makedirs(folder, exist_ok=True)
    day = 20000
    start = day * 1440
    seeds = {
        "header-only": encode(day, [("cpu.user", 1)], []),
        "two-columns": encode(
            day,
            [("cpu.user", 1), ("network.in", 2)],
            [(start + 15 * q, [(0.25, 0.5, 0.125), None if q % 2 else (1e3, 2e3, 0.0)]) for q in range(4)],
        ),
        "every-unit": encode(
            day,
            [("series-%d" % u, u) for u in range(13)],
            [(start + 15 * q, [(1.0, 2.0, 0.5)] * 13) for q in range(3)] + [(start, [None] * 13)],
        ),
        "repeated-minute": encode(
            day,
            [("weather.home.temperature", 3)],
            [(start + 30, [None]), (start + 30, [(12.5, 14.0, 11.0)]), (start + 1440, [(1.0, 1.0, 1.0)])],
        ),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) == 4 and argv[1] == "decode":
        with open(argv[2], "rb") as f:
            print("\n".join(decode(f.read(), int(argv[3]))))
        return 0
    if len(argv) == 3 and argv[1] == "corpus":
        corpus(argv[2])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
