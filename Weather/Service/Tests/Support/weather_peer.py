#!/usr/bin/python3
"""A loopback HTTPS peer for the weather transport's tests.

Usage: weather_peer.py <folder>

Makes two certificate authorities in <folder> with `openssl req -x509`: the first signs the
certificate of the main listener, the second that of the other listener (a certificate the client
does not trust). Both listen on 127.0.0.1 only, on ports the kernel picks, and answer as the paths
below say. Prints "ready <main port> <other port> <trusted CA file>" on standard output, then
appends one line per accepted connection ("connect") and per request ("hit <method> <path>") to
<folder>/hits.log, each written and flushed before the answer goes out.

Paths:
  /size/<n>      200 with <n> bytes and their Content-Length
  /chunked/<n>   200 with <n> bytes, chunked, no length announced
  /gzip          200 with a gzip-encoded text body
  /redirect      301 to /size/10 with a body of its own
  /echo          200 with the request's headers as a JSON list of [name, value]
  /cookie        200 setting a cookie
  /silent        nothing at all for 16 s, then 200
  /stall         200 announcing 100000 bytes, 1000 of them sent, then 10 s of silence
  /forecast      200 with Last-Modified and Expires as MET Norway sends them; 304 when
                 If-Modified-Since equals Last-Modified byte for byte
"""
import email.utils
import gzip
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

folder = sys.argv[1]
log_lock = threading.Lock()
last_modified = email.utils.formatdate(time.time() - 300, usegmt=True)
gzip_text = ("forecast " * 2000).encode()


def log(line):
    with log_lock, open(os.path.join(folder, "hits.log"), "a") as hits:
        hits.write(line + "\n")
        hits.flush()


def authority(name):
    key, cert = os.path.join(folder, name + "-ca.key"), os.path.join(folder, name + "-ca.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Varnel test " + name], check=True, capture_output=True)
    return key, cert


def server_certificate(name, ca_key, ca_cert):
    key, request, cert = (os.path.join(folder, name + suffix) for suffix in (".key", ".csr", ".pem"))
    extensions = os.path.join(folder, name + ".ext")
    with open(extensions, "w") as ext:
        ext.write("subjectAltName=DNS:api.met.no,DNS:forecast.test,DNS:geocoding-api.open-meteo.com\n")
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
                    "-subj", "/CN=api.met.no"], check=True, capture_output=True)
    subprocess.run(["openssl", "x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key,
                    "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", extensions],
                   check=True, capture_output=True)
    return key, cert


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_GET(self):
        log("hit GET " + self.path)
        parts = self.path.split("/")
        if parts[1] == "size":
            self.answer(200, b"a" * int(parts[2]), [("Content-Type", "application/octet-stream")])
        elif parts[1] == "chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            left = int(parts[2])
            while left > 0:
                size = min(left, 16384)
                self.wfile.write(b"%x\r\n" % size + b"b" * size + b"\r\n")
                left -= size
            self.wfile.write(b"0\r\n\r\n")
            self.close_connection = True
        elif parts[1] == "gzip":
            self.answer(200, gzip.compress(gzip_text), [("Content-Encoding", "gzip")])
        elif parts[1] == "redirect":
            self.answer(301, b"moved away", [("Location", "https://api.met.no/size/10")])
        elif parts[1] == "echo":
            self.answer(200, json.dumps([[name, value] for name, value in self.headers.items()]).encode(),
                        [("Content-Type", "application/json")])
        elif parts[1] == "cookie":
            self.answer(200, b"{}", [("Set-Cookie", "session=abc123; Path=/"), ("Set-Cookie", "other=1; Path=/")])
        elif parts[1] == "silent":
            time.sleep(16)
            self.answer(200, b"late")
        elif parts[1] == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"s" * 1000)
            self.wfile.flush()
            log("stalled")
            time.sleep(10)
            self.close_connection = True
        elif parts[1] == "forecast":
            headers = [("Last-Modified", last_modified),
                       ("Expires", email.utils.formatdate(time.time() + 1800, usegmt=True))]
            if self.headers.get("If-Modified-Since") == last_modified:
                self.send_response(304)
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
            else:
                self.answer(200, b'{"type":"Feature"}', [("Content-Type", "application/json")] + headers)
        else:
            self.answer(404, b"not here")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, key, cert, handler=None):
        super().__init__(("127.0.0.1", 0), handler or Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.context = context

    def get_request(self):
        connection, address = self.socket.accept()
        log("connect")
        return self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, address):
        try:
            request.do_handshake()
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, address)

    def handle_error(self, request, address):
        pass


def main(handler=None):
    trusted_key, trusted_cert = authority("trusted")
    other_key, other_cert = authority("other")
    main_server = Server(*server_certificate("main", trusted_key, trusted_cert), handler)
    other_server = Server(*server_certificate("stranger", other_key, other_cert), handler)
    for server in (main_server, other_server):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready %d %d %s" % (main_server.server_address[1], other_server.server_address[1], trusted_cert), flush=True)
    # Lives until the test closes standard input or ends the process.
    sys.stdin.read()


if __name__ == "__main__":
    main()
