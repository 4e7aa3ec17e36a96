#!/usr/bin/env python3
"""A small local update server for tests and the README's run (Python 3 standard library only).

It listens on loopback, prints its port on its first line of output and serves
the files of a folder (--root) to GET requests in HTTP/1.0 and 1.1, with the
path in origin form ("/g/pc/live/e/_main.txt.bin") or absolute form
("http://host:port/..."), so that it also stands in for a proxy. The query is
ignored. Nothing outside the root is served: a path is resolved, its links
followed, and answered 404 unless it ends inside the root.

A request for NAME.txt.bin that has no such file but a plain version text
NAME.txt is answered with that text, "@HOST@" replaced by the server's
address (127.0.0.1:port), packed as the updater reads it: the byte '1', the
length (32-bit little-endian) and a bzip2 stream, then cut into 127-byte
blocks, each taken as a little-endian number m and written as the 128 bytes
of m^d mod n with the private key of --key (lines "modulus <hex>" and
"private <hex>"; tests/updater/data/update_test_key.txt is the test key).
Every other file is served as it lies.

A scenario file (JSON) may hold "steps": one entry per incoming request, in
order, and "paths": a path prefix -> such a list, taken first for requests
whose path begins with it. Each entry is a fault or a way of answering:
  {"kind": "normal"}                     the file
  {"kind": "status", "status": 404}      that status, no body
  {"kind": "empty"}                      200 with an empty body
  {"kind": "doctype"}                    200 with an HTML error page
  {"kind": "delay", "seconds": 1.5}      the file, late
  {"kind": "silent"}                     close without a byte
Each request is appended to the log file as "=== request <n> <length>\\n",
its bytes and a line feed. The connections' limits (--idle-seconds,
--max-connections, --max-connections-per-address, --body-bytes-in-flight) are
the shared request loop's (peerserver.py).
"""

import argparse
import bz2
import json
import os
import struct
import threading
import time
import urllib.parse

import peerserver


def read_key(path):
    values = {}
    with open(path, encoding="utf-8") as source:
        for line in source:
            parts = line.split()
            if len(parts) == 2 and not line.startswith("#"):
                values[parts[0]] = parts[1]
    return int(values["modulus"], 16), int(values["private"], 16)


def pack_blob(data):
    return b"1" + struct.pack("<I", len(data)) + bz2.compress(data, 9)


def transform(data, key):
    """The private-key counterpart of the updater's block step."""
    modulus, private = key
    out = bytearray()
    for start in range(0, len(data), 127):
        block = data[start:start + 127]
        number = int.from_bytes(block, "little")
        out += pow(number, private, modulus).to_bytes(128, "little")
    return bytes(out)


class UpdateServer:
    def __init__(self, root, key, scenario, log_path):
        # Resolved, so that whatever a path resolves to can be held against it.
        self.root = os.path.realpath(root)
        self.key = key
        self.steps = list(scenario.get("steps", []))
        self.paths = {prefix: list(steps) for prefix, steps in scenario.get("paths", {}).items()}
        self.log_path = log_path
        self.lock = threading.Lock()
        self.count = 0
        self.port = 0

    def log_request(self, raw):
        self.count += 1
        if not self.log_path:
            return
        with open(self.log_path, "ab") as log:
            log.write(b"=== request %d %d\n" % (self.count, len(raw)) + raw + b"\n")

    def next_step(self, path):
        for prefix, steps in self.paths.items():
            if path.startswith(prefix) and steps:
                return steps.pop(0)
        if self.steps:
            return self.steps.pop(0)
        return {"kind": "normal"}

    def local_path(self, path):
        parts = [part for part in urllib.parse.unquote(path).split("/") if part]
        if any(part in (".", "..") or "\\" in part or "\0" in part for part in parts):
            return None
        return os.path.join(self.root, *parts)

    def inside_root(self, local):
        """The file's resolved path when it is a regular file inside the root,
        links followed; None for anything else (a link leading out included)."""
        resolved = os.path.realpath(local)
        if os.path.commonpath([self.root, resolved]) != self.root or not os.path.isfile(resolved):
            return None
        return resolved

    def content(self, path):
        local = self.local_path(path)
        if local is None:
            return None
        served = self.inside_root(local)
        if served is not None:
            with open(served, "rb") as source:
                return source.read()
        text = self.inside_root(local[:-4]) if local.endswith(".txt.bin") else None
        if text is not None and self.key:
            with open(text, "rb") as source:
                text = source.read().replace(b"@HOST@", b"127.0.0.1:%d" % self.port)
            return transform(pack_blob(text), self.key)
        return None


def send_answer(connection, status, body, keep):
    reason = {200: b"OK", 404: b"Not Found", 500: b"Internal Server Error"}.get(status, b"Status")
    peerserver.send_answer(connection, status, reason, b"application/octet-stream", body, keep)


def serve_connection(server, connection):
    def answer_request(request, keep):
        raw, method, target, version, headers, _ = request
        path = target.partition("?")[0]
        with server.lock:
            server.log_request(raw)
            step = server.next_step(path)
        kind = step.get("kind", "normal")
        if kind == "silent":
            return False
        if kind == "delay":
            time.sleep(float(step.get("seconds", 1)))
        if kind == "status":
            send_answer(connection, int(step.get("status", 500)), b"", keep)
        elif kind == "empty":
            send_answer(connection, 200, b"", keep)
        elif kind == "doctype":
            send_answer(connection, 200, b"<!DOCTYPE html><html><body>error</body></html>", keep)
        else:
            body = server.content(path) if method == "GET" else None
            if body is None:
                send_answer(connection, 404, b"", keep)
            else:
                send_answer(connection, 200, body, keep)
        return True

    peerserver.serve_requests(connection, answer_request)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: a free one)")
    parser.add_argument("--root", default=".", help="folder whose files are served")
    parser.add_argument("--key", help="private key file for version texts (modulus and private in hex)")
    parser.add_argument("--scenario", help="scenario file (JSON)")
    parser.add_argument("--log", help="file the requests are appended to")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input ends (the starting program has gone)")
    peerserver.add_limit_arguments(parser)
    arguments = parser.parse_args()
    if arguments.exit_with_stdin:
        peerserver.exit_when_stdin_ends()

    scenario = {}
    if arguments.scenario:
        with open(arguments.scenario, encoding="utf-8") as source:
            scenario = json.load(source)
    key = read_key(arguments.key) if arguments.key else None
    server = UpdateServer(arguments.root, key, scenario, arguments.log)

    listener = peerserver.listen_on_loopback(arguments.port, 64)
    server.port = listener.getsockname()[1]
    print(server.port, flush=True)
    peerserver.serve_forever(listener, lambda connection: serve_connection(server, connection),
                             arguments.max_connections, arguments.idle_seconds)


if __name__ == "__main__":
    main()
