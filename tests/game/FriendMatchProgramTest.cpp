// Two headless game processes on one local game server race a friend match:
// "ann" (her friends named on the command line, since no chat runs here, and
// "ted" invited on her last visit) reserves the match, "ted" learns of the
// invitation while he waits in the menu and accepts, ann starts the match
// once the acceptance has reached her, both race it under the match's id,
// and both runs stand in the match's ranking on the server.
#include "support/GameProgramRun.h"
#include "support/PeerProcess.h"
#include "support/SentPassword.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace FriendMatchProgramTestLocal {

std::string FriendReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One player's logged-in game: its own home (a profile of that nick on the
// demo track, with the friends invited last time) and working folder.
class FriendPlayerGame {
public:
    FriendPlayerGame(const std::string& content, const std::string& nick, const std::string& invited)
        : mGame(content)
    {
        std::filesystem::create_directories(std::filesystem::path(mGame.ProfileFile()).parent_path());
        std::ofstream(mGame.ProfileFile())
            << "<profiles active='" << nick << "'><profile id='" << nick << "'><player nickname='" << nick
            << "' password='" << Ro3Test::SentPassword("pw")
            << "' registered='1' loginOk='1' showagb='0'/><selected track='demo'/>"
            << "<friendmatch players='" << invited << "'/></profile></profiles>";
    }

    Ro3Test::GameProgramOutcome Run(int port, const std::string& friends, const std::string& script)
    {
        std::ofstream(mGame.WorkFolder() + "input.txt") << script;
        return mGame.Run({"-inputscript", mGame.WorkFolder() + "input.txt", "-developer", "1", "-timescale",
                          Ro3Test::kRaceTimeScale, "-gameserver", "127.0.0.1:" + std::to_string(port),
                          "-friendroster", friends});
    }

private:
    Ro3Test::GameProgramRun mGame;
};

// "nick:tournament" of every run on the server, and the friend matches'
// "inviter:started", read from its database.
std::string FriendDatabaseRows(const std::string& database, const std::string& folder)
{
    const std::string query =
        "import sqlite3,sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "rows = ['%s:%d' % r for r in db.execute('SELECT nick, tournament FROM runs ORDER BY nick')]\n"
        "rows += ['match:%s:%d' % r for r in db.execute('SELECT inviter, started FROM friend_matches')]\n"
        "open(sys.argv[2], 'w').write(' '.join(rows))\n";
    std::ofstream(folder + "query.py") << query;
    Ro3Test::RunProgramInFolder("/usr/bin/python3", {folder + "query.py", database, folder + "rows.txt"}, folder, {});
    return FriendReadText(folder + "rows.txt");
}

// From the friend match's start menu down the course to its result.
const char* const kRaceTheMatch = "0 until StateRaceLiveStartMenu 120\n"
                                  "0 until StateRaceLiveStartMenu/race_startmenu/menu 120\n"
                                  "0.3 key Return\n"
                                  "0 until StateRaceLiveStarting 120\n"
                                  "1 press Up\n"
                                  "0 until StateRaceLiveRacing\n"
                                  "0 release Up\n"
                                  "0 drive on\n"
                                  "0 until StateRaceLiveFinished 120\n"
                                  "0 drive off\n"
                                  "0 until StateRaceLiveFinished/race_result_friendmatch\n"
                                  "0.5 quit\n";

TEST(FriendMatchProgram, AnInvitedFriendAcceptsAndBothRunsStandInTheMatchsRanking)
{
    TempFolder content;
    ASSERT_EQ(Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("content_generator"),
                                          {std::string(RO3_SOURCE_DIR) + "/content", content.Path()},
                                          content.Path(), {}),
              0);
    TempFolder server;
    std::ofstream(server.Path() + "seed.json")
        << R"({"accounts": [{"nick": "ann", "password": "pw"}, {"nick": "ted", "password": "pw"}]})";
    Ro3Test::PeerProcess peer;
    const std::string database = server.Path() + "server.db";
    ASSERT_TRUE(peer.StartGameServer("", database, server.Path() + "seed.json")) << peer.GetError();

    // Ann opens the friend-match page from the play menu (ted stands in its
    // invited list), reserves the match, waits until "invite" is enabled
    // again, which it is once ted's acceptance has reached her, and starts it.
    const std::string inviter = std::string("0 until StateMenuMain\n"
                                            "0 until StateMenuMain/mainmenu/play\n"
                                            "0.3 key Return\n"
                                            "0 until StateMenuPlay\n"
                                            "0.3 click playmenu/friendmatch\n"
                                            "0 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invite\n"
                                            "0.3 click friendmatch_create/invite\n"
                                            // Reserved, the page disables "invite" until an acceptance.
                                            "1 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invite 120\n"
                                            "0.3 click friendmatch_create/invite\n") +
                                kRaceTheMatch;
    // Ted waits in the main menu until the invitation shows, and accepts it.
    const std::string invited = std::string("0 until StateMenuMain\n"
                                            "0 until Ro3.Common::StateFriendMatchInvitation/friendmatch_received 120\n"
                                            "0.3 click friendmatch_received/accept\n") +
                                kRaceTheMatch;
    FriendPlayerGame ann(content.Path(), "ann", "ted");
    FriendPlayerGame ted(content.Path(), "ted", "");
    auto annRun = std::async(std::launch::async, [&] { return ann.Run(peer.GetPort(), "ted", inviter); });
    auto tedRun = std::async(std::launch::async, [&] { return ted.Run(peer.GetPort(), "ann", invited); });
    const Ro3Test::GameProgramOutcome a = annRun.get();
    const Ro3Test::GameProgramOutcome t = tedRun.get();
    peer.Stop();
    for (const Ro3Test::GameProgramOutcome* run : {&a, &t}) {
        EXPECT_EQ(run->exitCode, 0) << run->log;
        EXPECT_FALSE(run->Logged("not shown after")) << run->log;
        EXPECT_TRUE(run->Logged("Game: friend match 1000001 on track 1")) << run->log;
        EXPECT_TRUE(run->Logged("StateRaceLiveRacing: the player finished in")) << run->log;
    }
    // Both runs went to the server under the match's id, and the match is
    // the one ann started.
    EXPECT_EQ("ann:1000001 ted:1000001 match:ann:1", FriendDatabaseRows(database, server.Path()));
}

} // namespace FriendMatchProgramTestLocal
