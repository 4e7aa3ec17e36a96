"""The validators' queue: the unchecked runs of a race and their verdicts.

Only an account with the validator role (which only the seed gives) may ask,
since a verdict drops or keeps another player's run; a validator is never
handed his own runs, and his verdict on one is refused.
"""

from gameserver.commandtext import INT32, as_int, item_text


VALIDATION_WORDS = {"getuncheckedgames", "setcheckedgame"}
VALIDATOR = "validator"


class ValidationCommands:
    """The validation commands of the database server."""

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
            "WHERE level = 0 AND nick <> ? AND position >= ? AND position <= ? ORDER BY position LIMIT ?",
            parameters + (nick, first, last, quantity)).fetchall()
        columns = ["%s,%d,%d,%s,%d" % (item_text(n), t, c, item_text(d), p) for n, t, c, d, p in rows]
        return ["0"] + columns + ["end"]

    def cmd_setcheckedgame(self, values, nick):
        where, parameters = self.where_track(values, "track", "weather")
        credit = as_int(values.get("credit"))
        level = as_int(values.get("level"))
        if self.db.execute("SELECT 1 FROM runs WHERE credit = ? AND nick = ? AND " + where,
                           (credit, nick) + parameters).fetchone():
            return ["1", "ERROR_NOTAUTHORIZED"]
        if level < 0:
            self.db.execute("DELETE FROM runs WHERE credit = ? AND " + where, (credit,) + parameters)
        else:
            self.db.execute("UPDATE runs SET level = ? WHERE credit = ? AND " + where, (level, credit) + parameters)
        return ["0"]
