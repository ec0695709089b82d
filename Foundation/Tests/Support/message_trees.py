#!/usr/bin/python3
"""Message trees and their frames read and written with nothing but struct: an implementation of
the helpers' wire format independent of the C++ one.

A tree is one tag byte and its value, little-endian: 'D' u32 count, then per entry a u32 key
length, the UTF-8 key and the value; 'A' u32 count and the values; 'S' u32 length and UTF-8;
'U' u64; 'I' i64; 'F' binary64; 'B' one byte 0 or 1. A frame is a u32 length and one tree.

Run with Debian's /usr/bin/python3:

  message_trees.py frame NAME
      Writes the frame of the named example tree to standard output (names: see EXAMPLES).
  message_trees.py read FILE
      Reads FILE as a stream of frames and prints each tree on one line:
        {key:value,...}  [value,...]  "text"  U7  I-1  F800.0 (Python's repr of the double)
        true false
      or "rejected <reason>" for a frame that is not one whole tree, and stops there.
  message_trees.py corpus DIR
      Writes seed inputs for the fuzzers into DIR/frames, DIR/fan-requests, DIR/fan-replies,
      DIR/energy-requests, DIR/energy-replies and DIR/service-requests (the supervisor's control
      requests) (trees without a frame); in frames/, a stream of
      frames after one byte that sets how the frame fuzzer cuts it into pieces.
"""

import json
import math
import os
import struct
import sys


# Trees are (tag, value): ("D", [(key, tree), ...]), ("A", [tree, ...]), ("S", str), ("U", int),
# ("I", int), ("F", float), ("B", bool).
def D(*entries):
    return ("D", list(entries))


def A(*elements):
    return ("A", list(elements))


def S(text):
    return ("S", text)


def U(number):
    return ("U", number)


def F(number):
    return ("F", number)


def encode(tree):
    tag, value = tree
    out = tag.encode("ascii")
    if tag == "D":
        out += struct.pack("<I", len(value))
        for key, child in value:
            raw = key.encode("utf-8")
            out += struct.pack("<I", len(raw)) + raw + encode(child)
    elif tag == "A":
        out += struct.pack("<I", len(value)) + b"".join(encode(child) for child in value)
    elif tag == "S":
        raw = value.encode("utf-8")
        out += struct.pack("<I", len(raw)) + raw
    elif tag == "U":
        out += struct.pack("<Q", value)
    elif tag == "I":
        out += struct.pack("<q", value)
    elif tag == "F":
        out += struct.pack("<d", value)
    elif tag == "B":
        out += struct.pack("<B", 1 if value else 0)
    else:
        raise ValueError(tag)
    return out


def frame(tree):
    body = encode(tree)
    return struct.pack("<I", len(body)) + body


class Rejected(Exception):
    pass


def decode(data, offset):
    """The tree at offset and the offset after it."""

    def take(size):
        nonlocal offset
        if offset + size > len(data):
            raise Rejected("bytes end inside a value")
        chunk = data[offset : offset + size]
        offset += size
        return chunk

    tag = take(1).decode("latin-1")
    if tag in "DA":
        (count,) = struct.unpack("<I", take(4))
        children = []
        for _ in range(count):
            if tag == "D":
                (length,) = struct.unpack("<I", take(4))
                key = take(length).decode("utf-8")
                child, offset = decode(data, offset)
                children.append((key, child))
            else:
                child, offset = decode(data, offset)
                children.append(child)
        return (tag, children), offset
    if tag == "S":
        (length,) = struct.unpack("<I", take(4))
        return ("S", take(length).decode("utf-8")), offset
    if tag in "UIF":
        return (tag, struct.unpack("<" + {"U": "Q", "I": "q", "F": "d"}[tag], take(8))[0]), offset
    if tag == "B":
        byte = take(1)[0]
        if byte > 1:
            raise Rejected("boolean byte %d" % byte)
        return ("B", byte == 1), offset
    raise Rejected("unknown tag %r" % tag)


def text(tree):
    tag, value = tree
    if tag == "D":
        return "{" + ",".join("%s:%s" % (key, text(child)) for key, child in value) + "}"
    if tag == "A":
        return "[" + ",".join(text(child) for child in value) + "]"
    if tag == "S":
        return json.dumps(value, ensure_ascii=False)
    if tag == "F":
        return "F" + repr(value)
    if tag == "B":
        return "true" if value else "false"
    return "%s%d" % (tag, value)


def read(data):
    lines = []
    offset = 0
    while offset < len(data):
        try:
            if offset + 4 > len(data):
                raise Rejected("bytes end inside a frame length")
            (length,) = struct.unpack_from("<I", data, offset)
            body = data[offset + 4 : offset + 4 + length]
            if len(body) != length:
                raise Rejected("bytes end inside a frame")
            tree, end = decode(body, 0)
            if end != length:
                raise Rejected("bytes after the tree")
            lines.append(text(tree))
            offset += 4 + length
        except (Rejected, UnicodeDecodeError) as error:
            lines.append("rejected %s" % error)
            break
    return lines


def fan_request(command):
    return D(("protocolVersion", U(2)), ("command", command))


def set_fan(index, mode):
    return fan_request(D(("kind", S("setFan")), ("index", U(index)), ("mode", mode)))


def point(celsius, rpm):
    return D(("celsius", F(celsius)), ("rpm", F(rpm)))


def failure(error):
    return D(("failure", D(("_0", error))))


EXAMPLES = {
    # The fan protocol's two examples and the energy protocol's request and refusal.
    "set-fan-0-automatic": set_fan(0, D(("kind", S("automatic")))),
    "failure-busy": failure(D(("busy", D()))),
    "keep-fresh": D(("protocolVersion", U(1))),
    "energy-rate-limited": failure(S("rateLimited")),
    # Values that only a binary tree carries: a speed that is not a number.
    "fixed-nan-rpm": set_fan(0, D(("kind", S("fixed")), ("rpm", F(math.nan)))),
    "curve-nan-rpm": set_fan(1, D(("kind", S("curve")), ("points", A(point(40.0, 1200.0), point(60.0, math.nan))))),
    # Every type of the tree once.
    "all-types": D(
        ("dictionary", D(("inner", ("B", True)))),
        ("array", A(("B", False), ("I", -1), ("I", -(2**63)))),
        ("text", S("Grüße €𐍈")),
        ("unsigned", U(2**64 - 1)),
        ("infinity", F(-math.inf)),
        ("zero", F(-0.0)),
        ("empty", D()),
    ),
}

CORPUS = {
    "fan-requests": [
        fan_request(D(("kind", S("hello")))),
        fan_request(D(("kind", S("renewLease")))),
        fan_request(D(("kind", S("restoreAutomatic")))),
        EXAMPLES["set-fan-0-automatic"],
        set_fan(1, D(("kind", S("fixed")), ("rpm", F(2400.0)))),
        set_fan(0, D(("kind", S("curve")), ("points", A(*(point(40.0 + 10 * i, 1200.0 + 500 * i) for i in range(6)))))),
        EXAMPLES["curve-nan-rpm"],
    ],
    "fan-replies": [
        D(("hello", D(("helperVersion", S("1.0")), ("protocolVersion", U(2))))),
        D(("ok", D(("leaseSeconds", U(30))))),
        EXAMPLES["failure-busy"],
        failure(D(("outOfRange", D(("minimum", F(800.0)), ("maximum", F(950.5)))))),
        failure(D(("smcError", D(("code", U(241)))))),
    ],
    "energy-requests": [EXAMPLES["keep-fresh"], D(("protocolVersion", U(2)))],
    "energy-replies": [
        D(("ok", D(("helperVersion", S("unknown")), ("protocolVersion", U(1)), ("leaseSeconds", U(30))))),
        EXAMPLES["energy-rate-limited"],
    ],
    "service-requests": [
        D(("command", S("status")), ("service", S("com.ostrand.VarnelZuvuz.helper"))),
        D(("command", S("register")), ("service", S("com.ostrand.VarnelZuvuz.energy"))),
        D(("service", S("com.ostrand.VarnelZuvuz.helper")), ("command", S("unregister"))),
    ],
}


def main(argv):
    if len(argv) == 3 and argv[1] == "frame":
        sys.stdout.buffer.write(frame(EXAMPLES[argv[2]]))
        return 0
    if len(argv) == 3 and argv[1] == "read":
        with open(argv[2], "rb") as stream:
            for line in read(stream.read()):
                print(line)
        return 0
    if len(argv) == 3 and argv[1] == "corpus":
        for kind, trees in CORPUS.items():
            folder = os.path.join(argv[2], kind)
            os.makedirs(folder, exist_ok=True)
            for number, tree in enumerate(trees):
                with open(os.path.join(folder, "%d" % number), "wb") as seed:
                    seed.write(encode(tree))
        folder = os.path.join(argv[2], "frames")
        os.makedirs(folder, exist_ok=True)
        every = [tree for trees in CORPUS.values() for tree in trees]
        with open(os.path.join(folder, "stream"), "wb") as seed:
            seed.write(b"\x07" + b"".join(frame(tree) for tree in every))
        with open(os.path.join(folder, "all-types"), "wb") as seed:
            seed.write(b"\x00" + frame(EXAMPLES["all-types"]))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
