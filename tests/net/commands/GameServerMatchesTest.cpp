// The local game server's answers to the words of the game's command table
// that make matches and carry messages: the private tournament's runs and
// ranking, the quick tournament's match-making and its match's own words,
// messages between players, the login lines, and a word it does not know.
#include "net/GameServerFixture.h"
#include "net/commands/RaceCommands.h"
#include "net/commands/TournamentCommands.h"

#include <fstream>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace GameServerMatchesTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Cups of the live match-making on tracks 3 and 4, a tournament that ended
// in 2001, a private tournament open to all and one for "rival" alone; three
// players.
const char* const kSeed = R"json({"tournaments": [{"id": 9, "name": "Cup", "track": 3, "weather": 1,
  "start": "20000101000000", "stop": "20991231235959", "live": {"class": 2}},
  {"id": 10, "name": "Second Cup", "track": 4, "weather": 2, "start": "20000101000000", "stop": "20991231235959",
   "live": {"class": 2}},
  {"id": 11, "name": "Old Cup", "track": 1, "weather": 3, "start": "20000101000000", "stop": "20011231235959"}],
  "private_tournaments": [{"id": 21, "name": "Open Club", "second": "All", "track": 1, "weather": 3},
                          {"id": 22, "name": "Closed Club", "second": "Few", "track": 1, "weather": 4,
                           "members": ["rival"]}],
  "accounts": [{"nick": "skier", "password": "secret"}, {"nick": "rival", "password": "other"},
               {"nick": "cyan", "password": "third"}]})json";

std::vector<std::string> Columns(const std::string& line)
{
    std::vector<std::string> columns;
    size_t start = 0;
    for (size_t end; (end = line.find(';', start)) != std::string::npos; start = end + 1)
        columns.push_back(line.substr(start, end - start));
    columns.push_back(line.substr(start));
    return columns;
}

// A column's text with the escapes of the request lines read back.
std::string Unescaped(const std::string& text)
{
    const std::pair<const char*, char> escapes[] = {{"\\10", '\n'}, {"\\38", '&'}, {"\\59", ';'}, {"\\61", '='},
                                                    {"\\92", '\\'}};
    std::string plain;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [code, character] : escapes)
            if (text.compare(i, 3, code) == 0) {
                plain += character;
                i += 3;
                replaced = true;
                break;
            }
        if (!replaced)
            plain += text[i++];
    }
    return plain;
}

// A player's session as raw batches: each batch starts with the session's
// login line (its counter makes every body new, so no answer kept for a
// retry is handed back).
struct RawPlayer {
    RawPlayer(int port, const std::string& nick, const std::string& password)
        : port(port), nick(nick), password(password)
    {
        NewSession();
    }
    void NewSession()
    {
        const std::vector<std::string> lines = Lines(AnswerBody(PostRaw(port, BatchBody({Login("0")}))));
        const std::vector<std::string> columns = lines.empty() ? std::vector<std::string>() : Columns(lines[0]);
        session = columns.size() == 3 && columns[1] == "2" ? columns[2] : std::string();
    }
    std::string Login(const std::string& id)
    {
        return Authorize(id, nick, password) + "&timestamp=" + std::to_string(++counter);
    }
    // The answer lines of the batch (the login line's answer first).
    std::vector<std::string> Batch(const std::vector<std::string>& commands)
    {
        std::vector<std::string> lines{Login(session)};
        lines.insert(lines.end(), commands.begin(), commands.end());
        last = Lines(AnswerBody(PostRaw(port, BatchBody(lines))));
        return last;
    }
    // "code" or "code;message..." of the one command's answer (its word dropped).
    std::string Answer(const std::string& command)
    {
        const std::vector<std::string> lines = Batch({command});
        if (lines.size() != 2)
            return "no answer";
        if (lines[0].rfind("authorize;0;", 0) != 0)
            return "not logged in: " + lines[0];
        const size_t semicolon = lines[1].find(';');
        return semicolon == std::string::npos ? lines[1] : lines[1].substr(semicolon + 1);
    }
    // The pushes that rode on the answer to a batch of the login line alone
    // (and what the game adds to any batch, when given).
    std::vector<std::string> Poll(const std::vector<std::string>& added = {})
    {
        std::vector<std::string> pushes;
        const std::vector<std::string> lines = Batch(added);
        if (lines.empty())
            return {"no answer"};
        const std::vector<std::string> columns = Columns(lines[0]);
        for (size_t i = 5; i + 1 < columns.size(); i += 2)
            pushes.push_back(columns[i] == "push" ? Unescaped(columns[i + 1]) : "not a push: " + columns[i]);
        return pushes;
    }
    // The pushes of the poll that start with the text.
    std::vector<std::string> Pushes(const std::string& start, const std::vector<std::string>& added = {})
    {
        std::vector<std::string> found;
        for (const std::string& push : Poll(added))
            if (push.rfind(start, 0) == 0)
                found.push_back(push);
        return found;
    }
    // The credit of a new game of the race, or -1.
    int Credit(const std::string& race)
    {
        const std::vector<std::string> lines = Batch({"command=newgame&" + race});
        const std::vector<std::string> columns = lines.size() == 2 ? Columns(lines[1]) : std::vector<std::string>();
        return columns.size() >= 3 && columns[1] == "0" ? std::stoi(columns[2]) : -1;
    }

    int port;
    std::string nick, password, session;
    int counter = 0;
    std::vector<std::string> last;
};

struct Server {
    explicit Server(const std::vector<std::string>& options = {}) : database(kSeed)
    {
        MoveClock(0);
        std::vector<std::string> all{"--clock-file", database.folder.Path() + "clock"};
        all.insert(all.end(), options.begin(), options.end());
        started = database.Start(peer, all);
    }
    // The server's clock runs this many seconds ahead of the real one.
    void MoveClock(int seconds) { std::ofstream(database.folder.Path() + "clock") << seconds; }
    GameDatabase database;
    PeerProcess peer;
    bool started = false;
};

// No word is answered as done unless it was done: a word the server has no
// command for is an error, and each word of the match, message and login
// lines says why it could not be done.
TEST(GameServerMatches, AWordThatCannotBeDoneIsAnsweredAnErrorNeverAsDone)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    RawPlayer skier(server.peer.GetPort(), "skier", "secret");
    ASSERT_FALSE(skier.session.empty());
    const int trackCredit = skier.Credit("track=1&weather=3");
    ASSERT_GT(trackCredit, 0);
    const std::string run = "&data=QUJD&time=28298&fps_sum=1&fps_sum2=1&fps_count=1&phys_sum=1&phys_sum2=1&phys_count=1";
    struct Case {
        std::string line;
        const char* answer;
    };
    const Case cases[] = {
        {"command=nosuchword&x=1", "15;ERROR_WRONGCOMMAND"},
        {"command=ready&matchsettings=1", "7;ERROR_NOMATCH"},
        {"command=refusematch", "7;ERROR_NOMATCH"},
        {"command=surrendermatch&gameeventstream=", "7;ERROR_NOMATCH"},
        {"command=leavematch", "7;ERROR_NOMATCH"},
        {"command=sendmatch&matchdata=1&gameeventstream=", "7;ERROR_NOMATCH"},
        {"command=sendmessage&receiver=nobody&message=hi", "4;ERROR_UNKNOWNNICK"},
        {"command=sendmessage&receiver=rival&message=", "7;ERROR_WRONGARGUMENTS"},
        {"command=login&nick=rival&password=" + EscapedSentPassword("secret"), "4;ERROR_WRONGNICKNAME"},
        {"command=login&nick=skier&password=" + EscapedSentPassword("wrong"), "5;ERROR_WRONGPASSWORD"},
        // A credit of a plain race is no run of the tournament.
        {"command=setprivatetournamentbesttime&privatetournamentid=21&credit=" + std::to_string(trackCredit) + run,
         "7;ERROR_INVALIDCREDIT"},
        {"command=selectquicktournament&tracklist=1,2", "14;ERROR_NOTOURNAMENT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, skier.Answer(c.line)) << c.line;
    // What can be done is answered done.
    EXPECT_EQ("0", skier.Answer("command=login&nick=skier&password=" + EscapedSentPassword("secret")));
    EXPECT_EQ("0", skier.Answer("command=sendmessage&receiver=rival&message=hi"));
}

// A private tournament keeps each player's runs and ranks the best of each:
// the tournament's page shows them, fastest first; a run of a tournament
// closed to the player is refused.
TEST(GameServerMatches, APrivateTournamentKeepsItsRunsAndRanksThem)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    const auto race = [&](const wchar_t* nick, const char* password, int32_t tournament, int32_t time) {
        ServerSetup setup(server.peer.GetPort(), nick, password);
        SetNetworkHost(&setup.host);
        auto* newGame = new CommandNewGame(nullptr, tournament, true);
        if (!setup.Send(newGame))
            return false;
        return setup.Send(new CommandSendPrivateGame(nullptr, tournament, newGame->GetGameId(), "QUJD", time,
                                                     RunStatistics()));
    };
    ASSERT_TRUE(race(L"skier", "secret", 21, 28298));
    ASSERT_TRUE(race(L"rival", "other", 21, 28207));
    ASSERT_TRUE(race(L"skier", "secret", 21, 29000)) << "a slower run is kept, the best one ranked";
    EXPECT_FALSE(race(L"skier", "secret", 22, 20000)) << "not his tournament";

    ServerSetup setup(server.peer.GetPort(), L"skier", "secret");
    SetNetworkHost(&setup.host);
    auto* page = new CommandGetPrivateTournament(nullptr, 21);
    const std::time_t asked = std::time(nullptr);
    ASSERT_TRUE(setup.Send(page));
    // The time left is the day's run until the server's midnight (UTC), not a count of runs.
    const int32_t untilMidnight = static_cast<int32_t>(86400 - asked % 86400);
    EXPECT_LE(page->GetTournament().value3, untilMidnight);
    EXPECT_GE(page->GetTournament().value3, untilMidnight - 5);
    const auto& entries = page->GetTournament().entries;
    ASSERT_EQ(2, entries.GetQuantity());
    EXPECT_EQ(L"rival", entries[0]->GetPlayerName());
    EXPECT_EQ(28207, entries[0]->GetTime());
    EXPECT_EQ(1, entries[0]->GetRank());
    EXPECT_EQ(L"skier", entries[1]->GetPlayerName());
    EXPECT_EQ(28298, entries[1]->GetTime());
    EXPECT_EQ(2, entries[1]->GetRank());
    // The percentage the result shows in the player's own row: the leader's is 100, not 0.
    EXPECT_FLOAT_EQ(100.0f, entries[0]->GetValue());
    EXPECT_FLOAT_EQ(50.0f, entries[1]->GetValue());
}

// Two players who chose the quick tournament in the same Cup are matched
// while their games ask for their pushes; both are pushed the match, race it
// under its own id, and the match ends with both runs in. Nobody else races
// it.
TEST(GameServerMatches, TwoPlayersWaitingInTheSameCupAreMatchedAndRaceTheMatch)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    const int port = server.peer.GetPort();
    RawPlayer skier(port, "skier", "secret"), rival(port, "rival", "other"), cy(port, "cyan", "third");

    EXPECT_EQ("0", skier.Answer("command=selectquicktournament&tracklist=1,3"));
    EXPECT_EQ(std::vector<std::string>{}, skier.Pushes("command=pushcreatematch")) << "alone in the Cup";
    EXPECT_EQ("0", rival.Answer("command=selectquicktournament&tracklist=3"));
    const std::string created = "command=pushcreatematch&matchid=2000001&trackid=3&weatherid=1&opponent=";
    // The game's statistics ride on the rival's poll.
    EXPECT_EQ(std::vector<std::string>{created + "skier"},
              rival.Pushes("command=pushcreatematch", {"command=stats_player&data=fps&id_installation=1&edition=e"}));
    EXPECT_EQ(std::vector<std::string>{created + "rival"}, skier.Pushes("command=pushcreatematch"));
    // A third player waits alone: the two are no longer waiting.
    EXPECT_EQ("0", cy.Answer("command=selectquicktournament&tracklist=3"));
    EXPECT_EQ(std::vector<std::string>{}, cy.Pushes("command=pushcreatematch"));
    EXPECT_EQ(-1, cy.Credit("tournamentid=2000001")) << "not his match";

    EXPECT_EQ("0", skier.Answer("command=ready&matchsettings=1"));
    const std::string run = "&data=QUJD&fps_sum=1&fps_sum2=1&fps_count=1&phys_sum=1&phys_sum2=1&phys_count=1";
    for (RawPlayer* player : {&skier, &rival}) {
        const int credit = player->Credit("tournamentid=2000001");
        ASSERT_GT(credit, 0) << player->nick;
        const std::string time = player == &skier ? "31000" : "30000";
        // The game asks for its next credit with the run it sends, the last run of the match too.
        const std::vector<std::string> sent = player->Batch(
            {"command=sendgame&credit=" + std::to_string(credit) + "&time=" + time + run,
             "command=newgame&tournamentid=2000001"});
        ASSERT_EQ(3u, sent.size()) << player->nick;
        EXPECT_EQ("sendgame;0;;", sent[1].substr(0, 12)) << player->nick;
        EXPECT_EQ("newgame;0;", sent[2].substr(0, 10)) << player->nick;
    }
    // Each row carries the share of the field at or behind its run.
    EXPECT_EQ("0;((1,rival,30000,100,gold),(2,skier,31000,50,gold))",
              skier.Answer("command=getranking&tournamentid=2000001&maxquantity=10"));
    // The faster run moved the strengths in the Cup: the winner gains the
    // middle interval's most won (24), the loser loses its most lost (16);
    // each player's tournament page is told his own (a new session is told
    // the running tournaments at once).
    for (const auto& [player, strength] : {std::pair<RawPlayer*, const char*>{&skier, "(9,3,2,984,"},
                                           {&rival, "(9,3,2,1024,"}}) {
        player->NewSession();
        const std::vector<std::string> told = player->Pushes("command=pushtournamentinfo");
        ASSERT_EQ(1u, told.size()) << player->nick;
        EXPECT_NE(std::string::npos, told[0].find(strength)) << player->nick << " " << told[0];
    }
    EXPECT_EQ(std::vector<std::string>{}, skier.Pushes("command=pushtournamentinfo")) << "told once";
    // The match has ended: nothing of it is left to race; its result may be left.
    EXPECT_EQ("7;ERROR_NOMATCH", skier.Answer("command=ready&matchsettings=1"));
    EXPECT_EQ("0", skier.Answer("command=leavematch"));
    EXPECT_EQ("7;ERROR_NOMATCH", skier.Answer("command=leavematch"));
}

// A player is matched only with one whose game still asks: one who stopped
// waiting ("unacquirematch", logging out, any other request) or has not
// asked for 30 s is left out.
TEST(GameServerMatches, APlayerIsMatchedOnlyWithOneStillWaiting)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    const int port = server.peer.GetPort();
    RawPlayer skier(port, "skier", "secret"), rival(port, "rival", "other"), cy(port, "cyan", "third");
    const std::string select = "command=selectquicktournament&tracklist=3";

    ASSERT_EQ("0", cy.Answer(select));
    ASSERT_EQ("0", cy.Answer("command=unacquirematch"));
    ASSERT_EQ("0", rival.Answer(select));
    ASSERT_EQ("0", rival.Answer("command=logout"));
    ASSERT_EQ("0", skier.Answer(select));
    ASSERT_GT(skier.Credit("track=1&weather=3"), 0);
    ASSERT_EQ("0", cy.Answer(select));
    EXPECT_EQ(std::vector<std::string>{}, cy.Pushes("command=pushcreatematch")) << "the skier went racing";
    ASSERT_EQ("0", cy.Answer("command=unacquirematch"));
    ASSERT_EQ("0", skier.Answer(select));
    EXPECT_EQ(std::vector<std::string>{}, skier.Pushes("command=pushcreatematch")) << "nobody else waits";
    // The rival chooses again 31 s after the skier last asked, the skier asks at 40 s.
    server.MoveClock(31);
    rival.NewSession();
    ASSERT_EQ("0", rival.Answer(select));
    EXPECT_EQ(std::vector<std::string>{}, rival.Pushes("command=pushcreatematch"));
    server.MoveClock(40);
    EXPECT_EQ(std::vector<std::string>{"command=pushcreatematch&matchid=2000001&trackid=3&weatherid=1&opponent=rival"},
              skier.Pushes("command=pushcreatematch"));
    EXPECT_EQ(std::vector<std::string>{"command=pushcreatematch&matchid=2000001&trackid=3&weatherid=1&opponent=skier"},
              rival.Pushes("command=pushcreatematch"));
}

// The match's own words: a player who refuses calls the match off for both;
// one who gives up or sends his result has done his part.
TEST(GameServerMatches, RefusingCallsTheMatchOffAndGivingUpOrSendingEndsAPlayersPart)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    const int port = server.peer.GetPort();
    RawPlayer skier(port, "skier", "secret"), rival(port, "rival", "other");
    const auto match = [&] {
        return skier.Answer("command=selectquicktournament&tracklist=3") == "0" &&
               rival.Answer("command=selectquicktournament&tracklist=3") == "0" &&
               rival.Pushes("command=pushcreatematch").size() == 1 &&
               skier.Pushes("command=pushcreatematch").size() == 1;
    };
    ASSERT_TRUE(match());
    EXPECT_EQ("0", rival.Answer("command=ready&matchsettings=1"));
    EXPECT_EQ("0", skier.Answer("command=refusematch"));
    EXPECT_EQ("7;ERROR_NOMATCH", rival.Answer("command=sendmatch&matchdata=1&gameeventstream="))
        << "called off";

    ASSERT_TRUE(match());
    EXPECT_EQ("0", skier.Answer("command=surrendermatch&gameeventstream="));
    EXPECT_EQ("7;ERROR_NOMATCH", skier.Answer("command=sendmatch&matchdata=1&gameeventstream="));
    EXPECT_EQ("0", rival.Answer("command=sendmatch&matchdata=1&gameeventstream="));
    EXPECT_EQ("7;ERROR_NOMATCH", rival.Answer("command=surrendermatch&gameeventstream="));
}

// A credit is handed out, and a run taken, only where the player may race:
// a running tournament, a private tournament open to him, a match he races;
// a run takes some time. A refused run is neither stored nor ranked.
TEST(GameServerMatches, ACreditAndARunAreRefusedWhereThePlayerMayNotRace)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    RawPlayer skier(server.peer.GetPort(), "skier", "secret"), rival(server.peer.GetPort(), "rival", "other");
    ASSERT_FALSE(skier.session.empty());
    struct Case {
        const char* race;
        const char* answer;
    };
    const Case refused[] = {
        {"tournamentid=11", "11;ERROR_SEASONOVER"},
        {"tournamentid=12345", "14;ERROR_NOTOURNAMENT"},
        {"privatetournamentid=22", "14;ERROR_NOTOURNAMENT"},
        {"privatetournamentid=9", "14;ERROR_NOTOURNAMENT"},
        {"tournamentid=2000001", "7;ERROR_NOMATCH"},
        {"tournamentid=1000001", "7;ERROR_NOMATCH"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(c.answer, skier.Answer(std::string("command=newgame&") + c.race)) << c.race;
    for (const char* race : {"tournamentid=9", "privatetournamentid=21", "track=1&weather=3"})
        EXPECT_GT(skier.Credit(race), 0) << race;
    EXPECT_GT(rival.Credit("privatetournamentid=22"), 0) << "his own tournament";

    const std::string run = "&data=QUJD&fps_sum=1&fps_sum2=1&fps_count=1&phys_sum=1&phys_sum2=1&phys_count=1";
    const int credit = skier.Credit("track=1&weather=3");
    ASSERT_GT(credit, 0);
    for (const char* time : {"-5000", "0", "-99999", ""})
        EXPECT_EQ("7;ERROR_WRONGARGUMENTS",
                  skier.Answer("command=sendgame&credit=" + std::to_string(credit) + "&time=" + time + run))
            << time;
    EXPECT_EQ("0;()", skier.Answer("command=getranking&track=1&weather=3&maxquantity=10")) << "nothing stored";
    // A qualifying listed as a tournament is raced as its track and weather.
    const int qualifying = skier.Credit("tournamentid=900000103");
    ASSERT_GT(qualifying, 0);
    EXPECT_EQ("0;;1", skier.Answer("command=sendgame&credit=" + std::to_string(qualifying) + "&time=31000" + run));
    EXPECT_EQ("0;((1,skier,31000,100,gold))", skier.Answer("command=getranking&track=1&weather=3&maxquantity=10"));
}

// A run takes no longer than the time since its credit was handed out (the
// server's own scale, not the tests' usual any time): one sent at once is
// refused and stores nothing, the same run once its time has passed is taken.
TEST(GameServerMatches, ARunTakesNoLongerThanTheTimeSinceItsCredit)
{
    Server server({"--race-time-scale", "1"});
    ASSERT_TRUE(server.started) << server.peer.GetError();
    RawPlayer skier(server.peer.GetPort(), "skier", "secret");
    const std::string run = "&data=QUJD&fps_sum=1&fps_sum2=1&fps_count=1&phys_sum=1&phys_sum2=1&phys_count=1";
    const int credit = skier.Credit("track=1&weather=3");
    ASSERT_GT(credit, 0);
    const std::string send = "command=sendgame&credit=" + std::to_string(credit) + "&time=";
    for (const char* time : {"31000", "36000000", "2147483647"})
        EXPECT_EQ("7;ERROR_WRONGARGUMENTS", skier.Answer(send + time + run)) << time;
    EXPECT_EQ("0;()", skier.Answer("command=getranking&track=1&weather=3&maxquantity=10")) << "nothing stored";
    server.MoveClock(32);
    EXPECT_EQ("0;;1", skier.Answer(send + "31000" + run));
    EXPECT_EQ("7;ERROR_INVALIDCREDIT", skier.Answer(send + "31500" + run)) << "the credit was used";
    EXPECT_EQ("0;((1,skier,31000,100,gold))", skier.Answer("command=getranking&track=1&weather=3&maxquantity=10"));
}

// Two players matched in the quick tournament: the one who refuses the match
// after the other's run is in calls it off and races it no more, not with a
// credit he took before refusing either.
TEST(GameServerMatches, APlayerWhoRefusedTheMatchSendsNoRunOfIt)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    const int port = server.peer.GetPort();
    RawPlayer skier(port, "skier", "secret"), rival(port, "rival", "other");
    ASSERT_EQ("0", skier.Answer("command=selectquicktournament&tracklist=3"));
    ASSERT_EQ("0", rival.Answer("command=selectquicktournament&tracklist=3"));
    ASSERT_EQ(1u, rival.Pushes("command=pushcreatematch").size());
    ASSERT_EQ(1u, skier.Pushes("command=pushcreatematch").size());
    const std::string run = "&data=QUJD&fps_sum=1&fps_sum2=1&fps_count=1&phys_sum=1&phys_sum2=1&phys_count=1";
    const int rivalCredit = rival.Credit("tournamentid=2000001");
    const int skierCredit = skier.Credit("tournamentid=2000001");
    ASSERT_GT(rivalCredit, 0);
    ASSERT_GT(skierCredit, 0);
    // The game asks for its next credit with the run it sends.
    const std::vector<std::string> sent = rival.Batch(
        {"command=sendgame&credit=" + std::to_string(rivalCredit) + "&time=30000" + run,
         "command=newgame&tournamentid=2000001"});
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("sendgame;0;;1", sent[1]);
    EXPECT_EQ("newgame;0;", sent[2].substr(0, 10));
    ASSERT_EQ("0", skier.Answer("command=refusematch"));

    EXPECT_EQ("7;ERROR_NOMATCH", skier.Answer("command=newgame&tournamentid=2000001"));
    EXPECT_EQ("7;ERROR_NOMATCH",
              skier.Answer("command=sendgame&credit=" + std::to_string(skierCredit) + "&time=1" + run));
    EXPECT_EQ("0;((1,rival,30000,100,gold))", rival.Answer("command=getranking&tournamentid=2000001&maxquantity=10"));
    EXPECT_EQ("7;ERROR_NOMATCH", rival.Answer("command=newgame&tournamentid=2000001")) << "called off";
}

// Players waiting in different Cups are never matched with each other.
TEST(GameServerMatches, PlayersWaitingInDifferentCupsAreNotMatched)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    const int port = server.peer.GetPort();
    RawPlayer skier(port, "skier", "secret"), rival(port, "rival", "other"), cy(port, "cyan", "third");
    ASSERT_EQ("0", skier.Answer("command=selectquicktournament&tracklist=3"));
    ASSERT_EQ("0", rival.Answer("command=selectquicktournament&tracklist=4"));
    EXPECT_EQ(std::vector<std::string>{}, rival.Pushes("command=pushcreatematch")) << "the skier waits in Cup 9";
    EXPECT_EQ(std::vector<std::string>{}, skier.Pushes("command=pushcreatematch")) << "the rival waits in Cup 10";
    // The second Cup matches its own players.
    ASSERT_EQ("0", cy.Answer("command=selectquicktournament&tracklist=4"));
    EXPECT_EQ(std::vector<std::string>{"command=pushcreatematch&matchid=2000001&trackid=4&weatherid=2&opponent=rival"},
              cy.Pushes("command=pushcreatematch"));
}

// Of the players waiting in a Cup, the one waiting longest is matched first.
TEST(GameServerMatches, ThePlayerWaitingLongestIsMatchedFirst)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    const int port = server.peer.GetPort();
    RawPlayer skier(port, "skier", "secret"), rival(port, "rival", "other"), cy(port, "cyan", "third");
    const std::string select = "command=selectquicktournament&tracklist=3";
    // The rival chose first; "cyan" would come first by name.
    ASSERT_EQ("0", rival.Answer(select));
    server.MoveClock(1);
    ASSERT_EQ("0", cy.Answer(select));
    server.MoveClock(2);
    ASSERT_EQ("0", skier.Answer(select));
    EXPECT_EQ(std::vector<std::string>{"command=pushcreatematch&matchid=2000001&trackid=3&weatherid=1&opponent=rival"},
              skier.Pushes("command=pushcreatematch"));
    EXPECT_EQ(std::vector<std::string>{}, cy.Pushes("command=pushcreatematch")) << "still waiting, alone now";
}

// A player leaves the match he races by choosing the quick tournament again
// or by logging out: no credit of it, no word of it is his any more.
TEST(GameServerMatches, ChoosingTheQuickTournamentAgainOrLoggingOutLeavesTheMatch)
{
    for (const char* leave : {"command=selectquicktournament&tracklist=3", "command=logout"}) {
        Server server;
        ASSERT_TRUE(server.started) << server.peer.GetError();
        const int port = server.peer.GetPort();
        RawPlayer skier(port, "skier", "secret"), rival(port, "rival", "other");
        ASSERT_EQ("0", skier.Answer("command=selectquicktournament&tracklist=3"));
        ASSERT_EQ("0", rival.Answer("command=selectquicktournament&tracklist=3"));
        ASSERT_EQ(1u, rival.Pushes("command=pushcreatematch").size());
        ASSERT_EQ(1u, skier.Pushes("command=pushcreatematch").size());
        ASSERT_EQ("0", skier.Answer(leave));
        skier.NewSession();
        EXPECT_EQ("7;ERROR_NOMATCH", skier.Answer("command=ready&matchsettings=1")) << leave;
        EXPECT_EQ("7;ERROR_NOMATCH", skier.Answer("command=newgame&tournamentid=2000001")) << leave;
        EXPECT_EQ("0", rival.Answer("command=ready&matchsettings=1")) << "the rival still races it";
    }
}

// A message reaches its receiver with his next batch, naming its sender.
TEST(GameServerMatches, AMessageReachesItsReceiverOnHisNextBatch)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    RawPlayer skier(server.peer.GetPort(), "skier", "secret"), rival(server.peer.GetPort(), "rival", "other");
    // "&" in the message, escaped in the line and in the push.
    ASSERT_EQ("0", skier.Answer("command=sendmessage&receiver=rival&message=see you\\38 good luck"));
    EXPECT_EQ(std::vector<std::string>{}, skier.Pushes("command=pushmessage"));
    EXPECT_EQ(std::vector<std::string>{"command=pushmessage&nick=skier&message=see you\\38 good luck&type=0"},
              rival.Pushes("command=pushmessage"));
    EXPECT_EQ(std::vector<std::string>{}, rival.Pushes("command=pushmessage")) << "handed once";
}

// Logging out ends the session: its next batch gets a new session id and
// nothing runs on the old one.
TEST(GameServerMatches, LoggingOutEndsTheSession)
{
    Server server;
    ASSERT_TRUE(server.started) << server.peer.GetError();
    RawPlayer skier(server.peer.GetPort(), "skier", "secret");
    ASSERT_GT(skier.Credit("track=1&weather=3"), 0);
    ASSERT_EQ("0", skier.Answer("command=logout"));
    const std::vector<std::string> lines = skier.Batch({"command=newgame&track=1&weather=3"});
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("2", Columns(lines[0]).at(1)) << lines[0];
    EXPECT_EQ("", lines[1]);
    skier.NewSession();
    EXPECT_GT(skier.Credit("track=1&weather=3"), 0);
}

} // namespace GameServerMatchesTestLocal
