"""The list of the latest runs scripts/play-online shows when the game ends
(latestruns.py): each run on its race's track and weather named by the
game's own texts, its kind of race read by the server's decoder, this game's
player's new runs marked, and the exit code that says whether he raced."""

import io
import os
import subprocess
import sys
import tempfile
import unittest

import latestruns
from gameserver.database import Database
from gameserver.digests import read_check_constants
from gameserver.racekind import friend_match_id, qualifying_id, quick_match_id

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONSTANTS = os.path.join(TOOLS, "..", "core", "codecs", "SharedConstants.h")

SEED = {"tournaments": [{"id": 9, "name": "Cup", "track": 1, "weather": 4}],
        "private_tournaments": [{"id": 21, "name": "Open Club", "second": "All", "track": 1, "weather": 2}],
        "accounts": [{"nick": "ann", "password": "pw"}, {"nick": "bob", "password": "pw"}]}
STRINGS = ("<strings><string id='dialog_track_1'>Demo slope</string><string id='track_ice'>Ice</string>"
           "<string id='track_sun'>Sun</string><string id='track_snow'>Fresh snow</string></strings>")


class LatestRuns(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "game.sqlite")
        database = Database(self.path, SEED, read_check_constants(CONSTANTS), False, "")
        self.db = database.db
        self.db.execute("INSERT INTO friend_matches (id, inviter, racemode, track, started, closed) "
                        "VALUES (1, 'ann', 2, 1, 1, 0)")
        self.db.execute("INSERT INTO quick_matches (id, tournament, track, weather, created, state) "
                        "VALUES (1, 9, 1, 4, 0, 'finished')")
        self.db.commit()
        self.content = os.path.join(self.folder.name, "content")
        os.makedirs(self.content)
        with open(os.path.join(self.content, "strings.xml"), "w", encoding="utf-8") as out:
            out.write(STRINGS)
        self.home = os.path.join(self.folder.name, "home")
        profiles = os.path.join(self.home, "config", "ro3", "ski", "demo")
        os.makedirs(profiles)
        with open(os.path.join(profiles, "ProfileConfig.xml"), "w", encoding="utf-8") as out:
            out.write("<profiles active='ann'><profile id='bob'><player nickname='bob'/></profile>"
                      "<profile id='ann'><player nickname='ann'/></profile></profiles>")

    def tearDown(self):
        self.db.close()
        self.folder.cleanup()

    def add_run(self, nick, track, weather, tournament, time=61234):
        self.db.execute("INSERT INTO runs (credit, nick, track, weather, tournament, time, data) "
                        "VALUES ((SELECT COALESCE(MAX(credit), 0) + 1 FROM runs), ?, ?, ?, ?, ?, '')",
                        (nick, track, weather, tournament, time))
        self.db.commit()

    def listed(self, after, database=None):
        out = io.StringIO()
        code = latestruns.main(["list", database or self.path, "--after", str(after), "--home", self.home,
                                "--content", self.content], out)
        return code, out.getvalue().splitlines()

    def mark(self):
        out = io.StringIO()
        latestruns.main(["mark", self.path], out)
        return int(out.getvalue())

    def test_each_run_is_named_by_its_race_and_the_players_new_runs_are_marked(self):
        self.add_run("bob", 1, 3, None)
        before = self.mark()
        self.assertEqual(before, 1)
        cases = [
            (("ann", 1, 2, None), "ann, Demo slope, Ice, qualifying: 1:01.234 (new)"),
            (("ann", 0, 0, qualifying_id(1, 4)), "ann, Demo slope, Fresh snow, qualifying: 1:01.234 (new)"),
            (("ann", 0, 0, 9), "ann, Demo slope, Fresh snow, Cup: 1:01.234 (new)"),
            (("ann", 0, 0, 21), "ann, Demo slope, Ice, Open Club: 1:01.234 (new)"),
            (("bob", 0, 0, friend_match_id(1)), "bob, Demo slope, Sun, friend match: 1:01.234"),
            (("ann", 0, 0, quick_match_id(1)), "ann, Demo slope, Fresh snow, Cup match: 1:01.234 (new)"),
            (("ann", 7, 9, 12345), "ann, track 7, weather 9, tournament 12345: 1:01.234 (new)"),
        ]
        for run, line in cases:
            with self.subTest(run=run):
                self.add_run(*run)
                code, lines = self.listed(before)
                self.assertEqual(code, 0)
                self.assertEqual(lines[0], "scripts/play-online: the latest runs in the game server's database "
                                           "(%s):" % self.path)
                self.assertEqual(lines[1], "  " + line)
        self.assertEqual(len(lines), 1 + latestruns.LISTED)

    def test_a_game_whose_player_raced_no_run_ends_with_three(self):
        code, lines = self.listed(0)
        self.assertEqual((code, lines), (3, ["scripts/play-online: no runs in the game server's database (%s) yet"
                                             % self.path]))
        self.add_run("ann", 1, 3, None)
        before = self.mark()
        self.add_run("bob", 1, 3, None)
        self.assertEqual(self.listed(before)[0], 3, "another player's run is not his")
        for i in range(latestruns.LISTED):
            self.add_run("bob", 1, 3, None)
        self.add_run("ann", 1, 3, None, 50000)
        self.add_run("bob", 1, 3, None)
        self.assertEqual(self.listed(before)[0], 0, "his run counts though the list no longer shows it")

    def test_a_relative_database_is_of_the_folder_the_command_is_given_in(self):
        self.add_run("ann", 1, 3, None)
        given = os.getcwd()
        os.chdir(self.folder.name)
        try:
            code, lines = self.listed(0, "game.sqlite")
        finally:
            os.chdir(given)
        self.assertEqual(code, 0)
        self.assertIn("(%s)" % self.path, lines[0])
        code, lines = self.listed(0, os.path.join(self.folder.name, "elsewhere.sqlite"))
        self.assertEqual(code, 0)
        self.assertIn("keeps its runs elsewhere", lines[0])

    def test_the_weather_names_are_the_games_own_table(self):
        names = latestruns.read_weather_names()
        self.assertEqual({2: "ice", 3: "sun", 4: "snow"}, {w: names[w] for w in (2, 3, 4)})
        self.assertNotIn(5, names)

    def test_the_program_runs_from_the_command_line(self):
        self.add_run("ann", 1, 3, None)
        program = os.path.join(TOOLS, "latestruns.py")
        mark = subprocess.run([sys.executable, program, "mark", self.path], capture_output=True, text=True,
                              check=True)
        self.assertEqual(mark.stdout, "1\n")
        listed = subprocess.run([sys.executable, program, "list", self.path, "--after", "0", "--home", self.home,
                                 "--content", self.content], capture_output=True, text=True)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(listed.stdout.splitlines()[1], "  ann, Demo slope, Sun, qualifying: 1:01.234 (new)")


if __name__ == "__main__":
    unittest.main()
