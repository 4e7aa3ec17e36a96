"""The credit and run rules of the game server's database, checked on the
database object itself with its clock in the test's hand: which credit a
player gets ("newgame"), which run he may send on it ("sendgame"), which
ranking and ghosts he may read, and the running tournaments every session is
pushed. Each rule is a row of a table, refused with the error the protocol
has for it, and each refusal is checked to store nothing."""

import os
import sqlite3
import tempfile
import unittest

from gameserver.database import Database
from gameserver.digests import read_check_constants
from gameserver.pushes import MAX_PUSH_PAIRS, MAX_PUSH_TEXT
from gameserver.racekind import friend_match_id, quick_match_id

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONSTANTS = os.path.join(TOOLS, "..", "core", "codecs", "SharedConstants.h")

# A running Cup of the live match-making, one that ended, one that has not
# started; a club open to all and one for "rival" alone; three players.
SEED = {
    "tournaments": [
        {"id": 9, "name": "Cup", "track": 1, "weather": 3, "start": "20000101000000", "stop": "20991231235959",
         "live": {"class": 2}},
        {"id": 11, "name": "Old Cup", "track": 1, "weather": 3, "start": "20000101000000", "stop": "20011231235959"},
        {"id": 12, "name": "Next Cup", "track": 1, "weather": 3, "start": "20990101000000", "stop": "20991231235959"},
    ],
    "private_tournaments": [
        {"id": 21, "name": "Open Club", "second": "All", "track": 1, "weather": 3},
        {"id": 22, "name": "Closed Club", "second": "Few", "track": 1, "weather": 4, "members": ["rival"]},
    ],
    "accounts": [{"nick": "skier", "password": "secret"}, {"nick": "rival", "password": "other"},
                 {"nick": "cyan", "password": "third"}],
}
RUN_MS = 30000


class RaceRules(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.database = self.open(SEED)

    def tearDown(self):
        self.database.db.close()
        self.folder.cleanup()

    def open(self, seed, name="server.db"):
        database = Database(os.path.join(self.folder.name, name), seed, read_check_constants(CONSTANTS), False, "")
        self.clock = 1000000.0
        database.now = lambda: self.clock
        return database

    def answer(self, word, values, nick="skier"):
        return self.database.answer(word, values, nick)

    def credit(self, race, nick="skier"):
        answer = self.answer("newgame", race, nick)
        self.assertEqual(answer[0], "0", "%s: %s" % (race, answer))
        return answer[1]

    def send(self, credit, nick="skier", time=RUN_MS):
        return self.answer("sendgame", {"credit": credit, "time": str(time), "data": "QUJD"}, nick)

    def raced(self, race, nick="skier", time=RUN_MS):
        """A credit of the race and its run, sent once the run's time passed."""
        credit = self.credit(race, nick)
        self.clock += time / 1000
        return self.send(credit, nick, time)

    def runs(self):
        return self.database.db.execute("SELECT COUNT(*) FROM runs").fetchone()[0]

    def refused(self, answer, error, what):
        """The answer is the error and nothing was stored."""
        stored = self.runs()
        self.assertEqual(answer[:2], error, what)
        self.assertEqual(self.runs(), stored, what)

    def test_an_older_file_loads_and_its_used_credits_stay_used(self):
        # A file of an older server: games without the mark of a used credit,
        # one credit with its run in.
        path = os.path.join(self.folder.name, "older.db")
        older = sqlite3.connect(path)
        older.execute("CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT, track INTEGER, "
                      "weather INTEGER, tournament INTEGER, expires REAL)")
        older.execute("CREATE TABLE runs (credit INTEGER PRIMARY KEY, nick TEXT, track INTEGER, weather INTEGER, "
                      "tournament INTEGER, time INTEGER, data TEXT, level INTEGER DEFAULT 0)")
        older.execute("INSERT INTO games VALUES (1, 'skier', 1, 3, NULL, ?)", (self.clock + 600,))
        older.execute("INSERT INTO games VALUES (2, 'skier', 1, 3, NULL, ?)", (self.clock + 600,))
        older.execute("INSERT INTO runs (credit, nick, track, weather, time, data) "
                      "VALUES (1, 'skier', 1, 3, 30000, '')")
        older.commit()
        older.close()
        self.database.db.close()
        self.database = self.open(SEED, "older.db")
        # The run dropped since (a validator's verdict): its credit stays used.
        self.database.db.execute("DELETE FROM runs")
        self.clock += 300
        self.refused(self.send("1"), ["7", "ERROR_INVALIDCREDIT"], "used before the file was upgraded")
        self.assertEqual(self.send("2"), ["0", "", "1"])

    # Credits.
    def test_a_credit_is_handed_out_only_where_the_player_may_race(self):
        cases = [
            ({"track": "1", "weather": "3"}, None),
            ({"track": "1", "weather": "2"}, None),
            ({"tournamentid": "900000104"}, None),
            ({"tournamentid": "9"}, None),
            ({"privatetournamentid": "21"}, None),
            ({"track": "1000", "weather": "3"}, ["7", "ERROR_WRONGARGUMENTS"]),
            ({"track": "1", "weather": "5"}, ["7", "ERROR_WRONGARGUMENTS"]),
            ({"tournamentid": "900100003"}, ["7", "ERROR_WRONGARGUMENTS"]),
            ({"tournamentid": "11"}, ["11", "ERROR_SEASONOVER"]),
            ({"tournamentid": "12"}, ["14", "ERROR_NOTOURNAMENT"]),
            ({"tournamentid": "12345"}, ["14", "ERROR_NOTOURNAMENT"]),
            ({"privatetournamentid": "22"}, ["14", "ERROR_NOTOURNAMENT"]),
            ({"privatetournamentid": "9"}, ["14", "ERROR_NOTOURNAMENT"]),
            ({"tournamentid": "9", "privatetournamentid": "21"}, ["7", "ERROR_WRONGARGUMENTS"]),
            ({"tournamentid": str(friend_match_id(1))}, ["7", "ERROR_NOMATCH"]),
            ({"tournamentid": str(quick_match_id(1))}, ["7", "ERROR_NOMATCH"]),
        ]
        for race, error in cases:
            with self.subTest(race=race):
                games = self.database.db.execute("SELECT COUNT(*) FROM games").fetchone()[0]
                answer = self.answer("newgame", race)
                if error is None:
                    self.assertEqual(answer[0], "0")
                else:
                    self.assertEqual(answer, error)
                    self.assertEqual(self.database.db.execute("SELECT COUNT(*) FROM games").fetchone()[0], games)
        self.assertEqual(self.answer("newgame", {"privatetournamentid": "22"}, "rival")[0], "0")

    # Runs.
    def test_a_run_is_taken_once_on_the_senders_own_unexpired_credit(self):
        credit = self.credit({"track": "1", "weather": "3"})
        self.clock += 60
        self.refused(self.send(credit, "rival"), ["7", "ERROR_INVALIDCREDIT"], "another player's credit")
        self.refused(self.send("999"), ["7", "ERROR_INVALIDCREDIT"], "a credit never handed out")
        self.assertEqual(self.send(credit), ["0", "", "1"])
        self.refused(self.send(credit), ["7", "ERROR_INVALIDCREDIT"], "the credit used twice")
        self.refused(self.send(credit, time=RUN_MS - 1000), ["7", "ERROR_INVALIDCREDIT"], "used, a faster run")
        expiring = self.credit({"track": "1", "weather": "3"})
        self.clock += 901
        self.refused(self.send(expiring), ["7", "ERROR_INVALIDCREDIT"], "an expired credit")
        self.assertEqual(self.runs(), 1)

    def test_a_run_takes_some_time_and_no_more_than_passed_since_its_credit(self):
        credit = self.credit({"track": "1", "weather": "3"})
        self.clock += 30
        for time in [-5000, 0, 30001, 36000000, 2147483647]:
            self.refused(self.send(credit, time=time), ["7", "ERROR_WRONGARGUMENTS"], time)
        self.assertEqual(self.send(credit, time=30000), ["0", "", "1"])

    def test_a_developers_run_is_timed_without_the_hour_his_game_adds(self):
        credit = self.credit({"track": "1", "weather": "3"})
        self.clock += 30
        for time in [3600000, 3630001, 2147483647]:
            self.refused(self.send(credit, time=time), ["7", "ERROR_WRONGARGUMENTS"], time)
        self.assertEqual(self.send(credit, time=3630000), ["0", "", "1"])

    def test_the_race_time_scale_lets_a_faster_test_game_send_its_run(self):
        self.database.race_time_scale = 4
        credit = self.credit({"track": "1", "weather": "3"})
        self.clock += 10
        self.refused(self.send(credit, time=40001), ["7", "ERROR_WRONGARGUMENTS"], "more than four times")
        self.assertEqual(self.send(credit, time=40000), ["0", "", "1"])

    def test_a_run_is_refused_when_what_allowed_its_credit_ended(self):
        credit = self.credit({"tournamentid": "9"})
        self.database.db.execute("UPDATE tournaments SET stop = '20011231235959' WHERE id = 9")
        self.clock += 60
        self.refused(self.send(credit), ["11", "ERROR_SEASONOVER"], "the tournament ended")
        self.database.db.execute("UPDATE tournaments SET start = '20990101000000', stop = '' WHERE id = 9")
        self.refused(self.send(credit), ["14", "ERROR_NOTOURNAMENT"], "the tournament not started")
        club = self.credit({"privatetournamentid": "22"}, "rival")
        self.database.db.execute("DELETE FROM private_members WHERE nick = 'rival'")
        self.database.db.execute("INSERT INTO private_members VALUES (22, 'cyan')")
        self.clock += 60
        self.refused(self.send(club, "rival"), ["14", "ERROR_NOTOURNAMENT"], "no longer a member")

    def test_a_plain_run_is_taken_only_on_a_track_and_weather_the_game_has(self):
        # A credit an older server handed out for a track the game does not have.
        self.database.db.execute("INSERT INTO games (id, nick, track, weather, tournament, expires) "
                                 "VALUES (500, 'skier', 1000, 3, NULL, ?)", (self.clock + 900,))
        self.clock += 60
        self.refused(self.send("500"), ["7", "ERROR_WRONGARGUMENTS"], "an unknown track")
        self.assertEqual(self.raced({"tournamentid": "900000103"}), ["0", "", "1"])

    # Friend matches.
    def friend_match(self, invited=("rival",), accepted=("rival",)):
        friends = ",".join("(%s,%s@chat)" % (nick, nick) for nick in invited)
        self.assertEqual(self.answer("acquirefriendmatch", {"racemode": "2", "trackid": "1", "friends": friends})[0],
                         "0")
        for nick in accepted:
            self.assertEqual(self.answer("acceptmatchinvitation", {"inviter": "skier"}, nick), ["0"])
        started = self.answer("startfriendmatch", {})
        self.assertEqual(started[0], "0")
        return {"tournamentid": started[1]}

    def test_only_the_players_in_a_friend_match_when_it_started_race_it(self):
        match = self.friend_match(invited=("rival", "cyan"), accepted=("rival",))
        self.assertEqual(self.answer("acceptmatchinvitation", {"inviter": "skier"}, "cyan"), ["0"])
        self.refused(self.answer("newgame", match, "cyan"), ["7", "ERROR_NOMATCH"], "accepted after the start")
        self.assertEqual(self.raced(match, "rival"), ["0", "", "1"])
        self.assertEqual(self.raced(match, "skier", RUN_MS + 1000), ["0", "", "2"])

    def test_a_closed_friend_match_takes_no_run(self):
        match = self.friend_match()
        skier, rival = self.credit(match), self.credit(match, "rival")
        # The inviter opens a new match: the first one is closed.
        self.friend_match()
        self.clock += 60
        self.refused(self.send(skier), ["7", "ERROR_NOMATCH"], "the inviter's run of the closed match")
        self.refused(self.send(rival, "rival"), ["7", "ERROR_NOMATCH"], "the invited's run of the closed match")
        self.refused(self.answer("newgame", match), ["7", "ERROR_NOMATCH"], "a credit of the closed match")

    # Quick matches.
    def quick_match(self):
        for nick in ("skier", "rival"):
            self.assertEqual(self.answer("selectquicktournament", {"tracklist": "1"}, nick), ["0"])
        self.database.quick_poll("rival")
        return {"tournamentid": str(quick_match_id(1))}

    def test_a_quick_match_takes_no_run_after_the_players_surrender(self):
        match = self.quick_match()
        credit = self.credit(match)
        self.refused(self.answer("newgame", match, "cyan"), ["7", "ERROR_NOMATCH"], "not his match")
        self.assertEqual(self.answer("surrendermatch", {}), ["0"])
        self.clock += 60
        self.refused(self.send(credit), ["7", "ERROR_NOMATCH"], "a run after his surrender")
        self.assertEqual(self.raced(match, "rival"), ["0", "", "1"])

    # Closed clubs.
    def test_a_closed_clubs_ranking_and_ghosts_are_its_members_alone(self):
        self.assertEqual(self.raced({"privatetournamentid": "22"}, "rival"), ["0", "", "1"])
        credit = self.database.db.execute("SELECT credit FROM runs").fetchone()[0]
        # Each ask, and what a member's answer shows of the run.
        asks = [
            ("getranking", {"tournamentid": "22", "maxquantity": "10"}, "rival"),
            ("getranking", {"privatetournamentid": "22", "maxquantity": "10"}, "rival"),
            ("getranking", {"global": "1", "tournamentid": "22", "maxquantity": "10"}, "rival"),
            ("getghost", {"mode": "1", "privatetournamentid": "22"}, "QUJD"),
            ("getghost", {"mode": "4", "parameter": "rival", "tournamentid": "22"}, "QUJD"),
            ("getplayerstats", {"tournamentid": "22", "nick": "rival", "sortmode": "2"}, "rival"),
            ("getreplaydata", {"matchid": str(credit)}, "QUJD"),
            ("getfriends", {"tournamentid": "22"}, ""),
            ("queryplayers", {"pattern": "r", "tournamentid": "22"}, "rival,%d" % RUN_MS),
        ]
        for word, values, shown in asks:
            with self.subTest(word=word, values=values):
                self.assertEqual(self.answer(word, values, "skier"), ["7", "ERROR_WRONGARGUMENTS"])
                member = self.answer(word, values, "rival")
                self.assertEqual(member[0], "0")
                self.assertIn(shown, ";".join(member))
        self.assertEqual(self.answer("getprivatetournament", {"privatetournamentid": "22"}, "skier"),
                         ["7", "ERROR_WRONGARGUMENTS"])


class StartedTournaments(unittest.TestCase):
    """The running tournaments every session is pushed: inside what the game
    reads, and every running tournament in it whatever runs are stored."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def pushed(self, seed, runs=()):
        database = Database(os.path.join(self.folder.name, "server.db"), dict(seed, runs=list(runs)),
                            read_check_constants(CONSTANTS), False, "")
        try:
            text = database.started_tournaments_push()
        finally:
            database.db.close()
        pairs = dict(pair.split("=", 1) for pair in text.split("&"))
        listed = [(int(pairs["id%d" % i]), int(pairs["track%d" % i])) for i in range(int(pairs["count"]))]
        return text, listed

    def assert_readable(self, text):
        self.assertLessEqual(len(text), MAX_PUSH_TEXT)
        self.assertLessEqual(text.count("&") + 1, MAX_PUSH_PAIRS)

    def test_runs_an_older_server_took_on_tracks_the_game_lacks_list_no_qualifying(self):
        # What one player's 300 runs on tracks 1000-1299 left in a database.
        runs = [{"credit": 1 + i, "nick": "skier", "track": 1000 + i, "weather": 3, "time": 30000} for i in range(300)]
        runs.append({"credit": 400, "nick": "skier", "track": 1, "weather": 2, "time": 30000})
        text, listed = self.pushed(SEED, runs)
        self.assert_readable(text)
        self.assertEqual(listed, [(900000103, 1), (900000102, 1), (9, 1)])

    def test_every_running_tournament_is_listed_inside_what_the_game_reads(self):
        # Tracks of their own, long names: more qualifyings than fit.
        tournaments = [{"id": 100 + i, "name": "Cup & Cup %d " % i + "x" * 60, "track": 1 + i, "weather": 3,
                        "start": "20000101000000", "stop": "20991231235959"} for i in range(10)]
        seed = {"tournaments": tournaments, "accounts": []}
        text, listed = self.pushed(seed)
        self.assert_readable(text)
        self.assertEqual([tid for tid, _ in listed if tid < 900000000], [100 + i for i in range(10)])
        self.assertGreater(len(listed), 10, "qualifyings fill what room is left")


if __name__ == "__main__":
    unittest.main()
