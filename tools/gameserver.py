#!/usr/bin/env python3
"""A small local game server for tests and the demo (Python 3 standard library only).

It listens on loopback, prints its port on its first line of output and answers
the game's POST requests: one command line each, a line feed, then the digest of
the lines. The digest's step constants are read out of core/codecs/SharedConstants.h.

  authorize      with session id 0 or an unknown id: "authorize;2;<new id>";
                 else "authorize;0;<terms>;<nick>;<user>" (the password is not checked)
  other commands answers from the scenario's "commands" table, else "<word>;0"
  a bad digest   every command answered with error 16

A scenario file (JSON) may set: "first_session_id" (42), "renew_always" (false),
"authorize_error" ([code, message]: every authorization fails so),
"terms", "nick", "user", "commands" (word -> list of columns after the word,
error code first, or a list of such lists taken one per call), and "steps": one
entry per incoming request, in order, each a fault or a way of answering:
  {"kind": "normal"}                       the usual answer
  {"kind": "status", "status": 404, "body": "..."}
  {"kind": "raw", "data": "..."}           these bytes (text, \\r\\n as written), then close
  {"kind": "delay", "seconds": 1.5}        the usual answer, late
  {"kind": "silent"}                       close without a byte
  {"kind": "hang"}                         never answer, keep the connection
  {"kind": "lose"}                         work the request, then close without answering
  {"kind": "chunked", "size": 7, "four_digits": true}
  {"kind": "close"}                        no Content-Length, ended by closing
  {"kind": "redirect", "status": 302, "location": "..."}
A request whose body equals an earlier one (a retry) gets the stored answer.
Each request is appended to the log file as "=== request <n> <length>\\n",
its bytes and a line feed.
"""

import argparse
import json
import os
import re
import socket
import struct
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CONSTANTS = os.path.join(HERE, "..", "core", "codecs", "SharedConstants.h")

ROTATIONS = [7, 12, 17, 22] * 4 + [5, 9, 14, 20] * 4 + [4, 11, 16, 23] * 4 + [6, 10, 15, 21] * 4


def read_steps(path):
    with open(path, encoding="utf-8") as header:
        text = header.read()
    match = re.search(r"kGameDigestSteps\[64\]\s*=\s*\{([^}]*)\}", text)
    if not match:
        raise SystemExit("gameserver: no kGameDigestSteps in " + path)
    steps = [int(value, 16) for value in re.findall(r"0x[0-9a-fA-F]+", match.group(1))]
    if len(steps) != 64:
        raise SystemExit("gameserver: kGameDigestSteps has %d entries" % len(steps))
    return steps


def digest(data, steps):
    """MD5's structure with the given table of additive step constants."""
    mask = 0xFFFFFFFF
    state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    message = bytearray(data)
    bit_length = (len(data) * 8) & 0xFFFFFFFFFFFFFFFF
    message.append(0x80)
    while len(message) % 64 != 56:
        message.append(0)
    message += struct.pack("<Q", bit_length)
    for offset in range(0, len(message), 64):
        words = struct.unpack("<16I", bytes(message[offset:offset + 64]))
        a, b, c, d = state
        for i in range(64):
            if i < 16:
                f, g = (b & c) | (~b & d), i
            elif i < 32:
                f, g = (d & b) | (~d & c), (5 * i + 1) % 16
            elif i < 48:
                f, g = b ^ c ^ d, (3 * i + 5) % 16
            else:
                f, g = c ^ (b | (~d & mask)), (7 * i) % 16
            f = (f + a + steps[i] + words[g]) & mask
            a, d, c = d, c, b
            b = (b + ((f << ROTATIONS[i]) | (f >> (32 - ROTATIONS[i])))) & mask
        state = [(x + y) & mask for x, y in zip(state, [a, b, c, d])]
    return struct.pack("<4I", *state).hex()


ESCAPES = {"\n": "\\10", "&": "\\38", ";": "\\59", "=": "\\61", "\\": "\\92"}
UNESCAPES = {"10": "\n", "38": "&", "59": ";", "61": "=", "92": "\\"}


def escape(text):
    return "".join(ESCAPES.get(character, character) for character in text)


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        if text[i] == "\\" and text[i + 1:i + 3] in UNESCAPES:
            out.append(UNESCAPES[text[i + 1:i + 3]])
            i += 3
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def parse_command(line):
    values = {}
    keys = []
    for pair in line.split("&"):
        key, _, value = pair.partition("=")
        key = unescape(key)
        keys.append(key)
        values.setdefault(key, unescape(value))
    return keys, values


class GameServer:
    def __init__(self, steps, scenario, log_path):
        self.steps = steps
        self.scenario = scenario
        self.log_path = log_path
        self.lock = threading.Lock()
        self.request_count = 0
        self.next_session_id = int(scenario.get("first_session_id", 42))
        self.sessions = set()
        self.answers = {}
        self.command_calls = {}
        self.step_list = list(scenario.get("steps", []))

    def log_request(self, raw):
        if not self.log_path:
            return
        with open(self.log_path, "ab") as log:
            log.write(b"=== request %d %d\n" % (self.request_count, len(raw)))
            log.write(raw)
            log.write(b"\n")

    def new_session(self):
        session_id = self.next_session_id
        self.next_session_id += 1
        self.sessions.add(session_id)
        return session_id

    def command_answer(self, word):
        table = self.scenario.get("commands", {})
        if word not in table:
            return [word, "0"]
        entry = table[word]
        if entry and isinstance(entry[0], list):
            call = self.command_calls.get(word, 0)
            self.command_calls[word] = call + 1
            entry = entry[min(call, len(entry) - 1)]
        return [word] + [str(column) for column in entry]

    def answer_body(self, body):
        text = body.decode("utf-8", "replace")
        lines = text.split("\n")
        if len(lines) < 2:
            return b""
        sent_digest = lines[-1]
        command_lines = lines[:-1]
        expected = digest("".join(command_lines).encode("utf-8"), self.steps)
        out = []
        if sent_digest != expected:
            for line in command_lines:
                keys, values = parse_command(line)
                out.append(";".join([values.get("command", ""), "16", "ERROR_WRONGPACKETHASH"]))
            return ("\n".join(out) + "\n").encode("utf-8")
        failed = False
        for line in command_lines:
            keys, values = parse_command(line)
            word = values.get("command", "")
            if failed:
                out.append("")
                continue
            if word == "authorize":
                session_id = int(values.get("sessionid", "0") or "0")
                if "authorize_error" in self.scenario:
                    code, message = self.scenario["authorize_error"]
                    out.append(";".join(["authorize", str(code), escape(message)]))
                    failed = True
                elif self.scenario.get("renew_always") or session_id == 0 or session_id not in self.sessions:
                    out.append("authorize;2;%d" % self.new_session())
                    failed = True
                else:
                    columns = ["authorize", "0", str(self.scenario.get("terms", 0)),
                               escape(self.scenario.get("nick", values.get("nickname", ""))),
                               escape(self.scenario.get("user", values.get("username", "")))]
                    out.append(";".join(columns))
                continue
            columns = self.command_answer(word)
            if columns[1] != "0":
                failed = True
            out.append(";".join([columns[0], columns[1]] + [escape(c) for c in columns[2:]]))
        return ("\n".join(out) + "\n").encode("utf-8")

    def next_step(self):
        if self.step_list:
            return self.step_list.pop(0)
        return {"kind": "normal"}


def read_request(connection, buffer):
    """One request from the buffer and the socket: (raw, method, target, version, headers, body, rest)."""
    while b"\r\n\r\n" not in buffer:
        data = connection.recv(65536)
        if not data:
            return None, buffer
        buffer += data
    head, _, rest = buffer.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3:
        return None, b""
    method, target, version = parts
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0") or "0")
    while len(rest) < length:
        data = connection.recv(65536)
        if not data:
            return None, b""
        rest += data
    body, rest = rest[:length], rest[length:]
    raw = head + b"\r\n\r\n" + body
    return (raw, method, target, version, headers, body), rest


def send_answer(connection, status, body, version, keep, extra=b""):
    reason = {200: b"OK", 301: b"Moved Permanently", 302: b"Found", 404: b"Not Found"}.get(status, b"Status")
    head = b"HTTP/1.1 %d %s\r\n" % (status, reason)
    head += b"Content-Type: text/plain; charset=utf-8\r\n" + extra
    head += b"Content-Length: %d\r\n" % len(body)
    if not keep:
        head += b"Connection: close\r\n"
    connection.sendall(head + b"\r\n" + body)


def serve_connection(server, connection):
    buffer = b""
    try:
        while True:
            request, buffer = read_request(connection, buffer)
            if request is None:
                return
            raw, method, target, version, headers, body = request
            keep = version == "HTTP/1.1" and headers.get("connection", "").lower() != "close"
            with server.lock:
                server.request_count += 1
                server.log_request(raw)
                step = server.next_step()
                kind = step.get("kind", "normal")
                answer = None
                if kind in ("normal", "delay", "lose", "chunked", "close"):
                    if body in server.answers:
                        answer = server.answers[body]
                    else:
                        answer = server.answer_body(body)
                        server.answers[body] = answer
            if kind == "delay":
                time.sleep(float(step.get("seconds", 1)))
            if kind == "silent" or kind == "lose":
                return
            if kind == "hang":
                while connection.recv(65536):
                    pass
                return
            if kind == "raw":
                connection.sendall(step.get("data", "").encode("latin-1"))
                return
            if kind == "status":
                send_answer(connection, int(step.get("status", 500)), step.get("body", "").encode("utf-8"),
                            version, keep)
            elif kind == "redirect":
                send_answer(connection, int(step.get("status", 302)), b"",
                            version, keep, b"Location: %s\r\n" % step["location"].encode("latin-1"))
            elif kind == "chunked":
                size = max(1, int(step.get("size", 7)))
                head = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                if not keep:
                    head += b"Connection: close\r\n"
                out = head + b"\r\n"
                for start in range(0, len(answer), size):
                    piece = answer[start:start + size]
                    size_text = ("%04x" if step.get("four_digits", True) else "%x") % len(piece)
                    out += size_text.encode() + b"\r\n" + piece + b"\r\n"
                out += (b"0000" if step.get("four_digits", True) else b"0") + b"\r\n\r\n"
                connection.sendall(out)
            elif kind == "close":
                connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + answer)
                return
            else:
                send_answer(connection, 200, answer, version, keep)
            if not keep:
                return
    except (ConnectionError, OSError):
        return
    finally:
        try:
            connection.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: a free one)")
    parser.add_argument("--scenario", help="scenario file (JSON)")
    parser.add_argument("--log", help="file the requests are appended to")
    parser.add_argument("--constants", default=DEFAULT_CONSTANTS, help="the shared constants header")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input ends (the starting program has gone)")
    arguments = parser.parse_args()
    if arguments.exit_with_stdin:
        def watch_stdin():
            while sys.stdin.buffer.read(4096):
                pass
            os._exit(0)
        threading.Thread(target=watch_stdin, daemon=True).start()

    scenario = {}
    if arguments.scenario:
        with open(arguments.scenario, encoding="utf-8") as source:
            scenario = json.load(source)
    server = GameServer(read_steps(arguments.constants), scenario, arguments.log)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", arguments.port))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve_connection, args=(server, connection), daemon=True).start()


if __name__ == "__main__":
    main()
