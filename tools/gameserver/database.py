"""The database server's state: one class over the sqlite3 file, its commands
gathered from the modules of their concern.

A command word "w" is answered by the method cmd_w (cash_w on the cash path)
of whichever concern holds it; this module keeps what every command shares:
making and seeding the file, sessions, the retry memory and the dispatch.
"""

import sqlite3
import time

import textcipher

from gameserver.accounts import AccountCommands, PasswordHashes
from gameserver.achievements import AchievementCommands
from gameserver.adstatistics import AdStatistics
from gameserver.broadcasts import BroadcastCommands
from gameserver.cash import CashCommands
from gameserver.commandtext import BadArgument
from gameserver.friends import FriendCommands
from gameserver.gametracks import GameTracks, read_tracks
from gameserver.matches import AUTHORIZATION_WORDS, MatchCommands
from gameserver.limits import (MAX_RACE_TEXT, MAX_UNUSED_SESSIONS, SESSIONS_PER_PLAYER, UNUSED_SESSION_SECONDS,
                               UNUSED_SESSIONS_PER_CLIENT)
from gameserver.pushes import SessionPushes
from gameserver.races import RaceCommands
from gameserver.rankings import RankingCommands
from gameserver.store import RETRY_SECONDS, SCHEMA, BatchCommits, create_private
from gameserver.tournaments import TournamentCommands
from gameserver.validation import ValidationCommands


class Database(AccountCommands, RaceCommands, RankingCommands, TournamentCommands, SessionPushes,
               FriendCommands, ValidationCommands, AchievementCommands, AdStatistics, BroadcastCommands,
               CashCommands, MatchCommands, GameTracks):
    """The game server's state in one sqlite3 file; every statement is parameterised."""

    def __init__(self, path, seed, check_constants, any_login, version_hash, retry_seconds=RETRY_SECONDS,
                 clock_file=None, session_seconds=UNUSED_SESSION_SECONDS,
                 sessions_per_client=UNUSED_SESSIONS_PER_CLIENT, max_sessions=MAX_UNUSED_SESSIONS,
                 sessions_per_player=SESSIONS_PER_PLAYER, race_time_scale=1.0):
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
        self.session_seconds = session_seconds
        self.sessions_per_client = max(1, sessions_per_client)
        self.max_sessions = max(1, max_sessions)
        self.sessions_per_player = max(1, sessions_per_player)
        # How many times faster than the server's clock a run's time may have
        # passed (a developer's test game races faster than real time).
        self.race_time_scale = race_time_scale
        self.race_tracks = read_tracks(seed)
        self.db.executescript(SCHEMA)
        self.prepare_sessions()
        self.prepare_games()
        self.check = check_constants
        self.any_login = any_login
        self.version_hash = version_hash
        # Set while a batch runs (under the state lock): the hashes it needs.
        self.hashes = PasswordHashes()
        self.text_key = textcipher.shared_key()
        if seed is not None:
            if not self.seeded():
                self.fill(seed)
                self.db.execute("INSERT OR REPLACE INTO server_state VALUES ('seeded', 1)")
            else:
                self.add_new_seed_accounts(seed)
        self.db.commit()

    def seeded(self):
        """Whether the seed filled this file before: a restart never fills
        again what is there. A file an older version filled has no mark; its
        tournaments or accounts tell."""
        if self.db.execute("SELECT 1 FROM server_state WHERE key = 'seeded'").fetchone():
            return True
        return any(self.db.execute("SELECT COUNT(*) FROM %s" % table).fetchone()[0] for table in ("tournaments",
                                                                                                   "accounts"))

    def add_new_seed_accounts(self, seed):
        """The accounts a newer seed names that this file has never had (the
        home validator's, a second player's): a home database filled by an
        older seed would otherwise never let them log in. An account already
        there, and what it holds, is never touched."""
        for account in seed.get("accounts", []):
            nick = account["nick"]
            if self.db.execute("SELECT 1 FROM accounts WHERE nick = ?", (nick,)).fetchone():
                continue
            self.add_seed_account(nick, account["password"])
            for role in account.get("roles", []):
                self.db.execute("INSERT OR IGNORE INTO roles VALUES (?, ?)", (nick, role))
            cents = seed.get("cash_balances", {}).get(nick)
            if cents is not None:
                self.db.execute("INSERT OR IGNORE INTO cash_accounts VALUES (?, ?)", (nick, int(cents)))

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
            self.add_seed_account(account["nick"], account["password"])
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

    def now(self):
        """The server's clock for deadlines and ages: the real time, moved on by
        the seconds the clock file (--clock-file) holds, so a test can let a
        deadline pass."""
        offset = 0.0
        if self.clock_file:
            try:
                with open(self.clock_file, encoding="utf-8") as source:
                    offset = float(source.read().strip() or 0)
            except (OSError, ValueError):
                offset = 0.0
        return time.time() + offset

    # Sessions and the retry memory.
    def prepare_sessions(self):
        """Gives the sessions of an older server's file the columns their ages
        and clients need; its unused sessions, of no known age, are forgotten."""
        columns = [row[1] for row in self.db.execute("PRAGMA table_info(sessions)")]
        for column, kind in (("created", "REAL"), ("client", "TEXT")):
            if column not in columns:
                self.db.execute("ALTER TABLE sessions ADD COLUMN %s %s" % (column, kind))
        self.db.execute("CREATE INDEX IF NOT EXISTS unused_sessions ON sessions (client, created) WHERE nick = ''")
        self.db.execute("CREATE INDEX IF NOT EXISTS sessions_by_player ON sessions (nick)")
        self.db.execute("DELETE FROM sessions WHERE nick = '' AND created IS NULL")

    def prepare_games(self):
        """Gives the games of an older server's file the mark of a credit
        used (its runs tell which were)."""
        if "used" not in [row[1] for row in self.db.execute("PRAGMA table_info(games)")]:
            self.db.execute("ALTER TABLE games ADD COLUMN used INTEGER DEFAULT 0")
            self.db.execute("UPDATE games SET used = 1 WHERE id IN (SELECT credit FROM runs)")

    def session_nick(self, session_id):
        """The session's player ("" before its login); None for a session never
        handed out or forgotten."""
        row = self.db.execute("SELECT nick, created FROM sessions WHERE id = ?", (session_id,)).fetchone()
        if row is None:
            return None
        nick, created = row
        if not nick and (created is None or created < self.now() - self.session_seconds):
            return None
        return nick

    def forget_oldest_unused(self, count, client=None):
        """Forgets the count oldest unused sessions (of the client, when given)."""
        if count <= 0:
            return
        if client is None:
            self.db.execute("DELETE FROM sessions WHERE id IN (SELECT id FROM sessions WHERE nick = '' "
                            "ORDER BY created, id LIMIT ?)", (count,))
        else:
            self.db.execute("DELETE FROM sessions WHERE id IN (SELECT id FROM sessions WHERE nick = '' "
                            "AND client = ? ORDER BY created, id LIMIT ?)", (client, count))

    def keep_newest_sessions(self, nick, session_id):
        """Forgets the player's sessions older than his newest ones (the one
        just logged into among them), and what was kept for them."""
        old = [row[0] for row in self.db.execute(
            "SELECT id FROM sessions WHERE nick = ? AND id <> ? ORDER BY id DESC LIMIT -1 OFFSET ?",
            (nick, session_id, self.sessions_per_player - 1)).fetchall()]
        for forgotten in old:
            for table in ("sessions", "session_started_pushes", "session_tournament_pushes"):
                column = "id" if table == "sessions" else "session"
                self.db.execute("DELETE FROM %s WHERE %s = ?" % (table, column), (forgotten,))

    def new_session(self, first_id, client=""):
        """A new session for the client. Sessions handed out without a login
        cost the file a row each: the expired ones are forgotten, and a
        client, or all clients together, at their bound give up their oldest
        unused session for the new one. Ids are never handed out twice."""
        now = self.now()
        self.db.execute("DELETE FROM sessions WHERE nick = '' AND created < ?", (now - self.session_seconds,))
        held = self.db.execute("SELECT COUNT(*) FROM sessions WHERE nick = '' AND client = ?",
                               (client,)).fetchone()[0]
        self.forget_oldest_unused(held - self.sessions_per_client + 1, client)
        held = self.db.execute("SELECT COUNT(*) FROM sessions WHERE nick = ''").fetchone()[0]
        self.forget_oldest_unused(held - self.max_sessions + 1)
        row = self.db.execute("SELECT value FROM server_state WHERE key = 'last_session'").fetchone()
        last = row[0] if row is not None else (self.db.execute("SELECT MAX(id) FROM sessions").fetchone()[0] or 0)
        session_id = max(first_id, last + 1)
        self.db.execute("INSERT INTO sessions (id, nick, created, client) VALUES (?, '', ?, ?)",
                        (session_id, now, client))
        self.db.execute("INSERT OR REPLACE INTO server_state VALUES ('last_session', ?)", (session_id,))
        self.db.commit()
        return session_id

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

    # Commands: each answers the columns after the word, error code first.
    def answer(self, word, values, nick, authorization=None):
        """The columns of a command's answer; authorization is the values of
        the batch's login line, which the login and logout lines read."""
        handler = getattr(self, "cmd_" + word, None)
        try:
            # A word without a handler is no command of this server: never
            # answered as done.
            if handler is None:
                columns = ["15", "ERROR_WRONGCOMMAND"]
            elif word in AUTHORIZATION_WORDS:
                columns = handler(values, nick, authorization or {})
            else:
                columns = handler(values, nick)
        except BadArgument:
            columns = ["7", "ERROR_WRONGARGUMENTS"]
        except sqlite3.Error as error:
            columns = ["7", "database: %s" % error]
        except Exception:  # a fault of ours must still give the batch its answer
            columns = ["8", "ERROR_INTERNALERROR"]
        self.db.commit()
        return [str(c) for c in columns]
