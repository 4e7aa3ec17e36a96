// Two headless game processes on one local game server race a friend match,
// each started as a new player starts it: a fresh folder with no profile,
// the login form, and the track the friend-match page shows. "ann" (her
// friend named on the command line, since no chat runs here) chooses "ted"
// on the page and reserves the match once ted is online (his game waits in
// the play menu), ted learns of the invitation in the menu and accepts, ann
// starts the match once the acceptance has reached her, both race it under
// the match's id on the page's track, and both runs stand in the match's
// ranking on the server.
#include "game/GameWaitSign.h"
#include "game/evening/LoginSteps.h"
#include "game/evening/RaceSteps.h"
#include "support/DatabaseRows.h"
#include "support/GameProgramRun.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace FriendMatchProgramTestLocal {

// One new player's game: its own fresh home and working folder.
class FriendPlayerGame {
public:
    explicit FriendPlayerGame(const std::string& content) : mGame(content) {}

    Ro3Test::GameProgramOutcome Run(int port, const std::string& friends, const std::string& script)
    {
        std::ofstream(mGame.WorkFolder() + "input.txt") << script;
        return mGame.Run({"-inputscript", mGame.WorkFolder() + "input.txt", "-developer", "1", "-timescale",
                          Ro3Test::kRaceTimeScale, "-gameserver", "127.0.0.1:" + std::to_string(port),
                          "-friendroster", friends});
    }

    const Ro3Test::GameProgramRun& Game() const { return mGame; }

private:
    Ro3Test::GameProgramRun mGame;
};

TEST(FriendMatchProgram, TwoNewPlayersLogInAndRaceAFriendMatchOnThePagesTrack)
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

    // Ann logs in, waits until ted's log shows him online in his play menu
    // (two games started together may log in a minute apart on a busy
    // machine, longer than either waits for the other), opens the
    // friend-match page from the play menu, chooses ted from her friends,
    // reserves the match, waits until "invite" is enabled again, which it is
    // once ted's acceptance has reached her, and starts it.
    TempFolder signs;
    const std::string tedWaits = signs.Path() + "ted-waits";
    const std::string inviter = Ro3Test::LoginThroughTheFormSteps("ann", "pw") + Ro3Test::UntilSignStep(tedWaits) +
                                "0.3 click playmenu/friendmatch\n"
                                "0 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/friend0 120\n"
                                "0.3 click friendmatch_create/friend0\n"
                                "0 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invited0\n"
                                "0 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invite\n"
                                "0.3 click friendmatch_create/invite\n"
                                // Reserved, the page disables "invite" until an acceptance.
                                "1 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invite 120\n"
                                "0.3 click friendmatch_create/invite\n" +
                                Ro3Test::RaceToResultSteps("race_result_friendmatch") + "0.5 quit\n";
    // Ted logs in and waits in the play menu until the invitation shows, and accepts it.
    const std::string invited = Ro3Test::LoginThroughTheFormSteps("ted", "pw") +
                                "0 until Ro3.Common::StateFriendMatchInvitation/friendmatch_received 120\n"
                                "0.3 click friendmatch_received/accept\n" +
                                Ro3Test::RaceToResultSteps("race_result_friendmatch") + "0.5 quit\n";
    FriendPlayerGame ann(content.Path());
    FriendPlayerGame ted(content.Path());
    for (const FriendPlayerGame* game : {&ann, &ted})
        ASSERT_FALSE(std::filesystem::exists(game->Game().ProfileFile()));
    auto annRun = std::async(std::launch::async, [&] { return ann.Run(peer.GetPort(), "ted", inviter); });
    auto tedRun = std::async(std::launch::async, [&] { return ted.Run(peer.GetPort(), "ann", invited); });
    const bool tedWaited = Ro3Test::SignOnceLogged(ted.Game().WorkFolder() + "game.log",
                                                   "until StateMenuPlay/playmenu/friendmatch reached", tedWaits, tedRun);
    const Ro3Test::GameProgramOutcome a = annRun.get();
    const Ro3Test::GameProgramOutcome t = tedRun.get();
    peer.Stop();
    EXPECT_TRUE(tedWaited) << t.log;
    for (const Ro3Test::GameProgramOutcome* run : {&a, &t}) {
        EXPECT_EQ(run->exitCode, 0) << run->log;
        EXPECT_FALSE(run->Logged("not shown after")) << run->log;
        EXPECT_TRUE(run->Logged("until StateMenuLogin/login/next reached")) << run->log;
        EXPECT_FALSE(run->Logged("no usable match id or track")) << run->log;
        EXPECT_TRUE(run->Logged("Game: friend match 1000001 on track 1")) << run->log;
        EXPECT_TRUE(run->Logged("StateRaceLiveRacing: the player finished in")) << run->log;
    }
    // The match was reserved on the demo track the page showed, both runs
    // went to the server under the match's id, and the match is the one ann
    // started.
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT inviter, track, started FROM friend_matches"), "ann:1:1");
    EXPECT_EQ(Ro3Test::DatabaseRows(database, "SELECT nick, tournament FROM runs ORDER BY nick"),
              "ann:1000001 ted:1000001");
}

} // namespace FriendMatchProgramTestLocal
