#!/usr/bin/env python3
"""A small local game server for tests and the demo (Python 3 standard library only).

It listens on loopback, prints its port on its first line of output and answers
the game's POST requests: one command line each, a line feed, then the digest of
the lines. The digest's step constants are read out of core/codecs/SharedConstants.h.

  authorize      with session id 0 or an unknown id: "authorize;2;<new id>";
                 else "authorize;0;<terms>;<nick>;<user>" (the password is not checked)
  other commands answers from the scenario's "commands" table, else "<word>;0"
  a bad digest   every command answered with error 16

A scenario file (JSON) may set: "first_session_id" (42), "renew_always" (false),
"authorize_error" ([code, message]: every authorization fails so),
"terms", "nick", "user", "commands" (word -> list of columns after the word,
error code first, or a list of such lists taken one per call), and "steps": one
entry per incoming request, in order, each a fault or a way of answering:
  {"kind": "normal"}                       the usual answer
  {"kind": "status", "status": 404, "body": "..."}
  {"kind": "raw", "data": "..."}           these bytes (text, \\r\\n as written), then close
  {"kind": "delay", "seconds": 1.5}        the usual answer, late
  {"kind": "silent"}                       close without a byte
  {"kind": "hang"}                         never answer, keep the connection
  {"kind": "lose"}                         work the request, then close without answering
  {"kind": "chunked", "size": 7, "four_digits": true}
  {"kind": "close"}                        no Content-Length, ended by closing
  {"kind": "redirect", "status": 302, "location": "..."}
A request whose body equals an earlier one (a retry) gets the stored answer;
only a digest of the body is kept, never the body. Bodies above 1 MiB
(--max-body) get error 7 on each line in every mode. The connections' limits
(--idle-seconds, --max-connections) are the shared request loop's
(peerserver.py).

With --database FILE (sqlite3) the server keeps accounts, sessions, runs,
rankings, ghosts, friends, broadcasts and stored answers in that file, so they
survive restarts, and answers every command word itself (a scenario's
"commands" entry still wins). The file is made readable by its owner only.
--seed FILE (JSON: "tournaments" [{"id", "name", "track", "weather", "title",
"start", "stop"}], "achievement_config" [[5 ints]], "accounts" [{"nick",
"password", "roles": ["validator"]}], "cash_balances" {nick: cents}, "runs"
[{"credit", "nick", "track", "weather", "tournament", "time", "data"}]:
submitted runs waiting for their validation) fills an empty database once: a
restart on the file never fills again what is there. Cash
commands (path /cash/server, see skier/cash/README.md) answer
"<word>;0;key;value;..." with the pushes for the player as "push" pairs. Rules
of the
database server:
  login          every command but "authorize" and "register" needs a
                 successful "authorize" earlier in its batch (else error 1);
                 "getuncheckedgames" and "setcheckedgame" need an account
                 with the "validator" role, which only the seed gives
  credit         the game id that "newgame" handed out; games last 900 s
  rankings       the best run per player, by time
  getghost mode  1 the best run, 2 the run just ahead of the player's best,
                 3 rank n (the parameter), 4 the best run of a nick (the
                 parameter), 5 the fastest run slower than the parameter (ms)
  authorize      checks nick and password (error 4 unknown nick, 5 wrong
                 password) unless --any-login; the game sends a password
                 encrypted under the shared text key (RO3_TEXT_KEY, else the
                 game's default in app/application/TextEncryptionKey.cpp):
                 the server decrypts it and checks the plain password against
                 the account's salted hash; seeds give plain passwords
  register       runs without a login (the game sends it without one) and
                 keeps the registration record beside the account;
                 "getregisterdata" answers it (email, male, first and last
                 name, birthday, country, zip code, location, info mode,
                 birthday, optional fields, street, number, place) and
                 "setregisterdata" replaces it, with a new password when
                 "pass" is not empty; texts over 256 characters get error 7;
                 nicks are 3 to 20 letters, digits, "_", "-" or "." (else
                 error 17, and "authorize" refuses others with error 4);
                 error 18 for a taken nick
  sendachievements  "ahash" must be the check hash (kCheckHash... constants of
                 the shared constants header) started from the credit, else 7;
                 each "(id,count)" adds count to the player's count of the
                 achievement ("getachievements" answers them); at most 256
                 pairs, each count 1 or more, else 7
  setcheckedgame a negative level drops the run
  versionhash    with --version-hash set, another hash gets error 3
  limits         bodies over 1 MiB (--max-body) and race texts over 256 KiB
                 get error 7; bodies over twice --max-body, and a
                 Content-Length that is not a decimal number, get HTTP 413 or
                 400 before the body is read; a batch of more than 64 lines
                 (--max-batch-lines) gets error 7 on each line; one client (an
                 address) may make 20 new accounts or password changes
                 (--registrations-per-minute) and 600 password-checked logins
                 (--logins-per-minute) a minute, the lines past them get error
                 10; a client's digests and password hashes are worked out
                 one at a time and outside the lock its commands run under
  numbers        a value that is not a decimal integer in range (32-bit,
                 64-bit for time stamps) gets error 7
  retries        an answer is kept for its retries --retry-seconds (600),
                 under the digest of a body that passed the size and digest
                 checks
  queryplayers   nicks starting with the pattern, in the answer's second list,
                 each with its best time on the race asked for
  tv broadcasts  "tvconnectionstart" opens the session player's broadcast
                 (its "timestamp"), "tvconnectiondata" adds a block: frames
                 following the last block's (at most 6000 a block), or the
                 final block (duration 0, the finish state 0-3), else error
                 7; "tvconnectionstop" closes it; "tvgetnewdata" answers an
                 editor the blocks of other players' broadcasts it has not
                 seen, "(userid,timestamp,time,duration,actions)" a column, at
                 most 200 a poll; "tvunacquireconnection" drops one broadcast
                 from the editor's polls; "tveditorstop" forgets the editor;
                 "tvgetbroadcasts" lists an editor the running broadcasts of
                 other players it has not let go, newest first (at most 10,
                 only on "trackid" and "weatherid" when given above 0),
                 "(userid,timestamp,nick,trackid,weatherid,credit,appearance)"
                 a column
  menu ranking   "getranking" with "global": one ranking line a column
                 "((nick,demo,0),rank,time,0,0,0,0,0)", the tournament's best
                 run per player; "getplayerstats": the change mark (the newest
                 run's credit), the sort mode, the player's own line, then his
                 runs in the tournament as matches (2 newest first, 1 best
                 first; none when the request's "lastchange" is current);
                 "getreplaydata": "1,(matchid,,,data)" of the run
  friend matches "acquirefriendmatch" ("friends" "(nick,jid),..."),
                 "unacquirefriendmatch", "addplayerinvitation",
                 "removeplayerinvitation", "acceptmatchinvitation" and
                 "refusematchinvitation" (by the invited, naming "inviter"),
                 "startfriendmatch" (error 7 until a player accepted; the
                 accepted players and the inviter are pushed
                 "pushcreatematch" with "inviter", "matchid", "trackid" and
                 "weatherid"; the match id, 1000000 + the match's number,
                 is the tournament id its runs are played, sent and ranked
                 under: "newgame", "sendgame", "getranking" with it); the
                 pushes each change owes are queued in friend_pushes
  pushes         the pushes queued for a player ride on the answer to the
                 authorization of his next batch (taken once the batch ran,
                 so a push a command of the batch queued for him comes too): "push" and the push's text
                 ("key=value&..."), at most 16 pairs an answer; a session's
                 first answer, and the first after the running tournaments
                 changed, starts with "pushstartedtournaments" ("count",
                 then "id<i>", "name<i>", "track<i>", "kind<i>": the live
                 class, else 2; first a "Qualifying" of kind 1 for each track
                 and weather of a running tournament or a qualifying run, id
                 900000000 + track * 100 + weather, whose "getranking" and
                 "getplayerstats" rank the qualifying runs), then, for the
                 running tournaments a seed gave "live" match-making ({"class",
                 "strength", "limits": [[lost, won] x 3]}), the same way a
                 "pushtournamentinfo" ("tournaments": "((id,track,class,
                 strength,lost0,won0,lost1,won1,lost2,won2),...)")
  named-value commands (login, register, selectquicktournament) get the
                 base answer "<word>;0"
Each request is appended to the log file as "=== request <n> <length>\\n",
its bytes and a line feed.
"""

import argparse
import base64
import binascii
import collections
import concurrent.futures
import contextlib
import hashlib
import json
import multiprocessing
import os
import re
import secrets
import sqlite3
import struct
import threading
import time
import zlib

import peerserver
import textcipher

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CONSTANTS = os.path.join(HERE, "..", "core", "codecs", "SharedConstants.h")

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


ESCAPES = {"\n": "\\10", "&": "\\38", ";": "\\59", "=": "\\61", "\\": "\\92"}
UNESCAPES = {"10": "\n", "38": "&", "59": ";", "61": "=", "92": "\\"}


def escape(text):
    return "".join(ESCAPES.get(character, character) for character in text)


UNESCAPE = re.compile(r"\\(10|38|59|61|92)")


def unescape(text):
    # One pass in the regular expression engine, left to right as the escapes
    # were made: a body's megabyte of text is read in milliseconds.
    return UNESCAPE.sub(lambda match: UNESCAPES[match.group(1)], text)


def parse_command(line):
    values = {}
    keys = []
    for pair in line.split("&"):
        key, _, value = pair.partition("=")
        key = unescape(key)
        keys.append(key)
        values.setdefault(key, unescape(value))
    return keys, values


MAX_BODY = 1 << 20
# Bodies above twice the body limit are refused before they are read; between
# the two they are read so that every command line gets its error 7.
MAX_RACE_TEXT = 256 << 10
# The sent form of a password of at most 128 bytes of UTF-8 text.
MAX_SENT_PASSWORD = 256
# A broadcast block holds the frames of about 2 s (200); a minute is the most taken.
MAX_TV_BLOCK_FRAMES = 6000
# Blocks one poll answers at most; the rest come with the next poll.
MAX_TV_POLL_BLOCKS = 200
# Broadcasts one listing names at most.
MAX_TV_LISTED = 10
GAME_SECONDS = 900

# The menu's rankings list each qualifying (the runs of a track and weather
# outside any tournament) among the started tournaments under an id of its
# own, of a kind no tournament class has; friend matches use the ids from
# 1000000 on.
QUALIFYING_IDS = 900000000
QUALIFYING_KIND = 1


def qualifying_id(track, weather):
    return QUALIFYING_IDS + track * 100 + weather


def runs_of(tournament):
    """The WHERE clause and parameters of a ranking's runs: a qualifying's id
    names its track and weather, any other id its tournament."""
    if QUALIFYING_IDS <= tournament < QUALIFYING_IDS + 100000000:
        track, weather = divmod(tournament - QUALIFYING_IDS, 100)
        return "track = ? AND weather = ? AND tournament IS NULL", (track, weather)
    return "tournament = ?", (tournament,)
# A friend match is raced as a tournament of its own: its id, far above the
# tournaments' ids so their runs never mix, under the weather every match has.
FRIEND_MATCH_RACE_BASE = 1000000
FRIEND_MATCH_WEATHER = 3
RETRY_SECONDS = 600
NICK = re.compile(r"[A-Za-z0-9_.-]{3,20}\Z")
NUMBER = re.compile(r"-?[0-9]{1,20}\Z")
INT32 = (-(1 << 31), (1 << 31) - 1)
INT64 = (-(1 << 63), (1 << 63) - 1)
# Words a batch may hold without a logged-in session: the login itself, and
# registration, which the game sends without the session's login line.
NO_SESSION_WORDS = {"authorize", "register"}
VALIDATION_WORDS = {"getuncheckedgames", "setcheckedgame"}
VALIDATOR = "validator"
# The money races' commands arrive on their own path, with the same digest and
# session as the game's; their replies are key and value columns.
CASH_PATH = "/cash/server"
CASH_VALIDATION_WORDS = {"vallogin", "valgetrace", "valsetrace"}
# The three offered stakes and a new cash account's balance, in cents.
CASH_STAKES = [100, 500, 1000]
CASH_START_BALANCE = 2000
CASH_MAX_SECONDS = 600
# A match offered to two players is void unless both confirmed it within the
# start limit; a confirmed player's run is due maxtime after his confirmation,
# with time for the transfer of a run sent as the deadline passed.
CASH_START_SECONDS = 240
CASH_SEND_SECONDS = 30
# A run handed to a validator goes to another one when no verdict came in time.
CASH_CHECK_SECONDS = 120
CASH_MATCHES_LISTED = 5
SCHEMA = """
CREATE TABLE IF NOT EXISTS server_state (key TEXT PRIMARY KEY, value INTEGER);
CREATE TABLE IF NOT EXISTS accounts (nick TEXT PRIMARY KEY, salt TEXT, hash TEXT);
CREATE TABLE IF NOT EXISTS roles (nick TEXT, role TEXT, PRIMARY KEY (nick, role));
CREATE TABLE IF NOT EXISTS sessions (id INTEGER PRIMARY KEY, nick TEXT);
DROP TABLE IF EXISTS answers;
CREATE TABLE IF NOT EXISTS retries (digest TEXT PRIMARY KEY, answer BLOB, expires REAL);
CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT, track INTEGER,
    weather INTEGER, tournament INTEGER, expires REAL);
CREATE TABLE IF NOT EXISTS runs (credit INTEGER PRIMARY KEY, nick TEXT, track INTEGER, weather INTEGER,
    tournament INTEGER, time INTEGER, data TEXT, level INTEGER DEFAULT 0);
-- Every request asks which qualifyings have runs, and every ranking reads one
-- race's runs: neither scans the whole table.
CREATE INDEX IF NOT EXISTS runs_by_race ON runs (tournament, track, weather);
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
CREATE TABLE IF NOT EXISTS cash_checks (validator TEXT PRIMARY KEY, match INTEGER, nick TEXT);
CREATE TABLE IF NOT EXISTS cash_pushes (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT, text TEXT);
CREATE TABLE IF NOT EXISTS friend_matches (id INTEGER PRIMARY KEY AUTOINCREMENT, inviter TEXT, racemode INTEGER,
    track INTEGER, started INTEGER, closed INTEGER);
CREATE TABLE IF NOT EXISTS friend_invitations (match INTEGER, nick TEXT, jid TEXT, state INTEGER,
    PRIMARY KEY (match, nick));
CREATE TABLE IF NOT EXISTS friend_pushes (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT, push TEXT);
CREATE TABLE IF NOT EXISTS session_started_pushes (session INTEGER PRIMARY KEY, push TEXT);
CREATE TABLE IF NOT EXISTS live_tournaments (id INTEGER PRIMARY KEY, class INTEGER, strength INTEGER,
    limits TEXT);
CREATE TABLE IF NOT EXISTS session_tournament_pushes (session INTEGER PRIMARY KEY, push TEXT);
CREATE TABLE IF NOT EXISTS registrations (nick TEXT PRIMARY KEY, email TEXT, male INTEGER, firstname TEXT,
    lastname TEXT, birthday TEXT, country INTEGER, zipcode TEXT, location INTEGER, infomode TEXT,
    optional_fields TEXT, street TEXT, streetnumber TEXT, place TEXT);
"""

# The registration record's texts as "register" and "setregisterdata" send
# them, and the columns "getregisterdata" answers, in the game's order.
REGISTER_TEXTS = ["email", "firstname", "lastname", "birthday", "zipcode", "infomode", "optional_fields",
                  "street", "streetnumber", "place"]
REGISTER_ANSWER = ["email", "male", "firstname", "lastname", "birthday", "country", "zipcode", "location",
                   "infomode", "birthday", "optional_fields", "street", "streetnumber", "place"]
# Longer registration texts are refused (error 7) rather than stored.
MAX_REGISTER_TEXT = 256


def time_module_stamp(seconds):
    """Fourteen digits of local time, as match records give their time."""
    return time.strftime("%Y%m%d%H%M%S", time.localtime(seconds))


def password_hash(password, salt):
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), bytes.fromhex(salt), 50000).hex()


class PasswordHashes:
    """The password hashes a batch needs, worked out before its commands run
    under the state lock, so that no other player waits for them there. A hash
    not worked out before (the account changed in between) is made on the spot."""

    def __init__(self):
        self.known = {}
        self.fresh = {}
        # The plain passwords read out of the sent forms, also before the lock.
        self.plains = {}

    def of(self, password, salt):
        hashed = self.known.get((password, salt))
        return hashed if hashed is not None else password_hash(password, salt)

    def new(self, password):
        """(salt, hash) for a password being set."""
        made = self.fresh.get(password)
        if made:
            return made.pop()
        salt = secrets.token_hex(16)
        return salt, password_hash(password, salt)

    def work_out(self, password, salt):
        self.known[(password, salt)] = password_hash(password, salt)

    def work_out_new(self, password):
        salt = secrets.token_hex(16)
        self.fresh.setdefault(password, []).append((salt, password_hash(password, salt)))


class BadArgument(Exception):
    """A request value that is not what its key needs: the command gets error 7."""


def as_int(text, default=0, limits=INT32):
    """The decimal value of a request text; default when absent or empty.

    Anything but an optional minus and decimal digits, or a value outside the
    limits (32-bit signed unless told), raises BadArgument.
    """
    if text is None or text == "":
        return default
    if not NUMBER.match(text):
        raise BadArgument(text)
    value = int(text)
    if not limits[0] <= value <= limits[1]:
        raise BadArgument(text)
    return value


def item_text(text):
    """A text placed inside a bracket list: its separators and brackets cannot
    be escaped there, so they are dropped rather than read as more items."""
    return "".join(character for character in str(text) if character not in "(),")


def body_digest(body):
    return hashlib.sha256(body).hexdigest()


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


class Database:
    """The game server's state in one sqlite3 file; every statement is parameterised."""

    def __init__(self, path, seed, check_constants, any_login, version_hash, retry_seconds=RETRY_SECONDS,
                 clock_file=None):
        # The file holds password hashes and sessions: the owner's alone, and
        # the journal sqlite makes beside it takes the file's mode.
        create_private(path)
        self.db = BatchCommits(sqlite3.connect(path, check_same_thread=False))
        # Deleted rows (expired answers, the request bodies an older version
        # kept) are overwritten, not left readable in free pages.
        self.db.execute("PRAGMA secure_delete = ON")
        self.retry_seconds = retry_seconds
        self.clock_file = clock_file
        self.cash_schema_ready = False
        self.db.executescript(SCHEMA)
        self.check = check_constants
        self.any_login = any_login
        self.version_hash = version_hash
        # Set while a batch runs (under the state lock): the hashes it needs.
        self.hashes = PasswordHashes()
        self.text_key = textcipher.shared_key()
        if seed is not None and not self.seeded():
            self.fill(seed)
            self.db.execute("INSERT OR REPLACE INTO server_state VALUES ('seeded', 1)")
        self.db.commit()

    def seeded(self):
        """Whether the seed filled this file before: a restart never fills
        again what is there. A file an older version filled has no mark; its
        tournaments or accounts tell."""
        if self.db.execute("SELECT 1 FROM server_state WHERE key = 'seeded'").fetchone():
            return True
        return any(self.db.execute("SELECT COUNT(*) FROM %s" % table).fetchone()[0] for table in ("tournaments",
                                                                                                   "accounts"))

    def fill(self, seed):
        for t in seed.get("tournaments", []):
            self.db.execute("INSERT INTO tournaments VALUES (?, ?, ?, ?, ?, ?, ?)",
                            (int(t["id"]), t.get("name", ""), int(t.get("track", 1)), int(t.get("weather", 1)),
                             t.get("title", ""), t.get("start", ""), t.get("stop", "")))
            if "live" in t:
                self.fill_live_tournament(int(t["id"]), t["live"])
        for pt in seed.get("private_tournaments", []):
            self.db.execute("INSERT INTO private_tournaments VALUES (?, ?, ?, ?, ?, ?)",
                            (int(pt["id"]), pt.get("name", ""), pt.get("second", ""), int(pt.get("track", 1)),
                             int(pt.get("weather", 3)), pt.get("options", "")))
            for member in pt.get("members", []):
                self.db.execute("INSERT OR IGNORE INTO private_members VALUES (?, ?)", (int(pt["id"]), member))
        for entry in seed.get("achievement_config", []):
            self.db.execute("INSERT INTO achievement_config (a, b, c, d, e) VALUES (?, ?, ?, ?, ?)",
                            tuple(int(v) for v in entry[:5]))
        for nick, cents in seed.get("cash_balances", {}).items():
            self.db.execute("INSERT OR REPLACE INTO cash_accounts VALUES (?, ?)", (nick, int(cents)))
        for account in seed.get("accounts", []):
            self.add_account(account["nick"], account["password"])
            for role in account.get("roles", []):
                self.db.execute("INSERT OR IGNORE INTO roles VALUES (?, ?)", (account["nick"], role))
        self.fill_runs(seed.get("runs", []))

    def fill_live_tournament(self, tid, live):
        """A tournament of the live match-making: its class (2 or 3), the
        strength every player starts with and the (most lost, most won) pair
        of each of the three opponent intervals."""
        limits = live.get("limits", [[8, 12], [16, 24], [32, 48]])
        if len(limits) != 3 or any(len(pair) != 2 for pair in limits):
            raise SystemExit("gameserver: seed tournament %d: \"limits\" wants three pairs" % tid)
        self.db.execute("INSERT INTO live_tournaments VALUES (?, ?, ?, ?)",
                        (tid, int(live.get("class", 2)), int(live.get("strength", 1000)),
                         ",".join("%d,%d" % (int(loss), int(win)) for loss, win in limits)))

    def fill_runs(self, runs):
        """Submitted runs waiting in the validation queue, as "sendgame" stores them."""
        for run in runs:
            data = str(run.get("data", ""))
            if len(data) > MAX_RACE_TEXT:
                raise SystemExit("gameserver: seed run %r: race text over %d bytes" % (run.get("credit"), MAX_RACE_TEXT))
            tournament = run.get("tournament")
            self.db.execute("INSERT INTO runs (credit, nick, track, weather, tournament, time, data) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)",
                            (int(run["credit"]), str(run["nick"]), int(run.get("track", 1)), int(run.get("weather", 3)),
                             None if tournament is None else int(tournament), int(run["time"]), data))

    def plain_password(self, sent):
        """The password the game encrypted, or None when the text is no such
        form. Passwords are short: a longer text is not worked through."""
        if len(sent) > MAX_SENT_PASSWORD:
            return None
        if sent in self.hashes.plains:
            return self.hashes.plains[sent]
        return textcipher.decrypt_text(self.text_key, sent)

    def add_account(self, nick, password):
        salt, hashed = self.hashes.new(password)
        self.db.execute("INSERT INTO accounts VALUES (?, ?, ?)", (nick, salt, hashed))

    # Sessions and the retry memory.
    def session_nick(self, session_id):
        row = self.db.execute("SELECT nick FROM sessions WHERE id = ?", (session_id,)).fetchone()
        return None if row is None else row[0]

    def new_session(self, first_id):
        row = self.db.execute("SELECT MAX(id) FROM sessions").fetchone()
        session_id = max(first_id, (row[0] or 0) + 1)
        self.db.execute("INSERT INTO sessions VALUES (?, ?)", (session_id, ""))
        self.db.commit()
        return session_id

    def has_role(self, nick, role):
        return self.db.execute("SELECT 1 FROM roles WHERE nick = ? AND role = ?", (nick, role)).fetchone() is not None

    def stored_answer(self, key):
        row = self.db.execute("SELECT answer FROM retries WHERE digest = ? AND expires >= ?",
                              (key, time.time())).fetchone()
        return None if row is None else bytes(row[0])

    def store_answer(self, key, answer):
        now = time.time()
        self.db.execute("DELETE FROM retries WHERE expires < ?", (now,))
        if self.retry_seconds > 0:
            self.db.execute("INSERT OR REPLACE INTO retries VALUES (?, ?, ?)", (key, answer, now + self.retry_seconds))
        self.db.commit()

    def authorize(self, session_id, values):
        """None when the session goes on, else the error columns."""
        nick = values.get("nickname", "")
        if self.version_hash and values.get("versionhash", "") != self.version_hash:
            return ["3", "ERROR_INVALIDVERSION"]
        if not NICK.match(nick):
            return ["4", "ERROR_WRONGNICKNAME"]
        if not self.any_login:
            row = self.db.execute("SELECT salt, hash FROM accounts WHERE nick = ?", (nick,)).fetchone()
            if row is None:
                return ["4", "ERROR_UNKNOWNNICK"]
            plain = self.plain_password(values.get("password", ""))
            if plain is None or self.hashes.of(plain, row[0]) != row[1]:
                return ["5", "ERROR_WRONGPASSWORD"]
        self.db.execute("UPDATE sessions SET nick = ? WHERE id = ?", (nick, session_id))
        self.db.commit()
        return None

    # Commands: each answers the columns after the word, error code first.
    def answer(self, word, values, nick):
        handler = getattr(self, "cmd_" + word, None)
        try:
            columns = handler(values, nick) if handler else ["0"]
        except BadArgument:
            columns = ["7", "ERROR_WRONGARGUMENTS"]
        except sqlite3.Error as error:
            columns = ["7", "database: %s" % error]
        except Exception:  # a fault of ours must still give the batch its answer
            columns = ["8", "ERROR_INTERNALERROR"]
        self.db.commit()
        return [str(c) for c in columns]

    def where_track(self, values, track_key, weather_key):
        if "tournamentid" in values or "privatetournamentid" in values:
            tid = as_int(values.get("tournamentid", values.get("privatetournamentid")))
            return "tournament = ?", (tid,)
        return "track = ? AND weather = ? AND tournament IS NULL", (as_int(values.get(track_key)),
                                                                     as_int(values.get(weather_key)))

    def best_runs(self, where, parameters):
        """(nick, time, data) of the best run per player, fastest first."""
        return self.db.execute(
            "SELECT nick, MIN(time), data FROM runs WHERE " + where + " GROUP BY nick ORDER BY MIN(time), nick",
            parameters).fetchall()

    @staticmethod
    def rows_text(rows, first_rank=1):
        return "(" + ",".join("(%d,%s,%d,0,gold)" % (first_rank + i, item_text(nick), time)
                              for i, (nick, time, _) in enumerate(rows)) + ")"

    @staticmethod
    def register_values(values):
        """The record's columns of a registration request; BadArgument for a
        number that is none or a text too long to keep."""
        texts = {key: values.get(key, "") for key in REGISTER_TEXTS}
        if any(len(text) > MAX_REGISTER_TEXT for text in texts.values()):
            raise BadArgument("registration text")
        texts["male"] = 1 if as_int(values.get("male")) == 1 else 0
        texts["country"] = as_int(values.get("fk_country"))
        texts["location"] = as_int(values.get("location"))
        return texts

    def store_registration(self, nick, record):
        columns = ["nick"] + list(record)
        self.db.execute("INSERT OR REPLACE INTO registrations (%s) VALUES (%s)"
                        % (", ".join(columns), ", ".join("?" * len(columns))),
                        [nick] + [record[key] for key in record])

    def cmd_register(self, values, nick):
        wanted = values.get("nick", "")
        if not NICK.match(wanted):
            # Nicks are shown in ranking rows, whose separators cannot be escaped.
            return ["17", "ERROR_NICKINVALID"]
        if self.db.execute("SELECT 1 FROM accounts WHERE nick = ?", (wanted,)).fetchone():
            return ["18", "ERROR_NICKTAKEN"]
        record = self.register_values(values)
        plain = self.plain_password(values.get("pass", ""))
        if plain is None:
            return ["7", "ERROR_WRONGARGUMENTS"]
        self.add_account(wanted, plain)
        self.store_registration(wanted, record)
        return ["0"]

    def cmd_getregisterdata(self, values, nick):
        row = self.db.execute("SELECT %s FROM registrations WHERE nick = ?" % ", ".join(REGISTER_ANSWER),
                              (nick,)).fetchone()
        if row is None:
            return ["0"]
        return ["0"] + [str(value) for value in row]

    def cmd_setregisterdata(self, values, nick):
        record = self.register_values(values)
        # An empty password keeps the stored one; another is hashed anew.
        plain = None
        if values.get("pass", ""):
            plain = self.plain_password(values["pass"])
            if plain is None:
                return ["7", "ERROR_WRONGARGUMENTS"]
        self.store_registration(nick, record)
        if plain is not None:
            salt, hashed = self.hashes.new(plain)
            self.db.execute("UPDATE accounts SET salt = ?, hash = ? WHERE nick = ?", (salt, hashed, nick))
        return ["0"]

    def cmd_newgame(self, values, nick):
        if "tournamentid" in values or "privatetournamentid" in values:
            track, weather = 0, 0
            tournament = as_int(values.get("tournamentid", values.get("privatetournamentid")))
        else:
            track, weather, tournament = as_int(values.get("track")), as_int(values.get("weather")), None
        cursor = self.db.execute("INSERT INTO games (nick, track, weather, tournament, expires) VALUES (?, ?, ?, ?, ?)",
                                 (nick, track, weather, tournament, time.time() + GAME_SECONDS))
        return ["0", cursor.lastrowid, GAME_SECONDS * 1000]

    def cmd_sendgame(self, values, nick):
        data = values.get("data", "")
        if len(data) > MAX_RACE_TEXT:
            return ["7", "ERROR_RACEDATATOOLONG"]
        credit = as_int(values.get("credit"), -1)
        game = self.db.execute("SELECT nick, track, weather, tournament, expires FROM games WHERE id = ?",
                               (credit,)).fetchone()
        if game is None or game[0] != nick or game[4] < time.time():
            return ["7", "ERROR_INVALIDCREDIT"]
        self.db.execute("INSERT OR IGNORE INTO runs (credit, nick, track, weather, tournament, time, data) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)", (credit, nick, game[1], game[2], game[3],
                                                         as_int(values.get("time")), data))
        if game[3] is None:
            where, parameters = "track = ? AND weather = ? AND tournament IS NULL", (game[1], game[2])
        else:
            where, parameters = "tournament = ?", (game[3],)
        ranks = [row[0] for row in self.best_runs(where, parameters)]
        # Column 0 is the bonus code the result screen shows first (none here),
        # column 1 the run's rank, further columns messages for the player.
        return ["0", "", ranks.index(nick) + 1 if nick in ranks else 0]

    def cmd_getranking(self, values, nick):
        if "global" in values:
            return self.menu_ranking(values)
        where, parameters = self.where_track(values, "track", "weather")
        rows = self.best_runs(where, parameters)[:max(0, as_int(values.get("maxquantity"), 10))]
        return ["0", self.rows_text(rows)]

    # The menu's rankings and player statistics. A run in a tournament counts
    # as one match of its player; its credit is the match id.
    @staticmethod
    def rank_line(nick, rank, time):
        return "((%s,demo,0),%d,%d,0,0,0,0,0)" % (item_text(nick), rank, time)

    def menu_ranking(self, values):
        """One ranking line a column: the tournament's best run per player."""
        tournament = as_int(values.get("tournamentid"))
        rows = self.best_runs(*runs_of(tournament))[:max(0, as_int(values.get("maxquantity"), 10))]
        return ["0"] + [self.rank_line(row[0], i + 1, row[1]) for i, row in enumerate(rows)]

    def match_line(self, tournament, credit, nick, time, position):
        created = self.db.execute("SELECT expires FROM games WHERE id = ?", (credit,)).fetchone()
        stamp = time_module_stamp(created[0] - GAME_SECONDS if created else 0)
        player = "((%s,demo,0),%d,1,%d,0,0,0,0,%d,0)" % (item_text(nick), position, time, credit)
        return "(%d,%d,%s,0,1,%s,%d,1,1)" % (tournament, credit, stamp, player, credit)

    def cmd_getplayerstats(self, values, nick):
        """The change mark, the sort mode, the player's own line and his
        matches: sort mode 2 the newest first, 1 the best; nothing new when
        the request's change mark is the current one."""
        tournament = as_int(values.get("tournamentid"))
        who = values.get("nick", "") or nick
        sort_mode = as_int(values.get("sortmode"))
        limit = max(0, min(as_int(values.get("maxranks"), 10), 100))
        where, parameters = runs_of(tournament)
        runs = self.db.execute("SELECT credit, time FROM runs WHERE " + where + " AND nick = ? ORDER BY credit DESC",
                               parameters + (who,)).fetchall()
        mark = str(runs[0][0]) if runs else ""
        ranking = [row[0] for row in self.best_runs(where, parameters)]
        best = {row[0]: row[1] for row in self.best_runs(where, parameters)}
        own = self.rank_line(who, ranking.index(who) + 1, best[who]) if who in best else ""
        columns = ["0", mark, sort_mode, own]
        if mark == values.get("lastchange", ""):
            return columns
        if sort_mode == 1:
            runs = sorted(runs, key=lambda run: (run[1], -run[0]))
        for credit, time in runs[:limit]:
            position = 1 + sum(1 for other in best.values() if other < time)
            columns.append(self.match_line(tournament, credit, who, time, position))
        return columns

    def cmd_getreplaydata(self, values, nick):
        """The run of the match as the one player's recording."""
        row = self.db.execute("SELECT nick, data FROM runs WHERE credit = ?",
                              (as_int(values.get("matchid")),)).fetchone()
        if row is None:
            return ["7", "ERROR_WRONGARGUMENTS"]
        return ["0", "1,(%d,,,%s)" % (as_int(values.get("matchid")), item_text(row[1]))]

    # Friend matches: the inviter reserves a match for the invited players
    # ("acquirefriendmatch" with "friends" as "(nick,jid),..."), adds and
    # withdraws invitations, and starts it once a player accepted; the invited
    # answer with "acceptmatchinvitation" / "refusematchinvitation" (their
    # "inviter"). Each change queues the push the other side is owed in
    # friend_pushes, handed out on the player's next authorization.
    def open_friend_match(self, nick):
        """(id, started) of the inviter's open match, or None."""
        return self.db.execute("SELECT id, started FROM friend_matches WHERE inviter = ? AND closed = 0 "
                               "ORDER BY id DESC", (nick,)).fetchone()

    def started_tournaments_push(self):
        """The running tournaments as a "pushstartedtournaments" push; a
        tournament's kind is its live match-making class (2 or 3), 2 (the
        regular class) for one without live match-making."""
        running = [row for row in self.tournaments() if self.tournament_state(row[5], row[6]) == 0]
        classes = dict(self.db.execute("SELECT id, class FROM live_tournaments").fetchall())
        # The qualifyings come first: most players race them before any tournament.
        listed = [(qualifying_id(track, weather), "Qualifying", track, QUALIFYING_KIND)
                  for track, weather in self.qualifyings()]
        listed += [(tid, name or "", track, classes.get(tid, 2)) for tid, name, track, *_ in running]
        listed = listed[:256]
        pairs = [("count", len(listed))]
        for index, (tid, name, track, kind) in enumerate(listed):
            pairs += [("id%d" % index, tid), ("name%d" % index, name), ("track%d" % index, track),
                      ("kind%d" % index, kind)]
        return "command=pushstartedtournaments&" + "&".join("%s=%s" % (key, escape(str(value)))
                                                            for key, value in pairs)

    def tournament_info_push(self):
        """The running tournaments of the live match-making as a
        "pushtournamentinfo" push, "tournaments" holding one row
        "(id,track,class,strength,loss0,win0,loss1,win1,loss2,win2)" each (the
        local server keeps no ratings: every player has the seed's strength);
        None without such tournaments."""
        rows = self.db.execute("SELECT t.id, t.track, l.class, l.strength, l.limits, t.start, t.stop "
                               "FROM tournaments t JOIN live_tournaments l ON l.id = t.id ORDER BY t.id").fetchall()
        running = ["(%d,%d,%d,%d,%s)" % row[:5] for row in rows if self.tournament_state(row[5], row[6]) == 0][:256]
        if not running:
            return None
        return "command=pushtournamentinfo&tournaments=" + escape("(" + ",".join(running) + ")")

    def take_tournament_info_push(self, session_id):
        """The tournament-info push when the session has not been told it yet
        or it changed, else None."""
        push = self.tournament_info_push()
        if push is None:
            return None
        told = self.db.execute("SELECT push FROM session_tournament_pushes WHERE session = ?",
                               (session_id,)).fetchone()
        if told is not None and told[0] == push:
            return None
        self.db.execute("INSERT OR REPLACE INTO session_tournament_pushes VALUES (?, ?)", (session_id, push))
        return push

    def take_session_pushes(self, nick, session_id):
        """What rides on the answer to the authorization of the player's batch,
        at most 16 pushes: the running tournaments when the session has not
        been told them yet or they changed, then his queued pushes, oldest first."""
        pushes = []
        started = self.started_tournaments_push()
        told = self.db.execute("SELECT push FROM session_started_pushes WHERE session = ?", (session_id,)).fetchone()
        if told is None or told[0] != started:
            self.db.execute("INSERT OR REPLACE INTO session_started_pushes VALUES (?, ?)", (session_id, started))
            pushes.append(started)
        tournaments = self.take_tournament_info_push(session_id)
        if tournaments is not None:
            pushes.append(tournaments)
        rows = self.db.execute("SELECT id, push FROM friend_pushes WHERE nick = ? ORDER BY id LIMIT ?",
                               (nick, 16 - len(pushes))).fetchall()
        for row in rows:
            self.db.execute("DELETE FROM friend_pushes WHERE id = ?", (row[0],))
        self.db.commit()
        return pushes + [row[1] for row in rows]

    def queue_friend_push(self, nick, command, pairs):
        text = "command=%s&%s" % (command, "&".join("%s=%s" % (key, escape(str(value))) for key, value in pairs))
        self.db.execute("INSERT INTO friend_pushes (nick, push) VALUES (?, ?)", (nick, text))

    def invite_friend(self, match, inviter, friend, jid):
        if not NICK.match(friend) or friend == inviter:
            raise BadArgument("friend")
        self.db.execute("INSERT OR REPLACE INTO friend_invitations VALUES (?, ?, ?, 1)", (match, friend, jid))
        # The invitation names its inviter under "nick", as the game reads it.
        self.queue_friend_push(friend, "pushfriendmatchinvitation", [("nick", inviter)])

    def cmd_acquirefriendmatch(self, values, nick):
        self.db.execute("DELETE FROM friend_invitations WHERE match IN "
                        "(SELECT id FROM friend_matches WHERE inviter = ? AND closed = 0)", (nick,))
        self.db.execute("UPDATE friend_matches SET closed = 1 WHERE inviter = ?", (nick,))
        pairs = re.findall(r"\(([^(),]*),([^(),]*)\)", values.get("friends", ""))
        if not pairs or len(pairs) > 16:
            raise BadArgument("friends")
        cursor = self.db.execute("INSERT INTO friend_matches (inviter, racemode, track, started, closed) "
                                 "VALUES (?, ?, ?, 0, 0)", (nick, as_int(values.get("racemode")),
                                                             as_int(values.get("trackid"))))
        for friend, jid in pairs:
            self.invite_friend(cursor.lastrowid, nick, unescape(friend), unescape(jid))
        return ["0", cursor.lastrowid]

    def cmd_unacquirefriendmatch(self, values, nick):
        match = self.open_friend_match(nick)
        if match is None:
            return ["7", "ERROR_NOMATCH"]
        for (friend,) in self.db.execute("SELECT nick FROM friend_invitations WHERE match = ?", (match[0],)).fetchall():
            self.queue_friend_push(friend, "pushinvitationcancelled", [("inviter", nick), ("cause", "cancelled")])
        self.db.execute("DELETE FROM friend_invitations WHERE match = ?", (match[0],))
        self.db.execute("UPDATE friend_matches SET closed = 1 WHERE id = ?", (match[0],))
        return ["0"]

    def cmd_addplayerinvitation(self, values, nick):
        match = self.open_friend_match(nick)
        if match is None:
            return ["7", "ERROR_NOMATCH"]
        self.invite_friend(match[0], nick, values.get("nick", ""), values.get("jid", ""))
        return ["0"]

    def cmd_removeplayerinvitation(self, values, nick):
        match = self.open_friend_match(nick)
        friend = values.get("nick", "")
        if match is None or self.db.execute("DELETE FROM friend_invitations WHERE match = ? AND nick = ?",
                                            (match[0], friend)).rowcount == 0:
            return ["7", "ERROR_NOMATCH"]
        self.queue_friend_push(friend, "pushinvitationcancelled", [("inviter", nick), ("cause", "removed")])
        return ["0"]

    def answer_invitation(self, values, nick, state, command):
        inviter = values.get("inviter", "")
        match = self.open_friend_match(inviter)
        if match is None or self.db.execute("UPDATE friend_invitations SET state = ? WHERE match = ? AND nick = ?",
                                            (state, match[0], nick)).rowcount == 0:
            return ["7", "ERROR_NOINVITATION"]
        self.queue_friend_push(inviter, command, [("inviter", inviter), ("nick", nick)])
        return ["0"]

    def cmd_acceptmatchinvitation(self, values, nick):
        return self.answer_invitation(values, nick, 2, "pushinvitationaccepted")

    def cmd_refusematchinvitation(self, values, nick):
        return self.answer_invitation(values, nick, 3, "pushinvitationrefused")

    def cmd_startfriendmatch(self, values, nick):
        match = self.open_friend_match(nick)
        if match is None or match[1]:
            return ["7", "ERROR_NOMATCH"]
        accepted = [row[0] for row in self.db.execute(
            "SELECT nick FROM friend_invitations WHERE match = ? AND state = 2 ORDER BY nick", (match[0],))]
        if not accepted:
            return ["7", "ERROR_NOPLAYERS"]
        self.db.execute("UPDATE friend_matches SET started = 1 WHERE id = ?", (match[0],))
        # Every player of the match, the inviter too, learns of it with the
        # track to race and the id the runs are sent and ranked under; the
        # inviter on this very answer, the accepted players on their next.
        track = self.db.execute("SELECT track FROM friend_matches WHERE id = ?", (match[0],)).fetchone()[0]
        pairs = [("inviter", nick), ("matchid", FRIEND_MATCH_RACE_BASE + match[0]), ("trackid", track),
                 ("weatherid", FRIEND_MATCH_WEATHER)]
        for player in accepted + [nick]:
            self.queue_friend_push(player, "pushcreatematch", pairs)
        return ["0", FRIEND_MATCH_RACE_BASE + match[0]]

    def cmd_getghost(self, values, nick):
        where, parameters = self.where_track(values, "trackid", "weatherid")
        rows = self.best_runs(where, parameters)
        mode = as_int(values.get("mode"))
        parameter = values.get("parameter", "")
        index = None
        if mode == 1 and rows:
            index = 0
        elif mode == 2:
            own = [i for i, row in enumerate(rows) if row[0] == nick]
            index = max(0, own[0] - 1) if own else (len(rows) - 1 if rows else None)
        elif mode == 3 and 1 <= as_int(parameter) <= len(rows):
            index = as_int(parameter) - 1
        elif mode == 4:
            found = [i for i, row in enumerate(rows) if row[0] == parameter]
            index = found[0] if found else None
        elif mode == 5:
            slower = [i for i, row in enumerate(rows) if row[1] > as_int(parameter)]
            index = slower[0] if slower else None
        if index is None:
            return ["0", "none", "", "()"]
        first = max(0, index - 2)
        return ["0", "ok", rows[index][2], self.rows_text(rows[first:index + 3], first + 1)]

    def cmd_getfriends(self, values, nick):
        where, parameters = self.where_track(values, "track", "weather")
        friends = [row[0] for row in self.db.execute("SELECT friend FROM friends WHERE nick = ?", (nick,))]
        rows = [row for row in self.best_runs(where, parameters) if row[0] in friends]
        return ["0", "", self.rows_text(rows)]

    def cmd_setfriend(self, values, nick):
        if as_int(values.get("active")):
            self.db.execute("INSERT OR IGNORE INTO friends VALUES (?, ?)", (nick, values.get("nick", "")))
        else:
            self.db.execute("DELETE FROM friends WHERE nick = ? AND friend = ?", (nick, values.get("nick", "")))
        return ["0"]

    def cmd_queryplayers(self, values, nick):
        # The game reads the hits from the second list; the first stays empty.
        # A hit's time is the player's best on the race asked for (0 without one).
        pattern = values.get("pattern", "").replace("\\", "").replace("%", "").replace("_", "")
        rows = self.db.execute("SELECT nick FROM accounts WHERE nick LIKE ? ORDER BY nick LIMIT 50",
                               (pattern + "%",)).fetchall()
        where, parameters = self.where_track(values, "trackid", "weatherid")
        best = {row[0]: row[1] for row in self.best_runs(where, parameters)}
        hits = ",".join("(0,%s,%d,0,gold)" % (item_text(row[0]), best.get(row[0], 0)) for row in rows)
        return ["0", "()", "(" + hits + ")"]

    def cmd_getuncheckedgames(self, values, nick):
        """The unchecked runs between "minrankingpos" and "maxrankingpos", at
        most "maxquantity" of them. A run's ranking position is its place among
        all kept runs of the race, fastest first (the credit breaks ties):
        checking a run does not move the others, so a checker that skipped a
        run asks past it and is not handed it again."""
        where, parameters = self.where_track(values, "track", "weather")
        first = as_int(values.get("minrankingpos"), 0)
        last = as_int(values.get("maxrankingpos"), INT32[1])
        quantity = max(0, as_int(values.get("maxquantity"), 10))
        rows = self.db.execute(
            "SELECT nick, time, credit, data, position FROM (SELECT nick, time, credit, data, level, "
            "ROW_NUMBER() OVER (ORDER BY time, credit) AS position FROM runs WHERE " + where + ") "
            "WHERE level = 0 AND position >= ? AND position <= ? ORDER BY position LIMIT ?",
            parameters + (first, last, quantity)).fetchall()
        columns = ["%s,%d,%d,%s,%d" % (item_text(n), t, c, item_text(d), p) for n, t, c, d, p in rows]
        return ["0"] + columns + ["end"]

    def cmd_setcheckedgame(self, values, nick):
        where, parameters = self.where_track(values, "track", "weather")
        credit = as_int(values.get("credit"))
        level = as_int(values.get("level"))
        if level < 0:
            self.db.execute("DELETE FROM runs WHERE credit = ? AND " + where, (credit,) + parameters)
        else:
            self.db.execute("UPDATE runs SET level = ? WHERE credit = ? AND " + where, (level, credit) + parameters)
        return ["0"]

    ACHIEVEMENT_PAIR_LIMIT = 256

    def cmd_sendachievements(self, values, nick):
        text = values.get("achievements", "")
        credit = as_int(values.get("credit"))
        expected = check_hash(credit, text.encode("utf-8"), self.check)
        if as_int(values.get("ahash")) & 0xFFFFFFFF != expected:
            return ["7", "ERROR_WRONGHASH"]
        pairs = [(as_int(a), as_int(b)) for a, b in re.findall(r"\((-?\d+),(-?\d+)\)", text)]
        # Each pair is an achievement earned that many times since the game's
        # last send: the player's count grows by it (at most to the 32-bit
        # limit). A count below 1 earns nothing; a game sends a few pairs.
        if len(pairs) > self.ACHIEVEMENT_PAIR_LIMIT or any(count < 1 for _, count in pairs):
            raise BadArgument()
        self.db.executemany("INSERT INTO achievements VALUES (?, ?, ?) ON CONFLICT (nick, achievement) "
                            "DO UPDATE SET value = MIN(value + excluded.value, 2147483647)",
                            [(nick, achievement, count) for achievement, count in pairs])
        return ["0"]

    # Ad statistics: "name,flag,collection,racesummary,version" records joined by
    # ";"; the collection is a base64 big-endian record ending in its CRC-32.
    AD_RECORD_LIMIT = 1000

    @staticmethod
    def ad_split(text, separator, quote):
        """Splits at the separator; a part that begins with the quote runs to the
        next quote (what follows it up to the separator is dropped). Empty parts
        stay: a record without race summary has two separators in a row."""
        parts, position = [], 0
        while True:
            start, end = position, None
            if position < len(text) and text[position] == quote:
                start = position + 1
                end = text.find(quote, start)
                end = len(text) if end < 0 else end
                position = min(end + 1, len(text))
            stop = text.find(separator, position)
            stop = len(text) if stop < 0 else stop
            parts.append(text[start:stop if end is None else end])
            if stop >= len(text):
                return parts
            position = stop + 1

    @staticmethod
    def ad_collection_items(text):
        """The item count of a collection record, or None when it is damaged."""
        try:
            data = base64.b64decode(text, validate=True)
        except (binascii.Error, ValueError):
            return None
        if len(data) < 12 or struct.unpack(">I", data[-4:])[0] != zlib.crc32(data[:-4]) & 0xFFFFFFFF:
            return None
        version, count = struct.unpack(">ii", data[:8])
        if version > 4 or count < 0 or 8 + count * 60 + 4 != len(data):
            return None
        return count

    def cmd_stats_omra(self, values, nick):
        self.db.execute("CREATE TABLE IF NOT EXISTS ad_statistics (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "nick TEXT, player TEXT, named INTEGER, items INTEGER, collection TEXT, races TEXT, "
                        "layout INTEGER, edition TEXT)")
        records = [r for r in self.ad_split(values.get("data", ""), ";", '"') if r]
        if not records or len(records) > self.AD_RECORD_LIMIT:
            raise BadArgument()
        rows = []
        for record in records:
            fields = self.ad_split(record, ",", "'")
            if len(fields) != 5 or fields[1] not in ("0", "1"):
                raise BadArgument()
            items = self.ad_collection_items(fields[2])
            if items is None:
                raise BadArgument()
            if fields[3]:
                try:
                    base64.b64decode(fields[3], validate=True)
                except (binascii.Error, ValueError):
                    raise BadArgument()
            rows.append((nick, fields[0], int(fields[1]), items, fields[2], fields[3], as_int(fields[4]),
                         values.get("edition", "")))
        self.db.executemany("INSERT INTO ad_statistics (nick, player, named, items, collection, races, layout, "
                            "edition) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows)
        return ["0"]

    def cmd_getachievements(self, values, nick):
        who = values.get("nick", nick)
        pairs = self.db.execute("SELECT achievement, value FROM achievements WHERE nick = ? ORDER BY achievement",
                                (who,)).fetchall()
        return ["0", "(%s)" % item_text(who), "(" + ",".join("(%d,%d)" % pair for pair in pairs) + ")", "()", "()"]

    def cmd_getachievementconfig(self, values, nick):
        rows = self.db.execute("SELECT a, b, c, d, e FROM achievement_config ORDER BY id").fetchall()
        return ["0", "(" + ",".join("(%d,%d,%d,%d,%d)" % row for row in rows) + ")"]

    def cmd_getproperty(self, values, nick):
        rows = self.db.execute("SELECT name, value FROM properties WHERE nick = ? AND name = ?",
                               (nick, values.get("name", ""))).fetchall()
        # Only the player's own properties come back, exactly as stored: a
        # value may be a bracketed group itself.
        return ["0"] + ["(%s,%s)" % row for row in rows]

    def cmd_setproperty(self, values, nick):
        self.db.execute("INSERT OR REPLACE INTO properties VALUES (?, ?, ?)",
                        (nick, values.get("name", ""), values.get("value", "")))
        return ["0"]

    def qualifyings(self):
        """(track, weather) of every qualifying: those the running tournaments
        are raced on and those with a qualifying run, in order."""
        pairs = {(track, weather) for _, _, track, weather, _, start, stop in self.tournaments()
                 if self.tournament_state(start, stop) == 0}
        pairs |= set(self.db.execute("SELECT DISTINCT track, weather FROM runs WHERE tournament IS NULL").fetchall())
        return sorted(pairs)

    def tournaments(self):
        return self.db.execute("SELECT id, name, track, weather, title, start, stop FROM tournaments ORDER BY id"
                               ).fetchall()

    @staticmethod
    def tournament_state(start, stop):
        """0 while the tournament runs, 1 before its start, 2 after its stop; an
        empty date leaves that side open."""
        now = time.strftime("%Y%m%d%H%M%S", time.localtime())
        if start and now < start:
            return 1
        if stop and now > stop:
            return 2
        return 0

    def cmd_starttournamentmode(self, values, nick):
        rows = self.tournaments()
        if not rows:
            return ["0", "no tournament"]
        tid, name, track, weather, title, start, stop = rows[0]
        state = self.tournament_state(start, stop)
        return ["0", "ok", 0, name, 1 if state == 0 else 0, state, title, track, weather, tid, start, stop]

    def cmd_startqualifyingmode(self, values, nick):
        return ["0", "Qualifying is open"]

    def cmd_selectquicktournament(self, values, nick):
        # The quick tournament answers named values, which the game's protocol
        # does not carry: the answer is the plain acknowledgement.
        for track in values.get("tracklist", "").split(","):
            if track:
                as_int(track)
        return ["0"]

    def cmd_unacquirematch(self, values, nick):
        return ["0"]

    def private_tournament_rows(self, nick):
        return self.db.execute(
            "SELECT id, name, second, track, weather, options FROM private_tournaments p WHERE "
            "NOT EXISTS (SELECT 1 FROM private_members m WHERE m.tournament = p.id) OR "
            "EXISTS (SELECT 1 FROM private_members m WHERE m.tournament = p.id AND m.nick = ?) ORDER BY id",
            (nick,)).fetchall()

    def cmd_getactivept(self, values, nick):
        # A tournament without members is open to every player.
        items = ["(%d,%s,%d,%d,%s,%s)" % (tid, item_text(name), track, weather, item_text(second), options)
                 for tid, name, second, track, weather, options in self.private_tournament_rows(nick)]
        return ["0", "(" + ",".join(items) + ")"]

    def cmd_getprivatetournament(self, values, nick):
        wanted = as_int(values.get("privatetournamentid"))
        for tid, name, second, track, weather, options in self.private_tournament_rows(nick):
            if tid == wanted:
                rows = self.best_runs("tournament = ?", (tid,))
                return ["0", item_text(name), item_text(second), track, weather, len(rows), self.rows_text(rows),
                        options]
        return ["7", "ERROR_WRONGARGUMENTS"]

    def cmd_getghosttournamentinfo(self, values, nick):
        row = self.db.execute("SELECT name, id, track, weather FROM tournaments WHERE id = ?",
                              (as_int(values.get("tournamentid")),)).fetchone()
        return ["0"] + list(row) if row else ["0", "", -1, -1, -1]

    def cmd_startvideomode(self, values, nick):
        rows = self.tournaments()
        columns = ["0", len(rows)]
        for tid, name, track, weather, _, _, _ in rows:
            columns += [name, tid, track, weather]
        return columns

    # TV broadcasts. A player's game opens a broadcast ("tvconnectionstart"),
    # sends its run as blocks of key events ("tvconnectiondata") and closes it
    # ("tvconnectionstop"); an editor polls the blocks of every other player's
    # broadcast it has not let go ("tvgetnewdata", "tvunacquireconnection") and
    # ends its session ("tveditorstop"). The broadcaster is the session's
    # player, whatever nick the request names.
    def tv_user_id(self, nick):
        self.db.execute("INSERT OR IGNORE INTO tv_users (nick) VALUES (?)", (nick,))
        return self.db.execute("SELECT userid FROM tv_users WHERE nick = ?", (nick,)).fetchone()[0]

    def tv_connection(self, values, nick):
        """(id, userid, stopped, frames) of the session player's broadcast named by "timestamp", or None."""
        return self.db.execute("SELECT id, userid, stopped, frames FROM tv_connections WHERE nick = ? AND "
                               "timestamp = ?", (nick, as_int(values.get("timestamp"), 0, INT64))).fetchone()

    def cmd_tvconnectionstart(self, values, nick):
        timestamp = as_int(values.get("timestamp"), 0, INT64)
        if timestamp <= 0:
            raise BadArgument("timestamp")
        appearance = values.get("appearance", "")
        if len(appearance) > MAX_RACE_TEXT:
            return ["7", "ERROR_RACEDATATOOLONG"]
        userid = self.tv_user_id(nick)
        self.db.execute("DELETE FROM tv_blocks WHERE connection IN (SELECT id FROM tv_connections WHERE nick = ? "
                        "AND timestamp = ?)", (nick, timestamp))
        self.db.execute("DELETE FROM tv_connections WHERE nick = ? AND timestamp = ?", (nick, timestamp))
        self.db.execute("INSERT INTO tv_connections (nick, userid, timestamp, track, weather, appearance, credit, "
                        "stopped, frames) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)",
                        (nick, userid, timestamp, as_int(values.get("trackid")), as_int(values.get("weatherid")),
                         appearance, as_int(values.get("credit"))))
        return ["0"]

    def cmd_tvconnectiondata(self, values, nick):
        connection = self.tv_connection(values, nick)
        if connection is None or connection[2]:
            return ["7", "ERROR_NOCONNECTION"]
        actions = values.get("actions", "")
        if len(actions) > MAX_RACE_TEXT:
            return ["7", "ERROR_RACEDATATOOLONG"]
        first = as_int(values.get("time"))
        count = as_int(values.get("duration"))
        if count == 0:
            # The final block: the run's finish state, one digit.
            if not re.fullmatch(r"[0-3]", actions):
                raise BadArgument("finish state")
        elif first < 0 or count < 0 or count > MAX_TV_BLOCK_FRAMES or first != connection[3]:
            # Blocks follow each other frame by frame, as the game makes them.
            raise BadArgument("frames")
        self.db.execute("INSERT INTO tv_blocks (connection, time, duration, actions) VALUES (?, ?, ?, ?)",
                        (connection[0], first, count, actions))
        if count > 0:
            self.db.execute("UPDATE tv_connections SET frames = ? WHERE id = ?", (first + count, connection[0]))
        return ["0"]

    def cmd_tvconnectionstop(self, values, nick):
        connection = self.tv_connection(values, nick)
        if connection is None:
            return ["7", "ERROR_NOCONNECTION"]
        self.db.execute("UPDATE tv_connections SET stopped = 1 WHERE id = ?", (connection[0],))
        return ["0"]

    def cmd_tvgetnewdata(self, values, nick):
        editor = nick
        session = as_int(values.get("timestamp"), 0, INT64)
        row = self.db.execute("SELECT last FROM tv_polls WHERE editor = ? AND timestamp = ?",
                              (editor, session)).fetchone()
        last = row[0] if row else 0
        rows = self.db.execute(
            "SELECT b.id, c.userid, c.timestamp, b.time, b.duration, b.actions FROM tv_blocks b "
            "JOIN tv_connections c ON c.id = b.connection WHERE b.id > ? AND c.nick != ? AND NOT EXISTS "
            "(SELECT 1 FROM tv_unacquired u WHERE u.editor = ? AND u.userid = c.userid AND "
            "u.usertimestamp = c.timestamp) ORDER BY b.id LIMIT ?",
            (last, editor, editor, MAX_TV_POLL_BLOCKS)).fetchall()
        if rows:
            self.db.execute("INSERT OR REPLACE INTO tv_polls VALUES (?, ?, ?)", (editor, session, rows[-1][0]))
        if not rows:
            return ["0", ""]
        return ["0"] + ["(%d,%d,%d,%d,%s)" % (row[1:5] + (item_text(row[5]),)) for row in rows]

    def cmd_tvunacquireconnection(self, values, nick):
        self.db.execute("INSERT OR IGNORE INTO tv_unacquired VALUES (?, ?, ?)",
                        (nick, as_int(values.get("userid")), as_int(values.get("usertimestamp"), 0, INT64)))
        return ["0"]

    def cmd_tvgetbroadcasts(self, values, nick):
        # The broadcasts an editor can follow: running ones of other players
        # that it has not let go, on the race it asks about.
        track = as_int(values.get("trackid"))
        weather = as_int(values.get("weatherid"))
        rows = self.db.execute(
            "SELECT c.userid, c.timestamp, c.nick, c.track, c.weather, c.credit, c.appearance "
            "FROM tv_connections c WHERE c.stopped = 0 AND c.nick != ? AND (? <= 0 OR c.track = ?) AND "
            "(? <= 0 OR c.weather = ?) AND NOT EXISTS (SELECT 1 FROM tv_unacquired u WHERE u.editor = ? AND "
            "u.userid = c.userid AND u.usertimestamp = c.timestamp) ORDER BY c.id DESC LIMIT ?",
            (nick, track, track, weather, weather, nick, MAX_TV_LISTED)).fetchall()
        if not rows:
            return ["0", ""]
        return ["0"] + ["(%d,%d,%s,%d,%d,%d,%s)" % (row[0], row[1], item_text(row[2]), row[3], row[4], row[5],
                                                     item_text(row[6])) for row in rows]

    def cmd_tveditorstop(self, values, nick):
        self.db.execute("DELETE FROM tv_polls WHERE editor = ?", (nick,))
        self.db.execute("DELETE FROM tv_unacquired WHERE editor = ?", (nick,))
        return ["0"]


    # The money races. Stakes are only ever moved by settle(), once both runs
    # of a match have a validator's verdict: a valid finished run beats an
    # invalid or unfinished one, two valid finished runs go by time (a tie
    # pays nobody), two runs without a valid finish void the match.
    def cash_answer(self, word, values, nick):
        """The reply pairs of a cash command (errorcode first)."""
        handler = getattr(self, "cash_" + word, None)
        if handler is None:
            return [("errorcode", 1), ("errormessage", "ERROR_UNKNOWNCOMMAND")]
        try:
            self.cash_prepare()
            # Every command sees the matches as their deadlines left them.
            self.cash_expire(self.cash_now())
            pairs = handler(values, nick)
        except BadArgument:
            pairs = [("errorcode", 7), ("errormessage", "ERROR_WRONGARGUMENTS")]
        except sqlite3.Error as error:
            pairs = [("errorcode", 7), ("errormessage", "database: %s" % error)]
        self.db.commit()
        return pairs

    def cash_now(self):
        """The cash games' clock: the real time, moved on by the seconds the
        clock file (--clock-file) holds, so a test can let a deadline pass."""
        offset = 0.0
        if self.clock_file:
            try:
                with open(self.clock_file, encoding="utf-8") as source:
                    offset = float(source.read().strip() or 0)
            except (OSError, ValueError):
                offset = 0.0
        return time.time() + offset

    def cash_prepare(self):
        """Gives a database of an older server the columns the deadlines need."""
        if self.cash_schema_ready:
            return
        columns = [row[1] for row in self.db.execute("PRAGMA table_info(cash_entries)")]
        if "due" not in columns:
            self.db.execute("ALTER TABLE cash_entries ADD COLUMN due REAL")
        self.cash_schema_ready = True

    def cash_expire(self, now):
        """Applies the deadlines of the matches being raced. A player who did
        not confirm within the start limit never raced: the match is void. A
        confirmed player whose run did not come by its due time counts as
        having given up, and the match goes on to its checking (nothing is left
        to check when neither sent a run). Either way both players are free."""
        overdue = self.db.execute(
            "SELECT e.match, e.nick, e.confirmed FROM cash_entries e JOIN cash_matches m ON m.id = e.match "
            "WHERE m.state = 'racing' AND e.finished IS NULL AND e.due IS NOT NULL AND e.due < ? "
            "ORDER BY e.match", (now,)).fetchall()
        for match, player, confirmed in overdue:
            state = self.db.execute("SELECT state FROM cash_matches WHERE id = ?", (match,)).fetchone()[0]
            if state != "racing":
                continue
            if not confirmed:
                self.db.execute("UPDATE cash_entries SET profit = 0 WHERE match = ?", (match,))
                self.db.execute("UPDATE cash_matches SET state = 'void' WHERE id = ?", (match,))
            else:
                self.db.execute("UPDATE cash_entries SET finished = 0, time = 0, crashes = 0, data = '', "
                                "verdict = 0, comment = 'no run in time' WHERE match = ? AND nick = ?",
                                (match, player))
                waiting = self.db.execute("SELECT COUNT(*) FROM cash_entries WHERE match = ? AND finished IS NULL",
                                          (match,)).fetchone()[0]
                if waiting > 0:
                    continue
                self.db.execute("UPDATE cash_matches SET state = 'checking' WHERE id = ?", (match,))
                self.cash_settle(match)
            for (other,) in self.db.execute("SELECT nick FROM cash_entries WHERE match = ?", (match,)).fetchall():
                self.cash_push_update(other)

    @staticmethod
    def cash_error(code, message, url=None):
        pairs = [("errorcode", code), ("errormessage", message)]
        if url:
            pairs.append(("errorurl", url))
        return pairs

    @staticmethod
    def money(cents):
        return "%s%d.%02d" % ("-" if cents < 0 else "", abs(cents) // 100, abs(cents) % 100)

    def cash_balance(self, nick):
        row = self.db.execute("SELECT balance FROM cash_accounts WHERE nick = ?", (nick,)).fetchone()
        if row is None:
            self.db.execute("INSERT INTO cash_accounts VALUES (?, ?)", (nick, CASH_START_BALANCE))
            return CASH_START_BALANCE
        return row[0]

    def cash_open_entry(self, nick):
        """The player's entry of a match not yet settled, or None."""
        return self.db.execute(
            "SELECT e.match, e.confirmed, e.finished, m.ante, m.state FROM cash_entries e JOIN cash_matches m "
            "ON m.id = e.match WHERE e.nick = ? AND m.state IN ('open', 'racing') AND e.finished IS NULL",
            (nick,)).fetchone()

    def cash_push(self, nick, pairs):
        text = "&".join("%s=%s" % (escape(str(k)), escape(str(v))) for k, v in pairs)
        self.db.execute("INSERT INTO cash_pushes (nick, text) VALUES (?, ?)", (nick, text))

    def cash_take_pushes(self, nick):
        if not nick:
            return []
        rows = self.db.execute("SELECT id, text FROM cash_pushes WHERE nick = ? ORDER BY id LIMIT 16",
                               (nick,)).fetchall()
        for row in rows:
            self.db.execute("DELETE FROM cash_pushes WHERE id = ?", (row[0],))
        self.db.commit()
        return [row[1] for row in rows]

    def cash_push_update(self, nick):
        pairs = [("command", "update"), ("balance", self.money(self.cash_balance(nick)))]
        pairs += [("ante%d" % i, self.money(stake)) for i, stake in enumerate(CASH_STAKES)]
        best = self.db.execute("SELECT MIN(time) FROM cash_entries WHERE nick = ? AND finished = 1 AND verdict = 1",
                               (nick,)).fetchone()[0] or 0
        pairs += [("toptime", best), ("toptimefast", best), ("toptimeslow", best)]
        rows = self.db.execute(
            "SELECT m.id, m.state, m.ante, m.created, e.time, e.crashes, e.profit FROM cash_entries e "
            "JOIN cash_matches m ON m.id = e.match WHERE e.nick = ? ORDER BY m.id DESC LIMIT ?",
            (nick, CASH_MATCHES_LISTED)).fetchall()
        for i, (match, state, ante, created, own_time, crashes, profit) in enumerate(rows):
            other = self.db.execute("SELECT nick, time, crashes FROM cash_entries WHERE match = ? AND nick <> ?",
                                    (match, nick)).fetchone()
            pairs += [("matchid%d" % i, match), ("state%d" % i, state), ("ma%d" % i, self.money(ante)),
                      ("date%d" % i, time.strftime("%Y-%m-%d %H:%M", time.gmtime(created))),
                      ("mp%d" % i, self.money(profit or 0)), ("mt%d" % i, own_time or 0),
                      ("mtt%d" % i, own_time or 0), ("mc%d" % i, crashes or 0)]
            if other is not None:
                pairs += [("on%d" % i, other[0]), ("ot%d" % i, other[1] or 0), ("ott%d" % i, other[1] or 0),
                          ("oc%d" % i, other[2] or 0)]
        self.cash_push(nick, pairs)

    def cash_login(self, values, nick):
        self.cash_balance(nick)
        self.cash_push_update(nick)
        return [("errorcode", 0), ("motd", "Welcome to the local cash server"),
                ("depositurl", "http://127.0.0.1/deposit")]

    def cash_logout(self, values, nick):
        return [("errorcode", 0)]

    def cash_wait(self, values, nick):
        return [("errorcode", 0)]

    def cash_acquiregame(self, values, nick):
        index = as_int(values.get("ante"))
        mode = as_int(values.get("mode"))
        acquire_id = as_int(values.get("acquireid"))
        if not 0 <= index < len(CASH_STAKES) or mode not in (0, 1):
            raise BadArgument(values.get("ante"))
        if self.cash_open_entry(nick) is not None:
            return self.cash_error(202, "You are already in a match")
        stake = CASH_STAKES[index]
        # Stakes of matches still waiting for their verdicts are spoken for.
        held = self.db.execute(
            "SELECT COALESCE(SUM(m.ante), 0) FROM cash_entries e JOIN cash_matches m ON m.id = e.match "
            "WHERE e.nick = ? AND m.state IN ('open', 'racing', 'checking')", (nick,)).fetchone()[0]
        if stake > self.cash_balance(nick) - held:
            return self.cash_error(202, "Your balance does not cover this stake")
        row = self.db.execute(
            "SELECT m.id FROM cash_matches m WHERE m.state = 'open' AND m.ante = ? AND "
            "(SELECT COUNT(*) FROM cash_entries e WHERE e.match = m.id) = 1 ORDER BY m.id LIMIT 1",
            (stake,)).fetchone()
        if row is None:
            match = self.db.execute("INSERT INTO cash_matches (ante, state, created) VALUES (?, 'open', ?)",
                                    (stake, self.cash_now())).lastrowid
        else:
            match = row[0]
        self.db.execute("INSERT INTO cash_entries (match, nick, acquireid, hash) VALUES (?, ?, ?, ?)",
                        (match, nick, acquire_id, self.cash_new_hash()))
        entries = self.db.execute("SELECT nick, acquireid FROM cash_entries WHERE match = ?", (match,)).fetchall()
        if len(entries) == 2:
            self.db.execute("UPDATE cash_matches SET state = 'racing' WHERE id = ?", (match,))
            self.db.execute("UPDATE cash_entries SET due = ? WHERE match = ?",
                            (self.cash_now() + CASH_START_SECONDS, match))
            for player, player_acquire in entries:
                other = [n for n, _ in entries if n != player][0]
                self.cash_push(player, [("command", "gameavailable"), ("errorcode", 0),
                                        ("acquireid", player_acquire),
                                        ("message", "%s races you for %s" % (other, self.money(stake)))])
        return [("errorcode", 0), ("alternative", "No opponent yet: try the other kind of game")]

    def cash_new_hash(self):
        while True:
            value = secrets.randbelow(1 << 30) + 1
            if self.db.execute("SELECT 1 FROM cash_entries WHERE hash = ?", (value,)).fetchone() is None:
                return value

    def cash_confirmgame(self, values, nick):
        entry = self.cash_open_entry(nick)
        if entry is None or entry[4] != "racing":
            return self.cash_error(202, "No game to confirm")
        match = entry[0]
        # The run is due maxtime from now: the deadline this answer hands out.
        self.db.execute("UPDATE cash_entries SET confirmed = 1, due = ? WHERE match = ? AND nick = ?",
                        (self.cash_now() + CASH_MAX_SECONDS + CASH_SEND_SECONDS, match, nick))
        own_hash = self.db.execute("SELECT hash FROM cash_entries WHERE match = ? AND nick = ?",
                                   (match, nick)).fetchone()[0]
        other = self.db.execute("SELECT nick FROM cash_entries WHERE match = ? AND nick <> ?",
                                (match, nick)).fetchone()
        return [("errorcode", 0), ("hash", own_hash), ("maxtime", CASH_MAX_SECONDS),
                ("opponentnick", other[0] if other else ""), ("opponentbesttime", 0)]

    def cash_finishedrace(self, values, nick):
        finished = as_int(values.get("finished"))
        race_time = as_int(values.get("time"))
        crashes = as_int(values.get("crashes"))
        data = values.get("data", "")
        if finished not in (0, 1) or race_time < 0 or crashes < 0 or len(data) > MAX_RACE_TEXT:
            raise BadArgument(values.get("time"))
        entry = self.cash_open_entry(nick)
        if entry is None or entry[4] != "racing" or not entry[1]:
            return self.cash_error(1, "You are not in this match")
        match = entry[0]
        self.db.execute("UPDATE cash_entries SET finished = ?, time = ?, crashes = ?, data = ? "
                        "WHERE match = ? AND nick = ?", (finished, race_time, crashes, data, match, nick))
        waiting = self.db.execute("SELECT COUNT(*) FROM cash_entries WHERE match = ? AND finished IS NULL",
                                  (match,)).fetchone()[0]
        if waiting == 0:
            self.db.execute("UPDATE cash_matches SET state = 'checking' WHERE id = ?", (match,))
        self.cash_push_update(nick)
        return [("errorcode", 0), ("message", "Your run is in; the result follows once both runs are checked")]

    def cash_getgame(self, values, nick):
        match = as_int(values.get("gameid"))
        rows = dict(self.db.execute("SELECT nick, data FROM cash_entries WHERE match = ?", (match,)).fetchall())
        if nick not in rows or len(rows) != 2:
            return self.cash_error(1, "You are not in this match")
        other = [n for n in rows if n != nick][0]
        return [("errorcode", 0), ("data0", rows[nick] or ""), ("data1", rows[other] or "")]

    def cash_vallogin(self, values, nick):
        as_int(values.get("trackid"))
        as_int(values.get("weatherid"))
        return [("errorcode", 0)]

    def cash_valgetrace(self, values, nick):
        now = self.cash_now()
        row = self.db.execute(
            "SELECT e.match, e.nick, e.hash, e.data, e.time FROM cash_entries e JOIN cash_matches m "
            "ON m.id = e.match WHERE m.state = 'checking' AND e.verdict IS NULL AND "
            "(e.handed IS NULL OR e.handed < ?) ORDER BY e.match, e.nick LIMIT 1",
            (now - CASH_CHECK_SECONDS,)).fetchone()
        if row is None:
            return self.cash_error(1000, "Nothing to check")
        match, player, run_hash, data, race_time = row
        self.db.execute("UPDATE cash_entries SET handed = ? WHERE match = ? AND nick = ?", (now, match, player))
        self.db.execute("INSERT OR REPLACE INTO cash_checks VALUES (?, ?, ?)", (nick, match, player))
        return [("errorcode", 0), ("hash", run_hash), ("data", data or ""), ("besttime", race_time or 0)]

    def cash_valsetrace(self, values, nick):
        valid = as_int(values.get("isvalid"))
        if valid not in (0, 1):
            raise BadArgument(values.get("isvalid"))
        check = self.db.execute("SELECT match, nick FROM cash_checks WHERE validator = ?", (nick,)).fetchone()
        if check is None:
            return self.cash_error(1, "No run was handed to you")
        match, player = check
        self.db.execute("DELETE FROM cash_checks WHERE validator = ?", (nick,))
        self.db.execute("UPDATE cash_entries SET verdict = ?, comment = ? WHERE match = ? AND nick = ? "
                        "AND verdict IS NULL", (valid, values.get("comment", "")[:256], match, player))
        self.cash_settle(match)
        return [("errorcode", 0)]

    def cash_settle(self, match):
        state = self.db.execute("SELECT state, ante FROM cash_matches WHERE id = ?", (match,)).fetchone()
        entries = self.db.execute("SELECT nick, finished, time, verdict FROM cash_entries WHERE match = ?",
                                  (match,)).fetchall()
        if state is None or state[0] != "checking" or len(entries) != 2 or any(e[3] is None for e in entries):
            return
        ante = state[1]
        good = [e for e in entries if e[1] == 1 and e[3] == 1 and e[2] > 0]
        winner = None
        if len(good) == 1:
            winner = good[0][0]
        elif len(good) == 2 and good[0][2] != good[1][2]:
            winner = min(good, key=lambda e: e[2])[0]
        for player, _, _, _ in entries:
            profit = 0 if winner is None else (ante if player == winner else -ante)
            self.db.execute("UPDATE cash_accounts SET balance = balance + ? WHERE nick = ?", (profit, player))
            self.db.execute("UPDATE cash_entries SET profit = ? WHERE match = ? AND nick = ?", (profit, match, player))
        self.db.execute("UPDATE cash_matches SET state = ? WHERE id = ?",
                        ("paid" if winner is not None else "void", match))
        for player, _, _, _ in entries:
            self.cash_push_update(player)


# Command lines one batch may hold; the game sends a handful.
MAX_BATCH_LINES = 64
# What one client (one address) may do in a minute: new accounts and password
# changes, and logins that check a password.
REGISTRATIONS_PER_MINUTE = 20
LOGINS_PER_MINUTE = 600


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


def end_with_parent(parent):
    """In a digest process: ends it once the server that started it has gone
    (ended by a signal or by its standard input, it has no time to stop its
    processes)."""
    def watch():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


class DigestWorkers:
    """Works out the digests of big bodies in processes of their own: a digest
    is pure Python, and a thread computing one for a megabyte would hold the
    interpreter from every other client's request for seconds. Small bodies
    (the game's usual batches) are worked out at once."""

    SMALL = 16 << 10
    PROCESSES = 2

    def __init__(self, steps):
        self.steps = steps
        self.lock = threading.Lock()
        self.pool = None

    def digest(self, data):
        if len(data) <= self.SMALL:
            return digest(data, self.steps)
        with self.lock:
            if self.pool is None:
                # Started afresh, not forked: a fork would copy the listener,
                # the connections and the locks other threads hold.
                self.pool = concurrent.futures.ProcessPoolExecutor(
                    self.PROCESSES, mp_context=multiprocessing.get_context("spawn"), initializer=end_with_parent,
                    initargs=(os.getpid(),))
            pool = self.pool
        try:
            return pool.submit(digest, data, self.steps).result()
        except (concurrent.futures.process.BrokenProcessPool, OSError, RuntimeError):
            # No process could take it (none could be started, or one died):
            # the digest is still owed, here.
            return digest(data, self.steps)


class Batch:
    """A request body read outside the state lock: its refusal as a whole
    (answer bytes), or its parsed command lines, the password hashes they need
    and the lines the client's minute limits refuse."""

    def __init__(self):
        self.refusal = None
        self.lines = []
        self.hashes = PasswordHashes()
        self.limited = set()


class GameServer:
    def __init__(self, steps, scenario, log_path, database=None, max_body=MAX_BODY, max_batch_lines=MAX_BATCH_LINES,
                 registrations_per_minute=REGISTRATIONS_PER_MINUTE, logins_per_minute=LOGINS_PER_MINUTE):
        self.steps = steps
        self.db = database
        self.scenario = scenario
        self.log_path = log_path
        # The state lock: the database, sessions and kept answers. Only quick
        # work runs under it; digests and password hashes are worked out before.
        self.lock = threading.Lock()
        # The request count, the log and the scenario's steps, in order of arrival.
        self.arrival_lock = threading.Lock()
        self.max_body = max_body
        self.max_batch_lines = max_batch_lines
        self.minute_limits = MinuteLimits({"registration": registrations_per_minute, "login": logins_per_minute})
        self.turns = ClientTurns()
        self.digests = DigestWorkers(steps)
        self.request_count = 0
        self.next_session_id = int(scenario.get("first_session_id", 42))
        self.sessions = set()
        self.used_sessions = set()
        self.answers = {}
        self.command_calls = {}
        self.step_list = list(scenario.get("steps", []))

    def log_request(self, raw):
        if not self.log_path:
            return
        # The requests carry passwords: the log is the owner's alone.
        descriptor = os.open(self.log_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        with os.fdopen(descriptor, "ab") as log:
            log.write(b"=== request %d %d\n" % (self.request_count, len(raw)))
            log.write(raw)
            log.write(b"\n")

    # The retry memory keeps a digest of each request body, never the body
    # (it holds the password), and only for bodies that passed the size and
    # digest checks.
    def lookup_answer(self, body):
        key = body_digest(body)
        if self.db is not None:
            return self.db.stored_answer(key)
        return self.answers.get(key)

    def remember_answer(self, body, answer):
        key = body_digest(body)
        if self.db is not None:
            self.db.store_answer(key, answer)
        else:
            self.answers[key] = answer

    def answer_request_body(self, body, target="/", client=""):
        """The answer to a request body: the remembered one for a retry, else a new one.

        The body's digest is checked and its passwords hashed outside the state
        lock, one piece at a time per client, so a client's slow work never
        holds up the others; only the commands run under the lock.
        """
        cash = target == CASH_PATH and self.db is not None
        # The cash path's answers are kept apart from the game path's.
        key = (CASH_PATH.encode() + b"\n" + body) if cash else body
        with self.turns.turn(client):
            batch = self.read_batch(body)
        if batch.refusal is not None:
            # Refused whole (size, lines, digest): nothing ran, nothing is kept.
            return batch.refusal
        if self.db is not None:
            with self.lock:
                answer = self.kept_answer(key)
                if answer is not None:
                    return answer
                work = self.password_work(batch)
            with self.turns.turn(client):
                self.hash_passwords(batch, work, client)
        with self.lock, self.batch_commit():
            answer = self.kept_answer(key)
            if answer is not None:
                return answer
            if self.db is not None:
                self.db.hashes = batch.hashes
            try:
                answer, storable = self.answer_batch(batch, cash)
            finally:
                if self.db is not None:
                    self.db.hashes = PasswordHashes()
            if storable:
                self.remember_answer(key, answer)
        return answer

    def batch_commit(self):
        """One commit for all a batch changes (see BatchCommits)."""
        return self.db.db.one_commit() if self.db is not None else contextlib.nullcontext()

    def kept_answer(self, key):
        """The answer kept for a retry of the body, if any (under the state lock)."""
        answer = self.lookup_answer(key)
        if answer is not None and self.handed_out_used_session(answer):
            return None
        return answer

    def read_batch(self, body):
        """The body's lines, or its refusal: a body above the size limit or with
        too many lines (error 7 each), or with a wrong digest (error 16)."""
        batch = Batch()
        text = body.decode("utf-8", "replace")
        lines = text.split("\n")
        if len(lines) < 2:
            batch.refusal = b""
            return batch
        sent_digest = lines[-1]
        command_lines = lines[:-1]
        if len(body) > self.max_body or len(command_lines) > self.max_batch_lines:
            batch.refusal = self.error_lines(command_lines, "7", "ERROR_REQUESTTOOLONG")
            return batch
        expected = self.digests.digest("".join(command_lines).encode("utf-8"))
        if sent_digest != expected:
            batch.refusal = self.error_lines(command_lines, "16", "ERROR_WRONGPACKETHASH")
            return batch
        batch.lines = [parse_command(line) for line in command_lines]
        return batch

    def password_work(self, batch):
        """(line, kind, password, salt) for each password hash the batch's
        commands will need: a login's check against its account's salt (salt
        given), a new account's or new password's hash (salt None). Read under
        the state lock; the hashes are made after it."""
        work = []
        for index, (_, values) in enumerate(batch.lines):
            word = values.get("command", "")
            if word == "authorize" and not self.db.any_login and NICK.match(values.get("nickname", "")):
                try:
                    session_id = as_int(values.get("sessionid"))
                except BadArgument:
                    continue
                if session_id == 0 or self.scenario.get("renew_always") or "authorize_error" in self.scenario \
                        or not self.known_session(session_id):
                    continue
                row = self.db.db.execute("SELECT salt FROM accounts WHERE nick = ?",
                                         (values["nickname"],)).fetchone()
                if row is not None:
                    work.append((index, "login", values.get("password", ""), row[0]))
            elif word == "register" and NICK.match(values.get("nick", "")):
                if not self.db.db.execute("SELECT 1 FROM accounts WHERE nick = ?", (values["nick"],)).fetchone():
                    work.append((index, "registration", values.get("pass", ""), None))
            elif word == "setregisterdata" and values.get("pass", ""):
                work.append((index, "registration", values["pass"], None))
        return work

    def hash_passwords(self, batch, work, client):
        """Makes the hashes of the work while the client stays inside its minute
        limits; the lines past them are refused (error 10) when they run."""
        for index, kind, sent, salt in work:
            # The hashes are of the plain password the game encrypted; a text
            # that is no such form counts against the limits all the same.
            password = self.db.plain_password(sent)
            batch.hashes.plains[sent] = password
            if password is not None and salt is not None and (password, salt) in batch.hashes.known:
                continue
            if not self.minute_limits.allow(client, kind):
                batch.limited.add(index)
            elif password is None:
                continue
            elif salt is not None:
                batch.hashes.work_out(password, salt)
            else:
                batch.hashes.work_out_new(password)

    def new_session(self):
        if self.db is not None:
            return self.db.new_session(self.next_session_id)
        session_id = self.next_session_id
        self.next_session_id += 1
        self.sessions.add(session_id)
        return session_id

    def command_answer(self, word, values=None, nick=""):
        table = self.scenario.get("commands", {})
        if word not in table:
            if self.db is not None:
                return [word] + self.db.answer(word, values or {}, nick)
            return [word, "0"]
        entry = table[word]
        if entry and isinstance(entry[0], list):
            call = self.command_calls.get(word, 0)
            self.command_calls[word] = call + 1
            entry = entry[min(call, len(entry) - 1)]
        return [word] + [str(column) for column in entry]

    @staticmethod
    def error_lines(command_lines, code, message):
        """Every command line answered with the error (the word read from the line's start)."""
        out = []
        for line in command_lines:
            keys, values = parse_command(line[:4096])
            out.append(";".join([escape(values.get("command", "")), code, message]))
        return ("\n".join(out) + "\n").encode("utf-8")

    def answer_batch(self, batch, cash=False):
        """(answer, whether a retry may get it again) of a batch read whole (under the state lock)."""
        out = []
        failed = False
        # A refused login changed nothing and may be refused differently later
        # (the nick registered meanwhile): its batch is worked again each time.
        storable = True
        nick = None if self.db is not None else ""
        push_line = None
        for index, (keys, values) in enumerate(batch.lines):
            word = values.get("command", "")
            if failed:
                out.append("")
                continue
            if word not in NO_SESSION_WORDS and nick is None:
                out.append(";".join([escape(word), "1", "ERROR_NOTAUTHORIZED"]))
                failed = True
                continue
            if (word in VALIDATION_WORDS or (cash and word in CASH_VALIDATION_WORDS)) and self.db is not None \
                    and not self.db.has_role(nick, VALIDATOR):
                out.append(";".join([escape(word), "1", "ERROR_NOTAUTHORIZED"]))
                failed = True
                continue
            if index in batch.limited:
                # The client's logins or registrations of the last minute are used up.
                out.append(";".join([escape(word), "10", "ERROR_MULTIPLEACCESS"]))
                failed = True
                storable = False
                continue
            if word == "authorize":
                try:
                    session_id = as_int(values.get("sessionid"))
                except BadArgument:
                    out.append("authorize;7;ERROR_WRONGARGUMENTS")
                    failed = True
                    continue
                if "authorize_error" in self.scenario:
                    code, message = self.scenario["authorize_error"]
                    out.append(";".join(["authorize", str(code), escape(message)]))
                    failed = True
                elif self.scenario.get("renew_always") or session_id == 0 or not self.known_session(session_id):
                    out.append("authorize;2;%d" % self.new_session())
                    failed = True
                elif self.db is not None and (refusal := self.db.authorize(session_id, values)) is not None:
                    code, message = refusal
                    out.append(";".join(["authorize", code, escape(message)]))
                    failed = True
                    storable = False
                else:
                    nick = values.get("nickname", "")
                    self.used_sessions.add(session_id)
                    columns = ["authorize", "0", str(self.scenario.get("terms", 0)),
                               escape(self.scenario.get("nick", values.get("nickname", ""))),
                               escape(self.scenario.get("user", values.get("username", "")))]
                    out.append(";".join(columns))
                    if self.db is not None and not cash:
                        push_line = (len(out) - 1, nick, session_id)
                continue
            if cash:
                out.append(self.cash_line(word, values, nick or ""))
                continue
            columns = self.command_answer(word, values, nick or "")
            if columns[1] != "0":
                failed = True
            out.append(";".join(escape(c) for c in columns))
        # The pushes are taken once the batch has run, so that one a command
        # of this batch queued for its own player (the created friend match
        # for its inviter) rides on this answer.
        if push_line is not None:
            line, push_nick, push_session = push_line
            for text in self.db.take_session_pushes(push_nick, push_session):
                out[line] += ";push;" + escape(text)
        return ("\n".join(out) + "\n").encode("utf-8"), storable

    def cash_line(self, word, values, nick):
        """A cash command's answer line: the word, transport code 0, then key and
        value columns, the pushes waiting for the session's player last."""
        pairs = self.db.cash_answer(word, values, nick)
        pairs += [("push", text) for text in self.db.cash_take_pushes(nick)]
        columns = [word, "0"]
        for key, value in pairs:
            columns += [key, str(value)]
        return ";".join(escape(c) for c in columns)

    def handed_out_used_session(self, answer):
        """Whether the kept answer handed out a session id that has been logged in with since.

        Such a body is not the retry of a lost answer but a new client whose
        first request repeats an old one (the same login from the same
        installation): it gets a session of its own, or its requests, counted
        from the start again, would repeat the old session's bodies and get
        their kept answers.
        """
        match = re.match(rb"authorize;2;(\d{1,10})\n", answer)
        if match is None:
            return False
        session_id = int(match.group(1))
        if self.db is not None:
            return bool(self.db.session_nick(session_id))
        return session_id in self.used_sessions

    def known_session(self, session_id):
        if self.db is not None:
            return self.db.session_nick(session_id) is not None
        return session_id in self.sessions

    def next_step(self):
        if self.step_list:
            return self.step_list.pop(0)
        return {"kind": "normal"}


def send_answer(connection, status, body, version, keep, extra=b""):
    reason = {200: b"OK", 301: b"Moved Permanently", 302: b"Found", 404: b"Not Found"}.get(status, b"Status")
    peerserver.send_answer(connection, status, reason, b"text/plain; charset=utf-8", body, keep, extra)


def serve_connection(server, connection):
    try:
        # The client whose slow work takes turns and is counted against its limits.
        client = connection.getpeername()[0]
    except OSError:
        return

    def answer_request(request, keep):
        raw, method, target, version, headers, body = request
        with server.arrival_lock:
            server.request_count += 1
            server.log_request(raw)
            step = server.next_step()
        kind = step.get("kind", "normal")
        answer = None
        if kind in ("normal", "delay", "lose", "chunked", "close"):
            answer = server.answer_request_body(body, target.decode("latin-1") if isinstance(target, bytes)
                                                else target, client)
        if kind == "delay":
            time.sleep(float(step.get("seconds", 1)))
        if kind == "silent" or kind == "lose":
            return False
        if kind == "hang":
            while connection.recv(65536):
                pass
            return False
        if kind == "raw":
            connection.sendall(step.get("data", "").encode("latin-1"))
            return False
        if kind == "status":
            send_answer(connection, int(step.get("status", 500)), step.get("body", "").encode("utf-8"),
                        version, keep)
        elif kind == "redirect":
            send_answer(connection, int(step.get("status", 302)), b"",
                        version, keep, b"Location: %s\r\n" % step["location"].encode("latin-1"))
        elif kind == "chunked":
            size = max(1, int(step.get("size", 7)))
            head = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
            if not keep:
                head += b"Connection: close\r\n"
            out = head + b"\r\n"
            for start in range(0, len(answer), size):
                piece = answer[start:start + size]
                size_text = ("%04x" if step.get("four_digits", True) else "%x") % len(piece)
                out += size_text.encode() + b"\r\n" + piece + b"\r\n"
            out += (b"0000" if step.get("four_digits", True) else b"0") + b"\r\n\r\n"
            connection.sendall(out)
        elif kind == "close":
            connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + answer)
            return False
        else:
            send_answer(connection, 200, answer, version, keep)
        return True

    peerserver.serve_requests(connection, answer_request, 2 * server.max_body)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: a free one)")
    parser.add_argument("--scenario", help="scenario file (JSON)")
    parser.add_argument("--log", help="file the requests are appended to")
    parser.add_argument("--constants", default=DEFAULT_CONSTANTS, help="the shared constants header")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input ends (the starting program has gone)")
    parser.add_argument("--database", help="sqlite3 file that keeps the server's state across restarts")
    parser.add_argument("--seed", help="JSON file that fills an empty database (tournaments, achievement "
                        "configuration, accounts)")
    parser.add_argument("--any-login", action="store_true", help="authorize any nick and password")
    parser.add_argument("--version-hash", default="", help="the only version hash accepted (others: error 3)")
    parser.add_argument("--retry-seconds", type=float, default=RETRY_SECONDS,
                        help="how long a request's answer is kept for its retries (0: not kept)")
    parser.add_argument("--clock-file", help="file whose number of seconds moves the cash games' clock on "
                        "(read at each command; tests let deadlines pass with it)")
    parser.add_argument("--max-body", type=int, default=MAX_BODY,
                        help="bytes a request body may hold (more: error 7 for each line; more than twice as "
                        "many: HTTP 413 before the body is read) (%(default)s)")
    parser.add_argument("--max-batch-lines", type=int, default=MAX_BATCH_LINES,
                        help="command lines a request may hold (more: error 7 for each) (%(default)s)")
    parser.add_argument("--registrations-per-minute", type=int, default=REGISTRATIONS_PER_MINUTE,
                        help="new accounts and password changes one client may make in a minute (%(default)s)")
    parser.add_argument("--logins-per-minute", type=int, default=LOGINS_PER_MINUTE,
                        help="password-checked logins one client may make in a minute (%(default)s)")
    peerserver.add_limit_arguments(parser)
    arguments = parser.parse_args()
    if arguments.exit_with_stdin:
        peerserver.exit_when_stdin_ends()

    scenario = {}
    if arguments.scenario:
        with open(arguments.scenario, encoding="utf-8") as source:
            scenario = json.load(source)
    database = None
    if arguments.database:
        seed = None
        if arguments.seed:
            with open(arguments.seed, encoding="utf-8") as source:
                seed = json.load(source)
        database = Database(arguments.database, seed, read_check_constants(arguments.constants),
                            arguments.any_login, arguments.version_hash, arguments.retry_seconds,
                            arguments.clock_file)
    server = GameServer(read_steps(arguments.constants), scenario, arguments.log, database,
                        arguments.max_body, arguments.max_batch_lines, arguments.registrations_per_minute,
                        arguments.logins_per_minute)

    listener = peerserver.listen_on_loopback(arguments.port, 64)
    print(listener.getsockname()[1], flush=True)
    peerserver.serve_forever(listener, lambda connection: serve_connection(server, connection),
                             arguments.max_connections, arguments.idle_seconds)


if __name__ == "__main__":
    main()
