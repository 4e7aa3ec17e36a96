"""TV broadcasts: a player's run sent as blocks while it is raced, and the
editors that follow the broadcasts of the others.

Blocks must follow each other frame by frame and are capped, so a broadcast
holds the run it claims and no more.
"""

import re

from gameserver.commandtext import INT64, BadArgument, as_int, item_text
from gameserver.limits import MAX_RACE_TEXT


# A broadcast block holds the frames of about 2 s (200); a minute is the most taken.
MAX_TV_BLOCK_FRAMES = 6000
# Blocks one poll answers at most; the rest come with the next poll.
MAX_TV_POLL_BLOCKS = 200
# Broadcasts one listing names at most.
MAX_TV_LISTED = 10


class BroadcastCommands:
    """The broadcasts' commands of the database server."""

    # TV broadcasts. A player's game opens a broadcast ("tvconnectionstart"),
    # sends its run as blocks of key events ("tvconnectiondata") and closes it
    # ("tvconnectionstop"); an editor polls the blocks of every other player's
    # broadcast it has not let go ("tvgetnewdata", "tvunacquireconnection") and
    # ends its session ("tveditorstop"). The broadcaster is the session's
    # player, whatever nick the request names.
    def tv_user_id(self, nick):
        self.db.execute("INSERT OR IGNORE INTO tv_users (nick) VALUES (?)", (nick,))
        return self.db.execute("SELECT userid FROM tv_users WHERE nick = ?", (nick,)).fetchone()[0]

    def tv_connection(self, values, nick):
        """(id, userid, stopped, frames) of the session player's broadcast named by "timestamp", or None."""
        return self.db.execute("SELECT id, userid, stopped, frames FROM tv_connections WHERE nick = ? AND "
                               "timestamp = ?", (nick, as_int(values.get("timestamp"), 0, INT64))).fetchone()

    def cmd_tvconnectionstart(self, values, nick):
        timestamp = as_int(values.get("timestamp"), 0, INT64)
        if timestamp <= 0:
            raise BadArgument("timestamp")
        appearance = values.get("appearance", "")
        if len(appearance) > MAX_RACE_TEXT:
            return ["7", "ERROR_RACEDATATOOLONG"]
        userid = self.tv_user_id(nick)
        self.db.execute("DELETE FROM tv_blocks WHERE connection IN (SELECT id FROM tv_connections WHERE nick = ? "
                        "AND timestamp = ?)", (nick, timestamp))
        self.db.execute("DELETE FROM tv_connections WHERE nick = ? AND timestamp = ?", (nick, timestamp))
        self.db.execute("INSERT INTO tv_connections (nick, userid, timestamp, track, weather, appearance, credit, "
                        "stopped, frames) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)",
                        (nick, userid, timestamp, as_int(values.get("trackid")), as_int(values.get("weatherid")),
                         appearance, as_int(values.get("credit"))))
        return ["0"]

    def cmd_tvconnectiondata(self, values, nick):
        connection = self.tv_connection(values, nick)
        if connection is None or connection[2]:
            return ["7", "ERROR_NOCONNECTION"]
        actions = values.get("actions", "")
        if len(actions) > MAX_RACE_TEXT:
            return ["7", "ERROR_RACEDATATOOLONG"]
        first = as_int(values.get("time"))
        count = as_int(values.get("duration"))
        if count == 0:
            # The final block: the run's finish state, one digit.
            if not re.fullmatch(r"[0-3]", actions):
                raise BadArgument("finish state")
        elif first < 0 or count < 0 or count > MAX_TV_BLOCK_FRAMES or first != connection[3]:
            # Blocks follow each other frame by frame, as the game makes them.
            raise BadArgument("frames")
        self.db.execute("INSERT INTO tv_blocks (connection, time, duration, actions) VALUES (?, ?, ?, ?)",
                        (connection[0], first, count, actions))
        if count > 0:
            self.db.execute("UPDATE tv_connections SET frames = ? WHERE id = ?", (first + count, connection[0]))
        return ["0"]

    def cmd_tvconnectionstop(self, values, nick):
        connection = self.tv_connection(values, nick)
        if connection is None:
            return ["7", "ERROR_NOCONNECTION"]
        self.db.execute("UPDATE tv_connections SET stopped = 1 WHERE id = ?", (connection[0],))
        return ["0"]

    def cmd_tvgetnewdata(self, values, nick):
        editor = nick
        session = as_int(values.get("timestamp"), 0, INT64)
        row = self.db.execute("SELECT last FROM tv_polls WHERE editor = ? AND timestamp = ?",
                              (editor, session)).fetchone()
        last = row[0] if row else 0
        rows = self.db.execute(
            "SELECT b.id, c.userid, c.timestamp, b.time, b.duration, b.actions FROM tv_blocks b "
            "JOIN tv_connections c ON c.id = b.connection WHERE b.id > ? AND c.nick != ? AND NOT EXISTS "
            "(SELECT 1 FROM tv_unacquired u WHERE u.editor = ? AND u.userid = c.userid AND "
            "u.usertimestamp = c.timestamp) ORDER BY b.id LIMIT ?",
            (last, editor, editor, MAX_TV_POLL_BLOCKS)).fetchall()
        if rows:
            self.db.execute("INSERT OR REPLACE INTO tv_polls VALUES (?, ?, ?)", (editor, session, rows[-1][0]))
        if not rows:
            return ["0", ""]
        return ["0"] + ["(%d,%d,%d,%d,%s)" % (row[1:5] + (item_text(row[5]),)) for row in rows]

    def cmd_tvunacquireconnection(self, values, nick):
        self.db.execute("INSERT OR IGNORE INTO tv_unacquired VALUES (?, ?, ?)",
                        (nick, as_int(values.get("userid")), as_int(values.get("usertimestamp"), 0, INT64)))
        return ["0"]

    def cmd_tvgetbroadcasts(self, values, nick):
        # The broadcasts an editor can follow: running ones of other players
        # that it has not let go, on the race it asks about.
        track = as_int(values.get("trackid"))
        weather = as_int(values.get("weatherid"))
        rows = self.db.execute(
            "SELECT c.userid, c.timestamp, c.nick, c.track, c.weather, c.credit, c.appearance "
            "FROM tv_connections c WHERE c.stopped = 0 AND c.nick != ? AND (? <= 0 OR c.track = ?) AND "
            "(? <= 0 OR c.weather = ?) AND NOT EXISTS (SELECT 1 FROM tv_unacquired u WHERE u.editor = ? AND "
            "u.userid = c.userid AND u.usertimestamp = c.timestamp) ORDER BY c.id DESC LIMIT ?",
            (nick, track, track, weather, weather, nick, MAX_TV_LISTED)).fetchall()
        if not rows:
            return ["0", ""]
        return ["0"] + ["(%d,%d,%s,%d,%d,%d,%s)" % (row[0], row[1], item_text(row[2]), row[3], row[4], row[5],
                                                     item_text(row[6])) for row in rows]

    def cmd_tveditorstop(self, values, nick):
        self.db.execute("DELETE FROM tv_polls WHERE editor = ?", (nick,))
        self.db.execute("DELETE FROM tv_unacquired WHERE editor = ?", (nick,))
        return ["0"]
