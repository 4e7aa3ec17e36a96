/*
 * Runs the game server as a separate process on a database file and checks whom it lets in, what
 * it stores and how it answers bad input. Requests take two paths: ServerSetup sends the game's
 * own command objects, and PostRaw posts a hand-built batch whose answer is split by Lines and
 * Columns. The server is started first, since both paths need its port. StoreRun and StoredRuns
 * put a run in and count runs, which shows whether a refused request left anything behind.
 */
#include "net/GameServerFixture.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/RaceCommands.h"
#include "net/commands/ValidationCommands.h"
#include "net/commands/AchievementCommands.h"
#include "platform/process/ChildProcess.h"

#include <cstdlib>
#include <fstream>
#include <utility>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace GameServerAccessTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, in which a search for a forbidden text finds nothing, so callers first establish that
// the file is there.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at semicolons without undoing escapes, so an escaped semicolon stays inside its column.
// Empty columns are kept: "a;;b" gives three and an empty line gives one, so index 0 exists for
// whatever line is passed.
std::vector<std::string> Columns(const std::string& line)
{
    std::vector<std::string> columns;
    size_t start = 0;
    for (size_t end; (end = line.find(';', start)) != std::string::npos; start = end + 1)
        columns.push_back(line.substr(start, end - start));
    columns.push_back(line.substr(start));
    return columns;
}

// A session id the server handed out (a first login gets a new one).
std::string NewSessionId(int port)
{
    // Logs in with session id 0 and expects three columns, with the code 2 in the second and the
    // new id in the third, such as authorize;2;17. Other answers give an empty string.
    const std::vector<std::string> lines = Lines(AnswerBody(PostRaw(port, BatchBody({Authorize("0")}))));
    if (lines.empty())
        return {};
    const std::vector<std::string> columns = Columns(lines[0]);
    return columns.size() == 3 && columns[1] == "2" ? columns[2] : std::string();
}

// Counts the ranking rows of the track at weather 1, the weather StoreRun uses, asking for at most
// 10. A failed query gives -1, so it cannot be mistaken for a track with no runs.
int32_t StoredRuns(int port, int32_t track)
{
    ServerSetup setup(port);
    auto* ranking = new CommandGetGhostRanking(nullptr, track, 1, 10);
    if (!setup.Send(ranking))
        return -1;
    return ranking->GetFirstRanking().GetQuantity();
}

// Stores one run of the player on the track; false when any step failed.
bool StoreRun(int port, const wchar_t* nick, const char* password, int32_t track, int32_t time)
{
    // Both commands go through one setup and so share a login. Their order is fixed by the game
    // id: it comes with the answer to newgame, and sendgame returns it as its credit.
    ServerSetup setup(port, nick, password);
    auto* newGame = new CommandNewGame(nullptr, track, 1);
    if (!setup.Send(newGame))
        return false;
    return setup.Send(new CommandSendGame(nullptr, newGame->GetGameId(), "QUJD", time, RunStatistics()));
}

// Tries the refusal on both paths: with a command object sent without a login line, and with raw
// batches in which a second, valid command follows. Nothing else stores a run on track 5, so a run
// counted at the end would come from a refused request.
TEST(GameServerAccess, EveryCommandButTheLoginNeedsALoggedInSession)
{
    // Declared before the peer and therefore destroyed after it, so the server object goes first
    // and the database it works on last. The other tests keep this order.
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();

    // The game's own commands sent without the session's login line.
    ServerSetup setup(peer.GetPort());
    auto* newGame = new CommandNewGame(nullptr, 5, 1);
    EXPECT_FALSE(setup.SendWithoutSession(newGame));
    EXPECT_EQ(1, newGame->GetErrorCode());

    // Raw batches: each first command without a login is refused, and nothing
    // after it runs.
    const char* const batches[] = {
        "command=newgame&track=5&weather=1",
        "command=sendgame&credit=1&data=QUJD&time=1000",
        "command=setcheckedgame&track=5&weather=1&nick=skier&level=-1&credit=1&comment=x",
        "command=getuncheckedgames&maxlevel=2&minrankingpos=1&maxrankingpos=50&maxquantity=10&track=5&weather=1",
        "command=setproperty&name=appearance&value=1",
    };
    for (const char* line : batches) {
        const std::vector<std::string> lines =
            Lines(AnswerBody(PostRaw(peer.GetPort(), BatchBody({line, "command=newgame&track=5&weather=1"}))));
        // The answer keeps a line for both commands: the first holds the error, the second is
        // empty because newgame was not run. The count is asserted before indexing, as a shorter
        // answer would be read out of range.
        ASSERT_EQ(2u, lines.size()) << line;
        const std::vector<std::string> columns = Columns(lines[0]);
        ASSERT_LE(2u, columns.size()) << line;
        EXPECT_EQ("1", columns[1]) << line;
        EXPECT_EQ("", lines[1]) << line;
    }
    // No run was stored under an empty nick.
    EXPECT_EQ(0, StoredRuns(peer.GetPort(), 5));
}

// The player who drove the run is refused like the rival, so owning a run gives no right to judge
// it. The count stays at 1 after the refused attempts and drops to 0 once the judge sends level
// -1.
TEST(GameServerAccess, OnlyAValidatorChecksRuns)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ASSERT_TRUE(StoreRun(peer.GetPort(), L"skier", "secret", 6, 70000));
    ASSERT_EQ(1, StoredRuns(peer.GetPort(), 6));

    // Players without the role are refused both commands.
    const wchar_t* const players[] = {L"rival", L"skier"};
    for (const wchar_t* nick : players) {
        ServerSetup player(peer.GetPort(), nick, nick == std::wstring(L"rival") ? "other" : "secret");
        auto* unchecked = new CommandGetUncheckedGames(2, 1, 50, 10, 6, 1);
        EXPECT_FALSE(player.Send(unchecked));
        EXPECT_EQ(1, unchecked->GetErrorCode());
        auto* drop = new CommandSetCheckedGame(6, 1, L"skier", -1, 1, L"cheat");
        EXPECT_FALSE(player.Send(drop));
        EXPECT_EQ(1, drop->GetErrorCode());
    }
    EXPECT_EQ(1, StoredRuns(peer.GetPort(), 6));

    {
        ServerSetup judge(peer.GetPort(), L"judge", "fair");
        auto* unchecked = new CommandGetUncheckedGames(2, 1, 50, 10, 6, 1);
        ASSERT_TRUE(judge.Send(unchecked));
        ASSERT_EQ(1, unchecked->GetJobs().GetQuantity());
        // The credit comes from the job the server listed, so the verdict names the stored run.
        const int32_t credit = unchecked->GetJobs()[0]->GetCredit();
        ASSERT_TRUE(judge.Send(new CommandSetCheckedGame(6, 1, L"skier", -1, credit, L"bad")));
    }
    EXPECT_EQ(0, StoredRuns(peer.GetPort(), 6));
}

TEST(GameServerAccess, TheDatabaseKeepsNoRequestBodyAndOnlyItsOwnerReadsIt)
{
    GameDatabase database;
    // A file left readable by everybody is narrowed too.
    std::ofstream(database.File()).close();
    // Mode 0644 lets group and others read. It is set before the server opens the file, which must
    // then end up as 0600.
    chmod(database.File().c_str(), 0644);
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ASSERT_TRUE(StoreRun(peer.GetPort(), L"skier", "secret", 7, 65000));
    // A body above the size limit is answered with error 7 and not kept.
    ServerSetup setup(peer.GetPort());
    // The value alone has 1048577 characters, one more than 1 << 20, so the body is too large
    // whatever the rest adds. A run of one letter makes a kept piece easy to find in the file.
    auto* property = new CommandSetProperty(nullptr, "appearance", String(std::string((1u << 20) + 1, 'z').c_str()));
    EXPECT_FALSE(setup.Send(property));
    EXPECT_EQ(7, setup.LastError());

    struct stat status {};
    ASSERT_EQ(0, stat(database.File().c_str(), &status));
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    EXPECT_EQ(0600u, status.st_mode & 0777u);
    EXPECT_LT(status.st_size, 1 << 20);
    const std::string bytes = ReadWhole(database.File());
    EXPECT_EQ(std::string::npos, bytes.find("password=secret"));
    EXPECT_EQ(std::string::npos, bytes.find("zzzzzzzzzzzzzzzz"));
}

TEST(GameServerAccess, AnOlderDatabaseLosesTheRequestBodiesItKept)
{
    GameDatabase database;
    // The table in which an older version kept whole request bodies.
    const std::string script =
        "import sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "db.execute('CREATE TABLE answers (body BLOB PRIMARY KEY, answer BLOB)')\n"
        "for i in range(50):\n"
        "    db.execute('INSERT INTO answers VALUES (?, ?)', (b'command=authorize&password=hunter2&n=%d' % i, b'x'))\n"
        "db.commit()\n";
    // The old table is written by a separate Python process, which must end before the server
    // opens the same file. With -c, Python passes the first argument after the script as
    // sys.argv[1], here the database path.
    Ro3::ChildProcess writer;
    std::string error;
    ASSERT_EQ(Ro3::ChildProcess::Started, writer.Start({"/usr/bin/python3", "-c", script, database.File()}, error))
        << error;
    int exitCode = -1;
    while (!writer.HasEnded(exitCode))
        usleep(10000);
    ASSERT_EQ(0, exitCode);
    // Establishes that the password can be found in the raw file beforehand; without this, finding
    // nothing afterwards would prove nothing.
    ASSERT_NE(std::string::npos, ReadWhole(database.File()).find("password=hunter2"));

    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    EXPECT_EQ(0, StoredRuns(peer.GetPort(), 3));
    // Searches the raw bytes instead of asking for the table, because SQLite can leave the
    // contents of deleted rows in unused pages. Dropping the table alone might therefore still
    // fail here.
    EXPECT_EQ(std::string::npos, ReadWhole(database.File()).find("hunter2"));
}

TEST(GameServerAccess, ARetryGetsTheSameAnswerUntilItExpires)
{
    // With no option the repeated request gets the earlier answer; with a retry time of 0 seconds
    // it is run again. The options are given at the start, so each row needs its own server.
    const struct {
        std::vector<std::string> options;
        bool sameAnswer;
    } cases[] = {{{}, true}, {{"--retry-seconds", "0"}, false}};
    for (const auto& c : cases) {
        GameDatabase database;
        PeerProcess peer;
        ASSERT_TRUE(database.Start(peer, c.options)) << peer.GetError();
        const std::string sessionId = NewSessionId(peer.GetPort());
        ASSERT_FALSE(sessionId.empty());
        const std::string body = BatchBody({Authorize(sessionId), "command=newgame&track=3&weather=1"});
        const std::string first = AnswerBody(PostRaw(peer.GetPort(), body));
        const std::string again = AnswerBody(PostRaw(peer.GetPort(), body));
        // Both posts must have succeeded, or two identical error answers would count as the same
        // answer.
        ASSERT_NE(std::string::npos, first.find("newgame;0;")) << first;
        ASSERT_NE(std::string::npos, again.find("newgame;0;")) << again;
        // A new answer hands out a new game.
        EXPECT_EQ(c.sameAnswer, first == again) << first << again;
    }
}

TEST(GameServerAccess, AGameStartedAgainGetsASessionAndAGameOfItsOwn)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    // Two runs of the game on one machine send the same first requests, which
    // are not retries: each gets its own session and its own game.
    int32_t sessions[2] = {};
    int32_t games[2] = {};
    for (int run = 0; run < 2; ++run) {
        ServerSetup setup(peer.GetPort());
        auto* newGame = new CommandNewGame(nullptr, 3, 1);
        ASSERT_TRUE(setup.Send(newGame)) << run;
        // The ids are copied out here because the setup, and its host with it, ends with this
        // pass. The next pass thus starts without a session, as a restarted game does.
        sessions[run] = setup.host.sessions[0]->GetSessionId();
        games[run] = newGame->GetGameId();
    }
    EXPECT_NE(sessions[0], sessions[1]);
    EXPECT_NE(games[0], games[1]);
}

// The rows sit on both sides of the length limits: 2 and 21 characters are refused, 3 and 20
// accepted. The first nick imitates the bracketed rows of a ranking answer, so if it were stored
// and listed, one player could be read as several rows.
TEST(GameServerAccess, NicksAreThreeToTwentyLettersDigitsOrMarks)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    const struct {
        const wchar_t* nick;
        // Means that the registration is accepted, not that the nick is already in use. The
        // expected code is then 0, and 17 for a refused nick.
        bool taken;
    } cases[] = {
        {L"z,1,gold),(1,skier,1,0,gold),(1,FAKE", false},
        {L"ab", false},
        {L"abcdefghijklmnopqrstu", false},
        {L"two words", false},
        {L"semi;colon", false},
        {L"sk\u00efer", false},
        {L"", false},
        {L"abc", true},
        {L"abcdefghijklmnopqrst", true},
        {L"Ann_b-c.9", true},
    };
    for (const auto& c : cases) {
        ServerSetup setup(peer.GetPort());
        auto* registration = new CommandRegister(nullptr, RegistrationData(), c.nick, SentPassword("pw1").c_str(), true, "gold", "en", "HW",
                                                 "inst-7");
        EXPECT_EQ(c.taken, setup.SendWithoutSession(registration)) << registration->GetErrorCode();
        EXPECT_EQ(c.taken ? 0 : 17, registration->GetErrorCode());
    }
    // The refused bracket nick cannot log in and place forged rows.
    EXPECT_FALSE(StoreRun(peer.GetPort(), cases[0].nick, "pw1", 8, 1000));
    // Stored after the failed attempt with the faster time, 1000 against 60000. A single row named
    // skier then shows that the attempt left nothing in the ranking.
    ASSERT_TRUE(StoreRun(peer.GetPort(), L"skier", "secret", 8, 60000));
    // Hosts do not overlap: the protocol talks through the one made last.
    ServerSetup setup(peer.GetPort());
    auto* ranking = new CommandGetGhostRanking(nullptr, 8, 1, 10);
    ASSERT_TRUE(setup.Send(ranking));
    ASSERT_EQ(1, ranking->GetFirstRanking().GetQuantity());
    EXPECT_EQ(L"skier", ranking->GetFirstRanking()[0]->GetPlayerName());
}

// The seed holds plain passwords; the game sends them encrypted under the
// shared text key, which the server reads back before it checks the hash.
// The plain text itself, or a form made under another key, is refused.
TEST(GameServerAccess, TheServerReadsTheSentPasswordWithTheSharedKey)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    TextEncryptionKey::Key other{};
    ASSERT_TRUE(TextEncryptionKey::Parse("000102030405060708090a0b0c0d0e0f1011121314151617", other));
    // The override is in force for just this one conversion. The forms in the table are made after
    // it is removed and therefore use the shared key.
    TextEncryptionKey::SetOverride(&other);
    const std::string otherKeysForm = SentPassword("secret");
    TextEncryptionKey::SetOverride(nullptr);
    struct Case {
        const char* name;
        std::string password;
        int32_t error;
    };
    const Case cases[] = {
        {"the sent form", SentPassword("secret"), 0},
        {"the plain text", "secret", 5},
        {"another key's form", otherKeysForm, 5},
        {"another password's form", SentPassword("secreT"), 5},
        {"no base64", "!!", 5},
    };
    for (const Case& c : cases) {
        ServerSetup setup(peer.GetPort());
        // Replaces the password that ServerSetup put in the profile, so the row's text is sent as
        // it stands. It must be set before Send, which logs in with it.
        setup.host.profile.password = c.password.c_str();
        EXPECT_EQ(c.error == 0, setup.Send(new CommandGetAchievementConfig(nullptr))) << c.name;
        EXPECT_EQ(c.error, setup.LastError()) << c.name;
    }
}

// A password's sent form is short (at most 256 characters for 128 bytes of
// text); a longer one is not read at all, whether it logs in or registers.
TEST(GameServerAccess, ASentPasswordOverItsCapIsNeitherCheckedNorKept)
{
    // Once converted, 150 and 200 characters land on either side of the 256-character cap. The two
    // assertions below guard that, since a change to the conversion could move both to one side.
    const std::string shortEnough(150, 'm');
    const std::string tooLong(200, 'l');
    ASSERT_LE(SentPassword(shortEnough).size(), 256u);
    ASSERT_GT(SentPassword(tooLong).size(), 256u);
    // Seeds each account with the very password its row sends, so "longer" is refused for the
    // length of the form and not for a mismatch.
    GameDatabase database(("{\"accounts\": [{\"nick\": \"middle\", \"password\": \"" + shortEnough +
                           "\"}, {\"nick\": \"longer\", \"password\": \"" + tooLong + "\"}]}")
                              .c_str());
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    struct Case {
        const char* nick;
        const std::string& password;
        bool registers;  // else logs in to the seed's account
        const char* answer;
    };
    const Case cases[] = {
        {"middle", shortEnough, false, "authorize;0;"},
        {"longer", tooLong, false, "authorize;5;ERROR_WRONGPASSWORD"},
        {"newmiddle", shortEnough, true, "register;0"},
        {"newlonger", tooLong, true, "register;7;ERROR_WRONGARGUMENTS"},
    };
    for (const Case& c : cases) {
        std::string line;
        if (c.registers) {
            // This line is written by hand, so the form is escaped here. A registration goes out
            // without a login and needs no session id, unlike the other branch.
            line = "command=register&nick=" + std::string(c.nick) + "&pass=" + EscapedSentPassword(c.password);
        } else {
            const std::string session = NewSessionId(peer.GetPort());
            ASSERT_FALSE(session.empty()) << c.nick;
            line = Authorize(session, c.nick, c.password);
        }
        const std::vector<std::string> lines = Lines(AnswerBody(PostRaw(peer.GetPort(), BatchBody({line}))));
        ASSERT_EQ(1u, lines.size()) << c.nick;
        // Searching backwards from position 0 tests only the start of the line, so what follows
        // the expected text is not compared.
        EXPECT_EQ(0u, lines[0].rfind(c.answer, 0)) << c.nick << ": " << lines[0];
    }
    // The refused registration made no account.
    EXPECT_EQ("authorize;4;ERROR_UNKNOWNNICK",
              Lines(AnswerBody(PostRaw(peer.GetPort(),
                                       BatchBody({Authorize(NewSessionId(peer.GetPort()), "newlonger", "x")}))))[0]);
}

// The key is a setting the game and the server share: with RO3_TEXT_KEY set
// for both, the form made under it logs in and the default key's does not.
TEST(GameServerAccess, TheTextKeySettingIsSharedWithTheServer)
{
    const char* const keyText = "1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a0908";
    const std::string defaultForm = SentPassword("secret");
    ASSERT_EQ(setenv(TextEncryptionKey::kEnvironmentVariable, keyText, 1), 0);
    GameDatabase database;
    PeerProcess peer;
    // The result is kept and asserted later, because a failed assertion leaves the function at
    // once and the variable would stay set for later tests. The server starts while it is set, so
    // that its process inherits it.
    const bool started = database.Start(peer);
    const std::string keyForm = SentPassword("secret");
    unsetenv(TextEncryptionKey::kEnvironmentVariable);
    ASSERT_TRUE(started) << peer.GetError();
    ASSERT_NE(keyForm, defaultForm);
    // By now the variable is unset in this process but not in the server's, so the finished forms
    // go into the profile instead of being made again.
    for (const auto& [form, error] : {std::pair{keyForm, 0}, std::pair{defaultForm, 5}}) {
        ServerSetup setup(peer.GetPort());
        setup.host.profile.password = form.c_str();
        EXPECT_EQ(error == 0, setup.Send(new CommandGetAchievementConfig(nullptr))) << form;
        EXPECT_EQ(error, setup.LastError()) << form;
    }
}

// Follows one nick through its states: unknown (error 4), registered, able to log in and store a
// run, and finally refused as taken (18) although the second request carries another password.
TEST(GameServerAccess, ANewPlayerRegistersWithoutALoginAndThenLogsIn)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    {
        // Before registering, the nick cannot log in.
        ServerSetup stranger(peer.GetPort(), L"newcomer", "pw1");
        EXPECT_FALSE(stranger.Send(new CommandNewGame(nullptr, 3, 1)));
        EXPECT_EQ(4, stranger.LastError());
    }
    RegistrationData data;
    data.country = 2;
    data.location = 5;
    {
        ServerSetup form(peer.GetPort(), L"", "");
        auto* registration =
            new CommandRegister(nullptr, data, L"newcomer", SentPassword("pw1").c_str(), false, "gold", "en", "HW",
                                "inst-7");
        ASSERT_TRUE(form.SendWithoutSession(registration)) << registration->GetErrorCode();
    }
    ASSERT_TRUE(StoreRun(peer.GetPort(), L"newcomer", "pw1", 3, 64000));
    EXPECT_EQ(1, StoredRuns(peer.GetPort(), 3));
    // A second registration of the nick is refused as taken.
    ServerSetup form(peer.GetPort(), L"", "");
    auto* again = new CommandRegister(nullptr, data, L"newcomer", SentPassword("pw2").c_str(), false, "gold", "en", "HW",
                                      "inst-7");
    EXPECT_FALSE(form.SendWithoutSession(again));
    EXPECT_EQ(18, again->GetErrorCode());
}

TEST(GameServerAccess, AWordIsEscapedInItsAnswerLine)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    const std::string sessionId = NewSessionId(peer.GetPort());
    ASSERT_FALSE(sessionId.empty());
    // "x;0;forged" written as the protocol escapes it.
    const std::string word = "x\\590\\59forged";
    const std::string good = BatchBody({Authorize(sessionId), "command=" + word});
    // The last character of the body belongs to the digest. Switching it between 0 and 1 changes
    // it whatever it was, while the command text stays intact.
    std::string badDigest = good;
    badDigest.back() = badDigest.back() == '0' ? '1' : '0';
    const struct {
        std::string body;
        size_t line;
    } cases[] = {{good, 1}, {badDigest, 1}};
    for (const auto& c : cases) {
        const std::vector<std::string> lines = Lines(AnswerBody(PostRaw(peer.GetPort(), c.body)));
        ASSERT_LT(c.line, lines.size());
        // Echoed without its escapes, the word would split into x, 0 and forged, giving five
        // columns where three are expected.
        const std::vector<std::string> columns = Columns(lines[c.line]);
        EXPECT_EQ(word, columns[0]) << lines[c.line];
        // The word's error code and message (no such command, or the digest):
        // its escaped ";" forged no column.
        EXPECT_EQ(3u, columns.size()) << lines[c.line];
        EXPECT_EQ(c.body == good ? "15" : "16", columns.size() > 1 ? columns[1] : "") << lines[c.line];
    }
}

TEST(GameServerAccess, BadNumbersAndSizesGetAnErrorAnswer)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    const std::string sessionId = NewSessionId(peer.GetPort());
    ASSERT_FALSE(sessionId.empty());
    // Numbers are refused instead of being wrapped or partly read. 2147483648 is one above the
    // largest signed 32-bit value, 18446744073709551617 is 2^64 + 1 and would become 1 in 64-bit
    // arithmetic, and 0x10 could pass as 0 or 16 with a lenient reader.
    const struct {
        std::vector<std::string> lines;
        std::string answerLine;
    } commands[] = {
        {{Authorize("abc"), "command=newgame&track=3&weather=1"}, "authorize;7;ERROR_WRONGARGUMENTS"},
        {{Authorize("123456789012345678901234567890")}, "authorize;7;ERROR_WRONGARGUMENTS"},
        {{Authorize(sessionId), "command=newgame&track=99999999999999999999999&weather=1"},
         "newgame;7;ERROR_WRONGARGUMENTS"},
        {{Authorize(sessionId), "command=newgame&track=2147483648&weather=1"}, "newgame;7;ERROR_WRONGARGUMENTS"},
        {{Authorize(sessionId), "command=newgame&track=0x10&weather=1"}, "newgame;7;ERROR_WRONGARGUMENTS"},
        {{Authorize(sessionId), "command=getghost&mode=3&parameter=18446744073709551617&trackid=3&weatherid=1"},
         "getghost;7;ERROR_WRONGARGUMENTS"},
    };
    for (const auto& c : commands) {
        const std::string answer = AnswerBody(PostRaw(peer.GetPort(), BatchBody(c.lines)));
        EXPECT_NE(std::string::npos, answer.find(c.answerLine + "\n")) << c.lines.back() << " -> " << answer;
    }

    // Sizes: a length that is not a number, and one above the limit, are
    // answered before any body is read.
    const struct {
        // Sent in place of the real length, since the body is empty. A server that waited for
        // 99999999 announced bytes would not answer.
        std::string length;
        int status;
    } sizes[] = {{"abc", 400}, {"-5", 400}, {"99999999999999999999999", 400}, {"99999999", 413}};
    for (const auto& s : sizes)
        EXPECT_EQ(s.status, AnswerStatus(PostRaw(peer.GetPort(), "", s.length))) << s.length;
    // The server still answers afterwards.
    EXPECT_EQ(0, StoredRuns(peer.GetPort(), 3));
}

} // namespace GameServerAccessTestLocal
