#!/usr/bin/python3
"""MET Norway's forecast host for the provider's tests, served by the loopback HTTPS peer of
weather_peer.py (its certificates, listener and hit log).

Usage: met_norway_peer.py <folder> [--now]

With --now every time in the forecasts moves by whole hours so that their first step starts at the
current hour (for the running program, whose clock is the real one).

Prints "ready <port> 0 <trusted CA file>". Every request must be
  GET /weatherapi/locationforecast/2.0/complete?lat=<l>&lon=<l>[&altitude=<integer>]
with the query items in that order and at most 4 decimals, else 400 with an HTML body; and a
User-Agent "<product>/<version> (+<contact>)", else 403. The latitude then picks the answer:
  59.91  the real-size forecast (Fixtures/met-norway-full.json), gzip-encoded when the client
         accepts it, with Content-Type, Last-Modified and Expires; 304 when If-Modified-Since
         equals that Last-Modified byte for byte; the same for 59.9 (Oslo typed as coordinates,
         which keep one decimal)
  1      203 with the small forecast (Fixtures/met-norway-small.json)
  2, 3, 4, 5   400 with an HTML body, 403, 429 with Retry-After, 503
  10-19  200 with the small forecast spoilt one way each (see SPOILT)
Each request appends "hit GET <path>", "agent <User-Agent>", "since <If-Modified-Since>" and
"authorization <Authorization>" (when sent) and "gzip" (when the answer is gzip-encoded) to the hit
log.
"""
import datetime
import email.utils
import gzip
import os
import re
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import weather_peer as peer  # noqa: E402  (reads the folder from sys.argv)

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "Fixtures")
PATH = "/weatherapi/locationforecast/2.0/complete"
COORDINATE = re.compile(r"-?\d+(\.\d{1,4})?\Z")
INTEGER = re.compile(r"-?\d+\Z")
AGENT = re.compile(r"\S+/\S+ \(\+\S[^()]*\)\Z")
LAST_MODIFIED = email.utils.formatdate(time.time() - 300, usegmt=True)


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as file:
        return file.read()


FIRST_STEP = datetime.datetime(2024, 6, 21, 10, tzinfo=datetime.timezone.utc)
TIME = re.compile(rb'"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"')


def moved_to_now(text):
    """`text` with every time moved so that 2024-06-21T10:00:00Z becomes the current hour."""
    now = datetime.datetime.now(datetime.timezone.utc).replace(minute=0, second=0, microsecond=0)
    shift = now - FIRST_STEP

    def moved(match):
        when = datetime.datetime.strptime(match.group(1).decode(), "%Y-%m-%dT%H:%M:%SZ")
        when = when.replace(tzinfo=datetime.timezone.utc) + shift
        return b'"' + when.strftime("%Y-%m-%dT%H:%M:%SZ").encode() + b'"'

    return TIME.sub(moved, text)


FULL = fixture("met-norway-full.json")
SMALL = fixture("met-norway-small.json")
CURRENT_TEMPERATURE = b'"air_temperature": 18.0'
SPOILT = {
    "10": SMALL[:len(SMALL) // 2],                                                   # cut off
    "11": SMALL.replace(CURRENT_TEMPERATURE, b'"air_temperature": "18.0"'),        # a string
    "12": SMALL.replace(b'"2024-06-21T12:00:00Z"', b'"2024-06-21T12:00:00.000Z"'),  # fractions
    "13": SMALL.replace(b'"2024-06-21T12:00:00Z"', b'"2024-06-21T12:00:00"'),       # no zone
    "14": SMALL[:SMALL.index(b'"timeseries"')] + b'"timeseries": []}}',              # no entries
    "15": SMALL.replace(CURRENT_TEMPERATURE + b",", b""),                            # no temperature
    "16": SMALL.replace(CURRENT_TEMPERATURE, b'"air_temperature": 1e400'),          # out of range
    "17": SMALL.replace(b'"fair_day"', b'"fair\xff\xfe_day"'),                       # not UTF-8
    "18": SMALL.replace(b'"wind_speed": 3.0', b'"wind_speed": null'),               # null optional
    "19": SMALL.replace(b'"air_pressure_at_sea_level": 1013.0, ', b""),              # missing optional
}
assert all(text != SMALL for text in SPOILT.values())
if "--now" in sys.argv[2:]:
    FULL, SMALL = moved_to_now(FULL), moved_to_now(SMALL)
    SPOILT = {latitude: moved_to_now(text) for latitude, text in SPOILT.items()}


class Handler(peer.Handler):
    def do_GET(self):
        peer.log("hit GET " + self.path)
        agent = self.headers.get("User-Agent", "")
        peer.log("agent " + agent)
        since = self.headers.get("If-Modified-Since")
        if since is not None:
            peer.log("since " + since)
        if "Authorization" in self.headers:
            peer.log("authorization " + self.headers["Authorization"])
        address = urllib.parse.urlsplit(self.path)
        items = urllib.parse.parse_qsl(address.query, keep_blank_values=True)
        names = [name for name, _ in items]
        values = dict(items)
        if (address.path != PATH or names not in (["lat", "lon"], ["lat", "lon", "altitude"])
                or not COORDINATE.match(values["lat"]) or not COORDINATE.match(values["lon"])
                or not INTEGER.match(values.get("altitude", "0"))):
            return self.answer(400, b"<html><body><h1>400 Bad Request</h1></body></html>",
                               [("Content-Type", "text/html")])
        if not AGENT.match(agent):
            return self.answer(403, b"", [("Content-Type", "text/plain")])
        json_type = [("Content-Type", "application/json")]
        latitude = values["lat"]
        if latitude in ("59.91", "59.9"):
            headers = json_type + [("Last-Modified", LAST_MODIFIED),
                                   ("Expires", email.utils.formatdate(time.time() + 1800, usegmt=True))]
            if since == LAST_MODIFIED:
                self.send_response(304)
                for name, value in headers[1:]:
                    self.send_header(name, value)
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
            elif "gzip" in self.headers.get("Accept-Encoding", ""):
                peer.log("gzip")
                self.answer(200, gzip.compress(FULL), headers + [("Content-Encoding", "gzip")])
            else:
                self.answer(200, FULL, headers)
        elif latitude == "1":
            self.answer(203, SMALL, json_type)
        elif latitude == "2":
            self.answer(400, b"<html><body>Bad coordinates</body></html>", [("Content-Type", "text/html")])
        elif latitude == "3":
            self.answer(403, b"Forbidden", [("Content-Type", "text/plain")])
        elif latitude == "4":
            self.answer(429, b"", [("Retry-After", "120")])
        elif latitude == "5":
            self.answer(503, b"", [("Content-Type", "text/plain")])
        elif latitude in SPOILT:
            self.answer(200, SPOILT[latitude], json_type)
        else:
            self.answer(404, b"<html><body>Not found</body></html>", [("Content-Type", "text/html")])


def main():
    peer.Handler = Handler  # the listener of weather_peer.py answers with this handler
    key, cert = peer.authority("trusted")
    server = peer.Server(*peer.server_certificate("main", key, cert))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready %d 0 %s" % (server.server_address[1], cert), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
