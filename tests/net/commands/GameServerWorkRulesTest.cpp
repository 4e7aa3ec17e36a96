/*
 * Writes a Python program to a temporary folder, runs it in a process of its own and compares the
 * lines it prints with a table of expected ones. The program wraps methods of a live server object
 * in functions that note each call and then pass it on, so the server still does its real work.
 * Requests go straight into the server's answering method as bytes, with no socket between. The
 * printed lines and the table share one order, which has to be kept when either changes.
 */
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

// Where the game server's password work runs and what it is charged, checked
// on the server object itself (tools/gameserver/server.py) with its pieces
// watched: no clock is read and nothing is waited for, so that each rule is
// seen whatever the machine's load.
namespace GameServerWorkRulesTestLocal {

using namespace Ro3Test;

// Run from a file of its own, guarded: the server's worker processes start
// afresh and load it again.
const char* const kProgram = R"(
import os, sys
if __name__ == "__main__":
    sys.path.insert(0, sys.argv[1])
import textcipher
from gameserver import accounts
from gameserver.database import Database
from gameserver.digests import digest, read_check_constants, read_steps
from gameserver.server import GameServer


def say(text):
    print(text, flush=True)


def main(tools, folder):

    constants = os.path.join(tools, "..", "core", "codecs", "SharedConstants.h")
    steps = read_steps(constants)
    key = textcipher.shared_key()

    # A sent form is read only up to its longest size: a longer one is never
    # worked through, whatever it holds.
    short, long = textcipher.encrypt_text(key, "x" * 100), textcipher.encrypt_text(key, "x" * 200)
    say("sent forms of %d and %d characters: %s, %s" % (
        len(short), len(long), "read" if accounts.read_sent_password(key, short) == "x" * 100 else "not read",
        "read" if accounts.read_sent_password(key, long) is not None else "not read"))

    database = Database(os.path.join(folder, "server.db"), {"accounts": [{"nick": "skier", "password": "secret"}]},
                        read_check_constants(constants), False, "")
    server = GameServer(steps, {}, None, database)
    events = []

    def watch(turns, name):
        """Notes each charge and each turn taken in the turns."""
        charge, enter = turns.charge, turns.enter
        def charged(client, cost):
            events.append("%s charged %g" % (name, cost))
            charge(client, cost)
        def entered(client):
            events.append("%s turn" % name)
            enter(client)
        turns.charge, turns.enter = charged, entered

    watch(server.turns, "slow work")
    watch(server.request_turns, "steps")
    watch(server.reading_turns, "reading")
    reads = []
    read_password = database.read_password
    def counted_read(sent):
        reads.append(sent)
        return read_password(sent)
    database.read_password = counted_read
    in_process = []
    python_chain = textcipher.PythonBlocks.chain
    def counted_chain(*arguments):
        in_process.append(1)
        return python_chain(*arguments)
    textcipher.PythonBlocks.chain = staticmethod(counted_chain)
    worker_runs = []
    run_in_worker = server.readers.run
    def counted_run(function, *arguments):
        worker_runs.append(function.__name__)
        return run_in_worker(function, *arguments)
    server.readers.run = counted_run

    def send(lines, client="127.0.0.2"):
        joined = "".join(lines)
        body = ("".join(line + "\n" for line in lines) + digest(joined.encode("utf-8"), steps)).encode("utf-8")
        return server.answer_request_body(body, "/", client).decode("utf-8").split("\n")

    def login(session, password):
        form = textcipher.encrypt_text(key, password).replace("=", "\\61")
        return "command=authorize&nickname=skier&password=%s&sessionid=%s" % (form, session)

    session = send([login("0", "secret")])[0].split(";")[-1]

    def report(what, lines, client="127.0.0.2"):
        del events[:], reads[:], in_process[:], worker_runs[:]
        answers = send(lines, client)
        work = [event for event in events if not event.startswith("steps")]
        say("%s: %s | steps in turns: %d | passwords read: %d, in this process by Python: %d, in a worker: %d | %s" % (
            what, " ".join(work) or "no slow work", sum(1 for event in events if event == "steps turn"), len(reads),
            len(in_process), len(worker_runs), answers[0].split(";")[1] if answers and ";" in answers[0] else "-"))

    report("three logins", [login(session, "guess%d" % i) for i in range(3)], "127.0.0.3")
    report("logins on a session the server never handed out", [login("987654321", "guess%d" % i) for i in range(3)],
           "127.0.0.4")
    textcipher.use_python_blocks()
    report("a login read by the Python cipher", [login(session, "guess9")], "127.0.0.5")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
)";

// The program's first login, with the right password, serves only to get a session; each report
// empties the notes before it sends, so that login shows in no line. The switch to the Python
// cipher comes last because it holds for the rest of the process: made earlier, it would change
// how the other reports' passwords are read.
TEST(GameServerWorkRules, PasswordWorkIsChargedFirstTakesItsTurnsAndRunsOnlyWhereItMust)
{
    // Holds the script, the server's database and the output, so it must outlive the reading
    // below. The stream that writes the script is a temporary, closed at the end of its statement,
    // so the whole script is on disk before Python opens it.
    TempFolder folder;
    std::ofstream(folder.Path() + "rules.py") << kProgram;
    // The script takes the tools folder as its first argument, for its imports and the constants
    // header, and the folder for the database as its second. An uncaught Python exception gives a
    // nonzero exit code and ends the test here, before partial output is compared.
    ASSERT_EQ(0, RunProgramInFolder("/usr/bin/python3",
                                    {folder.Path() + "rules.py", PeerProcess::SourceRoot() + "/tools", folder.Path()},
                                    folder.Path(), {}, 120));
    // If the output is empty, copying it puts the text stream in a failed state, and the first
    // read in the loop reports it.
    std::ifstream output(folder.Path() + "program.out");
    std::stringstream text;
    text << output.rdbuf();
    // The last number of a report is the second field of the first answer: 5 for a wrong guess on
    // a valid session, 2 on an unknown one. In the last row, passwords read is 0 although one was
    // read: the counters wrap functions of this process only, so the worker's reading shows just
    // as its one run.
    const struct {
        const char* what;
        const char* line;
    } cases[] = {
        {"a sent form longer than a password's is never read", "sent forms of 140 and 280 characters: read, not read"},
        {"a batch's password checks are charged to its client at once, before any takes its turn; each of the "
         "request's steps takes a turn; libcrypto reads the passwords here",
         "three logins: slow work charged 3 slow work turn slow work turn slow work turn | steps in turns: 3 | "
         "passwords read: 3, in this process by Python: 0, in a worker: 0 | 5"},
        {"a login on a session the server never handed out reads no password",
         "logins on a session the server never handed out: slow work charged 0 | steps in turns: 3 | passwords "
         "read: 0, in this process by Python: 0, in a worker: 0 | 2"},
        {"the Python cipher reads in a worker process, in its own turns, charged first",
         "a login read by the Python cipher: reading charged 1 slow work charged 1 reading turn slow work turn | "
         "steps in turns: 3 | passwords read: 0, in this process by Python: 0, in a worker: 1 | 5"},
    };
    std::string line;
    for (const auto& c : cases) {
        // Stops at the first missing line, since the comparison would otherwise use whatever the
        // string still held.
        ASSERT_TRUE(std::getline(text, line)) << c.what;
        // Goes on after a mismatch, so one run shows every line that differs.
        EXPECT_EQ(c.line, line) << c.what;
    }
}

} // namespace GameServerWorkRulesTestLocal
