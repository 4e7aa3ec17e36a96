// The launcher window in a real process: the start_child program (process
// shell, start function and an application that makes a WinLauncher) runs
// under SDL's offscreen driver; once each launcher window is open, the
// program puts a click or the close box into SDL's event queue, and the exit
// code and log of the process are read. Every run has a time limit.
#include "app/images/ImageTestFiles.h"
#include "core/files/ScrambleFileData.h"
#include "support/StartChildRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace WinLauncherRunTestLocal {

const char* const kInstallation = "00112233445566778899aabbccddeeff";
constexpr int kTimedOut = Ro3Test::kStartChildTimedOut;

// The program's own folder is a scrambled search path: its files are stored
// scrambled under the path they are asked for by.
void ScrambleInPlace(const std::string& folder, const std::string& relativePath)
{
    const std::string path = folder + relativePath;
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Ro3::ScrambleFileData(relativePath.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using Outcome = Ro3Test::StartChildOutcome;

// One run of start_child in a fresh folder (its working folder, where its file
// access looks first); prepare writes files there before the start.
Outcome RunLauncherChild(const std::string& actions, const std::map<std::string, std::string>& more = {},
                         const std::function<void(const std::string& folder)>& prepare = {}, bool null = true)
{
    TempFolder folder;
    if (prepare)
        prepare(folder.Path());
    std::map<std::string, std::string> settings = {{"RO3_START_WINLAUNCHER", actions}};
    for (const auto& [name, value] : more)
        settings[name] = value;
    std::vector<std::string> arguments = {"-game", "ski", "-edition", "alpine", "-installation", kInstallation,
                                          "-loglevel", "3"};
    if (null)
        arguments.insert(arguments.end(), {"-null", "1"});
    return Ro3Test::RunStartChild(folder.Path(), arguments, settings);
}

} // namespace WinLauncherRunTestLocal

using namespace WinLauncherRunTestLocal;

TEST(WinLauncherRun, EachButtonOfTheMainPageEndsTheProcessAsItShould)
{
    struct Case {
        const char* actions;
        int exitCode;
        bool plays;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"102", 0, true, {"start child: window 1 gets 102 (pushed)"}},
        {"100", 0, false, {"start child: window 1 gets 100 (pushed)"}},
        {"close", 0, false, {"start child: window 1 gets close (pushed)"}},
        {"103,100",
         0,
         false,
         {"start child: window 1 gets 103 (pushed)", "Launcher: calling Watchdog::OpenHelpCMS()",
          "start child: window 2 gets 100 (pushed)"}},
        {"103,102", 0, true, {"Launcher: calling Watchdog::OpenHelpCMS()", "start child: window 2 gets 102 (pushed)"}},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunLauncherChild(c.actions);
        ASSERT_NE(outcome.exitCode, kTimedOut) << c.actions << "\n" << outcome.log;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.actions << "\n" << outcome.log;
        for (const std::string& line : c.logged)
            EXPECT_TRUE(outcome.Logged(line)) << c.actions << ": " << line << "\n" << outcome.log;
        EXPECT_EQ(outcome.Logged("start child: frame 3"), c.plays) << c.actions << "\n" << outcome.log;
        EXPECT_FALSE(outcome.Logged("still open")) << c.actions;
        EXPECT_TRUE(outcome.Logged("Registering Class")) << c.actions;
        EXPECT_TRUE(outcome.Logged("config dialog: Creating window")) << c.actions;
        EXPECT_TRUE(outcome.Logged("start child: application deleted")) << c.actions;
    }
}

TEST(WinLauncherRun, TheWindowHasTheFixedClientSizeAndTheTitleFromTheStrings)
{
    const Outcome outcome = RunLauncherChild("100");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    // Without a string table the keys stand for their texts.
    EXPECT_TRUE(outcome.Logged("start child: window 1 is 544x380, title 'windowtitle startup_title'")) << outcome.log;
    // Without overlay pictures no background is made: the window colour shows.
    EXPECT_TRUE(outcome.Logged("start child: window 1 corner 236,233,216")) << outcome.log;
}

TEST(WinLauncherRun, TheFirstBackgroundIsThePictureWithItsOverlay)
{
    const auto prepare = [](const std::string& folder) {
        std::filesystem::create_directories(folder + "textures");
        Ro3Test::WritePicture(folder + "textures/launcher.jpg", 544, 380, 3,
                              Ro3Test::SolidPixels(544, 380, {250, 10, 10}));
        Ro3Test::WritePicture(folder + "textures/launcher_overlay1.png", 8, 8, 4,
                              Ro3Test::SolidPixels(8, 8, {0, 0, 255, 128}));
        ScrambleInPlace(folder, "textures/launcher.jpg");
        ScrambleInPlace(folder, "textures/launcher_overlay1.png");
    };
    const Outcome outcome = RunLauncherChild("100", {}, prepare);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const size_t at = outcome.log.find("start child: window 1 corner ");
    ASSERT_NE(at, std::string::npos) << outcome.log;
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(std::sscanf(outcome.log.c_str() + at, "start child: window 1 corner %d,%d,%d", &r, &g, &b), 3);
    // ((256 - 128) * 250 + 128 * 0) >> 8 = 125 and (128 * 255) >> 8 = 127, give
    // or take what the JPEG coding changed.
    EXPECT_NEAR(r, 125, 4) << outcome.log;
    EXPECT_NEAR(g, 5, 4);
    EXPECT_NEAR(b, 132, 4);
}

TEST(WinLauncherRun, AWindowSystemThatCannotStartEndsTheStartWithMinusFive)
{
    const Outcome outcome = RunLauncherChild("100", {{"SDL_VIDEODRIVER", "nosuchdriver"}});
    EXPECT_EQ(outcome.exitCode, 251) << outcome.log;
    EXPECT_TRUE(outcome.Logged("Registering Class")) << outcome.log;
    EXPECT_TRUE(outcome.Logged("Could not register Settings Window")) << outcome.log;
    EXPECT_FALSE(outcome.Logged("start child: frame 1"));
}

TEST(WinLauncherRun, AQuitLeftInTheQueueByTheLauncherDoesNotEndTheGameWindowAfterIt)
{
    // The play click and a quit behind it reach the launcher's queue together;
    // the launcher closes on the click, and the game's window runs after it,
    // also when the queue itself outlives the launcher (held open by the
    // application, as an input system with joysticks holds it).
    for (const char* holdEvents : {"0", "1"}) {
        const Outcome outcome = RunLauncherChild(
            "102+quit", {{"SDL_VIDEODRIVER", "offscreen"}, {"RO3_START_HOLDEVENTS", holdEvents}}, {}, false);
        ASSERT_NE(outcome.exitCode, kTimedOut) << holdEvents << "\n" << outcome.log;
        EXPECT_EQ(outcome.exitCode, 0) << holdEvents << "\n" << outcome.log;
        EXPECT_TRUE(outcome.Logged("start child: window 1 gets 102+quit (pushed)")) << holdEvents << "\n" << outcome.log;
        EXPECT_TRUE(outcome.Logged("WinSystem::CreateWindow: creating window successfully finished"))
            << holdEvents << "\n" << outcome.log;
        EXPECT_FALSE(outcome.Logged("creating null renderer")) << holdEvents;
        // The game ran until it quit by itself, after its third frame.
        EXPECT_TRUE(outcome.Logged("start child: frame 3")) << holdEvents << "\n" << outcome.log;
        EXPECT_TRUE(outcome.Logged("start child: application deleted")) << holdEvents;
    }
}
