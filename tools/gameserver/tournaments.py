"""Tournaments, qualifyings and private tournaments, and the modes that list
them (tournament, qualifying, quick tournament, video).

A qualifying (the runs of a track and weather outside any tournament) is listed
and ranked under an id of its own, so the menu treats it as a tournament.
"""

from gameserver.commandtext import as_int, item_text
from gameserver.racekind import Kind, TournamentState, race_of, tournament_state


DAY_SECONDS = 24 * 3600


def runs_of(tournament):
    """The WHERE clause and parameters of a ranking's runs: a qualifying's id
    names its track and weather, any other id its tournament."""
    race = race_of(tournament)
    if race.kind is Kind.QUALIFYING:
        return "track = ? AND weather = ? AND tournament IS NULL", (race.track, race.weather)
    return "tournament = ?", (tournament,)


class TournamentCommands:
    """The tournaments' commands of the database server."""

    def qualifyings(self):
        """(track, weather) of every qualifying, those the running tournaments
        are raced on first, then those with a qualifying run, each part in
        order. Runs stored on a track or weather the game does not have (an
        older server took them) list none."""
        raced = sorted({(track, weather) for _, _, track, weather, _, start, stop in self.tournaments()
                        if self.tournament_state(start, stop) is TournamentState.RUNNING})
        ran = self.db.execute("SELECT DISTINCT track, weather FROM runs WHERE tournament IS NULL "
                              "ORDER BY track, weather").fetchall()
        return raced + [pair for pair in ran if pair not in raced and self.has_race(*pair)]

    def tournaments(self):
        return self.db.execute("SELECT id, name, track, weather, title, start, stop FROM tournaments ORDER BY id"
                               ).fetchall()

    @staticmethod
    def tournament_state(start, stop):
        """The tournament's state now (racekind.tournament_state)."""
        return tournament_state(start, stop)

    def cmd_starttournamentmode(self, values, nick):
        rows = self.tournaments()
        if not rows:
            return ["0", "no tournament"]
        tid, name, track, weather, title, start, stop = rows[0]
        state = self.tournament_state(start, stop)
        playable = 1 if state is TournamentState.RUNNING else 0
        return ["0", "ok", 0, name, playable, int(state), title, track, weather, tid, start, stop]

    def cmd_startqualifyingmode(self, values, nick):
        return ["0", "Qualifying is open"]

    def private_tournament_rows(self, nick):
        return self.db.execute(
            "SELECT id, name, second, track, weather, options FROM private_tournaments p WHERE "
            "NOT EXISTS (SELECT 1 FROM private_members m WHERE m.tournament = p.id) OR "
            "EXISTS (SELECT 1 FROM private_members m WHERE m.tournament = p.id AND m.nick = ?) ORDER BY id",
            (nick,)).fetchall()

    def private_tournament_seconds_left(self):
        """The seconds a private tournament still runs: the home server's run
        for the day, until midnight of its clock (UTC)."""
        now = int(self.now())
        return DAY_SECONDS - now % DAY_SECONDS

    def cmd_getactivept(self, values, nick):
        # A tournament without members is open to every player.
        items = ["(%d,%s,%d,%d,%s,%s)" % (tid, item_text(name), track, weather, item_text(second), options)
                 for tid, name, second, track, weather, options in self.private_tournament_rows(nick)]
        return ["0", "(" + ",".join(items) + ")"]

    def cmd_setprivatetournamentbesttime(self, values, nick):
        """A run of the private tournament, sent as "sendgame" sends one: its
        credit must be of a game of this tournament, which must be open to
        the player; the tournament's ranking then shows his best run."""
        wanted = as_int(values.get("privatetournamentid"))
        credit = as_int(values.get("credit"), -1)
        game = self.db.execute("SELECT tournament FROM games WHERE id = ?", (credit,)).fetchone()
        if game is None or game[0] != wanted:
            return ["7", "ERROR_INVALIDCREDIT"]
        if wanted not in [row[0] for row in self.private_tournament_rows(nick)]:
            return ["14", "ERROR_NOTOURNAMENT"]
        answer = self.cmd_sendgame(values, nick)
        return answer[:1] if answer[0] == "0" else answer

    def cmd_getprivatetournament(self, values, nick):
        wanted = as_int(values.get("privatetournamentid"))
        for tid, name, second, track, weather, options in self.private_tournament_rows(nick):
            if tid == wanted:
                rows = self.best_runs("tournament = ?", (tid,))
                return ["0", item_text(name), item_text(second), track, weather,
                        self.private_tournament_seconds_left(), self.rows_text(rows), options]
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
