"""Checks stored forms written by the weather model against the key tables of the forecast model
and of weather places, read with Python's own json module.

  stored_forms.py FOLDER
      FOLDER holds report-full.json (every optional value present), report-minimal.json (none)
      and location-city.json, location-coordinates.json. Prints one line per fault and exits
      with status 1 when there is one.
"""

import datetime
import json
import re
import sys

CURRENT = (["time", "condition", "isDaylight", "temperature", "apparentTemperatureIsComputed"],
           ["time", "condition", "isDaylight", "temperature", "apparentTemperature",
            "apparentTemperatureIsComputed", "dewPoint", "humidity", "pressure", "windSpeed",
            "windGust", "windDirection", "uvIndex", "visibility", "cloudCover"])
HOURLY = (["time", "condition", "isDaylight", "temperature"],
          ["time", "condition", "isDaylight", "temperature", "precipitationProbability",
           "precipitationAmount", "windSpeed", "windGust", "windDirection", "cloudCover", "uvIndex",
           "humidity"])
DAILY = (["date", "condition", "high", "low", "summary", "summaryIsGenerated"],
         ["date", "condition", "high", "low", "precipitationProbability", "precipitationAmount",
          "windSpeedMax", "windGustMax", "windDirection", "uvIndexMax", "summary",
          "summaryIsGenerated", "coveredFrom", "pastHigh", "pastLow"])
STEP = (["start", "hours", "condition"],
        ["start", "hours", "condition", "temperature", "temperatureMax", "temperatureMin",
         "precipitationProbability", "precipitationAmount", "windSpeed", "windGust",
         "windDirection", "cloudCover", "uvIndex", "humidity"])
REPORT = ["locationID", "provider", "fetchedAt", "validUntil", "current", "hourly", "daily", "steps"]
PLACE = ["id", "name", "detail", "shortLabel", "latitude", "longitude", "altitude", "timeZoneID",
         "origin"]

UUID_TEXT = re.compile(r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\Z")
# 2024-06-21T12:00:00Z in seconds since 2001-01-01T00:00:00Z.
JUNE_21_NOON = (datetime.datetime(2024, 6, 21, 12, tzinfo=datetime.timezone.utc)
                - datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)).total_seconds()

faults = []


def fault(text):
    faults.append(text)


def no_nulls(value, where):
    if value is None:
        fault(f"{where}: null written")
    elif isinstance(value, dict):
        for key, item in value.items():
            no_nulls(item, f"{where}.{key}")
    elif isinstance(value, list):
        for index, item in enumerate(value):
            no_nulls(item, f"{where}.{index}")


def keys(record, table, full, where):
    required, every = table
    expected = every if full else required
    if list(record.keys()) != expected:
        fault(f"{where}: keys {list(record.keys())}, expected {expected}")


def report(path, full):
    with open(path, encoding="utf-8") as file:
        document = json.load(file)
    no_nulls(document, path)
    if list(document.keys()) != REPORT:
        fault(f"{path}: keys {list(document.keys())}")
    if not UUID_TEXT.match(document["locationID"]):
        fault(f"{path}: locationID {document['locationID']!r} is not upper-case hyphenated")
    if document["fetchedAt"] != JUNE_21_NOON or JUNE_21_NOON != 740664000:
        fault(f"{path}: fetchedAt {document['fetchedAt']} for 2024-06-21T12:00:00Z ({JUNE_21_NOON})")
    keys(document["current"], CURRENT, full, f"{path}: current")
    for name, table in (("hourly", HOURLY), ("daily", DAILY), ("steps", STEP)):
        for index, element in enumerate(document[name]):
            keys(element, table, full, f"{path}: {name}.{index}")
    for step in document["steps"]:
        if type(step["hours"]) is not int:
            fault(f"{path}: hours {step['hours']!r} is not an integer")


def place(path, has_altitude):
    with open(path, encoding="utf-8") as file:
        document = json.load(file)
    no_nulls(document, path)
    expected = PLACE if has_altitude else [key for key in PLACE if key != "altitude"]
    if list(document.keys()) != expected:
        fault(f"{path}: keys {list(document.keys())}, expected {expected}")
    if not UUID_TEXT.match(document["id"]):
        fault(f"{path}: id {document['id']!r} is not upper-case hyphenated")


if __name__ == "__main__":
    folder = sys.argv[1]
    report(f"{folder}/report-full.json", True)
    report(f"{folder}/report-minimal.json", False)
    place(f"{folder}/location-city.json", True)
    place(f"{folder}/location-coordinates.json", False)
    for line in faults:
        print(line)
    sys.exit(1 if faults else 0)
