// The start function run for real: the start_child program (the process shell,
// the start function and a small application it exports itself) is started
// with a command line and an environment, and its exit code and log are read.
#include "support/StartChildRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace StartSystemRunTestLocal {

namespace {
// Needed by any run that should get through initialisation: without the -installation option the
// program ends with 255, as the first failure case shows.
const char* const kInstallation = "00112233445566778899aabbccddeeff";

using Outcome = Ro3Test::StartChildOutcome;

// One run of the program in a fresh folder: the developer switch keeps the
// given arguments, the log goes to "start.log" there.
Outcome RunChild(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& settings = {})
{
    // The folder is local to this call, so tests read the log from the returned outcome and not
    // from the file.
    TempFolder folder;
    return Ro3Test::RunStartChild(folder.Path(), arguments, settings);
}

std::vector<std::string> GameOptions(std::vector<std::string> more = {})
{
    std::vector<std::string> options = {"-game", "ski", "-installation", kInstallation};
    // Extra options go after the basic ones and keep their order, so an option may also be given
    // twice, as the log category test does.
    options.insert(options.end(), more.begin(), more.end());
    return options;
}
} // namespace

TEST(StartSystemRun, TheNullSystemRunsFramesUntilTheApplicationQuits)
{
    const Outcome outcome = RunChild(GameOptions({"-null", "1", "-loglevel", "3"}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("=======Starting System========"));
    EXPECT_TRUE(outcome.Logged("command line "));
    EXPECT_TRUE(outcome.Logged("-null 1"));
    EXPECT_TRUE(outcome.Logged("creating null renderer"));
    EXPECT_TRUE(outcome.Logged("starting runloop"));
    EXPECT_TRUE(outcome.Logged("start child: frame 3"));
    // The child program quits by itself in its third frame. Seeing frame 3 but no frame 4 shows
    // that the loop ran and that the quit took effect without another pass.
    EXPECT_FALSE(outcome.Logged("start child: frame 4"));
    EXPECT_TRUE(outcome.Logged("start child: size 640x480"));
    EXPECT_TRUE(outcome.Logged("start child: renderer present"));
    EXPECT_TRUE(outcome.Logged("RunApplication returned, errorcode=0"));
    // The application object is destroyed before the process ends, not just abandoned at exit.
    EXPECT_TRUE(outcome.Logged("start child: application deleted"));
}

TEST(StartSystemRun, ShutdownEndsTheNullSystemToo)
{
    // The shutdown scenario ends the run before a second frame, and a shutdown without an error
    // still gives exit code 0.
    const Outcome outcome = RunChild(GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "shutdown"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("start child: shutting down"));
    EXPECT_FALSE(outcome.Logged("start child: frame 2"));
}

TEST(StartSystemRun, EveryFailureEndsWithItsExitCodeAndMessage)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> settings;
        int exitCode;
        const char* message;
    };
    // A POSIX exit status keeps only the low eight bits, so a code of -1 is read as 255, -4 as
    // 252, -5 as 251 and -6 as 250. The unknown renderer case leaves out "-null 1" because there
    // the renderer number has to choose the system.
    const Case cases[] = {
        {"missing installation", {"-game", "ski", "-null", "1"}, {}, 255, "Error: Could not initialize System"},
        {"no application", GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "noapplication"}}, 255,
         "Error: Could not create application"},
        {"pre-start-up", GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "prestartup"}}, 252,
         "Error: PreStartup failed"},
        {"system configuration", GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "sysconfig"}}, 250,
         "Error: Load System Config failed"},
        {"unknown renderer", GameOptions(), {{"RO3_START_RENDERER", "2"}}, 1,
         "WinSystem::RunApplication: no system specified (ms_iRenderer=2)"},
        {"post-start-up", GameOptions({"-null", "1"}), {{"RO3_START_SCENARIO", "poststartup"}}, 255,
         "start child: post-startup"},
        {"launcher result 7", GameOptions({"-null", "1"}), {{"RO3_START_LAUNCHER", "7"}}, 251,
         "start child: launcher answers 7"},
    };
    for (const Case& c : cases) {
        // Each case is a process of its own in a new folder, so neither settings nor log lines
        // carry over to the next.
        const Outcome outcome = RunChild(c.arguments, c.settings);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.log;
        EXPECT_TRUE(outcome.Logged(c.message)) << c.name << "\n" << outcome.log;
        // All of these failures, even the one after start-up, have to end the program before the
        // loop begins.
        EXPECT_FALSE(outcome.Logged("starting runloop")) << c.name;
    }
}

TEST(StartSystemRun, TheLauncherCanOpenHelpAndThenDeclineToPlay)
{
    // The list gives the launcher's answers in turn. 2 opens the help and has the launcher asked
    // again, then 1 declines, which ends the program with 0 and without a single frame.
    const Outcome outcome = RunChild(GameOptions({"-null", "1"}), {{"RO3_START_LAUNCHER", "2,1"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("start child: launcher answers 2 (runner given, requirements met)"));
    EXPECT_TRUE(outcome.Logged("Launcher: calling Watchdog::OpenHelpCMS()"));
    EXPECT_TRUE(outcome.Logged("start child: launcher answers 1"));
    EXPECT_FALSE(outcome.Logged("start child: frame 1"));

    // 3 is the answer that goes on to the game.
    const Outcome played = RunChild(GameOptions({"-null", "1"}), {{"RO3_START_LAUNCHER", "3"}});
    EXPECT_EQ(played.exitCode, 0) << played.log;
    EXPECT_TRUE(played.Logged("start child: frame 3"));

    // The launcher is set to decline here. Reaching frame 3 is therefore possible only if it was
    // never asked.
    const Outcome skipped = RunChild(GameOptions({"-null", "1", "-skiplauncher", "1"}), {{"RO3_START_LAUNCHER", "1"}});
    EXPECT_FALSE(skipped.Logged("launcher answers"));
    EXPECT_TRUE(skipped.Logged("start child: frame 3"));
}

TEST(StartSystemRun, LogOptionsRaiseCategoriesAndNameUnknownOnes)
{
    // The baseline: with no log option the line is absent, so its presence in the runs below is
    // the effect of the options.
    const Outcome quiet = RunChild(GameOptions({"-null", "1"}));
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_FALSE(quiet.Logged("entering pSystem->Run()"));

    const Outcome loud = RunChild(GameOptions({"-null", "1", "-loglevel", "3"}));
    EXPECT_TRUE(loud.Logged("entering pSystem->Run()"));
    EXPECT_TRUE(loud.Logged("leaving pSystem->Run()"));

    // One option may hold several names divided by commas, and the option may be repeated. An
    // unknown name is reported and skipped, while the names around it still count and the run goes
    // on to exit code 0.
    const Outcome categories =
        RunChild(GameOptions({"-null", "1", "-logcategory", "xml,nosuchcategory", "-logcategory", "default"}));
    EXPECT_EQ(categories.exitCode, 0);
    EXPECT_TRUE(categories.Logged("logcategory nosuchcategory not found"));
    EXPECT_FALSE(categories.Logged("logcategory xml not found"));
    // "default" raised to debug by the second occurrence.
    EXPECT_TRUE(categories.Logged("entering pSystem->Run()"));
}

TEST(StartSystemRun, TheOpenGlSystemChecksARealContextHeadless)
{
    // With neither -null nor a renderer setting the program takes the OpenGL system. SDL's
    // offscreen driver lets it create a window and a context on a machine without a display.
    const Outcome outcome = RunChild(GameOptions({"-loglevel", "3"}), {{"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("WinSystem::CreateWindow: creating window successfully finished")) << outcome.log;
    EXPECT_TRUE(outcome.Logged("CheckConfiguration successfully, System configuration ok")) << outcome.log;
    EXPECT_TRUE(outcome.Logged("depth buffer bits: "));
    EXPECT_TRUE(outcome.Logged("stencil buffer bits: "));
    EXPECT_TRUE(outcome.Logged("passed texture format test"));
    EXPECT_TRUE(outcome.Logged("OpenGL Version found: "));
    EXPECT_TRUE(outcome.Logged("texture units: "));
    // The counterpart of the old driver test below, where this message has to appear.
    EXPECT_FALSE(outcome.Logged("texture compression not supported by hardware"));
    EXPECT_TRUE(outcome.Logged("start child: frame 3"));
    EXPECT_TRUE(outcome.Logged("cleaning wglsystem"));
}

TEST(StartSystemRun, AnOldOpenGlDriverIsToldByItsVersionAndExtensions)
{
    // Mesa pretends to be an OpenGL 1.2 driver without the two extensions; it
    // still hands out entry points for every name.
    const Outcome outcome =
        RunChild(GameOptions({"-loglevel", "3"}),
                 {{"SDL_VIDEODRIVER", "offscreen"},
                  {"MESA_GL_VERSION_OVERRIDE", "1.2"},
                  {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_multitexture -GL_ARB_texture_compression"}});
    // An insufficient configuration isn't treated as a crash: the program ends with 0, and only
    // the log and the missing first frame tell that it didn't play.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("texture compression not supported by hardware")) << outcome.log;
    EXPECT_TRUE(outcome.Logged("CheckConfiguration failed, System configuration insufficient!")) << outcome.log;
    EXPECT_TRUE(outcome.Logged("multitexturing not supported")) << outcome.log;
    // The reported version is the overridden one, which confirms that the setting reached the
    // driver in the child process.
    EXPECT_TRUE(outcome.Logged("OpenGL Version found: 1.2"));
    EXPECT_FALSE(outcome.Logged("start child: frame 1"));
}

TEST(StartSystemRun, TheDirect3dSystemPlaysThroughTheLayerHeadless)
{
    // Renderer 1 selects the Direct3D system, again with SDL's offscreen driver in place of a
    // display.
    const Outcome outcome =
        RunChild(GameOptions({"-loglevel", "3"}), {{"RO3_START_RENDERER", "1"}, {"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    // The version text between the quotes is empty, and the configuration check is still expected
    // to succeed.
    EXPECT_TRUE(outcome.Logged("found directx version: ''"));
    EXPECT_TRUE(outcome.Logged("CheckConfiguration successfully, System configuration ok")) << outcome.log;
    EXPECT_FALSE(outcome.Logged("Direct3D9 Device could not be created"));
    EXPECT_TRUE(outcome.Logged("start child: frame 3"));
}

} // namespace StartSystemRunTestLocal
