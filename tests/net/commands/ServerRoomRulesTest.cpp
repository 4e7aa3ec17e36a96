/*
 * Runs a Python program that fills the servers' tables by hand and prints which connection, body
 * or link gave way, then compares its output with the expected lines. The program travels as a
 * string to the interpreter's command line, its output is read back from a file in a temporary
 * folder, and the lines are matched to the cases by position alone. A print added, removed or
 * moved in the program therefore needs the same change in the table of cases.
 */
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// Who gives way when the servers of tools/ run out of room, checked on their
// tables directly and without any clock: the request loop's places
// (peerserver.py, ConnectionTable), the bytes its bodies being read may hold
// (BodyBudget), and the multiplexer peer's links (muxserver.py). Each case
// prints one line; the times are set by hand, never waited for.
namespace ServerRoomRulesTestLocal {

using namespace Ro3Test;

// The literal ends at the first closing parenthesis followed directly by a double quote, so the
// Python text must not contain that pair. Ages are made by subtracting seconds from the current
// monotonic time, which is why no case sleeps to grow old. The helpers assert that the connections
// and bodies set up beforehand are accepted, so a wrong setup ends the program instead of printing
// a misleading line. The body limit and the counting cipher are set on the imported modules and
// stay in force for whatever runs after them.
const char* const kProgram = R"(
import sys, threading, time
sys.path.insert(0, sys.argv[1])
import peerserver, muxserver, textcipher

class Connection:
    """A connection as the table sees it: its client, when it last moved a
    byte (seconds ago) and whether its request is being answered."""
    def __init__(self, name, client, silent, serving):
        self.name = name
        self.client = client
        self.last_active = time.monotonic() - silent
        self.serving = serving
        self.shut = False

    def shutdown(self, how):
        self.shut = True

def places(cap, held, newcomer, request=True):
    """The connections held (name, client, seconds silent, answered), then a
    newcomer of the client, with its request or without: which one was
    closed for it, or "refused", or "pending" (it waits for its request)."""
    table = peerserver.ConnectionTable(cap, 32)
    connections = [Connection(*entry) for entry in held]
    for connection in connections:
        assert table.admit(connection, lambda: False) is True
    admitted = table.admit(Connection("new", newcomer, 0, False), lambda: request)
    if admitted is not True:
        return "refused" if admitted is False else admitted
    return " ".join(connection.name for connection in connections if connection.shut) or "none"

answered = lambda client, count: [(client.lower() + str(i), client, 10 * i, True) for i in range(count)]
print(places(4, [("a", "A", 30, False), ("b", "B", 20, False), ("c", "C", 90, True), ("d", "D", 10, False)], "E"))
print(places(4, [("a", "A", 30, False), ("b", "B", 20, False), ("c", "C", 90, True), ("d", "D", 10, False)], "E",
             False))
print(places(4, [("a1", "A", 10, False), ("a2", "A", 20, False), ("b", "B", 30, False), ("c", "C", 90, True)], "D",
             False))
print(places(4, [("a", "A", 30, False), ("b", "B", 90, True), ("c", "C", 10, True), ("d", "D", 10, False)], "B"))
print(places(4, [("a1", "A", 90, True), ("a2", "A", 10, False), ("b", "B", 30, False), ("c", "C", 5, False)], "D"))
print(places(4, [("a", "A", 30, False), ("b", "B", 90, True), ("c", "C", 10, True), ("d", "D", 10, False)], "A"))
print(places(4, [("a1", "A", 10, False), ("a2", "A", 5, False), ("b", "B", 30, False), ("c", "C", 90, True)], "D"))
print(places(3, [("a", "A", 30, True), ("b", "B", 20, True), ("c", "C", 10, True)], "D"))
print(places(8, answered("A", 6) + answered("B", 2), "C"))
print(places(10, answered("A", 5) + answered("B", 4) + answered("C", 1), "B"))
print(places(3, [("a", "A", 0, False), ("b", "B", 30, False), ("c", "C", 20, False)], "A", False))

class WatchedCondition(threading.Condition):
    """The table's condition of leaving connections: notes how long a waiter
    was to wait, and lets another connection leave once one waits (its wait
    itself bounded only by the test's own limit, so that a busy machine never
    makes it time out)."""
    def __init__(self, lock, on_wait):
        super().__init__(lock)
        self.limits = []
        self.on_wait = on_wait

    def wait(self, timeout=None):
        self.limits.append(timeout)
        if len(self.limits) == 1:
            threading.Thread(target=self.on_wait).start()
        return super().wait(60)

def closing_wait():
    """A newcomer while as many connections as may are still closing: how
    long it was to wait for one to end, and whether it came in once one did."""
    table = peerserver.ConnectionTable(2, 32)
    held = [Connection("held%d" % i, "H%d" % i, 10, False) for i in range(2)]
    for connection in held:
        table.admit(connection, lambda: False)
    comers = [Connection("c%d" % i, "C%d" % i, 0, False) for i in range(peerserver.CLOSING_ROOM)]
    for comer in comers:
        assert table.admit(comer, lambda: True) is True
    # Every connection closed to make room is still closing: none has left.
    closed = [connection for connection in held + comers if connection.shut]
    table.left = WatchedCondition(table.lock, lambda: table.leave(closed[0]))
    admitted = table.admit(Connection("late", "L", 0, False), lambda: True) is True
    limit = table.left.limits[0] if table.left.limits else 0
    return "waited up to %s, %s" % ("a second" if limit >= 0.9 else "%.2f s" % limit,
                                       "admitted" if admitted else "turned away")

print(closing_wait())

def bodies(taken, asked):
    """Bodies (client, MiB) taken in turn; then the bodies asked for: each
    "taken" or "refused"."""
    budget = peerserver.BodyBudget()
    mib = 1 << 20
    for client, size in taken:
        assert budget.take(client, int(size * mib)), (client, size)
    return " ".join("taken" if budget.take(client, int(size * mib)) else "refused" for client, size in asked)

peerserver.LoopSettings.body_bytes_in_flight = 32 << 20
quarters = [("A", 6), ("B", 6), ("C", 6), ("D", 6)]
print(bodies(quarters, [("A", 0.125), ("E", 0.125)]))
print(bodies(quarters, [("F", 2), ("G", 0.5), ("H", 0.125)]))
print(bodies([], [("S%d" % i, 2) for i in range(16)] + [("honest", 0.125)]))

class Game:
    def log(self, text):
        pass

def links(held, opener):
    """Links held (name, client, seconds unused, commands being answered),
    three in all, then an open by the opener: which link was closed for it, or
    "refused"."""
    server = muxserver.Server(Game(), None, "normal", max_links=3)
    now = time.monotonic()
    names = {}
    for name, client, unused, busy in held:
        session = muxserver.HttpSession(None, now - unused, client)
        session.busy = busy
        server.sessions[name] = session
        names[name] = session
    if server.open_link("open", ["open", "1", "5"], opener) == b"close":
        return "refused"
    return " ".join(name for name in names if name not in server.sessions) or "none"

print(links([("a", "A", 30, 0), ("b", "B", 20, 0), ("c", "C", 10, 0)], "game"))
print(links([("a", "A", 30, 1), ("b", "B", 20, 0), ("c", "C", 10, 0)], "game"))
print(links([("a", "A", 30, 1), ("b", "B", 20, 2), ("c", "C", 10, 1)], "game"))

class Counting:
    """The blocks in use, counting their calls."""
    def __init__(self, blocks):
        self.blocks = blocks
        self.name = blocks.name
        self.calls = 0

    def chain(self, *arguments):
        self.calls += 1
        return self.blocks.chain(*arguments)

counting = Counting(textcipher.blocks_in_use())
textcipher._IN_USE[:] = [counting]
key = bytes(range(24))
sealed = muxserver.cbc_encrypt(key, 7, b"command=login&nick=skier&password=secret")
opened = muxserver.cbc_decrypt(key, 7, sealed)
print("%s, %s, %s" % (counting.name, "through textcipher" if counting.calls == 2 else "%d calls" % counting.calls,
                      "read back" if opened == b"command=login&nick=skier&password=secret" else "garbled"))
)";

// In the closing case the table's condition is replaced by one built on the table's own lock,
// since wait() gives up that lock while it sleeps and the thread it starts can then make a
// connection leave. The limit asked for is recorded but not used: the real wait may last 60
// seconds, and 0.9 or more is printed as "a second".
TEST(ServerRoomRules, WhoGivesWayWhenTheRoomRunsOut)
{
    TempFolder folder;
    // With -c the first argument after the program is sys.argv[1], which the program puts at the
    // front of its import path to find the modules in tools/. A failed Python assert or an
    // uncaught exception gives a nonzero exit code, and the test stops here before reading partial
    // output.
    ASSERT_EQ(0, RunProgramInFolder("/usr/bin/python3", {"-c", kProgram, PeerProcess::SourceRoot() + "/tools"},
                                    folder.Path(), {}, 120));
    std::ifstream output(folder.Path() + "program.out");
    std::stringstream text;
    // If the file is missing or empty, nothing is inserted and this sets the fail state of the
    // text stream, so the first getline below fails and the first case is reported.
    text << output.rdbuf();
    // Places, worked: with 8 places, A holding 6 and B 2, all answered, C's request closes a5,
    // silent 10 * 5 = 50 seconds and so the longest of A's. With 10 places held 5, 4 and 1, B
    // would reach 5, as many as A, so it waits. Bodies, worked: the limit is 32 MiB and its last
    // quarter 8 MiB. Four clients with 6 each fill the other 24, so A's next 0.125 is refused
    // while E's is taken. Of sixteen bodies of 2 MiB, twelve fill the 24, four are refused, and
    // the small one still fits.
    const struct {
        // Shown only when a case fails; it is not compared with the output.
        const char* what;
        // A name is what was closed to make room, and "pending" is the table's own answer passed
        // through. For links, "refused" means that the open was answered with "close". The last
        // line needs libcrypto to be the cipher in use on the machine, and exactly two counted
        // calls, one to seal and one to open.
        const char* line;
    } cases[] = {
        {"places: the one waiting longest of those not answered goes for a request, though its client holds one "
         "place as the newcomer will",
         "a"},
        {"places: a newcomer that has sent nothing yet takes no place from a client holding as many as it will: "
         "it waits for its request",
         "pending"},
        {"places: a newcomer that has sent nothing yet takes a place from a client holding more, the one waiting "
         "longest of theirs",
         "a2"},
        {"places: a connection being answered stays, however long silent, and its client's next request takes the "
         "place of one waiting",
         "a"},
        {"places: of a client's connections, the one waiting goes, the one being answered stays though silent "
         "longer",
         "a2"},
        {"places: a request from a client with one waiting already takes no place from a client holding as few",
         "pending"},
        {"places: of the connections not answered, one of the client holding the most of them goes first, the one "
         "waiting longest of its own",
         "a1"},
        {"places: every connection answered, each client within its share: the newcomer waits", "pending"},
        {"places: every connection answered: the client above its share gives up the one silent longest", "a5"},
        {"places: every connection answered: no client gives up an answer for a client that would then hold as "
         "many",
         "pending"},
        {"places: a newcomer that has sent nothing yet from a client with one waiting already (a player's second "
         "request in flight, its bytes held back by a busy machine) is not turned away: it waits for its request "
         "behind its client's own",
         "pending behind its client's own"},
        {"places: a newcomer while connections are still closing waits for one to end", "waited up to a second, admitted"},
        {"bodies: the last quarter is kept for clients holding none", "refused taken"},
        {"bodies: a big first body may not go into the kept quarter, a small one may", "refused taken taken"},
        {"bodies: a big stalled body from each of sixteen clients leaves room for an honest body",
         "taken taken taken taken taken taken taken taken taken taken taken taken refused refused refused refused "
         "taken"},
        {"links: the link unused longest goes, whoever holds it", "a"},
        {"links: a link whose command is being answered stays", "b"},
        {"links: every link busy: the open is refused", "refused"},
        {"links: the multiplexer's packets are sealed and read through the cipher the game server uses",
         "libcrypto, through textcipher, read back"},
    };
    std::string line;
    for (const auto& c : cases) {
        // Output that ends early stops the test at the first case without a line, as the later
        // ones would have nothing to compare either. Lines left over after the last case are not
        // looked at.
        ASSERT_TRUE(std::getline(text, line)) << c.what;
        // A mismatch does not end the loop, so one run shows all the rules that changed. The
        // comparison is by content, because one side is a std::string.
        EXPECT_EQ(c.line, line) << c.what;
    }
}

} // namespace ServerRoomRulesTestLocal
