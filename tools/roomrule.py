"""Which connection gives way for a newcomer when every place of a server is
taken: the one rule of the request loop (peerserver.py), the multiplexer
peer's links (muxserver.py) and the chat peer (chatpeer.py). Each server
feeds it its own facts; the rule itself keeps no state and closes nothing.

A place is either waiting (idle between requests, its request still coming,
a link unused, a chat connection that has said nothing the game says) or in
use (its request being answered, a link's command being answered, the game's
own chat link). A waiting place gives way first: a busy web server closes its
idle keep-alive connections first, and a game's link or request in flight
must never be shut out by sockets opened and left idle from any number of
addresses.

  - Fair (the request loop): of the waiting places, one goes from a client
    holding at least `least` waiting ones (see least_waiting), one of the
    clients holding the most, then the most places, the one waiting longest
    of theirs. So clients that keep connecting again do not push each other
    out in turn.
  - Whoever holds it (the multiplexer's links, the chat peer): the waiting
    place waiting longest goes, whichever client holds it.

A place in use goes only when the server names a share (`in_use_above`): then
one from a client holding more places than that, one of the clients holding
the most, the one idle longest. Without a share a place in use never goes,
and when no place may go the answer is None: the newcomer waits or is
refused, as its server does."""

from typing import Callable, Hashable, Iterable, NamedTuple, Optional


class Facts(NamedTuple):
    """What the rule knows of one place."""

    # Whose places are counted together (an address).
    client: Hashable
    # Its request or command is being answered, or it is a link kept for its
    # client (it goes only from a client above the share).
    in_use: bool
    # When it last showed life: the lowest has waited longest.
    since: float


def least_waiting(waiting, client, with_request):
    """How many waiting places a client must hold to give one up for a
    newcomer of the client, with its request come or not, under the fair
    rule: any client holding one, for a request whose client has none waiting
    (a new client, or one whose requests are all being answered); otherwise
    only a client holding more than the newcomer's client will."""
    if with_request and not waiting.get(client):
        return 1
    return waiting.get(client, 0) + 2


def gives_way(places: Iterable, facts: Callable[[object], Facts], waiting, held, least=1, fair=True,
              in_use_above: Optional[int] = None):
    """The place that gives way for a newcomer, or None when none may.

    places are the server's own objects, facts tells the rule about each
    (None: it is no longer there, as one closing already);
    waiting and held count each client's waiting places and all its places
    (clients with none left out), so that the places are looked over only when
    some client holds enough: a client that keeps connecting again is turned
    away without a look at every place. least is the waiting places a client
    must hold to give one up (least_waiting for the fair rule, 1 for whoever
    holds it); in_use_above the share above which a client gives up a place
    in use (None: never)."""
    chosen = None
    if waiting and max(waiting.values()) >= least:
        candidates = []
        for place in places:
            fact = facts(place)
            if fact is not None and not fact.in_use and waiting.get(fact.client, 0) >= least:
                if fair:
                    key = (waiting[fact.client], held.get(fact.client, 0), -fact.since)
                else:
                    key = (-fact.since,)
                candidates.append((key, place))
        chosen = max(candidates, key=lambda candidate: candidate[0], default=(None, None))[1]
    if chosen is None and in_use_above is not None and max(held.values(), default=0) > in_use_above:
        candidates = []
        for place in places:
            fact = facts(place)
            if fact is not None and fact.in_use and held.get(fact.client, 0) > in_use_above:
                candidates.append(((held[fact.client], -fact.since), place))
        chosen = max(candidates, key=lambda candidate: candidate[0], default=(None, None))[1]
    return chosen


def counts(places, facts):
    """Each client's waiting places and all its places, for gives_way, from
    a few places (a server that keeps no running counts)."""
    waiting, held = {}, {}
    for place in places:
        fact = facts(place)
        held[fact.client] = held.get(fact.client, 0) + 1
        if not fact.in_use:
            waiting[fact.client] = waiting.get(fact.client, 0) + 1
    return waiting, held
