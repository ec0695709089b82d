"""Checks the stored forms written by StoredFormsWriter with Python's own JSON parser: each file is
valid JSON, and each object holds exactly the keys the stored form requires, with JSON types that
match (booleans are booleans, integers are integers, never floats or booleans)."""

import json
import sys
from pathlib import Path

SETTINGS_KEYS = ["kind", "isEnabled", "menuBar", "processCount", "showsProcesses",
                 "showsPerformance", "isApart", "keepsBackgroundHistory", "cardOrder"]
REQUIRED_BAR_KEYS = ["showsIcon", "graph", "text", "colored", "labeled", "coresGrouped",
                     "rateScale", "showsStatus", "memoryValue"]
ALL_BAR_KEYS = ["showsIcon", "graph", "text", "colored", "labeled", "coreLevel", "coresGrouped",
                "rateScale", "rateDecimals", "showsStatus", "memoryValue", "diskVolume"]
BOOLEAN_KEYS = {"isEnabled", "showsProcesses", "showsPerformance", "isApart",
                "keepsBackgroundHistory", "showsIcon", "colored", "coresGrouped", "showsStatus"}
INTEGER_KEYS = {"processCount", "coreLevel", "rateDecimals"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def check_types(where, obj):
    for key, value in obj.items():
        if key in BOOLEAN_KEYS:
            check(type(value) is bool, f"{where}: {key} is not a boolean: {value!r}")
        elif key in INTEGER_KEYS:
            check(type(value) is int, f"{where}: {key} is not an integer: {value!r}")
        elif key == "cardOrder":
            check(isinstance(value, list) and all(type(v) is str for v in value),
                  f"{where}: cardOrder is not a list of strings: {value!r}")
        elif key != "menuBar":
            check(type(value) is str, f"{where}: {key} is not a string: {value!r}")


def check_settings(where, settings, bar_keys):
    check(isinstance(settings, dict), f"{where}: not an object")
    if not isinstance(settings, dict):
        return
    check(list(settings) == SETTINGS_KEYS, f"{where}: keys {list(settings)}")
    check_types(where, settings)
    bar = settings.get("menuBar")
    check(isinstance(bar, dict), f"{where}: menuBar is not an object")
    if isinstance(bar, dict):
        check(list(bar) == bar_keys, f"{where}.menuBar: keys {list(bar)}")
        check(None not in bar.values(), f"{where}.menuBar: holds a null")
        check_types(where + ".menuBar", bar)


def load(folder, name):
    def no_duplicates(pairs):
        keys = [key for key, _ in pairs]
        check(len(keys) == len(set(keys)), f"{name}: duplicate keys in {keys}")
        return dict(pairs)

    with open(folder / name, encoding="utf-8") as stream:
        return json.load(stream, object_pairs_hook=no_duplicates)


def main():
    folder = Path(sys.argv[1])

    memory = load(folder, "memory-defaults.json")
    check_settings("memory-defaults", memory, REQUIRED_BAR_KEYS)
    check(memory.get("menuBar") == {
        "showsIcon": False, "graph": "none", "text": "labeled", "colored": False,
        "labeled": "both", "coresGrouped": False, "rateScale": "automatic",
        "showsStatus": False, "memoryValue": "pressure"}, "memory-defaults: menuBar values")
    check([memory.get(k) for k in SETTINGS_KEYS if k != "menuBar"] ==
          ["memory", True, 5, False, False, False, True, []], "memory-defaults: values")

    defaults = load(folder, "all-defaults.json")
    check([d.get("kind") for d in defaults] ==
          ["cpu", "memory", "network", "disks", "battery", "sensors", "weather"], "all-defaults: kinds")
    for entry in defaults:
        check_settings(f"all-defaults[{entry.get('kind')}]", entry, REQUIRED_BAR_KEYS)

    every = load(folder, "every-option.json")
    check_settings("every-option", every, ALL_BAR_KEYS)
    bar = every.get("menuBar", {})
    check(bar.get("rateDecimals") == 0 and bar.get("coreLevel") == -1, "every-option: integers")
    check(bar.get("diskVolume") == 'disk3s1 "Data" \\ \u00e9\n', f"every-option: diskVolume {bar.get('diskVolume')!r}")
    check(every.get("processCount") == 0 and every.get("cardOrder") == ["disks.volumes", "disks.history"],
          "every-option: values")

    # Bytes that are not UTF-8 are written as U+FFFD, keeping the document valid.
    replaced = load(folder, "not-utf8.json")
    check_settings("not-utf8", replaced, REQUIRED_BAR_KEYS + ["diskVolume"])
    check(replaced.get("menuBar", {}).get("diskVolume") == "vol\ufffd" and
          replaced.get("cardOrder") == ["disks.\ufffd"], "not-utf8: replaced values")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
