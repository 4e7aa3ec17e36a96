// What a player has raced or kept stays with the player through the real
// `game` program: a first login keeps the training run and saved race of the
// offline player, a qualifying run whose server went away at the finish is
// sent once the server is back, and a damaged player file is named to the
// player once. Screens are kept in test-output/player_data/.
#include "support/GameProgramRun.h"
#include "support/PictureFile.h"
#include "support/GeneratedContent.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/SentPassword.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace PlayerDataProgramTestLocal {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PlayerDataProgram : public Ro3Test::GeneratedContentSuite {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sContent->GeneratorExit(), 0);
        fs::create_directories(Shots());
    }
    static fs::path Shots() { return fs::absolute("test-output/player_data"); }
    static std::string Shot(const char* name)
    {
        std::error_code ignored;
        fs::remove(Shots() / name, ignored);
        return (Shots() / name).string();
    }
    static void WriteProfiles(const Ro3Test::GameProgramRun& game, const std::string& text)
    {
        fs::create_directories(fs::path(game.ProfileFile()).parent_path());
        std::ofstream(game.ProfileFile(), std::ios::binary) << text;
    }

};

// The profile element whose player has that nickname, or null.
const TiXmlElement* ProfileOf(const TiXmlDocument& document, const std::string& nick)
{
    const TiXmlElement* root = document.RootElement();
    for (const TiXmlElement* profile = root != nullptr ? root->FirstChildElement("profile") : nullptr;
         profile != nullptr; profile = profile->NextSiblingElement("profile")) {
        const TiXmlElement* player = profile->FirstChildElement("player");
        const char* name = player != nullptr ? player->Attribute("nickname") : nullptr;
        if (name != nullptr ? nick == name : nick.empty())
            return profile;
    }
    return nullptr;
}

// The "racedata" of the first element of that name below the group, with
// track "demo" and weather 3, searched through one level of lists.
std::string DemoRunOf(const TiXmlElement* profile, const char* group, const char* list, const char* entry)
{
    const TiXmlElement* groupElement = profile != nullptr ? profile->FirstChildElement(group) : nullptr;
    for (const TiXmlElement* item = groupElement != nullptr ? groupElement->FirstChildElement(list) : nullptr;
         item != nullptr; item = item->NextSiblingElement(list)) {
        const char* track = item->Attribute("track");
        const char* weather = item->Attribute("weather");
        if (track == nullptr || weather == nullptr || std::string(track) != "demo" || std::string(weather) != "3")
            continue;
        const TiXmlElement* run = entry != nullptr ? item->FirstChildElement(entry) : item;
        const char* data = run != nullptr ? run->Attribute("racedata") : nullptr;
        return data != nullptr ? data : "";
    }
    return "";
}

// The offline player trained on the demo slope and saved that run; the first
// login through the form keeps both for the player: the ghost menu offers
// the run to watch, and the profile file holds both under the player.
TEST_F(PlayerDataProgram, AFirstLoginKeepsTheOfflinePlayersTrainingRunAndSavedRace)
{
    const std::string trained = ReadAll(sContent->Path() + "records/demo_training.txt");
    ASSERT_FALSE(trained.empty());
    TempFolder server;
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("", server.Path() + "server.db",
                                     std::string(RO3_SOURCE_DIR) + "/tools/gameserver-seed.json"))
        << peer.GetError();

    Ro3Test::GameProgramRun game(sContent->Path());
    WriteProfiles(game, "<profiles active='Player1'><profile id='Player1'><player showagb='0'/>"
                        "<selected track='demo'/><trainingraces><trainingrace track='demo' weather='3' racedata='" +
                            trained +
                            "'/></trainingraces><races><racegroup track='demo' weather='3'>"
                            "<race id='My best' racedata='" +
                            trained + "'/></racegroup></races></profile></profiles>");
    const std::string script =
        // Online from the play menu: the sign-up page, then the login form.
        "0 until StateMenuMain/mainmenu/play\n"
        "0.3 key Return\n"
        "0 until StateMenuPlay/playmenu/back\n"
        "0.3 key Down\n"
        "0.2 key Return\n"
        "0 until Ro3.Menu::StateSignup\n"
        "0.3 click signup/login\n"
        "0 until StateMenuLogin/login\n"
        "0.5 type ann\n"
        "0.3 key Down\n"
        "0.2 type pw\n"
        "0.3 key Return\n"
        "0 until StateMenuPlay/playmenu/back\n"
        "0.5 shot " + Shot("logged_in.png") + "\n"
        // Training on the demo slope: the ghost menu shows the run kept.
        "0.2 click playmenu/training\n"
        "0 until StateMenuTrackSelection/trackselection/back\n"
        "0.3 key Return\n"
        "0 until StateRaceLiveStartMenu/race_startmenu/ghost\n"
        "0.5 click race_startmenu/ghost\n"
        "0 until StateRaceLiveGhostStartMenu/race_ghost_train/watch 120\n"
        "0.8 shot " + Shot("ghost_menu.png") + "\n"
        "0.2 click race_ghost_train/watch\n"
        "0 until StateRaceLiveReplay 120\n"
        "1.5 shot " + Shot("watching.png") + "\n"
        "0.2 quit\n";
    std::ofstream(game.WorkFolder() + "input.txt") << script;
    const Ro3Test::GameProgramOutcome run =
        game.Run({"-inputscript", game.WorkFolder() + "input.txt", "-developer", "1", "-gameserver",
                  "127.0.0.1:" + std::to_string(peer.GetPort())});
    peer.Stop();
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    EXPECT_FALSE(run.Logged("GameInputScript: no button")) << run.log;
    // The player watches the run trained before the login.
    EXPECT_TRUE(run.Logged("until StateRaceLiveReplay reached")) << run.log;
    for (const char* name : {"logged_in.png", "ghost_menu.png", "watching.png"}) {
        EXPECT_GT(Ro3Test::ShotSize((Shots() / name).string()), 1000u) << name;
    }

    // The default profile went, as the login does; the runs stayed with ann.
    TiXmlDocument profiles;
    ASSERT_TRUE(profiles.LoadFile(game.ProfileFile().c_str())) << ReadAll(game.ProfileFile());
    EXPECT_EQ(ProfileOf(profiles, ""), nullptr) << ReadAll(game.ProfileFile());
    const TiXmlElement* ann = ProfileOf(profiles, "ann");
    ASSERT_NE(ann, nullptr) << ReadAll(game.ProfileFile());
    EXPECT_EQ(DemoRunOf(ann, "trainingraces", "trainingrace", nullptr), trained);
    EXPECT_EQ(DemoRunOf(ann, "races", "racegroup", "race"), trained);
}

// The nicks of the server's stored runs, in the order they came.
std::string StoredRuns(const std::string& database, const std::string& folder)
{
    std::ofstream(folder + "query.py") << "import sqlite3,sys\n"
                                          "db = sqlite3.connect(sys.argv[1])\n"
                                          "rows = [r[0] for r in db.execute("
                                          "'SELECT nick FROM runs ORDER BY credit')]\n"
                                          "open(sys.argv[2], 'w').write(' '.join(rows))\n";
    Ro3Test::RunProgramInFolder("/usr/bin/python3", {folder + "query.py", database, folder + "rows.txt"}, folder, {});
    return ReadAll(folder + "rows.txt");
}

bool WaitForFile(const fs::path& path, const std::atomic<bool>& gameDone)
{
    while (!gameDone) {
        std::error_code missing;
        if (fs::file_size(path, missing) > 0 && !missing)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The game server goes away during a qualifying run: at the finish the run
// cannot be sent, and the retry box asks; the server comes back on its port
// and database, "retry" (Return) sends the run, which the server keeps once.
TEST_F(PlayerDataProgram, AQualifyingRunThatFindsNoServerAtTheFinishIsSentOnceTheServerIsBack)
{
    TempFolder server;
    std::ofstream(server.Path() + "seed.json") << R"({"accounts": [{"nick": "Resend4", "password": "pw"}]})";
    const std::string database = server.Path() + "server.db";
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("", database, server.Path() + "seed.json")) << peer.GetError();
    const int port = peer.GetPort();

    Ro3Test::GameProgramRun game(sContent->Path());
    // The lightest picture the options give: the runs draw many frames.
    game.WriteLightOptions();
    WriteProfiles(game, "<profiles active='Resend4'><profile id='Resend4'><player nickname='Resend4' password='" +
                            Ro3Test::SentPassword("pw") +
                            "' registered='1' loginOk='1' showagb='0'/></profile></profiles>");
    const std::string racing = Shot("qualifying_racing.png");
    const std::string retry = Shot("qualifying_retry.png");
    const std::string script = "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay/playmenu/qualify\n"
                               "0.3 key Down\n"
                               "0.2 key Down\n"
                               "0.2 key Return\n"
                               "0 until Ro3.Menu::StateStartQualifying/ad_messagebox\n"
                               "0.2 key Return\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveStarting\n"
                               "1 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               // The test stops the server once this picture is there.
                               "0.5 shot " + racing + "\n"
                               "0 until StateRaceLiveSendGame/networkbox_retry 180\n"
                               "0 drive off\n"
                               // The test starts the server again once this one is there.
                               "0.5 shot " + retry + "\n"
                               "8 key Return\n"
                               "0 until StateRaceLiveFinished/race_result 60\n"
                               "1 shot " + Shot("qualifying_sent.png") + "\n"
                               "0.2 quit\n";
    std::ofstream(game.WorkFolder() + "input.txt") << script;
    game.SetTimeLimit(600);

    std::atomic<bool> gameDone {false};
    Ro3Test::GameProgramOutcome run;
    std::thread player([&]() {
        run = game.Run({"-inputscript", game.WorkFolder() + "input.txt", "-developer", "1", "-timescale",
                        Ro3Test::kRaceTimeScale, "-gameserver", "127.0.0.1:" + std::to_string(port)});
        gameDone = true;
    });
    bool restarted = false;
    if (WaitForFile(racing, gameDone)) {
        peer.Stop();
        if (WaitForFile(retry, gameDone))
            restarted = peer.StartGameServer("", database, server.Path() + "seed.json",
                                             {"--port", std::to_string(port)});
    }
    player.join();
    peer.Stop();

    EXPECT_TRUE(restarted) << peer.GetError() << run.log;
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    EXPECT_TRUE(run.Logged("until StateRaceLiveSendGame/networkbox_retry reached")) << run.log;
    EXPECT_TRUE(run.Logged("until StateRaceLiveFinished/race_result reached")) << run.log;
    for (const char* name : {"qualifying_racing.png", "qualifying_retry.png", "qualifying_sent.png"}) {
        EXPECT_GT(Ro3Test::ShotSize((Shots() / name).string()), 1000u) << name;
    }
    // The run is stored, once.
    EXPECT_EQ(StoredRuns(database, server.Path()), "Resend4");
}

// A player file that does not load is kept aside and a new one started; the
// first main menu names the kept file in a box (also when the first start
// ended before it), and the start after that does not.
TEST_F(PlayerDataProgram, ADamagedPlayerFileIsNamedToThePlayerOnce)
{
    Ro3Test::GameProgramRun game(sContent->Path());
    const std::string damaged = "<profiles active='ann'><profile id='ann'><player nickname='ann'";
    WriteProfiles(game, damaged);
    // The first start ends while it loads, before any menu.
    std::ofstream(game.WorkFolder() + "input.txt") << "0 quit\n";
    const Ro3Test::GameProgramOutcome cut = game.Run({"-inputscript", game.WorkFolder() + "input.txt"});
    EXPECT_EQ(cut.exitCode, 0) << cut.log;
    EXPECT_FALSE(cut.Logged("the message box names")) << cut.log;

    const std::string first = "0 until StateMenuMain/messagebox/okay 30\n"
                              "0.5 shot " + Shot("damaged_notice.png") + "\n"
                              "0.2 key Return\n"
                              "0 until StateMenuMain/mainmenu/play\n"
                              "0.2 quit\n";
    std::ofstream(game.WorkFolder() + "input.txt") << first;
    const Ro3Test::GameProgramOutcome run = game.Run({"-inputscript", game.WorkFolder() + "input.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;

    // The damaged bytes are kept beside the new file, and the box named them.
    std::string kept;
    for (const auto& entry : fs::directory_iterator(fs::path(game.ProfileFile()).parent_path()))
        if (entry.path().filename().string().rfind("ProfileConfig.xml.damaged-", 0) == 0)
            kept = entry.path().string();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(ReadAll(kept), damaged);
    EXPECT_EQ(run.CountLogged("the message box names '" + kept + "'"), 1) << run.log;
    EXPECT_FALSE(run.Logged("could not be loaded")) << run.log;
    EXPECT_GT(Ro3Test::ShotSize((Shots() / "damaged_notice.png").string()), 1000u);

    // The next start finds a whole file: the main menu, no box.
    const std::string second = "0 until StateMenuMain/mainmenu/play 30\n"
                               "0.5 shot " + Shot("next_start.png") + "\n"
                               "0.2 quit\n";
    std::ofstream(game.WorkFolder() + "input.txt") << second;
    const Ro3Test::GameProgramOutcome again = game.Run({"-inputscript", game.WorkFolder() + "input.txt"});
    EXPECT_EQ(again.exitCode, 0) << again.log;
    EXPECT_FALSE(again.Logged("not shown after")) << again.log;
    EXPECT_FALSE(again.Logged("the message box names")) << again.log;
    EXPECT_FALSE(again.Logged("could not be loaded")) << again.log;
}

} // namespace PlayerDataProgramTestLocal
