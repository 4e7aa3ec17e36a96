// The game program end to end: the content generator writes the demo content
// into a temporary folder, and the real `game` program starts on it headless
// (the null renderer, and OpenGL under SDL's offscreen driver), with its
// settings folder in a temporary XDG_CONFIG_HOME. The run reads its log
// "game.log" (UTF-16) from its working folder.
#include "game/Game.h"
#include "ads/AdCollection.h"
#include "ads/AdStatItem.h"
#include "app/startup/DeveloperSwitch.h"
#include "app/system/KeyNames.h"
#include "app/text/StringTable.h"
#include "app/application/TextEncryptionKey.h"
#include "core/codecs/Base64.h"
#include "core/codecs/TripleDesCbc.h"
#include "core/files/FileIO.h"
#include "core/math/MwcRandom.h"
#include "platform/window/KeyMap.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/ControlSettings.h"
#include "support/GameProgramRun.h"
#include "support/PictureFile.h"
#include "support/GeneratedContent.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tinyxml.h>
#include <vector>

namespace GameProgramTestLocal {

struct Outcome {
    int exitCode = -2;
    std::string log;
    std::string output;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pixels of a picture file, RGB from the top row; empty when it does not load.
std::vector<unsigned char> PicturePixels(const std::string& path, int* widthOut = nullptr)
{
    ilInit();
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool loaded = ilLoadImage(path.c_str()) != IL_FALSE;
    const int width = loaded ? ilGetInteger(IL_IMAGE_WIDTH) : 0;
    const int height = loaded ? ilGetInteger(IL_IMAGE_HEIGHT) : 0;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    loaded = loaded && width > 0 && height > 0 &&
             ilCopyPixels(0, 0, 0, width, height, 1, IL_RGB, IL_UNSIGNED_BYTE, pixels.data()) != 0;
    ilDeleteImages(1, &image);
    if (widthOut != nullptr)
        *widthOut = loaded ? width : 0;
    return loaded ? pixels : std::vector<unsigned char>();
}

// How many pixels of a picture lie near a colour (each channel within 40).
int CountNear(const std::string& path, int r, int g, int b)
{
    const std::vector<unsigned char> pixels = PicturePixels(path);
    int count = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        if (std::abs(pixels[i] - r) < 40 && std::abs(pixels[i + 1] - g) < 40 && std::abs(pixels[i + 2] - b) < 40)
            ++count;
    return count;
}

// The mean colour of a picture file (0..255 a channel); false when it does not load.
bool MeanColour(const std::string& path, double mean[3])
{
    ilInit();
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool loaded = ilLoadImage(path.c_str()) != IL_FALSE;
    const int width = loaded ? ilGetInteger(IL_IMAGE_WIDTH) : 0;
    const int height = loaded ? ilGetInteger(IL_IMAGE_HEIGHT) : 0;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    loaded = loaded && width > 0 && height > 0 &&
             ilCopyPixels(0, 0, 0, width, height, 1, IL_RGB, IL_UNSIGNED_BYTE, pixels.data()) != 0;
    ilDeleteImages(1, &image);
    if (!loaded)
        return false;
    for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (size_t i = c; i < pixels.size(); i += 3)
            sum += pixels[i];
        mean[c] = sum / (static_cast<double>(width) * height);
    }
    return true;
}

// The generated content, one folder for every test of this file.
class GameProgram : public Ro3Test::GeneratedContentSuite {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sContent->GeneratorExit(), 0) << ReadText(sContent->Path() + "program.out");
        // The player's option file lives in the working folder.
        std::filesystem::copy_file(sContent->Path() + "SystemConfig.xml", mWork.Path() + "SystemConfig.xml");
    }

    std::string ProfileFile() const { return mHome.Path() + "config/ro3/ski/demo/ProfileConfig.xml"; }

    // The first player "Player1" stored in the default look (dress style 0,
    // every hue 0: the dress red), where a new player's look is drawn from
    // the clock.
    void StoreDefaultLookedPlayer()
    {
        std::filesystem::create_directories(mHome.Path() + "config/ro3/ski/demo");
        Ro3::Ptr<Ro3::AppearanceSettings> look(new Ro3::AppearanceSettings());
        look->GetSkierAppearance();
        TiXmlDocument document;
        TiXmlElement* profiles = document.InsertEndChild(TiXmlElement("profiles"))->ToElement();
        profiles->SetAttribute("active", "Player1");
        TiXmlElement* profile = profiles->InsertEndChild(TiXmlElement("profile"))->ToElement();
        profile->SetAttribute("id", "Player1");
        TiXmlElement* online = profile->InsertEndChild(TiXmlElement("onlineprofile"))->ToElement();
        online->SetAttribute("appearance", look->ToText().GetText());
        ASSERT_TRUE(document.SaveFile(ProfileFile().c_str()));
    }

    // Every run plays an input script (by default it only ends the run after
    // two seconds of game time, since the game now stays in its menu).
    Outcome RunGame(const std::vector<std::string>& extra, bool nullRenderer = true,
                    const std::string& content = std::string(), const std::string& script = "2 quit\n")
    {
        {
            std::ofstream out(mWork.Path() + "input.txt");
            out << script;
        }
        std::vector<std::string> arguments = {
            "-quarn", Ro3::DeveloperSwitch::CheckValue(Ro3::DeveloperSwitch::ReadKey()).GetText(),
            "-game", "Ski", "-edition", "demo", "-language", "en", "-omrapath", "omra",
            "-installation", "00112233445566778899aabbccddeeff", "-lookseed", Ro3Test::kLookSeed, "-skiplauncher",
            "-res", content.empty() ? sContent->Path() : content};
        if (nullRenderer) {
            arguments.push_back("-null");
            arguments.push_back("1");
        }
        arguments.push_back("-inputscript");
        arguments.push_back(mWork.Path() + "input.txt");
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const std::map<std::string, std::string> settings = {
            {"HOME", mHome.Path()},
            {"XDG_CONFIG_HOME", mHome.Path() + "config"},
            {"XDG_RUNTIME_DIR", mWork.Path()},
            {"RO3_SETTINGS_FILE", mWork.Path() + "registry.xml"},
            {"SDL_VIDEODRIVER", "offscreen"},
            {"ALSOFT_DRIVERS", "null"}};
        std::map<std::string, std::string> environment = settings;
        for (const auto& [name, value] : mSettings)
            environment[name] = value;
        // The log is appended to: each run reads its own.
        std::error_code ignored;
        std::filesystem::remove(mWork.Path() + "game.log", ignored);
        Outcome outcome;
        outcome.exitCode =
            Ro3Test::RunProgramInFolder(Ro3Test::ProgramPath("game_program"), arguments, mWork.Path(), environment);
        outcome.log = Ro3Test::ReadStartChildLog(mWork.Path() + "game.log");
        Ro3Test::ExpectNoScreenFindings(outcome.log);
        outcome.output = ReadText(mWork.Path() + "program.out");
        return outcome;
    }

    // Boxes the program shows go to a stand-in for SDL's box helper, which
    // notes each box's title and text in the returned file.
    std::string NoteMessageBoxes()
    {
        mTools.Write("zenity", "#!/bin/sh\necho \"$@\" >> " + mTools.Path() + "boxes.txt\n");
        std::filesystem::permissions(mTools.Path() + "zenity", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        mSettings["PATH"] = mTools.Path() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
        return mTools.Path() + "boxes.txt";
    }

    TempFolder mWork;
    TempFolder mHome;
    TempFolder mTools;
    // Set for the program's runs besides the fixed ones.
    std::map<std::string, std::string> mSettings;
};

int CountProfiles(const std::string& file, std::string& active)
{
    TiXmlDocument document;
    if (!document.LoadFile(file.c_str()) || document.RootElement() == nullptr)
        return -1;
    const char* id = document.RootElement()->Attribute("active");
    active = id != nullptr ? id : "";
    int count = 0;
    for (TiXmlElement* profile = document.RootElement()->FirstChildElement("profile"); profile != nullptr;
         profile = profile->NextSiblingElement("profile"))
        ++count;
    return count;
}

TEST_F(GameProgram, TheGeneratorWritesEveryFileTheGameReads)
{
    for (const char* file : {"AppConfig.xml", "SystemConfig.xml", "strings.xml", "gui/gui.xml", "fonts.pak"})
        EXPECT_TRUE(std::filesystem::exists(sContent->Path() + file)) << file;
    TiXmlDocument gui;
    ASSERT_TRUE(gui.LoadFile((sContent->Path() + "gui/gui.xml").c_str()));
    std::vector<std::string> dialogs;
    for (TiXmlElement* element = gui.RootElement()->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        if (element->Attribute("id") != nullptr)
            dialogs.push_back(element->Attribute("id"));
    }
    for (const char* name : {"messagebox", "networkbox", "networkbox_retry", "common_popup", "background", "helpbox"})
        EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), name), dialogs.end()) << name;
    // The fonts the GUI names are served from the packed archive.
    Ro3::Ptr<Ro3::FileIO> files(new Ro3::FileIO());
    files->AddSearchPath(sContent->Path().c_str(), false, false);
    for (const char* font : {"fonts.pak/DejaVuSans.ttf", "fonts.pak/DejaVuSans-Bold.ttf"}) {
        int64_t size = 0;
        EXPECT_TRUE(files->GetSize(font, size)) << font;
        EXPECT_GT(size, 10000) << font;
    }
}

// Every key the key page or a help text can name has a text of its own in the
// demo's strings, so no "key_..." id reaches the screen.
TEST_F(GameProgram, EveryNamedKeyHasItsTextInTheDemoStrings)
{
    TiXmlDocument strings;
    ASSERT_TRUE(strings.LoadFile((sContent->Path() + "strings.xml").c_str()));
    Ro3::StringTable table(strings.RootElement());
    table.SetLanguage("en");
    table.Build();
    int named = 0;
    for (int32_t key = 0; key < 256; ++key) {
        const char* name = Ro3::FindKeyName(key);
        if (name == nullptr)
            continue;
        ++named;
        std::wstring text;
        EXPECT_TRUE(table.GetString(text, Ro3::String("key_") + name)) << name;
        EXPECT_FALSE(text.empty()) << name;
    }
    EXPECT_GT(named, 40);
}

// The chat's texts join the game's string tables, and an element's text is
// looked up by its bare id first: no chat key may be the id of an element of
// the game's dialogs, or the chat renames the game's buttons (the main menu's
// "Play" read "Join").
TEST_F(GameProgram, TheChatsTextsNeverNameAnElementOfTheGamesDialogs)
{
    TiXmlDocument gui;
    ASSERT_TRUE(gui.LoadFile((sContent->Path() + "gui/gui.xml").c_str()));
    std::vector<std::string> elementIds;
    std::vector<const TiXmlElement*> pending = {gui.RootElement()};
    while (!pending.empty()) {
        const TiXmlElement* element = pending.back();
        pending.pop_back();
        for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            if (element != gui.RootElement() && child->Attribute("id") != nullptr)
                elementIds.push_back(child->Attribute("id"));
            pending.push_back(child);
        }
    }
    ASSERT_NE(std::find(elementIds.begin(), elementIds.end(), "play"), elementIds.end());
    TiXmlDocument chat;
    ASSERT_TRUE(chat.LoadFile((sContent->Path() + "xmpp/xmppstrings.xml").c_str()));
    int keys = 0;
    for (const TiXmlElement* group = chat.RootElement()->FirstChildElement("group"); group != nullptr;
         group = group->NextSiblingElement("group")) {
        for (const TiXmlElement* text = group->FirstChildElement("string"); text != nullptr;
             text = text->NextSiblingElement("string")) {
            const char* key = text->Attribute("id");
            ASSERT_NE(key, nullptr);
            ++keys;
            EXPECT_EQ(std::find(elementIds.begin(), elementIds.end(), key), elementIds.end()) << key;
        }
    }
    EXPECT_GT(keys, 50);
}

TEST_F(GameProgram, FirstStartWithTheNullRendererMakesPlayer1AndOpensTheMainMenu)
{
    // Each run ends once the main menu shows, however long a busy machine takes to load.
    const std::string quitAtTheMainMenu = "0 until StateMenuMain\n0 quit\n";
    const Outcome first = RunGame({}, true, std::string(), quitAtTheMainMenu);
    EXPECT_EQ(first.exitCode, 0) << first.log << first.output;
    for (const char* line : {"Edition=demo", "Game::Startup() first player 'Player1' created", "using lockable geometry: 1",
                             "Game::PostStartup() avatar: 4 dresses, 3 skis, 2 helmets",
                             "StateLoadingGlobals: global resources loaded, opening the first mode",
                             "MenuModeBase: opened on 'StateMenuMain'", "GameInputScript: quit"})
        EXPECT_TRUE(first.Logged(line)) << line << "\n" << first.log;
    EXPECT_FALSE(first.Logged("test server")) << first.log;
    // Shut-down releases every object it made, the skier's pictures too.
    const std::string leftOver = ReadText(mWork.Path() + "AppLog.txt");
    EXPECT_EQ(leftOver.find("Not all objects were deleted"), std::string::npos) << leftOver;
    ASSERT_TRUE(std::filesystem::exists(ProfileFile())) << first.log;
    struct stat status;
    ASSERT_EQ(stat(ProfileFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::string active;
    EXPECT_EQ(CountProfiles(ProfileFile(), active), 1);
    EXPECT_EQ(active, "Player1");

    // The second start finds the player: no new one, the same file.
    const Outcome second = RunGame({}, true, std::string(), quitAtTheMainMenu);
    EXPECT_EQ(second.exitCode, 0) << second.log;
    EXPECT_FALSE(second.Logged("first player")) << second.log;
    EXPECT_EQ(CountProfiles(ProfileFile(), active), 1);
    EXPECT_EQ(active, "Player1");
}

TEST_F(GameProgram, StartsWithTheOpenGLRendererOffscreen)
{
    // The run ends once the main menu shows, however long a busy machine takes to load.
    const Outcome run = RunGame({}, false, std::string(), "0 until StateMenuMain\n0.2 quit\n");
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    EXPECT_TRUE(run.Logged("Game::PostStartup() avatar: 4 dresses, 3 skis, 2 helmets")) << run.log;
    EXPECT_TRUE(run.Logged("MenuModeBase: opened on 'StateMenuMain'")) << run.log;
    std::string active;
    EXPECT_EQ(CountProfiles(ProfileFile(), active), 1);
    EXPECT_EQ(active, "Player1");
}

TEST_F(GameProgram, OptionsChooseTheFirstModeServerAndModules)
{
    struct Case {
        std::vector<std::string> options;
        const char* line;
        int exitCode;
        // What the run waits for before it ends: a slow build (the sanitizers)
        // takes longer than any fixed time to load. Runs that end by
        // themselves never reach the menu.
        const char* script = "0 until StateMenuMain\n0.2 quit\n";
    };
    const int none = Ro3::Game::kExitNoInitialMode;
    const Case cases[] = {
        {{"-initialmode", "RaceMode"}, "Game: training race on track 1, weather 3", 0,
         "0 until StateRaceLiveStartMenu\n0.2 quit\n"},
        // Track 5 is not configured: the menu opens instead.
        {{"-initialmode", "racemode", "-trackid", "5", "-weatherid", "1"}, "the first race could not be started", 0},
        {{"-initialmode", "TVMODE"}, "can not open tvmode, missing parameter trackid", none},
        {{"-initialmode", "tvmode", "-trackid", "7"}, "Game: TV race on track 7, weather 3 asked", none},
        // On a known track the TV mode loads it and shows its menu.
        {{"-initialmode", "tvmode", "-trackid", "1"}, "RaceTvMode::Init: track 1, weather 3", 0,
         "0 until StateRaceTvMenu\n0.2 quit\n"},
        // Without "trackid" the benchmark looks for the track named "gro", which the demo content does not have.
        {{"-initialmode", "benchmarkmode", "-fps", "30"}, "benchmark at 30 fps on track -1, weather 3", none},
        // The cash race loads its track and logs in on the cash path.
        {{"-initialmode", "cashmode"}, "Game: cash race asked", 0, "0 until StateCashLogin\n0.2 quit\n"},
        {{"-testserver", "4"}, "Game::Startup() test server (4) undefined", 0},
        {{"-module", "video", "-module", "VIDEO"}, "Game::PreStartup() module VIDEO: video mode on", 0},
    };
    for (const Case& c : cases) {
        const Outcome run = RunGame(c.options, true, std::string(), c.script);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.line << "\n" << run.log;
        EXPECT_TRUE(run.Logged(c.line)) << c.line << "\n" << run.log;
    }
    // The module in lower case switches nothing on.
    const Outcome lower = RunGame({"-module", "video"}, true, std::string(), "0 until StateMenuMain\n0.2 quit\n");
    EXPECT_FALSE(lower.Logged("video mode on")) << lower.log;
    EXPECT_FALSE(lower.Logged("test server")) << lower.log;
}

// A developer can run the game's commands over the multiplexed link to the
// local multiplexer; without "-developer" the option does nothing.
TEST_F(GameProgram, TheDevelopersMuxServerOptionOpensTheMultiplexedLink)
{
    Ro3Test::PeerProcess mux;
    ASSERT_TRUE(mux.StartToolServer("muxserver.py", {})) << mux.GetError();
    const std::string address = "127.0.0.1:" + std::to_string(mux.GetPort());
    const Outcome plain = RunGame({"-muxserver", address}, true, std::string(), "0 until StateMenuMain\n0.2 quit\n");
    EXPECT_EQ(plain.exitCode, 0) << plain.log;
    EXPECT_FALSE(plain.Logged("muxserver:")) << plain.log;
    EXPECT_EQ(mux.ReadRequestLog().find("open"), std::string::npos);

    const Outcome run = RunGame({"-developer", "1", "-muxserver", address}, true, std::string(),
                                "0 until StateMenuMain\n0.5 quit\n");
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_TRUE(run.Logged("muxserver: the multiplexed protocol to 127.0.0.1:" + std::to_string(mux.GetPort()) +
                           " replaces the game's"))
        << run.log;
    EXPECT_NE(mux.ReadRequestLog().find("open cryptodirect index 0"), std::string::npos) << mux.ReadRequestLog();
}

TEST_F(GameProgram, AMissingAvatarStopsTheStartWithItsLine)
{
    TempFolder content;
    std::filesystem::copy(sContent->Path(), content.Path(), std::filesystem::copy_options::recursive |
                                                                 std::filesystem::copy_options::overwrite_existing);
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((content.Path() + "AppConfig.xml").c_str()));
    TiXmlElement* edition = config.RootElement()->FirstChildElement("editions")->FirstChildElement("edition");
    ASSERT_NE(edition, nullptr);
    edition->RemoveChild(edition->FirstChildElement("avatar"));
    ASSERT_TRUE(config.SaveFile((content.Path() + "AppConfig.xml").c_str()));

    const Outcome run = RunGame({}, true, content.Path());
    // PostStartup refused: the game never ran (-1 as a Linux exit status).
    EXPECT_EQ(run.exitCode, 255) << run.log;
    EXPECT_TRUE(run.Logged("missing or incomplete <avatar> in <edition>")) << run.log;
    EXPECT_FALSE(run.Logged("MenuModeBase: opened")) << run.log;
}

TEST_F(GameProgram, AnActiveIdNamingNoProfileActivatesTheFirstProfile)
{
    std::filesystem::create_directories(mHome.Path() + "config/ro3/ski/demo");
    {
        std::ofstream out(ProfileFile());
        out << "<profiles active=\"Ghost\"><profile id=\"Anna\"/><profile id=\"Bert\"/></profiles>";
    }
    const Outcome run = RunGame({}, true, std::string(), "0 until StateMenuMain\n0 quit\n");
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_TRUE(run.Logged("active profile 'Ghost' not found, activated 'Anna' instead")) << run.log;
    std::string active;
    EXPECT_EQ(CountProfiles(ProfileFile(), active), 2);
    EXPECT_EQ(active, "Anna");
}

// The program driven headless through SDL key events, as a player would: the
// main menu, the play menu, the training choice, the track selection, the
// race on the demo track (its loading screen, its start menu, the start house
// with the player's skier, which pushes off when the start key (Up) goes
// down, the run with its HUD, steered by the arrow keys, paused and counted
// back into by Escape, down to the finish
// and the result) and Escape back to the main menu, with a screenshot of each
// screen kept in the test's output folder (test-output/menu_to_race/ under the
// folder the test runs in).
// The pixels of the picture's top left (left third, top sixteenth) as white
// as a text; -1 without a picture. The menu shows only its blue sky there.
int WhitePixelsAtTheTopLeft(const std::string& path)
{
    const Ro3Test::Picture picture = Ro3Test::LoadPicture(path);
    if (picture.pixels.empty())
        return -1;
    int white = 0;
    for (int y = 0; y < picture.height / 16; ++y)
        for (int x = 0; x < picture.width / 3; ++x) {
            const unsigned char* p = &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 3];
            white += std::min({p[0], p[1], p[2]}) > 200 ? 1 : 0;
        }
    return white;
}

// The credits open one box and at once another in its place, before the
// first was ever shown: the first frames show the main menu's sky and the
// new box, not the texts of the box that never came, which stood stacked
// at the screen's top left through its close animation.
TEST_F(GameProgram, TheCreditsDrawNothingOfTheBoxTheyReplaceBeforeItWasShown)
{
    const std::filesystem::path shots = std::filesystem::absolute("test-output/credits_frames");
    std::filesystem::create_directories(shots);
    std::string script = "0 until StateMenuMain\n"
                         "0 until StateMenuMain/mainmenu/credits\n"
                         // From "play" past "options" and "video" to "credits".
                         "0.3 key Down\n"
                         "0.2 key Down\n"
                         "0.2 key Down\n"
                         "0.2 key Return\n";
    std::vector<std::string> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back((shots / ("frame" + std::to_string(i) + ".png")).string());
        std::filesystem::remove(frames.back());
        script += "0 shot " + frames.back() + "\n";
    }
    script += "0 until StateMenuCredits\n1 quit\n";
    const Outcome outcome = RunGame({}, false, std::string(), script);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    for (const std::string& frame : frames)
        EXPECT_EQ(WhitePixelsAtTheTopLeft(frame), 0) << frame;
}

TEST_F(GameProgram, KeysLeadFromTheMainMenuThroughATrainingRaceToTheFinishAndBack)
{
    const std::filesystem::path shots = std::filesystem::absolute("test-output/menu_to_race");
    std::filesystem::create_directories(shots);
    const char* const names[] = {"startup.png", "mainmenu.png", "playmenu.png", "trackselection.png",
                                 "loading.png", "startmenu.png", "starting.png", "racing.png",
                                 "paused.png", "resume.png", "finished.png", "backtomenu.png"};
    for (const char* name : names)
        std::filesystem::remove(shots / name);
    auto shot = [&shots](const char* name) { return "shot " + (shots / name).string() + "\n"; };
    // The first shot falls while the start-up loading screen is up.
    const std::string script = "0 until StateLoadingGlobalResources\n"
                               "0 " + shot("startup.png") +
                               "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.5 " + shot("mainmenu.png") +
                               "0.2 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.5 " + shot("playmenu.png") +
                               "0.2 key Return\n"
                               "0 until StateMenuTrackSelection\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.5 " + shot("trackselection.png") +
                               // The focus rests on "race".
                               "0.2 key Return\n"
                               "0 until Ro3.StateLoadingRace\n"
                               "0 " + shot("loading.png") +
                               "0 until StateRaceLiveStartMenu\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/menu\n"
                               "0.5 " + shot("startmenu.png") +
                               "0.2 key Return\n"
                               "0 until StateRaceLiveStarting\n"
                               // The skier waits in the start house for the start key.
                               "1.5 " + shot("starting.png") +
                               "0 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               // Once the camera's 3 s glide from the start house
                               // to behind the skier is over, on the race clock
                               // (which runs up to four times as fast as the
                               // script's, and a slow frame holds back).
                               "0 until race:4\n"
                               "0 " + shot("racing.png") +
                               // Escape pauses the run, and again counts back into it.
                               "0.5 key Escape\n"
                               "0 until StateRaceLivePaused\n"
                               "0.3 " + shot("paused.png") +
                               "0.2 key Escape\n"
                               "0 until StateRaceLiveResume\n"
                               "0.1 " + shot("resume.png") +
                               "0 until StateRaceLiveRacing\n"
                               // The run goes on the race clock, which a slow
                               // frame holds back: on a busy machine the finish
                               // comes minutes later.
                               "0 until StateRaceLiveFinished 300\n"
                               "0 drive off\n"
                               "0.3 " + shot("finished.png") +
                               "0.2 key Escape\n"
                               "0 until StateMenuMain\n"
                               "0.5 " + shot("backtomenu.png") +
                               "0.2 quit\n";
    // The skier the screenshots look for wears the default look.
    StoreDefaultLookedPlayer();
    const std::string boxes = NoteMessageBoxes();
    // Race time passes four times as fast as real time in the plain build: the
    // same run, sooner over.
    const Outcome run = RunGame({"-developer", "1", "-timescale", Ro3Test::kRaceTimeScale}, false, std::string(), script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    // Nothing was logged as an error: a developer's run ends without the box
    // that says so.
    EXPECT_FALSE(std::filesystem::exists(boxes)) << ReadText(boxes) << "\n" << run.log;
    EXPECT_TRUE(run.Logged(std::string("Game::Startup() time scale ") + Ro3Test::kRaceTimeScale)) << run.log;
    const char* const order[] = {"MenuModeBase: opened on 'StateMenuMain'",
                                 "MenuModeBase: entered 'StateMenuPlay'",
                                 "MenuModeBase: entered 'StateMenuTrackSelection'",
                                 "Game: training race on track 1, weather 3",
                                 "RaceLiveMode::Init: track 1 'demo', weather 3, race type 0",
                                 "until StateRaceLiveStartMenu reached",
                                 "RaceLiveMode: starting the race",
                                 "until StateRaceLiveStarting reached",
                                 "GameInputScript: shot",
                                 "StateRaceLiveStarting: the player pushes off",
                                 "until StateRaceLiveRacing reached",
                                 "until StateRaceLivePaused reached",
                                 "until StateRaceLiveResume reached",
                                 "until StateRaceLiveRacing reached",
                                 "StateRaceLiveRacing: the player finished in",
                                 "until StateRaceLiveFinished reached",
                                 "RaceLiveMode: Escape, back to the menu",
                                 "GameInputScript: quit"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = run.log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.log;
        at = found;
    }
    // The track loaded whole: no missing part of it was logged on the way.
    const std::string race = run.log.substr(run.log.find("RaceLiveMode::Init"));
    for (const char* missing : {"trackcurve missing", "missing terrain map", "has no scene or course",
                                "has no camera", "failed to load", "skier could not be made"})
        EXPECT_EQ(race.find(missing), std::string::npos) << missing << "\n" << race;
    // No body of the racer's world is thrown about, before or after the finish.
    EXPECT_EQ(race.find("SIM ERROR"), std::string::npos) << race;
    // Every file the GUI resource loads is there, and every button has its pictures.
    for (const char* missing : {"at least one loader failed", "GuiButton: SceneObject not found"})
        EXPECT_FALSE(run.Logged(missing)) << missing << "\n" << run.log;
    // Nothing the menus and the race ask for is missing from the content: no
    // line of the run says that something could not be loaded or was not
    // found, except the warning each numbered list of the track ends with
    // (the first number past its last curve, the first banner collision mesh
    // the track lacks).
    const char* const listEnds[] = {"spline finish_curveShape3 not found", "spline nets_curveShape2 not found",
                                    "spline nets_hanging_curveShape2 not found", "spline boards_curveShape4 not found",
                                    "bannersCollShape1 not found"};
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);) {
        const bool listEnd = std::any_of(std::begin(listEnds), std::end(listEnds),
                                         [&line](const char* end) { return line.find(end) != std::string::npos; });
        if (listEnd)
            continue;
        for (const char* word : {"could not load", "failed to load", "not found", "missing", "not a compressed blob",
                                 "loading failed", "not power of two"})
            EXPECT_EQ(line.find(word), std::string::npos) << line;
    }
    // The lists the walls and the finish are built from have their curves.
    for (const char* end : listEnds)
        EXPECT_TRUE(run.Logged(end)) << end << "\n" << run.log;
    // Back in the menu the main menu opened a second time.
    EXPECT_NE(run.log.find("StateMenuMain", run.log.find("Escape, back to the menu")), std::string::npos) << run.log;
    for (const char* name : names)
        EXPECT_GT(Ro3Test::ShotSize((shots / name).string()), 1000u) << name << "\n" << run.log;
    // The HUD's read-outs (orange) show from the start on and not before it:
    // the start menu's only orange is the small sun of its weather icon.
    const int orangeBefore = CountNear((shots / "startmenu.png").string(), 0xFF, 0x8C, 0x00);
    EXPECT_LT(orangeBefore, 200);
    EXPECT_GT(CountNear((shots / "racing.png").string(), 0xFF, 0x8C, 0x00), orangeBefore + 50);
    // The player's skier (its dress red) is seen once the run has started,
    // with the camera behind it. (In the start house the fly-over shows the
    // skier far off, under the start's red and white arch.)
    EXPECT_GT(CountNear((shots / "racing.png").string(), 0xFF, 0x10, 0x10), 400);
    // The loading and menu screens show the generated blue backgrounds: not
    // black, and not the red and white picture of a texture that is missing.
    for (const char* name : {"startup.png", "loading.png", "mainmenu.png", "backtomenu.png"}) {
        double mean[3] = {0.0, 0.0, 0.0};
        ASSERT_TRUE(MeanColour((shots / name).string(), mean)) << name;
        EXPECT_GT(mean[2], 80.0) << name;
        EXPECT_GT(mean[2], mean[0] + 30.0) << name << " red " << mean[0] << " blue " << mean[2];
    }
}

// A track file cut in half: the race is not built from what loaded (no white
// screen with the HUD's bare keys); the player is back in the main menu, where
// a message box names the file, and after its "OK" the menu works as before.
// The box's picture is kept in test-output/load_failure/.
TEST_F(GameProgram, ADamagedTrackFileTakesThePlayerBackToTheMenuWithAMessageNamingIt)
{
    TempFolder content;
    std::filesystem::copy(sContent->Path(), content.Path(), std::filesystem::copy_options::recursive |
                                                                 std::filesystem::copy_options::overwrite_existing);
    const std::string track = content.Path() + "scene/demo/scene_ski.wmof";
    std::filesystem::resize_file(track, std::filesystem::file_size(track) / 2);
    const std::filesystem::path shots = std::filesystem::absolute("test-output/load_failure");
    std::filesystem::create_directories(shots);
    std::filesystem::remove(shots / "damaged_track.png");
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.5 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.5 key Return\n"
                               "0 until StateMenuTrackSelection\n"
                               "0 until StateMenuTrackSelection/trackselection/back\n"
                               "0.5 key Return\n"
                               // The loading screen may come and go within
                               // the frames a key takes to arrive: the log
                               // tells the load and its failure.
                               "0 until StateMenuMain/messagebox/okay 120\n"
                               "1 shot " + (shots / "damaged_track.png").string() + "\n"
                               "0.2 click messagebox/okay\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.5 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0.2 quit\n";
    const Outcome run = RunGame({"-developer", "1"}, false, content.Path(), script);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    const char* const order[] = {"Game: training race on track 1, weather 3",
                                 "Streamloader scene/demo/scene_ski failed",
                                 "Application: 'scene/demo/scene_ski' could not be loaded (RaceLiveMode), back to the menu",
                                 "Ro3StateMain: the message box names 'scene/demo/scene_ski', which did not load",
                                 "MenuModeBase: opened on 'StateMenuMain'",
                                 "GameInputScript: click messagebox/okay",
                                 "until StateMenuPlay reached"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = run.log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.log;
        at = found;
    }
    // Nothing of the race was built or started.
    for (const char* line : {"has no scene or course", "trackcurve missing", "RaceLiveMode: starting the race"})
        EXPECT_FALSE(run.Logged(line)) << line << "\n" << run.log;
    EXPECT_GT(Ro3Test::ShotSize((shots / "damaged_track.png").string()), 1000u) << run.log;
}

// Without its GUI document the game cannot show a menu: it ends at once with
// a message naming the file (the system's message box; -1 as a Linux exit
// status) instead of running on before a bare background.
TEST_F(GameProgram, AMissingGuiDocumentEndsTheGameWithAMessageNamingIt)
{
    TempFolder content;
    std::filesystem::copy(sContent->Path(), content.Path(), std::filesystem::copy_options::recursive |
                                                                 std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(content.Path() + "gui/gui.xml");
    const Outcome run = RunGame({}, true, content.Path());
    EXPECT_EQ(run.exitCode, 255) << run.log;
    EXPECT_TRUE(run.Logged("System::Shutdown() Error -1: The game could not load 'gui/gui.xml': the file is missing "
                           "or damaged.")) << run.log;
    EXPECT_FALSE(run.Logged("MenuModeBase: opened")) << run.log;
}

// An edition that configures a splash shows the content's two splash
// pictures, each fading in, staying and fading out, before the start-up
// loading screen and the main menu; a shot inside each picture's stay shows
// it (kept in test-output/splash/).
TEST_F(GameProgram, AnEditionWithASplashShowsBothSplashPicturesBeforeTheMenu)
{
    TempFolder content;
    std::filesystem::copy(sContent->Path(), content.Path(), std::filesystem::copy_options::recursive |
                                                                 std::filesystem::copy_options::overwrite_existing);
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((content.Path() + "AppConfig.xml").c_str()));
    TiXmlElement* edition = config.RootElement()->FirstChildElement("editions")->FirstChildElement("edition");
    ASSERT_NE(edition, nullptr);
    // The demo edition's splash, held longer.
    TiXmlElement* splash = edition->FirstChildElement("splash");
    ASSERT_NE(splash, nullptr);
    splash->SetAttribute("fadetime", "0.3");
    // Long pictures, so that a shot lands inside each even where frames are
    // slow (the sanitizers' build draws a frame in a good part of a second,
    // a loaded machine stalls a frame for seconds).
    splash->SetAttribute("staytime", "6.0");
    splash->SetAttribute("allowskip", "1");
    ASSERT_TRUE(config.SaveFile((content.Path() + "AppConfig.xml").c_str()));

    const std::filesystem::path shots = std::filesystem::absolute("test-output/splash");
    std::filesystem::create_directories(shots);
    for (const char* name : {"splash1.png", "splash2.png", "mainmenu.png"})
        std::filesystem::remove(shots / name);
    // Each picture is whole from 0.3 s to 6.3 s of its 6.6 s, and a shot
    // saves the next frame drawn: each shot falls in the middle, 3.3 s
    // into its own picture, with 3 s to spare for slow frames either side.
    // The times count from each picture's fade-in (its fading state), not
    // from the script's start: the start-up before it and the second
    // picture's load take frames the splash does not count. Between the
    // pictures the splash loads the next one for a frame. A key then closes
    // the splash instead of waiting out the second picture.
    const std::string script = "0 until Ro3.StateSplashModeFading\n"
                               "3.3 shot " + (shots / "splash1.png").string() + "\n" +
                               "0 until Ro3.StateSplashModeLoading\n"
                               "0 until Ro3.StateSplashModeFading\n"
                               "3.3 shot " + (shots / "splash2.png").string() + "\n" +
                               "0 key Left Shift\n"
                               "0 until StateMenuMain\n" +
                               "0.3 shot " + (shots / "mainmenu.png").string() + "\n" +
                               "0.2 quit\n";
    const Outcome run = RunGame({}, false, content.Path(), script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    EXPECT_TRUE(run.Logged("Game: the splash shows the content's pictures")) << run.log;
    EXPECT_TRUE(run.Logged("MenuModeBase: opened on 'StateMenuMain'")) << run.log;
    double first[3] = {0.0, 0.0, 0.0};
    double second[3] = {0.0, 0.0, 0.0};
    ASSERT_TRUE(MeanColour((shots / "splash1.png").string(), first)) << run.log;
    ASSERT_TRUE(MeanColour((shots / "splash2.png").string(), second)) << run.log;
    // The first picture is red, the second green.
    EXPECT_GT(first[0], first[2] + 30.0) << first[0] << " " << first[1] << " " << first[2];
    EXPECT_GT(second[1], second[0] + 30.0) << second[0] << " " << second[1] << " " << second[2];
}

// The demo edition's main menu shows two banners on named ad slots: the ad
// manager counts their exposure while the menu is up and keeps the counts in
// the player's profile file ("as": name, collection, race summary, then the
// installation's ad id), from where they go to the server. Dialogs show once
// their textures loaded, which takes a renderer: the run draws with OpenGL.
TEST_F(GameProgram, TheMainMenuCountsTheExposureOfItsTwoBannersIntoTheProfile)
{
    const std::filesystem::path shots = std::filesystem::absolute("test-output/main_menu");
    std::filesystem::create_directories(shots);
    std::error_code missing;
    std::filesystem::remove(shots / "mainmenu.png", missing);
    const Outcome run = RunGame({"-logcategory", "omrageneral"}, false, std::string(),
                                "0 until StateMenuMain\n1 shot " + (shots / "mainmenu.png").string() +
                                    "\n0.5 quit\n");
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_TRUE(run.Logged("AdStatsGui::GuiAdBegin() id 1 group 1, banner 101")) << run.log;
    EXPECT_TRUE(run.Logged("AdStatsGui::GuiAdBegin() id 2 group 1, banner 102")) << run.log;
    // Both slots show their banner's picture (the ad folder's red and green
    // bands), each a 4:1 band of about 127 x 31 pixels on the 1024 x 768 shot.
    const std::string shot = (shots / "mainmenu.png").string();
    EXPECT_GT(CountNear(shot, 200, 40, 40), 2500) << shot;
    EXPECT_GT(CountNear(shot, 40, 150, 60), 2500) << shot;
    // The menu background's two slots, which no banner fills, show nothing:
    // their free picture stood there as two bare grey boxes of about 150 x 37
    // (some 7000 grey pixels with the pale edges of the mountains and banners).
    EXPECT_LT(CountNear(shot, 160, 160, 160), 3000) << shot;

    TiXmlDocument profile;
    ASSERT_TRUE(profile.LoadFile(ProfileFile().c_str())) << run.log;
    TiXmlElement* stored = profile.RootElement()->FirstChildElement("as");
    ASSERT_NE(stored, nullptr) << ReadText(ProfileFile());
    const std::string text = stored->Attribute("data") != nullptr ? stored->Attribute("data") : "";
    // The first record is the player's: "<nickname>,<collection>,<summary>".
    const size_t first = text.find(',');
    const size_t second = text.find(',', first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    Ro3::AdCollection collection(Ro3::String(text.substr(0, first).c_str()),
                                 Ro3::String(text.substr(first + 1, second - first - 1).c_str()));
    std::map<int32_t, float> exposure;
    for (const auto& item : collection.GetItems())
        exposure[item->GetSlotId()] += item->GetIntegralTotal();
    EXPECT_GT(exposure[1], 0.0f) << text;
    EXPECT_GT(exposure[2], 0.0f) << text;
}

// The demo edition starts with its splash: both pictures, then the menu.
TEST_F(GameProgram, TheDemoEditionShowsItsSplashBeforeTheMenu)
{
    const Outcome run = RunGame({}, true, std::string(), "0 until StateMenuMain\n0.1 quit\n");
    EXPECT_EQ(run.exitCode, 0) << run.log;
    const size_t shown = run.log.find("Game: the splash shows the content's pictures");
    ASSERT_NE(shown, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("MenuModeBase: opened on 'StateMenuMain'", shown), std::string::npos) << run.log;
}

// Without a splash in the edition the start goes straight to the loading screen.
TEST_F(GameProgram, AnEditionWithoutASplashShowsNone)
{
    TempFolder content;
    std::filesystem::copy(sContent->Path(), content.Path(), std::filesystem::copy_options::recursive |
                                                                 std::filesystem::copy_options::overwrite_existing);
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((content.Path() + "AppConfig.xml").c_str()));
    TiXmlElement* edition = config.RootElement()->FirstChildElement("editions")->FirstChildElement("edition");
    ASSERT_NE(edition, nullptr);
    while (TiXmlElement* splash = edition->FirstChildElement("splash"))
        edition->RemoveChild(splash);
    ASSERT_TRUE(config.SaveFile((content.Path() + "AppConfig.xml").c_str()));
    const Outcome run = RunGame({}, true, content.Path(), "0 until StateMenuMain\n0.1 quit\n");
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_FALSE(run.Logged("the splash shows")) << run.log;
    EXPECT_TRUE(run.Logged("MenuModeBase: opened on 'StateMenuMain'")) << run.log;
}

// The profile's attribute of a group, or "<none>".
std::string ProfileGroupAttribute(const std::string& file, const char* group, const char* attribute)
{
    TiXmlDocument document;
    if (!document.LoadFile(file.c_str()) || document.RootElement() == nullptr)
        return "<none>";
    TiXmlElement* profile = document.RootElement()->FirstChildElement("profile");
    TiXmlElement* element = profile != nullptr ? profile->FirstChildElement(group) : nullptr;
    const char* value = element != nullptr ? element->Attribute(attribute) : nullptr;
    return value != nullptr ? value : "<none>";
}

// Pixels of a picture region in a colour of the hue (degrees) at full
// saturation, as the suit's dress colour is: the pale sky, snow and buttons
// behind the preview stay below the saturation asked for.
int CountHuePixels(const std::string& path, double hue, int left, int right)
{
    int width = 0;
    const std::vector<unsigned char> pixels = PicturePixels(path, &width);
    int count = 0;
    for (size_t i = 0; width > 0 && i + 2 < pixels.size(); i += 3) {
        const int x = static_cast<int>((i / 3) % static_cast<size_t>(width));
        if (x < left || x >= right)
            continue;
        const double r = pixels[i] / 255.0;
        const double g = pixels[i + 1] / 255.0;
        const double b = pixels[i + 2] / 255.0;
        const double high = std::max({r, g, b});
        const double low = std::min({r, g, b});
        if (high < 0.25 || (high - low) / high < 0.8)
            continue;
        double h = 0.0;
        if (high == r)
            h = 60.0 * std::fmod((g - b) / (high - low) + 6.0, 6.0);
        else if (high == g)
            h = 60.0 * ((b - r) / (high - low) + 2.0);
        else
            h = 60.0 * ((r - g) / (high - low) + 4.0);
        const double apart = std::fabs(h - hue);
        if (std::min(apart, 360.0 - apart) < 25.0)
            ++count;
    }
    return count;
}

// The dress hue (degrees) the player options logged for the look, or -1.
double LoggedDressHue(const std::string& log)
{
    const size_t at = log.find("hueSuit=");
    if (at == std::string::npos)
        return -1.0;
    return std::atof(log.c_str() + at + 8) * 180.0 / 3.14159265358979;
}

// The play menu and the player options show the player's skier turning in
// their preview (screenshots in test-output/avatar), the suit in the dress
// hue of the player's look.
TEST_F(GameProgram, ThePlayMenuAndThePlayerOptionsShowTheSkierInTheirPreview)
{
    const std::filesystem::path shots = std::filesystem::absolute("test-output/avatar");
    std::filesystem::create_directories(shots);
    std::error_code missing;
    for (const char* name : {"playmenu.png", "optionsplayer.png"})
        std::filesystem::remove(shots / name, missing);
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "1 shot " + (shots / "playmenu.png").string() + "\n"
                               "0.2 key Escape\n"
                               "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Down\n"
                               "0.2 key Return\n"
                               "0 until StateMenuOptions\n"
                               "0 until StateMenuOptions/optionsmenu/back\n"
                               // The page opens on its first button, "player".
                               "0.3 key Return\n"
                               "0 until StateMenuOptionsPlayer\n"
                               "1 shot " + (shots / "optionsplayer.png").string() + "\n"
                               "0.2 quit\n";
    const Outcome run = RunGame({}, false, std::string(), script);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    ASSERT_TRUE(run.Logged("until StateMenuOptionsPlayer reached")) << run.log;
    EXPECT_TRUE(run.Logged("Ro3StateAvatar: the preview shows")) << run.log;
    EXPECT_GT(Ro3Test::ShotSize((shots / "playmenu.png").string()), 1000u);
    EXPECT_GT(Ro3Test::ShotSize((shots / "optionsplayer.png").string()), 1000u);
    // The suit shows the look's dress hue over much of the skier (the
    // preview stands right of the play menu, left of the player options).
    // The look is the one every run draws (kLookSeed, a green suit): some
    // 2900 and 8500 pixels here, where a purple suit with its dark pattern
    // showed 1200, and where a suit covered by the skier
    // scene's ghost and shadow meshes showed none and the colour-blend
    // texture drawn as it stands left the suit see-through (under 900).
    const double hue = LoggedDressHue(run.log);
    ASSERT_GE(hue, 0.0) << run.log;
    const double seeded = Ro3::MwcRandom(static_cast<uint32_t>(std::atoi(Ro3Test::kLookSeed))).NextFloat() * 360.0;
    ASSERT_NEAR(hue, seeded, 0.1) << "the new player's look is not the one of the run's seed";
    EXPECT_GT(CountHuePixels((shots / "playmenu.png").string(), hue, 512, 1024), 500) << hue;
    EXPECT_GT(CountHuePixels((shots / "optionsplayer.png").string(), hue, 0, 512), 1500) << hue;
}

// From the main menu to the options: a key binding changed by pressing the
// new key while the key page waits for it, and a game switch ticked; the
// profile file keeps both when the run ends.
TEST_F(GameProgram, TheOptionsChangeAKeyBindingAndAGameSwitchThatTheProfileFileKeeps)
{
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Down\n"
                               "0.2 key Return\n"
                               "0 until StateMenuOptions\n"
                               "0 until StateMenuOptions/optionsmenu/back\n"
                               // From "player" down to "control".
                               "0.3 key Down\n"
                               "0.2 key Return\n"
                               "0 until StateMenuOptionsControl\n"
                               "0 until StateMenuOptionsControl/optionscontrol/back\n"
                               // The focus rests on the first action (left).
                               "0.5 key Return\n"
                               "0.5 press X\n"
                               "0.3 release X\n"
                               "0.3 key Escape\n"
                               "0 until StateMenuOptions\n"
                               "0 until StateMenuOptions/optionsmenu/back\n"
                               // From "player" past "control" and "sound" to "application".
                               "0.3 key Down\n"
                               "0.2 key Down\n"
                               "0.2 key Down\n"
                               "0.2 key Return\n"
                               "0 until Ro3.Menu::StateOptionsGame\n"
                               "0 until Ro3.Menu::StateOptionsGame/optionsgame/back\n"
                               "0.5 key Return\n"
                               "0.3 key Escape\n"
                               "0 until StateMenuOptions\n"
                               "0 until StateMenuOptions/optionsmenu/back\n"
                               "0.3 key Escape\n"
                               "0 until StateMenuMain\n"
                               "0.2 quit\n";
    const Outcome before = RunGame({}, true, std::string(), "0 until StateMenuMain\n0 quit\n");
    ASSERT_EQ(before.exitCode, 0) << before.log;
    const std::string ask = ProfileGroupAttribute(ProfileFile(), "gameoptions", "box_ask");
    // Keys reach the game through SDL's event queue: the OpenGL renderer, offscreen.
    const Outcome run = RunGame({}, false, std::string(), script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    for (const char* line : {"MenuModeBase: entered 'StateMenuOptions'",
                             "MenuModeBase: entered 'StateMenuOptionsControl'",
                             "GameInputScript: release X", "MenuModeBase: entered 'Ro3.Menu::StateOptionsGame'"})
        EXPECT_TRUE(run.Logged(line)) << line << "\n" << run.log;
    EXPECT_FALSE(run.Logged("dialog 'optionscontrol' missing")) << run.log;

    const std::string controls = ProfileGroupAttribute(ProfileFile(), "onlineprofile", "controls");
    ASSERT_NE(controls, "<none>") << run.log;
    Ro3::Ptr<Ro3::Object> object = Ro3::Object::LoadFromString(controls.c_str(), Ro3::ControlSettings::kTextTag,
                                                                {&Ro3::ControlSettings::TYPE});
    auto* keys = dynamic_cast<Ro3::ControlSettings*>(object.Get());
    ASSERT_NE(keys, nullptr) << controls;
    // Left is now X (keyboard, device 0); right keeps its default.
    const int32_t x = Ro3::TranslateKeyCode('X', Ro3::KEY_COLUMN_VIRTUAL_KEY, Ro3::KEY_COLUMN_SCAN_CODE, -1);
    EXPECT_EQ(keys->GetKey(0, 0), x);
    EXPECT_EQ(keys->GetKey(1, 0), Ro3::ControlSettings().GetKey(1, 0));

    const std::string ticked = ProfileGroupAttribute(ProfileFile(), "gameoptions", "box_ask");
    EXPECT_TRUE(ticked == "0" || ticked == "1") << ticked;
    EXPECT_NE(ticked, ask == "1" ? "1" : "0") << "before: " << ask << "\n" << run.log;
}

// The player goes online from the play menu, logs in against the local game
// server with the login form and logs out by leaving the game; the profile
// keeps the nickname and only the encrypted password, and the clear password
// shows neither in game.log, the profile file nor the server's request log.
TEST_F(GameProgram, APlayerLogsInAgainstTheLocalServerAndOutWithoutThePasswordShowing)
{
    const std::string nick = "Racer7";
    const std::string password = "Clear-Pass-4711";
    // The seed gives the plain password; the game sends and keeps it encrypted.
    std::string utf8 = password;
    const Ro3::TextEncryptionKey::Key key = Ro3::TextEncryptionKey::Get();
    const uint8_t iv[8] = {};
    Ro3::Array<uint8_t> cipher;
    ASSERT_EQ(Ro3::TripleDesCbcEncrypt(key.data(), iv, reinterpret_cast<const uint8_t*>(utf8.data()),
                                       static_cast<int32_t>(utf8.size()), cipher),
              0);
    const std::string sent = Ro3::Base64EncodeArray(cipher).GetText();
    {
        std::ofstream seed(mWork.Path() + "seed.json");
        seed << R"({"accounts": [{"nick": ")" << nick << R"(", "password": ")" << password << R"("}]})";
    }
    Ro3Test::PeerProcess server;
    ASSERT_TRUE(server.StartGameServer("", mWork.Path() + "server.db", mWork.Path() + "seed.json"))
        << server.GetError();
    // Each key waits until its page shows the buttons it moves between: a
    // key sent while a page still comes in finds no focus and is lost.
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/playonline\n"
                               "0.3 key Down\n"
                               "0.2 key Return\n"
                               "0 until Ro3.Menu::StateSignup\n"
                               "0 until Ro3.Menu::StateSignup/signup/login\n"
                               "0.3 key Down\n"
                               "0.2 key Return\n"
                               "0 until StateMenuLogin\n"
                               "0 until StateMenuLogin/login/back\n"
                               "0.5 type " + nick + "\n"
                               "0.3 key Down\n"
                               "0.2 type " + password + "\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.5 key Escape\n"
                               "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/exit\n"
                               "0.3 key Escape\n"
                               "0 until Ro3.Menu::StateExit\n"
                               "0 until Ro3.Menu::StateExit/exit\n"
                               "0.5 key Return\n"
                               // Leaving logs out and ends the program; a quit stands by.
                               "60 quit\n";
    const Outcome run = RunGame({"-developer", "1", "-omramode", "1", "-logcategory", "omrageneral", "-gameserver", "127.0.0.1:" + std::to_string(server.GetPort())},
                                false, std::string(), script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    EXPECT_TRUE(run.Logged("Game::Startup() game server 127.0.0.1:" + std::to_string(server.GetPort()))) << run.log;
    EXPECT_TRUE(run.Logged("until StateMenuPlay reached")) << run.log;
    EXPECT_FALSE(run.Logged("GameInputScript: quit")) << run.log;

    // The profile: the player's nickname, registered, and only the encrypted password.
    const std::string profile = ReadText(ProfileFile());
    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(ProfileFile().c_str())) << profile;
    TiXmlElement* player = nullptr;
    for (TiXmlElement* element = document.RootElement()->FirstChildElement("profile"); element != nullptr;
         element = element->NextSiblingElement("profile"))
        if (TiXmlElement* group = element->FirstChildElement("player"))
            if (group->Attribute("nickname") != nullptr && nick == group->Attribute("nickname"))
                player = group;
    ASSERT_NE(player, nullptr) << profile;
    ASSERT_NE(player->Attribute("registered"), nullptr) << profile;
    EXPECT_STREQ(player->Attribute("registered"), "1") << profile;
    ASSERT_NE(player->Attribute("password"), nullptr) << profile;
    EXPECT_EQ(std::string(player->Attribute("password")), sent);

    // The clear password is nowhere: not in the log, the profile or the server's log.
    const size_t shown = run.log.find(password);
    EXPECT_EQ(shown, std::string::npos) << run.log.substr(shown == std::string::npos ? 0 : shown - std::min<size_t>(shown, 300), 600);
    EXPECT_EQ(profile.find(password), std::string::npos);
    const std::string requests = server.ReadRequestLog();
    EXPECT_NE(requests.find("getproperty"), std::string::npos) << requests;
    EXPECT_EQ(requests.find(password), std::string::npos);
    // Leaving sent the ad statistics of the menu's banners first (a developer
    // sends them only with "-omramode 1"), and the server took them.
    EXPECT_TRUE(run.Logged("StateOmraSend::Send(): try to send omra data")) << run.log;
    EXPECT_NE(requests.find("command=stats_omra"), std::string::npos) << requests << run.log;
    EXPECT_TRUE(run.Logged("Session::HandleSessionResponse(): http CommandStatsOmra successful")) << run.log;
    server.Stop();
    // The server's database keeps a salted hash, not the text the game sent.
    const std::string database = ReadText(mWork.Path() + "server.db");
    EXPECT_EQ(database.find(password), std::string::npos);
    EXPECT_EQ(database.find(sent), std::string::npos);
}

// A new player registers through both pages of the form against the local
// game server (terms accepted, every field typed, the sex chosen), and comes
// back to the main menu; then logs out with the profile page's button, logs
// in again with the login form, ticks a game option and quits: the server
// keeps the account under a salted hash, the account's look and keys are
// stored on it, the profile file holds the nickname, the registered flag, the
// successful login, the option and only the encrypted password, and the
// clear password is nowhere.
TEST_F(GameProgram, ANewPlayerRegistersLogsOutAndInAgainAndChangesAnOptionAgainstTheLocalServer)
{
    const std::string nick = "NewSkier";
    const std::string password = "Fresh-Pass-2026";
    Ro3Test::PeerProcess server;
    ASSERT_TRUE(server.StartGameServer("", mWork.Path() + "server.db", "")) << server.GetError();
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.3 key Down\n"
                               "0.1 key Return\n"
                               "0 until Ro3.Menu::StateSignup\n"
                               "0 until Ro3.Menu::StateSignup/signup/login\n"
                               "0.3 key Return\n"
                               "0 until Ro3.Menu::StateAgb\n"
                               // The terms accepted, then down to "next".
                               "0.3 key Return\n"
                               "0.1 key Down\n"
                               "0.1 key Right\n"
                               "0.1 key Return\n"
                               "0 until Ro3.Menu::StateRegistration\n"
                               "0.5 type " + nick + "\n"
                               "0.1 key Tab\n"
                               "0.1 type " + password + "\n"
                               "0.1 key Tab\n"
                               "0.1 type " + password + "\n"
                               // "next" shows the second page at once.
                               "0.1 key Return\n"
                               "0.3 type Ann\n"
                               "0.1 key Tab\n0.1 type Berg\n"
                               "0.1 key Tab\n0.1 type ann@example.org\n"
                               "0.1 key Tab\n0.1 type 1990\n"
                               "0.1 key Tab\n0.1 type 2\n"
                               "0.1 key Tab\n0.1 type 7\n"
                               "0.1 key Tab\n0.1 type Hillroad\n"
                               "0.1 key Tab\n0.1 type 5\n"
                               "0.1 key Tab\n0.1 type 3000\n"
                               "0.1 key Tab\n0.1 type Bern\n"
                               // Past "male" to "female", ticked with the space bar, then
                               // past the country and ranking buttons and "back" to "register".
                               "0.1 key Tab\n0.1 key Tab\n0.1 key space\n"
                               "0.1 key Tab\n0.1 key Tab\n0.1 key Tab\n0.1 key Tab\n0.1 key Tab\n"
                               "0.1 key Tab\n0.1 key Tab\n0.1 key Return\n"
                               "0 until Ro3.Menu::StateRegistrationSend/messagebox\n"
                               "0.1 key Return\n"
                               // A key finds the main menu's focus once its buttons show.
                               "0 until StateMenuMain/mainmenu/play\n"
                               // Over HTTP the profile page offers no logout button: a login
                               // from its "add" page ends the running login first, then logs in.
                               "0.3 key Return\n"
                               "0 until StateMenuPlay/profile\n"
                               "0.5 click profile/profile_add\n"
                               "0 until Ro3.Menu::StateSignup\n"
                               "0.3 click signup/login\n"
                               "0 until StateMenuLogin\n"
                               "0 until StateMenuLogin/login/back\n"
                               "0.5 type " + nick + "\n"
                               "0.3 key Down\n"
                               "0.2 type " + password + "\n"
                               "0.3 key Return\n"
                               // Buttons are clicked from here on: a key sent while a page
                               // still comes in may find no focus.
                               "0 until StateMenuPlay/playmenu\n"
                               "0.3 click playmenu/back\n"
                               "0 until StateMenuMain/mainmenu\n"
                               "0.3 click mainmenu/options\n"
                               "0 until StateMenuOptions/optionsmenu\n"
                               "0.3 click optionsmenu/application\n"
                               "0 until Ro3.Menu::StateOptionsGame/optionsgame\n"
                               "0.3 click optionsgame/box_ask\n"
                               "0.3 click optionsgame/back\n"
                               "0 until StateMenuOptions/optionsmenu\n"
                               "0.3 click optionsmenu/back\n"
                               "0 until StateMenuMain\n"
                               "0.5 quit\n";
    const Outcome run = RunGame({"-developer", "1", "-gameserver", "127.0.0.1:" + std::to_string(server.GetPort())},
                                false, std::string(), script);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    // The server's answer shown, then the account's properties stored and the main menu.
    const size_t answered = run.log.find("until Ro3.Menu::StateRegistrationSend/messagebox reached");
    ASSERT_NE(answered, std::string::npos) << run.log;
    ASSERT_NE(run.log.find("until StateMenuMain/mainmenu/play reached", answered), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("entered 'Ro3.StateSetProperty'", answered), std::string::npos) << run.log;
    // The login form, the running login ended, the new one sent, then the option.
    const size_t form = run.log.find("until StateMenuLogin reached", answered);
    ASSERT_NE(form, std::string::npos) << run.log;
    const size_t loggedOut = run.log.find("entered 'Ro3::Menu.StateLogoutSend'", form);
    ASSERT_NE(loggedOut, std::string::npos) << run.log;
    const size_t option = run.log.find("until Ro3.Menu::StateOptionsGame/optionsgame reached", loggedOut);
    ASSERT_NE(option, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("until StateMenuMain reached", option), std::string::npos) << run.log;
    EXPECT_FALSE(run.Logged("GameInputScript: no button")) << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    const std::string requests = server.ReadRequestLog();
    EXPECT_NE(requests.find("command=register&nick=" + nick), std::string::npos) << requests;
    // Logged in at registration and again after the logout: two authorizations after the account's making.
    const size_t registered = requests.find("command=register&nick=" + nick);
    const size_t firstLogin = requests.find("command=authorize", registered);
    ASSERT_NE(firstLogin, std::string::npos) << requests;
    EXPECT_NE(requests.find("command=authorize", firstLogin + 1), std::string::npos) << requests;
    const std::string profile = ReadText(ProfileFile());
    EXPECT_EQ(ProfileGroupAttribute(ProfileFile(), "player", "nickname"), nick) << profile;
    EXPECT_EQ(ProfileGroupAttribute(ProfileFile(), "player", "registered"), "1") << profile;
    EXPECT_EQ(ProfileGroupAttribute(ProfileFile(), "player", "loginOk"), "1") << profile;
    // The question box was unticked (no template value): the player ticked it.
    EXPECT_EQ(ProfileGroupAttribute(ProfileFile(), "gameoptions", "box_ask"), "1") << profile;
    // One profile for the one player: the login found the registered one.
    std::string active;
    EXPECT_EQ(CountProfiles(ProfileFile(), active), 1) << profile;
    EXPECT_EQ(active, nick) << profile;
    EXPECT_EQ(profile.find(password), std::string::npos);
    EXPECT_EQ(run.log.find(password), std::string::npos);
    EXPECT_EQ(requests.find(password), std::string::npos);
    server.Stop();
    const std::string database = ReadText(mWork.Path() + "server.db");
    EXPECT_NE(database.find(nick), std::string::npos);
    EXPECT_EQ(database.find(password), std::string::npos);
}

// A logged-in player opens the private tournaments from the play menu: the
// game asks the local game server for them and its page shows the seed's two
// tournaments in its rows (a screenshot in test-output/private_tournaments).
TEST_F(GameProgram, ThePrivateTournamentPageShowsTheServersTournaments)
{
    const std::string nick = "Racer8";
    const std::string password = "Other-Pass-0815";
    const Ro3::TextEncryptionKey::Key key = Ro3::TextEncryptionKey::Get();
    const uint8_t iv[8] = {};
    Ro3::Array<uint8_t> cipher;
    ASSERT_EQ(Ro3::TripleDesCbcEncrypt(key.data(), iv, reinterpret_cast<const uint8_t*>(password.data()),
                                       static_cast<int32_t>(password.size()), cipher),
              0);
    {
        std::ofstream seed(mWork.Path() + "seed.json");
        seed << R"json({"private_tournaments": [
            {"id": 21, "name": "Demo Club", "second": "Sunday run", "track": 1, "weather": 3, "options": "((1,2))"},
            {"id": 22, "name": "Night Owls", "second": "Snow only", "track": 1, "weather": 4}],
          "accounts": [{"nick": ")json"
             << nick << R"json(", "password": ")json" << password << R"json("}]})json";
    }
    Ro3Test::PeerProcess server;
    ASSERT_TRUE(server.StartGameServer("", mWork.Path() + "server.db", mWork.Path() + "seed.json"))
        << server.GetError();
    const std::filesystem::path shots = std::filesystem::absolute("test-output/private_tournaments");
    std::filesystem::create_directories(shots);
    std::error_code missing;
    std::filesystem::remove(shots / "ptselection.png", missing);
    // A profile that logged in before: the menu counts it as logged in.
    std::filesystem::create_directories(mHome.Path() + "config/ro3/ski/demo");
    {
        std::ofstream out(ProfileFile());
        out << "<profiles active=\"" << nick << "\"><profile id=\"" << nick << "\"><player nickname=\"" << nick
            << "\" password=\"" << Ro3::Base64EncodeArray(cipher).GetText()
            << "\" registered=\"1\" loginOk=\"1\" showagb=\"0\"/></profile></profiles>";
    }
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.5 key Up\n"
                               "0.2 key Return\n"
                               "0 until StateMenuPtSelection\n"
                               "1 shot " + (shots / "ptselection.png").string() + "\n"
                               "0.2 quit\n";
    const Outcome run = RunGame({"-developer", "1", "-gameserver", "127.0.0.1:" + std::to_string(server.GetPort())},
                                false, std::string(), script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    ASSERT_TRUE(run.Logged("until StateMenuPtSelection reached")) << run.log;
    EXPECT_FALSE(run.Logged("StatePtSelection: previous state was not StartPt!")) << run.log;
    EXPECT_NE(server.ReadRequestLog().find("getactivept"), std::string::npos) << server.ReadRequestLog();
    EXPECT_GT(Ro3Test::ShotSize((shots / "ptselection.png").string()), 1000u) << run.log;
    // The sunny tournament's row shows the sun icon (a yellow disc).
    EXPECT_GT(CountNear((shots / "ptselection.png").string(), 250, 210, 40), 20);
}

// The demo track's two ad boards in a training race: the ad manager finds
// both when the track loads and puts each board's banner on it (magenta over
// the course, yellow beside it); the banner over the course is seen and
// counted during the run, and the count reaches the player's statistics
// when the game ends; the start counts the sponsor suit the skier wears.
// Screenshot in test-output/world_ads/. (The start is
// shown from the start house facing the skier: no banner in view there.)
TEST_F(GameProgram, TheDemoRaceShowsAndCountsTheTrackBanners)
{
    const std::filesystem::path shots = std::filesystem::absolute("test-output/world_ads");
    std::filesystem::create_directories(shots);
    std::filesystem::remove(shots / "racing.png");
    auto shot = [&shots](const char* name) { return "shot " + (shots / name).string() + "\n"; };
    // Keys wait for the buttons of their page; the shot in the race waits
    // for the race clock, which a slow frame holds back.
    const std::string script = "0 until StateMenuMain/mainmenu/play\n"
                               "0.2 key Return\n"
                               "0 until StateMenuPlay/playmenu/training\n"
                               "0.2 key Return\n"
                               "0 until StateMenuTrackSelection/trackselection/race\n"
                               "0.2 key Return\n"
                               "0 until StateRaceLiveStartMenu/race_startmenu/race\n"
                               "0.2 key Return\n"
                               "0 until StateRaceLiveStarting\n"
                               "0.5 " + shot("flyover.png") +
                               "0.5 press Up\n"
                               "0 until StateRaceLiveRacing\n"
                               "0 release Up\n"
                               "0 drive on\n"
                               "0 until race:2\n"
                               "0 " + shot("racing.png") +
                               "0 until StateRaceLiveFinished 120\n"
                               "0.5 quit\n";
    const Outcome run = RunGame({"-developer", "1", "-timescale", Ro3Test::kRaceTimeScale, "-logcategory",
                                 "omrageneral,omrainput,omraoutput"},
                                false, std::string(), script);
    EXPECT_EQ(run.exitCode, 0) << run.log << run.output;
    for (const char* line : {"AdReplacer: replacing layer 0 for geometry adArchShape with new texture track_banner_a.png",
                             "AdReplacer: replacing layer 0 for geometry adBoardShape with new texture track_banner_b.png",
                             "AdReplacer: generated 2 rectangles"})
        EXPECT_TRUE(run.Logged(line)) << line << "\n" << run.log;
    // The demo track has the start's fly-over curve and its start-house view.
    for (const char* line : {"failed to get start spline", "missing starthousecam"})
        EXPECT_FALSE(run.Logged(line)) << line;
    // The new player's skier wears the default suit, a sponsor's: the start
    // counts one sighting of it.
    EXPECT_TRUE(run.Logged("AdStatsGui::GuiInstantCount() slotId 3 time 1.000000, integral 1.000000")) << run.log;
    // What the banner over the course was seen during the run: the camera
    // glides from the start house to behind the skier for the first 3 s, and
    // the arch is then near, so a few tenths of a second count (0.2-0.3 s
    // seen here).
    const std::string counted = "AdStatsWorld: slot 10, banner 201: 1 rectangles seen ";
    const size_t at = run.log.find(counted);
    ASSERT_NE(at, std::string::npos) << run.log;
    const double seen = std::atof(run.log.c_str() + at + counted.size());
    EXPECT_GT(seen, 0.0) << run.log.substr(at, 120);
    const size_t contacts = run.log.find(" contacts", at);
    ASSERT_NE(contacts, std::string::npos);
    EXPECT_GE(std::atoi(run.log.c_str() + run.log.rfind(',', contacts) + 1), 1) << run.log.substr(at, 120);
    // The banner's magenta shows on the screen in the run. The shot comes
    // 2 s of the race clock after the start, when the gliding camera has
    // the arch in view; the plain build checks it.
    if (std::string(Ro3Test::kRaceTimeScale) != "1") {
        EXPECT_GT(CountNear((shots / "racing.png").string(), 230, 30, 160), 300);
    }
}

} // namespace GameProgramTestLocal
