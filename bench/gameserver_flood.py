"""How long an honest player waits on the local game server while many
addresses flood it with password work (Python 3 standard library only).

    python3 bench/gameserver_flood.py [batches|lines|registrations] [options]

batches: 20 addresses (127.0.0.2 on) send batches of 64 logins with long
random passwords; lines: 200 addresses send one login line a request;
registrations: 200 addresses register new accounts. Meanwhile honest players,
each a newcomer from an address of its own (127.1.0.1 on), ask for a new
session and log in: the run prints each wait and their medians in milliseconds, and for registrations how
many accounts were made and refused. The flood runs in a process of its own,
so that its threads never hold up the honest client's measurement. All
traffic stays on the loopback net.
"""

import argparse
import json
import multiprocessing
import os
import random
import socket
import statistics
import string
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))

import textcipher  # noqa: E402
from gameserver.digests import digest, read_steps  # noqa: E402

STEPS = read_steps(os.path.join(ROOT, "core", "codecs", "SharedConstants.h"))
KEY = textcipher.shared_key()
SEED = {"accounts": [{"nick": "skier", "password": "secret"}]}


def sent_form(plain):
    """A password as a request line carries it ("=" escaped)."""
    return textcipher.encrypt_text(KEY, plain).replace("=", "\\61")


def batch_body(lines):
    return ("".join(line + "\n" for line in lines) + digest("".join(lines).encode("utf-8"), STEPS)).encode("utf-8")


def post(port, body, source="127.0.0.1", timeout=60.0):
    """The answer body's lines, None when the server gave none."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as connection:
        connection.settimeout(timeout)
        connection.bind((source, 0))
        connection.connect(("127.0.0.1", port))
        connection.sendall(b"POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                           b"Content-Length: %d\r\n\r\n" % len(body) + body)
        answer = b""
        while True:
            data = connection.recv(65536)
            if not data:
                break
            answer += data
    head, _, text = answer.partition(b"\r\n\r\n")
    return text.decode("utf-8", "replace").splitlines() if head else None


def login_line(session, nick, form):
    return "command=authorize&nickname=%s&password=%s&sessionid=%s" % (nick, form, session)


def new_session(port, source):
    lines = post(port, batch_body([login_line("0", "skier", sent_form("secret"))]), source)
    if not lines or not lines[0].startswith("authorize;2;"):
        return None
    return lines[0][len("authorize;2;"):]


def random_text(length):
    return "".join(random.choice(string.ascii_letters + string.digits) for _ in range(length))


def random_form():
    """Long and random: base64 that decodes to whole blocks, no password the game sent."""
    return textcipher.base64.b64encode(os.urandom(184)).decode("ascii").replace("=", "\\61")


def flood_address(port, source, kind, until, counts, lock):
    session = new_session(port, source) if kind != "registrations" else None
    made = refused = 0
    while time.monotonic() < until:
        if kind == "batches":
            lines = [login_line(session, "skier", random_form()) for _ in range(64)]
        elif kind == "lines":
            lines = [login_line(session, "skier", random_form())]
        else:
            lines = ["command=register&nick=%s&pass=%s" % ("r" + random_text(12), sent_form(random_text(12)))]
        try:
            answer = post(port, batch_body(lines), source, timeout=max(1.0, until - time.monotonic()))
        except OSError:
            continue
        if kind == "registrations" and answer:
            if answer[0] == "register;0":
                made += 1
            else:
                refused += 1
    with lock:
        counts[0] += made
        counts[1] += refused


def flood(port, kind, addresses, connections, seconds, ready, result):
    until = time.monotonic() + seconds
    counts = [0, 0]
    lock = threading.Lock()
    threads = [threading.Thread(target=flood_address, args=(port, "127.0.0.%d" % (2 + a), kind, until, counts, lock))
               for a in range(addresses) for _ in range(connections)]
    for thread in threads:
        thread.start()
    ready.set()
    for thread in threads:
        thread.join()
    result.put(counts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=["batches", "lines", "registrations"])
    parser.add_argument("--addresses", type=int, help="flooding addresses (20 for batches, else 200)")
    parser.add_argument("--connections", type=int, help="connections each address floods on (4 for batches, else 1)")
    parser.add_argument("--seconds", type=float, default=20.0, help="how long the flood lasts (20)")
    parser.add_argument("--tries", type=int, default=8, help="the honest client's session and login pairs (8)")
    parser.add_argument("--pause", type=float, default=1.0, help="seconds between the honest players (1)")
    parser.add_argument("--server-option", action="append", default=[], help="an option for the server")
    arguments = parser.parse_args()
    addresses = arguments.addresses or (20 if arguments.kind == "batches" else 200)
    connections = arguments.connections or (4 if arguments.kind == "batches" else 1)

    folder = tempfile.mkdtemp(prefix="ro3-flood-")
    with open(os.path.join(folder, "seed.json"), "w", encoding="utf-8") as seed:
        json.dump(SEED, seed)
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "tools", "gameserver.py"), "--exit-with-stdin",
                               "--database", os.path.join(folder, "game.sqlite"), "--seed",
                               os.path.join(folder, "seed.json")] + arguments.server_option,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = int(server.stdout.readline())
    context = multiprocessing.get_context("fork")
    ready = context.Event()
    result = context.Queue()
    flooder = context.Process(target=flood, args=(port, arguments.kind, addresses, connections,
                                                   arguments.seconds, ready, result))
    flooder.start()
    ready.wait()
    flood_end = time.monotonic() + arguments.seconds
    time.sleep(1.0)
    sessions, logins = [], []
    for attempt in range(arguments.tries):
        player = "127.1.0.%d" % (1 + attempt)
        start = time.monotonic()
        session = lines = None
        try:
            session = new_session(port, player)
            middle = time.monotonic()
            lines = post(port, batch_body([login_line(session, "skier", sent_form("secret"))]), player) \
                if session else None
        except OSError:
            middle = time.monotonic()
        end = time.monotonic()
        ok = bool(lines) and lines[0].startswith("authorize;0;")
        # A pair that ended after the flood is shown but not counted.
        during = end < flood_end
        if during:
            sessions.append(1000 * (middle - start))
            logins.append(1000 * (end - middle))
        print("session %6.0f ms  login %6.0f ms  %s%s" % (1000 * (middle - start), 1000 * (end - middle),
                                                         "ok" if ok else "FAILED: %r" % lines,
                                                         "" if during else " (after the flood)"), flush=True)
        if not during:
            break
        time.sleep(arguments.pause)
    made, refused = result.get()
    flooder.join()
    server.stdin.close()
    server.wait()
    if sessions:
        print("%s from %d addresses: %d pairs in the flood, session median %.0f ms (max %.0f), login median %.0f ms "
              "(max %.0f)" % (arguments.kind, addresses, len(sessions), statistics.median(sessions), max(sessions),
                              statistics.median(logins), max(logins)))
    if arguments.kind == "registrations":
        print("registrations made %d, refused %d in %.0f s" % (made, refused, arguments.seconds))


if __name__ == "__main__":
    main()
