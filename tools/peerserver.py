"""What the local peers in this folder share (Python 3 standard library only):
ending with their starter, listening on loopback, a thread per connection, and
reading one HTTP request with its body.

Players run these peers at home, so the loop holds to what a real server does:
a connection that sends nothing for its idle time, or does not finish a request
within that time, is closed; one client (an address) holds at most a few
connections, so that it cannot take the places of the others; at most a set
number of connections are open at once (fewer when the process may open fewer
files), and a connection that comes when they are all taken has another closed
to make room: the one silent longest of those not being answered, whoever
holds it, and never one whose request the server is answering (unless its
client holds more than an equal share); a failing accept (out of descriptors, a
client that left) never ends the server; a body above its cap is refused before
it is read, and bodies being read hold at most a set number of bytes in all and
per client, with room kept for the first bodies of clients holding none, so
that stalled bodies can neither fill the memory nor, from a few clients, keep
others' bodies out.

The peers are started as scripts from this folder, so each imports this module
from beside itself.
"""

import argparse
import collections
import os
import re
import resource
import selectors
import socket
import sys
import threading
import time

import roomrule


def exit_when_stdin_ends():
    """Ends the process when standard input ends (the starting program has gone)."""
    def watch_stdin():
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)
    threading.Thread(target=watch_stdin, daemon=True).start()


# Connections the system holds for the loop before it takes them. Clients the
# loop turns away (over their cap, or with every place taken) connect again at
# once; were the queue shorter than what they keep coming with, a player's
# connection would find it full, and the system would only take it at the
# client's retry, one or three seconds later. The system may lower it.
LISTEN_BACKLOG = 4096


def listen_on_loopback(port, backlog):
    """A listening socket on 127.0.0.1 (port 0: a free one), holding at least
    backlog connections before they are taken (and at least LISTEN_BACKLOG)."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(max(backlog, LISTEN_BACKLOG))
    return listener


# Longer than the multiplexer link's keep-alive (a minute), so that a quiet
# but living link is never cut.
IDLE_SECONDS = 120.0
MAX_CONNECTIONS = 256
# What one client (an address) may hold at once: a game needs a few at a time
# (its requests, a download, a link), far fewer than the whole loop holds, so
# that one client's idle sockets never take every place.
MAX_CONNECTIONS_PER_ADDRESS = 32
# Descriptors the process keeps for itself beside its connections: its
# standard streams, the listener, a database and its journal, the log file.
RESERVED_FILES = 48
# Connections that were closed to make room but whose threads have not ended
# yet still hold descriptors; at most this many more than the cap are let in
# meanwhile, well inside the reserved files. A newcomer for whom room is to be
# made while that many are still closing waits up to CLOSING_WAIT_SECONDS for
# their threads to end (on a busy machine they take a while), rather than
# being turned away.
CLOSING_ROOM = 16
CLOSING_WAIT_SECONDS = 1.0
# Connections that came when every place was taken and sent nothing yet,
# waiting for their requests beside the places (the newest of them: they are
# still well inside the reserved files with those closing). A player's request
# follows its connection at once; sockets that stay silent push each other out.
PENDING_ROOM = 16
# How often the loop looks whether connections waiting for room find some,
# while any wait.
KNOCK_SECONDS = 0.02
# Requests of one client being answered that keep their places whatever the
# others hold: a game has a few in flight at once.
ANSWERS_KEPT = 4
# After a failed accept, the loop waits this long before the next one, so that
# a lack of descriptors does not spin it.
ACCEPT_PAUSE_SECONDS = 0.05
# How long one thread may compute before another that waits gets its turn
# (Python's default is 5 ms): a thread busy with one client's long work (a big
# body's digest) then delays each step of another client's request by at most
# this, not by the default, and a request takes many such steps.
SWITCH_SECONDS = 0.0005
# Bodies being read hold at most this many bytes in all, and one client's at
# most a quarter of it. The last quarter is kept for the first bodies of
# clients that hold none, and only for bodies up to a sixteenth of it (the
# game's batches and race texts), so that neither a few clients together nor
# one big stalled body from each of many can take it all. A body up to
# SMALL_BODY needs no share (the connection cap bounds those), so that small
# requests always get through.
BODY_BYTES_IN_FLIGHT = 32 << 20
SMALL_BODY = 64 << 10
KEPT_BODY_PARTS = 16


class LoopSettings:
    """The loop's settings that a server's own start does not pass on: the
    command-line options of add_client_limit_arguments set them when they are
    given, and the loop reads them when it starts."""

    max_connections_per_address = MAX_CONNECTIONS_PER_ADDRESS
    body_bytes_in_flight = BODY_BYTES_IN_FLIGHT


class SetLoopSetting(argparse.Action):
    def __call__(self, parser, namespace, values, option_string=None):
        setattr(namespace, self.dest, values)
        setattr(LoopSettings, self.dest, values)


def add_client_limit_arguments(parser):
    """The per-client limits as command-line settings (--max-connections-per-address,
    --body-bytes-in-flight); they take effect without being passed on."""
    parser.add_argument("--max-connections-per-address", type=int, action=SetLoopSetting,
                        default=MAX_CONNECTIONS_PER_ADDRESS,
                        help="connections one client (an address) may hold at once; further ones from it are "
                        "closed as they come (%(default)s)")
    parser.add_argument("--body-bytes-in-flight", type=int, action=SetLoopSetting, default=BODY_BYTES_IN_FLIGHT,
                        help="bytes the bodies being read may announce in all, one client a quarter of them, and "
                        "the last quarter only a client's first body, when it is at most a sixteenth of that "
                        "quarter; a body that does not fit is refused with HTTP 503 before it is read; bodies up "
                        "to %d bytes always fit (%%(default)s)" % SMALL_BODY)


def add_limit_arguments(parser):
    """The loop's limits as command-line settings (--idle-seconds, --max-connections and
    those of add_client_limit_arguments)."""
    parser.add_argument("--idle-seconds", type=float, default=IDLE_SECONDS,
                        help="a connection that sends nothing for this long, or does not finish a request "
                        "within it, is closed (%(default)s)")
    parser.add_argument("--max-connections", type=int, default=MAX_CONNECTIONS,
                        help="connections open at once (%(default)s, fewer when the open-file limit is lower); "
                        "when all are taken, one not serving a request is closed to admit a new one, first one of the "
                        "client holding the most, idle longest among them")
    add_client_limit_arguments(parser)


def connection_cap(wanted):
    """The connections the process may hold at once: wanted, lowered so that
    the open-file limit always leaves room for the process's own files."""
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft == resource.RLIM_INFINITY:
        return max(1, wanted)
    return max(1, min(wanted, soft - RESERVED_FILES))


class PeerConnection(socket.socket):
    """An accepted connection that remembers its client, since when it has
    been waiting or silent, and whether the server is serving a request on it
    (the request has come whole: its answer is being worked out or sent), so
    that the loop can tell which connection may be closed to make room.

    A connection that carries HTTP requests (read_request) counts from the
    first byte of its current request, or from its last answer while it waits
    for the next: a request that comes a byte now and then is as old as its
    first byte. Any other (a multiplexer's link) counts from the last byte it
    moved."""

    def __init__(self, accepted, address):
        super().__init__(accepted.family, accepted.type, accepted.proto, fileno=accepted.detach())
        self.client = address
        self.last_active = time.monotonic()
        self.serving = False
        self.per_byte = True
        # The table it holds a place in.
        self.table = None

    def recv(self, *arguments):
        data = super().recv(*arguments)
        if self.per_byte:
            self.last_active = time.monotonic()
        return data

    def recv_into(self, *arguments):
        count = super().recv_into(*arguments)
        if self.per_byte:
            self.last_active = time.monotonic()
        return count

    def send(self, *arguments):
        count = super().send(*arguments)
        if self.per_byte:
            self.last_active = time.monotonic()
        return count

    def sendall(self, *arguments):
        super().sendall(*arguments)
        if self.per_byte:
            self.last_active = time.monotonic()


def client_of(connection):
    """The client address of a connection ("" when it is gone)."""
    client = getattr(connection, "client", None)
    if client is not None:
        return client
    try:
        return connection.getpeername()[0]
    except OSError:
        return ""


def mark_serving(connection, serving):
    """Notes whether the server is serving a request on the connection (a
    connection the loop did not accept has nothing to note)."""
    if isinstance(connection, PeerConnection):
        if connection.table is not None:
            connection.table.note_serving(connection, serving)
        else:
            connection.serving = serving


def mark_waiting(connection):
    """Notes that the connection's wait starts now: its request's first bytes
    came, or it waits for its next request (see PeerConnection)."""
    if isinstance(connection, PeerConnection):
        connection.per_byte = False
        connection.last_active = time.monotonic()


# What ConnectionTable.admit answers for a connection that waits for its request;
# and for one whose client has connections waiting in the table already.
PENDING = "pending"
PENDING_BEHIND_OWN = "pending behind its client's own"


class ConnectionTable:
    """The open connections: at most per_address from one client, at most cap
    in all. A newcomer at the cap has another connection closed to make room
    (see make_room)."""

    def __init__(self, cap, per_address):
        self.cap = cap
        self.per_address = per_address
        self.lock = threading.Lock()
        # Told when a connection leaves.
        self.left = threading.Condition(self.lock)
        self.open = set()
        # Closed to make room, their threads not ended yet.
        self.closing = set()
        self.by_client = {}
        # Of these, the connections not being answered (waiting ones).
        self.waiting = {}
        # When each client holding places last took one or had a request come
        # to be answered (see last_sign_of_life).
        self.lately = {}
        # Counts the connections that left or came to be answered, so that
        # newcomers waiting for room try again only when there may be some.
        self.changes = 0

    def admit(self, connection, has_request):
        """Whether the connection may stay: True (it is then in the table
        until leave), False, or PENDING when every place is taken and none
        may go for it yet (has_request() tells whether it has sent bytes,
        None when it has gone): it then waits beside the places for its
        request, or for room (see claim)."""
        with self.lock:
            client = connection.client
            held = self.by_client.get(client, 0)
            if held >= self.per_address:
                return False
            if not self.closing_room_left():
                return False
            if len(self.open) - len(self.closing) >= self.cap and not self.make_room(client, held + 1, False):
                request = has_request()
                if request is None:
                    return False
                if not request and self.waiting.get(client):
                    # Nothing sent yet from a client with connections waiting
                    # already, for which its request would make no room
                    # either until one of those comes to be answered: a
                    # player's second request in flight, whose bytes a busy
                    # machine holds back, or a client that keeps connecting
                    # again. It may wait beside the places only as one of
                    # the clients that showed life last (see wait_behind_own in
                    # serve_forever).
                    return PENDING_BEHIND_OWN
                if not request or not self.make_room(client, held + 1, True):
                    return PENDING
            self.take_place(connection)
            return True

    def claim(self, connection):
        """Whether a pending connection whose request has come may take a
        place now (it is then in the table until leave)."""
        with self.lock:
            client = connection.client
            held = self.by_client.get(client, 0)
            if held >= self.per_address:
                return False
            if len(self.open) - len(self.closing) >= self.cap and not self.make_room(client, held + 1, True):
                return False
            self.take_place(connection)
            return True

    def take_place(self, connection):
        self.open.add(connection)
        self.by_client[connection.client] = self.by_client.get(connection.client, 0) + 1
        self.lately[connection.client] = time.monotonic()
        if not connection.serving:
            self.count_waiting(connection.client, 1)
        connection.table = self

    def count_waiting(self, client, change):
        left = self.waiting.get(client, 0) + change
        if left > 0:
            self.waiting[client] = left
        else:
            self.waiting.pop(client, None)

    def note_serving(self, connection, serving):
        """The connection came to be answered (serving), or waits again."""
        with self.lock:
            if connection.serving == serving:
                return
            connection.serving = serving
            if connection in self.open and connection not in self.closing:
                self.count_waiting(connection.client, -1 if serving else 1)
            if serving:
                # A waiting connection fewer: newcomers waiting for room may find some.
                self.changes += 1
                if connection.client in self.by_client:
                    self.lately[connection.client] = time.monotonic()

    def make_room(self, client, places, with_request):
        """Closes a connection for a newcomer whose client would then hold
        places; False when none may go. Who goes is the fair rule of
        roomrule.gives_way: a connection not being answered (a waiting one)
        first, from a client holding more waiting ones than the newcomer's
        will (from any client holding one, for a request whose client has
        none waiting), so that sockets held idle or requests dripped from any
        number of addresses give way to a player's request and clients that
        keep connecting again do not push each other out in turn. A
        connection being answered stays for every client within an equal
        share of the places (and the few requests a game has in flight at
        once, ANSWERS_KEPT), and goes only from a client holding more than
        that and than the newcomer's would."""
        share = max(ANSWERS_KEPT, self.cap // (len(self.by_client) + (0 if client in self.by_client else 1)))
        closing = self.closing

        def facts(connection):
            if connection in closing:
                return None
            return roomrule.Facts(connection.client, connection.serving, connection.last_active)

        chosen = roomrule.gives_way(self.open, facts, self.waiting, self.by_client,
                                    least=roomrule.least_waiting(self.waiting, client, with_request),
                                    in_use_above=max(share, places))
        if chosen is None:
            return False
        if not chosen.serving:
            self.count_waiting(chosen.client, -1)
        self.closing.add(chosen)
        self.by_client[chosen.client] -= 1
        if not self.by_client[chosen.client]:
            del self.by_client[chosen.client]
            self.lately.pop(chosen.client, None)
        try:
            # Wakes its thread, which closes it and leaves the table.
            chosen.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        return True

    def last_sign_of_life(self, client):
        """When the client last took a place or had a request come to be
        answered, of the connections it holds (minus infinity: it holds none)."""
        return self.lately.get(client, float("-inf"))

    def closing_room_left(self):
        """Whether another connection may open beside those still closing,
        after waiting a while for them to end (under the lock)."""
        deadline = time.monotonic() + CLOSING_WAIT_SECONDS
        while len(self.open) >= self.cap + CLOSING_ROOM:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            self.left.wait(left)
        return True

    def leave(self, connection):
        with self.lock:
            if connection not in self.open:
                return
            self.open.discard(connection)
            self.changes += 1
            self.left.notify_all()
            if connection in self.closing:
                self.closing.discard(connection)
                return
            if not connection.serving:
                self.count_waiting(connection.client, -1)
            self.by_client[connection.client] -= 1
            if not self.by_client[connection.client]:
                del self.by_client[connection.client]
                self.lately.pop(connection.client, None)


def has_request(connection):
    """Whether the client has sent bytes on the connection: True, False while
    it has not, None when it has gone. Looked at without waiting and without
    taking them."""
    try:
        return True if connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) else None
    except BlockingIOError:
        return False
    except OSError:
        return None


WHOLE_REQUEST_PEEK = 64 << 10
CONTENT_LENGTH = re.compile(rb"\r\ncontent-length:[ \t]*([0-9]{1,18})[ \t]*\r\n", re.IGNORECASE)


def has_whole_request(connection):
    """Whether a whole request (its head, and the body its Content-Length
    announces) waits on the connection, looked at without taking it: a player's
    request comes whole at once, a request dripped a byte now and then does
    not."""
    try:
        data = connection.recv(WHOLE_REQUEST_PEEK, socket.MSG_PEEK | socket.MSG_DONTWAIT)
    except OSError:
        return False
    end = data.find(b"\r\n\r\n")
    if end < 0:
        return False
    length = CONTENT_LENGTH.search(data[:end + 2])
    return len(data) >= end + 4 + (int(length.group(1)) if length else 0)


def serve_forever(listener, handle, max_connections=MAX_CONNECTIONS, idle_seconds=IDLE_SECONDS,
                  max_per_address=None):
    """Accepts connections without end, each handled by handle(connection) on a thread of its own.

    Every connection reads and writes with the idle time as its time limit. A
    client's connections above its cap (max_per_address, else the setting of
    --max-connections-per-address) are closed at once; one above the cap of
    open connections has another closed to make room (ConnectionTable.make_room).
    One for which none may go waits beside the places, at most PENDING_ROOM
    of them (the one silent longest is closed for a newer one): for its
    request, when it has sent nothing yet, to make room as a newcomer with a
    request; and then for room, tried again whenever a connection leaves or
    comes to be answered.
    """
    sys.setswitchinterval(SWITCH_SECONDS)
    if max_per_address is None:
        max_per_address = LoopSettings.max_connections_per_address
    table = ConnectionTable(connection_cap(max_connections), max(1, max_per_address))
    # A listener that cannot be watched (one without a descriptor) closes
    # the connections that would wait.
    selector = selectors.DefaultSelector()
    try:
        selector.register(listener, selectors.EVENT_READ)
    except (AttributeError, ValueError, OSError, TypeError):
        selector = None
    # Connections waiting beside the places, oldest first: for their
    # requests (watched by the selector), or with one, for room.
    pending = collections.OrderedDict()
    tried_at = [table.changes]

    def run(connection):
        try:
            handle(connection)
        finally:
            close_quietly(connection)
            table.leave(connection)

    def start(connection):
        try:
            connection.settimeout(idle_seconds)
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=run, args=(connection,), daemon=True).start()
        except (OSError, RuntimeError):
            # The client went already, or no thread could be started.
            close_quietly(connection)
            table.leave(connection)

    # Of the connections waiting beside the places for their requests, those
    # whose clients held connections waiting in the table already.
    behind_own = set()

    def wait_behind_own(connection):
        """A silent newcomer whose client has connections waiting already
        waits beside the places while there is room there, or in place of
        another such whose client showed life least lately, when its own
        client showed life later (see ConnectionTable.last_sign_of_life); else
        it is turned away. A player's connection took its place moments ago,
        while most sockets held idle took theirs long before; so
        a player's second request in flight waits for its bytes, while clients
        that keep connecting again do not push each other out in turn."""
        if len(pending) >= PENDING_ROOM:
            silent = [waiting for waiting in behind_own if pending.get(waiting)]
            if not silent:
                close_quietly(connection)
                return
            stalest = min(silent, key=lambda waiting: table.last_sign_of_life(waiting.client))
            if table.last_sign_of_life(stalest.client) >= table.last_sign_of_life(connection.client):
                close_quietly(connection)
                return
            drop(stalest)
        behind_own.add(connection)
        wait_beside(connection, True)

    def wait_beside(connection, watched):
        if len(pending) >= PENDING_ROOM:
            # The one waiting longest for its request goes first; of those
            # with a request, one still coming (dripped) before one come
            # whole, which a player sends at once; a newcomer whose request
            # is still coming goes itself rather than push out a whole one.
            silent = [waiting for waiting, watching in pending.items() if watching]
            if silent:
                drop(silent[0])
            else:
                coming = [waiting for waiting in pending if not has_whole_request(waiting)]
                if coming:
                    drop(coming[0])
                elif not watched and not has_whole_request(connection):
                    close_quietly(connection)
                    return
                else:
                    drop(next(iter(pending)))
        pending[connection] = watched
        if watched:
            selector.register(connection, selectors.EVENT_READ)

    def drop(connection):
        behind_own.discard(connection)
        if pending.pop(connection):
            selector.unregister(connection)
        close_quietly(connection)

    def accept_one():
        try:
            accepted, address = listener.accept()
        except OSError:
            # Out of descriptors or buffers, or the client left before it was
            # taken: the listener stays, and the next accept may well succeed.
            time.sleep(ACCEPT_PAUSE_SECONDS)
            return
        try:
            connection = PeerConnection(accepted, address[0])
        except OSError:
            close_quietly(accepted)
            return
        state = []

        def request_state():
            state.append(has_request(connection))
            return state[-1]

        admitted = table.admit(connection, request_state)
        if admitted is True:
            start(connection)
        elif admitted is PENDING and selector is not None:
            wait_beside(connection, not state[-1])
        elif admitted is PENDING_BEHIND_OWN and selector is not None:
            wait_behind_own(connection)
        else:
            close_quietly(connection)

    def try_claims(ready):
        """Gives room to the waiting connections whose requests came."""
        for connection in ready:
            if connection not in pending:
                continue
            request = has_request(connection)
            if request is None:
                drop(connection)
            elif request and table.claim(connection):
                behind_own.discard(connection)
                if pending.pop(connection):
                    selector.unregister(connection)
                start(connection)
            elif request and pending[connection]:
                # It waits for room now.
                behind_own.discard(connection)
                selector.unregister(connection)
                pending[connection] = False

    while True:
        if selector is None:
            accept_one()
            continue
        knocking = [connection for connection, watched in pending.items() if not watched]
        events = selector.select(KNOCK_SECONDS if knocking else None)
        ready = [key.fileobj for key, _ in events if key.fileobj is not listener]
        if knocking and table.changes != tried_at[0]:
            tried_at[0] = table.changes
            ready = knocking + ready
        try_claims(ready)
        if any(key.fileobj is listener for key, _ in events):
            accept_one()


def close_quietly(connection):
    try:
        connection.close()
    except OSError:
        pass


MAX_HEAD = 64 << 10
# Bodies above this are refused before they are read, unless a server gives
# its own cap.
MAX_BODY = 2 << 20


class BadRequest(Exception):
    """A request that is answered with an HTTP error status and ends its connection."""

    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status
        self.reason = reason


def content_length(headers):
    """The announced body size; BadRequest unless it is plain decimal digits."""
    text = headers.get("content-length", "")
    if text == "":
        return 0
    if len(text) > 18 or not all("0" <= character <= "9" for character in text):
        raise BadRequest(400, b"Bad Request")
    return int(text)


class RequestClock:
    """The time a request has to arrive whole: the connection's own time limit
    (its idle time), counted from the request's first byte, so that a client
    sending a byte now and then cannot hold the connection for ever. A
    connection without a time limit (a blocking socket) has none."""

    def __init__(self, connection):
        self.connection = connection
        self.limit = connection.gettimeout()
        self.deadline = None
        self.started = False

    def start(self):
        """The request's first bytes came (called again as more come)."""
        if self.started:
            return
        self.started = True
        # Its wait is counted from here (see PeerConnection).
        mark_waiting(self.connection)
        if self.limit is not None:
            self.deadline = time.monotonic() + self.limit

    def receive(self):
        if self.deadline is not None:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise socket.timeout("the request did not arrive in time")
            self.connection.settimeout(min(self.limit, left))
        return self.connection.recv(65536)

    def stop(self):
        if self.deadline is not None:
            self.connection.settimeout(self.limit)


class BodyBudget:
    """The bytes that the bodies being read may announce, in all and per
    client: a body takes its share before any of it is read and gives it back
    once its request is answered (or could not be read). A quarter of the whole
    is kept for clients holding none: a client's first body may go into it when
    it is at most a sixteenth of that quarter, its further ones may not."""

    def __init__(self):
        self.lock = threading.Lock()
        self.taken = 0
        self.by_client = {}

    def take(self, client, length):
        """True when the body fits; it then holds length bytes until give_back."""
        total = LoopSettings.body_bytes_in_flight
        with self.lock:
            held = self.by_client.get(client, 0)
            kept = total // 4
            room = total - kept if held or length > kept // KEPT_BODY_PARTS else total
            if self.taken + length > room or held + length > total // 4:
                return False
            self.taken += length
            self.by_client[client] = held + length
            return True

    def give_back(self, client, length):
        with self.lock:
            self.taken -= length
            left = self.by_client.get(client, 0) - length
            if left > 0:
                self.by_client[client] = left
            else:
                self.by_client.pop(client, None)


BODIES = BodyBudget()


class BodyShare:
    """One request's share of the bodies' budget, given back once."""

    def __init__(self):
        self.client = None
        self.length = 0

    def take(self, connection, length):
        if length <= SMALL_BODY:
            return True
        client = client_of(connection)
        if not BODIES.take(client, length):
            return False
        self.client = client
        self.length = length
        return True

    def give_back(self):
        if self.length:
            BODIES.give_back(self.client, self.length)
            self.length = 0


# The authority of an absolute target: a host name or address (an IPv6 one in
# brackets), then an optional port.
AUTHORITY = re.compile(r"(?:\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._~!$&'()*+,;=%-]+)(?::(?P<port>[0-9]{0,5}))?")


def path_of_target(method, target):
    """The request target as the servers dispatch it: its path with its query.

    A client through a proxy (and the game's kept-open connections) names the
    whole address, "http://host:port/path?query"; the servers answer for any
    host, so the absolute form comes down to its path ("/" when it has none).
    "*" is kept for OPTIONS. Any other form, a fragment or a control character
    is a bad request (HTTP 400).
    """
    if "#" in target or any(character < "!" or character == "\x7f" for character in target):
        raise BadRequest(400, b"Bad Request")
    if target.startswith("/") or (target == "*" and method == "OPTIONS"):
        return target
    scheme, separator, rest = target.partition("://")
    if not separator or scheme.lower() != "http":
        raise BadRequest(400, b"Bad Request")
    end = len(rest)
    for mark in "/?":
        found = rest.find(mark)
        if 0 <= found < end:
            end = found
    authority, path = rest[:end], rest[end:]
    named = AUTHORITY.fullmatch(authority)
    if named is None or int(named.group("port") or 0) > 65535:
        raise BadRequest(400, b"Bad Request")
    return path if path.startswith("/") else "/" + path


def read_request(connection, buffer, max_body=MAX_BODY, share=None):
    """One request from the buffer and the socket: (raw, method, target, version, headers, body), rest.

    None for the request when the client went first; headers are keyed in
    lower case, and the target is its path (see path_of_target). A request line
    that is not a method, a target and an HTTP version, a head above 64 KiB, a
    Content-Length that is not a decimal number or one above max_body (MAX_BODY
    when None) raises BadRequest before any of the body is read, and so does a
    body that does not fit in the bodies' budget (503). A connection with a
    time limit raises socket.timeout when the request is not whole within it.
    The body's share of the budget goes into share, whose owner gives it back
    once the request is answered; without share it is given back on return.
    """
    clock = RequestClock(connection)
    mark_serving(connection, False)
    mark_waiting(connection)
    own = share is None
    if own:
        share = BodyShare()
    try:
        return read_request_in_time(clock, buffer, MAX_BODY if max_body is None else max_body, share)
    except BaseException:
        share.give_back()
        raise
    finally:
        clock.stop()
        if own:
            share.give_back()


def read_request_in_time(clock, buffer, max_body, share):
    # The head grows in place and is searched only where new bytes came; the
    # body's pieces are joined once: a request that comes in many small pieces
    # is read in time linear in its size.
    received = bytearray(buffer)
    if received:
        clock.start()
    searched = 0
    while True:
        end = received.find(b"\r\n\r\n", searched)
        if end >= 0:
            break
        if len(received) > MAX_HEAD:
            raise BadRequest(431, b"Request Header Fields Too Large")
        searched = max(0, len(received) - 3)
        data = clock.receive()
        if not data:
            return None, bytes(received)
        clock.start()
        received += data
    head = bytes(received[:end])
    rest = bytes(received[end + 4:])
    lines = head.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3 or not parts[0] or not parts[2].startswith("HTTP/"):
        raise BadRequest(400, b"Bad Request")
    method, target, version = parts
    target = path_of_target(method, target)
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = content_length(headers)
    if length > max_body:
        raise BadRequest(413, b"Payload Too Large")
    if not share.take(clock.connection, length):
        raise BadRequest(503, b"Service Unavailable")
    pieces = [rest]
    have = len(rest)
    while have < length:
        data = clock.receive()
        if not data:
            share.give_back()
            return None, b""
        pieces.append(data)
        have += len(data)
    rest = b"".join(pieces)
    body, rest = rest[:length], rest[length:]
    # The request is whole: until the next one is read, the connection is
    # being answered and is not closed to make room (within its client's share).
    mark_serving(clock.connection, True)
    raw = head + b"\r\n\r\n" + body
    return (raw, method, target, version, headers, body), rest


def send_answer(connection, status, reason, content_type, body, keep, extra=b""):
    """An HTTP/1.1 answer with a Content-Length; extra header lines (each ending in CRLF) follow the type."""
    head = b"HTTP/1.1 %d %s\r\nContent-Type: %s\r\n" % (status, reason, content_type) + extra
    head += b"Content-Length: %d\r\n" % len(body)
    if not keep:
        head += b"Connection: close\r\n"
    connection.sendall(head + b"\r\n" + body)


def serve_requests(connection, answer, max_body=MAX_BODY):
    """Answers the connection's requests in turn with answer(request, keep), then closes it.

    keep says whether the client keeps the connection (HTTP/1.1 without
    "Connection: close"). The connection ends after an answer when the client
    does not keep it or answer returns False, and when the client goes or the
    connection fails. A request that cannot be read (see read_request) gets its
    HTTP error status, and the connection ends.
    """
    buffer = b""
    try:
        while True:
            share = BodyShare()
            try:
                try:
                    request, buffer = read_request(connection, buffer, max_body, share)
                except BadRequest as error:
                    send_answer(connection, error.status, error.reason, b"text/plain", error.reason + b"\n", False)
                    return
                if request is None:
                    return
                version, headers = request[3], request[4]
                keep = version == "HTTP/1.1" and headers.get("connection", "").lower() != "close"
                if not answer(request, keep) or not keep:
                    return
            finally:
                share.give_back()
    except (ConnectionError, OSError):
        # socket.timeout included: the client was idle past its time.
        return
    finally:
        close_quietly(connection)
