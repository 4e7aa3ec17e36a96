// Two headless game processes play one cash match against the local game
// server and a third validates both runs: the balances move only after the
// validation, and by the stake.
#include "app/startup/DeveloperSwitch.h"
#include "game/GameWaitSign.h"
#include "support/GameProgramRun.h"
#include "support/PictureFile.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace CashMatchProgramTestLocal {


std::string CashReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CashRun {
    int exitCode = -2;
    std::string log;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
};

// One player's game: its own home (a profile of that nickname) and working folder.
class CashPlayerGame {
public:
    // playerAttributes: more attributes of the profile's "player" element.
    CashPlayerGame(const std::string& content, const std::string& nick, const std::string& playerAttributes = "")
        : mContent(content)
    {
        const std::string folder = mHome.Path() + "config/ro3/ski/demo/";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "ProfileConfig.xml")
            << "<profiles active='P1'><profile id='P1'><player nickname='" << nick << "' password='pw' "
            << playerAttributes << "/></profile></profiles>";
        std::filesystem::copy_file(content + "SystemConfig.xml", mWork.Path() + "SystemConfig.xml");
    }

    CashRun Run(int port, const std::string& initialMode, const std::string& script,
                const std::vector<std::string>& extra = {})
    {
        std::ofstream(mWork.Path() + "input.txt") << script;
        std::vector<std::string> arguments = {
            "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(),
            "-game", "Ski", "-edition", "demo", "-language", "en", "-omrapath", "omra",
            "-installation", "00112233445566778899aabbccddeeff",
            "-lookseed", Ro3Test::kLookSeed, "-skiplauncher", "-res", mContent,
            "-inputscript", mWork.Path() + "input.txt", "-developer", "1", "-timescale", Ro3Test::kRaceTimeScale,
            "-gameserver", "127.0.0.1:" + std::to_string(port), "-initialmode", initialMode,
            "-logcategory", "network"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const std::map<std::string, std::string> settings = {
            {"HOME", mHome.Path()},
            {"XDG_CONFIG_HOME", mHome.Path() + "config"},
            {"XDG_RUNTIME_DIR", mWork.Path()},
            {"RO3_SETTINGS_FILE", mWork.Path() + "registry.xml"},
            {"SDL_VIDEODRIVER", "offscreen"},
            {"ALSOFT_DRIVERS", "null"}};
        CashRun run;
        run.exitCode =
            Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("game_program"), arguments, mWork.Path(), settings);
        run.log = Ro3Test::ReadStartChildLog(mWork.Path() + "game.log");
        Ro3Test::ExpectNoScreenFindings(run.log);
        return run;
    }

    // The log the running game writes.
    std::string LogFile() const { return mWork.Path() + "game.log"; }

private:
    std::string mContent;
    TempFolder mHome;
    TempFolder mWork;
};

// "nick=balance" of every cash account, and the states of the matches, read
// from the server's database.
std::string CashDatabaseRows(const std::string& database, const std::string& folder)
{
    const std::string query =
        "import sqlite3,sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "rows = [n + '=' + str(b) for n, b in db.execute('SELECT nick, balance FROM cash_accounts ORDER BY nick')]\n"
        "rows += ['match:' + s for (s,) in db.execute('SELECT state FROM cash_matches ORDER BY id')]\n"
        "open(sys.argv[2], 'w').write(' '.join(rows))\n";
    std::ofstream(folder + "query.py") << query;
    Ro3Test::RunProgramInFolder("/usr/bin/python3", {folder + "query.py", database, folder + "rows.txt"}, folder, {});
    return CashReadText(folder + "rows.txt");
}

// Each run's entry as the server keeps it: what the settling went by.
std::string CashEntryRows(const std::string& database, const std::string& folder)
{
    const std::string query =
        "import sqlite3,sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "rows = ['%s finished=%s time=%s verdict=%s' % r for r in db.execute("
        "'SELECT nick, finished, time, verdict FROM cash_entries ORDER BY nick')]\n"
        "open(sys.argv[2], 'w').write('; '.join(rows))\n";
    std::ofstream(folder + "entries.py") << query;
    Ro3Test::RunProgramInFolder("/usr/bin/python3", {folder + "entries.py", database, folder + "entries.txt"},
                                folder, {});
    return CashReadText(folder + "entries.txt");
}

class CashMatchProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sContent = new TempFolder();
        const std::string source = std::string(RO3_SOURCE_DIR) + "/content";
        sGeneratorExit = Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("content_generator"),
                                                     {source, sContent->Path()}, sContent->Path(), {});
    }
    static void TearDownTestSuite()
    {
        delete sContent;
        sContent = nullptr;
    }
    static TempFolder* sContent;
    static int sGeneratorExit;
};

TempFolder* CashMatchProgram::sContent = nullptr;
int CashMatchProgram::sGeneratorExit = -2;

// The game server in the folder, its database "server.db", with the accounts
// of Ann, Bob and a validator; false when it did not start.
bool StartServerOfTwoPlayersAndAJudge(const std::string& folder, Ro3Test::PeerProcess& peer)
{
    std::ofstream(folder + "seed.json")
        << R"({"accounts": [{"nick": "ann", "password": "pw"}, {"nick": "bob", "password": "pw"},)"
        << R"( {"nick": "judge", "password": "pw", "roles": ["validator"]}]})";
    return peer.StartGameServer("", folder + "server.db", folder + "seed.json", {"--any-login"});
}

// A player's steps from the lobby through his run to the result: he asks
// for a race at the first stake (Bob once Ann's sign says she waits for an
// opponent), takes the offer once it shows, pushes off and drives down. Ann
// holds the push-off key the whole way down and so skis tucked, seconds
// faster.
std::string CashRaceSteps(bool tucked, const std::string& annWaits)
{
    return std::string("0 until StateCashStartMenu\n") + (tucked ? "" : Ro3Test::UntilSignStep(annWaits)) +
           "1 key Return\n"
           "0 until StateCashAcquireGame\n"
           "0 until StateCashAcquireGame/yesno\n"
           "0.3 key Return\n"
           "0 until StateCashStarting\n"
           "1 press Up\n"
           "0 until StateCashRacing\n" +
           (tucked ? "" : "0 release Up\n") +
           "0 drive on\n"
           "0 until StateCashFinished 300\n" +
           (tucked ? "0 release Up\n" : "") + "0 drive off\n";
}

TEST_F(CashMatchProgram, TwoPlayersRaceForAStakeThatMovesOnlyOnceBothRunsAreValidated)
{
    ASSERT_EQ(sGeneratorExit, 0);
    TempFolder server;
    Ro3Test::PeerProcess peer;
    const std::string database = server.Path() + "server.db";
    ASSERT_TRUE(StartServerOfTwoPlayersAndAJudge(server.Path(), peer)) << peer.GetError();

    // Each asks for a race at the first stake in the lobby, takes the offer
    // once it shows (both are offered the game once the second has asked),
    // pushes off, drives down and leaves the result. Bob asks once Ann's log
    // shows her waiting for an opponent: two games started together may reach
    // their lobbies a minute apart on a busy machine, longer than the first
    // waits for the offer. Ann holds the push-off key the whole way down and
    // so skis tucked, seconds faster: the same script twice is the same run
    // to the millisecond on a machine so slow that every frame steps the race
    // by its longest step, and a tie pays nobody.
    TempFolder signs;
    const std::string annWaits = signs.Path() + "ann-waits";
    const auto player = [&annWaits](bool tucked) {
        return CashRaceSteps(tucked, annWaits) + "1 key Return\n"
                                                 "0 until StateCashStartMenu\n"
                                                 "0.5 quit\n";
    };
    CashPlayerGame ann(sContent->Path(), "ann");
    CashPlayerGame bob(sContent->Path(), "bob");
    auto annRun = std::async(std::launch::async, [&] { return ann.Run(peer.GetPort(), "cashmode", player(true)); });
    auto bobRun = std::async(std::launch::async, [&] { return bob.Run(peer.GetPort(), "cashmode", player(false)); });
    const bool annWaited = Ro3Test::SignOnceLogged(ann.LogFile(), "until StateCashAcquireGame reached", annWaits, annRun);
    const CashRun a = annRun.get();
    const CashRun b = bobRun.get();
    EXPECT_TRUE(annWaited) << a.log;
    for (const CashRun* run : {&a, &b}) {
        EXPECT_EQ(run->exitCode, 0) << run->log;
        EXPECT_TRUE(run->Logged("until StateCashRacing reached")) << run->log;
        EXPECT_TRUE(run->Logged("until StateCashStartMenu reached")) << run->log;
        EXPECT_FALSE(run->Logged("not shown after")) << run->log;
    }
    // Both runs are in; nothing has moved before a validator looked at them.
    EXPECT_EQ("ann=2000 bob=2000 match:checking", CashDatabaseRows(database, server.Path()));

    // The validator checks both runs and ends itself once the server has
    // nothing more to check; headless, as the home validator runs.
    const std::string validator = "0 until StateCashValidate\n"
                                  "0 until StateCashSetChecked\n"
                                  "0 until StateCashValidate\n"
                                  "0 until StateCashSetChecked\n";
    CashPlayerGame judge(sContent->Path(), "judge");
    const CashRun v = judge.Run(peer.GetPort(), "cashvalidationmode", validator, {"-validationonce", "1", "-null", "1"});
    EXPECT_EQ(v.exitCode, 0) << v.log;
    EXPECT_TRUE(v.Logged("CashValidationMode: nothing left to check, ending")) << v.log;
    EXPECT_FALSE(v.Logged("not shown after")) << v.log;
    EXPECT_EQ(2, v.Count("testing user: ")) << v.log;
    EXPECT_EQ(2, v.Count("validation successful: 2, comment: finaltime ok")) << v.log;
    // The faster run, Ann's, wins the stake (1.00) from the slower.
    EXPECT_EQ("ann=2100 bob=1900 match:paid", CashDatabaseRows(database, server.Path()))
        << CashEntryRows(database, server.Path());
    peer.Stop();
}

// Both players stay in their result box while a validator judges the match:
// the box then tells each what the verdict did to his money, no longer that
// the result follows once both runs are checked, and both rows keep the
// times the server lists. Its shots show the HUD's card behind the box.
TEST_F(CashMatchProgram, TheResultBoxFollowsTheMatchToItsVerdict)
{
    ASSERT_EQ(sGeneratorExit, 0);
    TempFolder server;
    Ro3Test::PeerProcess peer;
    const std::string database = server.Path() + "server.db";
    ASSERT_TRUE(StartServerOfTwoPlayersAndAJudge(server.Path(), peer)) << peer.GetError();
    const std::filesystem::path shots = std::filesystem::absolute("test-output/cash_verdict");
    std::filesystem::create_directories(shots);
    TempFolder signs;
    const std::string annWaits = signs.Path() + "ann-waits";
    const std::string judged = signs.Path() + "judged";
    const auto player = [&](const std::string& nick, bool tucked) {
        for (const char* kind : {"_in.png", "_judged.png"}) {
            std::error_code missing;
            std::filesystem::remove(shots / (nick + kind), missing);
        }
        return CashRaceSteps(tucked, annWaits) + "0 until StateCashFinished/cash_result 120\n"
               "0.5 shot " + (shots / (nick + "_in.png")).string() + "\n" + Ro3Test::UntilSignStep(judged) +
               // The result's poll of the server brings the verdict within seconds.
               "6 shot " + (shots / (nick + "_judged.png")).string() + "\n"
               "0 text cash_result/message\n"
               "0.5 key Return\n"
               "0 until StateCashStartMenu\n"
               "0.5 quit\n";
    };
    CashPlayerGame ann(sContent->Path(), "ann");
    CashPlayerGame bob(sContent->Path(), "bob");
    auto annRun = std::async(std::launch::async, [&] { return ann.Run(peer.GetPort(), "cashmode", player("ann", true)); });
    auto bobRun = std::async(std::launch::async, [&] { return bob.Run(peer.GetPort(), "cashmode", player("bob", false)); });
    const bool annWaited = Ro3Test::SignOnceLogged(ann.LogFile(), "until StateCashAcquireGame reached", annWaits, annRun);
    // Both runs are in once both result boxes were shot; then the judge.
    const bool annIn = Ro3Test::WaitForFileWhileRunning((shots / "ann_in.png").string(), annRun);
    const bool bobIn = Ro3Test::WaitForFileWhileRunning((shots / "bob_in.png").string(), bobRun);
    if (annIn && bobIn) {
        CashPlayerGame judge(sContent->Path(), "judge");
        const CashRun v = judge.Run(peer.GetPort(), "cashvalidationmode",
                                    "0 until StateCashValidate\n0 until StateCashSetChecked\n"
                                    "0 until StateCashValidate\n0 until StateCashSetChecked\n",
                                    {"-validationonce", "1", "-null", "1"});
        EXPECT_EQ(v.exitCode, 0) << v.log;
    }
    std::ofstream(judged) << "judged\n";
    const CashRun a = annRun.get();
    const CashRun b = bobRun.get();
    EXPECT_TRUE(annWaited) << a.log;
    ASSERT_TRUE(annIn) << a.log;
    ASSERT_TRUE(bobIn) << b.log;
    EXPECT_EQ("ann=2100 bob=1900 match:paid", CashDatabaseRows(database, server.Path()));
    const std::pair<const CashRun*, const char*> outcomes[] = {
        {&a, "The match is judged: you won 1.00."}, {&b, "The match is judged: you lost 1.00."}};
    for (const auto& [run, verdict] : outcomes) {
        EXPECT_EQ(run->exitCode, 0) << run->log;
        EXPECT_FALSE(run->Logged("not shown after")) << run->log;
        // The box shows both times, the faster (ann's) first, and the verdict.
        EXPECT_TRUE(run->Logged("StateCashFinished: result 1 ann")) << run->log;
        EXPECT_TRUE(run->Logged(std::string("GameInputScript: text cash_result/message: \"") + verdict + "\""))
            << run->log;
    }
    peer.Stop();
}

// The main menu's "Cash races" leads a player who was logged in before
// through the automatic login into the cash games' lobby.
TEST_F(CashMatchProgram, TheMainMenusCashButtonLeadsThroughTheLoginIntoTheLobby)
{
    ASSERT_EQ(sGeneratorExit, 0);
    TempFolder server;
    std::ofstream(server.Path() + "seed.json") << R"({"accounts": [{"nick": "ann", "password": "pw"}]})";
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("", server.Path() + "server.db", server.Path() + "seed.json", {"--any-login"}))
        << peer.GetError();
    const std::filesystem::path shots = std::filesystem::absolute("test-output/cash_from_menu");
    std::filesystem::create_directories(shots);
    std::error_code missing;
    std::filesystem::remove(shots / "mainmenu.png", missing);
    std::filesystem::remove(shots / "lobby.png", missing);
    const std::string script = "0 until StateMenuMain\n"
                               "0.5 shot " + (shots / "mainmenu.png").string() + "\n"
                               "0 until StateMenuMain/mainmenu/cashgame\n"
                               "0.2 click mainmenu/cashgame\n"
                               // The step into the cash games lasts a frame: the
                               // log says it ran, the lobby that it opened the mode.
                               "0 until StateCashStartMenu\n"
                               "1 shot " + (shots / "lobby.png").string() + "\n"
                               "0.2 quit\n";
    CashPlayerGame ann(sContent->Path(), "ann", "registered='1' loginOk='1' showagb='0'");
    const CashRun run = ann.Run(peer.GetPort(), "menumode", script);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    const char* const order[] = {"until StateMenuMain reached", "MenuModeBase: entered 'StateMenuStartCash'",
                                 "StateMenuStartCash: opening the cash games",
                                 "until StateCashStartMenu reached"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = run.log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.log;
        at = found;
    }
    EXPECT_FALSE(run.Logged("the cash games could not be opened")) << run.log;
    EXPECT_GT(Ro3Test::ShotSize((shots / "mainmenu.png").string()), 1000u);
    EXPECT_GT(Ro3Test::ShotSize((shots / "lobby.png").string()), 1000u);
    peer.Stop();
}

// The server goes away under a player in the lobby: the lobby's box takes
// Return and Escape, Escape leads (past the logout's box) back to the main
// menu, and once the server is back on its port a retry goes on into the
// lobby. Keys only, as a player without a mouse meets it.
TEST_F(CashMatchProgram, WithTheServerGoneTheBoxesAnswerTheKeysAndARetryGoesOnOnceItIsBack)
{
    ASSERT_EQ(sGeneratorExit, 0);
    TempFolder server;
    std::ofstream(server.Path() + "seed.json") << R"({"accounts": [{"nick": "ann", "password": "pw"}]})";
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("", server.Path() + "server.db", server.Path() + "seed.json", {"--any-login"}))
        << peer.GetError();
    const int port = peer.GetPort();
    const std::filesystem::path shots = std::filesystem::absolute("test-output/cash_server_gone");
    std::filesystem::create_directories(shots);
    const char* const names[] = {"lobby.png", "lobby_box.png", "logout_box.png", "mainmenu.png",
                                 "login_box.png", "lobby_again.png"};
    for (const char* name : names) {
        std::error_code missing;
        std::filesystem::remove(shots / name, missing);
    }
    const std::string serverBack = server.Path() + "server-back";
    auto shot = [&shots](const char* name) { return "shot " + (shots / name).string() + "\n"; };
    // The main menu's "Cash races" is the fifth button; the focus starts on the first.
    const std::string toCash = "0 until StateMenuMain/mainmenu/cashgame\n"
                               "0.3 key Down\n0.2 key Down\n0.2 key Down\n0.2 key Down\n"
                               "0.2 key Return\n";
    const std::string script = "0 until StateMenuMain\n" + toCash +
                               "0 until StateCashStartMenu/startmenu_cash_lobby\n"
                               "0.5 " + shot("lobby.png") +
                               // The test stops the server; the lobby's next poll finds it gone.
                               "0 until StateCashBadConnection/networkbox_retry 30\n"
                               "0.5 " + shot("lobby_box.png") +
                               // Escape gives up: the logout cannot reach the server either.
                               "0.3 key Escape\n"
                               "0 until StateCashLogout/networkbox_retry 30\n"
                               "0.5 " + shot("logout_box.png") +
                               // Return tries the logout again, Escape leaves for the menu.
                               "0.3 key Return\n"
                               "0 until StateCashLogout/networkbox_retry 30\n"
                               "1 key Escape\n"
                               "0 until StateMenuMain/mainmenu/cashgame\n"
                               "0.5 " + shot("mainmenu.png") + toCash +
                               "0 until StateCashLogin/networkbox_retry 30\n"
                               "0.5 " + shot("login_box.png") +
                               // The test starts the server again on its port.
                               "0 until file:" + serverBack + "\n"
                               "0.3 key Return\n"
                               "0 until StateCashStartMenu/startmenu_cash_lobby\n"
                               "0.5 " + shot("lobby_again.png") +
                               "0.2 quit\n";
    CashPlayerGame ann(sContent->Path(), "ann", "registered='1' loginOk='1' showagb='0'");
    std::future<CashRun> game = std::async(std::launch::async, [&] { return ann.Run(port, "menumode", script); });
    const bool inLobby = Ro3Test::WaitForFileWhileRunning((shots / "lobby.png").string(), game);
    peer.Stop();
    bool restarted = false;
    if (inLobby && Ro3Test::WaitForFileWhileRunning((shots / "login_box.png").string(), game)) {
        restarted = peer.StartGameServer("", server.Path() + "server.db", "",
                                         {"--any-login", "--port", std::to_string(port)});
        std::ofstream(serverBack) << "up\n";
    }
    const CashRun run = game.get();
    EXPECT_TRUE(inLobby) << run.log;
    EXPECT_TRUE(restarted) << peer.GetError();
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    const char* const order[] = {"until StateCashStartMenu/startmenu_cash_lobby reached",
                                 "until StateCashBadConnection/networkbox_retry reached",
                                 "GameInputScript: key Escape",
                                 "until StateCashLogout/networkbox_retry reached",
                                 "GameInputScript: key Return",
                                 "until StateCashLogout/networkbox_retry reached",
                                 "GameInputScript: key Escape",
                                 "until StateMenuMain/mainmenu/cashgame reached",
                                 "until StateCashLogin/networkbox_retry reached",
                                 "GameInputScript: key Return",
                                 "until StateCashStartMenu/startmenu_cash_lobby reached",
                                 "GameInputScript: quit"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = run.log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.log;
        at = found + 1;
    }
    // Return on the logout's box sent the logout again.
    const size_t returned =
        run.log.find("GameInputScript: key Return", run.log.find("until StateCashLogout/networkbox_retry reached"));
    const size_t left = run.log.find("GameInputScript: key Escape", returned);
    const std::string afterReturn = run.log.substr(returned, left - returned);
    EXPECT_NE(afterReturn.find("NewTransfer, retry=0:"), std::string::npos) << afterReturn;
    EXPECT_NE(afterReturn.find("command=logout"), std::string::npos) << afterReturn;
    for (const char* name : names) {
        EXPECT_GT(Ro3Test::ShotSize((shots / name).string()), 1000u) << name;
    }
    peer.Stop();
}

} // namespace CashMatchProgramTestLocal
