// The sessions the database game server hands out: a login needs one the
// server knows, and those never logged into are few and short-lived, so that
// asking for sessions without end neither fills the server's file nor keeps
// sessions alive for later.
#include "net/GameServerFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace GameServerSessionsTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// The answer lines of one batch from the source address.
std::vector<std::string> Answer(int port, const char* source, const std::vector<std::string>& batch)
{
    return Lines(AnswerBody(PostFrom(source, port, BatchBody(batch))));
}

// A login line with a time stamp of its own, as the game's requests carry:
// a body sent again would be a retry and get the answer its first sending got.
std::string StampedAuthorize(const std::string& sessionId)
{
    static int timestamp = 0;
    return Authorize(sessionId) + "&timestamp=" + std::to_string(++timestamp);
}

// A session id the server handed out to the client at the source address.
std::string NewSessionId(int port, const char* source)
{
    const std::vector<std::string> lines = Answer(port, source, {StampedAuthorize("0")});
    const std::string prefix = "authorize;2;";
    return lines.empty() || !StartsWith(lines[0], prefix) ? std::string() : lines[0].substr(prefix.size());
}

// Whether a login with the session goes on (else the server hands out a new
// session and runs nothing more of the batch).
bool LogsIn(int port, const std::string& sessionId)
{
    const std::vector<std::string> lines =
        Answer(port, "127.0.0.1", {StampedAuthorize(sessionId), "command=newgame&track=3&weather=1"});
    if (lines.size() != 2)
        return false;
    if (StartsWith(lines[0], "authorize;2;")) {
        EXPECT_EQ("", lines[1]) << sessionId;
        EXPECT_NE("authorize;2;" + sessionId, lines[0]);
        return false;
    }
    EXPECT_TRUE(StartsWith(lines[1], "newgame;0;")) << lines[1];
    return StartsWith(lines[0], "authorize;0;");
}

TEST(GameServerSessions, ASessionNeverHandedOutGetsANewOneAndNothingElseRuns)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    for (const char* guessed : {"43", "999999", "2147483647"})
        EXPECT_FALSE(LogsIn(peer.GetPort(), guessed)) << guessed;
    // A session handed out logs in.
    const std::string handed = NewSessionId(peer.GetPort(), "127.0.0.1");
    ASSERT_FALSE(handed.empty());
    EXPECT_TRUE(LogsIn(peer.GetPort(), handed));
}

TEST(GameServerSessions, AnUnusedSessionIsForgottenAfterItsTimeAndALoggedInOneIsNot)
{
    GameDatabase database;
    const std::string clock = database.folder.Path() + "clock";
    std::ofstream(clock) << 0;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer, {"--clock-file", clock, "--session-seconds", "600"})) << peer.GetError();
    const int port = peer.GetPort();
    const std::string playing = NewSessionId(port, "127.0.0.1");
    const std::string fresh = NewSessionId(port, "127.0.0.1");
    const std::string stale = NewSessionId(port, "127.0.0.1");
    ASSERT_FALSE(playing.empty() || fresh.empty() || stale.empty());
    ASSERT_TRUE(LogsIn(port, playing));

    std::ofstream(clock) << 400;
    EXPECT_TRUE(LogsIn(port, fresh));
    std::ofstream(clock) << 700;
    EXPECT_FALSE(LogsIn(port, stale));
    // The player logged in before goes on.
    EXPECT_TRUE(LogsIn(port, playing));
}

TEST(GameServerSessions, UnusedSessionsAreBoundedPerClientAndInTotal)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<const char*> takers;  // the client of each session handed out, in order
        std::vector<bool> kept;           // whether each still logs in
    };
    const Case cases[] = {
        {"one client past its bound gives up its oldest",
         {"--sessions-per-client", "3", "--max-sessions", "100"},
         {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2"},
         {false, true, true, true}},
        {"all clients past the bound give up the oldest",
         {"--sessions-per-client", "10", "--max-sessions", "5"},
         {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4"},
         {false, true, true, true, true, true}},
        {"within both bounds nothing is given up",
         {"--sessions-per-client", "3", "--max-sessions", "5"},
         {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"},
         {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        GameDatabase database;
        PeerProcess peer;
        ASSERT_TRUE(database.Start(peer, c.options)) << peer.GetError();
        std::vector<std::string> sessions;
        for (const char* taker : c.takers) {
            sessions.push_back(NewSessionId(peer.GetPort(), taker));
            ASSERT_FALSE(sessions.back().empty()) << c.name;
        }
        // The kept ones first: a refused login is handed a new session, which
        // would push the next out.
        for (bool kept : {true, false}) {
            for (size_t i = 0; i < sessions.size(); ++i) {
                if (c.kept[i] == kept) {
                    EXPECT_EQ(kept, LogsIn(peer.GetPort(), sessions[i])) << c.name << ": session " << i;
                }
            }
        }
    }
}

// Each start of the game logs in on a new session: a player keeps his newest
// ones and the oldest are forgotten, so logins without end grow nothing.
TEST(GameServerSessions, APlayerKeepsHisNewestLoggedInSessions)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer, {"--sessions-per-player", "2"})) << peer.GetError();
    std::vector<std::string> sessions;
    for (int start = 0; start < 3; ++start) {
        sessions.push_back(NewSessionId(peer.GetPort(), "127.0.0.1"));
        ASSERT_TRUE(LogsIn(peer.GetPort(), sessions.back())) << start;
    }
    // The newest two go on (again and again); the oldest is gone.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(LogsIn(peer.GetPort(), sessions[1])) << round;
        EXPECT_TRUE(LogsIn(peer.GetPort(), sessions[2])) << round;
    }
    EXPECT_FALSE(LogsIn(peer.GetPort(), sessions[0]));
}

} // namespace GameServerSessionsTestLocal
