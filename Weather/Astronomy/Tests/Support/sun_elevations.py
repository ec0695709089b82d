"""The sun's elevation by PyEphem (Debian's python3-ephem), the independent reading that the solar
position tests compare ours with.

  sun_elevations.py SEED COUNT
      COUNT lines "<unix seconds> <latitude> <longitude> <elevation>", degrees, for instants drawn
      from 1990 to 2040 and latitudes within ±66°, from a generator seeded with SEED. The
      elevation is geometric: no refraction (pressure 0), the centre of the sun.
Exits with status 3 when PyEphem is missing.
"""

import math
import random
import sys

try:
    import ephem
except ImportError:
    sys.exit(3)

START = 631152000   # 1990-01-01T00:00:00Z
END = 2208988800    # 2040-01-01T00:00:00Z
UNIX_EPOCH = ephem.Date("1970/1/1 00:00:00")


def main(seed, count):
    generator = random.Random(seed)
    observer = ephem.Observer()
    observer.pressure = 0
    observer.elevation = 0
    sun = ephem.Sun()
    for _ in range(count):
        t = generator.randint(START, END)
        latitude = generator.uniform(-66, 66)
        longitude = generator.uniform(-180, 180)
        observer.lat = math.radians(latitude)
        observer.lon = math.radians(longitude)
        observer.date = ephem.Date(UNIX_EPOCH + t / 86400.0)
        sun.compute(observer)
        print(f"{t} {latitude!r} {longitude!r} {math.degrees(sun.alt)!r}")


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
