"""The one rule of who gives way for a newcomer when a server's places are all
taken (roomrule.py), on places written out by hand: each a name, its client,
whether it is in use and when it last showed life. No clock, no sockets."""

import argparse
import unittest

import chatpeer
import roomrule


def place(entry):
    name, client, in_use, since = entry
    return name, roomrule.Facts(client, in_use, since)


def chosen(held, least=None, fair=True, in_use_above=None, newcomer="N", with_request=True, gone=()):
    """The name of the place that gives way among held (name, client, in use,
    since), or "none"; least None: the fair rule's own for the newcomer."""
    places = [place(entry) for entry in held]

    def facts(item):
        return None if item[0] in gone else item[1]

    waiting, held_counts = roomrule.counts([item for item in places if item[0] not in gone], facts)
    if least is None:
        least = roomrule.least_waiting(waiting, newcomer, with_request)
    result = roomrule.gives_way(places, facts, waiting, held_counts, least=least, fair=fair,
                                in_use_above=in_use_above)
    return "none" if result is None else result[0]


# Places A and B waiting, C in use.
MIXED = [("a1", "A", False, 10), ("a2", "A", False, 5), ("b", "B", False, 1), ("c", "C", True, 0)]


class GivesWay(unittest.TestCase):
    def test_which_place_gives_way(self):
        cases = [
            ("fair: one of the client holding the most waiting places goes, its own waiting longest, though "
             "another's waited longer", dict(held=MIXED), "a2"),
            ("whoever holds it: the waiting place waiting longest goes", dict(held=MIXED, fair=False), "b"),
            ("fair: a request whose client has none waiting takes the place of a client holding one",
             dict(held=[("a", "A", False, 3), ("b", "B", False, 7), ("c", "C", True, 0)]), "a"),
            ("fair: a request whose client waits already takes none from a client holding as few",
             dict(held=[("a", "A", False, 3), ("n", "N", False, 7)]), "none"),
            ("fair: a newcomer without its request takes none from a client holding as many as it will",
             dict(held=[("a", "A", False, 3), ("b", "B", False, 7)], with_request=False), "none"),
            ("fair: a newcomer without its request takes one from a client holding two more",
             dict(held=[("a1", "A", False, 3), ("a2", "A", False, 4), ("b", "B", False, 1)], with_request=False),
             "a1"),
            ("fair: between clients holding as many waiting, the one holding more places gives way",
             dict(held=[("a", "A", False, 1), ("b1", "B", False, 9), ("b2", "B", True, 0)]), "b1"),
            ("a place in use stays, however long idle, when no share is named",
             dict(held=[("a", "A", True, 0), ("b", "B", True, 1)], fair=False), "none"),
            ("a place in use goes from the client above the share holding the most, its own idle longest",
             dict(held=[("a1", "A", True, 4), ("a2", "A", True, 2), ("a3", "A", True, 3), ("b", "B", True, 0)],
                  in_use_above=2), "a2"),
            ("no client above the share: every place in use stays",
             dict(held=[("a1", "A", True, 4), ("a2", "A", True, 2), ("b", "B", True, 0)], in_use_above=2),
             "none"),
            ("a waiting place goes before any in use, though the one in use is idle longer and above the share",
             dict(held=[("a1", "A", True, 0), ("a2", "A", True, 1), ("b", "B", False, 5)], fair=False,
                  in_use_above=0), "b"),
            ("a place already going is passed over",
             dict(held=[("a", "A", False, 1), ("b", "B", False, 2)], fair=False, gone=("a",)), "b"),
            ("every place already going: none", dict(held=[("a", "A", False, 1)], fair=False, gone=("a",)), "none"),
            ("no places at all: none", dict(held=[], in_use_above=0), "none"),
        ]
        for what, arguments, expected in cases:
            with self.subTest(what):
                self.assertEqual(expected, chosen(**arguments))

    def test_counts(self):
        waiting, held = roomrule.counts([place(entry) for entry in MIXED], lambda item: item[1])
        self.assertEqual({"A": 2, "B": 1}, waiting)
        self.assertEqual({"A": 2, "B": 1, "C": 1}, held)


class ChatLink:
    def __init__(self, name, address, handshaken, since):
        self.name = name
        self.address = address
        self.handshaken = handshaken
        self.last_message = since


def chat_room(links, address, max_connections=3, per_address=2):
    """What the chat peer does for a newcomer from the address beside links
    (name, address, said getVersion, since): the name of the link it closes,
    "none", or "refused"."""
    peer = chatpeer.Peer.__new__(chatpeer.Peer)
    peer.options = argparse.Namespace(max_connections=max_connections, max_connections_per_address=per_address)
    peer.links = {ChatLink(*entry) for entry in links}
    fits, idle = peer.room_for(address)
    if not fits:
        return "refused"
    return "none" if idle is None else idle.name


class ChatPeerFacts(unittest.TestCase):
    """The chat peer feeds the rule its own facts: a link that said
    "getVersion" is in use and never closed for another address."""

    def test_which_chat_link_gives_way(self):
        cases = [
            ("a place left: nothing is closed", [("a", "A", False, 1)], "B", "none"),
            ("all taken: the silent link idle longest goes, whoever holds it",
             [("a", "A", True, 0), ("b", "B", False, 5), ("c", "C", False, 2)], "D", "c"),
            ("all taken by links that said getVersion: the newcomer is refused",
             [("a", "A", True, 0), ("b", "B", True, 5), ("c", "C", True, 2)], "D", "refused"),
            ("an address at its cap gives up its own silent link, though its handshaken one is idle longer",
             [("a1", "A", True, 0), ("a2", "A", False, 5), ("b", "B", False, 1)], "A", "a2"),
            ("an address at its cap with no silent link gives up its handshaken one idle longest",
             [("a1", "A", True, 3), ("a2", "A", True, 1), ("b", "B", False, 0)], "A", "a2"),
            # Not the fair rule's pick (one of the address holding the most,
            # a2), nor the newest silent one (a1), nor one of the newcomer's
            # own address (it holds none).
            ("all taken: the silent link idle longest goes, though another address holds more silent ones",
             [("a1", "A", False, 5), ("a2", "A", False, 4), ("b", "B", False, 1)], "D", "b"),
            ("an address at its cap gives up its own silent link idle longest, though another's is idle longer",
             [("a1", "A", False, 3), ("a2", "A", False, 1), ("b", "B", False, 0)], "A", "a2"),
        ]
        for what, links, address, expected in cases:
            with self.subTest(what):
                self.assertEqual(expected, chat_room(links, address))


if __name__ == "__main__":
    unittest.main()
