#!/usr/bin/python3
"""Charging preferences files written by Python's plistlib, an implementation of property lists
independent of the C++ readers, as fixtures for ChargePolicyTests.cpp and seeds for the charge
policy fuzzer (Core/Fuzz).

Run with Debian's /usr/bin/python3:

  charge_policies.py DIR
      Writes every case below into DIR (Core/Readers/Tests/Fixtures/ChargePolicy) twice:
      NAME.bplist, a binary property list whose "policies" is a binary keyed archive, and
      NAME.xml, the same in the XML form throughout; and binary-archive.xml, an XML file whose
      "policies" is the binary archive of manual-limit.

A file is a property list {"policies": <data>}, the data a keyed archive: {"$archiver":
"NSKeyedArchiver", "$version": 100000, "$objects": [...], "$top": {"root": <reference>}}, whose
root is an array of "ChargeCtrlPolicy" records with the fields "reason" (a reference to text),
"soclimit" (an integer) and "terminated" (a boolean). The tests hold the policy each case gives;
change both together.
"""

import os
import plistlib
import sys

MANUAL = "manualChargeLimit"


def record(reason=MANUAL, soclimit=80, terminated=False, cls="ChargeCtrlPolicy", **extra):
    """A record's fields; None leaves a field out."""
    fields = {"$class": cls}
    if reason is not None:
        fields["reason"] = reason
    if soclimit is not None:
        fields["soclimit"] = soclimit
    if terminated is not None:
        fields["terminated"] = terminated
    fields.update(extra)
    return fields


class Archive:
    """Lays objects out as a keyed archiver does: every object once in "$objects", instances and
    texts referred to by their number, numbers and booleans kept in place."""

    def __init__(self):
        self.objects = ["$null"]
        self.classes = {}

    def add(self, value):
        self.objects.append(value)
        return plistlib.UID(len(self.objects) - 1)

    def cls(self, name):
        if name not in self.classes:
            self.classes[name] = self.add({"$classname": name, "$classes": [name, "NSObject"]})
        return self.classes[name]

    def instance(self, fields):
        out = {}
        for key, value in fields.items():
            if key == "$class":
                continue
            out[key] = self.add(value) if isinstance(value, str) else value
        out["$class"] = self.cls(fields["$class"])
        return self.add(out)

    def array(self, records, cls="NSArray"):
        slot = self.add(None)
        elements = [self.instance(r) if isinstance(r, dict) else r for r in records]
        self.objects[slot.data] = {"NS.objects": elements, "$class": self.cls(cls)}
        return slot

    def plist(self, root, archiver="NSKeyedArchiver"):
        return {"$archiver": archiver, "$version": 100000, "$objects": self.objects, "$top": {"root": root}}


def archive(records, cls="NSArray", archiver="NSKeyedArchiver"):
    a = Archive()
    return a.plist(a.array(records, cls), archiver)


def single_record_root():
    a = Archive()
    return a.plist(a.instance(record()))


def dangling_reference():
    value = archive([record()])
    value["$objects"][1]["NS.objects"] = [plistlib.UID(99)]
    return value


def benchmark():
    # About 1 KB in binary: a history of ended holds, then the one in force.
    old = [record(reason="hold%02d" % i, soclimit=50 + i, terminated=True) for i in range(16)]
    return archive(old + [record()])


CASES = {
    "manual-limit": archive([record()]),
    "terminated-first": archive([record(soclimit=60, terminated=True), record(reason="scheduledHold", soclimit=90)]),
    "only-terminated": archive([record(terminated=True)]),
    "soclimit-0": archive([record(soclimit=0)]),
    "soclimit-101": archive([record(soclimit=101)]),
    "soclimit-text": archive([record(soclimit="80")]),
    "no-soclimit": archive([record(soclimit=None)]),
    "no-reason": archive([record(reason=None, soclimit=75)]),
    "null-reason": archive([record(reason=plistlib.UID(0))]),
    "no-terminated": archive([record(terminated=None)]),
    "terminated-number": archive([record(terminated=1), record(reason="scheduledHold", terminated=0)]),
    "empty-array": archive([]),
    "other-class": archive([record(cls="ChargeLimitNote"), record()]),
    "mutable-array": archive([record()], cls="NSMutableArray"),
    "root-record": single_record_root(),
    "other-archiver": archive([record()], archiver="SomeArchiver"),
    "dangling-reference": dangling_reference(),
    "benchmark": benchmark(),
}
# Files whose outer list is sound but holds no usable "policies" data.
OUTER_CASES = {
    "no-policies": {"other": b"\x00"},
    "policies-text": {"policies": "not data"},
}


def xml_form(value):
    """The XML form has no UID: a keyed archive writes a reference there as {"CF$UID": n}."""
    if isinstance(value, plistlib.UID):
        return {"CF$UID": value.data}
    if isinstance(value, dict):
        return {k: xml_form(v) for k, v in value.items()}
    if isinstance(value, list):
        return [xml_form(v) for v in value]
    return value


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, value in CASES.items():
        binary = plistlib.dumps(value, fmt=plistlib.FMT_BINARY)
        xml = plistlib.dumps(xml_form(value), fmt=plistlib.FMT_XML)
        with open(os.path.join(folder, name + ".bplist"), "wb") as out:
            out.write(plistlib.dumps({"policies": binary}, fmt=plistlib.FMT_BINARY))
        with open(os.path.join(folder, name + ".xml"), "wb") as out:
            out.write(plistlib.dumps({"policies": xml}, fmt=plistlib.FMT_XML))
    binary = plistlib.dumps(CASES["manual-limit"], fmt=plistlib.FMT_BINARY)
    with open(os.path.join(folder, "binary-archive.xml"), "wb") as out:
        out.write(plistlib.dumps({"policies": binary}, fmt=plistlib.FMT_XML))
    for name, value in OUTER_CASES.items():
        with open(os.path.join(folder, name + ".bplist"), "wb") as out:
            out.write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
        with open(os.path.join(folder, name + ".xml"), "wb") as out:
            out.write(plistlib.dumps(value, fmt=plistlib.FMT_XML))


if __name__ == "__main__":
    main()
