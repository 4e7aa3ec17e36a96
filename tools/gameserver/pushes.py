"""The pushes that ride on the answer to a batch's authorization.

The local server has no connection of its own to the player: what it owes him
(the running tournaments, friend match news) waits in the database until his
next batch, at most 16 pushes an answer.
"""

from gameserver.commandtext import escape
from gameserver.racekind import QUALIFYING_KIND, TournamentState, has_qualifying_id, qualifying_id


# What the game reads of one push: a text of at most MAX_PUSH_TEXT characters
# holding at most MAX_PUSH_PAIRS key=value pairs (its command among them); it
# drops a longer one whole.
MAX_PUSH_TEXT = 4096
MAX_PUSH_PAIRS = 64


def push_text(command, pairs):
    return "command=%s&" % command + "&".join("%s=%s" % (key, escape(str(value))) for key, value in pairs)


def started_tournaments_text(listed):
    pairs = [("count", len(listed))]
    for index, (tid, name, track, kind) in enumerate(listed):
        pairs += [("id%d" % index, tid), ("name%d" % index, name), ("track%d" % index, track),
                  ("kind%d" % index, kind)]
    return push_text("pushstartedtournaments", pairs)


def readable(text):
    return len(text) <= MAX_PUSH_TEXT and text.count("&") + 1 <= MAX_PUSH_PAIRS


class SessionPushes:
    """The pushes of the database server."""

    def started_tournaments_push(self):
        """The running tournaments as a "pushstartedtournaments" push; a
        tournament's kind is its live match-making class (2 or 3), 2 (the
        regular class) for one without live match-making. The qualifyings
        come first (most players race them before any tournament), as many
        as the game reads beside every running tournament: those of the
        running tournaments' tracks first, then those with runs."""
        running = [row for row in self.tournaments()
                   if self.tournament_state(row[5], row[6]) is TournamentState.RUNNING]
        classes = dict(self.db.execute("SELECT id, class FROM live_tournaments").fetchall())
        tournaments = []
        for tid, name, track, *_ in running:
            entry = (tid, name or "", track, classes.get(tid, 2))
            if readable(started_tournaments_text(tournaments + [entry])):
                tournaments.append(entry)
        qualifyings = []
        for track, weather in self.qualifyings():
            if not has_qualifying_id(track, weather):
                continue
            entry = (qualifying_id(track, weather), "Qualifying", track, QUALIFYING_KIND)
            if not readable(started_tournaments_text(qualifyings + [entry] + tournaments)):
                break
            qualifyings.append(entry)
        return started_tournaments_text(qualifyings + tournaments)

    def tournament_info_push(self, nick=None):
        """The running tournaments of the live match-making as a
        "pushtournamentinfo" push, "tournaments" holding one row
        "(id,track,class,strength,loss0,win0,loss1,win1,loss2,win2)" each,
        the strength the player's (the seed's until his first quick match
        there ended); None without such tournaments."""
        rows = self.db.execute("SELECT t.id, t.track, l.class, COALESCE(s.strength, l.strength), l.limits, "
                               "t.start, t.stop FROM tournaments t JOIN live_tournaments l ON l.id = t.id "
                               "LEFT JOIN quick_strengths s ON s.tournament = t.id AND s.nick = ? ORDER BY t.id",
                               (nick,)).fetchall()
        running = ["(%d,%d,%d,%d,%s)" % row[:5] for row in rows
                   if self.tournament_state(row[5], row[6]) is TournamentState.RUNNING]

        def text(parts):
            return push_text("pushtournamentinfo", [("tournaments", "(" + ",".join(parts) + ")")])
        kept = []
        for part in running:
            if readable(text(kept + [part])):
                kept.append(part)
        return text(kept) if kept else None

    def take_tournament_info_push(self, session_id, nick=None):
        """The tournament-info push when the session has not been told it yet
        or it changed, else None."""
        push = self.tournament_info_push(nick)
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
        tournaments = self.take_tournament_info_push(session_id, nick)
        if tournaments is not None:
            pushes.append(tournaments)
        rows = self.db.execute("SELECT id, push FROM friend_pushes WHERE nick = ? ORDER BY id LIMIT ?",
                               (nick, 16 - len(pushes))).fetchall()
        for row in rows:
            self.db.execute("DELETE FROM friend_pushes WHERE id = ?", (row[0],))
        self.db.commit()
        return pushes + [row[1] for row in rows]
