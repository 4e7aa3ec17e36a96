"""Quick tournaments and the online match's own words, messages between
players, and the session's login and logout lines.

A player who chooses the quick tournament waits in the first running Cup of
the live match-making whose track his game lists; while he waits, his game
asks for its pushes with batches of the session's authorization alone. Such a
batch of a waiting player matches him with another player waiting in the same
Cup who asked within QUICK_WAIT_SECONDS (a batch with other commands means he
left the wait); both are pushed the created match
("pushcreatematch": its race id, track and weather), each on the answer to
his next batch. A quick match is raced as a tournament of its own (its race
id, see racekind.py), so its runs are sent and ranked as
any tournament's; it ends once every player's run is in, or he gave up,
refused or left it.
"""

from gameserver.accounts import NICK
from gameserver.commandtext import BadArgument, as_int
from gameserver.racekind import TournamentState, quick_match_id


# A waiting player whose game has not asked for this long has gone: he is
# matched with nobody until he asks again.
QUICK_WAIT_SECONDS = 30
MAX_MESSAGE = 1024
# The words whose commands read the batch's authorization (the login it was
# sent with) beside their own values.
AUTHORIZATION_WORDS = ("login", "logout")
# The words a player waiting for an opponent sends, and those the game adds
# to any batch.
WAITING_WORDS = ("selectquicktournament", "unacquirematch")
BACKGROUND_WORDS = ("stats_player", "stats_omra")
# The states of a player in a quick match that still races it.
RACING = ("racing", "ready")


class MatchCommands:
    """The quick tournament's, the online match's, the messages' and the
    login lines' commands of the database server."""

    # The quick tournament.
    def running_cups(self):
        """(id, track, weather) of the running tournaments of the live match-making, by id."""
        rows = self.db.execute("SELECT t.id, t.track, t.weather, t.start, t.stop FROM tournaments t "
                               "JOIN live_tournaments l ON l.id = t.id ORDER BY t.id").fetchall()
        return [row[:3] for row in rows if self.tournament_state(row[3], row[4]) is TournamentState.RUNNING]

    def cmd_selectquicktournament(self, values, nick):
        """Puts the player in the first running Cup raced on a track of his
        list, to wait for an opponent (a match he still raced is left). The
        answer is the plain acknowledgement: the quick tournament's named
        values have no place in the game's answers here; the created match's
        push names its track."""
        tracks = [as_int(track) for track in values.get("tracklist", "").split(",") if track]
        cups = [cup for cup in self.running_cups() if cup[1] in tracks]
        if not cups:
            return ["14", "ERROR_NOTOURNAMENT"]
        self.leave_quick_matches(nick, "left")
        now = self.now()
        self.db.execute("INSERT OR REPLACE INTO quick_waiting (nick, tournament, since, seen) VALUES (?, ?, ?, ?)",
                        (nick, cups[0][0], now, now))
        return ["0"]

    def cmd_unacquirematch(self, values, nick):
        """The player stops waiting. A match made meanwhile stays his: its
        push rides on this answer."""
        self.db.execute("DELETE FROM quick_waiting WHERE nick = ?", (nick,))
        return ["0"]

    def quick_poll(self, nick):
        """A batch of the authorization alone from the player: while he waits
        in a Cup, he is matched with the player who waits there longest and
        asked within QUICK_WAIT_SECONDS."""
        row = self.db.execute("SELECT tournament FROM quick_waiting WHERE nick = ?", (nick,)).fetchone()
        if row is None:
            return
        cup = row[0]
        now = self.now()
        self.db.execute("UPDATE quick_waiting SET seen = ? WHERE nick = ?", (now, nick))
        other = self.db.execute("SELECT nick FROM quick_waiting WHERE tournament = ? AND nick <> ? AND seen >= ? "
                                "ORDER BY since, nick LIMIT 1", (cup, nick, now - QUICK_WAIT_SECONDS)).fetchone()
        if other is None:
            return
        tournament = [c for c in self.running_cups() if c[0] == cup]
        if not tournament:
            self.db.execute("DELETE FROM quick_waiting WHERE tournament = ?", (cup,))
            return
        _, track, weather = tournament[0]
        cursor = self.db.execute("INSERT INTO quick_matches (tournament, track, weather, created, state) "
                                 "VALUES (?, ?, ?, ?, 'racing')", (cup, track, weather, now))
        race = quick_match_id(cursor.lastrowid)
        players = [other[0], nick]
        for player in players:
            self.db.execute("DELETE FROM quick_waiting WHERE nick = ?", (player,))
            self.db.execute("INSERT INTO quick_players (match, nick, state) VALUES (?, ?, 'racing')",
                            (cursor.lastrowid, player))
        for player in players:
            opponent = [p for p in players if p != player][0]
            self.queue_friend_push(player, "pushcreatematch", [("matchid", race), ("trackid", track),
                                                               ("weatherid", weather), ("opponent", opponent)])

    def quick_batch(self, nick, words):
        """A batch of the player's with these command words after its
        authorization. One with none but the statistics the game adds to any
        batch asks for his pushes: a waiting player is matched (quick_poll).
        The wait for an opponent sends no other command but its choice of the
        Cup, so a player who sends others has left the wait (his game lost its
        connection while he waited, say) and is matched with nobody."""
        own = [word for word in words if word not in BACKGROUND_WORDS]
        if not own:
            self.quick_poll(nick)
        elif any(word not in WAITING_WORDS for word in own):
            self.db.execute("DELETE FROM quick_waiting WHERE nick = ?", (nick,))

    # The online match's words: the player's match is his latest quick
    # match; one he no longer races answers ERROR_NOMATCH to every word but
    # "leavematch".
    def own_quick_match(self, nick):
        """(match, his state, the match's state) of the player's latest quick match, or None."""
        return self.db.execute("SELECT p.match, p.state, m.state FROM quick_players p JOIN quick_matches m "
                               "ON m.id = p.match WHERE p.nick = ? ORDER BY p.match DESC LIMIT 1",
                               (nick,)).fetchone()

    def quick_part(self, nick, match):
        """(his state, the match's state) of the player in the quick match, or None."""
        return self.db.execute("SELECT p.state, m.state FROM quick_players p JOIN quick_matches m ON m.id = p.match "
                               "WHERE p.match = ? AND p.nick = ?", (match, nick)).fetchone()

    def racing_match(self, nick):
        own = self.own_quick_match(nick)
        return own if own is not None and own[1] in RACING and own[2] == "racing" else None

    def end_quick_match_if_done(self, match):
        """Ends the match once none of its players races it any more."""
        racing = self.db.execute("SELECT COUNT(*) FROM quick_players WHERE match = ? AND state IN (?, ?)",
                                 (match,) + RACING).fetchone()[0]
        if racing == 0:
            ended = self.db.execute("UPDATE quick_matches SET state = 'finished' WHERE id = ? AND state = 'racing'",
                                    (match,)).rowcount
            if ended:
                self.quick_strengths_after(match)

    def quick_strengths_after(self, match):
        """The players' strengths in the match's Cup once it ended: the fastest
        run wins the Cup's most won of the middle interval, every other player
        (slower, or without a run) loses its most lost; a tie moves nothing."""
        cup = self.db.execute("SELECT tournament FROM quick_matches WHERE id = ?", (match,)).fetchone()[0]
        live = self.db.execute("SELECT strength, limits FROM live_tournaments WHERE id = ?", (cup,)).fetchone()
        if live is None:
            return
        limits = [int(value) for value in live[1].split(",")]
        lost, won = limits[2], limits[3]
        players = [nick for (nick,) in self.db.execute("SELECT nick FROM quick_players WHERE match = ?", (match,))]
        times = dict(self.db.execute("SELECT nick, MIN(time) FROM runs WHERE tournament = ? GROUP BY nick",
                                     (quick_match_id(match),)).fetchall())
        ranked = sorted(times[nick] for nick in players if nick in times)
        if not ranked or (len(ranked) > 1 and ranked[0] == ranked[1]):
            return
        for nick in players:
            change = won if times.get(nick) == ranked[0] else -lost
            self.db.execute("INSERT OR IGNORE INTO quick_strengths VALUES (?, ?, ?)", (nick, cup, live[0]))
            self.db.execute("UPDATE quick_strengths SET strength = strength + ? WHERE nick = ? AND tournament = ?",
                            (change, nick, cup))

    def set_quick_state(self, match, nick, state, result=None):
        self.db.execute("UPDATE quick_players SET state = ?, result = COALESCE(?, result) WHERE match = ? AND nick = ?",
                        (state, result, match, nick))
        self.end_quick_match_if_done(match)

    def leave_quick_matches(self, nick, state):
        """The player gives up every quick match he still races."""
        for (match,) in self.db.execute("SELECT match FROM quick_players WHERE nick = ? AND state IN (?, ?)",
                                        (nick,) + RACING).fetchall():
            self.set_quick_state(match, nick, state)

    def cmd_ready(self, values, nick):
        match = self.racing_match(nick)
        if match is None:
            return ["7", "ERROR_NOMATCH"]
        self.db.execute("UPDATE quick_players SET state = 'ready', settings = ? WHERE match = ? AND nick = ?",
                        (values.get("matchsettings", "")[:256], match[0], nick))
        return ["0"]

    def cmd_refusematch(self, values, nick):
        """A player who will not race the match calls it off for both."""
        match = self.racing_match(nick)
        if match is None:
            return ["7", "ERROR_NOMATCH"]
        self.set_quick_state(match[0], nick, "refused")
        self.db.execute("UPDATE quick_matches SET state = 'cancelled' WHERE id = ?", (match[0],))
        return ["0"]

    def cmd_surrendermatch(self, values, nick):
        match = self.racing_match(nick)
        if match is None:
            return ["7", "ERROR_NOMATCH"]
        self.set_quick_state(match[0], nick, "surrendered")
        return ["0"]

    def cmd_sendmatch(self, values, nick):
        """The player's result of the match (its text, kept as it came)."""
        data = values.get("matchdata", "")
        if len(data) > 65536:
            return ["7", "ERROR_RACEDATATOOLONG"]
        match = self.racing_match(nick)
        if match is None:
            return ["7", "ERROR_NOMATCH"]
        self.set_quick_state(match[0], nick, "sent", data)
        return ["0"]

    def cmd_leavematch(self, values, nick):
        """The player leaves his match's result (or, racing, gives it up)."""
        match = self.own_quick_match(nick)
        if match is None or match[1] == "left":
            return ["7", "ERROR_NOMATCH"]
        self.set_quick_state(match[0], nick, "left")
        return ["0"]

    def quick_run_in(self, nick, match):
        """A run sent in the quick match: the player's part is done."""
        self.db.execute("UPDATE quick_players SET state = 'sent' WHERE match = ? AND nick = ? AND state IN (?, ?)",
                        (match, nick) + RACING)
        self.end_quick_match_if_done(match)

    # Messages between players: queued for the receiver, who gets them on
    # the answer to his next batch.
    def cmd_sendmessage(self, values, nick):
        receiver = values.get("receiver", "")
        message = values.get("message", "")
        if not message or len(message) > MAX_MESSAGE:
            raise BadArgument("message")
        if not NICK.match(receiver) or not self.db.execute("SELECT 1 FROM accounts WHERE nick = ?",
                                                           (receiver,)).fetchone():
            return ["4", "ERROR_UNKNOWNNICK"]
        self.queue_friend_push(receiver, "pushmessage", [("nick", nick), ("message", message), ("type", 0)])
        return ["0"]

    # The login lines of the multiplexed protocol's road: the batch's
    # authorization has logged the player in already.
    def cmd_login(self, values, nick, authorization):
        """Agrees with the batch's authorization only: the same nick and the
        same sent password, in the server's version."""
        if self.version_hash and values.get("versionhash", "") != self.version_hash:
            return ["3", "ERROR_INVALIDVERSION"]
        if values.get("nick", "") != nick:
            return ["4", "ERROR_WRONGNICKNAME"]
        sent, logged_in = values.get("password", ""), authorization.get("password", "")
        if sent != logged_in:
            plain = self.plain_password(sent)
            if plain is None or plain != self.plain_password(logged_in):
                return ["5", "ERROR_WRONGPASSWORD"]
        return ["0"]

    def cmd_logout(self, values, nick, authorization):
        """Ends the batch's session: its next batch gets a new one and logs in
        again. The player stops waiting for an opponent and gives up the
        quick match he still races."""
        try:
            session = as_int(authorization.get("sessionid"))
        except BadArgument:
            session = 0
        for table, column in (("sessions", "id"), ("session_started_pushes", "session"),
                              ("session_tournament_pushes", "session")):
            self.db.execute("DELETE FROM %s WHERE %s = ?" % (table, column), (session,))
        self.db.execute("DELETE FROM quick_waiting WHERE nick = ?", (nick,))
        self.leave_quick_matches(nick, "left")
        return ["0"]
