"""Reads the application's defaults file with Python's own parsers and checks the preferences
document stored in it: data (base64) holding strict UTF-8, compact JSON (no whitespace between
tokens), an object with the eight basic keys and the given optional ones, each of its JSON type.

usage: check_preferences_document.py <defaults.json> [optional key ...]
Prints one line per problem and exits 1 when there is any."""

import base64
import json
import sys

BASIC = {"modules": list, "updateInterval": (int, float), "appearance": str, "launchAtLogin": bool,
         "networkUnit": str, "barPrecision": str, "lookUpPublicAddress": bool,
         "cpuSplitClusters": bool}
OPTIONAL = {"popoverInterval": (int, float), "weather": dict, "sensors": dict,
            "launchAtLoginNeedsReenabling": bool, "barMode": str, "notchModules": list}


def main():
    problems = []
    with open(sys.argv[1], "rb") as file:
        defaults = json.loads(file.read().decode("utf-8"))
    stored = defaults.get("preferences.v1")
    if not isinstance(stored, dict) or set(stored) != {"$data"}:
        print(f"preferences.v1 is not data: {stored!r}")
        return 1
    raw = base64.b64decode(stored["$data"], validate=True)
    text = raw.decode("utf-8", errors="strict")
    document = json.loads(text)
    compact = json.dumps(document, separators=(",", ":"), ensure_ascii=False)
    if compact != text:
        problems.append("not compact JSON: " + text[:120])
    if not isinstance(document, dict):
        problems.append("not an object")
        document = {}
    for key, kind in BASIC.items():
        if key not in document:
            problems.append(f"missing {key}")
        elif isinstance(document[key], bool) and kind is not bool:
            problems.append(f"{key} is a boolean")
        elif not isinstance(document[key], kind):
            problems.append(f"{key} has type {type(document[key]).__name__}")
    for key in sys.argv[2:]:
        if key not in document:
            problems.append(f"missing {key}")
        elif not isinstance(document[key], OPTIONAL[key]):
            problems.append(f"{key} has type {type(document[key]).__name__}")
    for key in document:
        if key not in BASIC and key not in OPTIONAL:
            problems.append(f"unknown key {key}")
    for module in document.get("modules", []):
        if not isinstance(module, dict) or not isinstance(module.get("kind"), str):
            problems.append(f"module without a kind: {module!r}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
