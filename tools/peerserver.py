"""What the local peers in this folder share (Python 3 standard library only):
ending with their starter, listening on loopback, a thread per connection, and
reading one HTTP request with its body.

The peers are started as scripts from this folder, so each imports this module
from beside itself.
"""

import os
import socket
import sys
import threading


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


def serve_forever(listener, handle):
    """Accepts connections without end, each handled by handle(connection) on a thread of its own."""
    while True:
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=handle, args=(connection,), daemon=True).start()


MAX_HEAD = 64 << 10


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


def read_request(connection, buffer, max_body=None):
    """One request from the buffer and the socket: (raw, method, target, version, headers, body), rest.

    None for the request when the client went first or the request line is not
    three words; headers are keyed in lower case. A head above 64 KiB, a
    Content-Length that is not a decimal number or one above max_body (when
    given) raises BadRequest before any of the body is read.
    """
    while b"\r\n\r\n" not in buffer:
        if len(buffer) > MAX_HEAD:
            raise BadRequest(431, b"Request Header Fields Too Large")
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
    length = content_length(headers)
    if max_body is not None and length > max_body:
        raise BadRequest(413, b"Payload Too Large")
    while len(rest) < length:
        data = connection.recv(65536)
        if not data:
            return None, b""
        rest += data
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


def serve_requests(connection, answer, max_body=None):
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
        return
    finally:
        try:
            connection.close()
        except OSError:
            pass
