"""What the local peers in this folder share (Python 3 standard library only):
ending with their starter, listening on loopback, a thread per connection, and
reading one HTTP request with its body.

Players run these peers at home, so the loop holds to what a real server does:
a connection that sends nothing for its idle time, or does not finish a request
within that time, is closed; at most a set number of connections are open at
once (fewer when the process may open fewer files), further ones are closed as
they come; a failing accept (out of descriptors, a client that left) never ends
the server; and a body above its cap is refused before it is read.

The peers are started as scripts from this folder, so each imports this module
from beside itself.
"""

import os
import resource
import socket
import sys
import threading
import time


def exit_when_stdin_ends():
    """Ends the process when standard input ends (the starting program has gone)."""
    def watch_stdin():
        while sys.stdin.buffer.read(4096):
            pass
        os._exit(0)
    threading.Thread(target=watch_stdin, daemon=True).start()


def listen_on_loopback(port, backlog):
    """A listening socket on 127.0.0.1 (port 0: a free one)."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(backlog)
    return listener


# Longer than the multiplexer link's keep-alive (a minute), so that a quiet
# but living link is never cut.
IDLE_SECONDS = 120.0
MAX_CONNECTIONS = 256
# Descriptors the process keeps for itself beside its connections: its
# standard streams, the listener, a database and its journal, the log file.
RESERVED_FILES = 48
# After a failed accept, the loop waits this long before the next one, so that
# a lack of descriptors does not spin it.
ACCEPT_PAUSE_SECONDS = 0.05
# How long one thread may compute before another that waits gets its turn
# (Python's default is 5 ms): a thread busy with one client's long work (a big
# body's digest) then delays each step of another client's request by at most
# this, not by the default, and a request takes many such steps.
SWITCH_SECONDS = 0.0005


def add_limit_arguments(parser):
    """The loop's limits as command-line settings (--idle-seconds, --max-connections)."""
    parser.add_argument("--idle-seconds", type=float, default=IDLE_SECONDS,
                        help="a connection that sends nothing for this long, or does not finish a request "
                        "within it, is closed (%(default)s)")
    parser.add_argument("--max-connections", type=int, default=MAX_CONNECTIONS,
                        help="connections open at once; further ones are closed as they come (%(default)s, "
                        "fewer when the open-file limit is lower)")


def connection_cap(wanted):
    """The connections the process may hold at once: wanted, lowered so that
    the open-file limit always leaves room for the process's own files."""
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft == resource.RLIM_INFINITY:
        return max(1, wanted)
    return max(1, min(wanted, soft - RESERVED_FILES))


def serve_forever(listener, handle, max_connections=MAX_CONNECTIONS, idle_seconds=IDLE_SECONDS):
    """Accepts connections without end, each handled by handle(connection) on a thread of its own.

    Every connection reads and writes with the idle time as its time limit; one
    above the cap of open connections is closed at once.
    """
    sys.setswitchinterval(SWITCH_SECONDS)
    slots = threading.BoundedSemaphore(connection_cap(max_connections))

    def run(connection):
        try:
            handle(connection)
        finally:
            close_quietly(connection)
            slots.release()

    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            # Out of descriptors or buffers, or the client left before it was
            # taken: the listener stays, and the next accept may well succeed.
            time.sleep(ACCEPT_PAUSE_SECONDS)
            continue
        if not slots.acquire(blocking=False):
            close_quietly(connection)
            continue
        try:
            connection.settimeout(idle_seconds)
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=run, args=(connection,), daemon=True).start()
        except (OSError, RuntimeError):
            # The client went already, or no thread could be started.
            close_quietly(connection)
            slots.release()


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

    def start(self):
        if self.limit is not None and self.deadline is None:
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


def read_request(connection, buffer, max_body=MAX_BODY):
    """One request from the buffer and the socket: (raw, method, target, version, headers, body), rest.

    None for the request when the client went first or the request line is not
    three words; headers are keyed in lower case. A head above 64 KiB, a
    Content-Length that is not a decimal number or one above max_body (MAX_BODY
    when None) raises BadRequest before any of the body is read. A connection
    with a time limit raises socket.timeout when the request is not whole
    within it.
    """
    clock = RequestClock(connection)
    try:
        return read_request_in_time(clock, buffer, MAX_BODY if max_body is None else max_body)
    finally:
        clock.stop()


def read_request_in_time(clock, buffer, max_body):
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
    if len(parts) != 3:
        return None, b""
    method, target, version = parts
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = content_length(headers)
    if length > max_body:
        raise BadRequest(413, b"Payload Too Large")
    pieces = [rest]
    have = len(rest)
    while have < length:
        data = clock.receive()
        if not data:
            return None, b""
        pieces.append(data)
        have += len(data)
    rest = b"".join(pieces)
    body, rest = rest[:length], rest[length:]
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
            try:
                request, buffer = read_request(connection, buffer, max_body)
            except BadRequest as error:
                send_answer(connection, error.status, error.reason, b"text/plain", error.reason + b"\n", False)
                return
            if request is None:
                return
            version, headers = request[3], request[4]
            keep = version == "HTTP/1.1" and headers.get("connection", "").lower() != "close"
            if not answer(request, keep) or not keep:
                return
    except (ConnectionError, OSError):
        # socket.timeout included: the client was idle past its time.
        return
    finally:
        close_quietly(connection)
