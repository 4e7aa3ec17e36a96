"""Races: a game's credit, the run it sends, the plain rankings and the ghosts.

A run counts once its credit ("newgame") is still valid and belongs to the
sender; rankings and ghosts rank the best run per player.
"""

import time

from gameserver.commandtext import as_int, item_text
from gameserver.friends import FRIEND_MATCH_RACE_BASE
from gameserver.limits import MAX_RACE_TEXT
from gameserver.matches import QUICK_MATCH_RACE_BASE, QUICK_MATCH_RACES, RACING
from gameserver.tournaments import QUALIFYING_IDS


GAME_SECONDS = 900


class RaceCommands:
    """The races' commands of the database server."""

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

    def race_refusal(self, nick, tournament, private, sending):
        """The error columns when the player may not race under this id, else
        None: a private tournament must be open to him, a friend match
        started with him in it, a tournament known and running. A run of a
        quick match (sending) is taken only while he races it; a credit of it
        is handed out while he did not give it up, refuse it or leave it and
        nobody called it off (the game asks for its next credit with the run
        it sends)."""
        if private:
            if tournament not in [row[0] for row in self.private_tournament_rows(nick)]:
                return ["14", "ERROR_NOTOURNAMENT"]
            return None
        if QUICK_MATCH_RACE_BASE < tournament < QUICK_MATCH_RACE_BASE + QUICK_MATCH_RACES:
            part = self.quick_part(nick, tournament - QUICK_MATCH_RACE_BASE)
            if part is None:
                return ["7", "ERROR_NOMATCH"]
            own, match = part
            if sending and (own not in RACING or match != "racing"):
                return ["7", "ERROR_NOMATCH"]
            if not sending and (own not in RACING + ("sent",) or match == "cancelled"):
                return ["7", "ERROR_NOMATCH"]
            return None
        if FRIEND_MATCH_RACE_BASE < tournament < QUICK_MATCH_RACE_BASE:
            if not self.friend_match_player(nick, tournament - FRIEND_MATCH_RACE_BASE):
                return ["7", "ERROR_NOMATCH"]
            return None
        row = self.db.execute("SELECT start, stop FROM tournaments WHERE id = ?", (tournament,)).fetchone()
        if row is None:
            return ["14", "ERROR_NOTOURNAMENT"]
        state = self.tournament_state(*row)
        if state == 2:
            return ["11", "ERROR_SEASONOVER"]
        if state == 1:
            return ["14", "ERROR_NOTOURNAMENT"]
        return None

    def private_tournament_id(self, tournament):
        """Whether a game's race id is a private tournament's (the tournaments' own ids come first)."""
        if self.db.execute("SELECT 1 FROM tournaments WHERE id = ?", (tournament,)).fetchone():
            return False
        return self.db.execute("SELECT 1 FROM private_tournaments WHERE id = ?", (tournament,)).fetchone() is not None

    def cmd_newgame(self, values, nick):
        if "tournamentid" in values or "privatetournamentid" in values:
            track, weather = 0, 0
            private = "tournamentid" not in values
            tournament = as_int(values.get("tournamentid", values.get("privatetournamentid")))
            if not private and QUALIFYING_IDS <= tournament < QUALIFYING_IDS + 100000000:
                # The menu lists a qualifying as a tournament: its run is a
                # plain run of its track and weather.
                (track, weather), tournament = divmod(tournament - QUALIFYING_IDS, 100), None
            else:
                refusal = self.race_refusal(nick, tournament, private, False)
                if refusal is not None:
                    return refusal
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
        # A run takes some time: none, or less than none, is no run.
        if as_int(values.get("time")) <= 0:
            return ["7", "ERROR_WRONGARGUMENTS"]
        game = self.db.execute("SELECT nick, track, weather, tournament, expires FROM games WHERE id = ?",
                               (credit,)).fetchone()
        if game is None or game[0] != nick or game[4] < time.time():
            return ["7", "ERROR_INVALIDCREDIT"]
        # What allowed the credit may have ended since (the tournament, the
        # player's part in the match, his membership).
        if game[3] is not None:
            refusal = self.race_refusal(nick, game[3], self.private_tournament_id(game[3]), True)
            if refusal is not None:
                return refusal
        self.db.execute("INSERT OR IGNORE INTO runs (credit, nick, track, weather, tournament, time, data) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)", (credit, nick, game[1], game[2], game[3],
                                                         as_int(values.get("time")), data))
        self.quick_run_in(nick, game[3])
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
        rows = self.best_runs(where, parameters)
        return ["0", self.rows_text(rows[:max(0, as_int(values.get("maxquantity"), 10))], 1, len(rows))]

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
        return ["0", "ok", rows[index][2], self.rows_text(rows[first:index + 3], first + 1, len(rows))]
