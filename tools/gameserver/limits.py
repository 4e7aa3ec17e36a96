"""How much one request and one client may ask of the server.

Players run the server at home: a body, a batch or a race text is capped, the
sessions handed out without a login are few and short-lived, a player keeps
only his newest sessions, and the slow work (a new account's or a login's
password hash) is counted per client and done one piece at a time per client,
so that one client's flood leaves the others' requests quick.
"""

import collections
import contextlib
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
    """How often each client did a kind of slow work in the last minute."""

    def __init__(self, limits):
        self.limits = limits
        self.lock = threading.Lock()
        self.times = {}

    def allow(self, client, kind):
        """True (and counted) while the client stays under its limit of the kind."""
        now = time.monotonic()
        with self.lock:
            if len(self.times) > 4096:
                # Forget the clients quiet for a minute, so the table stays small.
                self.times = {key: stamps for key, stamps in self.times.items() if stamps and stamps[-1] > now - 60}
            stamps = self.times.setdefault((client, kind), collections.deque())
            while stamps and stamps[0] <= now - 60:
                stamps.popleft()
            if len(stamps) >= self.limits[kind]:
                return False
            stamps.append(now)
            return True


class ClientTurns:
    """One slow piece of work (a body's digest, password hashes) at a time per
    client: a client sending many at once waits for its own, and takes no more
    of the processor from the others than one."""

    def __init__(self):
        self.condition = threading.Condition()
        self.busy = set()

    @contextlib.contextmanager
    def turn(self, client):
        with self.condition:
            while client in self.busy:
                self.condition.wait()
            self.busy.add(client)
        try:
            yield
        finally:
            with self.condition:
                self.busy.discard(client)
                self.condition.notify_all()
