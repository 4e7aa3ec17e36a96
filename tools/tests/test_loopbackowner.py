"""The owner of a loopback connection's other end, read from the kernel's
socket tables, and the chat program serving only its own user by it."""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import chatpeer
import loopbackowner

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"


def line(local, remote, uid, inode=1, state="01"):
    return "   0: %s %s %s 00000000:00000000 00:00000000 00000000 %5d        0 %d 1 0 20 4 30 10 -1\n" % (
        local, remote, state, uid, inode)


# 127.0.0.1:40000 -> 127.0.0.1:34556, as the kernel prints them.
CLIENT_V4 = "0100007F:9C40"
SERVER_V4 = "0100007F:86FC"
# ::1 and ::ffff:127.0.0.1 in the kernel's word order.
CLIENT_V6 = "00000000000000000000000001000000:9C40"
SERVER_V6 = "00000000000000000000000001000000:86FC"
CLIENT_MAPPED = "0000000000000000FFFF00000100007F:9C40"


class OwnerInTables(unittest.TestCase):
    def test_the_clients_end_names_the_owner(self):
        tables = [HEADER + line(SERVER_V4, CLIENT_V4, 0) + line(CLIENT_V4, SERVER_V4, 1000)]
        cases = [
            # (client, server, owner)
            (("127.0.0.1", 40000), ("127.0.0.1", 34556), 1000),
            # Our own accepted end is not the client's.
            (("127.0.0.1", 34556), ("127.0.0.1", 40000), 0),
            # Another port, another address: nobody known.
            (("127.0.0.1", 40001), ("127.0.0.1", 34556), None),
            (("127.0.0.2", 40000), ("127.0.0.1", 34556), None),
        ]
        for client, server, owner in cases:
            with self.subTest(client=client, server=server):
                self.assertEqual(owner, loopbackowner.owner_in(tables, client, server))

    def test_ipv6_and_mapped_addresses(self):
        tables = [HEADER + line(CLIENT_V4, SERVER_V4, 7),
                  HEADER + line(CLIENT_V6, SERVER_V6, 8) + line(CLIENT_MAPPED, "0000000000000000FFFF00000100007F:86FD",
                                                             9)]
        self.assertEqual(8, loopbackowner.owner_in(tables, ("::1", 40000), ("::1", 34556)))
        self.assertEqual(9, loopbackowner.owner_in(tables, ("127.0.0.1", 40000), ("127.0.0.1", 34557)))
        self.assertEqual(7, loopbackowner.owner_in(tables, ("127.0.0.1", 40000), ("127.0.0.1", 34556)))

    def test_an_owner_not_known_for_certain_is_none(self):
        ours = line(CLIENT_V4, SERVER_V4, 1000)
        cases = [
            # A client end closed before it was accepted: the kernel keeps it
            # with no file and user 0, which is not root's.
            ("an orphaned end", [HEADER + line(CLIENT_V4, SERVER_V4, 0, inode=0, state="05")]),
            ("an orphaned end of another uid", [HEADER + line(CLIENT_V4, SERVER_V4, 1000, inode=0)]),
            ("the pair twice, owners apart", [HEADER + ours + line(CLIENT_V4, SERVER_V4, 0, inode=7)]),
            ("the pair twice, in both tables", [HEADER + ours, HEADER + line(CLIENT_MAPPED, SERVER_V4, 1000)]),
            ("a line cut short before its inode", [HEADER + ours[:ours.index(" 1000 ") + 6]]),
        ]
        for what, tables in cases:
            with self.subTest(what):
                self.assertIsNone(loopbackowner.owner_in(tables, ("127.0.0.1", 40000), ("127.0.0.1", 34556)))

    def test_broken_lines_are_skipped(self):
        tables = [HEADER + "   0: garbage\n" + line("XYZ:1", SERVER_V4, 5) + line(CLIENT_V4, SERVER_V4, 6)]
        self.assertEqual(6, loopbackowner.owner_in(tables, ("127.0.0.1", 40000), ("127.0.0.1", 34556)))
        self.assertIsNone(loopbackowner.owner_in([], ("127.0.0.1", 40000), ("127.0.0.1", 34556)))


CONNECT = """
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(len(b"getVersion").to_bytes(4, "big") + b"getVersion")
s.settimeout(10)
try:
    data = s.recv(4096)
    print("answered" if data else "closed")
except OSError:
    print("closed")
"""


def as_other_user():
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)


@unittest.skipUnless(os.path.exists("/proc/net/tcp"), "no kernel socket table")
class LiveConnections(unittest.TestCase):
    def test_a_connection_of_ours_is_owned_by_our_user(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = socket.create_connection(listener.getsockname())
        accepted, _ = listener.accept()
        try:
            self.assertEqual(os.getuid(), loopbackowner.connection_owner(accepted))
        finally:
            client.close()
            accepted.close()
            listener.close()

    def test_a_client_end_closed_before_accept_has_no_owner(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = socket.create_connection(listener.getsockname())
        client.sendall(b"sent and gone")
        client.close()
        accepted, _ = listener.accept()
        try:
            self.assertEqual(b"sent and gone", accepted.recv(64))
            self.assertIsNone(loopbackowner.connection_owner(accepted))
        finally:
            accepted.close()
            listener.close()

    def start_chat_program(self, *extra):
        program = subprocess.Popen([sys.executable, os.path.join(TOOLS, "chatpeer.py"), "--port", "0", "--user",
                                    "ann", "--exit-with-stdin"] + list(extra), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(program.wait)
        self.addCleanup(program.stdout.close)
        self.addCleanup(program.stdin.close)
        return program, int(program.stdout.readline())

    def connect(self, port, python=sys.executable, **extra):
        return subprocess.run([python, "-c", CONNECT, str(port)], capture_output=True, text=True,
                              timeout=60, cwd="/", **extra).stdout.strip()

    def test_the_chat_program_answers_its_own_user(self):
        _, port = self.start_chat_program()
        self.assertEqual("answered", self.connect(port))

    # The system's interpreter: one under root's home is not another user's to run.
    @unittest.skipUnless(os.getuid() == 0 and os.path.exists("/usr/bin/python3"),
                         "needs root to run a process as another user")
    def test_the_chat_program_closes_another_users_connection_unanswered(self):
        _, port = self.start_chat_program()
        self.assertEqual("closed", self.connect(port, "/usr/bin/python3", preexec_fn=as_other_user))
        # Its user's game still gets its answers after that.
        self.assertEqual("answered", self.connect(port))

    def test_the_chat_program_serves_nothing_a_closed_client_end_sent(self):
        log = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "chat.log")
        program, port = self.start_chat_program("--log", log)
        # Held still, the chat program accepts nothing: the kernel takes the
        # connection and its bytes, the client closes its end, and the chat
        # program finds an orphaned end when it accepts (the race another
        # user wins by lengthening the socket table).
        program.send_signal(signal.SIGSTOP)
        try:
            with socket.create_connection(("127.0.0.1", port)) as sender:
                sender.sendall(chatpeer.frame("add " + chatpeer.counted("Mallory")))
        finally:
            program.send_signal(signal.SIGCONT)
        end = time.monotonic() + 60
        text = ""
        while "refused a connection" not in text and "in: add" not in text and time.monotonic() < end:
            time.sleep(0.05)
            with open(log, encoding="utf-8") as lines:
                text = lines.read()
        self.assertIn("refused a connection from 127.0.0.1: owner unknown", text)
        self.assertNotIn("in: add", text)
        # Its own user's game pairs, and the roster holds nobody added.
        with socket.create_connection(("127.0.0.1", port), timeout=30) as game:
            game.sendall(chatpeer.frame("getVersion") + chatpeer.frame("auth " + " ".join(
                chatpeer.counted(field) for field in ("Ann", "ann", "pw"))))
            received = b""
            while b"fullRoster" not in received:
                chunk = game.recv(65536)
                self.assertTrue(chunk, received)
                received += chunk
        self.assertNotIn(b"Mallory", received)


if __name__ == "__main__":
    unittest.main()
