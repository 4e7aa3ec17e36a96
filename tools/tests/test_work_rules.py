"""Where the game server's password work runs and what it is charged, checked
on the server object itself (gameserver/server.py) with its pieces watched: no
clock is read and nothing is waited for, so that each rule is seen whatever
the machine's load."""

import os
import tempfile
import unittest

import textcipher
from gameserver import accounts
from gameserver.database import Database
from gameserver.digests import digest, read_check_constants, read_steps
from gameserver.server import GameServer

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONSTANTS = os.path.join(TOOLS, "..", "core", "codecs", "SharedConstants.h")


class WatchedServer:
    """A game server on a fresh file, its turns, password reads, Python cipher
    blocks and worker runs counted."""

    def __init__(self, folder):
        self.steps = read_steps(CONSTANTS)
        self.key = textcipher.shared_key()
        self.database = Database(os.path.join(folder, "server.db"),
                                 {"accounts": [{"nick": "skier", "password": "secret"}]},
                                 read_check_constants(CONSTANTS), False, "")
        self.server = GameServer(self.steps, {}, None, self.database)
        self.events, self.reads, self.in_process, self.worker_runs = [], [], [], []
        self.watch(self.server.turns, "slow work")
        self.watch(self.server.request_turns, "steps")
        self.watch(self.server.reading_turns, "reading")
        read_password = self.database.read_password

        def counted_read(sent):
            self.reads.append(sent)
            return read_password(sent)
        self.database.read_password = counted_read
        run_in_worker = self.server.readers.run

        def counted_run(function, *arguments):
            self.worker_runs.append(function.__name__)
            return run_in_worker(function, *arguments)
        self.server.readers.run = counted_run

    def watch(self, turns, name):
        """Notes each charge and each turn taken in the turns."""
        charge, enter = turns.charge, turns.enter

        def charged(client, cost):
            self.events.append("%s charged %g" % (name, cost))
            charge(client, cost)

        def entered(client):
            self.events.append("%s turn" % name)
            enter(client)
        turns.charge, turns.enter = charged, entered

    def send(self, lines, client="127.0.0.2"):
        joined = "".join(lines)
        body = ("".join(line + "\n" for line in lines) + digest(joined.encode("utf-8"), self.steps)).encode("utf-8")
        return self.server.answer_request_body(body, "/", client).decode("utf-8").split("\n")

    def login(self, session, password):
        form = textcipher.encrypt_text(self.key, password).replace("=", "\\61")
        return "command=authorize&nickname=skier&password=%s&sessionid=%s" % (form, session)

    def report(self, lines, client):
        """(the slow work's charges and turns, the steps' turns, passwords read,
        read by Python in this process, read in a worker, the login's code)."""
        del self.events[:], self.reads[:], self.in_process[:], self.worker_runs[:]
        answers = self.send(lines, client)
        work = [event for event in self.events if not event.startswith("steps")]
        return (" ".join(work), sum(1 for event in self.events if event == "steps turn"), len(self.reads),
                len(self.in_process), len(self.worker_runs),
                answers[0].split(";")[1] if answers and ";" in answers[0] else "-")


class PasswordWork(unittest.TestCase):
    def test_a_sent_form_longer_than_a_passwords_is_never_read(self):
        key = textcipher.shared_key()
        short, long = textcipher.encrypt_text(key, "x" * 100), textcipher.encrypt_text(key, "x" * 200)
        self.assertEqual((140, 280), (len(short), len(long)))
        self.assertEqual("x" * 100, accounts.read_sent_password(key, short))
        self.assertIsNone(accounts.read_sent_password(key, long))

    def test_password_work_is_charged_first_takes_its_turns_and_runs_only_where_it_must(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        watched = WatchedServer(folder.name)
        python_chain = textcipher.PythonBlocks.chain

        def counted_chain(*arguments):
            watched.in_process.append(1)
            return python_chain(*arguments)
        textcipher.PythonBlocks.chain = staticmethod(counted_chain)
        self.addCleanup(setattr, textcipher.PythonBlocks, "chain", python_chain)
        saved = list(textcipher._IN_USE)
        self.addCleanup(textcipher._IN_USE.__setitem__, slice(None), saved)
        session = watched.send([watched.login("0", "secret")])[0].split(";")[-1]

        # A batch's password checks are charged to its client at once, before
        # any takes its turn; each of the request's steps takes a turn;
        # libcrypto reads the passwords here.
        self.assertEqual(("slow work charged 3 slow work turn slow work turn slow work turn", 3, 3, 0, 0, "5"),
                         watched.report([watched.login(session, "guess%d" % i) for i in range(3)], "127.0.0.3"))
        # A login on a session the server never handed out reads no password.
        self.assertEqual(("slow work charged 0", 3, 0, 0, 0, "2"),
                         watched.report([watched.login("987654321", "guess%d" % i) for i in range(3)], "127.0.0.4"))
        # The Python cipher reads in a worker process, in its own turns, charged first.
        textcipher.use_python_blocks()
        self.assertEqual(("reading charged 1 slow work charged 1 reading turn slow work turn", 3, 0, 0, 1, "5"),
                         watched.report([watched.login(session, "guess9")], "127.0.0.5"))


if __name__ == "__main__":
    unittest.main()
