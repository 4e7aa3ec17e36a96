#!/usr/bin/env python3
"""A small local ad-content service for tests and the demo (Python 3 standard
library only, loopback only).

It prints its port on its first line of output and answers

  POST /Service/update.asmx/GetUpdateFile   (form body: game, edition, profiles)

with the list of the ad-content files of --root: one line per file,
"<md5> http://127.0.0.1:<port>/files/<name>" ended by CR LF, the whole answer
scrambled under the service's 60-character key (tools/adservicekey.txt) and
ended by a zero byte. A picture is offered under its digest ("<md5>.<ext>");
an ".xml" file (the banner definitions) under its own name, its bytes
scrambled under the same key. The digest is the MD5 of the file's plain bytes.

  GET /files/<name>   the file (404 when the list has no such name)

--answer FILE sends that file's text (lines as above, "@HOST@" replaced by
the service's address) in place of the list made from --root, for answers
with faults. Each POST body is appended to --log as one line.
"""

import argparse
import hashlib
import http.server
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerserver  # noqa: E402
from updatepacket import scramble  # noqa: E402

KEY_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "adservicekey.txt")
SERVICE_PATH = "/Service/update.asmx/GetUpdateFile"


def read_key():
    with open(KEY_FILE, encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("key "):
                return line[4:].rstrip("\n")
    raise SystemExit("adservice: no key in " + KEY_FILE)


def offered_files(root):
    """name -> (digest, bytes as served) for the regular files of root."""
    key = read_key()
    files = {}
    for entry in sorted(os.listdir(root)):
        path = os.path.join(root, entry)
        if entry.startswith(".") or os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, "rb") as source:
            data = source.read()
        digest = hashlib.md5(data).hexdigest()
        if entry.lower().endswith(".xml"):
            files[entry] = (digest, scramble(key, data))
        else:
            files[digest + os.path.splitext(entry)[1]] = (digest, data)
    return files


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *arguments):
        pass

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > 65536:
            self.reply(400, b"")
            return
        body = self.rfile.read(length)
        if self.server.log:
            with open(self.server.log, "ab") as log:
                log.write(body + b"\n")
        if urllib.parse.urlsplit(self.path).path != SERVICE_PATH:
            self.reply(404, b"")
            return
        host = "127.0.0.1:%d" % self.server.server_address[1]
        if self.server.answer:
            with open(self.server.answer, encoding="utf-8", newline="") as answer:
                text = answer.read().replace("@HOST@", host)
        else:
            text = "".join("%s http://%s/files/%s\r\n" % (digest, host, name)
                           for name, (digest, _) in offered_files(self.server.root).items())
        self.reply(200, scramble(read_key(), text.encode("utf-8") + b"\0"))

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        name = urllib.parse.unquote(path[len("/files/"):]) if path.startswith("/files/") else ""
        files = offered_files(self.server.root) if name else {}
        if name not in files:
            self.reply(404, b"")
            return
        self.reply(200, files[name][1])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="folder of the ad-content files offered")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--answer", help="answer text sent in place of the list")
    parser.add_argument("--log", help="file the request bodies are appended to")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input ends (the starting program has gone)")
    arguments = parser.parse_args()
    if arguments.exit_with_stdin:
        peerserver.exit_when_stdin_ends()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", arguments.port), Handler)
    server.root = arguments.root
    server.answer = arguments.answer
    server.log = arguments.log
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
