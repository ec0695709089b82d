#!/usr/bin/python3
"""A loopback fake of the maker's forecast server, on the weather peer's listeners.

Usage: forecast_server.py <folder>
       forecast_server.py --corpus <folder>   (seeds of the answer decoder's fuzzer, then exits)

Starts like weather_peer.py (same certificates, ready line and hit log; every path of the weather
peer still answers) and adds the server's forecast path:

  /v1/forecast   the forecast service's hourly answer in its documented form (timeformat=unixtime):
                 one object per place of the "latitude" and "longitude" lists, a single object for
                 one place and an array (with "location_id") for several. Place i has a
                 temperature of 10 + i °C at every hour, 168 hours from today's 00:00 UTC, in GMT.
                 A query without both lists, with lists of different lengths or with an "hourly"
                 list other than the ten values asked for answers 400 with the service's error
                 object.

The bearer token of the "Authorization" header chooses the answer:
  none           401
  refuse401, refuse402, refuse403   that status
  busy           503 with {"retryAfter":120}
  renew          the forecast, with the renewed token "renewed-token" in Varnel-Weather-Token
  renew-lower    the same, the header's name written in lower case
  big            200 announcing a body of 600000 bytes, then closing after a few
  stall          200 announcing 100000 bytes, 1000 sent, then nothing for 10 s (logs "stalled")
  silent         nothing for 16 s, then the forecast
  anything else  the forecast
The "Authorization", "If-Modified-Since" and "If-None-Match" headers are logged as "authorization
<value>", "since <value>" and "etag <value>", byte for byte.
"""
import calendar
import json
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import weather_peer  # noqa: E402

HOURLY = ("temperature_2m,weather_code,precipitation_probability,precipitation,wind_speed_10m,wind_gusts_10m,"
          "wind_direction_10m,cloud_cover,uv_index,relative_humidity_2m")
UNITS = dict(zip(["time"] + HOURLY.split(","),
                 ["unixtime", "°C", "wmo code", "%", "mm", "m/s", "m/s", "°", "%", "", "%"]))


def place(index, latitude, longitude, first_hour, several):
    hours = range(168)
    item = {"latitude": latitude + 0.0012, "longitude": longitude - 0.0034, "generationtime_ms": 0.71,
            "utc_offset_seconds": 0, "timezone": "GMT", "timezone_abbreviation": "GMT", "elevation": 38.0}
    if several:
        item["location_id"] = index
    item["hourly_units"] = UNITS
    item["hourly"] = {
        "time": [first_hour + 3600 * h for h in hours],
        "temperature_2m": [10.0 + index for _ in hours],
        "weather_code": [(0, 1, 2, 3, 61, 95)[h % 6] for h in hours],
        "precipitation_probability": [(h * 7) % 101 for h in hours],
        "precipitation": [0.2 if h % 6 >= 4 else 0.0 for h in hours],
        "wind_speed_10m": [3.5 for _ in hours],
        "wind_gusts_10m": [7.1 for _ in hours],
        "wind_direction_10m": [220 for _ in hours],
        "cloud_cover": [(h * 13) % 101 for h in hours],
        "uv_index": [None if h % 24 < 6 else 2.35 for h in hours],
        "relative_humidity_2m": [60 for _ in hours],
    }
    return item


def error(reason):
    return json.dumps({"error": True, "reason": reason}).encode()


class ForecastHandler(weather_peer.Handler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/v1/forecast":
            return super().do_GET()
        weather_peer.log("hit GET " + self.path)
        for name, line in (("Authorization", "authorization "), ("If-Modified-Since", "since "),
                           ("If-None-Match", "etag ")):
            if name in self.headers:
                weather_peer.log(line + self.headers[name])
        authorization = self.headers.get("Authorization", "")
        token = authorization[len("Bearer "):] if authorization.startswith("Bearer ") else None
        if token is None:
            return self.answer(401, b'{"reason":"no token"}')
        if token.startswith("refuse"):
            return self.answer(int(token[len("refuse"):]), b'{"reason":"token refused"}')
        if token == "busy":
            return self.answer(503, b'{"retryAfter":120}', [("Content-Type", "application/json")])
        if token in ("big", "stall"):
            self.send_response(200)
            self.send_header("Content-Length", "600000" if token == "big" else "100000")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"[" * 1000)
            self.wfile.flush()
            if token == "stall":
                weather_peer.log("stalled")
                time.sleep(10)
            self.close_connection = True
            return
        if token == "silent":
            time.sleep(16)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        try:
            latitudes = [float(text) for text in query["latitude"].split(",")]
            longitudes = [float(text) for text in query["longitude"].split(",")]
        except (KeyError, ValueError):
            return self.answer(400, error("Parameter 'latitude' and 'longitude' must have the same number of elements"))
        if len(latitudes) != len(longitudes):
            return self.answer(400, error("Parameter 'latitude' and 'longitude' must have the same number of elements"))
        if query.get("hourly") != HOURLY:
            return self.answer(400, error("Cannot initialize ForecastVariable from invalid String value %s for key hourly"
                                          % query.get("hourly", "")))
        today = calendar.timegm(time.gmtime()[:3] + (0, 0, 0))
        several = len(latitudes) > 1
        places = [place(i, latitudes[i], longitudes[i], today, several) for i in range(len(latitudes))]
        body = json.dumps(places if several else places[0]).encode()
        headers = [("Content-Type", "application/json; charset=utf-8")]
        if token == "renew":
            headers.append(("Varnel-Weather-Token", "renewed-token"))
        if token == "renew-lower":
            headers.append(("varnel-weather-token", "renewed-token"))
        self.answer(200, body, headers)


def write_corpus(folder):
    """Answers from 1970-01-01 00:00 UTC, each behind the fuzzer's place-count byte (0: one, 1: two)."""
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "one": b"\x00" + json.dumps(place(0, 40.42, -3.7, 0, False)).encode(),
        "two": b"\x01" + json.dumps([place(i, 40.42 + i, -3.7, 0, True) for i in range(2)]).encode(),
        "error": b"\x00" + error("Latitude must be in range of -90 to 90"),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    if sys.argv[1] == "--corpus":
        write_corpus(sys.argv[2])
    else:
        weather_peer.main(ForecastHandler)
