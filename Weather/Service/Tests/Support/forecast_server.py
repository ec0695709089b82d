#!/usr/bin/python3
"""A loopback fake of the maker's forecast server, on the weather peer's listeners.

Usage: forecast_server.py <folder>
       forecast_server.py --corpus <folder>   (seeds of the answer decoder's fuzzer, then exits)
       forecast_server.py --geocoding-corpus <folder>   (seeds of the place search's decoder's fuzzer)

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

and the place search, in the geocoding service's documented form: the server's "/v1/geocode"
(bearer token as above; "language" es or en) and, for searches that a transport admitting the host
sends straight to the service, "/v1/search" (no token; "language" and "format=json"). Each logs
"authorization <header>" (or "authorization none") after its hit. The places whose name in the
asked language begins with "name" (ignoring case), at most "count"; none gives only
{"generationtime_ms":…}. These names answer otherwise:
  throttled header   429 with Retry-After: 120 and {"retryAfter":30}
  throttled body     429 with {"retryAfter":30}
  throttled          429 with neither
  throttled <N>      429 with {"retryAfter":<N>}
  many               12 places "Many 1" to "Many 12", at most "count"
  busy               503
  status 302/401/403/404   that status (302 with a Location)
  odd places         results out of range, in lower case, blank, long or padded (ODD_PLACES)
  broken             200 with a body that is no JSON
  nameless           200 with a result without "name"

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


# (id, names by language, latitude, longitude, elevation, feature code, country code, country, admin1…4,
# zone, population, postcodes), in the service's order: by population.
PLACES = [
    (3117735, {"es": "Madrid", "en": "Madrid"}, 40.4165, -3.70256, 665.0, "PPLC", "ES", "España",
     ("Comunidad de Madrid", "Provincia de Madrid", "Madrid", None), "Europe/Madrid", 3255944, ["28001", "28080"]),
    (2886242, {"es": "Colonia", "en": "Cologne"}, 50.93333, 6.95, 58.0, "PPLA2", "DE", "Alemania",
     ("Renania del Norte-Westfalia", "Regierungsbezirk Köln", "Kreisfreie Stadt Köln", "Köln"), "Europe/Berlin",
     963395, ["50667"]),
    (3117794, {"es": "Madridejos", "en": "Madridejos"}, 39.46823, -3.53196, 676.0, "PPLA4", "ES", "España",
     ("Castilla-La Mancha", "Provincia de Toledo", "Madridejos", None), "Europe/Madrid", 10859, None),
    (4866445, {"es": "Madrid", "en": "Madrid"}, 41.87665, -93.82328, 310.0, "PPL", "US", "Estados Unidos",
     ("Iowa", "Boone County", None, None), "America/Chicago", 2588, ["50156"]),
    (3686513, {"es": "Colón", "en": "Colón"}, 9.35917, -79.90139, 3.0, "PPLA", "PA", "Panamá",
     ("Provincia de Colón", None, None, None), "America/Panama", 76643, None),
]

ODD_PLACES = [
    {"id": 1, "name": "North of the pole", "latitude": 91, "longitude": 0, "country_code": "XX", "timezone": "UTC"},
    {"id": 2, "name": "  South Pole\n", "latitude": -90, "longitude": 180, "elevation": 2835,
     "country_code": " aq ", "admin1": "\tAntarctica ", "timezone": " ", "population": 0},
    {"id": 3, "name": "East of the line", "latitude": 0, "longitude": 180.5, "country_code": "XX"},
    {"id": 4, "name": "N" * 70, "latitude": 1.5, "longitude": -2.5, "country_code": "es", "timezone": "Europe/Madrid"},
]


def geocoding_result(place, language):
    (identifier, names, latitude, longitude, elevation, feature, country_code, country, admins, zone, population,
     postcodes) = place
    result = {"id": identifier, "name": names[language], "latitude": latitude, "longitude": longitude,
              "elevation": elevation, "feature_code": feature, "country_code": country_code,
              "admin1_id": identifier + 1}
    for level, admin in enumerate(admins, start=1):
        if admin is not None:  # empty fields are not returned
            result["admin%d" % level] = admin
    result.update({"timezone": zone, "population": population, "country_id": identifier + 2, "country": country})
    if postcodes:
        result["postcodes"] = postcodes
    return result


def error(reason):
    return json.dumps({"error": True, "reason": reason}).encode()


class ForecastHandler(weather_peer.Handler):
    def geocode(self, url, direct):
        weather_peer.log("hit GET " + self.path)
        authorization = self.headers.get("Authorization")
        weather_peer.log("authorization " + (authorization if authorization is not None else "none"))
        if not direct:
            token = authorization[len("Bearer "):] if (authorization or "").startswith("Bearer ") else None
            if token is None:
                return self.answer(401, b'{"reason":"no token"}')
            if token.startswith("refuse"):
                return self.answer(int(token[len("refuse"):]), b'{"reason":"token refused"}')
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        name = query.get("name", "")
        json_type = [("Content-Type", "application/json; charset=utf-8")]
        if name == "throttled header":
            return self.answer(429, b'{"retryAfter":30}', [("Retry-After", "120")] + json_type)
        if name == "throttled body":
            return self.answer(429, b'{"retryAfter":30}', json_type)
        if name == "throttled":
            return self.answer(429, b'{"reason":"slow down"}', json_type)
        if name.startswith("throttled ") and name[len("throttled "):].isdigit():
            delay = int(name[len("throttled "):])
            return self.answer(429, json.dumps({"retryAfter": delay}).encode(), json_type)
        if name == "many":
            count = int(query.get("count", "10"))
            many = [{"id": 100 + n, "name": "Many %d" % n, "latitude": n, "longitude": n, "country_code": "XX",
                     "timezone": "UTC"} for n in range(1, 13)][:count]
            return self.answer(200, json.dumps({"results": many}).encode(), json_type)
        if name == "busy":
            return self.answer(503, b'{"reason":"busy"}', json_type)
        if name.startswith("status "):
            status = int(name[len("status "):])
            return self.answer(status, b"", [("Location", "/v1/elsewhere")] if status == 302 else [])
        if name == "broken":
            return self.answer(200, b"<html>not json</html>", [("Content-Type", "text/html")])
        if name == "nameless":
            return self.answer(200, json.dumps({"results": [{"id": 9, "latitude": 1, "longitude": 2}]}).encode(),
                               json_type)
        if name == "odd places":
            return self.answer(200, json.dumps({"results": ODD_PLACES, "generationtime_ms": 0.4}).encode(), json_type)
        language = query.get("language", "es")
        if language not in ("es", "en") or (direct and query.get("format") != "json"):
            return self.answer(400, error("Invalid language or format"), json_type)
        count = int(query.get("count", "10"))
        found = [geocoding_result(place, language) for place in PLACES
                 if place[1][language].lower().startswith(name.lower())][:count]
        body = {"results": found, "generationtime_ms": 0.6} if found else {"generationtime_ms": 0.6}
        self.answer(200, json.dumps(body).encode(), json_type)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path in ("/v1/geocode", "/v1/search"):
            return self.geocode(url, url.path == "/v1/search")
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


def write_geocoding_corpus(folder):
    """The place search's answers: places in both languages, the odd places and no match."""
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "es": {"results": [geocoding_result(place, "es") for place in PLACES], "generationtime_ms": 0.6},
        "en": {"results": [geocoding_result(place, "en") for place in PLACES], "generationtime_ms": 0.6},
        "odd": {"results": ODD_PLACES, "generationtime_ms": 0.4},
        "none": {"generationtime_ms": 0.6},
    }
    for name, answer in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(json.dumps(answer).encode())


if __name__ == "__main__":
    if sys.argv[1] == "--corpus":
        write_corpus(sys.argv[2])
    elif sys.argv[1] == "--geocoding-corpus":
        write_geocoding_corpus(sys.argv[2])
    else:
        weather_peer.main(ForecastHandler)
