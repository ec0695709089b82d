#!/usr/bin/python3
"""Property lists written by Python's plistlib, an implementation of both forms independent of the
C++ readers, as fixtures for their tests (Foundation/Tests/PropertyListReaderTests.cpp) and seeds
for their fuzzer (Core/Fuzz).

Run with Debian's /usr/bin/python3:

  property_lists.py DIR
      Writes the fixtures into DIR (Foundation/Tests/Fixtures/PropertyLists):
        kinds.bplist, kinds.xml   one dictionary holding a value of every kind
        shared.bplist             one array referred to twice (plistlib writes it once)
        deep-128.*, deep-129.*    arrays nested 128 and 129 deep, around the text "bottom"
        text.bplist, text.xml     a lone text, not in a container
The tests hold the values written here; change both together.
"""

import datetime
import os
import plistlib
import sys


def kinds(binary):
    # The XML form has no UID: a keyed archive writes a reference there as {"CF$UID": n}.
    reference = plistlib.UID(7) if binary else {"CF$UID": 7}
    return {
        "true": True,
        "false": False,
        "zero": 0,
        "byte": 255,
        "short": 256,
        "short max": 65535,
        "int": 65536,
        "int max": 2**32 - 1,
        "long": 2**32,
        "negative": -1,
        "smallest": -(2**63),
        "largest": 2**63 - 1,
        "unsigned": 2**64 - 1,
        "half": 0.5,
        "tiny": 5e-324,
        "huge": -1.5e300,
        "date": datetime.datetime(2024, 2, 29, 12, 34, 56),
        "data": bytes([0, 1, 2, 0x7F, 0x80, 0xFE, 0xFF]),
        "empty data": b"",
        "ascii": "plain <text> & more",
        "unicode": "Gr\u00fc\u00dfe \u2603 \U0001D11E",
        "empty": "",
        "array": [1, "two", [3.0]],
        "empty array": [],
        "empty dict": {},
        "nested": {"inner": {"deeper": [True]}},
        "uid": reference,
    }


def nested(depth):
    value = "bottom"
    for _ in range(depth):
        value = [value]
    return value


def write(folder, name, value, fmt):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(plistlib.dumps(value, fmt=fmt))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    binary, xml = plistlib.FMT_BINARY, plistlib.FMT_XML
    write(folder, "kinds.bplist", kinds(True), binary)
    write(folder, "kinds.xml", kinds(False), xml)
    shared = [1, 2]
    write(folder, "shared.bplist", {"a": shared, "b": shared}, binary)
    for depth in (128, 129):
        write(folder, "deep-%d.bplist" % depth, nested(depth), binary)
        write(folder, "deep-%d.xml" % depth, nested(depth), xml)
    write(folder, "text.bplist", "just text", binary)
    write(folder, "text.xml", "just text", xml)


if __name__ == "__main__":
    main()
