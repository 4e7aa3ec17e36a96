"""The money races (path /cash/server): stakes, matches, their deadlines,
the validators' verdicts and the settling of stakes.

Money only ever moves in cash_settle, once both runs of a match have a verdict,
so that no command on its own can pay anyone; no validator judges a match he
plays in.
"""

import math
import secrets
import sqlite3
import time

from gameserver.commandtext import BadArgument, as_int, escape
from gameserver.limits import MAX_RACE_TEXT


# The money races' commands arrive on their own path, with the same digest and
# session as the game's; their replies are key and value columns.
CASH_PATH = "/cash/server"
CASH_VALIDATION_WORDS = {"vallogin", "valgetrace", "valsetrace"}
# The three offered stakes and a new cash account's balance, in cents.
CASH_STAKES = [100, 500, 1000]
CASH_START_BALANCE = 2000
CASH_MAX_SECONDS = 600
# A match offered to two players is void unless both confirmed it within the
# start limit; a confirmed player's run is due maxtime after his first confirmation,
# with time for the transfer of a run sent as the deadline passed.
CASH_START_SECONDS = 240
CASH_SEND_SECONDS = 30
# A run handed to a validator goes to another one when no verdict came in time.
CASH_CHECK_SECONDS = 120
CASH_MATCHES_LISTED = 5


class CashCommands:
    """The cash commands of the database server."""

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
        """The cash games' clock: the server's (see Database.now)."""
        return self.now()

    def cash_prepare(self):
        """Gives a database of an older server the columns the deadlines and hand-outs need."""
        if self.cash_schema_ready:
            return
        columns = [row[1] for row in self.db.execute("PRAGMA table_info(cash_entries)")]
        if "due" not in columns:
            self.db.execute("ALTER TABLE cash_entries ADD COLUMN due REAL")
        columns = [row[1] for row in self.db.execute("PRAGMA table_info(cash_checks)")]
        if "handed" not in columns:
            self.db.execute("ALTER TABLE cash_checks ADD COLUMN handed REAL")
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
            "SELECT m.id, m.state, m.ante, m.created, e.time, e.crashes, e.profit, e.finished FROM cash_entries e "
            "JOIN cash_matches m ON m.id = e.match WHERE e.nick = ? ORDER BY m.id DESC LIMIT ?",
            (nick, CASH_MATCHES_LISTED)).fetchall()
        for i, (match, state, ante, created, own_time, crashes, profit, own_finished) in enumerate(rows):
            other = self.db.execute("SELECT nick, time, crashes, finished FROM cash_entries "
                                    "WHERE match = ? AND nick <> ?", (match, nick)).fetchone()
            pairs += [("matchid%d" % i, match), ("state%d" % i, state), ("ma%d" % i, self.money(ante)),
                      ("date%d" % i, time.strftime("%Y-%m-%d %H:%M", time.gmtime(created))),
                      ("mp%d" % i, self.money(profit or 0)), ("mt%d" % i, own_time or 0),
                      ("mtt%d" % i, own_time or 0), ("mc%d" % i, crashes or 0),
                      ("ms%d" % i, "racing" if own_finished is None else "sent")]
            if other is not None:
                pairs += [("on%d" % i, other[0]), ("ot%d" % i, other[1] or 0), ("ott%d" % i, other[1] or 0),
                          ("oc%d" % i, other[2] or 0), ("os%d" % i, "racing" if other[3] is None else "sent")]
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
        now = self.cash_now()
        # The run is due maxtime after the first confirmation. A confirmation
        # sent again (the game's retry after a broken connection) keeps that
        # deadline, or confirming every few minutes would keep a match
        # racing, and the opponent's stake held, without end.
        due = self.db.execute("SELECT due FROM cash_entries WHERE match = ? AND nick = ?",
                              (match, nick)).fetchone()[0]
        left = CASH_MAX_SECONDS
        if not entry[1] or due is None:
            self.db.execute("UPDATE cash_entries SET confirmed = 1, due = ? WHERE match = ? AND nick = ?",
                            (now + CASH_MAX_SECONDS + CASH_SEND_SECONDS, match, nick))
        else:
            # The game's deadline is maxtime from its answer, so maxtime is
            # the whole seconds really left, never more.
            left = max(0, min(CASH_MAX_SECONDS, math.floor(due - CASH_SEND_SECONDS - now)))
        own_hash = self.db.execute("SELECT hash FROM cash_entries WHERE match = ? AND nick = ?",
                                   (match, nick)).fetchone()[0]
        other = self.db.execute("SELECT nick FROM cash_entries WHERE match = ? AND nick <> ?",
                                (match, nick)).fetchone()
        return [("errorcode", 0), ("hash", own_hash), ("maxtime", left),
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
            return self.cash_ended_while_away(nick) or self.cash_error(1, "You are not in this match")
        match = entry[0]
        self.db.execute("UPDATE cash_entries SET finished = ?, time = ?, crashes = ?, data = ? "
                        "WHERE match = ? AND nick = ?", (finished, race_time, crashes, data, match, nick))
        waiting = self.db.execute("SELECT COUNT(*) FROM cash_entries WHERE match = ? AND finished IS NULL",
                                  (match,)).fetchone()[0]
        players = [n for (n,) in self.db.execute("SELECT nick FROM cash_entries WHERE match = ?", (match,))]
        if waiting == 0:
            # Both lobbies learn that the match is being checked, not only
            # the lobby of the run that came last.
            self.db.execute("UPDATE cash_matches SET state = 'checking' WHERE id = ?", (match,))
        else:
            players = [nick]
        for player in players:
            self.cash_push_update(player)
        other = self.db.execute("SELECT finished FROM cash_entries WHERE match = ? AND nick <> ?",
                                (match, nick)).fetchone()
        if not finished:
            message = "You gave up; the result follows once both runs are checked"
        elif other is not None and other[0] == 0:
            message = "Your run is in and your opponent gave up; the result follows once both runs are checked"
        else:
            message = "Your run is in; the result follows once both runs are checked"
        return [("errorcode", 0), ("message", message)]

    def cash_ended_while_away(self, nick):
        """The answer to a run of a player whose newest match was ended by his
        deadline while he was away (paused, say): the run is not taken; he is
        told how the match stands and his balance. None for anyone else."""
        row = self.db.execute(
            "SELECT m.id, m.state, m.ante, e.profit FROM cash_entries e JOIN cash_matches m ON m.id = e.match "
            "WHERE e.nick = ? ORDER BY m.id DESC LIMIT 1", (nick,)).fetchone()
        ended = row is not None and self.db.execute(
            "SELECT 1 FROM cash_entries WHERE match = ? AND nick = ? AND confirmed = 1 AND finished = 0 "
            "AND comment = 'no run in time'", (row[0], nick)).fetchone() is not None
        if not ended:
            return None
        match, state, ante, profit = row
        if state == "paid" and (profit or 0) < 0:
            outcome = "you lost %s" % self.money(ante)
        elif state == "paid":
            outcome = "you won %s" % self.money(ante)
        elif state == "void":
            outcome = "the match is void"
        else:
            outcome = "the match goes on without your run and is being checked"
        self.cash_push_update(nick)
        return [("errorcode", 0),
                ("message", "Your time in match %d ran out while you were away: %s. Your balance: %s"
                 % (match, outcome, self.money(self.cash_balance(nick))))]

    def cash_getgame(self, values, nick):
        match = as_int(values.get("gameid"))
        rows = dict(self.db.execute("SELECT nick, data FROM cash_entries WHERE match = ?", (match,)).fetchall())
        if nick not in rows or len(rows) != 2:
            return self.cash_error(1, "You are not in this match")
        other = [n for n in rows if n != nick][0]
        # The opponent's run is shown only to a player whose own run is in, or
        # once the match is settled: while racing it is the run to beat.
        own = self.db.execute("SELECT e.finished, m.state FROM cash_entries e JOIN cash_matches m ON m.id = e.match "
                              "WHERE e.match = ? AND e.nick = ?", (match, nick)).fetchone()
        if own[0] is None and own[1] in ("open", "racing"):
            return self.cash_error(1, "The other run is shown once yours is in")
        return [("errorcode", 0), ("data0", rows[nick] or ""), ("data1", rows[other] or "")]

    def cash_vallogin(self, values, nick):
        as_int(values.get("trackid"))
        as_int(values.get("weatherid"))
        return [("errorcode", 0)]

    def cash_valgetrace(self, values, nick):
        """The run this validator is to judge. A run handed to him stays his
        until he judges it or his time for it is up: asking again hands the
        same run back, so he cannot skip runs until he comes to the one he
        wants, nor keep runs he skipped from the other validators. Which run
        he gets is the server's order's alone."""
        now = self.cash_now()
        held = self.db.execute(
            "SELECT e.hash, e.data, e.time FROM cash_checks c JOIN cash_entries e "
            "ON e.match = c.match AND e.nick = c.nick JOIN cash_matches m ON m.id = e.match "
            "WHERE c.validator = ? AND c.handed >= ? AND e.handed = c.handed AND e.verdict IS NULL "
            "AND m.state = 'checking'", (nick, now - CASH_CHECK_SECONDS)).fetchone()
        if held is not None:
            run_hash, data, race_time = held
            return [("errorcode", 0), ("hash", run_hash), ("data", data or ""), ("besttime", race_time or 0)]
        # A validator is never handed a run of a match he plays in: his verdict
        # on either run would decide his own stake.
        row = self.db.execute(
            "SELECT e.match, e.nick, e.hash, e.data, e.time FROM cash_entries e JOIN cash_matches m "
            "ON m.id = e.match WHERE m.state = 'checking' AND e.verdict IS NULL AND "
            "(e.handed IS NULL OR e.handed < ?) AND NOT EXISTS (SELECT 1 FROM cash_entries own "
            "WHERE own.match = e.match AND own.nick = ?) ORDER BY e.match, e.nick LIMIT 1",
            (now - CASH_CHECK_SECONDS, nick)).fetchone()
        if row is None:
            return self.cash_error(1000, "Nothing to check")
        match, player, run_hash, data, race_time = row
        self.db.execute("UPDATE cash_entries SET handed = ? WHERE match = ? AND nick = ?", (now, match, player))
        self.db.execute("INSERT OR REPLACE INTO cash_checks (validator, match, nick, handed) VALUES (?, ?, ?, ?)",
                        (nick, match, player, now))
        return [("errorcode", 0), ("hash", run_hash), ("data", data or ""), ("besttime", race_time or 0)]

    def cash_valsetrace(self, values, nick):
        valid = as_int(values.get("isvalid"))
        if valid not in (0, 1):
            raise BadArgument(values.get("isvalid"))
        check = self.db.execute("SELECT match, nick, handed FROM cash_checks WHERE validator = ?",
                                (nick,)).fetchone()
        if check is None:
            return self.cash_error(1, "No run was handed to you")
        match, player, handed = check
        self.db.execute("DELETE FROM cash_checks WHERE validator = ?", (nick,))
        if self.db.execute("SELECT 1 FROM cash_entries WHERE match = ? AND nick = ?", (match, nick)).fetchone():
            return self.cash_error(1, "You play in this match")
        # Only the validator holding the run judges it: once his time was up
        # and the run went to another, his verdict comes too late, whichever
        # of the two comes first.
        current = self.db.execute("SELECT handed FROM cash_entries WHERE match = ? AND nick = ?",
                                  (match, player)).fetchone()
        if current is None or current[0] != handed:
            return self.cash_error(1, "This run was handed to another validator")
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
