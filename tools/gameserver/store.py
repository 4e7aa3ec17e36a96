"""The sqlite3 file behind the database server: its tables, its mode and its
commits.

The file holds password hashes and sessions, so it is the owner's alone; a
batch's changes are committed once, because each commit waits for the disk
while every other player waits for the state lock.
"""

import contextlib
import os


RETRY_SECONDS = 600

SCHEMA = """
CREATE TABLE IF NOT EXISTS server_state (key TEXT PRIMARY KEY, value INTEGER);
CREATE TABLE IF NOT EXISTS accounts (nick TEXT PRIMARY KEY, salt TEXT, hash TEXT);
CREATE TABLE IF NOT EXISTS roles (nick TEXT, role TEXT, PRIMARY KEY (nick, role));
-- A session's nick is empty until it is logged into; an unused one is
-- forgotten by its age (created, on the server's clock) and its client's count.
CREATE TABLE IF NOT EXISTS sessions (id INTEGER PRIMARY KEY, nick TEXT, created REAL, client TEXT);
DROP TABLE IF EXISTS answers;
CREATE TABLE IF NOT EXISTS retries (digest TEXT PRIMARY KEY, answer BLOB, expires REAL);
CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT, track INTEGER,
    weather INTEGER, tournament INTEGER, expires REAL);
CREATE TABLE IF NOT EXISTS runs (credit INTEGER PRIMARY KEY, nick TEXT, track INTEGER, weather INTEGER,
    tournament INTEGER, time INTEGER, data TEXT, level INTEGER DEFAULT 0);
-- Every request asks which qualifyings have runs, and every ranking reads one
-- race's runs: neither scans the whole table.
CREATE INDEX IF NOT EXISTS runs_by_race ON runs (tournament, track, weather);
-- The run each validator was handed last (by its credit) and when.
CREATE TABLE IF NOT EXISTS run_checks (validator TEXT PRIMARY KEY, credit INTEGER, handed REAL);
CREATE TABLE IF NOT EXISTS friends (nick TEXT, friend TEXT, PRIMARY KEY (nick, friend));
CREATE TABLE IF NOT EXISTS broadcasts (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT, timestamp INTEGER,
    time INTEGER, duration INTEGER, actions TEXT);
CREATE TABLE IF NOT EXISTS polls (editor TEXT PRIMARY KEY, last INTEGER);
CREATE TABLE IF NOT EXISTS tv_users (userid INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS tv_connections (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT, userid INTEGER,
    timestamp INTEGER, track INTEGER, weather INTEGER, appearance TEXT, credit INTEGER, stopped INTEGER,
    frames INTEGER);
CREATE TABLE IF NOT EXISTS tv_blocks (id INTEGER PRIMARY KEY AUTOINCREMENT, connection INTEGER, time INTEGER,
    duration INTEGER, actions TEXT);
CREATE TABLE IF NOT EXISTS tv_polls (editor TEXT, timestamp INTEGER, last INTEGER, PRIMARY KEY (editor, timestamp));
CREATE TABLE IF NOT EXISTS tv_unacquired (editor TEXT, userid INTEGER, usertimestamp INTEGER,
    PRIMARY KEY (editor, userid, usertimestamp));
CREATE TABLE IF NOT EXISTS tournaments (id INTEGER PRIMARY KEY, name TEXT, track INTEGER, weather INTEGER,
    title TEXT, start TEXT, stop TEXT);
CREATE TABLE IF NOT EXISTS private_tournaments (id INTEGER PRIMARY KEY, name TEXT, second TEXT, track INTEGER,
    weather INTEGER, options TEXT);
CREATE TABLE IF NOT EXISTS private_members (tournament INTEGER, nick TEXT, PRIMARY KEY (tournament, nick));
CREATE TABLE IF NOT EXISTS achievement_config (id INTEGER PRIMARY KEY AUTOINCREMENT, a INTEGER, b INTEGER,
    c INTEGER, d INTEGER, e INTEGER);
CREATE TABLE IF NOT EXISTS achievements (nick TEXT, achievement INTEGER, value INTEGER,
    PRIMARY KEY (nick, achievement));
CREATE TABLE IF NOT EXISTS properties (nick TEXT, name TEXT, value TEXT, PRIMARY KEY (nick, name));
CREATE TABLE IF NOT EXISTS cash_accounts (nick TEXT PRIMARY KEY, balance INTEGER);
CREATE TABLE IF NOT EXISTS cash_matches (id INTEGER PRIMARY KEY AUTOINCREMENT, ante INTEGER, state TEXT,
    created REAL);
CREATE TABLE IF NOT EXISTS cash_entries (match INTEGER, nick TEXT, acquireid INTEGER, hash INTEGER UNIQUE,
    confirmed INTEGER DEFAULT 0, finished INTEGER, time INTEGER, crashes INTEGER, data TEXT, verdict INTEGER,
    comment TEXT, handed REAL, profit INTEGER, due REAL, PRIMARY KEY (match, nick));
CREATE TABLE IF NOT EXISTS cash_checks (validator TEXT PRIMARY KEY, match INTEGER, nick TEXT, handed REAL);
CREATE TABLE IF NOT EXISTS cash_pushes (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT, text TEXT);
CREATE TABLE IF NOT EXISTS friend_matches (id INTEGER PRIMARY KEY AUTOINCREMENT, inviter TEXT, racemode INTEGER,
    track INTEGER, started INTEGER, closed INTEGER);
CREATE TABLE IF NOT EXISTS friend_invitations (match INTEGER, nick TEXT, jid TEXT, state INTEGER,
    PRIMARY KEY (match, nick));
-- The players of a friend match when it started: only they race it.
CREATE TABLE IF NOT EXISTS friend_match_players (match INTEGER, nick TEXT, PRIMARY KEY (match, nick));
CREATE TABLE IF NOT EXISTS friend_pushes (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT, push TEXT);
CREATE TABLE IF NOT EXISTS session_started_pushes (session INTEGER PRIMARY KEY, push TEXT);
CREATE TABLE IF NOT EXISTS live_tournaments (id INTEGER PRIMARY KEY, class INTEGER, strength INTEGER,
    limits TEXT);
CREATE TABLE IF NOT EXISTS session_tournament_pushes (session INTEGER PRIMARY KEY, push TEXT);
-- The quick tournament: the players waiting in a Cup (seen: their game's
-- last request), the matches made and each player's part in his match.
CREATE TABLE IF NOT EXISTS quick_strengths (nick TEXT, tournament INTEGER, strength INTEGER,
    PRIMARY KEY (nick, tournament));
CREATE TABLE IF NOT EXISTS quick_waiting (nick TEXT PRIMARY KEY, tournament INTEGER, since REAL, seen REAL);
CREATE TABLE IF NOT EXISTS quick_matches (id INTEGER PRIMARY KEY AUTOINCREMENT, tournament INTEGER, track INTEGER,
    weather INTEGER, created REAL, state TEXT);
CREATE TABLE IF NOT EXISTS quick_players (match INTEGER, nick TEXT, state TEXT, settings TEXT, result TEXT,
    PRIMARY KEY (match, nick));
CREATE TABLE IF NOT EXISTS registrations (nick TEXT PRIMARY KEY, email TEXT, male INTEGER, firstname TEXT,
    lastname TEXT, birthday TEXT, country INTEGER, zipcode TEXT, location INTEGER, infomode TEXT,
    optional_fields TEXT, street TEXT, streetnumber TEXT, place TEXT);
"""


def create_private(path):
    """Creates the file for the owner only, or narrows an existing one to the owner."""
    descriptor = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
    try:
        os.fchmod(descriptor, 0o600)
    finally:
        os.close(descriptor)


class BatchCommits:
    """A sqlite3 connection whose commits, while a batch runs, wait for its end:
    each commit writes the file through to the disk, and under the state lock
    one such wait a request is what the other players should pay, not one a
    command."""

    def __init__(self, connection):
        self.connection = connection
        self.deferred = False

    def __getattr__(self, name):
        return getattr(self.connection, name)

    def commit(self):
        if not self.deferred:
            self.connection.commit()

    @contextlib.contextmanager
    def one_commit(self):
        self.deferred = True
        try:
            yield
        finally:
            self.deferred = False
            self.connection.commit()
