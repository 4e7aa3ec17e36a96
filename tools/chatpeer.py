#!/usr/bin/env python3
"""The desktop chat program at home, and a stand-in for it for the tests.

Listens on loopback only and speaks the game's chat link: frames of a 4-byte
big-endian byte count and that many bytes of UTF-8, one message each; a
message is its name followed by space-separated fields, numbers as decimal
words and strings as a count of UTF-16 units, a space and the text.

It answers the game as the chat program would: "getVersion" with "version",
then its user logged in ("userLoggedIn"); "auth" and "associate" with
"authSuccess" (or "authFailed" with --auth-fail), followed by the game icons
of --game-icon, the roster (contacts named by --playing play a game), the
search platforms, any group races and the messages of --say; "loginUserById",
"logoutUser", "sendMessage", "add", "approve", "decline", "remove", "cancel"
and "search" as described under --help. A script (--script) runs steps in
order: "wait NAME" waits until a message of that name has arrived, "send TEXT"
sends one message, "sleep SECONDS", "drop" closes the connection. Hostile
modes (--hostile) send what a broken program might: endless floods, one byte
a write, oversized and negative counts, invalid UTF-8.

It serves only its own user: a connection from a process of another user of
the machine, or one whose owner is not known for certain (the owner is read
from the kernel's socket tables, loopbackowner.py; a client end closed before
it was accepted has none), is closed before it takes a place or is read, so
no other user can take over the game's link, log in with the account the
chat program keeps or hold the places the game's link needs.

Each connection is served on a thread of its own, with its own script and
hostile mode, so that a client that connects and says nothing never keeps
the game from its answers: at most --max-connections at once and
--max-connections-per-address from one client (an address). A further
connection from an address at its cap closes that address's silent
connection idle longest (its link that said "getVersion" only when it holds
no silent one); one that comes when all places are taken closes the silent
connection idle longest, whoever holds it, and is refused only when every
place holds a link that said "getVersion", so that silent connections never
keep out the game's one link, which sends nothing between its messages. A
connection that sends no whole message for --idle-seconds is closed.

With --xmpp it carries chat to a real XMPP server instead (tools/chatxmpp.py,
through Debian's python3-slixmpp, which it runs under /usr/bin/python3 when
the interpreter that started it lacks slixmpp); the stand-in's answers,
script and hostile modes are then off. Otherwise Python's standard library
only.
"""

import argparse
import base64
import os
import socket
import sys
import threading
import time

import loopbackowner
import roomrule


# The game's messages that carry a password.
SECRET_MESSAGES = ("loginUserById", "loginUser", "regRegister", "associate")


def counted(text):
    """A string field: its UTF-16 unit count, a space and the text."""
    return "%d %s" % (len(text.encode("utf-16-le")) // 2, text)


def frame(text):
    data = text.encode("utf-8")
    return len(data).to_bytes(4, "big") + data


class Reader:
    """Reads the fields of one message (UTF-16 counts on Python strings)."""

    def __init__(self, text):
        self.units = text.encode("utf-16-le")
        self.pos = 0

    def _rest(self):
        return self.units[self.pos:].decode("utf-16-le", "replace")

    def word(self, end_allowed=True):
        rest = self._rest()
        if not rest:
            raise ValueError("missing field")
        space = rest.find(" ")
        if space < 0:
            if not end_allowed:
                raise ValueError("space expected")
            self.pos = len(self.units)
            return rest
        self.pos += len(rest[:space].encode("utf-16-le")) + 2
        return rest[:space]

    def number(self, end_allowed=False):
        return int(self.word(end_allowed), 0)

    def string(self):
        count = self.number(True)
        if count < 0 or count * 2 > len(self.units) - self.pos:
            raise ValueError("bad count")
        text = self.units[self.pos:self.pos + 2 * count].decode("utf-16-le", "replace")
        self.pos += 2 * count
        if self.pos < len(self.units):
            self.pos += 2
        return text

    def at_end(self):
        return self.pos >= len(self.units)


class Contact:
    def __init__(self, name, subscription, presence, game, user_name=None):
        self.id = name.lower() + "@chat"
        self.name = name
        self.subscription = subscription
        self.presence = presence
        self.status = ""
        self.accounts = [(2, game, user_name or name)]
        # The game the contact plays now: its account's position counted from 1, 0 for none.
        self.playing = 0

    def play(self, game):
        """Plays the game (an id on platform 2), taking an account there if he has none."""
        for position, (platform, account, _) in enumerate(self.accounts):
            if platform == 2 and account.lower() == game.lower():
                self.playing = position + 1
                return
        self.accounts.append((2, game, self.name))
        self.playing = len(self.accounts)

    def fields(self):
        parts = [counted(self.id), counted(self.name), str(self.subscription), str(self.presence),
                 counted(self.status), str(self.playing), "0", counted(""), str(len(self.accounts))]
        for platform, account, user in self.accounts:
            parts += [str(platform), counted(account), counted(user)]
        return " ".join(parts)


def game_icon(game):
    """A 64 x 64 icon in the chat program's bytes (each channel less 128), base64:
    a disc of a colour of the game's own on a transparent ground."""
    seed = sum(ord(c) * (i + 1) for i, c in enumerate(game.lower()))
    colour = ((seed * 97) % 200 + 40, (seed * 57) % 200 + 40, (seed * 31) % 200 + 40)
    data = bytearray()
    for y in range(64):
        for x in range(64):
            inside = (x - 31.5) ** 2 + (y - 31.5) ** 2 < 30 ** 2
            for value in colour + ((255 if inside else 0),):
                data.append((value - 128) & 0xFF)
    return base64.b64encode(bytes(data)).decode("ascii")


def parse_contacts(text, game):
    contacts = []
    for item in filter(None, (text or "").split(",")):
        parts = item.split(":")
        name = parts[0]
        subscription = int(parts[1]) if len(parts) > 1 else 4
        presence = int(parts[2]) if len(parts) > 2 else 1
        user = parts[3] if len(parts) > 3 else None
        contacts.append(Contact(name, subscription, presence, game, user))
    return contacts


class Link:
    """One connection of the peer: its messages, answers, script and hostile mode."""

    def __init__(self, peer, connection, address=""):
        self.peer = peer
        # The client's address, whose places are counted together.
        self.address = address
        self.options = peer.options
        self.log = peer.log
        self.connection = connection
        self.send_lock = threading.Lock()
        self.received = []
        self.received_changed = threading.Condition()
        # Answers of the message being handled, waiting while the peer's lock
        # is held (None: send at once); only the handling thread collects.
        self.outbox = None
        self.collector = None
        # When the link last brought a whole message (or opened), for its idle limit.
        self.last_message = time.monotonic()
        self.paired = False
        # Whether the client has opened the chat link as the game does ("getVersion").
        self.handshaken = False

    def close(self):
        with self.send_lock:
            if self.connection is not None:
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def send(self, text):
        if self.outbox is not None and self.collector == threading.get_ident():
            self.outbox.append(text)
            return
        self.log("out: " + text)
        self.send_raw(frame(text))

    def send_raw(self, data):
        with self.send_lock:
            if self.connection is None:
                return
            try:
                self.connection.sendall(data)
            except OSError:
                pass

    # ---- Answers

    def after_pairing(self):
        self.paired = True
        # The icons come first, so that the roster shows them at once.
        if self.options.game_icon:
            icons = []
            for item in self.options.game_icon:
                game, _, title = item.partition(":")
                icons += ["2", counted(game), counted(title or game), counted(game_icon(game))]
            self.send("gameIcons " + " ".join(icons))
        self.send("fullRoster" + "".join(" " + c.fields() for c in self.peer.contacts))
        self.send("searchFields 2 %s %s 0 %s %s" % (counted(self.options.game), counted(self.options.game),
                                                    counted("all"), counted("All")))
        for race in self.options.group_race or []:
            race_id, track, weather, name, duration = race.split(":")
            self.send("groupRace 1 %s %s %s %s %d %s 0 0 %s" % (race_id, track, weather, counted(name),
                                                               int(time.time() * 1000), duration, counted("")))
        for item in self.options.say or []:
            self.say(item)

    def say(self, item):
        name, text = item.split(":", 1)
        sender = next((c for c in self.peer.contacts if c.name == name), None)
        if sender is not None:
            self.send("message %s %s" % (counted(sender.id), counted(text)))

    def handle(self, text):
        """Answers one message: the shared roster and user change under the
        peer's lock, and the answers go out once it is let go, so that a
        client that does not read holds up nobody else."""
        with self.peer.state_lock:
            self.collector = threading.get_ident()
            self.outbox = []
            try:
                self.answer(text)
            finally:
                answers, self.outbox = self.outbox, None
        for answer in answers:
            self.send(answer)

    def answer(self, text):
        name = text.split(" ", 1)[0]
        # Passwords never reach the log.
        self.log("in: " + (name + " ***" if name in SECRET_MESSAGES and name != text else text))
        with self.received_changed:
            self.received.append(text)
            self.received_changed.notify_all()
        if self.options.hostile:
            # A hostile peer only misbehaves; an answer would land inside its half-sent frames.
            return
        reader = Reader(text)
        try:
            name = reader.word(True)
            if name == "getVersion":
                self.handshaken = True
            if self.peer.bridge is not None:
                self.peer.bridge.receive(self, name, reader)
                return
            if name == "getVersion":
                self.send("version %d" % self.options.version)
                if self.peer.me is not None:
                    self.send("userLoggedIn 1 " + self.peer.me.fields())
                    if self.options.roster_at_login:
                        self.after_pairing()
            elif name in ("auth", "associate"):
                if self.options.auth_fail is not None:
                    self.send("authFailed %d" % self.options.auth_fail)
                elif self.peer.me is not None:
                    self.send("authSuccess " + self.peer.me.fields())
                    self.after_pairing()
            elif name == "loginUserById":
                user_id = reader.number(False)
                password = reader.string()
                if self.options.password is not None and password != self.options.password:
                    self.send("loginFailedById %d" % user_id)
                else:
                    self.peer.me = Contact(self.options.user or str(user_id), 4, 1, self.options.game)
                    self.send("userLoggedIn 1 " + self.peer.me.fields())
            elif name == "logoutUser":
                self.peer.me = None
                self.send("userLoggedOut")
            elif name == "sendMessage":
                recipient = reader.string()
                body = reader.string()
                if self.options.echo:
                    self.send("message %s %s" % (counted(recipient), counted("echo: " + body)))
            elif name == "add":
                contact = Contact(reader.string(), 1, 0, self.options.game)
                self.peer.contacts.append(contact)
                self.send("entryAdded " + contact.fields())
            elif name == "approve":
                contact_id = reader.string()
                for contact in self.peer.contacts:
                    if contact.id == contact_id:
                        contact.subscription = 4
                        self.send("entryUpdated " + contact.fields())
            elif name in ("decline", "remove", "cancel"):
                contact_id = reader.string()
                self.peer.contacts = [c for c in self.peer.contacts if c.id != contact_id]
                self.send("entryRemoved " + counted(contact_id))
            elif name == "search":
                reader.number(False)
                reader.string()
                query = reader.string().lower()
                found = [c for c in self.peer.contacts if query in c.name.lower()]
                self.send("searchResult" + "".join(" " + c.fields() for c in found))
        except (ValueError, UnicodeError) as error:
            self.log("bad message: %s (%s)" % (text, error))

    # ---- Script and hostile modes

    def wait_for(self, name, timeout):
        end = time.time() + timeout
        with self.received_changed:
            while True:
                if any(m == name or m.startswith(name + " ") for m in self.received):
                    return True
                left = end - time.time()
                if left <= 0:
                    return False
                self.received_changed.wait(left)

    def run_script(self, path):
        with open(path, encoding="utf-8") as script:
            steps = [line.rstrip("\n") for line in script if line.strip() and not line.startswith("#")]
        for step in steps:
            verb, _, rest = step.partition(" ")
            if verb == "wait":
                if not self.wait_for(rest, self.options.timeout):
                    self.log("script: timed out waiting for " + rest)
                    return
            elif verb == "send":
                self.send(rest)
            elif verb == "say":
                self.say(rest)
            elif verb == "sleep":
                time.sleep(float(rest))
            elif verb == "drop":
                with self.send_lock:
                    if self.connection is not None:
                        self.connection.close()
                        self.connection = None
            self.log("script: " + step)

    def hostile(self, mode):
        if mode == "flood":
            end = time.time() + self.options.flood_seconds
            count = 0
            while time.time() < end and self.connection is not None:
                self.send_raw(frame("message %s %s" % (counted("nobody@chat"), counted("x" * 200))))
                count += 1
            self.log("hostile: flooded %d frames" % count)
        elif mode == "drip":
            for byte in frame("version 2"):
                self.send_raw(bytes([byte]))
                time.sleep(0.01)
        elif mode == "oversize":
            self.send_raw((64 << 20).to_bytes(4, "big") + b"x" * 1024)
        elif mode == "negative":
            self.send_raw(b"\xff\xff\xff\xfe" + b"x" * 16)
        elif mode == "badutf8":
            self.send_raw(frame("message 1 a 1 b")[:4] + b"message 1 a 1 \xff")
        elif mode == "hugeroster":
            entries = [Contact("c%05d" % i, 4, i % 3, self.options.game) for i in range(10000)]
            self.send("fullRoster" + "".join(" " + c.fields() for c in entries))
        self.log("hostile: " + mode + " done")

    # ---- Connection

    def serve(self):
        connection = self.connection
        self.log("connected from " + self.address)
        if self.options.script:
            threading.Thread(target=self.run_script, args=(self.options.script,), daemon=True).start()
        if self.options.hostile:
            threading.Thread(target=self.hostile, args=(self.options.hostile,), daemon=True).start()
        buffer = b""
        idle = self.options.idle_seconds
        while True:
            left = self.last_message + idle - time.monotonic()
            if left <= 0:
                self.log("idle for %g s, closed" % idle)
                break
            try:
                connection.settimeout(left)
                chunk = connection.recv(65536)
            except socket.timeout:
                # Checked against the idle limit above.
                continue
            except OSError:
                break
            if not chunk:
                break
            buffer += chunk
            while len(buffer) >= 4:
                size = int.from_bytes(buffer[:4], "big")
                if size > (1 << 20):
                    self.log("bad frame count %d" % size)
                    buffer = b""
                    break
                if len(buffer) - 4 < size:
                    break
                text = buffer[4:4 + size].decode("utf-8", "replace")
                buffer = buffer[4 + size:]
                self.last_message = time.monotonic()
                self.handle(text)
        with self.send_lock:
            self.connection = None
        try:
            connection.close()
        except OSError:
            pass
        self.log("disconnected")


class Peer:
    def __init__(self, options):
        self.options = options
        self.contacts = parse_contacts(options.contacts, options.game)
        for item in options.playing or []:
            name, _, game = item.partition(":")
            for contact in self.contacts:
                if contact.name == name:
                    contact.play(game or options.game)
        self.me = Contact(options.user, 4, 1, options.game, options.user) if options.user else None
        self.log_lock = threading.Lock()
        self.log_file = open(options.log, "a", encoding="utf-8") if options.log else None
        # The roster and the user, which every link's messages may change.
        self.state_lock = threading.Lock()
        # The links being served, at most --max-connections of them.
        self.links_lock = threading.Lock()
        self.links = set()
        self.finished = threading.Event()
        # The road to a real XMPP server (--xmpp), in place of the stand-in's answers.
        self.bridge = None
        if options.xmpp:
            import chatxmpp
            self.bridge = chatxmpp.Bridge(options, self.log)

    def log(self, line):
        with self.log_lock:
            if self.log_file:
                self.log_file.write(line + "\n")
                self.log_file.flush()
            if self.options.verbose:
                print(line, file=sys.stderr, flush=True)

    def serve(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.options.port))
        listener.listen(4)
        port = listener.getsockname()[1]
        self.log("listening on 127.0.0.1:%d" % port)
        # The first line of standard output is the port, for whoever started the peer.
        print(port, flush=True)
        if self.options.port_file:
            with open(self.options.port_file + ".tmp", "w", encoding="utf-8") as out:
                out.write("%d\n" % port)
            os.replace(self.options.port_file + ".tmp", self.options.port_file)
        end = time.time() + self.options.lifetime if self.options.lifetime > 0 else None
        listener.settimeout(0.5)
        while (end is None or time.time() < end) and not self.finished.is_set():
            try:
                connection, address = listener.accept()
            except socket.timeout:
                continue
            except OSError:
                # Out of descriptors, or the client left before it was taken.
                time.sleep(0.05)
                continue
            owner = loopbackowner.connection_owner(connection)
            if owner != os.getuid():
                # Another user's process, or one whose owner is not known for
                # certain (None: its end closed before we took it, the table
                # silent): nothing of this chat program's user is for it.
                self.log("refused a connection from %s: %s, not %d" % (
                    address[0], "owner unknown" if owner is None else "owned by user %d" % owner, os.getuid()))
                connection.close()
                continue
            self.admit(connection, address[0])
        listener.close()

    def admit(self, connection, address):
        """Serves the connection on a thread of its own, when it finds a place."""
        link = Link(self, connection, address)
        with self.links_lock:
            fits, idle = self.room_for(address)
            if idle is not None:
                self.links.discard(idle)
                idle.close()
                self.log("closed the link idle longest of %s for a new one" % idle.address)
            if fits:
                self.links.add(link)
        if not fits:
            self.log("refused a connection from %s: all places taken" % address)
            connection.close()
            return

        def run():
            try:
                link.serve()
            finally:
                with self.links_lock:
                    self.links.discard(link)
                if self.options.once:
                    self.finished.set()

        try:
            threading.Thread(target=run, daemon=True).start()
        except RuntimeError:
            with self.links_lock:
                self.links.discard(link)
            connection.close()

    def room_for(self, address):
        """Whether a newcomer from the address fits, and the link to close for
        it (None: none), under the links' lock. A link that has opened the chat
        link as the game does ("getVersion") is never closed for a newcomer
        from another address: the game sends nothing between its messages, so
        its link is often the one idle longest. An address at its cap gives up
        its own silent link idle longest (its handshaken one only when it holds
        no silent one: the game's link connecting again replaces the one it
        left). When all places are taken, the silent link idle longest makes
        room, whoever holds it, so that the game's link always gets back in
        while other addresses hold every place; a newcomer is refused only
        when every place is held by a handshaken link."""
        own = [other for other in self.links if other.address == address]

        def facts(link):
            return roomrule.Facts(link.address, link.handshaken, link.last_message)

        if len(own) >= max(1, self.options.max_connections_per_address):
            # Its own handshaken links count as in use above a share of none.
            waiting, held = roomrule.counts(own, facts)
            return True, roomrule.gives_way(own, facts, waiting, held, least=1, fair=False, in_use_above=0)
        if len(self.links) < max(1, self.options.max_connections):
            return True, None
        waiting, held = roomrule.counts(self.links, facts)
        idle = roomrule.gives_way(self.links, facts, waiting, held, least=1, fair=False)
        return idle is not None, idle


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=34556, help="loopback port to listen on (0: any free one)")
    parser.add_argument("--port-file", help="write the port taken into this file once listening")
    parser.add_argument("--game", default="Ski", help="the game's id, as its option game gives it")
    parser.add_argument("--user", help="the chat user reported logged in after getVersion (none: no user)")
    parser.add_argument("--password", help="the only password loginUserById accepts (default: any)")
    parser.add_argument("--version", type=int, default=1, help="protocol version to report (the game wants 1)")
    parser.add_argument("--auth-fail", type=int, help="answer auth and associate with authFailed and this code")
    parser.add_argument("--contacts", default="",
                        help="roster: comma-separated Name[:subscription[:presence[:game user name]]]")
    parser.add_argument("--playing", action="append",
                        help="Name[:game id], that contact plays the game (default: this game) now")
    parser.add_argument("--game-icon", action="append",
                        help="game id[:title], sent with an icon of its own in gameIcons after pairing")
    parser.add_argument("--say", action="append", help="Name:text, a message from that contact after pairing")
    parser.add_argument("--group-race", action="append",
                        help="id:track:weather:name:duration seconds, announced after pairing")
    parser.add_argument("--roster-at-login", action="store_true",
                        help="send the roster, search platforms, group races and messages right after the user"
                        " logged in, without waiting for auth")
    parser.add_argument("--echo", action="store_true", help="answer each sendMessage with 'echo: ' and its text")
    parser.add_argument("--script", help="file of steps: wait NAME, send TEXT, say Name:text, sleep S, drop")
    parser.add_argument("--hostile", choices=["flood", "drip", "oversize", "negative", "badutf8", "hugeroster"],
                        help="misbehave on each connection")
    parser.add_argument("--flood-seconds", type=float, default=2.0, help="how long a flood lasts")
    parser.add_argument("--timeout", type=float, default=60.0, help="how long a script waits for one message")
    parser.add_argument("--lifetime", type=float, default=0.0, help="stop after this many seconds (0: never)")
    parser.add_argument("--once", action="store_true", help="stop after the first connection ends")
    parser.add_argument("--max-connections", type=int, default=8,
                        help="connections served at once, each on a thread of its own; when all are taken, the silent "
                        "one (no getVersion yet) idle longest is closed to admit a new one (%(default)s)")
    parser.add_argument("--max-connections-per-address", type=int, default=4,
                        help="connections one client (an address) holds at once; a further one closes that "
                        "address's silent connection idle longest (%(default)s)")
    parser.add_argument("--idle-seconds", type=float, default=600.0,
                        help="a connection that sends no whole message for this long is closed; the game's link "
                        "connects again by itself (%(default)s)")
    parser.add_argument("--xmpp", metavar="HOST:PORT",
                        help="carry chat to this XMPP server (tools/chatserver.py) through slixmpp instead of "
                        "answering as the stand-in: roster, presence, subscriptions and messages go through it; "
                        "--contacts, --say, --script and the like do not apply")
    parser.add_argument("--domain", default="localhost", help="the XMPP server's domain (%(default)s)")
    parser.add_argument("--state", help="with --xmpp: folder for the passwords of the accounts this chat program "
                        "made (accounts.json, the owner's alone); none: kept in memory only")
    parser.add_argument("--log", help="append every message in and out to this file")
    parser.add_argument("--verbose", action="store_true", help="also print them to standard error")
    parser.add_argument("--exit-with-stdin", action="store_true", help="end when standard input closes")
    options = parser.parse_args(argv)
    if options.xmpp:
        try:
            import logging
            logging.getLogger("slixmpp").setLevel(logging.CRITICAL)
            import slixmpp  # noqa: F401
        except ImportError:
            # Debian's slixmpp is seen by Debian's own interpreter only.
            debian = "/usr/bin/python3"
            if argv is None and os.path.realpath(sys.executable) != os.path.realpath(debian) \
                    and os.path.exists(debian):
                os.execv(debian, [debian, os.path.abspath(__file__)] + sys.argv[1:])
            raise
    if options.exit_with_stdin:
        def watch_stdin():
            while sys.stdin.buffer.read(4096):
                pass
            os._exit(0)
        threading.Thread(target=watch_stdin, daemon=True).start()
    try:
        Peer(options).serve()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
