#!/usr/bin/env python3
"""The latest runs in a game server's database, as scripts/play-online lists
them when the game ends (Python 3 standard library only).

  latestruns.py mark DATABASE
      prints the newest run's row number (0 without runs or a database): the
      runs after it are those raced from now on
  latestruns.py list DATABASE --after N --home HOME --content CONTENT
      lists the five latest runs, each with its player, its track and weather
      as the game names them (a tournament's or match's run on its own track
      and weather), the kind of race, the time, and "(new)" on the runs after
      row N of the player whose profile is active in the settings folder HOME;
      ends with 3 when none of the runs after N is his (his game raced none
      that reached the server), else 0

A relative DATABASE is of the folder the command is given in. The names come
from the game's own texts: the content's strings.xml ("dialog_track_<id>",
"track_<weather name>") and, for a weather id, the game's table of weather
names (profile/config/WeatherNames.cpp); the race a run belongs to is read by
the game server's own decoder (gameserver/racekind.py).
"""

import argparse
import glob
import os
import re
import sqlite3
import sys
import xml.etree.ElementTree as ElementTree

from gameserver.racekind import FRIEND_MATCH_WEATHER, Kind, race_of

HERE = os.path.dirname(os.path.abspath(__file__))
WEATHER_NAMES = os.path.join(HERE, "..", "profile", "config", "WeatherNames.cpp")
LISTED = 5
NONE_OF_HIS = 3


def read_weather_names(path=WEATHER_NAMES):
    """{weather id: name} of the game's table ("case 3: return \"sun\";"); empty when unreadable."""
    try:
        with open(path, encoding="utf-8") as source:
            text = source.read()
    except OSError:
        return {}
    body = text[text.find("NameOf"):]
    body = body[:body.find("IdOf")] if "IdOf" in body else body
    return {int(number): name for number, name in re.findall(r'case\s+(\d+)\s*:\s*return\s+"(\w+)"', body)}


def read_texts(path):
    """{id: text} of the game's strings.xml; empty when unreadable."""
    try:
        return {s.get("id"): (s.text or "") for s in ElementTree.parse(path).getroot().iter("string")}
    except (OSError, ElementTree.ParseError):
        return {}


class Names:
    """A track's and a weather's names as the game shows them."""

    def __init__(self, texts, weathers):
        self.texts, self.weathers = texts, weathers

    def track(self, track):
        return self.texts.get("dialog_track_%d" % track) or "track %d" % track

    def weather(self, weather):
        name = self.weathers.get(weather)
        return (self.texts.get("track_" + name) if name else None) or "weather %d" % weather


def active_player(home):
    """The nickname of the active profile in the settings folder, None without one."""
    player = None
    for path in glob.glob(os.path.join(home, "config", "*", "*", "*", "ProfileConfig.xml")):
        try:
            root = ElementTree.parse(path).getroot()
        except (OSError, ElementTree.ParseError):
            continue
        for profile in root.iter("profile"):
            found = profile.find("player")
            if profile.get("id") == root.get("active") and found is not None:
                player = found.get("nickname")
    return player


def open_read_only(path):
    return sqlite3.connect("file:%s?mode=ro" % path, uri=True)


def one(db, query, key):
    try:
        return db.execute(query, (key,)).fetchone()
    except sqlite3.Error:
        return None


def race(db, track, weather, tournament):
    """(track, weather, kind) of a run: a tournament's or match's run is raced
    on its tournament's or match's track and weather."""
    private = tournament is not None and one(db, "SELECT 1 FROM tournaments WHERE id = ?", tournament) is None
    kind = race_of(tournament, private, track, weather)
    if kind.kind is Kind.QUALIFYING:
        return kind.track, kind.weather, "qualifying"
    if kind.kind is Kind.FRIEND_MATCH:
        row = one(db, "SELECT track FROM friend_matches WHERE id = ?", kind.number)
        return (row[0] if row else track), FRIEND_MATCH_WEATHER, "friend match"
    if kind.kind is Kind.QUICK_MATCH:
        row = one(db, "SELECT q.track, q.weather, t.name FROM quick_matches q LEFT JOIN tournaments t "
                  "ON t.id = q.tournament WHERE q.id = ?", kind.number)
        return (row[0], row[1], "%s match" % (row[2] or "quick")) if row else (track, weather, "quick match")
    table = "private_tournaments" if kind.kind is Kind.PRIVATE_TOURNAMENT else "tournaments"
    row = one(db, "SELECT track, weather, name FROM %s WHERE id = ?" % table, kind.number)
    return tuple(row) if row else (track, weather, "tournament %d" % tournament)


def mark(path):
    if not os.path.exists(path):
        return 0
    try:
        return open_read_only(path).execute("SELECT COALESCE(MAX(rowid), 0) FROM runs").fetchone()[0]
    except sqlite3.Error:
        return 0


def listing(path, after, player, names, out):
    """Writes the list; the exit code (0, or NONE_OF_HIS)."""
    prefix = "scripts/play-online:"
    if not os.path.exists(path):
        out.write("%s the game server keeps its runs elsewhere (not in %s); on this machine "
                  "RO3_GAME_DATABASE=<its database> lists them\n" % (prefix, path))
        return 0
    db = open_read_only(path)
    runs = db.execute("SELECT rowid, nick, track, weather, tournament, time FROM runs ORDER BY rowid DESC LIMIT ?",
                      (LISTED,)).fetchall()
    if runs:
        out.write("%s the latest runs in the game server's database (%s):\n" % (prefix, path))
    else:
        out.write("%s no runs in the game server's database (%s) yet\n" % (prefix, path))

    def own(rowid, nick):
        return rowid > after and (player is None or nick == player)
    for rowid, nick, track, weather, tournament, time in runs:
        track, weather, kind = race(db, track, weather, tournament)
        out.write("  %s, %s, %s, %s: %d:%06.3f%s\n" % (nick, names.track(track), names.weather(weather), kind,
                                                       time // 60000, time % 60000 / 1000,
                                                       " (new)" if own(rowid, nick) else ""))
    # This game's runs count also when later runs of other players push them off the list.
    later = db.execute("SELECT rowid, nick FROM runs WHERE rowid > ?", (after,)).fetchall()
    return 0 if any(own(rowid, nick) for rowid, nick in later) else NONE_OF_HIS


def main(arguments=None, out=sys.stdout):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    marking = commands.add_parser("mark", help="the newest run's row number")
    listed = commands.add_parser("list", help="the latest runs")
    for command in (marking, listed):
        command.add_argument("database")
    listed.add_argument("--after", type=int, default=0, help="the row number before this game's runs")
    listed.add_argument("--home", required=True, help="the game's settings folder (its profiles)")
    listed.add_argument("--content", required=True, help="the game's content folder (its strings.xml)")
    options = parser.parse_args(arguments)
    path = os.path.abspath(options.database)
    if options.command == "mark":
        out.write("%d\n" % mark(path))
        return 0
    names = Names(read_texts(os.path.join(options.content, "strings.xml")), read_weather_names())
    try:
        return listing(path, options.after, active_player(options.home), names, out)
    except sqlite3.Error as error:
        out.write("scripts/play-online: the game server's database %s cannot be read: %s\n" % (path, error))
        return 1


if __name__ == "__main__":
    sys.exit(main())
