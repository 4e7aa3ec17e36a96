"""scripts/play-online's closing list as a second player at home meets it:
the first player's database named by a path relative to the folder the
command was given in (as the README gives RO3_GAME_DATABASE), the game
standing in for by an updater that stores one run as the game server would,
every server the script starts its own but the game server and the chat
server, which it is told of."""

import os
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

from gameserver.database import Database
from gameserver.digests import read_check_constants

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(TOOLS)
CONSTANTS = os.path.join(ROOT, "core", "codecs", "SharedConstants.h")

# The game's stand-in: it stores a run of its player in the database.
FAKE_GAME = """#!/bin/sh
exec python3 -c '
import os, sqlite3
db = sqlite3.connect(os.environ["FAKE_DATABASE"])
db.execute("INSERT INTO runs (credit, nick, track, weather, tournament, time, data) "
           "VALUES (2, \\"bob\\", 1, 3, NULL, 58000, \\"\\")")
db.commit()'
"""


@unittest.skipIf(shutil.which("flock") is None, "the script needs flock")
class PlayOnlineClosingList(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        top = self.folder.name
        self.build = os.path.join(top, "build")
        os.makedirs(os.path.join(self.build, "updater", "program"))
        os.makedirs(os.path.join(self.build, "game", "program"))
        with open(os.path.join(self.build, "updater", "program", "updater"), "w") as out:
            out.write("the updater the version text names\n")
        updater = os.path.join(self.build, "game", "program", "updater")
        with open(updater, "w") as out:
            out.write(FAKE_GAME)
        os.chmod(updater, 0o755)
        self.content = os.path.join(top, "content")
        os.makedirs(self.content)
        with open(os.path.join(self.content, "SystemConfig.xml"), "w") as out:
            out.write("<config/>")
        with open(os.path.join(self.content, "strings.xml"), "w") as out:
            out.write("<strings><string id='dialog_track_1'>Demo slope</string>"
                      "<string id='track_sun'>Sun</string></strings>")
        # The first player's folder, the second player's command given in it.
        self.first = os.path.join(top, "first")
        os.makedirs(self.first)
        self.database = os.path.join(self.first, "game.sqlite")
        database = Database(self.database, {"accounts": [{"nick": "ann", "password": "pw"}],
                                            "runs": [{"credit": 1, "nick": "ann", "track": 1, "weather": 3,
                                                      "time": 61234}]},
                            read_check_constants(CONSTANTS), False, "")
        database.db.close()

    def tearDown(self):
        self.folder.cleanup()

    def test_a_relative_database_is_of_the_folder_the_command_was_given_in(self):
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY") and not key.startswith("RO3_")}
        environment.update({"RO3_SKIP_BUILD": "1", "BUILD_DIR": self.build, "RO3_CONTENT_DIR": self.content + "/",
                            "RO3_ONLINE_DIR": os.path.join(self.folder.name, "second"),
                            "RO3_GAME_SERVER": "127.0.0.1:9", "RO3_CHAT_SERVER": "127.0.0.1:9",
                            "RO3_GAME_DATABASE": "game.sqlite", "FAKE_DATABASE": self.database})
        run = subprocess.run([os.path.join(ROOT, "scripts", "play-online")], cwd=self.first, env=environment,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        lines = run.stdout.splitlines()
        self.assertIn("scripts/play-online: the latest runs in the game server's database (%s):" % self.database,
                      lines, run.stdout)
        listed = lines[lines.index("scripts/play-online: the latest runs in the game server's database (%s):"
                                   % self.database) + 1:]
        self.assertEqual(listed[:2], ["  bob, Demo slope, Sun, qualifying: 0:58.000 (new)",
                                      "  ann, Demo slope, Sun, qualifying: 1:01.234"])
        runs = sqlite3.connect(self.database).execute("SELECT COUNT(*) FROM runs").fetchone()[0]
        self.assertEqual(runs, 2)


if __name__ == "__main__":
    unittest.main()
