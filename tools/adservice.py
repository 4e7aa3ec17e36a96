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

It runs on the request loop the other local servers share (peerserver.py):
idle and slow connections are closed (--idle-seconds), one client holds at
most --max-connections-per-address connections and all at most
--max-connections (one of the client holding the most, not serving a
request, makes room for a newcomer), and a body above 64 KiB gets HTTP 413
before it is read. Each answer ends its connection.
"""

import argparse
import hashlib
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


# The service's requests are small form bodies; anything bigger is refused
# before it is read.
MAX_BODY = 64 << 10
REASONS = {200: b"OK", 404: b"Not Found", 501: b"Not Implemented"}


class AdService:
    """What the service offers and where it logs, shared by its connections."""

    def __init__(self, root, answer, log, port):
        self.root = root
        self.answer = answer
        self.log = log
        self.port = port

    def reply_to(self, method, target, body):
        """(status, body) of one request."""
        if method == "POST":
            return self.post(target, body)
        if method == "GET":
            return self.get(target)
        return 501, b""

    def post(self, target, body):
        if self.log:
            with open(self.log, "ab") as log:
                log.write(body + b"\n")
        if urllib.parse.urlsplit(target).path != SERVICE_PATH:
            return 404, b""
        host = "127.0.0.1:%d" % self.port
        if self.answer:
            with open(self.answer, encoding="utf-8", newline="") as answer:
                text = answer.read().replace("@HOST@", host)
        else:
            text = "".join("%s http://%s/files/%s\r\n" % (digest, host, name)
                           for name, (digest, _) in offered_files(self.root).items())
        return 200, scramble(read_key(), text.encode("utf-8") + b"\0")

    def get(self, target):
        path = urllib.parse.urlsplit(target).path
        name = urllib.parse.unquote(path[len("/files/"):]) if path.startswith("/files/") else ""
        files = offered_files(self.root) if name else {}
        if name not in files:
            return 404, b""
        return 200, files[name][1]


def serve_connection(service, connection):
    def answer_request(request, keep):
        _, method, target, _, _, body = request
        status, answer = service.reply_to(method, target, body)
        peerserver.send_answer(connection, status, REASONS.get(status, b"Status"), b"application/octet-stream",
                               answer, False)
        return False

    peerserver.serve_requests(connection, answer_request, MAX_BODY)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="folder of the ad-content files offered")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--answer", help="answer text sent in place of the list")
    parser.add_argument("--log", help="file the request bodies are appended to")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input ends (the starting program has gone)")
    peerserver.add_limit_arguments(parser)
    arguments = parser.parse_args()
    if arguments.exit_with_stdin:
        peerserver.exit_when_stdin_ends()
    listener = peerserver.listen_on_loopback(arguments.port, 64)
    port = listener.getsockname()[1]
    service = AdService(arguments.root, arguments.answer, arguments.log, port)
    print(port, flush=True)
    try:
        peerserver.serve_forever(listener, lambda connection: serve_connection(service, connection),
                                 arguments.max_connections, arguments.idle_seconds)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
