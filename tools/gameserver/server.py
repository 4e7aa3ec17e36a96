"""The request loop's work: a body read into its command lines, the batch run
under the state lock, the answers kept for retries.

Only quick work runs under the state lock: a body's digest, its passwords read
out of their sent forms and their hashes are worked out before, each piece in
a fair turn among the clients (FairTurns). Without a database the server
answers from its scenario alone (tests of the client).
"""

import collections
import contextlib
import hashlib
import os
import re
import threading

import textcipher

from gameserver.accounts import NICK, PasswordHashes, read_sent_password
from gameserver.cash import CASH_PATH, CASH_VALIDATION_WORDS
from gameserver.commandtext import BadArgument, as_int, escape, parse_command
from gameserver.digests import DigestWorkers
from gameserver.limits import (ALL_REGISTRATIONS_PER_MINUTE, DIGEST_COST_BYTES, DIGEST_PLACES, LOGINS_PER_MINUTE,
                               MAX_BATCH_LINES, MAX_BODY, MAX_UNUSED_SESSIONS, REGISTRATIONS_PER_MINUTE,
                               REQUEST_BACKLOG, REQUEST_PLACES, SLOW_WORK_BACKLOG, SLOW_WORK_PLACES, FairTurns,
                               MinuteLimits, TooMuchWaiting)
from gameserver.validation import VALIDATION_WORDS, VALIDATOR


# Words a batch may hold without a logged-in session: the login itself, and
# registration, which the game sends without the session's login line.
NO_SESSION_WORDS = {"authorize", "register"}
# How often a batch's password work is looked over again under the state lock
# before it runs: another batch may change an account between the reading of
# the work and the run. A hash still missing then refuses its line (error 10)
# rather than being worked out under the lock.
PASSWORD_ROUNDS = 3
# A body's digest is pure Python: one above this size is slow work that takes
# its turn; below it (the game's usual batches) it costs less than a turn.
SMALL_DIGEST = 4 << 10
# The line's field that carries a password, by command word.
PASSWORD_FIELDS = {"authorize": "password", "register": "pass", "setregisterdata": "pass"}


def body_digest(body):
    return hashlib.sha256(body).hexdigest()


class Batch:
    """A request body read outside the state lock: its refusal as a whole
    (answer bytes), or its parsed command lines, the password hashes they need
    and the lines the client's minute limits refuse."""

    def __init__(self):
        self.refusal = None
        self.lines = []
        self.hashes = PasswordHashes()
        self.limited = set()
        # The address the batch came from: its sessions are counted apart.
        self.client = ""
        # The body's command lines as sent, joined as the digest reads them,
        # and the digest sent after them.
        self.command_lines = []
        self.joined = b""
        self.sent_digest = ""


class GameServer:
    """The server's requests: the scenario's steps and fixed answers, the
    database's commands, the retry memory and the client limits. One object
    serves every connection, so all it keeps is under its locks."""

    def __init__(self, steps, scenario, log_path, database=None, max_body=MAX_BODY, max_batch_lines=MAX_BATCH_LINES,
                 registrations_per_minute=REGISTRATIONS_PER_MINUTE, logins_per_minute=LOGINS_PER_MINUTE,
                 all_registrations_per_minute=ALL_REGISTRATIONS_PER_MINUTE, slow_work_places=SLOW_WORK_PLACES,
                 slow_work_backlog=SLOW_WORK_BACKLOG):
        self.steps = steps
        self.db = database
        self.scenario = scenario
        self.log_path = log_path
        # The state lock: the database, sessions and kept answers. Only quick
        # work runs under it; digests and password hashes are worked out before.
        self.lock = threading.Lock()
        # The request count, the log and the scenario's steps, in order of arrival.
        self.arrival_lock = threading.Lock()
        self.max_body = max_body
        self.max_batch_lines = max_batch_lines
        self.minute_limits = MinuteLimits({"registration": registrations_per_minute, "login": logins_per_minute},
                                          {"new account": all_registrations_per_minute})
        self.turns = FairTurns(slow_work_places, slow_work_backlog)
        self.request_turns = FairTurns(REQUEST_PLACES, REQUEST_BACKLOG)
        self.digest_turns = FairTurns(DIGEST_PLACES, slow_work_backlog)
        # Passwords read by the Python cipher: one at a time, in a process of
        # their own, so that they never wait behind a big body's digest.
        self.reading_turns = FairTurns(1, slow_work_backlog)
        self.readers = DigestWorkers(steps, 1)
        self.digests = DigestWorkers(steps)
        self.request_count = 0
        self.next_session_id = int(scenario.get("first_session_id", 42))
        # Without a database: the sessions handed out, oldest first (bounded
        # as the database bounds its unused ones), and those logged into.
        self.sessions = collections.OrderedDict()
        self.used_sessions = set()
        self.answers = {}
        self.command_calls = {}
        self.step_list = list(scenario.get("steps", []))

    def log_request(self, raw):
        if not self.log_path:
            return
        # The requests carry passwords: the log is the owner's alone.
        descriptor = os.open(self.log_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        with os.fdopen(descriptor, "ab") as log:
            log.write(b"=== request %d %d\n" % (self.request_count, len(raw)))
            log.write(raw)
            log.write(b"\n")

    # The retry memory keeps a digest of each request body, never the body
    # (it holds the password), and only for bodies that passed the size and
    # digest checks.
    def lookup_answer(self, body):
        key = body_digest(body)
        if self.db is not None:
            return self.db.stored_answer(key)
        return self.answers.get(key)

    def remember_answer(self, body, answer):
        key = body_digest(body)
        if self.db is not None:
            self.db.store_answer(key, answer)
        else:
            self.answers[key] = answer

    def answer_request_body(self, body, target="/", client=""):
        """The answer to a request body: the remembered one for a retry, else a new one.

        Every line that carries a password is counted against the client's
        minute limits first, before any work on the body; then its digest is
        checked and its passwords read and hashed outside the state lock, each
        piece in a fair turn of the slow work, so a client's slow work never
        holds up the others; only the commands run under the lock, and they
        find every hash they need made. The request's own steps in Python
        take fair turns too (request_turns): many addresses sending at once
        would otherwise share the interpreter with an honest player's request
        as equals, and it would wait for all of theirs.
        """
        try:
            return self.answer_in_turns(body, target, client)
        except TooMuchWaiting:
            return self.error_lines(body.decode("utf-8", "replace").split("\n")[:-1], "10", "ERROR_MULTIPLEACCESS")

    def answer_in_turns(self, body, target, client):
        cash = target == CASH_PATH and self.db is not None
        # The cash path's answers are kept apart from the game path's.
        key = (CASH_PATH.encode() + b"\n" + body) if cash else body
        # Each of the request's steps costs what its work grows with: its
        # lines and its bytes.
        cost = max(1, body.count(b"\n")) + len(body) / DIGEST_COST_BYTES
        with self.request_turns.turn(client, cost):
            batch = self.read_batch(body)
            batch.client = client
            if batch.refusal is None and self.db is not None:
                self.count_slow_work(batch, client)
            if batch.refusal is None and len(batch.joined) <= SMALL_DIGEST:
                self.check_digest(batch)
        if batch.refusal is None and len(batch.joined) > SMALL_DIGEST:
            with self.digest_turns.turn(client, len(batch.joined) / DIGEST_COST_BYTES):
                self.check_digest(batch)
        if batch.refusal is not None:
            # Refused whole (size, lines, digest): nothing ran, nothing is kept.
            return batch.refusal
        if self.db is None:
            with self.request_turns.turn(client, cost), self.lock:
                return self.run_batch(key, batch, cash)
        with self.request_turns.turn(client, cost), self.lock:
            answer = self.kept_answer(key)
            if answer is not None:
                return answer
            work = self.password_work(batch)
        rounds = 1
        while True:
            self.hash_passwords(batch, work)
            with self.request_turns.turn(client, cost), self.lock:
                work = self.password_work(batch)
                if not work or rounds == PASSWORD_ROUNDS:
                    return self.run_batch(key, batch, cash)
            rounds += 1

    def run_batch(self, key, batch, cash):
        """The batch's answer, worked out and kept (under the state lock)."""
        with self.batch_commit():
            answer = self.kept_answer(key)
            if answer is not None:
                return answer
            if self.db is not None:
                self.db.hashes = batch.hashes
            try:
                answer, storable = self.answer_batch(batch, cash)
            finally:
                if self.db is not None:
                    self.db.hashes = PasswordHashes()
            if storable:
                self.remember_answer(key, answer)
        return answer

    def batch_commit(self):
        """One commit for all a batch changes (see BatchCommits)."""
        return self.db.db.one_commit() if self.db is not None else contextlib.nullcontext()

    def kept_answer(self, key):
        """The answer kept for a retry of the body, if any (under the state lock)."""
        answer = self.lookup_answer(key)
        if answer is not None and self.handed_out_used_session(answer):
            return None
        return answer

    def read_batch(self, body):
        """The body's lines, or its refusal: a body above the size limit or with
        too many lines (error 7 each). Its digest is checked apart."""
        batch = Batch()
        text = body.decode("utf-8", "replace")
        lines = text.split("\n")
        if len(lines) < 2:
            batch.refusal = b""
            return batch
        batch.sent_digest = lines[-1]
        batch.command_lines = lines[:-1]
        if len(body) > self.max_body or len(batch.command_lines) > self.max_batch_lines:
            batch.refusal = self.error_lines(batch.command_lines, "7", "ERROR_REQUESTTOOLONG")
            return batch
        batch.joined = "".join(batch.command_lines).encode("utf-8")
        batch.lines = [parse_command(line) for line in batch.command_lines]
        return batch

    def check_digest(self, batch):
        """Refuses the batch whose digest is wrong (error 16 each line)."""
        if batch.sent_digest != self.digests.digest(batch.joined):
            batch.refusal = self.error_lines(batch.command_lines, "16", "ERROR_WRONGPACKETHASH")

    def login_checks_password(self, values):
        """Whether an "authorize" line will check a password: a known session
        and a nick that may log in (under the state lock)."""
        if self.db.any_login or self.scenario.get("renew_always") or "authorize_error" in self.scenario:
            return False
        if not NICK.match(values.get("nickname", "")):
            return False
        try:
            session_id = as_int(values.get("sessionid"))
        except BadArgument:
            return False
        return session_id != 0 and self.known_session(session_id)

    def count_slow_work(self, batch, client):
        """Counts every line of the batch that carries a password against the
        client's minute limits (a login, a registration or a password change),
        each line apart, before any work is done on the body and whatever
        becomes of the line (a session unknown, a password that is no sent
        form, a body refused for its digest); a registration counts against
        the new accounts of all clients too. The lines past the limits are
        refused (error 10) when they run, and no password of theirs is read."""
        for index, (_, values) in enumerate(batch.lines):
            word = values.get("command", "")
            if not values.get(PASSWORD_FIELDS.get(word, ""), ""):
                continue
            kind = "login" if word == "authorize" else "registration"
            total = "new account" if word == "register" else None
            if not self.minute_limits.allow(client, kind, total):
                batch.limited.add(index)

    def password_work(self, batch):
        """(line, kind, password, salt) for each piece of password work the
        batch's commands will need and that is not made yet: a sent password
        read out of its form (kind "plain"), a login's check against its
        account's salt ("login", salt given), a new account's or new
        password's hash ("registration"). Read under the state lock; the work
        is done after it. A login to an account the batch itself makes needs
        no hash: the password it set is known."""
        work = []
        hashes = batch.hashes
        for index, (_, values) in enumerate(batch.lines):
            if index in batch.limited:
                continue
            word = values.get("command", "")
            if word == "authorize" and self.login_checks_password(values):
                sent = values.get("password", "")
                row = self.db.db.execute("SELECT salt FROM accounts WHERE nick = ?",
                                         (values["nickname"],)).fetchone()
                if row is not None and not hashes.knows_login(sent, row[0]):
                    work.append((index, "login", sent, row[0]))
                elif row is None and not hashes.knows_plain(sent):
                    work.append((index, "plain", sent, None))
            elif word == "register" and NICK.match(values.get("nick", "")):
                taken = self.db.db.execute("SELECT 1 FROM accounts WHERE nick = ?", (values["nick"],)).fetchone()
                if not taken and index not in hashes.made_lines:
                    work.append((index, "registration", values.get("pass", ""), None))
            elif word == "setregisterdata" and values.get("pass", "") and index not in hashes.made_lines:
                work.append((index, "registration", values["pass"], None))
        return work

    def hash_passwords(self, batch, work):
        """Reads the work's passwords out of their sent forms and makes their
        hashes (outside the state lock), each piece in a turn of the client's,
        all of them charged to it first: a client with too many pieces
        waiting has the lines left refused (error 10)."""
        hashes = batch.hashes
        reads = {sent for _, _, sent, _ in work if not hashes.knows_plain(sent)}
        if not textcipher.reads_in_c():
            self.reading_turns.charge(batch.client, len(reads))
        self.turns.charge(batch.client, sum(1 for _, kind, _, _ in work if kind != "plain"))
        for at, piece in enumerate(work):
            try:
                self.work_out_piece(batch, piece)
            except TooMuchWaiting:
                batch.limited.update(index for index, _, _, _ in work[at:])
                return

    def work_out_piece(self, batch, piece):
        index, kind, sent, salt = piece
        hashes = batch.hashes
        # The hashes are of the plain password the game encrypted; a text
        # that is no such form is refused when its line runs. A form read in
        # C takes microseconds, less than a turn. The Python cipher would
        # hold the interpreter: its reading takes a turn of the one place for
        # such work and runs in a worker process, so that a thread holding
        # the interpreter, and stopped by a busy machine, never holds up the
        # other requests.
        if not hashes.knows_plain(sent):
            if textcipher.reads_in_c():
                hashes.plains[sent] = self.db.read_password(sent)
            else:
                with self.reading_turns.turn(batch.client, 0):
                    hashes.plains[sent] = self.readers.run(read_sent_password, self.db.text_key, sent, True)
        password = hashes.plains[sent]
        if kind == "registration":
            hashes.made_lines.add(index)
        if password is None or kind == "plain":
            return
        with self.turns.turn(batch.client, 0):
            if kind == "login":
                hashes.work_out(password, salt)
            else:
                hashes.work_out_new(password)

    def new_session(self, client=""):
        if self.db is not None:
            return self.db.new_session(self.next_session_id, client)
        session_id = self.next_session_id
        self.next_session_id += 1
        self.sessions[session_id] = client
        while len(self.sessions) > MAX_UNUSED_SESSIONS:
            forgotten, _ = self.sessions.popitem(last=False)
            self.used_sessions.discard(forgotten)
        return session_id

    def command_answer(self, word, values=None, nick="", authorization=None):
        table = self.scenario.get("commands", {})
        if word not in table:
            if self.db is not None:
                return [word] + self.db.answer(word, values or {}, nick, authorization)
            return [word, "0"]
        entry = table[word]
        if entry and isinstance(entry[0], list):
            call = self.command_calls.get(word, 0)
            self.command_calls[word] = call + 1
            entry = entry[min(call, len(entry) - 1)]
        return [word] + [str(column) for column in entry]

    @staticmethod
    def error_lines(command_lines, code, message):
        """Every command line answered with the error (the word read from the line's start)."""
        out = []
        for line in command_lines:
            keys, values = parse_command(line[:4096])
            out.append(";".join([escape(values.get("command", "")), code, message]))
        return ("\n".join(out) + "\n").encode("utf-8")

    def answer_batch(self, batch, cash=False):
        """(answer, whether a retry may get it again) of a batch read whole (under the state lock)."""
        out = []
        failed = False
        # A refused login changed nothing and may be refused differently later
        # (the nick registered meanwhile): its batch is worked again each time.
        storable = True
        nick = None if self.db is not None else ""
        push_line = None
        # The values of the batch's login line, once it logged in.
        authorization = {}
        for index, (keys, values) in enumerate(batch.lines):
            word = values.get("command", "")
            if failed:
                out.append("")
                continue
            if word not in NO_SESSION_WORDS and nick is None:
                out.append(";".join([escape(word), "1", "ERROR_NOTAUTHORIZED"]))
                failed = True
                continue
            if (word in VALIDATION_WORDS or (cash and word in CASH_VALIDATION_WORDS)) and self.db is not None \
                    and not self.db.has_role(nick, VALIDATOR):
                out.append(";".join([escape(word), "1", "ERROR_NOTAUTHORIZED"]))
                failed = True
                continue
            if index in batch.limited:
                # The client's logins or registrations of the last minute are used up.
                out.append(";".join([escape(word), "10", "ERROR_MULTIPLEACCESS"]))
                failed = True
                storable = False
                continue
            if word == "authorize":
                try:
                    session_id = as_int(values.get("sessionid"))
                except BadArgument:
                    out.append("authorize;7;ERROR_WRONGARGUMENTS")
                    failed = True
                    continue
                if "authorize_error" in self.scenario:
                    code, message = self.scenario["authorize_error"]
                    out.append(";".join(["authorize", str(code), escape(message)]))
                    failed = True
                elif self.scenario.get("renew_always") or session_id == 0 or not self.known_session(session_id):
                    out.append("authorize;2;%d" % self.new_session(batch.client))
                    failed = True
                elif self.db is not None and (refusal := self.db.authorize(session_id, values)) is not None:
                    code, message = refusal
                    out.append(";".join(["authorize", code, escape(message)]))
                    failed = True
                    storable = False
                else:
                    nick = values.get("nickname", "")
                    self.used_sessions.add(session_id)
                    authorization = values
                    columns = ["authorize", "0", str(self.scenario.get("terms", 0)),
                               escape(self.scenario.get("nick", values.get("nickname", ""))),
                               escape(self.scenario.get("user", values.get("username", "")))]
                    out.append(";".join(columns))
                    if self.db is not None and not cash:
                        push_line = (len(out) - 1, nick, session_id)
                continue
            if cash:
                out.append(self.cash_line(word, values, nick or ""))
                continue
            columns = self.command_answer(word, values, nick or "", authorization)
            if columns[1] != "0":
                failed = True
            out.append(";".join(escape(c) for c in columns))
        # The pushes are taken once the batch has run, so that one a command
        # of this batch queued for its own player (the created friend match
        # for its inviter) rides on this answer.
        if push_line is not None:
            line, push_nick, push_session = push_line
            # A batch of the authorization alone asks for the player's
            # pushes: while he waits for a quick match, he is matched.
            self.db.quick_batch(push_nick, [values.get("command", "") for _, values in batch.lines[1:]])
            # A session the batch logged out of is owed nothing more.
            pushes = self.db.take_session_pushes(push_nick, push_session) \
                if self.db.session_nick(push_session) else []
            for text in pushes:
                out[line] += ";push;" + escape(text)
        return ("\n".join(out) + "\n").encode("utf-8"), storable

    def cash_line(self, word, values, nick):
        """A cash command's answer line: the word, transport code 0, then key and
        value columns, the pushes waiting for the session's player last."""
        pairs = self.db.cash_answer(word, values, nick)
        pairs += [("push", text) for text in self.db.cash_take_pushes(nick)]
        columns = [word, "0"]
        for key, value in pairs:
            columns += [key, str(value)]
        return ";".join(escape(c) for c in columns)

    def handed_out_used_session(self, answer):
        """Whether the kept answer handed out a session id that has been logged in with since.

        Such a body is not the retry of a lost answer but a new client whose
        first request repeats an old one (the same login from the same
        installation): it gets a session of its own, or its requests, counted
        from the start again, would repeat the old session's bodies and get
        their kept answers.
        """
        match = re.match(rb"authorize;2;(\d{1,10})\n", answer)
        if match is None:
            return False
        session_id = int(match.group(1))
        if self.db is not None:
            return bool(self.db.session_nick(session_id))
        return session_id in self.used_sessions

    def known_session(self, session_id):
        if self.db is not None:
            return self.db.session_nick(session_id) is not None
        return session_id in self.sessions

    def next_step(self):
        if self.step_list:
            return self.step_list.pop(0)
        return {"kind": "normal"}
