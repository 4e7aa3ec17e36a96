// The game's screens end to end in the real `game` program, headless with
// OpenGL: check boxes, the registration pages and their message boxes, the
// credits page, a race's course map and pause screen, the TV mode's menu.
// Screenshots are kept in test-output/screens/.
#include "support/GameProgramRun.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ScreensProgramTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScreensProgram : public ::testing::Test {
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
        mShots = std::filesystem::absolute("test-output/screens");
        std::filesystem::create_directories(mShots);
    }

    // The script line that saves the frame on screen as that file of the shots' folder.
    std::string Shot(const std::string& name)
    {
        std::error_code ignored;
        std::filesystem::remove(mShots / name, ignored);
        return "shot " + (mShots / name).string() + "\n";
    }
    std::string ShotPath(const std::string& name) const { return (mShots / name).string(); }

    Ro3Test::GameProgramOutcome RunGame(Ro3Test::GameProgramRun& run, const std::vector<std::string>& extra,
                                        const std::string& script)
    {
        {
            std::ofstream out(run.WorkFolder() + "input.txt");
            out << script;
        }
        std::vector<std::string> arguments = {"-inputscript", run.WorkFolder() + "input.txt"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run.Run(arguments);
    }

    static TempFolder* sContent;
    static int sGeneratorExit;
    std::filesystem::path mShots;
};

TempFolder* ScreensProgram::sContent = nullptr;
int ScreensProgram::sGeneratorExit = -2;

// How many pixels of a picture file, in the columns from left up to right,
// lie within tolerance of a colour in every channel; -1 when it does not load.
int CountNear(const std::string& path, int r, int g, int b, int tolerance, int left = 0, int right = 1 << 30)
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
        return -1;
    int count = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        const int x = static_cast<int>((i / 3) % static_cast<size_t>(width));
        if (x < left || x >= right)
            continue;
        if (std::abs(pixels[i] - r) <= tolerance && std::abs(pixels[i + 1] - g) <= tolerance &&
            std::abs(pixels[i + 2] - b) <= tolerance)
            ++count;
    }
    return count;
}

// The boxes' backing panel (gui/backing.png) and the tick's white.
int CountBacking(const std::string& path) { return CountNear(path, 18, 30, 62, 10); }
int CountWhite(const std::string& path) { return CountNear(path, 255, 255, 255, 12); }

// A new player's way through the terms and both registration pages against
// the local game server, then the game options and the credits, with a shot
// of each page (test-output/screens/): the terms' box and the options' box
// draw their tick once ticked, the messages over the form ("Please choose
// male or female.", then the server's "Your account is ready.") lie on their
// dark backing, and the credits page shows its box within seconds of opening.
TEST_F(ScreensProgram, TicksBoxBackingsAndTheCreditsShowOnTheirPages)
{
    Ro3Test::PeerProcess server;
    Ro3Test::GameProgramRun game(sContent->Path());
    ASSERT_TRUE(server.StartGameServer("", game.WorkFolder() + "server.db", "")) << server.GetError();
    // A shot takes a while of application time: each shot waits for its page
    // ("until") or for a delay after the key that opened it.
    const std::string script = "0 until StateMenuMain\n"
                               "0 until StateMenuMain/mainmenu/play\n"
                               "0.3 key Return\n"
                               "0 until StateMenuPlay\n"
                               "0 until StateMenuPlay/playmenu/back\n"
                               "0.5 key Down\n"
                               "0.1 key Return\n"
                               "0 until Ro3.Menu::StateSignup\n"
                               "0 until Ro3.Menu::StateSignup/signup/login\n"
                               "0.3 key Return\n"
                               "0 until Ro3.Menu::StateAgb\n"
                               "0.8 " + Shot("agb_unticked.png") +
                               // The terms accepted: the focus rests on the box.
                               "0.3 key Return\n"
                               "0 until Ro3.Menu::StateAgb\n"
                               "0.5 " + Shot("agb_ticked.png") +
                               "0.1 key Down\n"
                               "0.1 key Right\n"
                               "0.1 key Return\n"
                               "0 until Ro3.Menu::StateRegistration\n"
                               "0.5 type Skier9\n"
                               "0.1 key Tab\n"
                               "0.1 type Pass-1234\n"
                               "0.1 key Tab\n"
                               "0.1 type Pass-1234\n"
                               "0.3 " + Shot("registration1.png") +
                               "0.1 key Return\n"
                               "0 until Ro3.Menu::StateRegistration/registration_userdata\n"
                               "0.5 type Ann\n"
                               "0.1 key Tab\n0.1 type Berg\n"
                               "0.1 key Tab\n0.1 type ann@example.org\n"
                               "0.1 key Tab\n0.1 type 1990\n"
                               "0.1 key Tab\n0.1 type 2\n"
                               "0.1 key Tab\n0.1 type 7\n"
                               "0.1 key Tab\n0.1 type Hillroad\n"
                               "0.1 key Tab\n0.1 type 5\n"
                               "0.1 key Tab\n0.1 type 3000\n"
                               "0.1 key Tab\n0.1 type Bern\n"
                               "0.3 " + Shot("registration2.png") +
                               // Neither male nor female ticked: the form refuses.
                               "0.5 click registration_userdata/register\n"
                               "3 " + Shot("registration2_nosex.png") +
                               "0.2 key Return\n"
                               "1 click registration_userdata/registration_female\n"
                               "0 until Ro3.Menu::StateRegistration\n"
                               "0.5 click registration_userdata/register\n"
                               "0 until Ro3.Menu::StateRegistrationSend/messagebox\n"
                               "1 " + Shot("registration_result.png") +
                               "0.1 key Return\n"
                               "0 until StateMenuMain/mainmenu\n"
                               "0.5 click mainmenu/options\n"
                               "0 until StateMenuOptions/optionsmenu\n"
                               "0.3 click optionsmenu/application\n"
                               "0 until Ro3.Menu::StateOptionsGame/optionsgame\n"
                               "0.8 " + Shot("options_unticked.png") +
                               "0.3 click optionsgame/box_ask\n"
                               "0 until Ro3.Menu::StateOptionsGame/optionsgame\n"
                               "0.5 " + Shot("options_ticked.png") +
                               "0.3 click optionsgame/back\n"
                               "0 until StateMenuOptions/optionsmenu\n"
                               "0.3 click optionsmenu/back\n"
                               "0 until StateMenuMain/mainmenu\n"
                               "0.5 click mainmenu/credits\n"
                               "0 until StateMenuCredits\n"
                               "5 " + Shot("credits.png") +
                               "0.3 quit\n";
    const Ro3Test::GameProgramOutcome run =
        RunGame(game, {"-developer", "1", "-gameserver", "127.0.0.1:" + std::to_string(server.GetPort())}, script);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    EXPECT_FALSE(run.Logged("GameInputScript: no button")) << run.log;
    ASSERT_TRUE(run.Logged("entered 'StateMenuCredits'")) << run.log;

    // A tick is some hundred white pixels on its box; an unticked box and
    // a ticked one without an icon drew the same.
    for (const auto& [unticked, ticked] : {std::pair<const char*, const char*>{"agb_unticked.png", "agb_ticked.png"},
                                           {"options_unticked.png", "options_ticked.png"}}) {
        const int before = CountWhite(ShotPath(unticked));
        const int after = CountWhite(ShotPath(ticked));
        ASSERT_GE(before, 0) << unticked;
        EXPECT_GT(after - before, 60) << ticked << ": " << after << " white pixels, " << before << " unticked";
    }
    // The message box covers some 460 x 245 pixels with its backing; the
    // form below it has none of that colour.
    const int form = CountBacking(ShotPath("registration2.png"));
    EXPECT_LT(form, 2000) << form;
    for (const char* box : {"registration2_nosex.png", "registration_result.png"}) {
        const int backing = CountBacking(ShotPath(box));
        EXPECT_GT(backing, 50000) << box << ": " << backing;
    }
    // Five seconds into its scroll the credits' box shows its top at the
    // screen's foot.
    const int credits = CountBacking(ShotPath("credits.png"));
    EXPECT_GT(credits, 10000) << credits;
}

// A training race from the menu: the HUD's course map stands clear of the
// screen's corner while racing, and the pause screen lies on its backing
// with the snapshot's time on a line of its own above the skip buttons
// (shots racing.png and paused.png in test-output/screens/).
TEST_F(ScreensProgram, ARaceShowsItsCourseMapAndItsPauseScreen)
{
    Ro3Test::GameProgramRun game(sContent->Path());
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
                               "2 " + Shot("racing.png") +
                               "0.5 key Escape\n"
                               "0 until StateRaceLivePaused\n"
                               "1 " + Shot("paused.png") +
                               "0.3 quit\n";
    const Ro3Test::GameProgramOutcome run =
        RunGame(game, {"-developer", "1", "-timescale", Ro3Test::kRaceTimeScale}, script);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_FALSE(run.Logged("not shown after")) << run.log;
    ASSERT_TRUE(run.Logged("until StateRaceLivePaused reached")) << run.log;
    EXPECT_GT(CountWhite(ShotPath("racing.png")), 0);
    // The pause screen's backing: some 380 x 360 pixels.
    const int backing = CountBacking(ShotPath("paused.png"));
    EXPECT_GT(backing, 50000) << backing;
}

// The TV mode's menu stands in the screen's bottom left corner, where its
// state places it, its buttons under their captions: the focused button's
// colour fills some 230 x 54 pixels left of the screen's middle, where the
// buttons once stayed in the middle beside their captions (shot tvmenu.png).
TEST_F(ScreensProgram, TheTvMenuShowsItsButtonsUnderTheirCaptions)
{
    Ro3Test::GameProgramRun game(sContent->Path());
    const std::string script = "0 until StateRaceTvMenu\n"
                               "1.5 " + Shot("tvmenu.png") +
                               "0.3 quit\n";
    const Ro3Test::GameProgramOutcome run =
        RunGame(game, {"-developer", "1", "-initialmode", "tvmode", "-trackid", "1"}, script);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    ASSERT_TRUE(run.Logged("until StateRaceTvMenu reached")) << run.log;
    const int focused = CountNear(ShotPath("tvmenu.png"), 71, 118, 208, 12, 0, 358);
    EXPECT_GT(focused, 6000) << focused;
}

} // namespace ScreensProgramTestLocal
