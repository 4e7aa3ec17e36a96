#!/usr/bin/python3
"""A plain XMPP client, not the project's chat program: registers its account
in-band on the server, asks a player for his friendship, accepts his, and
answers each chat message with "Seen: " and its text. Writes what it sees to
standard output, one line each: "online JID RESOURCE" for an available
presence, "message JID TEXT" for a message. Ends when standard input ends.

    plain_xmpp_client.py HOST PORT USER PASSWORD FRIEND_JID
"""

import logging
import sys
import threading

logging.getLogger("slixmpp").setLevel(logging.CRITICAL)
import slixmpp  # noqa: E402
from slixmpp.exceptions import IqError, IqTimeout


class PlainClient(slixmpp.ClientXMPP):
    def __init__(self, jid, password, friend):
        super().__init__(jid, password)
        self.friend = friend
        self.register_plugin("xep_0030")
        self.register_plugin("xep_0077")
        self.roster.auto_authorize = True
        self.roster.auto_subscribe = True
        self.add_event_handler("connected", self.allow_registration)
        self.add_event_handler("register", self.register_account)
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("message", self.answer)
        self.add_event_handler("presence_available", self.seen)

    def allow_registration(self, _event):
        # slixmpp keeps stanzas back until the session started, the registration's too.
        self._always_send_everything = True

    async def register_account(self, _form):
        request = self.Iq()
        request["type"] = "set"
        request["register"]["username"] = self.boundjid.user
        request["register"]["password"] = self.password
        try:
            await request.send(timeout=20)
        except (IqError, IqTimeout) as error:
            print("registration failed", error, flush=True)
        finally:
            self._always_send_everything = False

    async def start(self, _event):
        await self.get_roster()
        self.send_presence()
        self.send_presence(pto=self.friend, ptype="subscribe")
        print("session started", flush=True)

    def seen(self, presence):
        print("online %s %s" % (presence["from"].bare, presence["from"].resource), flush=True)

    def answer(self, message):
        if message["type"] in ("chat", "normal") and message["body"]:
            print("message %s %s" % (message["from"].bare, message["body"]), flush=True)
            self.send_message(mto=message["from"].bare, mbody="Seen: " + message["body"], mtype="chat")


def main():
    host, port, user, password, friend = sys.argv[1:6]
    client = PlainClient(user, password, friend)
    client.connect((host, int(port)), force_starttls=False, disable_starttls=True)

    def watch_stdin():
        while sys.stdin.buffer.read(4096):
            pass
        client.loop.call_soon_threadsafe(client.abort)

    threading.Thread(target=watch_stdin, daemon=True).start()
    client.process(forever=False)


if __name__ == "__main__":
    main()
