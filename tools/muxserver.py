#!/usr/bin/env python3
"""A local multiplexer ("MUX") peer for the tests: the server side of the
game's multiplexed link, over direct TCP and over HTTP POSTs to "/mux" on the
same loopback port (Python 3 standard library only).

Direct TCP: the nine marker bytes 00 CA FE BA BE 47 11 08 15, then
"direct&INDEX&R HTTP/1.1\\r\\n\\r\\n" or "cryptodirect&INDEX&R&*KEY HTTP/1.1\\r\\n\\r\\n"
(KEY: the 24-byte session key, RSA-wrapped without padding under the key of
--key, in the 6-bit text). The server confirms with [2, id as 64-bit
little-endian] and then reads packets: [0, length 16-bit LE, payload] data,
[1, count 32-bit LE] acknowledgement, [4] close (answered with [4]). Each
non-empty data payload is a batch: request lines "command=WORD&key=value..."
joined by line feeds; the answer goes down as one data packet "1" + one answer
line per request line ("errorcode=0&key=value..."). Payloads of an encrypted
link are Triple DES in the engine's chained mode (PKCS #5 padding, chaining
from the encrypted vector), the vector four zero bytes and the packet's number
in its direction (0, 1, 2, ...) big-endian.

HTTP: each POST body is a command: "open&INDEX&R" or "cryptoopen&INDEX&R&*KEY"
(answer "open" + id + "\\n"), "send&ID&SID&PAYLOAD" ("ok"), "sr&ID&RID&SID&1&N&PAYLOAD"
and "receive&ID&RID&1&N" ("data" + packets, each 16-bit LE length and bytes),
"close&ID" ("close"). PAYLOAD is plain letters and digits or "*" and its 6-bit text.
ID is a random token handed to the opener alone: a command naming an id that
is not open (never was, closed, idle for --idle-seconds, or dropped for its
backlog) is answered "close", and so is an open beyond --max-links-per-client
links of one client (an address). When --max-links links are open, an open
closes the link unused longest, whoever holds it, of those with no command
being answered, and is answered "close" when there is none: links opened and
left idle, from however many clients, cannot shut a game out. A link
whose answers wait unread past --max-backlog bytes is dropped, so that a
client that sends without receiving cannot fill the memory. A command that is
not one of these forms gets the HTTP status 400. A direct TCP link silent for
--idle-seconds is dropped.

Every payload is a batch of at most --max-batch-lines lines; a longer one gets
a failure report (type "3") and runs no line. The connections' limits
(--max-connections, --max-connections-per-address, --body-bytes-in-flight)
are the shared loop's (peerserver.py).

Commands answered: "login" (nick and password of --accounts; error 8 for an
unknown player, 2 for a wrong password), "getranking" (rows "r0", "r1", ...
of the accounts by --points), "push" (answers, then pushes
"command=pushmessage&nick=mux&message=hello" as a packet of type "2"),
"fail" (a failure report, type "3", instead of an answer); any other word
gets error 6.

--mode changes the link for hostile tests: "flood" sends pings without end
after the open confirmation; "drip" sends every byte down on its own, a few
milliseconds apart; "oversized" announces a data packet of 65535 bytes and
sends only part of it; "garbage" sends a packet kind the link does not know.
"""

import argparse
import json
import os
import secrets
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerserver  # noqa: E402
import roomrule  # noqa: E402
import textcipher  # noqa: E402

MARKER = bytes([0x00, 0xCA, 0xFE, 0xBA, 0xBE, 0x47, 0x11, 0x08, 0x15])
ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.-"
MAX_COMMAND = 4096
# The parts of each HTTP command, its word included; the payload is letters,
# digits or 6-bit text, so it never holds the separator.
COMMAND_PARTS = {"open": 3, "cryptoopen": 4, "send": 4, "sr": 7, "receive": 5, "close": 2}
KEY_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "muxkey.txt")
MAX_LINKS = 64
# A game opens one link at a time (a second while it replaces a broken one),
# so a few per client leave the others room.
MAX_LINKS_PER_CLIENT = 4
# Each answer line is a few hundred bytes at most, so a batch's answers stay
# small; a payload of a million empty lines would otherwise be answered with
# tens of megabytes.
MAX_BATCH_LINES = 64
# Answers of an HTTP link that its client has not fetched yet.
MAX_BACKLOG = 256 << 10


# ---- 6-bit text ------------------------------------------------------------

def sixbit_encode(data):
    out = []
    bits = 0
    held = 0
    for byte in data:
        bits = (bits << 8) | byte
        held += 8
        while held >= 6:
            held -= 6
            out.append(ALPHABET[(bits >> held) & 63])
    if held:
        out.append(ALPHABET[(bits << (6 - held)) & 63])
    return "".join(out)


def sixbit_decode(text):
    if len(text) % 4 == 1:
        raise ValueError("6-bit text of a bad length")
    bits = 0
    held = 0
    out = bytearray()
    for character in text:
        value = ALPHABET.find(character)
        if value < 0:
            raise ValueError("not a 6-bit character")
        bits = (bits << 6) | value
        held += 6
        if held >= 8:
            held -= 8
            out.append((bits >> held) & 0xFF)
            bits &= (1 << held) - 1
    return bytes(out)


# ---- the engine's chained mode ---------------------------------------------
# Triple DES through textcipher: libcrypto works the blocks in C, without the
# interpreter lock, so that many clients' logins never hold up the game's.

def packet_iv(number):
    return struct.pack(">II", 0, number & 0xFFFFFFFF)


def cbc_encrypt(key, number, data):
    return textcipher.encrypt_bytes(key, data, start=packet_iv(number))


def cbc_decrypt(key, number, data):
    plain = textcipher.decrypt_bytes(key, data, start=packet_iv(number))
    if plain is None:
        raise ValueError("not whole blocks with a good padding")
    return plain


def read_key(path):
    values = {}
    with open(path) as handle:
        for line in handle:
            parts = line.split()
            if len(parts) == 2 and not line.startswith("#"):
                values[parts[0]] = parts[1]
    return int(values["modulus"], 16), int(values["private"], 16)


def unwrap_session_key(text, key):
    """The 24-byte session key from "*" + 6-bit text of the RSA-wrapped block."""
    if not text.startswith("*"):
        raise ValueError("wrapped key without '*'")
    wrapped = sixbit_decode(text[1:])
    if len(wrapped) != 128:
        raise ValueError("wrapped key of %d bytes" % len(wrapped))
    modulus, private = key
    message = pow(int.from_bytes(wrapped, "big"), private, modulus).to_bytes(128, "big")
    if message[0] != 0 or any(message[25:]):
        raise ValueError("wrapped key does not unwrap to 24 bytes")
    return message[1:25]


# ---- commands ---------------------------------------------------------------

ESCAPES = {"\n": "\\10", "&": "\\38", ";": "\\59", "=": "\\61", "\\": "\\92"}


def escape(text):
    return "".join(ESCAPES.get(character, character) for character in text)


def unescape(text):
    out = []
    at = 0
    while at < len(text):
        if text[at] == "\\":
            for code in ("10", "38", "59", "61", "92"):
                if text.startswith(code, at + 1):
                    out.append(chr(int(code)))
                    at += 1 + len(code)
                    break
            else:
                raise ValueError("bad escape")
        else:
            out.append(text[at])
            at += 1
    return "".join(out)


def parse_line(line):
    values = {}
    for part in line.split("&"):
        name, separator, value = part.partition("=")
        if not separator:
            raise ValueError("not name=value")
        values[unescape(name)] = unescape(value)
    return values


def answer_line(pairs):
    return "&".join("%s=%s" % (escape(name), escape(str(value))) for name, value in pairs)


class Game:
    def __init__(self, accounts, points, log_path, max_lines=MAX_BATCH_LINES):
        self.max_lines = max_lines
        self.accounts = accounts
        self.points = points
        self.log_path = log_path
        self.lock = threading.Lock()

    def log(self, text):
        if not self.log_path:
            return
        with self.lock, open(self.log_path, "a", encoding="utf-8") as handle:
            handle.write(text + "\n")

    def answer(self, line, pushes):
        """(answer line or None for a failure report)."""
        try:
            values = parse_line(line)
        except ValueError:
            return answer_line([("errorcode", 5), ("errormessage", "bad request line")])
        command = values.get("command", "")
        shown = dict(values)
        for secret in ("password", "pass"):
            if secret in shown:
                shown[secret] = "***"
        self.log(json.dumps(shown, sort_keys=True))
        if command == "login":
            nick = values.get("nick", "")
            if nick not in self.accounts:
                return answer_line([("errorcode", 8), ("errormessage", "null")])
            if self.accounts[nick] != values.get("password", ""):
                return answer_line([("errorcode", 2), ("errormessage", "wrong password")])
            rank = "((%s,gold,1),%d,%d,0,0,0,0,0)" % (nick, self.rank_of(nick), self.points.get(nick, 0))
            return answer_line([("errorcode", 0), ("nickname", nick), ("message", "welcome " + nick),
                                ("myrank", rank), ("balance_ap", 5), ("balance_credits", 7), ("xmppid", 3)])
        if command == "getranking":
            limit = int(values.get("maxquantity", "10") or 10)
            rows = [("errorcode", 0)]
            for index, nick in enumerate(self.ranked()[:max(0, limit)]):
                rows.append(("r%d" % index, "((%s,gold,1),%d,%d,0,0,0,0,0)" % (nick, index + 1, self.points[nick])))
            return answer_line(rows)
        if command == "push":
            pushes.append(answer_line([("command", "pushmessage"), ("nick", "mux"), ("message", "hello")]))
            return answer_line([("errorcode", 0)])
        if command == "fail":
            return None
        return answer_line([("errorcode", 6), ("errormessage", "null")])

    def ranked(self):
        return sorted(self.points, key=lambda nick: (-self.points[nick], nick))

    def rank_of(self, nick):
        ranked = self.ranked()
        return ranked.index(nick) + 1 if nick in ranked else 0

    def batch(self, payload):
        """The downstream payloads for one upstream payload (a batch)."""
        if not payload:
            return []
        try:
            text = payload.decode("utf-8")
        except UnicodeDecodeError:
            return [b"3"]
        lines = text.split("\n")
        if len(lines) > self.max_lines:
            self.log("refused batch: %d lines" % len(lines))
            return [b"3"]
        pushes = []
        answers = []
        for line in lines:
            answer = self.answer(line, pushes)
            if answer is None:
                return [b"3"]
            answers.append(answer)
        return [b"1" + "\n".join(answers).encode("utf-8")] + [b"2" + push.encode("utf-8") for push in pushes]


# ---- the direct TCP link -------------------------------------------------------

class Reader:
    def __init__(self, connection, buffered=b""):
        self.connection = connection
        self.buffer = buffered

    def take(self, count):
        while len(self.buffer) < count:
            data = self.connection.recv(65536)
            if not data:
                raise ConnectionError("closed")
            self.buffer += data
        out, self.buffer = self.buffer[:count], self.buffer[count:]
        return out

    def until(self, token, limit):
        while token not in self.buffer:
            if len(self.buffer) > limit:
                raise ValueError("command too long")
            data = self.connection.recv(65536)
            if not data:
                raise ConnectionError("closed")
            self.buffer += data
        out, _, self.buffer = self.buffer.partition(token)
        return out


class TcpLink:
    def __init__(self, server, connection, reader):
        self.server = server
        self.connection = connection
        self.reader = reader
        self.cipher = None
        self.received = 0
        self.sent = 0
        # Random, so that nobody but the opener can name the link.
        self.link_id = secrets.randbits(64)

    def send(self, data):
        if self.server.mode == "drip":
            for at in range(len(data)):
                self.connection.sendall(data[at:at + 1])
                time.sleep(0.002)
        else:
            self.connection.sendall(data)

    def send_data(self, payload):
        if self.cipher is not None:
            payload = cbc_encrypt(self.cipher, self.sent, payload)
        self.sent += 1
        self.send(struct.pack("<BH", 0, len(payload)) + payload)

    def run(self):
        command = self.reader.until(b" HTTP/1.1\r\n\r\n", MAX_COMMAND).decode("latin-1")
        parts = command.split("&")
        if parts[0] == "cryptodirect" and len(parts) == 4:
            self.cipher = unwrap_session_key(parts[3], self.server.key)
        elif parts[0] != "direct" or len(parts) != 3:
            raise ValueError("unknown open command")
        self.server.game.log("open " + parts[0] + " index " + parts[1])
        self.send(struct.pack("<BQ", 2, self.link_id))
        mode = self.server.mode
        if mode == "flood":
            burst = bytes([5]) * 65536
            while True:
                self.connection.sendall(burst)
        if mode in ("oversized", "garbage"):
            # Late enough for the client to have taken the open confirmation alone.
            time.sleep(0.3)
        if mode == "oversized":
            self.connection.sendall(struct.pack("<BH", 0, 65535) + b"x" * 1000)
        if mode == "garbage":
            self.connection.sendall(bytes([9]))
        while True:
            kind = self.reader.take(1)[0]
            if kind == 0:
                length = struct.unpack("<H", self.reader.take(2))[0]
                payload = self.reader.take(length)
                if self.cipher is not None and payload:
                    payload = cbc_decrypt(self.cipher, self.received, payload)
                self.received += 1
                self.send(struct.pack("<BI", 1, self.received))
                for answer in self.server.game.batch(payload):
                    self.send_data(answer)
            elif kind == 1:
                count = struct.unpack("<I", self.reader.take(4))[0]
                self.server.game.log("ack %d" % count)
            elif kind == 4:
                self.server.game.log("close")
                self.send(bytes([4]))
                return
            else:
                raise ValueError("unknown packet kind %d" % kind)


# ---- the HTTP link --------------------------------------------------------------

class BadCommand(ValueError):
    """An HTTP command that is not one of the link's forms."""


def command_number(text):
    """A send or receive number: plain decimal digits."""
    if not text or len(text) > 10 or not all("0" <= character <= "9" for character in text):
        raise BadCommand("not a number")
    return int(text)


class HttpSession:
    def __init__(self, cipher, now, opener):
        self.cipher = cipher
        self.down = []
        self.sent = 0
        # The bytes of down waiting for the client, under the condition.
        self.backlog = 0
        self.condition = threading.Condition()
        # Guarded by the server's lock: who opened it, when the link was last
        # used, and how many of its commands are being answered right now.
        self.opener = opener
        self.last_used = now
        self.busy = 0


class Server:
    def __init__(self, game, key, mode, idle_seconds=120.0, max_links=MAX_LINKS,
                 max_links_per_client=MAX_LINKS_PER_CLIENT, max_backlog=MAX_BACKLOG):
        self.game = game
        self.key = key
        self.mode = mode
        self.idle_seconds = idle_seconds
        self.max_links = max_links
        self.max_links_per_client = max_links_per_client
        self.max_backlog = max_backlog
        self.sessions = {}
        self.lock = threading.Lock()

    def handle(self, connection):
        # A peer that goes silent does not hold its thread for ever.
        connection.settimeout(self.idle_seconds)
        try:
            first = connection.recv(65536)
            if not first:
                return
            if first.startswith(MARKER[:len(first)]) and len(first) < len(MARKER):
                reader = Reader(connection, first)
                first = reader.take(len(MARKER)) + reader.buffer
            if first.startswith(MARKER):
                TcpLink(self, connection, Reader(connection, first[len(MARKER):])).run()
                return
            self.serve_http(connection, first)
        except (ValueError, ConnectionError, OSError, struct.error) as error:
            self.game.log("dropped: %s" % error)
        finally:
            try:
                connection.close()
            except OSError:
                pass

    def serve_http(self, connection, first):
        client = peerserver.client_of(connection)
        buffer = first
        while True:
            try:
                request, buffer = peerserver.read_request(connection, buffer, 1 << 20)
            except peerserver.BadRequest as error:
                peerserver.send_answer(connection, error.status, error.reason, b"text/plain", error.reason + b"\n", False)
                return
            if request is None:
                return
            _, method, target, version, headers, body = request
            keep = version == "HTTP/1.1" and headers.get("connection", "").lower() != "close"
            if method != "POST" or target != "/mux":
                peerserver.send_answer(connection, 404, b"Not Found", b"text/plain", b"", keep)
                if not keep:
                    return
                continue
            try:
                answer = self.http_command(body.decode("latin-1"), client)
            except ValueError as error:
                self.game.log("bad command: %s" % error)
                peerserver.send_answer(connection, 400, b"Bad Request", b"text/plain", b"bad command\n", keep)
            else:
                peerserver.send_answer(connection, 200, b"OK", b"application/octet-stream", answer, keep)
            if not keep:
                return

    def payload_of(self, text):
        if text.startswith("*"):
            return sixbit_decode(text[1:])
        return text.encode("latin-1")

    def expire_idle(self, now):
        """Forgets the links nobody used for the idle time (under the lock)."""
        idle = [link_id for link_id, session in self.sessions.items()
                if not session.busy and now - session.last_used > self.idle_seconds]
        for link_id in idle:
            del self.sessions[link_id]
        if idle:
            self.game.log("expired %d idle links" % len(idle))

    def open_link(self, word, parts, client):
        cipher = None
        if word == "cryptoopen":
            cipher = unwrap_session_key(parts[3], self.key)
        with self.lock:
            now = time.monotonic()
            self.expire_idle(now)
            own = sum(1 for session in self.sessions.values() if session.opener == client)
            if own >= self.max_links_per_client:
                self.game.log("refused open: %d links of one client open" % own)
                return b"close"
            if len(self.sessions) >= self.max_links and not self.make_room():
                self.game.log("refused open: %d links open" % len(self.sessions))
                return b"close"
            # Only the opener learns the id, and nobody can work it out from
            # the ids they were given themselves.
            link_id = secrets.token_hex(16)
            self.sessions[link_id] = HttpSession(cipher, now, client)
        self.game.log("open " + word + " index " + parts[1])
        return b"open" + link_id.encode() + b"\n"

    def make_room(self):
        """Closes a link for an opener when all are taken (under the lock);
        False when none may go. The link unused longest goes, whoever holds
        it, as long as none of its commands is being answered
        (roomrule.gives_way, whoever holds it, without a share): a game keeps
        its link busy (it asks for its answers every moment), while links
        opened and left idle from any number of addresses give way to it."""
        links = list(self.sessions.items())

        def facts(item):
            return roomrule.Facts(item[1].opener, item[1].busy > 0, item[1].last_used)

        waiting, held = roomrule.counts(links, facts)
        chosen = roomrule.gives_way(links, facts, waiting, held, least=1, fair=False)
        if chosen is None:
            return False
        del self.sessions[chosen[0]]
        self.game.log("closed the link idle longest for a new one")
        return True

    def take_session(self, link_id):
        """The open link of that id, marked busy, or None."""
        with self.lock:
            now = time.monotonic()
            self.expire_idle(now)
            session = self.sessions.get(link_id)
            if session is not None:
                session.last_used = now
                session.busy += 1
            return session

    def release_session(self, session):
        with self.lock:
            session.last_used = time.monotonic()
            session.busy -= 1

    def http_command(self, text, client):
        """The answer body of one command; BadCommand (a ValueError) when it is malformed."""
        parts = text.split("&")
        word = parts[0]
        if COMMAND_PARTS.get(word) != len(parts):
            raise BadCommand("%r with %d parts" % (word[:16], len(parts)))
        if word in ("open", "cryptoopen"):
            return self.open_link(word, parts, client)
        numbers = {"send": [2], "sr": [2, 3, 4, 5], "receive": [2, 3, 4]}.get(word, [])
        for at in numbers:
            command_number(parts[at])
        payload = self.payload_of(parts[-1]) if word in ("send", "sr") else b""
        session = self.take_session(parts[1])
        if session is None:
            return b"close"
        try:
            return self.session_command(word, parts, session, payload)
        finally:
            self.release_session(session)

    def session_command(self, word, parts, session, payload):
        if word == "close":
            with self.lock:
                self.sessions.pop(parts[1], None)
            return b"close"
        if word in ("send", "sr"):
            sid = int(parts[2] if word == "send" else parts[3])
            if session.cipher is not None and payload:
                payload = cbc_decrypt(session.cipher, sid, payload)
            answers = self.game.batch(payload)
            with session.condition:
                session.down.extend(answers)
                session.backlog += sum(len(answer) for answer in answers)
                session.condition.notify_all()
                overflowing = session.backlog > self.max_backlog
            if overflowing:
                with self.lock:
                    self.sessions.pop(parts[1], None)
                self.game.log("dropped link: %d bytes unread" % session.backlog)
                return b"close"
            if word == "send":
                return b"ok"
        with session.condition:
            session.condition.wait_for(lambda: session.down, timeout=0.5)
            waiting, session.down = session.down, []
            session.backlog = 0
        out = bytearray(b"data")
        for payload in waiting:
            if session.cipher is not None:
                payload = cbc_encrypt(session.cipher, session.sent, payload)
            session.sent += 1
            out += struct.pack("<H", len(payload)) + payload
        return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--key", default=KEY_FILE, help="RSA key file (lines 'modulus <hex>' and 'private <hex>')")
    parser.add_argument("--accounts", default="skier:secret,rival:other", help="nick:password,...")
    parser.add_argument("--points", default="skier:120,rival:300", help="nick:points,... for the ranking")
    parser.add_argument("--mode", default="normal", choices=["normal", "flood", "drip", "oversized", "garbage"])
    parser.add_argument("--log", help="file of the requests received, one JSON object a line")
    parser.add_argument("--idle-seconds", type=float, default=120.0,
                        help="an HTTP link unused, or a connection silent, this long is dropped")
    parser.add_argument("--max-links", type=int, default=MAX_LINKS, help="HTTP links open at once (%(default)s)")
    parser.add_argument("--max-links-per-client", type=int, default=MAX_LINKS_PER_CLIENT,
                        help="HTTP links one client (an address) may hold open (%(default)s)")
    parser.add_argument("--max-backlog", type=int, default=MAX_BACKLOG,
                        help="bytes of answers an HTTP link may hold for a client that does not fetch them; "
                        "past them the link is dropped (%(default)s)")
    parser.add_argument("--max-batch-lines", type=int, default=MAX_BATCH_LINES,
                        help="lines a batch may hold; a longer one gets a failure report (%(default)s)")
    parser.add_argument("--max-connections", type=int, default=peerserver.MAX_CONNECTIONS,
                        help="connections open at once; when all are taken, the one idle longest is closed to "
                        "admit a new one (%(default)s)")
    peerserver.add_client_limit_arguments(parser)
    parser.add_argument("--exit-with-stdin", action="store_true")
    arguments = parser.parse_args()
    accounts = dict(item.split(":", 1) for item in arguments.accounts.split(",") if item)
    points = {nick: int(value) for nick, value in (item.split(":", 1) for item in arguments.points.split(",") if item)}
    server = Server(Game(accounts, points, arguments.log, max(1, arguments.max_batch_lines)),
                    read_key(arguments.key), arguments.mode, arguments.idle_seconds, max(1, arguments.max_links),
                    max(1, arguments.max_links_per_client), max(1, arguments.max_backlog))
    listener = peerserver.listen_on_loopback(arguments.port, 64)
    if arguments.exit_with_stdin:
        peerserver.exit_when_stdin_ends()
    print(listener.getsockname()[1], flush=True)
    peerserver.serve_forever(listener, server.handle, arguments.max_connections, arguments.idle_seconds)


if __name__ == "__main__":
    main()
