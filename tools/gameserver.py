#!/usr/bin/env python3
"""A small local game server for tests and the demo (Python 3 standard library only).

It listens on loopback (or the address --host names), prints its port on its
first line of output and answers the game's POST requests: one command line
each, a line feed, then the digest of the lines. The digest's step constants are
read out of core/codecs/SharedConstants.h.

  authorize      with session id 0 or an unknown id: "authorize;2;<new id>";
                 else "authorize;0;<terms>;<nick>;<user>" (the password is not checked)
  other commands answers from the scenario's "commands" table, else "<word>;0"
  a bad digest   every command answered with error 16

A scenario file (JSON) may set: "first_session_id" (42), "renew_always" (false),
"authorize_error" ([code, message]: every authorization fails so),
"terms", "nick", "user", "commands" (word -> list of columns after the word,
error code first, or a list of such lists taken one per call), and "steps": one
entry per incoming request, in order, each a fault or a way of answering:
  {"kind": "normal"}                       the usual answer
  {"kind": "status", "status": 404, "body": "..."}
  {"kind": "raw", "data": "..."}           these bytes (text, \\r\\n as written), then close
  {"kind": "delay", "seconds": 1.5}        the usual answer, late
  {"kind": "silent"}                       close without a byte
  {"kind": "hang"}                         never answer, keep the connection
  {"kind": "lose"}                         work the request, then close without answering
  {"kind": "chunked", "size": 7, "four_digits": true}
  {"kind": "close"}                        no Content-Length, ended by closing
  {"kind": "redirect", "status": 302, "location": "..."}
A request whose body equals an earlier one (a retry) gets the stored answer;
only a digest of the body is kept, never the body. Bodies above 1 MiB
(--max-body) get error 7 on each line in every mode. The connections' limits
(--idle-seconds, --max-connections) are the shared request loop's
(peerserver.py).

With --database FILE (sqlite3) the server keeps accounts, sessions, runs,
rankings, ghosts, friends, broadcasts and stored answers in that file, so they
survive restarts, and answers every command word itself (a scenario's
"commands" entry still wins). The file is made readable by its owner only.
--seed FILE (JSON: "tournaments" [{"id", "name", "track", "weather", "title",
"start", "stop"}], "achievement_config" [[5 ints]], "accounts" [{"nick",
"password", "roles": ["validator"]}], "cash_balances" {nick: cents}, "runs"
[{"credit", "nick", "track", "weather", "tournament", "time", "data"}]:
submitted runs waiting for their validation) fills an empty database once: a
restart on the file never fills again what is there. Cash
commands (path /cash/server, see skier/cash/README.md) answer
"<word>;0;key;value;..." with the pushes for the player as "push" pairs. Rules
of the
database server:
  login          every command but "authorize" and "register" needs a
                 successful "authorize" earlier in its batch (else error 1);
                 "getuncheckedgames" and "setcheckedgame" need an account
                 with the "validator" role, which only the seed gives; a
                 validator is never listed his own runs and his verdict on
                 one gets error 1; on the cash path he is never handed a run
                 of a match he races in, and his verdict on one is refused;
                 he is handed one run at a time in the server's order (the
                 ranking positions asked for only leave the answer empty
                 when the run lies outside them), the same one again until
                 he judges it or 120 s pass, and a verdict on a run not
                 handed to him gets error 1
  sessions       "authorize" with a session id the server does not know
                 gets a new session ("authorize;2;<id>") and nothing more of
                 the batch runs; a session not logged into is forgotten after
                 --session-seconds (600), and a client (an address) holding
                 --sessions-per-client (16), or all clients together holding
                 --max-sessions (1024), such sessions give up the oldest for
                 a new one; a player keeps his --sessions-per-player (16)
                 newest logged-in sessions; ids are never handed out twice
  credit         the game id that "newgame" handed out; games last 900 s
                 and count one run: a credit not the sender's, expired or
                 used gets error 7 ERROR_INVALIDCREDIT; a run ("sendgame")
                 takes more than 0 ms and no more than the time since its
                 credit was handed out (times --race-time-scale; the hour a
                 developer's game adds to its time is not counted), else
                 error 7 ERROR_WRONGARGUMENTS; a credit is handed out, and its run
                 taken, only for a tournament that runs (error 11
                 ERROR_SEASONOVER once it ended, 14 ERROR_NOTOURNAMENT before
                 it starts or for an unknown id), a private tournament open
                 to the player (else 14), a quick match he races still or a
                 friend match he was in when it started and that is not
                 closed (else 7 ERROR_NOMATCH), or a track and weather the
                 game has (a qualifying's id stands for its own; else 7
                 ERROR_WRONGARGUMENTS): those of the seed's "tracks"
                 ([{"id", "weathers"}], without them the demo track 1 in
                 weathers 2, 3 and 4) and of its tournaments; "tournamentid"
                 and "privatetournamentid" together get error 7
  rankings       the best run per player, by time; a private tournament's
                 ranking, ghosts and runs are refused (error 7) to a player it
                 is closed to, as its page is
  getghost mode  1 the best run, 2 the run just ahead of the player's best,
                 3 rank n (the parameter), 4 the best run of a nick (the
                 parameter), 5 the fastest run slower than the parameter (ms)
  authorize      checks nick and password (error 4 unknown nick, 5 wrong
                 password) unless --any-login; the game sends a password
                 encrypted under the shared text key (RO3_TEXT_KEY, else the
                 game's default in app/application/TextEncryptionKey.cpp):
                 the server decrypts it and checks the plain password against
                 the account's salted hash; seeds give plain passwords
  register       runs without a login (the game sends it without one) and
                 keeps the registration record beside the account;
                 "getregisterdata" answers it (email, male, first and last
                 name, birthday, country, zip code, location, info mode,
                 birthday, optional fields, street, number, place) and
                 "setregisterdata" replaces it, with a new password when
                 "pass" is not empty; texts over 256 characters get error 7;
                 nicks are 3 to 20 letters, digits, "_", "-" or "." (else
                 error 17, and "authorize" refuses others with error 4);
                 error 18 for a taken nick
  sendachievements  "ahash" must be the check hash (kCheckHash... constants of
                 the shared constants header) started from the credit, else 7;
                 each "(id,count)" adds count to the player's count of the
                 achievement ("getachievements" answers them); at most 256
                 pairs, each count 1 or more, else 7
  setcheckedgame a negative level drops the run
  versionhash    with --version-hash set, another hash gets error 3
  limits         bodies over 1 MiB (--max-body) and race texts over 256 KiB
                 get error 7; bodies over twice --max-body, and a
                 Content-Length that is not a decimal number, get HTTP 413 or
                 400 before the body is read; a batch of more than 64 lines
                 (--max-batch-lines) gets error 7 on each line; one client (an
                 address) may make 20 new accounts or password changes
                 (--registrations-per-minute) and 600 logins
                 (--logins-per-minute) a minute, and all clients together 60
                 new accounts (--all-registrations-per-minute): every line
                 that carries a password counts, before any work on its
                 body, also in one batch, for an account the batch
                 registers and whatever the line's fate; the lines past them
                 get error 10; big bodies' digests, sent passwords and
                 password hashes are worked out outside the lock the
                 commands run under, which never works one out (a hash
                 missing there gets error 10), one piece at a time per
                 client in 2 places (--slow-work-places), a free place going
                 to the waiting client that used them least lately; a
                 client's pieces beyond 16 waiting (--slow-work-backlog) get
                 error 10 at once
  numbers        a value that is not a decimal integer in range (32-bit,
                 64-bit for time stamps) gets error 7
  retries        an answer is kept for its retries --retry-seconds (600),
                 under the digest of a body that passed the size and digest
                 checks
  queryplayers   nicks starting with the pattern, in the answer's second list,
                 each with its best time on the race asked for
  tv broadcasts  "tvconnectionstart" opens the session player's broadcast
                 (its "timestamp"), "tvconnectiondata" adds a block: frames
                 following the last block's (at most 6000 a block), or the
                 final block (duration 0, the finish state 0-3), else error
                 7; "tvconnectionstop" closes it; "tvgetnewdata" answers an
                 editor the blocks of other players' broadcasts it has not
                 seen, "(userid,timestamp,time,duration,actions)" a column, at
                 most 200 a poll; "tvunacquireconnection" drops one broadcast
                 from the editor's polls; "tveditorstop" forgets the editor;
                 "tvgetbroadcasts" lists an editor the running broadcasts of
                 other players it has not let go, newest first (at most 10,
                 only on "trackid" and "weatherid" when given above 0),
                 "(userid,timestamp,nick,trackid,weatherid,credit,appearance)"
                 a column
  menu ranking   "getranking" with "global": one ranking line a column
                 "((nick,demo,0),rank,time,0,0,0,0,0)", the tournament's best
                 run per player; "getplayerstats": the change mark (the newest
                 run's credit), the sort mode, the player's own line, then his
                 runs in the tournament as matches (2 newest first, 1 best
                 first; none when the request's "lastchange" is current);
                 "getreplaydata": "1,(matchid,,,data)" of the run
  friend matches "acquirefriendmatch" ("friends" "(nick,jid),..."),
                 "unacquirefriendmatch", "addplayerinvitation",
                 "removeplayerinvitation", "acceptmatchinvitation" and
                 "refusematchinvitation" (by the invited, naming "inviter"),
                 "startfriendmatch" (error 7 until a player accepted; the
                 accepted players and the inviter are pushed
                 "pushcreatematch" with "inviter", "matchid", "trackid" and
                 "weatherid"; the match id, 1000000 + the match's number,
                 is the tournament id its runs are played, sent and ranked
                 under: "newgame", "sendgame", "getranking" with it); the
                 pushes each change owes are queued in friend_pushes
  pushes         the pushes queued for a player ride on the answer to the
                 authorization of his next batch (taken once the batch ran,
                 so a push a command of the batch queued for him comes too): "push" and the push's text
                 ("key=value&..."), at most 16 pairs an answer; a session's
                 first answer, and the first after the running tournaments
                 changed, starts with "pushstartedtournaments" ("count",
                 then "id<i>", "name<i>", "track<i>", "kind<i>": the live
                 class, else 2; first a "Qualifying" of kind 1 for each track
                 and weather of a running tournament or a qualifying run, id
                 900000000 + track * 100 + weather, whose "getranking" and
                 "getplayerstats" rank the qualifying runs, as many as fit
                 beside every running tournament in what the game reads of
                 a push: 4096 characters, 64 pairs), then, for the
                 running tournaments a seed gave "live" match-making ({"class",
                 "strength", "limits": [[lost, won] x 3]}), the same way a
                 "pushtournamentinfo" ("tournaments": "((id,track,class,
                 strength,lost0,won0,lost1,won1,lost2,won2),...)")
  quick tournament "selectquicktournament" ("tracklist") puts the player in
                 the first running Cup of the live match-making on a track
                 of the list (ERROR_NOTOURNAMENT without one) to wait; a
                 batch of the authorization alone from a waiting player
                 matches him with the one waiting there longest who asked
                 within 30 s, and both are pushed "pushcreatematch"
                 ("matchid" 2000000 + the match's number, the id its runs
                 are sent and ranked under, "trackid", "weatherid",
                 "opponent"); "unacquirematch" stops the wait; "ready",
                 "refusematch" (calls the match off), "surrendermatch",
                 "sendmatch" ("matchdata"), "leavematch" act on the player's
                 latest quick match (ERROR_NOMATCH when he races none); the
                 match ends once no player races it (each run sent under its
                 id counts)
  private tournaments "setprivatetournamentbesttime" stores the run as
                 "sendgame" does, for a credit of the tournament's own game
                 and a tournament open to the player; "getprivatetournament"
                 ranks the best run of each player
  messages       "sendmessage" ("receiver", "message") queues "pushmessage"
                 ("nick", "message", "type" 0) for the receiver
                 (ERROR_UNKNOWNNICK without such an account)
  login, logout  "login" agrees with the batch's authorization (nick, sent
                 password, version); "logout" ends the session
  other words    a word without a command here is answered error 15
                 ERROR_WRONGCOMMAND, never as done
Error words, by code, that the server answers with (the game shows the
player its text of each; the modules of tools/gameserver/ send them):
  1  ERROR_NOTAUTHORIZED (no login, or no validator role), ERROR_UNKNOWNCOMMAND
     (a cash command the server does not know)
  3  ERROR_INVALIDVERSION
  4  ERROR_WRONGNICKNAME, ERROR_UNKNOWNNICK
  5  ERROR_WRONGPASSWORD
  7  ERROR_WRONGARGUMENTS, ERROR_REQUESTTOOLONG, ERROR_RACEDATATOOLONG,
     ERROR_INVALIDCREDIT, ERROR_WRONGHASH, ERROR_NOMATCH, ERROR_NOPLAYERS,
     ERROR_NOINVITATION, ERROR_NOCONNECTION
  8  ERROR_INTERNALERROR
  10 ERROR_MULTIPLEACCESS
  11 ERROR_SEASONOVER
  14 ERROR_NOTOURNAMENT
  15 ERROR_WRONGCOMMAND
  16 ERROR_WRONGPACKETHASH
  17 ERROR_NICKINVALID
  18 ERROR_NICKTAKEN
Each request is appended to the log file as "=== request <n> <length>\\n",
its bytes and a line feed.
"""


import argparse
import json
import os
import socket

import peerserver
import textcipher

from gameserver.connection import serve_connection
from gameserver.database import Database
from gameserver.digests import read_check_constants, read_steps
from gameserver.limits import (ALL_REGISTRATIONS_PER_MINUTE, LOGINS_PER_MINUTE, MAX_BATCH_LINES, MAX_BODY,
                               MAX_UNUSED_SESSIONS, REGISTRATIONS_PER_MINUTE, SESSIONS_PER_PLAYER, SLOW_WORK_BACKLOG,
                               SLOW_WORK_PLACES, UNUSED_SESSION_SECONDS, UNUSED_SESSIONS_PER_CLIENT)
from gameserver.server import GameServer
from gameserver.store import RETRY_SECONDS

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CONSTANTS = os.path.join(HERE, "..", "core", "codecs", "SharedConstants.h")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: a free one)")
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (%(default)s; a home network's own address lets its other "
                        "machines in)")
    parser.add_argument("--scenario", help="scenario file (JSON)")
    parser.add_argument("--log", help="file the requests are appended to")
    parser.add_argument("--constants", default=DEFAULT_CONSTANTS, help="the shared constants header")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input ends (the starting program has gone)")
    parser.add_argument("--database", help="sqlite3 file that keeps the server's state across restarts")
    parser.add_argument("--seed", help="JSON file that fills an empty database (tournaments, achievement "
                        "configuration, accounts)")
    parser.add_argument("--any-login", action="store_true", help="authorize any nick and password")
    parser.add_argument("--version-hash", default="", help="the only version hash accepted (others: error 3)")
    parser.add_argument("--retry-seconds", type=float, default=RETRY_SECONDS,
                        help="how long a request's answer is kept for its retries (0: not kept)")
    parser.add_argument("--clock-file", help="file whose number of seconds moves the server's clock on (the "
                        "cash games' deadlines, the sessions' ages; read at each use; tests let time pass with it)")
    parser.add_argument("--max-body", type=int, default=MAX_BODY,
                        help="bytes a request body may hold (more: error 7 for each line; more than twice as "
                        "many: HTTP 413 before the body is read) (%(default)s)")
    parser.add_argument("--max-batch-lines", type=int, default=MAX_BATCH_LINES,
                        help="command lines a request may hold (more: error 7 for each) (%(default)s)")
    parser.add_argument("--registrations-per-minute", type=int, default=REGISTRATIONS_PER_MINUTE,
                        help="new accounts and password changes one client may make in a minute (%(default)s)")
    parser.add_argument("--logins-per-minute", type=int, default=LOGINS_PER_MINUTE,
                        help="logins carrying a password one client may make in a minute (%(default)s)")
    parser.add_argument("--all-registrations-per-minute", type=int, default=ALL_REGISTRATIONS_PER_MINUTE,
                        help="new accounts all clients together may make in a minute (%(default)s)")
    parser.add_argument("--slow-work-places", type=int, default=SLOW_WORK_PLACES,
                        help="pieces of slow work (a big body's digest, a password read and hashed) run at once, "
                        "one per client; a free place goes to the waiting client that used them least lately "
                        "(%(default)s)")
    parser.add_argument("--password-cipher", choices=["libcrypto", "python"], default="libcrypto",
                        help="what reads the sent passwords: libcrypto in C (the Python cipher where it cannot be "
                        "loaded), or the Python cipher, slower and holding the interpreter, as on a system "
                        "without libcrypto (%(default)s)")
    parser.add_argument("--slow-work-backlog", type=int, default=SLOW_WORK_BACKLOG,
                        help="pieces of slow work one client may have waiting; its lines needing more get error 10 "
                        "(%(default)s)")
    parser.add_argument("--session-seconds", type=float, default=UNUSED_SESSION_SECONDS,
                        help="how long a session handed out stays usable for its first login (%(default)s)")
    parser.add_argument("--sessions-per-client", type=int, default=UNUSED_SESSIONS_PER_CLIENT,
                        help="sessions not logged into one client may hold; a new one forgets its oldest "
                        "(%(default)s)")
    parser.add_argument("--max-sessions", type=int, default=MAX_UNUSED_SESSIONS,
                        help="sessions not logged into all clients together may hold; a new one forgets the "
                        "oldest (%(default)s)")
    parser.add_argument("--sessions-per-player", type=int, default=SESSIONS_PER_PLAYER,
                        help="sessions one player keeps logged in; a login on a new one forgets his oldest "
                        "(%(default)s)")
    parser.add_argument("--race-time-scale", type=float, default=1.0,
                        help="how many times faster than the server's clock a run's time may pass: a run longer "
                        "than this many times the time since its credit was handed out is refused (a test's "
                        "game racing with the developer's -timescale) (%(default)s)")
    peerserver.add_limit_arguments(parser)
    arguments = parser.parse_args()
    if arguments.exit_with_stdin:
        peerserver.exit_when_stdin_ends()

    if arguments.password_cipher == "python":
        textcipher.use_python_blocks()
    scenario = {}
    if arguments.scenario:
        with open(arguments.scenario, encoding="utf-8") as source:
            scenario = json.load(source)
    database = None
    if arguments.database:
        seed = None
        if arguments.seed:
            with open(arguments.seed, encoding="utf-8") as source:
                seed = json.load(source)
        database = Database(arguments.database, seed, read_check_constants(arguments.constants),
                            arguments.any_login, arguments.version_hash, arguments.retry_seconds,
                            arguments.clock_file, arguments.session_seconds, arguments.sessions_per_client,
                            arguments.max_sessions, arguments.sessions_per_player, arguments.race_time_scale)
    server = GameServer(read_steps(arguments.constants), scenario, arguments.log, database,
                        arguments.max_body, arguments.max_batch_lines, arguments.registrations_per_minute,
                        arguments.logins_per_minute, arguments.all_registrations_per_minute,
                        arguments.slow_work_places, arguments.slow_work_backlog)

    # Room for the connections of many addresses arriving at once: an overflowing
    # queue drops their first packets, and the kernel sends them again only after
    # a second or more, also for an honest player among them.
    if arguments.host == "127.0.0.1":
        listener = peerserver.listen_on_loopback(arguments.port, 1024)
    else:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((arguments.host, arguments.port))
        listener.listen(max(1024, peerserver.LISTEN_BACKLOG))
    print(listener.getsockname()[1], flush=True)
    peerserver.serve_forever(listener, lambda connection: serve_connection(server, connection),
                             arguments.max_connections, arguments.idle_seconds)


if __name__ == "__main__":
    main()
