#!/usr/bin/python3
"""A loopback HTTPS peer for the updater's tests: the feed and archive server, the signer and the
archive maker.

Usage: update_peer.py <folder>

Makes in <folder> with `openssl`: two certificate authorities (the first signs the certificate of
the main listener, the second that of the other listener, which the client does not trust) and an
Ed25519 signing key. Both listeners are on 127.0.0.1, on ports the kernel picks. Prints
"ready <main port> <other port> <trusted CA file> <public key in base64>", then serves files of
<folder>/www and answers commands on standard input, one per line:

  sign <file>                 -> "signature <base64>" (the signing key's Ed25519 signature of the file)
  archive <out> <spec.json>   -> "archive <size>": a gzip'd ustar archive made with tarfile; the
                                 spec is a list of {"name", "type": "file"|"folder"|"symlink",
                                 "data" (text) or "from" (a path), "mode", "target"}

Paths:
  /files/<name>           200 with the file www/<name>
  /status/<n>             status <n>
  /redirect/<k>/<name>    <k> redirects, then /files/<name>
  /redirect-http/<name>   302 to http://127.0.0.1:<main port>/files/<name>
  /cut/<name>             the file's whole length announced, half of it sent, then the connection closed
  /stall/<name>           the file's whole length announced, 1000 bytes sent, then silence until the peer ends
Each request is appended to <folder>/hits.log as "<method> <path> <header>=<value>|…".
"""
import base64
import http.server
import io
import json
import os
import ssl
import subprocess
import sys
import tarfile
import threading

folder = sys.argv[1]
www = os.path.join(folder, "www")
log_lock = threading.Lock()
main_port = 0


def run(*arguments):
    return subprocess.run(arguments, check=True, capture_output=True).stdout


def authority(name):
    key, cert = os.path.join(folder, name + "-ca.key"), os.path.join(folder, name + "-ca.pem")
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=Varnel updates test " + name)
    return key, cert


def server_certificate(name, ca_key, ca_cert):
    key, request, cert = (os.path.join(folder, name + suffix) for suffix in (".key", ".csr", ".pem"))
    extensions = os.path.join(folder, name + ".ext")
    with open(extensions, "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
        "-out", request, "-subj", "/CN=127.0.0.1")
    run("openssl", "x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
        "-out", cert, "-days", "2", "-extfile", extensions)
    return key, cert


def signing_key():
    key = os.path.join(folder, "signing.pem")
    run("openssl", "genpkey", "-algorithm", "ed25519", "-out", key)
    public = run("openssl", "pkey", "-in", key, "-pubout", "-outform", "DER")
    return key, base64.b64encode(public[-32:]).decode()


def sign(key, path):
    signature = run("openssl", "pkeyutl", "-sign", "-inkey", key, "-rawin", "-in", path)
    return base64.b64encode(signature).decode()


def archive(out, spec_path):
    with open(spec_path) as spec_file:
        spec = json.load(spec_file)
    with tarfile.open(out, "w:gz", format=tarfile.USTAR_FORMAT) as tar:
        for entry in spec:
            info = tarfile.TarInfo(entry["name"])
            info.mode = int(entry.get("mode", "644"), 8)
            info.mtime = 1700000000
            kind = entry.get("type", "file")
            if kind == "folder":
                info.type = tarfile.DIRTYPE
                info.mode = int(entry.get("mode", "755"), 8)
                tar.addfile(info)
            elif kind == "symlink":
                info.type = tarfile.SYMTYPE
                info.linkname = entry["target"]
                tar.addfile(info)
            else:
                if "from" in entry:
                    with open(entry["from"], "rb") as source:
                        data = source.read()
                else:
                    data = entry.get("data", "").encode()
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return os.path.getsize(out)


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

    def file(self, name):
        path = os.path.join(www, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as source:
            return source.read()

    def do_GET(self):
        with log_lock, open(os.path.join(folder, "hits.log"), "a") as hits:
            hits.write("GET " + self.path + " " + "|".join(n + "=" + v for n, v in self.headers.items()) + "\n")
        parts = self.path.split("/")
        kind = parts[1] if len(parts) > 1 else ""
        if kind == "files":
            body = self.file(parts[2])
            self.answer(200, body) if body is not None else self.answer(404, b"missing")
        elif kind == "status":
            self.answer(int(parts[2]), b"status page")
        elif kind == "redirect":
            left = int(parts[2])
            target = "/redirect/%d/%s" % (left - 1, parts[3]) if left > 1 else "/files/" + parts[3]
            self.answer(302, b"", [("Location", "https://127.0.0.1:%d%s" % (main_port, target))])
        elif kind == "redirect-http":
            self.answer(302, b"", [("Location", "http://127.0.0.1:%d/files/%s" % (main_port, parts[2]))])
        elif kind == "cut":
            body = self.file(parts[2]) or b""
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif kind == "stall":
            body = self.file(parts[2]) or b""
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:1000])
            self.wfile.flush()
            threading.Event().wait()
        else:
            self.answer(404, b"not here")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, key, cert):
        super().__init__(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.context = context

    def get_request(self):
        connection, address = self.socket.accept()
        return self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, address):
        try:
            request.do_handshake()
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, address)

    def handle_error(self, request, address):
        pass


def main():
    global main_port
    os.makedirs(www, exist_ok=True)
    trusted_key, trusted_cert = authority("trusted")
    other_key, other_cert = authority("other")
    key, public_key = signing_key()
    main_server = Server(*server_certificate("main", trusted_key, trusted_cert))
    other_server = Server(*server_certificate("stranger", other_key, other_cert))
    main_port = main_server.server_address[1]
    for server in (main_server, other_server):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready %d %d %s %s" % (main_port, other_server.server_address[1], trusted_cert, public_key), flush=True)
    for line in sys.stdin:
        words = line.split()
        try:
            if words[0] == "sign":
                print("signature " + sign(key, words[1]), flush=True)
            elif words[0] == "archive":
                print("archive %d" % archive(words[1], words[2]), flush=True)
            else:
                print("error unknown command", flush=True)
        except Exception as error:  # the test reads one answer per command
            print("error " + str(error).replace("\n", " "), flush=True)


if __name__ == "__main__":
    main()
