"""The game server shares its slow work out in fair turns (gameserver/limits.py,
FairTurns): a few places, one piece per client at a time, a free place going
to the waiting client that used them least lately, the work a client asked for
charged to it at once, and a client's backlog capped. The order is checked
without any clock: each piece waits until the others are queued before the
place frees."""

import threading
import time
import unittest

from gameserver.limits import FairTurns, TooMuchWaiting


def queued(turns):
    with turns.lock:
        return sum(len(queue) for queue in turns.queues.values())


def run(places, backlog, pieces):
    """The pieces "client" (or "client+charge" to charge the client first),
    the first one taking a place and holding it until all the others wait:
    (the order they ran in, those refused, those that ran while the first
    held its place)."""
    turns = FairTurns(places, backlog)
    order, refused = [], []
    release = threading.Event()
    started = threading.Event()

    def piece(client, first):
        try:
            with turns.turn(client):
                order.append(client)
                if first:
                    started.set()
                    release.wait()
        except TooMuchWaiting:
            refused.append(client)

    threads = []
    waiting = 0
    for number, text in enumerate(pieces):
        client, _, charge = text.partition("+")
        if charge:
            turns.charge(client, float(charge))
        thread = threading.Thread(target=piece, args=(client, number == 0))
        thread.start()
        threads.append(thread)
        if number == 0:
            started.wait()
            continue
        # The next piece comes once this one waits (or was refused or ran):
        # polled without a bound on the machine's speed, only on the test's.
        waiting += 1
        while queued(turns) + len(refused) + len(order) - 1 < waiting:
            time.sleep(0.005)
    running = list(order)
    release.set()
    for thread in threads:
        thread.join()
    return " ".join(order), " ".join(refused), " ".join(running)


class FairTurnsOrder(unittest.TestCase):
    def test_a_free_place_goes_to_the_client_that_used_the_fewest_lately_one_piece_a_client_at_a_time(self):
        cases = [
            ("a newcomer goes before a flooding client's waiting piece, which came first",
             (1, 8, ["flood", "flood+64", "newcomer"]), ("flood newcomer flood", "", "flood")),
            ("between clients that used as much, the earlier arrival",
             (1, 8, ["flood", "first", "second"]), ("flood first second", "", "flood")),
            ("the fewest used first, what a client was charged counted",
             (1, 8, ["flood+64", "flood", "player+3", "newcomer"]), ("flood newcomer player flood", "", "flood")),
            ("a free place never takes a second piece of a client running one",
             (2, 8, ["flood", "flood", "other"]), ("flood other flood", "", "flood other")),
            ("a client's pieces beyond its backlog are refused, another client's wait",
             (1, 2, ["flood", "flood", "flood", "flood", "other"]), ("flood other flood flood", "flood", "flood")),
        ]
        for what, arguments, expected in cases:
            with self.subTest(what):
                self.assertEqual(expected, run(*arguments))


if __name__ == "__main__":
    unittest.main()
