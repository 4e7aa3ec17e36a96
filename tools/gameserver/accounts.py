"""Accounts: logins, registration and its record, roles and the player's
stored properties.

Passwords arrive encrypted under the shared text key and are kept only as
salted hashes; the hashes a batch needs are worked out before its commands run
under the state lock (PasswordHashes), since a hash takes tens of milliseconds.
"""

import hashlib
import re
import secrets

import textcipher

from gameserver.commandtext import BadArgument, as_int


NICK = re.compile(r"[A-Za-z0-9_.-]{3,20}\Z")

# The sent form of a password of at most 128 bytes of UTF-8 text.
MAX_SENT_PASSWORD = 256

# The registration record's texts as "register" and "setregisterdata" send
# them, and the columns "getregisterdata" answers, in the game's order.
REGISTER_TEXTS = ["email", "firstname", "lastname", "birthday", "zipcode", "infomode", "optional_fields",
                  "street", "streetnumber", "place"]
REGISTER_ANSWER = ["email", "male", "firstname", "lastname", "birthday", "country", "zipcode", "location",
                   "infomode", "birthday", "optional_fields", "street", "streetnumber", "place"]
# Longer registration texts are refused (error 7) rather than stored.
MAX_REGISTER_TEXT = 256


def password_hash(password, salt):
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), bytes.fromhex(salt), 50000).hex()


class PasswordHashes:
    """The password hashes a batch needs, worked out before its commands run
    under the state lock, so that no other player waits for them there. A hash
    not worked out before (the account changed in between) is made on the spot."""

    def __init__(self):
        self.known = {}
        self.fresh = {}
        # The plain passwords read out of the sent forms, also before the lock.
        self.plains = {}

    def of(self, password, salt):
        hashed = self.known.get((password, salt))
        return hashed if hashed is not None else password_hash(password, salt)

    def new(self, password):
        """(salt, hash) for a password being set."""
        made = self.fresh.get(password)
        if made:
            return made.pop()
        salt = secrets.token_hex(16)
        return salt, password_hash(password, salt)

    def work_out(self, password, salt):
        self.known[(password, salt)] = password_hash(password, salt)

    def work_out_new(self, password):
        salt = secrets.token_hex(16)
        self.fresh.setdefault(password, []).append((salt, password_hash(password, salt)))


class AccountCommands:
    """The accounts' commands and checks of the database server."""

    def plain_password(self, sent):
        """The password the game encrypted, or None when the text is no such
        form. Passwords are short: a longer text is not worked through."""
        if len(sent) > MAX_SENT_PASSWORD:
            return None
        if sent in self.hashes.plains:
            return self.hashes.plains[sent]
        return textcipher.decrypt_text(self.text_key, sent)

    def add_account(self, nick, password):
        salt, hashed = self.hashes.new(password)
        self.db.execute("INSERT INTO accounts VALUES (?, ?, ?)", (nick, salt, hashed))

    def has_role(self, nick, role):
        return self.db.execute("SELECT 1 FROM roles WHERE nick = ? AND role = ?", (nick, role)).fetchone() is not None

    def authorize(self, session_id, values):
        """None when the session goes on, else the error columns."""
        nick = values.get("nickname", "")
        if self.version_hash and values.get("versionhash", "") != self.version_hash:
            return ["3", "ERROR_INVALIDVERSION"]
        if not NICK.match(nick):
            return ["4", "ERROR_WRONGNICKNAME"]
        if not self.any_login:
            row = self.db.execute("SELECT salt, hash FROM accounts WHERE nick = ?", (nick,)).fetchone()
            if row is None:
                return ["4", "ERROR_UNKNOWNNICK"]
            plain = self.plain_password(values.get("password", ""))
            if plain is None or self.hashes.of(plain, row[0]) != row[1]:
                return ["5", "ERROR_WRONGPASSWORD"]
        self.db.execute("UPDATE sessions SET nick = ? WHERE id = ?", (nick, session_id))
        self.db.commit()
        return None

    @staticmethod
    def register_values(values):
        """The record's columns of a registration request; BadArgument for a
        number that is none or a text too long to keep."""
        texts = {key: values.get(key, "") for key in REGISTER_TEXTS}
        if any(len(text) > MAX_REGISTER_TEXT for text in texts.values()):
            raise BadArgument("registration text")
        texts["male"] = 1 if as_int(values.get("male")) == 1 else 0
        texts["country"] = as_int(values.get("fk_country"))
        texts["location"] = as_int(values.get("location"))
        return texts

    def store_registration(self, nick, record):
        columns = ["nick"] + list(record)
        self.db.execute("INSERT OR REPLACE INTO registrations (%s) VALUES (%s)"
                        % (", ".join(columns), ", ".join("?" * len(columns))),
                        [nick] + [record[key] for key in record])

    def cmd_register(self, values, nick):
        wanted = values.get("nick", "")
        if not NICK.match(wanted):
            # Nicks are shown in ranking rows, whose separators cannot be escaped.
            return ["17", "ERROR_NICKINVALID"]
        if self.db.execute("SELECT 1 FROM accounts WHERE nick = ?", (wanted,)).fetchone():
            return ["18", "ERROR_NICKTAKEN"]
        record = self.register_values(values)
        plain = self.plain_password(values.get("pass", ""))
        if plain is None:
            return ["7", "ERROR_WRONGARGUMENTS"]
        self.add_account(wanted, plain)
        self.store_registration(wanted, record)
        return ["0"]

    def cmd_getregisterdata(self, values, nick):
        row = self.db.execute("SELECT %s FROM registrations WHERE nick = ?" % ", ".join(REGISTER_ANSWER),
                              (nick,)).fetchone()
        if row is None:
            return ["0"]
        return ["0"] + [str(value) for value in row]

    def cmd_setregisterdata(self, values, nick):
        record = self.register_values(values)
        # An empty password keeps the stored one; another is hashed anew.
        plain = None
        if values.get("pass", ""):
            plain = self.plain_password(values["pass"])
            if plain is None:
                return ["7", "ERROR_WRONGARGUMENTS"]
        self.store_registration(nick, record)
        if plain is not None:
            salt, hashed = self.hashes.new(plain)
            self.db.execute("UPDATE accounts SET salt = ?, hash = ? WHERE nick = ?", (salt, hashed, nick))
        return ["0"]

    def cmd_getproperty(self, values, nick):
        rows = self.db.execute("SELECT name, value FROM properties WHERE nick = ? AND name = ?",
                               (nick, values.get("name", ""))).fetchall()
        # Only the player's own properties come back, exactly as stored: a
        # value may be a bracketed group itself.
        return ["0"] + ["(%s,%s)" % row for row in rows]

    def cmd_setproperty(self, values, nick):
        self.db.execute("INSERT OR REPLACE INTO properties VALUES (?, ?, ?)",
                        (nick, values.get("name", ""), values.get("value", "")))
        return ["0"]
