"""The sun's and moon's times of a few days by PyEphem (Debian's python3-ephem), the independent
reading that the day panel's times are compared with.

  day_panel_ephemeris.py OUTPUT.json

Writes one record per place and day: the local day's first instant and, in Unix seconds (null when
the day has none), the first rising and falling crossing of -0.833 degrees (sunrise, sunset) and of
-6, -12 and -18 degrees (dawn and dusk of each twilight) by the sun's centre, without refraction;
the moon's rise and set the same way (its centre, with parallax, at -0.833 degrees); and at the
middle of the day the moon's lit fraction and its elongation from the sun (ecliptic longitudes,
0 to 360). Exits with status 3 when PyEphem is missing.
"""

import datetime
import json
import math
import sys
import zoneinfo

try:
    import ephem
except ImportError:
    sys.exit(3)

PLACES = [
    # name, latitude, longitude, zone, days
    ("Madrid", 40.42, -3.7, "Europe/Madrid", ["2024-03-31", "2024-06-10", "2024-10-27", "2024-12-21"]),
    ("Tromso", 69.65, 18.96, "Europe/Oslo", ["2024-03-15", "2024-09-20", "2024-06-21", "2024-12-21"]),
    ("Kolkata", 22.57, 88.36, "Asia/Kolkata", ["2024-01-15", "2024-09-01"]),
]

UNIX_EPOCH = ephem.Date("1970/1/1 00:00:00")


def unix(date):
    return round((float(date) - float(UNIX_EPOCH)) * 86400, 3)


def ephem_date(seconds):
    return ephem.Date(float(UNIX_EPOCH) + seconds / 86400)


def crossing(observer, body, horizon, rising, start, end):
    observer.horizon = horizon
    observer.date = ephem_date(start)
    try:
        when = (observer.next_rising if rising else observer.next_setting)(body, use_center=True)
    except (ephem.AlwaysUpError, ephem.NeverUpError):
        return None
    seconds = unix(when)
    return seconds if seconds < end else None


def record(name, latitude, longitude, zone, day):
    tz = zoneinfo.ZoneInfo(zone)
    local = datetime.date.fromisoformat(day)
    start = datetime.datetime(local.year, local.month, local.day, tzinfo=tz).timestamp()
    following = local + datetime.timedelta(days=1)
    end = datetime.datetime(following.year, following.month, following.day, tzinfo=tz).timestamp()
    observer = ephem.Observer()
    observer.lat = str(latitude)
    observer.lon = str(longitude)
    observer.pressure = 0
    observer.elevation = 0
    sun = ephem.Sun()
    moon = ephem.Moon()
    result = {"place": name, "latitude": latitude, "longitude": longitude, "zone": zone, "day": day,
              "dayStart": start}
    for key, horizon in (("sun", "-0:50"), ("civil", "-6"), ("nautical", "-12"), ("astronomical", "-18")):
        result[key + "Rise"] = crossing(observer, sun, horizon, True, start, end)
        result[key + "Set"] = crossing(observer, sun, horizon, False, start, end)
    result["moonRise"] = crossing(observer, moon, "-0:50", True, start, end)
    result["moonSet"] = crossing(observer, moon, "-0:50", False, start, end)
    middle = ephem_date((start + end) / 2)
    moon.compute(middle)
    sun.compute(middle)
    moon_longitude = math.degrees(ephem.Ecliptic(moon, epoch=middle).lon)
    sun_longitude = math.degrees(ephem.Ecliptic(sun, epoch=middle).lon)
    result["moonIllumination"] = moon.moon_phase
    result["moonElongation"] = (moon_longitude - sun_longitude) % 360
    return result


def main(output):
    records = [record(name, lat, lon, zone, day)
               for name, lat, lon, zone, days in PLACES for day in days]
    with open(output, "w", encoding="utf-8") as file:
        json.dump(records, file, indent=1)
        file.write("\n")


if __name__ == "__main__":
    main(sys.argv[1])
