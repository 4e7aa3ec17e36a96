"""Races: a game's credit, the run it sends, the plain rankings and the ghosts.

A credit ("newgame") is handed out only for a race the player may race; a
run counts once, on the sender's own unexpired credit, and takes no more time
than has passed since the credit was handed out; rankings and ghosts rank
the best run per player.
"""

from gameserver.commandtext import BadArgument, as_int, item_text
from gameserver.limits import MAX_RACE_TEXT
from gameserver.matches import RACING
from gameserver.racekind import Kind, TournamentState, race_of
from gameserver.tournaments import runs_of


GAME_SECONDS = 900
# A developer's game adds an hour to the time it sends, so that its runs rank
# behind every player's: that hour is no race time. No credit lasts an hour,
# so no player's run reaches it.
DEVELOPER_HOUR_MS = 3600000


def race_ms(run_time):
    """The race time of a run's sent time (a developer's hour taken off)."""
    return run_time - DEVELOPER_HOUR_MS if run_time >= DEVELOPER_HOUR_MS else run_time


class RaceCommands:
    """The races' commands of the database server."""

    def requested_race(self, values):
        """The race a request names: its tournament form ("tournamentid", or
        "privatetournamentid" for a private tournament), else its track form
        ("track" and "weather"). Both tournament forms at once name no race."""
        if "tournamentid" in values and "privatetournamentid" in values:
            raise BadArgument("tournamentid")
        if "privatetournamentid" in values:
            return race_of(as_int(values.get("privatetournamentid")), private=True)
        if "tournamentid" in values:
            return race_of(as_int(values.get("tournamentid")))
        return race_of(None, track=as_int(values.get("track")), weather=as_int(values.get("weather")))

    def stored_race(self, tournament, track=None, weather=None):
        """The race of a stored game or run (its race id, or its track and
        weather without one): an id of the tournament range is a private
        tournament's when no tournament has it."""
        return race_of(tournament, tournament is not None and self.private_tournament_id(tournament), track, weather)

    def where_track(self, values, track_key, weather_key, nick=None):
        """The WHERE clause and parameters of the runs of the race the request
        names. A private tournament closed to the player (given) is refused
        as its page is (error 7): its ranking and ghosts are its members'."""
        if "tournamentid" in values or "privatetournamentid" in values:
            tid = as_int(values.get("tournamentid", values.get("privatetournamentid")))
            if nick is not None and self.closed_to(nick, tid):
                raise BadArgument("privatetournamentid")
            return runs_of(tid)
        return "track = ? AND weather = ? AND tournament IS NULL", (as_int(values.get(track_key)),
                                                                     as_int(values.get(weather_key)))

    def closed_to(self, nick, tournament):
        """Whether the id is a private tournament's that is not open to the player."""
        return self.private_tournament_id(tournament) and \
            tournament not in [row[0] for row in self.private_tournament_rows(nick)]

    def best_runs(self, where, parameters):
        """(nick, time, data) of the best run per player, fastest first."""
        return self.db.execute(
            "SELECT nick, MIN(time), data FROM runs WHERE " + where + " GROUP BY nick ORDER BY MIN(time), nick",
            parameters).fetchall()

    @staticmethod
    def rows_text(rows, first_rank=1, field=None):
        """The ranking rows: rank, nick, time, the share of the ranked field
        (field players, all of rows when not given) at or behind the run in
        percent (the leader's 100), edition."""
        field = len(rows) if field is None else field
        return "(" + ",".join("(%d,%s,%d,%d,gold)" % (first_rank + i, item_text(nick), time,
                                                       RaceCommands.field_share(first_rank + i, field))
                              for i, (nick, time, _) in enumerate(rows)) + ")"

    @staticmethod
    def field_share(rank, field):
        return (100 * (field - rank + 1)) // field if field > 0 and 1 <= rank <= field else 0

    def race_refusal(self, nick, race, sending):
        """The error columns when the player may not race the race, else None:
        a qualifying on a track and weather the game has, a private tournament
        open to him, a friend match he was in when it started and that is not
        closed, a tournament known and running. A run of a quick match
        (sending) is taken only while he races it; a credit of it is handed
        out while he did not give it up, refuse it or leave it and nobody
        called it off (the game asks for its next credit with the run it
        sends)."""
        if race.kind is Kind.QUALIFYING:
            return None if self.has_race(race.track, race.weather) else ["7", "ERROR_WRONGARGUMENTS"]
        if race.kind is Kind.PRIVATE_TOURNAMENT:
            if race.number not in [row[0] for row in self.private_tournament_rows(nick)]:
                return ["14", "ERROR_NOTOURNAMENT"]
            return None
        if race.kind is Kind.QUICK_MATCH:
            part = self.quick_part(nick, race.number)
            if part is None:
                return ["7", "ERROR_NOMATCH"]
            own, match = part
            if sending and (own not in RACING or match != "racing"):
                return ["7", "ERROR_NOMATCH"]
            if not sending and (own not in RACING + ("sent",) or match == "cancelled"):
                return ["7", "ERROR_NOMATCH"]
            return None
        if race.kind is Kind.FRIEND_MATCH:
            if not self.friend_match_player(nick, race.number):
                return ["7", "ERROR_NOMATCH"]
            return None
        row = self.db.execute("SELECT start, stop FROM tournaments WHERE id = ?", (race.number,)).fetchone()
        if row is None:
            return ["14", "ERROR_NOTOURNAMENT"]
        state = self.tournament_state(*row)
        if state is TournamentState.ENDED:
            return ["11", "ERROR_SEASONOVER"]
        if state is TournamentState.NOT_STARTED:
            return ["14", "ERROR_NOTOURNAMENT"]
        return None

    def private_tournament_id(self, tournament):
        """Whether a game's race id is a private tournament's (the tournaments' own ids come first)."""
        if self.db.execute("SELECT 1 FROM tournaments WHERE id = ?", (tournament,)).fetchone():
            return False
        return self.db.execute("SELECT 1 FROM private_tournaments WHERE id = ?", (tournament,)).fetchone() is not None

    def cmd_newgame(self, values, nick):
        race = self.requested_race(values)
        refusal = self.race_refusal(nick, race, False)
        if refusal is not None:
            return refusal
        # The menu lists a qualifying as a tournament: its run is a plain run
        # of its track and weather.
        if race.kind is Kind.QUALIFYING:
            track, weather, tournament = race.track, race.weather, None
        else:
            track, weather, tournament = 0, 0, race.id
        cursor = self.db.execute("INSERT INTO games (nick, track, weather, tournament, expires) VALUES (?, ?, ?, ?, ?)",
                                 (nick, track, weather, tournament, self.now() + GAME_SECONDS))
        return ["0", cursor.lastrowid, GAME_SECONDS * 1000]

    def credit_refusal(self, credit, nick, run_time):
        """The error columns when the run may not be sent on the credit, else
        None. The credit is the sender's own, unexpired and unused: a credit
        counts one run (a retry of the same request gets its kept answer).
        A run takes some time, and no more than has passed since its credit
        was handed out."""
        game = self.db.execute("SELECT nick, expires, used FROM games WHERE id = ?", (credit,)).fetchone()
        now = self.now()
        if game is None or game[0] != nick or game[1] < now or game[2] or \
                self.db.execute("SELECT 1 FROM runs WHERE credit = ?", (credit,)).fetchone():
            return ["7", "ERROR_INVALIDCREDIT"]
        handed = game[1] - GAME_SECONDS
        raced = race_ms(run_time)
        if raced <= 0 or raced > (now - handed) * 1000 * self.race_time_scale:
            return ["7", "ERROR_WRONGARGUMENTS"]
        return None

    def cmd_sendgame(self, values, nick):
        data = values.get("data", "")
        if len(data) > MAX_RACE_TEXT:
            return ["7", "ERROR_RACEDATATOOLONG"]
        credit = as_int(values.get("credit"), -1)
        run_time = as_int(values.get("time"))
        refusal = self.credit_refusal(credit, nick, run_time)
        if refusal is not None:
            return refusal
        track, weather, tournament = self.db.execute("SELECT track, weather, tournament FROM games WHERE id = ?",
                                                     (credit,)).fetchone()
        # What allowed the credit may have ended since (the tournament, the
        # player's part in the match, his membership).
        race = self.stored_race(tournament, track, weather)
        refusal = self.race_refusal(nick, race, True)
        if refusal is not None:
            return refusal
        self.db.execute("INSERT INTO runs (credit, nick, track, weather, tournament, time, data) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)", (credit, nick, track, weather, tournament, run_time, data))
        self.db.execute("UPDATE games SET used = 1 WHERE id = ?", (credit,))
        if race.kind is Kind.QUICK_MATCH:
            self.quick_run_in(nick, race.number)
        if tournament is None:
            where, parameters = "track = ? AND weather = ? AND tournament IS NULL", (track, weather)
        else:
            where, parameters = "tournament = ?", (tournament,)
        ranks = [row[0] for row in self.best_runs(where, parameters)]
        # Column 0 is the bonus code the result screen shows first (none here),
        # column 1 the run's rank, further columns messages for the player.
        return ["0", "", ranks.index(nick) + 1 if nick in ranks else 0]

    def cmd_getranking(self, values, nick):
        if "global" in values:
            return self.menu_ranking(values, nick)
        where, parameters = self.where_track(values, "track", "weather", nick)
        rows = self.best_runs(where, parameters)
        return ["0", self.rows_text(rows[:max(0, as_int(values.get("maxquantity"), 10))], 1, len(rows))]

    def cmd_getghost(self, values, nick):
        where, parameters = self.where_track(values, "trackid", "weatherid", nick)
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
        return ["0", "ok", rows[index][2], self.rows_text(rows[first:index + 3], first + 1, len(rows))]
