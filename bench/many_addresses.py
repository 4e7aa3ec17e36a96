"""How long an honest player waits on the local servers while hundreds of
addresses hold their places (Python 3 standard library only).

    python3 bench/many_addresses.py [idle|drip|stall|mux] [options]

idle: 260 addresses (127.0.1.1 on) each hold one idle socket, on the game
server and on the update server; drip: 200 addresses hold two connections
each, dripping a request body a byte every 50 ms, while the player keeps two
requests in flight; stall: 16 addresses each stall one 2 MiB body, and the
player also posts a 128 KiB body; mux: 64 addresses each hold one link of the
multiplexer peer, and the player opens its own and logs in over it. The
holders connect again as soon as they are closed, from a process of their own.
Meanwhile the player, from 127.0.0.1, asks for a new session and logs in (a
plain request on the update server): the run prints each wait, the medians and
the longest in milliseconds, the failures, and the machine's load.
"""

import argparse
import json
import multiprocessing
import os
import selectors
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))

import muxserver  # noqa: E402
import textcipher  # noqa: E402
from gameserver.digests import digest, read_steps  # noqa: E402

STEPS = read_steps(os.path.join(ROOT, "core", "codecs", "SharedConstants.h"))
KEY = textcipher.shared_key()
SEED = {"accounts": [{"nick": "skier", "password": "secret"}]}
HEAD = b"POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\n"


def addresses(count):
    return ["127.0.%d.%d" % (1 + i // 250, 1 + i % 250) for i in range(count)]


def batch_body(lines):
    return ("".join(line + "\n" for line in lines) + digest("".join(lines).encode("utf-8"), STEPS)).encode("utf-8")


def exchange(port, request, source="127.0.0.1", timeout=20.0):
    """The whole answer to the request (the server closes after it)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as connection:
        connection.settimeout(timeout)
        connection.bind((source, 0))
        connection.connect(("127.0.0.1", port))
        connection.sendall(request)
        answer = b""
        while True:
            data = connection.recv(65536)
            if not data:
                return answer
            answer += data


def post(port, body, path=b"/qv11/server"):
    request = (b"POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: %d\r\n\r\n"
               % (path, len(body)) + body)
    head, _, text = exchange(port, request).partition(b"\r\n\r\n")
    return text if head.startswith(b"HTTP/1.") else None


def first_line(port, lines):
    text = post(port, batch_body(lines))
    return text.decode("utf-8", "replace").split("\n")[0] if text is not None else None


def login_line(session, password="secret"):
    form = textcipher.encrypt_text(KEY, password).replace("=", "\\61")
    return "command=authorize&nickname=skier&password=%s&sessionid=%s" % (form, session)


def timed(step):
    start = time.monotonic()
    try:
        failure = step()
    except OSError as error:
        failure = "no answer: %s" % error
    return failure, 1000 * (time.monotonic() - start)


def game_player(port, padding=0):
    """The waits of a new session and a login (and a body of the padding's size)."""
    found = {}

    def session():
        line = first_line(port, [login_line("0")])
        if not line or not line.startswith("authorize;2;"):
            return "no session: %r" % line
        found["session"] = line.split(";")[2]
        return None

    def login():
        line = first_line(port, [login_line(found["session"])])
        return None if line and line.startswith("authorize;0;") else "login refused: %r" % line

    def body():
        line = first_line(port, ["command=authorize&sessionid=0&padding=" + "x" * padding])
        return None if line and line.startswith("authorize;") else "body refused: %r" % line

    waits = [("session", timed(session))]
    if waits[0][1][0] is None:
        waits.append(("login", timed(login)))
    if padding:
        waits.append(("body", timed(body)))
    return waits


def plain_player(port):
    def plain():
        answer = exchange(port, b"GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        return None if answer.startswith(b"HTTP/1.") else "no answer: %r" % answer[:40]
    return [("plain", timed(plain))]


def mux_player(port):
    found = {}

    def open_link():
        text = post(port, b"open&1&5", b"/mux")
        if not text or not text.startswith(b"open"):
            return "open refused: %r" % text
        found["link"] = text[4:].strip().decode()
        return None

    def login():
        payload = b"*" + muxserver.sixbit_encode(b"command=login&nick=skier&password=secret").encode()
        text = post(port, b"sr&%s&0&0&1&1&%s" % (found["link"].encode(), payload), b"/mux")
        return None if text is not None and b"welcome skier" in text else "login refused: %r" % text[:40]

    waits = [("open", timed(open_link))]
    if waits[0][1][0] is None:
        waits.append(("login", timed(login)))
        # A game closes its link as it quits: the next try is another game.
        post(port, b"close&" + found["link"].encode(), b"/mux")
    return waits


def hold(port, sources, per_source, opening, drip, ready, stop):
    """Connections from each source that send the opening, then a byte every
    50 ms when dripping (else nothing), and connect again once closed."""
    selector = selectors.DefaultSelector()
    slots = [source for source in sources for _ in range(per_source)]
    live = {}

    def connect(source):
        connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        connection.setblocking(False)
        try:
            connection.bind((source, 0))
            connection.connect_ex(("127.0.0.1", port))
        except OSError:
            connection.close()
            return
        live[connection] = [source, 0]
        selector.register(connection, selectors.EVENT_READ)

    for source in slots:
        connect(source)
    ready.set()
    while not stop.is_set():
        for key, _ in selector.select(0.05):
            connection = key.fileobj
            try:
                data = connection.recv(4096)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                source = live.pop(connection)[0]
                selector.unregister(connection)
                connection.close()
                connect(source)
        for connection, state in list(live.items()):
            if state[1] < len(opening) or drip:
                piece = opening[state[1]:] if state[1] < len(opening) else b"x"
                try:
                    state[1] += connection.send(piece)
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    pass
        time.sleep(0.05)


def stall_bodies(port, sources, ready, stop):
    held = []
    for source in sources:
        connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        connection.bind((source, 0))
        connection.connect(("127.0.0.1", port))
        length = 2 << 20
        try:
            connection.sendall(HEAD + b"Content-Length: %d\r\n\r\n" % length + b"x" * (length - 1))
        except OSError:
            # Refused (HTTP 503) before it was read: the body did not fit.
            pass
        held.append(connection)
    ready.set()
    stop.wait()


def start_server(kind, folder):
    if kind == "update":
        command = [os.path.join(ROOT, "tools", "updateserver.py"), "--root", folder]
    elif kind == "mux":
        command = [os.path.join(ROOT, "tools", "muxserver.py")]
    else:
        with open(os.path.join(folder, "seed.json"), "w", encoding="utf-8") as seed:
            json.dump(SEED, seed)
        command = [os.path.join(ROOT, "tools", "gameserver.py"), "--database", os.path.join(folder, "game.sqlite"),
                   "--seed", os.path.join(folder, "seed.json")]
    server = subprocess.Popen(["/usr/bin/python3"] + command + ["--exit-with-stdin"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    return server, int(server.stdout.readline())


def run(name, server_kind, attack, player, tries, in_flight):
    folder = tempfile.mkdtemp(prefix="ro3-many-")
    server, port = start_server(server_kind, folder)
    context = multiprocessing.get_context("fork")
    ready, stop = context.Event(), context.Event()
    holder = context.Process(target=attack, args=(port, ready, stop))
    holder.start()
    if not ready.wait(120):
        print("%s: the holders never started (exit code %s)" % (name, holder.exitcode), flush=True)
        holder.kill()
        server.stdin.close()
        server.wait()
        return
    # Time for the holders to take every place.
    time.sleep(2.0)
    waits = {}
    failures = []
    load = os.getloadavg()[0]
    for _ in range(tries):
        results = [None] * in_flight
        threads = [threading.Thread(target=lambda at=at: results.__setitem__(at, player(port)))
                   for at in range(in_flight)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for result in results:
            for step, (failure, milliseconds) in result:
                waits.setdefault(step, []).append(milliseconds)
                if failure:
                    failures.append("%s: %s" % (step, failure))
    stop.set()
    holder.join()
    server.stdin.close()
    server.wait()
    load = max(load, os.getloadavg()[0])
    figures = ", ".join("%s median %.0f ms, longest %.0f ms" % (step, statistics.median(values), max(values))
                        for step, values in waits.items())
    print("%s: %s; %d of %d failed; load %.1f" % (name, figures, len(failures), sum(map(len, waits.values())), load),
          flush=True)
    for failure in failures[:5]:
        print("    " + failure)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scenario", nargs="?", choices=["idle", "drip", "stall", "mux", "all"], default="all")
    parser.add_argument("--tries", type=int, default=10, help="the player's sessions and logins (10)")
    arguments = parser.parse_args()
    chosen = ["idle", "drip", "stall", "mux"] if arguments.scenario == "all" else [arguments.scenario]
    idle = lambda port, ready, stop: hold(port, addresses(260), 1, b"", False, ready, stop)  # noqa: E731
    if "idle" in chosen:
        run("game server, 260 addresses holding an idle socket each", "game", idle, game_player, arguments.tries, 1)
        run("update server, 260 addresses holding an idle socket each", "update", idle, plain_player,
            arguments.tries, 1)
    if "drip" in chosen:
        drip = lambda port, ready, stop: hold(port, addresses(200), 2,  # noqa: E731
                                              HEAD + b"Content-Length: 60000\r\n\r\n", True, ready, stop)
        run("game server, 200 addresses dripping two bodies each, two requests in flight", "game", drip,
            game_player, arguments.tries, 2)
        idle_pairs = lambda port, ready, stop: hold(port, addresses(200), 2, b"", False, ready, stop)  # noqa: E731
        run("game server, 200 addresses holding two idle sockets each, two requests in flight", "game", idle_pairs,
            game_player, arguments.tries, 2)
    if "stall" in chosen:
        stall = lambda port, ready, stop: stall_bodies(port, addresses(16), ready, stop)  # noqa: E731
        run("game server, 16 addresses stalling a 2 MiB body each, with a 128 KiB body", "game", stall,
            lambda port: game_player(port, 128 << 10), arguments.tries, 1)
    if "mux" in chosen:
        links = lambda port, ready, stop: hold_links(port, addresses(64), ready, stop)  # noqa: E731
        run("multiplexer peer, 64 addresses holding a link each", "mux", links, mux_player, arguments.tries, 1)


def hold_links(port, sources, ready, stop):
    """Each source opens one link and leaves it idle; it opens another once told it is closed."""
    links = {}
    for source in sources:
        text = b""
        try:
            request = b"POST /mux HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 8\r\n\r\nopen&1&5"
            text = exchange(port, request, source).partition(b"\r\n\r\n")[2]
        except OSError:
            pass
        links[source] = text
    ready.set()
    stop.wait()


if __name__ == "__main__":
    main()
