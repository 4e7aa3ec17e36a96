"""Friends: the friend list, the player search and friend matches.

A friend match is raced as a tournament of its own, so its runs are sent and
ranked as any tournament's; each change of a match queues the push the other
side is owed (see pushes.py).
"""

import re

from gameserver.accounts import NICK
from gameserver.commandtext import BadArgument, as_int, escape, item_text, unescape
from gameserver.racekind import FRIEND_MATCH_WEATHER, friend_match_id


class FriendCommands:
    """The friends' and friend matches' commands of the database server."""

    # Friend matches: the inviter reserves a match for the invited players
    # ("acquirefriendmatch" with "friends" as "(nick,jid),..."), adds and
    # withdraws invitations, and starts it once a player accepted; the invited
    # answer with "acceptmatchinvitation" / "refusematchinvitation" (their
    # "inviter"). Each change queues the push the other side is owed in
    # friend_pushes, handed out on the player's next authorization.
    def open_friend_match(self, nick):
        """(id, started) of the inviter's open match, or None."""
        return self.db.execute("SELECT id, started FROM friend_matches WHERE inviter = ? AND closed = 0 "
                               "ORDER BY id DESC", (nick,)).fetchone()

    def queue_friend_push(self, nick, command, pairs):
        text = "command=%s&%s" % (command, "&".join("%s=%s" % (key, escape(str(value))) for key, value in pairs))
        self.db.execute("INSERT INTO friend_pushes (nick, push) VALUES (?, ?)", (nick, text))

    def invite_friend(self, match, inviter, friend, jid):
        if not NICK.match(friend) or friend == inviter:
            raise BadArgument("friend")
        self.db.execute("INSERT OR REPLACE INTO friend_invitations VALUES (?, ?, ?, 1)", (match, friend, jid))
        # The invitation names its inviter under "nick", as the game reads it.
        self.queue_friend_push(friend, "pushfriendmatchinvitation", [("nick", inviter)])

    def cmd_acquirefriendmatch(self, values, nick):
        self.db.execute("DELETE FROM friend_invitations WHERE match IN "
                        "(SELECT id FROM friend_matches WHERE inviter = ? AND closed = 0)", (nick,))
        self.db.execute("UPDATE friend_matches SET closed = 1 WHERE inviter = ?", (nick,))
        pairs = re.findall(r"\(([^(),]*),([^(),]*)\)", values.get("friends", ""))
        if not pairs or len(pairs) > 16:
            raise BadArgument("friends")
        # A match reserved without a track would be pushed to every player
        # with nothing to race on: the game names the track it will race.
        track = as_int(values.get("trackid"), -1)
        if track < 0:
            raise BadArgument("trackid")
        cursor = self.db.execute("INSERT INTO friend_matches (inviter, racemode, track, started, closed) "
                                 "VALUES (?, ?, ?, 0, 0)", (nick, as_int(values.get("racemode")), track))
        for friend, jid in pairs:
            self.invite_friend(cursor.lastrowid, nick, unescape(friend), unescape(jid))
        return ["0", cursor.lastrowid]

    def cmd_unacquirefriendmatch(self, values, nick):
        match = self.open_friend_match(nick)
        if match is None:
            return ["7", "ERROR_NOMATCH"]
        for (friend,) in self.db.execute("SELECT nick FROM friend_invitations WHERE match = ?", (match[0],)).fetchall():
            self.queue_friend_push(friend, "pushinvitationcancelled", [("inviter", nick), ("cause", "cancelled")])
        self.db.execute("DELETE FROM friend_invitations WHERE match = ?", (match[0],))
        self.db.execute("UPDATE friend_matches SET closed = 1 WHERE id = ?", (match[0],))
        return ["0"]

    def cmd_addplayerinvitation(self, values, nick):
        match = self.open_friend_match(nick)
        if match is None:
            return ["7", "ERROR_NOMATCH"]
        self.invite_friend(match[0], nick, values.get("nick", ""), values.get("jid", ""))
        return ["0"]

    def cmd_removeplayerinvitation(self, values, nick):
        match = self.open_friend_match(nick)
        friend = values.get("nick", "")
        if match is None or self.db.execute("DELETE FROM friend_invitations WHERE match = ? AND nick = ?",
                                            (match[0], friend)).rowcount == 0:
            return ["7", "ERROR_NOMATCH"]
        self.queue_friend_push(friend, "pushinvitationcancelled", [("inviter", nick), ("cause", "removed")])
        return ["0"]

    def answer_invitation(self, values, nick, state, command):
        inviter = values.get("inviter", "")
        match = self.open_friend_match(inviter)
        if match is None or self.db.execute("UPDATE friend_invitations SET state = ? WHERE match = ? AND nick = ?",
                                            (state, match[0], nick)).rowcount == 0:
            return ["7", "ERROR_NOINVITATION"]
        self.queue_friend_push(inviter, command, [("inviter", inviter), ("nick", nick)])
        return ["0"]

    def cmd_acceptmatchinvitation(self, values, nick):
        return self.answer_invitation(values, nick, 2, "pushinvitationaccepted")

    def cmd_refusematchinvitation(self, values, nick):
        return self.answer_invitation(values, nick, 3, "pushinvitationrefused")

    def cmd_startfriendmatch(self, values, nick):
        match = self.open_friend_match(nick)
        if match is None or match[1]:
            return ["7", "ERROR_NOMATCH"]
        accepted = [row[0] for row in self.db.execute(
            "SELECT nick FROM friend_invitations WHERE match = ? AND state = 2 ORDER BY nick", (match[0],))]
        if not accepted:
            return ["7", "ERROR_NOPLAYERS"]
        self.db.execute("UPDATE friend_matches SET started = 1 WHERE id = ?", (match[0],))
        # The match is raced by those in it now: a player who accepts later
        # was not in its start.
        for player in accepted:
            self.db.execute("INSERT OR IGNORE INTO friend_match_players VALUES (?, ?)", (match[0], player))
        # Every player of the match, the inviter too, learns of it with the
        # track to race and the id the runs are sent and ranked under; the
        # inviter on this very answer, the accepted players on their next.
        track = self.db.execute("SELECT track FROM friend_matches WHERE id = ?", (match[0],)).fetchone()[0]
        pairs = [("inviter", nick), ("matchid", friend_match_id(match[0])), ("trackid", track),
                 ("weatherid", FRIEND_MATCH_WEATHER)]
        for player in accepted + [nick]:
            self.queue_friend_push(player, "pushcreatematch", pairs)
        return ["0", friend_match_id(match[0])]

    def friend_match_player(self, nick, match):
        """Whether the player races the friend match: it started and is not
        closed (its inviter opened another one or gave it up), and he is its
        inviter or was among the accepted players when it started. A match
        an older server started has no players noted: its accepted players
        race it."""
        row = self.db.execute("SELECT inviter, started, closed FROM friend_matches WHERE id = ?", (match,)).fetchone()
        if row is None or not row[1] or row[2]:
            return False
        if row[0] == nick:
            return True
        noted = [player for (player,) in self.db.execute("SELECT nick FROM friend_match_players WHERE match = ?",
                                                         (match,))]
        if noted:
            return nick in noted
        return self.db.execute("SELECT 1 FROM friend_invitations WHERE match = ? AND nick = ? AND state = 2",
                               (match, nick)).fetchone() is not None

    def cmd_getfriends(self, values, nick):
        where, parameters = self.where_track(values, "track", "weather", nick)
        friends = [row[0] for row in self.db.execute("SELECT friend FROM friends WHERE nick = ?", (nick,))]
        rows = [row for row in self.best_runs(where, parameters) if row[0] in friends]
        return ["0", "", self.rows_text(rows)]

    def cmd_setfriend(self, values, nick):
        if as_int(values.get("active")):
            self.db.execute("INSERT OR IGNORE INTO friends VALUES (?, ?)", (nick, values.get("nick", "")))
        else:
            self.db.execute("DELETE FROM friends WHERE nick = ? AND friend = ?", (nick, values.get("nick", "")))
        return ["0"]

    def cmd_queryplayers(self, values, nick):
        # The game reads the hits from the second list; the first stays empty.
        # A hit's time is the player's best on the race asked for (0 without one).
        pattern = values.get("pattern", "").replace("\\", "").replace("%", "").replace("_", "")
        rows = self.db.execute("SELECT nick FROM accounts WHERE nick LIKE ? ORDER BY nick LIMIT 50",
                               (pattern + "%",)).fetchall()
        where, parameters = self.where_track(values, "trackid", "weatherid", nick)
        best = {row[0]: row[1] for row in self.best_runs(where, parameters)}
        hits = ",".join("(0,%s,%d,0,gold)" % (item_text(row[0]), best.get(row[0], 0)) for row in rows)
        return ["0", "()", "(" + hits + ")"]
