#!/usr/bin/python3
"""Reads a weather cache file with Python's own json module and checks its outer form.

Usage: cache_file.py FILE

Prints one line "ok <version> <language> <id>,<id>,..." (the reports' place ids in file order, then
" steps-empty" when every report's "steps" is an empty list), or "bad <reason>" for a file that is
not one compact JSON object of "reports", "language" and "version" in that order, at most 131072
bytes.
"""

import json
import sys


def refuse(constant):
    raise ValueError("not a JSON number: " + constant)


def white_space_outside_strings(text):
    inside = False
    escaped = False
    for c in text:
        if inside:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                inside = False
        elif c == '"':
            inside = True
        elif c in " \t\r\n":
            return True
    return False


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    if len(data) > 131072:
        print("bad size %d" % len(data))
        return
    text = data.decode("utf-8")
    if white_space_outside_strings(text):
        print("bad white space")
        return
    try:
        value = json.loads(text, parse_constant=refuse)
    except ValueError as error:
        print("bad json %s" % error)
        return
    if not isinstance(value, dict) or list(value.keys()) != ["reports", "language", "version"]:
        print("bad keys %r" % (list(value.keys()) if isinstance(value, dict) else value))
        return
    if type(value["version"]) is not int or not isinstance(value["language"], str):
        print("bad types")
        return
    reports = value["reports"]
    ids = ",".join(report["locationID"] for report in reports)
    steps = all(report.get("steps") == [] for report in reports)
    print("ok %d %s %s%s" % (value["version"], value["language"], ids, " steps-empty" if steps else ""))


main()
