"""Tournaments, qualifyings and private tournaments, and the modes that list
them (tournament, qualifying, quick tournament, video).

A qualifying (the runs of a track and weather outside any tournament) is listed
and ranked under an id of its own, so the menu treats it as a tournament.
"""

import time

from gameserver.commandtext import as_int, item_text


# The menu's rankings list each qualifying (the runs of a track and weather
# outside any tournament) among the started tournaments under an id of its
# own, of a kind no tournament class has; friend matches use the ids from
# 1000000 on.
QUALIFYING_IDS = 900000000
DAY_SECONDS = 24 * 3600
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


class TournamentCommands:
    """The tournaments' commands of the database server."""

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
