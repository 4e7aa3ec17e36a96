"""How much one request and one client may ask of the server.

Players run the server at home: a body, a batch or a race text is capped, the
sessions handed out without a login are few and short-lived, a player keeps
only his newest sessions, new accounts are bounded in all, and the slow work
(a big body's digest, a sent password read and hashed) is counted per client
and shared out fairly: a few places run it, one piece per client at a time, a
free place going to the waiting client that used the fewest of them lately,
so that many addresses flooding the server leave an honest player's request
quick.
"""

import collections
import contextlib
import heapq
import itertools
import math
import threading
import time


MAX_BODY = 1 << 20
# Bodies above twice the body limit are refused before they are read; between
# the two they are read so that every command line gets its error 7.
MAX_RACE_TEXT = 256 << 10

# Command lines one batch may hold; the game sends a handful.
MAX_BATCH_LINES = 64
# What one client (one address) may do in a minute: new accounts and password
# changes, and logins that check a password.
REGISTRATIONS_PER_MINUTE = 20
LOGINS_PER_MINUTE = 600
# New accounts all clients together may make in a minute: a home server sees
# a few new players a day, while many addresses registering at once would
# fill the file without end.
ALL_REGISTRATIONS_PER_MINUTE = 60
# Clients a table of theirs holds before the quiet ones are swept out.
TABLE_SWEEP = 4096
# Pieces of slow work running at once (a password hash runs in C without the
# interpreter lock, so each place may take a processor), and the pieces one
# client may have waiting for a place: its further ones are refused (error
# 10) at once rather than held.
SLOW_WORK_PLACES = 2
SLOW_WORK_BACKLOG = 16
# The steps of a request in Python (reading its lines, running its commands)
# share the interpreter: at most this many at once, one per client, so that
# an honest player's request comes next rather than after every flooding
# address's. The connection cap per address bounds what one client has waiting.
REQUEST_PLACES = 2
REQUEST_BACKLOG = 256
# How fast a client's use of the places is forgotten: halved every so many
# seconds, so a player who logged in a while ago comes first again.
USE_HALF_LIFE_SECONDS = 10.0
# Big bodies' digests take turns in as many places as there are processes
# working them out (DigestWorkers), each counted by its size in these units;
# a request's steps count a unit a line and a unit for each of these too.
DIGEST_PLACES = 2
DIGEST_COST_BYTES = 4 << 10
# Sessions handed out and not logged into: the game logs in at once, so an
# unused one is forgotten after ten minutes, and a client (or all clients
# together) holding more than these gives up its oldest for a new one.
UNUSED_SESSION_SECONDS = 600
UNUSED_SESSIONS_PER_CLIENT = 16
MAX_UNUSED_SESSIONS = 1024
# Each start of the game logs in on a session of its own: a player keeps his
# newest sessions, the older ones (games long closed) are forgotten.
SESSIONS_PER_PLAYER = 16


class MinuteLimits:
    """How often each client did a kind of slow work in the last minute, and
    how often all clients together did the kinds bounded in all."""

    def __init__(self, limits, totals=None):
        self.limits = limits
        self.totals = totals or {}
        self.lock = threading.Lock()
        self.times = {}
        self.total_times = {kind: collections.deque() for kind in self.totals}
        # The table is swept when it grows past this, which then doubles
        # what is left, so that many clients at once never sweep it each time.
        self.sweep_at = TABLE_SWEEP

    def allow(self, client, kind, total=None):
        """True (and counted) while the client stays under its limit of the
        kind and all clients together under the total named (if any)."""
        now = time.monotonic()
        with self.lock:
            if len(self.times) > self.sweep_at:
                # Forget the clients quiet for a minute, so the table stays small.
                self.times = {key: stamps for key, stamps in self.times.items() if stamps and stamps[-1] > now - 60}
                self.sweep_at = max(TABLE_SWEEP, 2 * len(self.times))
            stamps = self.times.setdefault((client, kind), collections.deque())
            in_all = self.total_times.get(total)
            for kept in (stamps, in_all if in_all is not None else ()):
                while kept and kept[0] <= now - 60:
                    kept.popleft()
            if len(stamps) >= self.limits[kind] or (in_all is not None and len(in_all) >= self.totals[total]):
                return False
            stamps.append(now)
            if in_all is not None:
                in_all.append(now)
            return True


class TooMuchWaiting(Exception):
    """The client has its most pieces of slow work waiting already."""


class WaitingPiece:
    """A piece of work waiting for a place."""

    def __init__(self, arrival, lock):
        self.arrival = arrival
        self.granted = False
        self.condition = threading.Condition(lock)


class FairTurns:
    """The places some work runs in: at most `places` pieces at once, one per
    client, and a client's pieces beyond `backlog` waiting are refused. A
    place that frees goes to the waiting client that used the places least
    lately (the costs of its pieces, each halved every half_life seconds),
    the earlier arrival first between equals: a client flooding the server
    waits for its own work, and a player who asks now and then is next
    whenever a place frees. Uses are counted in the pieces' costs, not in
    the time they took, so that a busy machine, which slows every piece,
    changes nobody's order.

    A use that halves with time keeps the order of the clients' uses, so each
    client's is kept as one number, log2(use) + when / half_life, that
    changes only when a piece of the client's ends or work is charged to it;
    the clients waiting for a place are a heap on it, an entry whose client
    was charged meanwhile put back by its new number when it comes up."""

    def __init__(self, places, backlog, half_life=USE_HALF_LIFE_SECONDS):
        self.places = max(1, places)
        self.backlog = max(1, backlog)
        self.half_life = half_life
        self.lock = threading.Lock()
        # client -> its waiting pieces, oldest first
        self.queues = {}
        # (use key, first arrival, client) of each client waiting and not running
        self.ready = []
        self.running = set()
        self.use_keys = {}
        self.sweep_at = TABLE_SWEEP
        self.arrivals = itertools.count()

    @contextlib.contextmanager
    def turn(self, client, cost=1.0):
        """Holds a place for the client's piece of work of the cost; TooMuchWaiting when its backlog is full."""
        self.enter(client)
        try:
            yield
        finally:
            self.leave(client, cost)

    def enter(self, client):
        with self.lock:
            queue = self.queues.get(client)
            if queue is not None and len(queue) >= self.backlog:
                raise TooMuchWaiting(client)
            piece = WaitingPiece(next(self.arrivals), self.lock)
            if queue is None:
                queue = self.queues[client] = collections.deque()
                if client not in self.running:
                    heapq.heappush(self.ready, (self.use_keys.get(client, -math.inf), piece.arrival, client))
            queue.append(piece)
            self.hand_out()
            while not piece.granted:
                piece.condition.wait()

    def charge(self, client, cost):
        """Counts work the client asked for against it at once, before its
        pieces take their turns (at no further cost): a batch's many pieces
        put its client behind one asking for a single piece from its start,
        not only once they are done."""
        with self.lock:
            self.add_use(client, cost)

    def leave(self, client, cost):
        with self.lock:
            self.running.discard(client)
            now = self.add_use(client, cost)
            if len(self.use_keys) > self.sweep_at:
                # Forget the uses that have faded, so the table stays small.
                self.use_keys = {key: value for key, value in self.use_keys.items()
                                 if self.use_of(key, now) > 0.01}
                self.sweep_at = max(TABLE_SWEEP, 2 * len(self.use_keys))
            queue = self.queues.get(client)
            if queue:
                heapq.heappush(self.ready, (self.use_keys.get(client, -math.inf), queue[0].arrival, client))
            self.hand_out()

    def add_use(self, client, cost):
        """(Under the lock.) The time it was added at."""
        now = time.monotonic()
        use = self.use_of(client, now) + cost
        self.use_keys[client] = math.log2(use) + now / self.half_life if use > 0 else -math.inf
        return now

    def use_of(self, client, now):
        """The costs of the client's pieces, each halved for every half_life since it ended."""
        key = self.use_keys.get(client, -math.inf)
        return 0.0 if key == -math.inf else 2.0 ** (key - now / self.half_life)

    def hand_out(self):
        """Gives the free places to the clients that come first (under the lock)."""
        while len(self.running) < self.places and self.ready:
            key, arrival, client = heapq.heappop(self.ready)
            current = self.use_keys.get(client, -math.inf)
            if key != current:
                # Charged since it was put in: back in its place by its use now.
                heapq.heappush(self.ready, (current, arrival, client))
                continue
            queue = self.queues[client]
            piece = queue.popleft()
            if not queue:
                del self.queues[client]
            self.running.add(client)
            piece.granted = True
            piece.condition.notify()
