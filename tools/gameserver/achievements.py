"""Achievements: the counts a game sends and the configuration it reads.

A send carries the check value of its text started from the game's credit, so
a count cannot be sent without a game the server handed out.
"""

import re

from gameserver.commandtext import BadArgument, as_int, item_text
from gameserver.digests import check_hash


class AchievementCommands:
    """The achievements' commands of the database server."""

    ACHIEVEMENT_PAIR_LIMIT = 256

    def cmd_sendachievements(self, values, nick):
        text = values.get("achievements", "")
        credit = as_int(values.get("credit"))
        expected = check_hash(credit, text.encode("utf-8"), self.check)
        if as_int(values.get("ahash")) & 0xFFFFFFFF != expected:
            return ["7", "ERROR_WRONGHASH"]
        pairs = [(as_int(a), as_int(b)) for a, b in re.findall(r"\((-?\d+),(-?\d+)\)", text)]
        # Each pair is an achievement earned that many times since the game's
        # last send: the player's count grows by it (at most to the 32-bit
        # limit). A count below 1 earns nothing; a game sends a few pairs.
        if len(pairs) > self.ACHIEVEMENT_PAIR_LIMIT or any(count < 1 for _, count in pairs):
            raise BadArgument()
        self.db.executemany("INSERT INTO achievements VALUES (?, ?, ?) ON CONFLICT (nick, achievement) "
                            "DO UPDATE SET value = MIN(value + excluded.value, 2147483647)",
                            [(nick, achievement, count) for achievement, count in pairs])
        return ["0"]

    def cmd_getachievements(self, values, nick):
        who = values.get("nick", nick)
        pairs = self.db.execute("SELECT achievement, value FROM achievements WHERE nick = ? ORDER BY achievement",
                                (who,)).fetchall()
        return ["0", "(%s)" % item_text(who), "(" + ",".join("(%d,%d)" % pair for pair in pairs) + ")", "()", "()"]

    def cmd_getachievementconfig(self, values, nick):
        rows = self.db.execute("SELECT a, b, c, d, e FROM achievement_config ORDER BY id").fetchall()
        return ["0", "(" + ",".join("(%d,%d,%d,%d,%d)" % row for row in rows) + ")"]
