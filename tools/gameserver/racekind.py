"""What kind of race a credit or a run belongs to, read once from its race id.

A game ("newgame") and its run ("sendgame") carry one race id, the games' and
runs' "tournament" column, whose number range tells the race:

  none                                 a qualifying: the plain runs of a track
                                       and weather
  QUALIFYING_IDS + track * 100 + weather
                                       the same qualifying as the menu lists it
                                       among the tournaments
  FRIEND_MATCH_RACE_BASE + n           friend match n
  QUICK_MATCH_RACE_BASE + n            quick match n
  any other                            a tournament, or a private tournament:
                                       the two share their ids (the request's
                                       form or the tables tell them apart)

Every rule on credits and runs, the rankings and the list of the latest runs
ask race_of, so that no other place reads these ranges.
"""

import collections
import enum
import time


# Far above every tournament's id: the qualifyings as the menu lists them.
QUALIFYING_IDS = 900000000
QUALIFYING_SPAN = 100000000
WEATHERS_PER_TRACK = 100
# A friend match and a quick match are raced as tournaments of their own,
# under ids far above the tournaments' so that their runs never mix.
FRIEND_MATCH_RACE_BASE = 1000000
QUICK_MATCH_RACE_BASE = 2000000
QUICK_MATCH_RACES = 1000000
# Every friend match is raced in the sun.
FRIEND_MATCH_WEATHER = 3
# The kind the started tournaments' push gives a qualifying: no tournament
# class has it.
QUALIFYING_KIND = 1


class Kind(enum.Enum):
    QUALIFYING = "qualifying"
    FRIEND_MATCH = "friend match"
    QUICK_MATCH = "quick match"
    TOURNAMENT = "tournament"
    PRIVATE_TOURNAMENT = "private tournament"


class TournamentState(enum.IntEnum):
    """A tournament's state as the tournament mode's answer gives it."""
    RUNNING = 0
    NOT_STARTED = 1
    ENDED = 2


# id: the race id (None for a qualifying); number: the tournament's id or
# the match's number (None for a qualifying); track and weather: a
# qualifying's own (None for the others, whose tables hold them).
Race = collections.namedtuple("Race", "kind id number track weather")


def race_of(tournament, private=False, track=None, weather=None):
    """The race of a race id (None: the qualifying of track and weather);
    private marks an id of the tournament range as a private tournament's."""
    if tournament is None:
        return Race(Kind.QUALIFYING, None, None, track, weather)
    if QUALIFYING_IDS <= tournament < QUALIFYING_IDS + QUALIFYING_SPAN:
        track, weather = divmod(tournament - QUALIFYING_IDS, WEATHERS_PER_TRACK)
        return Race(Kind.QUALIFYING, None, None, track, weather)
    if FRIEND_MATCH_RACE_BASE < tournament < QUICK_MATCH_RACE_BASE:
        return Race(Kind.FRIEND_MATCH, tournament, tournament - FRIEND_MATCH_RACE_BASE, None, None)
    if QUICK_MATCH_RACE_BASE < tournament < QUICK_MATCH_RACE_BASE + QUICK_MATCH_RACES:
        return Race(Kind.QUICK_MATCH, tournament, tournament - QUICK_MATCH_RACE_BASE, None, None)
    return Race(Kind.PRIVATE_TOURNAMENT if private else Kind.TOURNAMENT, tournament, tournament, None, None)


def qualifying_id(track, weather):
    """The id the menu lists the qualifying of the track and weather under."""
    return QUALIFYING_IDS + track * WEATHERS_PER_TRACK + weather


def has_qualifying_id(track, weather):
    """Whether the track and weather have such an id that reads back as them."""
    return 0 <= weather < WEATHERS_PER_TRACK and 0 <= track < QUALIFYING_SPAN // WEATHERS_PER_TRACK


def friend_match_id(number):
    return FRIEND_MATCH_RACE_BASE + number


def quick_match_id(number):
    return QUICK_MATCH_RACE_BASE + number


def tournament_state(start, stop, now=None):
    """The state of a tournament between its start and stop (fourteen digits
    of local time each; an empty one leaves that side open) at now (seconds,
    the real time when not given)."""
    stamp = time.strftime("%Y%m%d%H%M%S", time.localtime(now))
    if start and stamp < start:
        return TournamentState.NOT_STARTED
    if stop and stamp > stop:
        return TournamentState.ENDED
    return TournamentState.RUNNING
