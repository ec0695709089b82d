"""Offsets and local days of the tzdata zones, as Python's zoneinfo reads them: the independent
reading that the time zone tests compare ours with.

  zone_offsets.py offsets ROOT
      For every zone that zoneinfo lists under ROOT, a line "Z <name>", then lines
      "<unix seconds> <offset seconds>": at 00:00 UTC on the first of each month of 2000 to 2035,
      and one second before, at and after each change of offset in 2020 to 2030 and, where the
      files' footer rules take over, in 2036 to 2050.
  zone_offsets.py day ROOT ZONE YYYY-MM-DD
      "<unix seconds of the day's first instant> <seconds to the next day's first instant>".
"""

import datetime
import sys
import zoneinfo

UTC = datetime.timezone.utc


def offset(zone, t):
    return int(datetime.datetime.fromtimestamp(t, zone).utcoffset().total_seconds())


def stamp(year, month, day=1):
    return int(datetime.datetime(year, month, day, tzinfo=UTC).timestamp())


def changes(zone, start, end, step):
    """The first second of each new offset between start and end, found by a scan in steps of
    `step` seconds and a bisection to the second."""
    t = start
    before = offset(zone, t)
    while t < end:
        after = offset(zone, t + step)
        if after != before:
            low, high = t, t + step
            while high - low > 1:
                middle = (low + high) // 2
                if offset(zone, middle) == before:
                    low = middle
                else:
                    high = middle
            yield high
            before = offset(zone, high)
            t = high
        else:
            t += step


def offsets(root):
    zoneinfo.reset_tzpath([root])
    out = sys.stdout
    for name in sorted(zoneinfo.available_timezones()):
        zone = zoneinfo.ZoneInfo(name)
        out.write(f"Z {name}\n")
        for year in range(2000, 2036):
            for month in range(1, 13):
                t = stamp(year, month)
                out.write(f"{t} {offset(zone, t)}\n")
        # Every offset lasts longer than twelve hours, and under the footer rules longer than a week.
        found = list(changes(zone, stamp(2020, 1), stamp(2031, 1), 12 * 3600))
        found += changes(zone, stamp(2036, 1), stamp(2051, 1), 7 * 86400)
        for change in found:
            for t in (change - 1, change, change + 1):
                out.write(f"{t} {offset(zone, t)}\n")


def local_date(zone, t):
    return datetime.datetime.fromtimestamp(t, zone).date()


def first_instant(zone, day):
    """The first second whose local date is `day` (or later)."""
    low = stamp(day.year, day.month, day.day) - 2 * 86400
    high = stamp(day.year, day.month, day.day) + 2 * 86400
    while high - low > 1:
        middle = (low + high) // 2
        if local_date(zone, middle) >= day:
            high = middle
        else:
            low = middle
    return high


def day(root, name, text):
    zoneinfo.reset_tzpath([root])
    zone = zoneinfo.ZoneInfo(name)
    date = datetime.date.fromisoformat(text)
    start = first_instant(zone, date)
    end = first_instant(zone, date + datetime.timedelta(days=1))
    print(start, end - start)


if __name__ == "__main__":
    if sys.argv[1] == "offsets":
        offsets(sys.argv[2])
    elif sys.argv[1] == "day":
        day(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(2)
