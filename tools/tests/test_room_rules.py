"""Who gives way when the servers of tools/ run out of room, checked on their
tables directly and without any clock: the request loop's places
(peerserver.py, ConnectionTable), the bytes its bodies being read may hold
(BodyBudget), and the multiplexer peer's links (muxserver.py). The times are
set by hand, never waited for."""

import threading
import time
import unittest

import muxserver
import peerserver
import textcipher


class Connection:
    """A connection as the table sees it: its client, when it last moved a
    byte (seconds ago) and whether its request is being answered."""

    def __init__(self, name, client, silent, serving):
        self.name = name
        self.client = client
        self.last_active = time.monotonic() - silent
        self.serving = serving
        self.shut = False

    def shutdown(self, how):
        self.shut = True


def places(cap, held, newcomer, request=True):
    """The connections held (name, client, seconds silent, answered), then a
    newcomer of the client, with its request or without: which one was
    closed for it, or "refused", or what admit answered for one that waits."""
    table = peerserver.ConnectionTable(cap, 32)
    connections = [Connection(*entry) for entry in held]
    for connection in connections:
        assert table.admit(connection, lambda: False) is True
    admitted = table.admit(Connection("new", newcomer, 0, False), lambda: request)
    if admitted is not True:
        return "refused" if admitted is False else admitted
    return " ".join(connection.name for connection in connections if connection.shut) or "none"


def answered(client, count):
    return [(client.lower() + str(i), client, 10 * i, True) for i in range(count)]


class WatchedCondition(threading.Condition):
    """The table's condition of leaving connections: notes how long a waiter
    was to wait, and lets another connection leave once one waits (its wait
    itself bounded only by the test's own limit, so that a busy machine never
    makes it time out)."""

    def __init__(self, lock, on_wait):
        super().__init__(lock)
        self.limits = []
        self.on_wait = on_wait

    def wait(self, timeout=None):
        self.limits.append(timeout)
        if len(self.limits) == 1:
            threading.Thread(target=self.on_wait).start()
        return super().wait(60)


class Places(unittest.TestCase):
    def test_who_gives_way_for_a_newcomer(self):
        mixed = [("a", "A", 30, False), ("b", "B", 20, False), ("c", "C", 90, True), ("d", "D", 10, False)]
        answered_b = [("a", "A", 30, False), ("b", "B", 90, True), ("c", "C", 10, True), ("d", "D", 10, False)]
        cases = [
            ("the one waiting longest of those not answered goes for a request, though its client holds one place "
             "as the newcomer will", (4, mixed, "E"), "a"),
            ("a newcomer that has sent nothing yet takes no place from a client holding as many as it will: it "
             "waits for its request", (4, mixed, "E", False), peerserver.PENDING),
            ("a newcomer that has sent nothing yet takes a place from a client holding more, the one waiting "
             "longest of theirs",
             (4, [("a1", "A", 10, False), ("a2", "A", 20, False), ("b", "B", 30, False), ("c", "C", 90, True)], "D",
              False), "a2"),
            ("a connection being answered stays, however long silent, and its client's next request takes the "
             "place of one waiting", (4, answered_b, "B"), "a"),
            ("of a client's connections, the one waiting goes, the one being answered stays though silent longer",
             (4, [("a1", "A", 90, True), ("a2", "A", 10, False), ("b", "B", 30, False), ("c", "C", 5, False)], "D"),
             "a2"),
            ("a request from a client with one waiting already takes no place from a client holding as few",
             (4, answered_b, "A"), peerserver.PENDING),
            ("of the connections not answered, one of the client holding the most of them goes first, the one "
             "waiting longest of its own",
             (4, [("a1", "A", 10, False), ("a2", "A", 5, False), ("b", "B", 30, False), ("c", "C", 90, True)], "D"),
             "a1"),
            ("every connection answered, each client within its share: the newcomer waits",
             (3, [("a", "A", 30, True), ("b", "B", 20, True), ("c", "C", 10, True)], "D"), peerserver.PENDING),
            ("every connection answered: the client above its share gives up the one silent longest",
             (8, answered("A", 6) + answered("B", 2), "C"), "a5"),
            ("every connection answered: no client gives up an answer for a client that would then hold as many",
             (10, answered("A", 5) + answered("B", 4) + answered("C", 1), "B"), peerserver.PENDING),
            ("a newcomer that has sent nothing yet from a client with one waiting already (a player's second "
             "request in flight, its bytes held back by a busy machine) is not turned away: it waits for its "
             "request behind its client's own",
             (3, [("a", "A", 0, False), ("b", "B", 30, False), ("c", "C", 20, False)], "A", False),
             peerserver.PENDING_BEHIND_OWN),
        ]
        for what, arguments, expected in cases:
            with self.subTest(what):
                self.assertEqual(expected, places(*arguments))

    def test_a_newcomer_while_connections_are_still_closing_waits_for_one_to_end(self):
        table = peerserver.ConnectionTable(2, 32)
        held = [Connection("held%d" % i, "H%d" % i, 10, False) for i in range(2)]
        for connection in held:
            table.admit(connection, lambda: False)
        comers = [Connection("c%d" % i, "C%d" % i, 0, False) for i in range(peerserver.CLOSING_ROOM)]
        for comer in comers:
            self.assertIs(True, table.admit(comer, lambda: True))
        # Every connection closed to make room is still closing: none has left.
        closed = [connection for connection in held + comers if connection.shut]
        table.left = WatchedCondition(table.lock, lambda: table.leave(closed[0]))
        self.assertIs(True, table.admit(Connection("late", "L", 0, False), lambda: True))
        self.assertTrue(table.left.limits)
        self.assertGreaterEqual(table.left.limits[0], 0.9)


def bodies(taken, asked):
    """Bodies (client, MiB) taken in turn; then the bodies asked for: each
    "taken" or "refused"."""
    budget = peerserver.BodyBudget()
    mib = 1 << 20
    for client, size in taken:
        assert budget.take(client, int(size * mib)), (client, size)
    return " ".join("taken" if budget.take(client, int(size * mib)) else "refused" for client, size in asked)


class Bodies(unittest.TestCase):
    def setUp(self):
        saved = peerserver.LoopSettings.body_bytes_in_flight
        self.addCleanup(setattr, peerserver.LoopSettings, "body_bytes_in_flight", saved)
        peerserver.LoopSettings.body_bytes_in_flight = 32 << 20

    def test_the_bytes_of_bodies_being_read(self):
        quarters = [("A", 6), ("B", 6), ("C", 6), ("D", 6)]
        cases = [
            ("the last quarter is kept for clients holding none", quarters, [("A", 0.125), ("E", 0.125)],
             "refused taken"),
            ("a big first body may not go into the kept quarter, a small one may", quarters,
             [("F", 2), ("G", 0.5), ("H", 0.125)], "refused taken taken"),
            ("a big stalled body from each of sixteen clients leaves room for an honest body", [],
             [("S%d" % i, 2) for i in range(16)] + [("honest", 0.125)],
             " ".join(["taken"] * 12 + ["refused"] * 4 + ["taken"])),
        ]
        for what, taken, asked, expected in cases:
            with self.subTest(what):
                self.assertEqual(expected, bodies(taken, asked))


class Game:
    def log(self, text):
        pass


def links(held, opener):
    """Links held (name, client, seconds unused, commands being answered),
    three in all, then an open by the opener: which link was closed for it, or
    "refused"."""
    server = muxserver.Server(Game(), None, "normal", max_links=3)
    now = time.monotonic()
    names = {}
    for name, client, unused, busy in held:
        session = muxserver.HttpSession(None, now - unused, client)
        session.busy = busy
        server.sessions[name] = session
        names[name] = session
    if server.open_link("open", ["open", "1", "5"], opener) == b"close":
        return "refused"
    return " ".join(name for name in names if name not in server.sessions) or "none"


class Links(unittest.TestCase):
    def test_which_link_gives_way_for_an_open(self):
        cases = [
            ("the link unused longest goes, whoever holds it",
             [("a", "A", 30, 0), ("b", "B", 20, 0), ("c", "C", 10, 0)], "a"),
            ("a link whose command is being answered stays",
             [("a", "A", 30, 1), ("b", "B", 20, 0), ("c", "C", 10, 0)], "b"),
            ("every link busy: the open is refused",
             [("a", "A", 30, 1), ("b", "B", 20, 2), ("c", "C", 10, 1)], "refused"),
            # Not the fair rule's pick (one of the client holding the most, a2),
            # nor the newest (a1), nor one of the opener's own (it holds none).
            ("the link unused longest goes, though another client holds more unused ones",
             [("a1", "A", 20, 0), ("a2", "A", 25, 0), ("b", "B", 30, 0)], "b"),
        ]
        for what, held, expected in cases:
            with self.subTest(what):
                self.assertEqual(expected, links(held, "game"))


class Counting:
    """The blocks in use, counting their calls."""

    def __init__(self, blocks):
        self.blocks = blocks
        self.name = blocks.name
        self.calls = 0

    def chain(self, *arguments):
        self.calls += 1
        return self.blocks.chain(*arguments)


class LinkCipher(unittest.TestCase):
    def test_the_multiplexers_packets_go_through_the_game_servers_cipher(self):
        counting = Counting(textcipher.blocks_in_use())
        saved = list(textcipher._IN_USE)
        self.addCleanup(textcipher._IN_USE.__setitem__, slice(None), saved)
        textcipher._IN_USE[:] = [counting]
        key = bytes(range(24))
        sealed = muxserver.cbc_encrypt(key, 7, b"command=login&nick=skier&password=secret")
        self.assertEqual(b"command=login&nick=skier&password=secret", muxserver.cbc_decrypt(key, 7, sealed))
        self.assertEqual(2, counting.calls)
        self.assertEqual("libcrypto", counting.name)


if __name__ == "__main__":
    unittest.main()
