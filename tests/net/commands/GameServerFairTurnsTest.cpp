#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

// The game server shares its slow work out in fair turns
// (tools/gameserver/limits.py, FairTurns): a few places, one piece per client
// at a time, a free place going to the waiting client that used them least
// lately, the work a client asked for charged to it at once, and a client's
// backlog capped. The order is checked without any clock: each piece waits
// until the others are queued before the place frees.
namespace GameServerFairTurnsTestLocal {

using namespace Ro3Test;

// Each case: the places, then pieces "client" (or "client+charge" to charge
// the client first), the first one taking a place and holding it until all
// the others wait; the order the pieces ran in is printed.
const char* const kProgram = R"(
import sys, threading, time
sys.path.insert(0, sys.argv[1])
from gameserver.limits import FairTurns, TooMuchWaiting

def queued(turns):
    with turns.lock:
        return sum(len(queue) for queue in turns.queues.values())

def run(places, backlog, pieces):
    turns = FairTurns(places, backlog)
    order, refused = [], []
    release = threading.Event()
    started = threading.Event()

    def piece(client, first):
        try:
            with turns.turn(client):
                order.append(client)
                if first:
                    started.set()
                    release.wait()
        except TooMuchWaiting:
            refused.append(client)

    threads = []
    waiting = 0
    for number, text in enumerate(pieces):
        client, _, charge = text.partition("+")
        if charge:
            turns.charge(client, float(charge))
        thread = threading.Thread(target=piece, args=(client, number == 0))
        thread.start()
        threads.append(thread)
        if number == 0:
            started.wait()
            continue
        # The next piece comes once this one waits (or was refused or ran).
        waiting += 1
        for _ in range(2000):
            if queued(turns) + len(refused) + len(order) - 1 >= waiting:
                break
            time.sleep(0.005)
    running = list(order)
    release.set()
    for thread in threads:
        thread.join()
    print(" ".join(order), "| refused:", " ".join(refused), "| while the first ran:", " ".join(running))

run(1, 8, ["flood", "flood+64", "newcomer"])
run(1, 8, ["flood", "first", "second"])
run(1, 8, ["flood+64", "flood", "player+3", "newcomer"])
run(2, 8, ["flood", "flood", "other"])
run(1, 2, ["flood", "flood", "flood", "flood", "other"])
)";

TEST(GameServerFairTurns, AFreePlaceGoesToTheClientThatUsedTheFewestLatelyOnePieceAClientAtATime)
{
    TempFolder folder;
    ASSERT_EQ(0, RunProgramInFolder("/usr/bin/python3", {"-c", kProgram, PeerProcess::SourceRoot() + "/tools"},
                                    folder.Path(), {}, 120));
    std::ifstream output(folder.Path() + "program.out");
    std::stringstream text;
    text << output.rdbuf();
    const struct {
        const char* what;
        const char* line;
    } cases[] = {
        {"a newcomer goes before a flooding client's waiting piece, which came first",
         "flood newcomer flood | refused:  | while the first ran: flood"},
        {"between clients that used as much, the earlier arrival",
         "flood first second | refused:  | while the first ran: flood"},
        {"the fewest used first, what a client was charged counted",
         "flood newcomer player flood | refused:  | while the first ran: flood"},
        {"a free place never takes a second piece of a client running one",
         "flood other flood | refused:  | while the first ran: flood other"},
        {"a client's pieces beyond its backlog are refused, another client's wait",
         "flood other flood flood | refused: flood | while the first ran: flood"},
    };
    std::string line;
    for (const auto& c : cases) {
        ASSERT_TRUE(std::getline(text, line)) << c.what;
        EXPECT_EQ(c.line, line) << c.what;
    }
}

} // namespace GameServerFairTurnsTestLocal
