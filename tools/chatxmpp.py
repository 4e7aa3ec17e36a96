"""The chat program's road to a real XMPP server (tools/chatserver.py starts
one), through slixmpp: the game's chat link on one side (tools/chatpeer.py
serves it), an XMPP client on the other.

The game's chat name is the XMPP account's user name on the server's domain
(a nick "Ann" is ann@DOMAIN). Accounts are made by in-band registration: when
the game registers a chat name ("regRegister", with the password it gives)
and when a game logged in with a nick the chat program has no account for
pairs ("auth"; the password is made here). The passwords of the accounts this
chat program made or logged into are kept in its folder (--state, the file
accounts.json, the owner's alone) and never logged.

Find ("search") lists the account of the name searched for only when the
chat server holds one (asked through its publishing service, pep, which
tools/chatserver.py turns on); otherwise nobody.

What goes both ways: the roster (a contact is a friend when each has the
other's presence; asking, approving, declining and removing are XMPP
subscriptions), presence (online, away, offline, the status text, and the game
a contact plays now: the contact's resource named after the game), and chat
messages. Each contact has one account in the game, his user name, so a
contact playing names the game as position 1 of his accounts.

Runs its XMPP client on an event loop of its own thread; the game's messages
come in from the link threads and are handled on that loop, in order.
"""

import asyncio
import json
import logging
import os
import secrets
import threading

# slixmpp's warnings (a slower string preparation, a lost stream) would land
# in the output whose first line is the port.
logging.getLogger("slixmpp").setLevel(logging.CRITICAL)

import slixmpp  # noqa: E402
from slixmpp.exceptions import IqError, IqTimeout  # noqa: E402
from slixmpp.xmlstream import ET  # noqa: E402

# Subscription states the game knows.
ASKS_FRIENDSHIP, FRIENDSHIP_REQUESTED, DECLINED, REMOVED, FRIENDS, NO_FRIENDSHIP = range(6)
# Login states the game knows for "authFailed".
NOT_ASSOCIATED, ASSOCIATION_FAILED, WRONG_PASSWORD = 0, 2, 3
# The publishing service's owner namespace, whose default node settings tell
# an account from a name without one (Bridge.account_exists).
PUBSUB_OWNER = "http://jabber.org/protocol/pubsub#owner"
# Characters a nick may hold to name an account (the game server's nicks).
NICK_CHARACTERS = set("abcdefghijklmnopqrstuvwxyz0123456789_-.")


def counted(text):
    return "%d %s" % (len(text.encode("utf-16-le")) // 2, text)


class Accounts:
    """The accounts this chat program knows the passwords of, in a file only its owner reads."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "accounts.json") if folder else None
        self.passwords = {}
        if self.path and os.path.exists(self.path):
            try:
                with open(self.path, encoding="utf-8") as source:
                    loaded = json.load(source)
                if isinstance(loaded, dict):
                    self.passwords = {str(k): str(v) for k, v in loaded.items()}
            except (OSError, ValueError):
                self.passwords = {}

    def get(self, user):
        return self.passwords.get(user)

    def put(self, user, password):
        self.passwords[user] = password
        if not self.path:
            return
        os.makedirs(os.path.dirname(self.path), mode=0o700, exist_ok=True)
        temporary = self.path + ".tmp"
        descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(descriptor, "w", encoding="utf-8") as out:
            json.dump(self.passwords, out)
        os.replace(temporary, self.path)


class Client(slixmpp.ClientXMPP):
    """One XMPP session of the chat program's user; registers the account first when asked to."""

    def __init__(self, jid, password, register):
        super().__init__(jid, password)
        self.register_plugin("xep_0030")
        self.register_plugin("xep_0077")
        self.register_plugin("xep_0199")
        # Subscriptions are the player's to answer, through the game.
        self.roster.auto_authorize = None
        self.roster.auto_subscribe = False
        self.registering = register
        self.registered = None
        if register:
            self.add_event_handler("connected", self._before_login)
            self.add_event_handler("register", self._register)
        else:
            self["xep_0077"].create_account = False

    def _before_login(self, _event):
        # slixmpp holds every stanza back until the session has started, the
        # registration's too, which comes before the login.
        self._always_send_everything = True

    async def _register(self, _form):
        request = self.Iq()
        request["type"] = "set"
        request["register"]["username"] = self.boundjid.user
        request["register"]["password"] = self.password
        try:
            await request.send(timeout=20)
            self.registered = True
        except (IqError, IqTimeout):
            self.registered = False
        finally:
            self._always_send_everything = False


class Bridge:
    """The chat program's user on the XMPP server, as the game sees it."""

    def __init__(self, options, log):
        self.options = options
        self.log = log
        host, _, port = options.xmpp.rpartition(":")
        self.address = (host or "127.0.0.1", int(port))
        self.domain = options.domain
        self.game = options.game
        self.accounts = Accounts(options.state)
        self.link = None
        self.client = None
        self.user = None
        self.nick = None
        self.paired = False
        # Subscription requests waiting for the player's answer, and the
        # contacts that declined or ended a friendship (until he removes them).
        self.asking = set()
        self.declined = set()
        self.removed = set()
        # The fields last sent to the game for each contact.
        self.sent = {}
        # The contacts that were friends and those the player asked, so that
        # an ended subscription tells a friendship removed from a request declined.
        self.friends = set()
        self.requested = set()
        # Held while a search asks the server, so that answers keep their order.
        self.searching = asyncio.Lock()
        self.loop = asyncio.new_event_loop()
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        asyncio.set_event_loop(self.loop)
        self.loop.run_forever()

    # ---- From the game's link (any thread)

    def receive(self, link, name, reader):
        """Handles one message of the game on the loop, after those before it."""
        fields = []
        try:
            fields = self._fields(name, reader)
        except (ValueError, UnicodeError) as error:
            self.log("bad message: %s (%s)" % (name, error))
            return
        self.loop.call_soon_threadsafe(lambda: asyncio.ensure_future(self._handle(link, name, fields)))

    @staticmethod
    def _fields(name, reader):
        layout = {
            "auth": "sss", "associate": "sssss", "setPresence": "ns", "setActiveStatus": "ns",
            "sendMessage": "ss", "add": "s", "remove": "s", "decline": "s", "approve": "s", "cancel": "s",
            "search": "nss", "loginUserById": "ns", "loginUser": "ss", "regCheckUserName": "s",
            "regRegister": "sss",
        }.get(name, "")
        fields = []
        for kind in layout:
            fields.append(reader.number(False) if kind == "n" else reader.string())
        return fields

    # ---- To the game

    def send(self, text):
        link = self.link
        if link is not None:
            link.send(text)

    def own_fields(self):
        name = self.nick or ""
        jid = self.user + "@" + self.domain if self.user else self.domain
        return " ".join([counted(jid), counted(name), str(FRIENDS), "1", counted(""), "1" if self.user else "0",
                         "0", counted(""), "1", "2", counted(self.game), counted(name)])

    def item(self, jid):
        """The contact's roster item, None when the roster has none."""
        if self.client is None or not self.client.client_roster.has_jid(jid):
            return None
        return self.client.client_roster[jid]

    def contact_fields(self, jid):
        item = self.item(jid)
        user = jid.split("@", 1)[0]
        name = (item["name"] if item is not None else "") or user
        presence, status, playing = 0, "", 0
        if item is not None:
            for resource, data in item.resources.items():
                show = data.get("show", "")
                here = 2 if show in ("away", "xa", "dnd") else 1
                if presence == 0 or here == 1:
                    presence = here
                    status = data.get("status", "") or status
                if resource.lower() == self.game.lower():
                    playing = 1
        return " ".join([counted(jid), counted(name), str(self.subscription(jid)), str(presence), counted(status),
                         str(playing), "0", counted(""), "1", "2", counted(self.game), counted(name)])

    def subscription(self, jid):
        item = self.item(jid)
        if jid in self.asking and not (item is not None and item["from"]):
            return ASKS_FRIENDSHIP
        if jid in self.removed:
            return REMOVED
        if jid in self.declined:
            return DECLINED
        if item is None:
            return NO_FRIENDSHIP
        if item["to"] or item["from"]:
            return FRIENDS
        if item["pending_out"]:
            return FRIENDSHIP_REQUESTED
        return NO_FRIENDSHIP

    def contacts(self):
        """The contacts the game shows: friends, those asked and asking, and
        those who declined or ended a friendship until the player removes them."""
        if self.client is None:
            return []
        shown = self.asking | self.declined | self.removed | self.requested
        for jid in list(self.client.client_roster):
            item = self.client.client_roster[jid]
            if jid != self.client.boundjid.bare and (item["to"] or item["from"] or item["pending_out"]):
                shown.add(jid)
        return sorted(shown)

    def send_roster(self):
        self.sent = {}
        entries = []
        for jid in self.contacts():
            self.sent[jid] = self.contact_fields(jid)
            entries.append(self.sent[jid])
        self.send("fullRoster" + "".join(" " + e for e in entries))

    def sync(self, jid):
        """Tells the game what changed for the contact (added, updated or gone)."""
        if not self.paired or self.client is None:
            return
        present = jid in self.contacts()
        before = self.sent.get(jid)
        if not present:
            if before is not None:
                del self.sent[jid]
                self.send("entryRemoved " + counted(jid))
            return
        if self.subscription(jid) == FRIENDS:
            self.friends.add(jid)
        fields = self.contact_fields(jid)
        if fields == before:
            return
        self.sent[jid] = fields
        self.send(("entryUpdated " if before is not None else "entryAdded ") + fields)

    def after_pairing(self):
        self.paired = True
        self.send("authSuccess " + self.own_fields())
        self.send("searchFields 2 %s %s 0 %s %s" % (counted(self.game), counted(self.game), counted("all"),
                                                    counted("All")))
        self.send_roster()

    # ---- The XMPP session

    def jid_of(self, text):
        text = text.strip()
        if "@" in text:
            return text.lower()
        return text.lower() + "@" + self.domain

    @staticmethod
    def user_of(nick):
        user = nick.lower()
        if not 1 <= len(user) <= 64 or not set(user) <= NICK_CHARACTERS:
            return None
        return user

    async def stop_client(self):
        client, self.client = self.client, None
        self.user = None
        self.paired = False
        self.asking, self.declined, self.removed, self.sent = set(), set(), set(), {}
        self.friends, self.requested = set(), set()
        if client is not None:
            client.disconnect(wait=1)
            try:
                await asyncio.wait_for(client.disconnected, 5)
            except (asyncio.TimeoutError, Exception):
                client.abort()

    async def start_client(self, user, password, register):
        """Logs the user in (registering the account first with register);
        None when it worked, else "exists" (the account is there but the
        registration was refused), "password" or "unreachable"."""
        await self.stop_client()
        client = Client("%s@%s/%s" % (user, self.domain, self.game), password, register)
        started = asyncio.get_event_loop().create_future()

        def finish(result):
            if not started.done():
                started.set_result(result)

        client.add_event_handler("session_start", lambda _: finish(None))
        client.add_event_handler("failed_auth", lambda _: finish("exists" if client.registered is False
                                                                 else "password"))
        client.add_event_handler("connection_failed", lambda _: finish("unreachable"))
        client.add_event_handler("disconnected", lambda _: finish("unreachable"))
        client.connect(self.address, force_starttls=False, disable_starttls=True)
        try:
            result = await asyncio.wait_for(started, 30)
        except asyncio.TimeoutError:
            result = "unreachable"
        if result is not None:
            client.abort()
            return result
        self.client, self.user = client, user
        for event, handler in (("message", self.on_message), ("roster_update", self.on_roster_update),
                               ("presence_available", self.on_presence), ("presence_unavailable", self.on_presence),
                               ("changed_status", self.on_presence),
                               ("presence_subscribe", self.on_subscribe), ("presence_subscribed", self.on_subscribed),
                               ("presence_unsubscribe", self.on_unsubscribe),
                               ("presence_unsubscribed", self.on_unsubscribed),
                               ("disconnected", self.on_disconnected)):
            client.add_event_handler(event, handler)
        try:
            await client.get_roster()
        except (IqError, IqTimeout):
            pass
        client.send_presence()
        self.log("xmpp: %s logged in" % user)
        return None

    async def log_in(self, nick, password=None, register=False):
        """The account of the nick logged in: with the password given or kept,
        registered first when there is none yet."""
        user = self.user_of(nick)
        if user is None:
            return "invalid"
        if self.client is not None and self.user == user and password is None:
            return None
        kept = self.accounts.get(user)
        if password is None and kept is None:
            password, register = secrets.token_urlsafe(18), True
        result = await self.start_client(user, password or kept, register)
        if result is None:
            self.accounts.put(user, password or kept)
            self.nick = nick
        return result

    # ---- XMPP events (on the loop)

    def on_message(self, message):
        if message["type"] not in ("chat", "normal") or not message["body"]:
            return
        self.send("message %s %s" % (counted(message["from"].bare), counted(message["body"])))

    def on_roster_update(self, _iq):
        for jid in set(self.sent) | set(self.contacts()):
            self.sync(jid)

    def on_presence(self, presence):
        self.sync(presence["from"].bare)

    def on_subscribe(self, presence):
        jid = presence["from"].bare
        item = self.client.client_roster[jid]
        self.declined.discard(jid)
        self.removed.discard(jid)
        if item["to"] or item["pending_out"]:
            # He answers the player's own request: they are friends both ways.
            item.authorize()
            self.asking.discard(jid)
        else:
            self.asking.add(jid)
        self.sync(jid)

    def on_subscribed(self, presence):
        jid = presence["from"].bare
        self.declined.discard(jid)
        self.sync(jid)

    def on_unsubscribe(self, presence):
        jid = presence["from"].bare
        self.asking.discard(jid)
        if jid in self.friends:
            self.friends.discard(jid)
            self.removed.add(jid)
        self.sync(jid)

    def on_unsubscribed(self, presence):
        jid = presence["from"].bare
        if jid in self.friends:
            self.friends.discard(jid)
            self.removed.add(jid)
        elif jid in self.requested:
            self.requested.discard(jid)
            self.declined.add(jid)
        self.sync(jid)

    def on_disconnected(self, _event):
        if self.client is not None and not self.client.is_connected():
            self.log("xmpp: the chat server closed the session")
            self.client, self.user, self.paired = None, None, False
            self.send("userLoggedOut")

    # ---- The game's messages (on the loop)

    async def _handle(self, link, name, fields):
        try:
            await self._answer(link, name, fields)
        except Exception as error:  # one bad turn must not end the chat program
            self.log("xmpp: %s failed: %r" % (name, error))

    async def _answer(self, link, name, fields):
        if name == "getVersion":
            self.link = link
            self.paired = False
            link.send("version %d" % self.options.version)
            # The chat program's seat is taken: the game pairs its login with it ("auth").
            link.send("userLoggedIn 1 " + self.own_fields())
            return
        if link is not self.link:
            return
        if name in ("auth", "associate"):
            nick = fields[0]
            result = await self.log_in(nick, fields[4] if name == "associate" and self.client is None else None)
            if result is None:
                self.after_pairing()
            else:
                self.log("xmpp: %s could not log in (%s)" % (nick, result))
                link.send("authFailed %d" % {"password": WRONG_PASSWORD, "exists": NOT_ASSOCIATED}.get(
                    result, ASSOCIATION_FAILED))
        elif name == "userLoggedOut":
            await self.stop_client()
        elif name == "logoutUser":
            await self.stop_client()
            link.send("userLoggedOut")
        elif name == "loginUserById":
            link.send("loginFailedById %d" % fields[0])
        elif name == "regCheckUserName":
            user = self.user_of(fields[0])
            link.send("regUsernameAvailable %d %s" % (1 if user and self.accounts.get(user) is None else 0,
                                                      counted(fields[0])))
        elif name == "regRegister":
            user = self.user_of(fields[0])
            result = "invalid" if user is None else await self.start_client(user, fields[1], True)
            if result is None:
                self.accounts.put(user, fields[1])
                self.nick = fields[0]
            link.send("regSuccess %d %s" % (1 if result is None else 0, counted(fields[0])))
        elif name == "loginUser":
            result = await self.log_in(fields[0], fields[1])
            if result is None:
                link.send("userLoggedIn 1 " + self.own_fields())
            else:
                link.send("loginFailed " + counted(result))
        elif self.client is None:
            return
        elif name == "sendMessage":
            self.client.send_message(mto=self.jid_of(fields[0]), mbody=fields[1], mtype="chat")
        elif name == "setPresence":
            show = {2: "away", 0: "xa"}.get(fields[0])
            self.client.send_presence(pshow=show, pstatus=fields[1] or None)
        elif name == "add":
            jid = self.jid_of(fields[0])
            if jid == self.client.boundjid.bare:
                return
            self.declined.discard(jid)
            self.removed.discard(jid)
            item = self.client.client_roster[jid]
            if jid in self.asking:
                await self._approve(jid)
                return
            self.requested.add(jid)
            self.client.update_roster(jid, name=fields[0] if "@" not in fields[0] else jid.split("@", 1)[0])
            item.subscribe()
            self.sync(jid)
        elif name == "approve":
            await self._approve(self.jid_of(fields[0]))
        elif name in ("decline", "remove", "cancel"):
            jid = self.jid_of(fields[0])
            if jid in self.asking:
                self.client.client_roster[jid].unauthorize()
            for kept in (self.asking, self.declined, self.removed, self.friends, self.requested):
                kept.discard(jid)
            if self.client.client_roster.has_jid(jid):
                try:
                    await self.client.del_roster_item(jid)
                except (IqError, IqTimeout):
                    pass
            self.sync(jid)
        elif name == "search":
            query = fields[2].strip()
            user = self.user_of(query)
            entries = []
            # The results carry no query: they go back in the order asked.
            async with self.searching:
                if user is not None and len(query) >= 3 and await self.account_exists(user + "@" + self.domain):
                    jid = user + "@" + self.domain
                    entries.append(" ".join([counted(jid), counted(query), str(self.subscription(jid)), "0",
                                             counted(""), "0", "0", counted(""), "1", "2", counted(self.game),
                                             counted(query)]))
                link.send("searchResult" + "".join(" " + e for e in entries))

    async def account_exists(self, jid):
        """Whether the chat server holds an account of that bare address.
        Prosody keeps no directory a client may search, and it answers most
        requests to a stranger's address alike whether the account exists or
        not. Its publishing service (pep) is the one that tells: asked for the
        settings a new node would get, an account's own service keeps items
        (pubsub#persist_items true), while for a name without an account
        prosody answers from a stand-in that keeps none. Any other answer, an
        error or none in time: no account (Find lists nobody it cannot show
        exists)."""
        request = self.client.Iq()
        request["type"] = "get"
        request["to"] = jid
        request.append(ET.fromstring('<pubsub xmlns="%s"><default/></pubsub>' % PUBSUB_OWNER))
        try:
            answer = await request.send(timeout=20)
        except (IqError, IqTimeout) as error:
            self.log("xmpp: the chat server did not say whether %s has an account (%s)" % (
                jid, type(error).__name__))
            return False
        value = answer.xml.find("{%s}pubsub/{%s}default/{jabber:x:data}x/{jabber:x:data}field"
                                "[@var='pubsub#persist_items']/{jabber:x:data}value" % (PUBSUB_OWNER, PUBSUB_OWNER))
        return value is not None and (value.text or "").strip() in ("1", "true")

    async def _approve(self, jid):
        item = self.client.client_roster[jid]
        self.asking.discard(jid)
        item.authorize()
        if not item["to"] and not item["pending_out"]:
            # A friend sees the player's presence and the player his.
            item.subscribe()
        self.sync(jid)
