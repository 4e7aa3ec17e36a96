"""The menu's rankings and player statistics, and the replay of a ranked run.

The menu reads its lines as bracket groups, so every text placed in them has
its separators dropped (item_text).
"""

import time

from gameserver.commandtext import BadArgument, as_int, item_text
from gameserver.races import GAME_SECONDS
from gameserver.tournaments import runs_of


def time_module_stamp(seconds):
    """Fourteen digits of local time, as match records give their time."""
    return time.strftime("%Y%m%d%H%M%S", time.localtime(seconds))


class RankingCommands:
    """The menu ranking's commands of the database server."""

    # The menu's rankings and player statistics. A run in a tournament counts
    # as one match of its player; its credit is the match id.
    @staticmethod
    def rank_line(nick, rank, time):
        return "((%s,demo,0),%d,%d,0,0,0,0,0)" % (item_text(nick), rank, time)

    def menu_ranking(self, values, nick):
        """One ranking line a column: the tournament's best run per player."""
        tournament = self.open_tournament(values, nick)
        rows = self.best_runs(*runs_of(tournament))[:max(0, as_int(values.get("maxquantity"), 10))]
        return ["0"] + [self.rank_line(row[0], i + 1, row[1]) for i, row in enumerate(rows)]

    def open_tournament(self, values, nick):
        """The request's "tournamentid"; a private tournament closed to the
        player is refused as its page is (error 7)."""
        tournament = as_int(values.get("tournamentid"))
        if self.closed_to(nick, tournament):
            raise BadArgument("tournamentid")
        return tournament

    def match_line(self, tournament, credit, nick, time, position):
        created = self.db.execute("SELECT expires FROM games WHERE id = ?", (credit,)).fetchone()
        stamp = time_module_stamp(created[0] - GAME_SECONDS if created else 0)
        player = "((%s,demo,0),%d,1,%d,0,0,0,0,%d,0)" % (item_text(nick), position, time, credit)
        return "(%d,%d,%s,0,1,%s,%d,1,1)" % (tournament, credit, stamp, player, credit)

    def cmd_getplayerstats(self, values, nick):
        """The change mark, the sort mode, the player's own line and his
        matches: sort mode 2 the newest first, 1 the best; nothing new when
        the request's change mark is the current one."""
        tournament = self.open_tournament(values, nick)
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
        row = self.db.execute("SELECT nick, data, tournament FROM runs WHERE credit = ?",
                              (as_int(values.get("matchid")),)).fetchone()
        if row is None or (row[2] is not None and self.closed_to(nick, row[2])):
            return ["7", "ERROR_WRONGARGUMENTS"]
        return ["0", "1,(%d,,,%s)" % (as_int(values.get("matchid")), item_text(row[1]))]
