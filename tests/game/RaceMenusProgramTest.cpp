// The race's menus end to end in the real `game` program, headless with
// OpenGL and driven by SDL keys: a training race from the main menu through
// the start menu, the run, the result screen and the save form into the
// player's profile file; and a qualifying run against the local game server
// whose time then stands in the server's ranking. Screenshots of each page
// are kept in test-output/race_menus/.
#include "app/application/TextEncryptionKey.h"
#include "app/startup/DeveloperSwitch.h"
#include "core/codecs/Base64.h"
#include "core/codecs/TripleDesCbc.h"
#include "support/GameProgramRun.h"
#include "support/PictureFile.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace RaceMenusProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct GameRun {
    int exitCode = -2;
    std::string log;
    std::string output;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    // Whether the lines come in this order in the log; the first missing one otherwise.
    std::string MissingInOrder(const std::vector<std::string>& lines) const
    {
        size_t at = 0;
        for (const std::string& line : lines) {
            const size_t found = log.find(line, at);
            if (found == std::string::npos)
                return line;
            at = found;
        }
        return std::string();
    }
};

// The script's lines of the player's skier falling and standing up, with
// their race times, one a line.
std::string FallsAndStands(const std::string& log)
{
    std::string lines;
    for (size_t at = log.find("the player's skier "); at != std::string::npos;
         at = log.find("the player's skier ", at + 1))
        lines += log.substr(at, log.find('\n', at) - at) + "\n";
    return lines;
}

class RaceMenusProgram : public ::testing::Test {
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
    void SetUp() override
    {
        ASSERT_EQ(sGeneratorExit, 0) << ReadText(sContent->Path() + "program.out");
        std::filesystem::copy_file(sContent->Path() + "SystemConfig.xml", mWork.Path() + "SystemConfig.xml");
        mShots = std::filesystem::absolute("test-output/race_menus");
        std::filesystem::create_directories(mShots);
    }

    std::string ProfileFile() const { return mHome.Path() + "config/ro3/ski/demo/ProfileConfig.xml"; }

    // The script line that saves the frame on screen as that file of the
    // shots' folder (an older one removed first). Every test of the suite
    // names its shots apart: the suite's shards run at once and share the
    // folder, so one test's shot of a name would be removed or rewritten
    // under another's check of it.
    std::string Shot(const std::string& name)
    {
        std::error_code ignored;
        std::filesystem::remove(mShots / name, ignored);
        mShotNames.push_back(name);
        return "shot " + (mShots / name).string() + "\n";
    }

    // The game with the OpenGL renderer offscreen, played by the script.
    GameRun RunGame(const std::vector<std::string>& extra, const std::string& script)
    {
        {
            std::ofstream out(mWork.Path() + "input.txt");
            out << script;
        }
        std::vector<std::string> arguments = {
            "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(),
            "-game", "Ski", "-edition", "demo", "-language", "en", "-omrapath", "omra",
            "-installation", "00112233445566778899aabbccddeeff",
            "-lookseed", Ro3Test::kLookSeed, "-skiplauncher", "-res", sContent->Path(),
            "-inputscript", mWork.Path() + "input.txt"};
        // The race clock runs four times as fast in the plain build: the run
        // takes a quarter of its real time and simulates the same, its physics
        // steps being fixed.
        if (std::find(extra.begin(), extra.end(), "-developer") == extra.end()) {
            arguments.insert(arguments.end(), {"-developer", "1"});
        }
        arguments.insert(arguments.end(), {"-timescale", Ro3Test::kRaceTimeScale});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const std::map<std::string, std::string> settings = {{"HOME", mHome.Path()},
                                                             {"XDG_CONFIG_HOME", mHome.Path() + "config"},
                                                             {"XDG_RUNTIME_DIR", mWork.Path()},
                                                             {"RO3_SETTINGS_FILE", mWork.Path() + "registry.xml"},
                                                             {"SDL_VIDEODRIVER", "offscreen"},
                                                             {"ALSOFT_DRIVERS", "null"}};
        std::error_code ignored;
        std::filesystem::remove(mWork.Path() + "game.log", ignored);
        GameRun run;
        run.exitCode =
            Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("game_program"), arguments, mWork.Path(), settings);
        run.log = Ro3Test::ReadStartChildLog(mWork.Path() + "game.log");
        Ro3Test::ExpectNoScreenFindings(run.log);
        run.output = ReadText(mWork.Path() + "program.out");
        return run;
    }

    void ExpectEveryShot(const GameRun& run)
    {
        for (const std::string& name : mShotNames)
            EXPECT_GT(Ro3Test::ShotSize((mShots / name).string()), 1000u) << name << "\n" << run.log;
    }

    static TempFolder* sContent;
    static int sGeneratorExit;
    TempFolder mWork;
    TempFolder mHome;
    std::filesystem::path mShots;
    std::vector<std::string> mShotNames;
};

TempFolder* RaceMenusProgram::sContent = nullptr;
int RaceMenusProgram::sGeneratorExit = -2;

// The saved runs of the profile file: "<track>/<weather>/<id>" with the
// length of each run's text.
std::map<std::string, size_t> SavedRaces(const std::string& file)
{
    std::map<std::string, size_t> races;
    TiXmlDocument document;
    if (!document.LoadFile(file.c_str()) || document.RootElement() == nullptr)
        return races;
    for (TiXmlElement* profile = document.RootElement()->FirstChildElement("profile"); profile != nullptr;
         profile = profile->NextSiblingElement("profile")) {
        TiXmlElement* group = profile->FirstChildElement("races");
        for (TiXmlElement* raceGroup = group != nullptr ? group->FirstChildElement("racegroup") : nullptr;
             raceGroup != nullptr; raceGroup = raceGroup->NextSiblingElement("racegroup")) {
            const char* track = raceGroup->Attribute("track");
            const char* weather = raceGroup->Attribute("weather");
            for (TiXmlElement* race = raceGroup->FirstChildElement("race"); race != nullptr;
                 race = race->NextSiblingElement("race")) {
                const char* id = race->Attribute("id");
                const char* data = race->Attribute("racedata");
                races[std::string(track ? track : "?") + "/" + (weather ? weather : "?") + "/" + (id ? id : "?")] =
                    data != nullptr ? std::string(data).size() : 0;
            }
        }
    }
    return races;
}

TEST_F(RaceMenusProgram, ATrainingRunIsRacedFromTheMenuAndSavedIntoTheProfile)
{
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.3 key Return\n"
                               "0 until StateMenuTrackSelection\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveStartMenu\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                               "0.8 " + Shot("startmenu.png") +
                               "0.2 key Return\n"
                               "0 until StateRaceLiveStarting\n"
                               "1 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               "0.5 " + Shot("racing.png") +
                               "0 until StateRaceLiveFinished\n"
                               "0 drive off\n"
                               // The result shows after 3 s.
                               "0 until StateRaceLiveFinished/race_result_train\n"
                               "0.8 " + Shot("result.png") +
                               // From "restart" down to "saverace".
                               "0.2 key Down\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveSaveRace\n"
                               "0.8 " + Shot("saverace.png") +
                               "0.2 key Return\n"
                               "0 until StateRaceLiveSaveRace/messagebox\n"
                               "0.8 " + Shot("saved.png") +
                               "0.2 key Return\n"
                               "0 until StateRaceLiveFinished\n"
                               "0.8 " + Shot("backtoresult.png") +
                               "0.2 quit\n";
    const GameRun run = RunGame({}, script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    const std::string missing = run.MissingInOrder({"until StateRaceLiveStartMenu reached",
                                                    "until StateRaceLiveStarting reached",
                                                    "StateRaceLiveStarting: the player pushes off",
                                                    "StateRaceLiveRacing: the player finished in",
                                                    "until StateRaceLiveFinished reached",
                                                    "until StateRaceLiveSaveRace reached",
                                                    "until StateRaceLiveFinished reached",
                                                    "GameInputScript: quit"});
    EXPECT_EQ(missing, "") << run.log;
    for (const char* absent : {"dialog 'race_startmenu' missing", "dialog 'race_saverace' missing",
                               "GuiButton: SceneObject not found"})
        EXPECT_FALSE(run.Logged(absent)) << absent << "\n" << run.log;
    ExpectEveryShot(run);
    // The training race is drawn: its course, not the sky alone.
    EXPECT_EQ(Ro3Test::RaceFrameFinding(Ro3Test::LoadPicture((mShots / "racing.png").string())), "");
    // The run stands in the profile file under the proposed name, "Run1".
    const std::map<std::string, size_t> races = SavedRaces(ProfileFile());
    ASSERT_EQ(races.size(), 1u) << ReadText(ProfileFile());
    EXPECT_EQ(races.begin()->first, "demo/3/Run1");
    EXPECT_GT(races.begin()->second, 100u);
}

// The password of the account as the game keeps and sends it: encrypted.
std::string EncryptedPassword(const std::string& password)
{
    const Ro3::TextEncryptionKey::Key key = Ro3::TextEncryptionKey::Get();
    const uint8_t iv[8] = {};
    Ro3::Array<uint8_t> cipher;
    if (Ro3::TripleDesCbcEncrypt(key.data(), iv, reinterpret_cast<const uint8_t*>(password.data()),
                                 static_cast<int32_t>(password.size()), cipher) != 0)
        return std::string();
    return Ro3::Base64EncodeArray(cipher).GetText();
}

// A player who logged in before chooses the qualifying race in the play
// menu: the server opens qualifying, the track selection starts the race, the
// start menu asks the server for a game, the run goes to the server with the
// requests for the next game, and the result screen follows. The server's
// database then ranks the run of this nick on the demo track.
TEST_F(RaceMenusProgram, AQualifyingRunFromTheMenuReachesTheServersRanking)
{
    const std::string nick = "Racer9";
    const std::string password = "Quali-Pass-2026";
    const std::string sent = EncryptedPassword(password);
    ASSERT_FALSE(sent.empty());
    {
        std::ofstream seed(mWork.Path() + "seed.json");
        // As the demo's seed: a tournament on the demo track, whose track and
        // weather the qualifying ranking is listed for.
        seed << R"({"tournaments": [{"id": 9, "name": "Cup", "track": 1, "weather": 3}],)"
             << R"( "accounts": [{"nick": ")" << nick << R"(", "password": ")" << password << R"("}]})";
    }
    Ro3Test::PeerProcess server;
    ASSERT_TRUE(server.StartGameServer("", mWork.Path() + "server.db", mWork.Path() + "seed.json"))
        << server.GetError();
    std::filesystem::create_directories(mHome.Path() + "config/ro3/ski/demo");
    {
        std::ofstream out(ProfileFile());
        out << "<profiles active=\"" << nick << "\"><profile id=\"" << nick << "\"><player nickname=\"" << nick
            << "\" password=\"" << sent << "\" registered=\"1\" loginOk=\"1\" showagb=\"0\"/></profile></profiles>";
    }
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               // From "training" past "playonline" to "qualify".
                               "0.3 key Down\n"
                               "0.2 key Down\n"
                               "0.2 key Return\n"
                               "0 until Ro3.Menu::StateStartQualifying\n"
                               "0 until Ro3.Menu::StateStartQualifying/ad_messagebox\n"
                               "0.8 " + Shot("qualifying.png") +
                               "0.2 key Return\n"
                               "0 until StateMenuTrackSelection\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveStartMenu\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                               "0.8 " + Shot("qualifying_startmenu.png") +
                               // Nobody has raced the qualifying yet: the
                               // ghost menu says so and offers nothing to watch.
                               "0.2 click race_startmenu/ghost\n"
                               "0 until StateRaceLiveGhostStartMenu/race_ghost/close 120\n"
                               "0.5 " + Shot("qualifying_ghostmenu.png") +
                               "0 text race_ghost/search_value\n"
                               "0.2 click race_ghost/close\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                               // The pointer rests where Close was: a
                               // player who clicked goes on with a click
                               // (Return would act on the button below it).
                               "0.5 click race_startmenu/race\n"
                               "0 until StateRaceLiveStarting\n"
                               "1 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               "0 until StateRaceLiveFinished\n"
                               "0 drive off\n"
                               "0 until StateRaceLiveFinished/race_result\n"
                               "0.8 " + Shot("qualifying_result.png") +
                               // The ranking page opens on the qualifying, with the run in it.
                               "0.2 key Escape\n"
                               "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0.5 click playmenu/ranking\n"
                               "0 until StateMenuRanking\n"
                               "1 " + Shot("ranking.png") +
                               // Escape leads back where the player came from.
                               "0 until StateMenuRanking/ranking/back\n"
                               "0.3 key Escape\n"
                               "0 until StateMenuPlay/playmenu\n"
                               "0.5 " + Shot("ranking_back.png") +
                               "0.2 quit\n";
    const GameRun run = RunGame({"-developer", "1", "-gameserver", "127.0.0.1:" + std::to_string(server.GetPort())},
                                script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    const std::string missing = run.MissingInOrder(
        {"until Ro3.Menu::StateStartQualifying reached", "until StateRaceLiveStartMenu reached",
         "GameInputScript: text race_ghost/search_value: \"No runs yet\"",
         "until StateRaceLiveStarting reached", "StateRaceLiveRacing: the player finished in",
         // The first run of a qualifying nobody has a rank in is a new best.
         "RaceMode: the finish-line ad opens", "until StateRaceLiveFinished reached",
         "until StateMenuRanking reached", "until StateMenuPlay/playmenu reached", "GameInputScript: quit"});
    EXPECT_EQ(missing, "") << run.log;
    ExpectEveryShot(run);
    // The qualifying's ranking was asked for and answered: no empty page.
    EXPECT_TRUE(run.log.find("tournamentid=900000103") != std::string::npos ||
                server.ReadRequestLog().find("tournamentid=900000103") != std::string::npos)
        << server.ReadRequestLog();
    // The server got the game, then the run with the next game's requests.
    const std::string requests = server.ReadRequestLog();
    for (const char* command : {"command=startqualifyingmode", "command=newgame", "command=sendgame",
                                "command=getranking"})
        EXPECT_NE(requests.find(command), std::string::npos) << command << "\n" << requests;
    EXPECT_LT(requests.find("command=newgame"), requests.find("command=sendgame")) << requests;
    server.Stop();
    // The database ranks the run: this nick with a time of more than 10 s.
    {
        std::ofstream query(mWork.Path() + "ranking.py");
        query << "import sqlite3, sys\n"
                 "db = sqlite3.connect(sys.argv[1])\n"
                 "for nick, best in db.execute('SELECT nick, MIN(time) FROM runs WHERE track = 1 AND weather = 3 "
                 "AND tournament IS NULL GROUP BY nick ORDER BY MIN(time)'):\n"
                 "    print('%s %d' % (nick, best))\n";
    }
    ASSERT_EQ(Ro3Test::RunProgramInFolder("/usr/bin/python3", {mWork.Path() + "ranking.py", mWork.Path() + "server.db"},
                                          mWork.Path(), {}),
              0);
    const std::string ranking = ReadText(mWork.Path() + "program.out");
    ASSERT_EQ(ranking.rfind(nick + " ", 0), 0u) << ranking;
    EXPECT_GT(std::stol(ranking.substr(nick.size() + 1)), 10000) << ranking;
}

// A training skier that pushes off without steering leaves the course on
// the first slope and falls. The race shows it lying there through the TV
// camera, which looks at it; after the crash time and 5 s more it stands on
// the course again, 5 m back, and runs on along it unsteered without falling
// again at once (no gate's flag stands in its way there); once the driver
// steers it reaches the finish.
TEST_F(RaceMenusProgram, ACrashedTrainingSkierIsBeamedBackOntoTheCourseAndFinishes)
{
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.3 key Return\n"
                               "0 until StateMenuTrackSelection\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveStartMenu\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                               "0.5 key Return\n"
                               "0 until StateRaceLiveStarting\n"
                               "1 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               // The race clock, not the script's, decides when.
                               "0 until skier:fallen 120\n"
                               "0.5 " + Shot("crash_fallen.png") +
                               "0 until skier:up 120\n"
                               "0 " + Shot("crash_back.png") +
                               // Unsteered on the course for a while.
                               "0 until race:2.5\n"
                               "0 " + Shot("crash_skiing.png") +
                               "0 drive on\n"
                               "0 until StateRaceLiveFinished 120\n"
                               "0 drive off\n"
                               "0.5 " + Shot("crash_finished.png") +
                               "0.2 quit\n";
    const GameRun run = RunGame({"-logcategory", "avatar"}, script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    const std::string missing = run.MissingInOrder({"StateRaceLiveStarting: the player pushes off",
                                                    "disqualified by featuremap",
                                                    "until skier:fallen reached",
                                                    "until skier:up reached",
                                                    "until race:2.5 reached",
                                                    "StateRaceLiveRacing: the player finished in",
                                                    "until StateRaceLiveFinished reached",
                                                    "GameInputScript: quit"});
    EXPECT_EQ(missing, "") << run.log;
    // Put back on the course, the skier stays on its skis for 2.5 s of the
    // race clock at least (once fallen it lies 5 s).
    const size_t up = run.log.find("until skier:up reached");
    const size_t unsteered = run.log.find("until race:2.5 reached", up);
    ASSERT_NE(unsteered, std::string::npos) << run.log;
    EXPECT_EQ(run.log.substr(up, unsteered - up).find("the player's skier falls"), std::string::npos)
        << FallsAndStands(run.log);
    ExpectEveryShot(run);
}

// How many times the text stands in the log.
int CountInLog(const std::string& log, const std::string& text)
{
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

// How many pixels of a picture file, in the rows [top, bottom) and the
// columns [left, right) (fractions of its height and width), the test counts
// (given a pixel's red, green and blue). -1 when the file does not load.
template <class Counted>
int CountPixels(const std::string& path, double left, double right, double top, double bottom, Counted counted)
{
    const Ro3Test::Picture picture = Ro3Test::LoadPicture(path);
    if (picture.pixels.empty())
        return -1;
    int count = 0;
    for (int y = static_cast<int>(top * picture.height); y < static_cast<int>(bottom * picture.height); ++y)
        for (int x = static_cast<int>(left * picture.width); x < static_cast<int>(right * picture.width); ++x)
            if (counted(&picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 3]))
                ++count;
    return count;
}

// Those of a strong colour (two channels more than 80 apart): the skier's
// dress, helmet and skis, not the snow or the shadow on it.
int StrongPixels(const std::string& path, double left, double right, double top, double bottom)
{
    return CountPixels(path, left, right, top, bottom, [](const unsigned char* p) {
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80;
    });
}

// Backspace skips a training run back to the skier's last snapshot: once
// while it races (the countdown then leads back into the run) and once while
// it lies after a fall (it is put back on the course first); the run then
// goes on to the finish.
TEST_F(RaceMenusProgram, ATrainingRunSkipsBackWhileRacingAndAfterAFallAndFinishes)
{
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.3 key Return\n"
                               "0 until StateMenuTrackSelection\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveStartMenu\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                               "0.5 key Return\n"
                               "0 until StateRaceLiveStarting\n"
                               "1 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               "0 until skier:rewindable 120\n"
                               "0.3 " + Shot("rewind_racing.png") +
                               "0 press BackSpace\n"
                               "0 until StateRaceLiveResume\n"
                               "0.1 release BackSpace\n"
                               "0.2 " + Shot("rewind_countdown.png") +
                               "0 until StateRaceLiveRacing 120\n"
                               // Without steering the skier leaves the course and falls.
                               "0 drive off\n"
                               "0 until skier:fallen 120\n"
                               "0 until skier:rewindable 120\n"
                               "0.3 " + Shot("rewind_fallen.png") +
                               "0 press BackSpace\n"
                               "0.1 release BackSpace\n"
                               "0.2 " + Shot("rewind_after_fall.png") +
                               "0 drive on\n"
                               "0 until StateRaceLiveFinished 120\n"
                               "0 drive off\n"
                               "0.5 " + Shot("rewind_finished.png") +
                               "0.2 quit\n";
    const GameRun run = RunGame({"-logcategory", "avatar"}, script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    const std::string missing = run.MissingInOrder({"until skier:rewindable reached",
                                                    "RaceLiveMode: skip back to snapshot",
                                                    "until StateRaceLiveResume reached",
                                                    "until skier:fallen reached",
                                                    "until skier:rewindable reached",
                                                    "RaceLiveMode: skip back to snapshot",
                                                    "StateRaceLiveRacing: the player finished in",
                                                    "until StateRaceLiveFinished reached",
                                                    "GameInputScript: quit"});
    EXPECT_EQ(missing, "") << run.log;
    EXPECT_EQ(CountInLog(run.log, "RaceLiveMode: skip back to snapshot"), 2) << run.log;
    ExpectEveryShot(run);
}

// The start menu's keys reach "Ghost", which opens the ghost menu (it had
// started the run). Then the player races a training run and, from the
// result, races again: the run before, now stored, races beside the new one
// as its ghost, and the result lists both. Both times the start house's
// camera shows the whole skier waiting there, ski tips included.
TEST_F(RaceMenusProgram, ATrainingRunRacedAgainMeetsTheRunBeforeAsItsGhost)
{
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.3 key Return\n"
                               "0 until StateMenuTrackSelection\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveStartMenu\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                               // From "race" past "skis" (and the training's
                               // disabled "friends") to "ghost".
                               "0.5 key Down\n"
                               "0.3 key Down\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveGhostStartMenu/race_ghost_train 120\n"
                               "0.8 " + Shot("ghostmenu.png") +
                               "0.2 click race_ghost_train/close\n"
                               "0 until StateRaceLiveStartMenu\n"
                               "0.3 click race_startmenu/race\n"
                               "0 until StateRaceLiveStarting\n"
                               // Past the fly-over, on the race clock.
                               "0 until race:6\n"
                               "0 " + Shot("again_first_starthouse.png") +
                               "0.5 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               "0 until StateRaceLiveFinished 120\n"
                               "0 drive off\n"
                               "0 until StateRaceLiveFinished/race_result_train\n"
                               "0.8 " + Shot("first_result.png") +
                               // The focus rests on "restart" ("Race again").
                               "0.2 key Return\n"
                               "0 until StateRaceLiveStarting\n"
                               "0 until race:6\n"
                               "0 " + Shot("again_starthouse.png") +
                               "0.5 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               "1 " + Shot("again_racing.png") +
                               "0 until StateRaceLiveFinished 120\n"
                               "0 drive off\n"
                               "0 until StateRaceLiveFinished/race_result_train\n"
                               "0.8 " + Shot("again_result.png") +
                               "0.2 quit\n";
    const GameRun run = RunGame({"-logcategory", "avatar"}, script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    const std::string missing = run.MissingInOrder({"until StateRaceLiveStartMenu reached",
                                                    "until StateRaceLiveGhostStartMenu/race_ghost_train reached",
                                                    "until StateRaceLiveStartMenu reached",
                                                    "RaceLiveMode: starting the race",
                                                    "StateRaceLiveRacing: the player finished in",
                                                    "until StateRaceLiveFinished/race_result_train reached",
                                                    "RaceLiveMode: starting the race",
                                                    "until StateRaceLiveStarting reached",
                                                    "StateRaceLiveRacing: the player finished in",
                                                    "until StateRaceLiveFinished/race_result_train reached",
                                                    "GameInputScript: quit"});
    EXPECT_EQ(missing, "") << run.log;
    // The ghost menu did not start a run: two starts, the first run alone,
    // the second beside its ghost (both reach the finish).
    EXPECT_EQ(CountInLog(run.log, "RaceLiveMode: starting the race"), 2) << run.log;
    EXPECT_EQ(CountInLog(run.log, "finish line reached"), 3) << run.log;
    ExpectEveryShot(run);
    for (const char* name : {"again_first_starthouse.png", "again_starthouse.png"}) {
        const std::string shot = (mShots / name).string();
        // The skier stands in the middle of the picture...
        EXPECT_GT(StrongPixels(shot, 0.25, 0.75, 0.125, 0.9), 1000) << name;
        // ...and nothing of it reaches the bottom edge.
        EXPECT_EQ(StrongPixels(shot, 0.25, 0.75, 0.95, 1.0), 0) << name;
    }
}

// Another local player's training run is chosen in the ghost menu ("more"
// steps from the player's own to DemoRacer's), and the next training run
// races beside it; the result lists both.
// The longest run of pixels of one and the same neutral grey (no channel
// apart, darker than the snow) across the picture's bottom row, -1 without a
// picture. The ski tracks behind a racer seen from behind reach that row;
// drawn as marks in the snow they are blended into it and take the snow's
// tint, so a run of one flat grey there is a band painted over the slope.
int LongestFlatGreyRunAtTheBottom(const std::string& path)
{
    const Ro3Test::Picture picture = Ro3Test::LoadPicture(path);
    if (picture.pixels.empty())
        return -1;
    const unsigned char* row = &picture.pixels[static_cast<size_t>(picture.height - 1) * picture.width * 3];
    int longest = 0;
    int run = 0;
    for (int x = 0; x < picture.width; ++x) {
        const unsigned char* p = row + x * 3;
        const bool grey = p[0] == p[1] && p[1] == p[2] && p[0] < 220;
        run = grey && x > 0 && std::equal(p, p + 3, p - 3) ? run + 1 : (grey ? 1 : 0);
        longest = std::max(longest, run);
    }
    return longest;
}

// The largest change of brightness (the mean of the three channels) between
// two neighbouring pixels of the picture's bottom row, -1 without a picture.
// The ski tracks reach that row; marks in the snow melt into it, while a
// band with hard edges steps from the snow to its grey at once.
int SteepestStepAtTheBottom(const std::string& path)
{
    const Ro3Test::Picture picture = Ro3Test::LoadPicture(path);
    if (picture.pixels.empty())
        return -1;
    const unsigned char* row = &picture.pixels[static_cast<size_t>(picture.height - 1) * picture.width * 3];
    int steepest = 0;
    for (int x = 1; x < picture.width; ++x) {
        const unsigned char* p = row + x * 3;
        const int here = (p[0] + p[1] + p[2]) / 3;
        const int before = (p[-3] + p[-2] + p[-1]) / 3;
        steepest = std::max(steepest, std::abs(here - before));
    }
    return steepest;
}

TEST_F(RaceMenusProgram, AGhostChosenInTheGhostMenuRacesBesideTheTrainingRun)
{
    const std::string ghostRun = ReadText(sContent->Path() + "records/demo_training.txt");
    ASSERT_FALSE(ghostRun.empty());
    std::filesystem::create_directories(std::filesystem::path(ProfileFile()).parent_path());
    std::ofstream(ProfileFile()) << "<profiles active='ann'>"
                                    "<profile id='ann'><player nickname='ann' showagb='0'/><selected track='demo'/>"
                                    "</profile>"
                                    "<profile id='DemoRacer'><player nickname='DemoRacer' showagb='0'/>"
                                    "<trainingraces><trainingrace track='demo' weather='3' racedata='"
                                 << ghostRun << "'/></trainingraces></profile></profiles>";
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.3 key Return\n"
                               "0 until StateMenuTrackSelection\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveStartMenu\n"
                               "0.5 click race_startmenu/ghost\n"
                               "0 until StateRaceLiveGhostStartMenu/race_ghost_train 120\n"
                               "0.5 click race_ghost_train/more\n"
                               "0.8 " + Shot("ghost_chosen.png") +
                               "0.2 click race_ghost_train/close\n"
                               "0 until StateRaceLiveStartMenu\n"
                               "0.3 click race_startmenu/race\n"
                               "0 until StateRaceLiveStarting\n"
                               // Past the fly-over, on the race clock.
                               "0 until race:6\n"
                               "0 " + Shot("first_starthouse.png") +
                               "0.5 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               "1.5 " + Shot("ghost_racing.png") +
                               "0 until StateRaceLiveFinished 120\n"
                               "0 drive off\n"
                               "0 until StateRaceLiveFinished/race_result_train\n"
                               "0.8 " + Shot("ghost_result.png") +
                               "0.2 quit\n";
    const GameRun run = RunGame({"-logcategory", "avatar"}, script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    const std::string missing = run.MissingInOrder({"until StateRaceLiveGhostStartMenu/race_ghost_train reached",
                                                    "until StateRaceLiveStartMenu reached",
                                                    "RaceLiveMode: starting the race",
                                                    "StateRaceLiveRacing: the player finished in",
                                                    "until StateRaceLiveFinished/race_result_train reached",
                                                    "GameInputScript: quit"});
    EXPECT_EQ(missing, "") << run.log;
    // The player and DemoRacer's run both reach the finish.
    EXPECT_EQ(CountInLog(run.log, "finish line reached"), 2) << run.log;
    // The choice stays in the player's profile.
    const std::string profiles = ReadText(ProfileFile());
    EXPECT_NE(profiles.find("profile=\"DemoRacer\""), std::string::npos) << profiles;
    ExpectEveryShot(run);
    // The race against the ghost is drawn: its course, not the sky alone.
    EXPECT_EQ(Ro3Test::RaceFrameFinding(Ro3Test::LoadPicture((mShots / "ghost_racing.png").string())), "");
    // The player's ski tracks run from the skis to the bottom edge: marks in
    // the snow, not a flat grey road (a few pixels of one grey may meet by chance).
    const int flatGrey = LongestFlatGreyRunAtTheBottom((mShots / "ghost_racing.png").string());
    EXPECT_GE(flatGrey, 0);
    EXPECT_LT(flatGrey, 12);
    // Their sides melt into the snow: no step from the snow to a band.
    const int steepest = SteepestStepAtTheBottom((mShots / "ghost_racing.png").string());
    EXPECT_GE(steepest, 0);
    EXPECT_LE(steepest, 12);
}

// Those that are dark (no channel above 110): the stripes of a helmet, not
// the snow, the sky, the skier's shadow or a bright suit.
int DarkPixels(const std::string& path, double left, double right, double top, double bottom)
{
    return CountPixels(path, left, right, top, bottom, [](const unsigned char* p) {
        return std::max({p[0], p[1], p[2]}) <= 110;
    });
}

// DemoRacer races beside a recording of an earlier run of their own, sees
// the run through their own eyes for a while, and replays it: the ghost
// menu and the replay's ghost list each close on Escape, one step back; the
// replay's bar stands clear of the two-racer HUD (the screen checks fail
// the run otherwise), and the first-person pictures, in the race and in the
// replay, show the slope, not the inside of the racer's own helmet.
TEST_F(RaceMenusProgram, ARunBesideItsOwnGhostIsSeenThroughTheRacersEyesAndReplayed)
{
    const std::string ghostRun = ReadText(sContent->Path() + "records/demo_training.txt");
    ASSERT_FALSE(ghostRun.empty());
    std::filesystem::create_directories(std::filesystem::path(ProfileFile()).parent_path());
    std::ofstream(ProfileFile()) << "<profiles active='DemoRacer'>"
                                    "<profile id='DemoRacer'><player nickname='DemoRacer' showagb='0'/>"
                                    "<selected track='demo'/><trainingraces><trainingrace track='demo' weather='3' "
                                    "racedata='"
                                 << ghostRun << "'/></trainingraces></profile></profiles>";
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.3 key Return\n"
                               "0 until StateMenuTrackSelection\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.3 key Return\n"
                               "0 until StateRaceLiveStartMenu\n"
                               "0.5 click race_startmenu/ghost\n"
                               "0 until StateRaceLiveGhostStartMenu/race_ghost_train 120\n"
                               "0.8 " + Shot("eyes_ghostmenu.png") +
                               "0.2 key Escape\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/race 120\n"
                               "0.5 " + Shot("eyes_ghostmenu_left.png") +
                               "0.3 click race_startmenu/race\n"
                               "0 until StateRaceLiveStarting\n"
                               "0 until race:6\n"
                               "0.5 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               // The camera key is read as held: pressed for a moment.
                               "0.5 press c\n"
                               "0.2 release c\n"
                               "1 " + Shot("eyes_racing.png") +
                               "0 until StateRaceLiveFinished 120\n"
                               "0 drive off\n"
                               "0 until StateRaceLiveFinished/race_result_train\n"
                               "0.8 click race_result_train/replay\n"
                               "0 until StateRaceLiveReplay 120\n"
                               // Any key brings the bar back, which hides a
                               // few seconds of the race clock after the last.
                               "1 key Left Shift\n"
                               "0.1 " + Shot("eyes_replay.png") +
                               // Paused, from the TV camera past "behind" to
                               // the eyes: once with the camera key, once
                               // with the bar's Camera button.
                               "0.2 click race_replayer/pause\n"
                               "0.5 " + Shot("camera_paused.png") +
                               "0.1 key c\n"
                               "0.3 text race_replayer/cameraname\n"
                               "0 " + Shot("camera_key.png") +
                               "0.1 click race_replayer/camera\n"
                               "0.3 text race_replayer/cameraname\n"
                               "0 " + Shot("camera_button.png") +
                               "0.1 click race_replayer/play\n"
                               "0.1 key Left Shift\n"
                               "0.1 " + Shot("eyes_replay_firstperson.png") +
                               "0.2 click race_replayer/ghosts\n"
                               "0 until StateRaceLiveGhostReplay/race_replayghosts 120\n"
                               "1 " + Shot("eyes_replay_ghosts.png") +
                               "0.2 key Escape\n"
                               "0 until StateRaceLiveReplay/race_replayer 120\n"
                               "1 " + Shot("eyes_replay_ghosts_left.png") +
                               "0.2 quit\n";
    const GameRun run = RunGame({"-logcategory", "avatar"}, script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    EXPECT_FALSE(run.Logged("GameInputScript: no button")) << run.log;
    EXPECT_FALSE(run.Logged("RaceLiveMode: Escape, back to the menu")) << run.log;
    const std::string missing = run.MissingInOrder({"until StateRaceLiveStartMenu/race_startmenu/race reached",
                                                    "StateRaceLiveRacing: the player finished in",
                                                    "until StateRaceLiveReplay reached",
                                                    "until StateRaceLiveGhostReplay/race_replayghosts reached",
                                                    "until StateRaceLiveReplay/race_replayer reached",
                                                    "GameInputScript: quit"});
    EXPECT_EQ(missing, "") << run.log;
    ExpectEveryShot(run);
    // Below the horizon and left of the HUD the eyes see snow and the
    // skier's own shadow; the helmet's dark stripes covered a quarter to a
    // third of the picture (below the replay's bar in the replay).
    struct Seen {
        const char* shot;
        double top;
    };
    // The camera key changed the paused replay's camera as the Camera button
    // does, each naming the camera it brought and showing another picture.
    EXPECT_EQ(run.MissingInOrder({"until StateRaceLiveReplay reached",
                                  "GameInputScript: text race_replayer/cameraname: \"Behind the skier\"",
                                  "GameInputScript: text race_replayer/cameraname: \"Skier's view\""}),
              "")
        << run.log;
    const auto changed = [this](const char* before, const char* after) {
        const Ro3Test::Picture a = Ro3Test::LoadPicture((mShots / before).string());
        const Ro3Test::Picture b = Ro3Test::LoadPicture((mShots / after).string());
        if (a.pixels.empty() || a.pixels.size() != b.pixels.size())
            return -1;
        // The upper half, above the bar: the course as the camera sees it.
        int count = 0;
        for (size_t i = 0; i < a.pixels.size() / 2; i += 3)
            if (std::abs(int(a.pixels[i]) - int(b.pixels[i])) + std::abs(int(a.pixels[i + 1]) - int(b.pixels[i + 1])) +
                    std::abs(int(a.pixels[i + 2]) - int(b.pixels[i + 2])) >
                60)
                ++count;
        return count * 100 / int(a.pixels.size() / 6);
    };
    // Behind the skier, chosen in the paused replay, the view takes up the
    // skier where the replay stands: the slope, not the sky alone (the
    // start's glide, left unfinished by the run seen through the eyes,
    // threw the camera far off the course).
    EXPECT_EQ(Ro3Test::RaceFrameFinding(Ro3Test::LoadPicture((mShots / "camera_key.png").string())), "");
    EXPECT_GE(changed("camera_paused.png", "camera_key.png"), 10) << "the camera key changed no picture";
    EXPECT_GE(changed("camera_key.png", "camera_button.png"), 10) << "the Camera button changed no picture";
    for (const Seen& seen : {Seen{"eyes_racing.png", 0.7}, Seen{"eyes_replay_firstperson.png", 0.82}}) {
        const int dark = DarkPixels((mShots / seen.shot).string(), 0.3, 0.65, seen.top, 0.95);
        EXPECT_GE(dark, 0) << seen.shot;
        EXPECT_LT(dark, 1500) << seen.shot;
    }
}

} // namespace RaceMenusProgramTestLocal
