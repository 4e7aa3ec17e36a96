"""Races: a game's credit, the run it sends, the plain rankings and the ghosts.

A run counts once its credit ("newgame") is still valid and belongs to the
sender; rankings and ghosts rank the best run per player.
"""

import time

from gameserver.commandtext import as_int, item_text
from gameserver.limits import MAX_RACE_TEXT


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

    def cmd_newgame(self, values, nick):
        if "tournamentid" in values or "privatetournamentid" in values:
            track, weather = 0, 0
            tournament = as_int(values.get("tournamentid", values.get("privatetournamentid")))
        else:
            track, weather, tournament = as_int(values.get("track")), as_int(values.get("weather")), None
        if tournament is not None and not self.quick_player_of(nick, tournament):
            return ["7", "ERROR_NOMATCH"]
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
