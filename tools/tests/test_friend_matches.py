"""The friend match rules of the game server's database, checked on the
database object itself: a match is reserved on a track, and its start names
that track to every player."""

import os
import tempfile
import unittest

from gameserver.commandtext import BadArgument
from gameserver.database import Database
from gameserver.digests import read_check_constants

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONSTANTS = os.path.join(TOOLS, "..", "core", "codecs", "SharedConstants.h")


class FriendMatchRules(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.database = Database(os.path.join(self.folder.name, "server.db"),
                                 {"accounts": [{"nick": "ann", "password": "pw"},
                                               {"nick": "bob", "password": "pw"}]},
                                 read_check_constants(CONSTANTS), False, "")

    def tearDown(self):
        self.database.db.close()
        self.folder.cleanup()

    def reserve(self, trackid):
        values = {"racemode": "2", "friends": "(bob,bob@chat)"}
        if trackid is not None:
            values["trackid"] = trackid
        return self.database.cmd_acquirefriendmatch(values, "ann")

    def test_a_match_without_a_track_is_refused_and_reserves_nothing(self):
        for trackid in ["-1", None, "-7"]:
            with self.subTest(trackid=trackid):
                with self.assertRaises(BadArgument):
                    self.reserve(trackid)
                self.assertIsNone(self.database.open_friend_match("ann"))

    def test_the_started_match_names_the_reserved_track(self):
        answer = self.reserve("4")
        self.assertEqual(answer[0], "0")
        self.assertEqual(self.database.cmd_acceptmatchinvitation({"inviter": "ann"}, "bob"), ["0"])
        self.assertEqual(self.database.cmd_startfriendmatch({}, "ann")[0], "0")
        pushes = [row[0] for row in self.database.db.execute(
            "SELECT push FROM friend_pushes WHERE nick = 'bob' AND push LIKE 'command=pushcreatematch%'")]
        self.assertEqual(len(pushes), 1)
        self.assertIn("trackid=4", pushes[0])


if __name__ == "__main__":
    unittest.main()
