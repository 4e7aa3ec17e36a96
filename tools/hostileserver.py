#!/usr/bin/env python3
"""A hostile HTTP server for the network tests (Python 3 standard library only).

It listens on loopback, prints its port on its first line of output, reads each
request (head and body) and answers it in the way --mode names, until the
client closes the connection:

  extensions  a chunked answer of one-byte chunks whose size lines carry
              extensions of --extension-length bytes, without end
  trailers    a chunked answer: one chunk, the last chunk, then trailer lines
              of --extension-length bytes without end
  drip        a 200 answer announcing --count bytes, then one byte of --fill
              every --interval seconds
  body        a 200 answer with Content-Length whose body is --prefix, --count
              copies of --fill and --suffix ("ping;0", 16 MiB of ";", a line
              feed: a decoded blow-up)

Escapes in --prefix, --fill and --suffix (\\n, \\r, \\\\) are read as in Python
text. Each connection's count of answer bytes written is appended to the --log
file as "sent <n>" when it ends.
"""

import argparse
import threading
import time

import peerserver


def read_request(connection):
    """Reads one request (the shared loop's reader, with its caps); False when
    the client went first or sent one that cannot be read."""
    try:
        request, _ = peerserver.read_request(connection, b"")
    except peerserver.BadRequest:
        return False
    return request is not None


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


class Answer:
    def __init__(self, arguments):
        self.arguments = arguments
        self.sent = 0

    def send(self, connection, data):
        connection.sendall(data)
        self.sent += len(data)

    def run(self, connection):
        a = self.arguments
        fill = unescape(a.fill)
        if a.mode == "extensions":
            self.send(connection, b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            line = b"1;" + b"x" * a.extension_length + b"\r\nA\r\n"
            block = line * max(1, 65536 // len(line))
            while True:
                self.send(connection, block)
        elif a.mode == "trailers":
            self.send(connection, b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nA\r\n0\r\n")
            line = b"X-Trailer: " + b"a" * a.extension_length + b"\r\n"
            block = line * max(1, 65536 // len(line))
            while True:
                self.send(connection, block)
        elif a.mode == "drip":
            self.send(connection, b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % a.count)
            for _ in range(a.count):
                self.send(connection, fill[:1])
                time.sleep(a.interval)
        elif a.mode == "body":
            prefix = unescape(a.prefix)
            suffix = unescape(a.suffix)
            length = len(prefix) + len(fill) * a.count + len(suffix)
            self.send(connection, b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % length + prefix)
            left = a.count
            while left > 0:
                step = min(left, max(1, 65536 // max(1, len(fill))))
                self.send(connection, fill * step)
                left -= step
            self.send(connection, suffix)


def serve(arguments, connection, log_lock):
    answer = Answer(arguments)
    try:
        if read_request(connection):
            answer.run(connection)
    except (ConnectionError, OSError):
        pass
    finally:
        try:
            connection.close()
        except OSError:
            pass
        if arguments.log:
            with log_lock, open(arguments.log, "a", encoding="ascii") as log:
                log.write("sent %d\n" % answer.sent)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mode", required=True, choices=["extensions", "trailers", "drip", "body"])
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: a free one)")
    parser.add_argument("--extension-length", type=int, default=900)
    parser.add_argument("--interval", type=float, default=1.0)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--prefix", default="")
    parser.add_argument("--fill", default="a")
    parser.add_argument("--suffix", default="")
    parser.add_argument("--log", help="file each connection's count of bytes sent is appended to")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input ends (the starting program has gone)")
    arguments = parser.parse_args()
    if arguments.exit_with_stdin:
        peerserver.exit_when_stdin_ends()

    listener = peerserver.listen_on_loopback(arguments.port, 16)
    print(listener.getsockname()[1], flush=True)
    log_lock = threading.Lock()
    peerserver.serve_forever(listener, lambda connection: serve(arguments, connection, log_lock))


if __name__ == "__main__":
    main()
