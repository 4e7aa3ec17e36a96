"""The validators' queue: the unchecked runs of a race and their verdicts.

Only an account with the validator role (which only the seed gives) may ask,
since a verdict drops or keeps another player's run; a validator is never
handed his own runs, and his verdict on one is refused.

A validator judges only the run the server handed him, one at a time and in
the server's order from the position he asks from on: he may skip a run he
cannot pass and go on later, never back, and he never names the run he
judges; were he to judge any run he names, a validator with a second racing
account could drop the runs faster than his own.
"""

from gameserver.commandtext import INT32, as_int, item_text


VALIDATION_WORDS = {"getuncheckedgames", "setcheckedgame"}
VALIDATOR = "validator"
# A run handed to a validator goes to no other one for this long; past it, it
# goes to whoever asks next.
CHECK_SECONDS = 120


class ValidationCommands:
    """The validation commands of the database server."""

    def unchecked_runs(self, where, parameters):
        """The SELECT of the race's unchecked runs (nick, time, credit, data,
        position) and its parameters. A run's ranking position is its place
        among all kept runs of the race, fastest first (the credit breaks
        ties): checking a run does not move the others."""
        query = ("SELECT nick, time, credit, data, position FROM (SELECT nick, time, credit, data, level, "
                 "ROW_NUMBER() OVER (ORDER BY time, credit) AS position FROM runs WHERE " + where + ") "
                 "WHERE level = 0")
        return query, parameters

    def cmd_getuncheckedgames(self, values, nick):
        """The run this validator is to judge. A run handed to him stays his
        until he judges it or his time for it is up, and asking again from
        its ranking position or before hands the same run back, so he can
        neither go back to a run he wants to judge nor keep the runs he
        skipped from the other validators. He may only go later: asking from
        a position past the run he holds ("minrankingpos") gives that run up
        to the others and hands him the first unchecked run from that position
        on that no other validator holds (the checker that cannot pass a run
        skips it so). Without a run held he gets the first such run from the
        position he asks from. A run past "maxrankingpos", or "maxquantity" 0,
        makes the answer empty."""
        where, parameters = self.where_track(values, "track", "weather")
        first = as_int(values.get("minrankingpos"), 0)
        last = as_int(values.get("maxrankingpos"), INT32[1])
        if as_int(values.get("maxquantity"), 10) <= 0:
            return ["0", "end"]
        now = self.now()
        live = now - CHECK_SECONDS
        unchecked, parameters = self.unchecked_runs(where, parameters)
        row = self.db.execute(
            unchecked + " AND nick <> ? AND credit IN (SELECT credit FROM run_checks WHERE validator = ? "
            "AND handed >= ?)", parameters + (nick, nick, live)).fetchone()
        if row is not None and first > row[4]:
            # Skipped: the run goes back to the others at once.
            self.db.execute("DELETE FROM run_checks WHERE validator = ?", (nick,))
            row = None
        if row is None:
            row = self.db.execute(
                unchecked + " AND nick <> ? AND position >= ? AND credit NOT IN "
                "(SELECT credit FROM run_checks WHERE handed >= ? AND validator <> ?) ORDER BY position LIMIT 1",
                parameters + (nick, first, live, nick)).fetchone()
            if row is None or row[4] > last:
                return ["0", "end"]
            self.db.execute("INSERT OR REPLACE INTO run_checks (validator, credit, handed) VALUES (?, ?, ?)",
                            (nick, row[2], now))
        name, race_time, credit, data, position = row
        if position > last:
            return ["0", "end"]
        return ["0", "%s,%d,%d,%s,%d" % (item_text(name), race_time, credit, item_text(data), position), "end"]

    def cmd_setcheckedgame(self, values, nick):
        """A verdict on the run handed to this validator: kept with its level,
        or dropped for a level below 0. A verdict that comes after his time
        was up still counts while the run has none and no other validator was
        handed it since: once it went to another, only that one may judge it."""
        where, parameters = self.where_track(values, "track", "weather")
        credit = as_int(values.get("credit"))
        level = as_int(values.get("level"))
        if self.db.execute("SELECT 1 FROM runs WHERE credit = ? AND nick = ? AND " + where,
                           (credit, nick) + parameters).fetchone():
            return ["1", "ERROR_NOTAUTHORIZED"]
        held = self.db.execute("SELECT handed FROM run_checks WHERE validator = ? AND credit = ?",
                               (nick, credit)).fetchone()
        if held is None:
            return ["1", "ERROR_NOTAUTHORIZED"]
        if self.db.execute("SELECT 1 FROM run_checks WHERE credit = ? AND validator <> ? AND handed > ?",
                           (credit, nick, held[0])).fetchone():
            self.db.execute("DELETE FROM run_checks WHERE validator = ?", (nick,))
            return ["1", "ERROR_NOTAUTHORIZED"]
        self.db.execute("DELETE FROM run_checks WHERE validator = ?", (nick,))
        if level < 0:
            self.db.execute("DELETE FROM runs WHERE credit = ? AND level = 0 AND " + where, (credit,) + parameters)
        else:
            self.db.execute("UPDATE runs SET level = ? WHERE credit = ? AND level = 0 AND " + where,
                            (level, credit) + parameters)
        return ["0"]
