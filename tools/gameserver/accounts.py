"""Accounts: logins, registration and its record, roles and the player's
stored properties.

Passwords arrive encrypted under the shared text key and are kept only as
salted hashes; the plain passwords and hashes a batch needs are worked out
before its commands run under the state lock (PasswordHashes), since a hash
takes tens of milliseconds, and reading a sent form several where the Python
cipher does it (libcrypto reads one in microseconds): no command works one out
under the lock.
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


def read_sent_password(key, sent, python_cipher=False):
    """The password the game encrypted, or None when the text is no such
    form. Passwords are short: a longer text is not worked through. A
    module-level function, so that a worker process can run it (with the
    Python cipher when the server uses it)."""
    if len(sent) > MAX_SENT_PASSWORD:
        return None
    return textcipher.decrypt_text(key, sent, textcipher.PythonBlocks() if python_cipher else None)


def password_hash(password, salt):
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), bytes.fromhex(salt), 50000).hex()


class PasswordHashes:
    """The plain passwords and password hashes a batch needs, worked out before
    its commands run under the state lock, so that no other player waits for
    them there. What was not worked out before is not made on the spot: the
    command that needs it is refused instead."""

    def __init__(self):
        # (plain password, salt) -> hash, for the logins' checks.
        self.known = {}
        # plain password -> [(salt, hash)], for the passwords being set.
        self.fresh = {}
        # salt -> plain password, for each password the batch set: a later
        # login of the batch to that account compares the plain passwords.
        self.made = {}
        # The lines whose new password's hash is made (or needs none).
        self.made_lines = set()
        # sent form -> plain password (None: no such form).
        self.plains = {}

    def knows_plain(self, sent):
        return sent in self.plains

    def knows_login(self, sent, salt):
        if sent not in self.plains:
            return False
        plain = self.plains[sent]
        return plain is None or (plain, salt) in self.known

    def matches(self, password, salt, stored):
        """Whether the password is the one of the account (its salt and stored
        hash); None when its hash was not worked out before."""
        if salt in self.made:
            return self.made[salt] == password
        hashed = self.known.get((password, salt))
        if hashed is None:
            return None
        return hashed == stored

    def new(self, password):
        """(salt, hash) for a password being set; None when none was made before."""
        made = self.fresh.get(password)
        if not made:
            return None
        salt, hashed = made.pop()
        self.made[salt] = password
        return salt, hashed

    def work_out(self, password, salt):
        self.known[(password, salt)] = password_hash(password, salt)

    def work_out_new(self, password):
        salt = secrets.token_hex(16)
        self.fresh.setdefault(password, []).append((salt, password_hash(password, salt)))


class AccountCommands:
    """The accounts' commands and checks of the database server."""

    def read_password(self, sent):
        """The password the game encrypted, or None when the text is no such form."""
        return read_sent_password(self.text_key, sent)

    def plain_password(self, sent):
        """The sent password as the batch read it before (under the state lock)."""
        if len(sent) > MAX_SENT_PASSWORD:
            return None
        if sent in self.hashes.plains:
            return self.hashes.plains[sent]
        # Only a batch whose accounts changed under it in every round of its
        # password work gets here; a form is read far quicker than a hash.
        return self.read_password(sent)

    def add_account(self, nick, password):
        """False when the password's hash was not made before the batch ran."""
        made = self.hashes.new(password)
        if made is None:
            return False
        self.db.execute("INSERT INTO accounts VALUES (?, ?, ?)", (nick, made[0], made[1]))
        return True

    def add_seed_account(self, nick, password):
        """An account of the seed, filled in before the server serves anyone."""
        salt = secrets.token_hex(16)
        self.db.execute("INSERT INTO accounts VALUES (?, ?, ?)", (nick, salt, password_hash(password, salt)))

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
            matched = False if plain is None else self.hashes.matches(plain, row[0], row[1])
            if matched is None:
                # Its account changed while the hash was made: try again.
                return ["10", "ERROR_MULTIPLEACCESS"]
            if not matched:
                return ["5", "ERROR_WRONGPASSWORD"]
        if self.session_nick(session_id) != nick:
            self.db.execute("UPDATE sessions SET nick = ? WHERE id = ?", (nick, session_id))
            self.keep_newest_sessions(nick, session_id)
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
        if not self.add_account(wanted, plain):
            return ["10", "ERROR_MULTIPLEACCESS"]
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
        made = None
        if plain is not None:
            made = self.hashes.new(plain)
            if made is None:
                return ["10", "ERROR_MULTIPLEACCESS"]
        self.store_registration(nick, record)
        if made is not None:
            self.db.execute("UPDATE accounts SET salt = ?, hash = ? WHERE nick = ?", (made[0], made[1], nick))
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
