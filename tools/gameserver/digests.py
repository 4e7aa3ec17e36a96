"""The two hashes the game's requests carry, worked out as the game does.

Each request body ends in a digest of its command lines (MD5's structure with
the game's own step constants), and an achievement send carries a check value
started from its credit. Both read their constants out of the shared constants
header, so that the server follows the game when they change. A big body's
digest is pure Python and slow: it is worked out in processes of its own, so
one client's megabyte never holds up the others' requests.
"""

import concurrent.futures
import multiprocessing
import os
import re
import struct
import threading
import time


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


def read_check_constants(path):
    with open(path, encoding="utf-8") as header:
        text = header.read()
    names = ["kCheckHashMultiplier", "kCheckHashSeedMultiplier", "kCheckHashSeedAddend", "kCheckHashDrawnCells",
             "kCheckHashAliveThreshold", "kCheckHashInnerCells", "kCheckHashFoldMultiplier",
             "kCheckHashGenerations", "kCheckHashPasses"]
    values = {}
    for name in names:
        match = re.search(name + r"\s*=\s*(0x[0-9a-fA-F]+|\d+)", text)
        if not match:
            raise SystemExit("gameserver: no %s in %s" % (name, path))
        values[name] = int(match.group(1), 0)
    return values


def check_hash(start, data, k):
    """The achievement check value (core/codecs/MessageCheckHash.h)."""
    h = start & 0xFFFFFFFF
    for byte in data:
        signed = byte - 256 if byte > 127 else byte
        h = (h * k["kCheckHashMultiplier"] + signed) & 0xFFFFFFFF
    mask48 = (1 << 48) - 1
    state = (h * k["kCheckHashSeedMultiplier"] + k["kCheckHashSeedAddend"]) & mask48
    mask64 = (1 << 64) - 1

    def draw():
        nonlocal state
        board = 0
        for bit in range(64):
            if k["kCheckHashDrawnCells"] >> bit & 1:
                state = (state * 0x5DEECE66D + 0xB) & mask48
                if (state >> 32) < k["kCheckHashAliveThreshold"]:
                    board |= 1 << bit
        return board

    def evolve(board):
        out = 0
        for bit in range(64):
            if not k["kCheckHashInnerCells"] >> bit & 1:
                continue
            row, column = divmod(bit, 8)
            count = 0
            for dr in (-1, 0, 1):
                for dc in (-1, 0, 1):
                    if dr == 0 and dc == 0:
                        continue
                    r, c = row + dr, column + dc
                    if 0 <= r < 8 and 0 <= c < 8 and board >> (8 * r + c) & 1:
                        count += 1
            if count == 3 or (count == 2 and board >> bit & 1):
                out |= 1 << bit
        return out

    acc = 0
    for _ in range(k["kCheckHashPasses"]):
        board = draw()
        acc = ((acc * k["kCheckHashFoldMultiplier"]) ^ board) & mask64
        for _ in range(k["kCheckHashGenerations"]):
            board = evolve(board)
            acc = ((acc * k["kCheckHashFoldMultiplier"]) ^ board) & mask64
        if board:
            break
    return ((acc >> 32) ^ acc) & 0xFFFFFFFF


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


def end_with_parent(parent):
    """In a digest process: ends it once the server that started it has gone
    (ended by a signal or by its standard input, it has no time to stop its
    processes)."""

    def watch():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


PROCESSES = 2


class DigestWorkers:
    """Works out the digests of big bodies in processes of their own: a digest
    is pure Python, and a thread computing one for a megabyte would hold the
    interpreter from every other client's request for seconds. Small bodies
    (the game's usual batches) are worked out at once. Other pure-Python work
    (passwords read by the Python cipher) runs in processes the same way (run)."""

    SMALL = 16 << 10

    def __init__(self, steps, processes=PROCESSES):
        self.steps = steps
        self.processes = processes
        self.lock = threading.Lock()
        self.pool = None

    def digest(self, data):
        if len(data) <= self.SMALL:
            return digest(data, self.steps)
        return self.run(digest, data, self.steps)

    def run(self, function, *arguments):
        """function(*arguments) in a worker process (a module-level function),
        here when no process can take it."""
        with self.lock:
            if self.pool is None:
                # Started afresh, not forked: a fork would copy the listener,
                # the connections and the locks other threads hold.
                self.pool = concurrent.futures.ProcessPoolExecutor(
                    self.processes, mp_context=multiprocessing.get_context("spawn"), initializer=end_with_parent,
                    initargs=(os.getpid(),))
            pool = self.pool
        try:
            return pool.submit(function, *arguments).result()
        except (concurrent.futures.process.BrokenProcessPool, OSError, RuntimeError):
            # No process could take it (none could be started, or one died):
            # the work is still owed, here.
            return function(*arguments)
