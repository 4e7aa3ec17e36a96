// The updater program itself, run in a temporary folder without a display.
#include "app/watchdog/Watchdog.h"
#include "core/files/ScrambleFileData.h"
#include "platform/process/RunOnceLock.h"
#include "support/PeerProcess.h"
#include "support/TempFolder.h"
#include "updater/UpdaterFixtures.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace UpdaterProgramTestLocal {

namespace {

// What one run left behind: its standard output, and its exit code, which is -1 when a signal
// ended the program.
struct Result {
    int exitCode = -1;
    std::string output;
};

// Gives each test a folder that is at once the program's current directory, the place of its
// configuration and logs, and the root of the test server's files. A test writes the game and the
// configuration, starts the server if it needs one, and then calls Run, which passes these
// settings to a child process through its environment. The test then judges the exit code, the
// output and the files left in the folder.
class UpdaterProgramTest : public ::testing::Test {
protected:
    // Runs the program (the built one unless another path is given) in the
    // test's folder with its own runtime folder, so that its lock is the
    // test's to hold.
    // With hosted set the program is told that its parent, the test, reads
    // its output as a watching host would.
    Result Run(const std::vector<std::string>& arguments, const std::string& programPath = RO3_UPDATER_PROGRAM,
               bool hosted = false)
    {
        // Taken before the fork, so it is the number of the test's process, which is the program's
        // parent.
        const std::string host = std::to_string(static_cast<long>(getpid()));
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        const pid_t child = fork();
        if (child == 0) {
            // Only standard output goes into the pipe; standard error stays that of the test.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            // 127 stands for a child that never became the program, here and after execv. _exit is
            // used so that the forked copy of the test does not run its exit handlers or flush
            // buffers inherited from the test.
            if (chdir(mFolder.Path().c_str()) != 0)
                _exit(127);
            setenv("XDG_RUNTIME_DIR", RuntimeFolder().c_str(), 1);
            // No update server unless the test starts one: port 1 refuses at once.
            setenv("RO3_UPDATE_HOST", mUpdateHost.c_str(), 1);
            setenv("RO3_UPDATE_KEY", TestPublicKey().c_str(), 1);
            if (hosted)
                setenv(Ro3::kWatchdogLinkSetting, host.c_str(), 1);
            else
                unsetenv(Ro3::kWatchdogLinkSetting);
            // A crash report opens the stand-in opener of SetUp, never a browser.
            const char* path = getenv("PATH");
            // The test's folder comes first in the search path, so its xdg-open is found before an
            // installed one.
            setenv("PATH", (Path("bin") + ":" + (path != nullptr ? path : "")).c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            // argv holds pointers into program and copies, so neither may be changed between here
            // and execv. The list has to end with a null pointer.
            std::vector<char*> argv;
            std::string program = programPath;
            argv.push_back(program.data());
            std::vector<std::string> copies = arguments;
            for (std::string& argument : copies)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        // The parent has to give up its own write end, or the read below would never see the end
        // of the output.
        close(out[1]);
        Result result;
        char buffer[4096];
        ssize_t got = 0;
        // The output is read to its end before waiting: a child blocked on a full pipe would never
        // exit, and waitpid would never return.
        while ((got = read(out[0], buffer, sizeof(buffer))) > 0)
            result.output.append(buffer, static_cast<size_t>(got));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    void SetUp() override
    {
        std::filesystem::create_directories(RuntimeFolder());
        mFolder.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + Path("opened.txt") + "\"\n");
        // Without the execute permission the search through PATH would pass over the script.
        std::filesystem::permissions(Path("bin/xdg-open"), std::filesystem::perms::owner_all);
    }

    std::string RuntimeFolder() const { return mFolder.Path() + "runtime"; }
    // Names are appended directly, which relies on the folder's path ending in a separator.
    std::string Path(const std::string& name) const { return mFolder.Path() + name; }

    void WriteConfig(const std::string& name, const std::string& text)
    {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // The bare file name is the key, so a configuration is readable only under the name it was
        // written with.
        Ro3::ScrambleFileData(name.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
        mFolder.Write(name, bytes);
    }
    std::string ReadConfig(const std::string& name) const
    {
        std::vector<uint8_t> bytes = mFolder.Read(name);
        // Scrambling a second time under the same key gives the plain text back, so reading uses
        // the same call as writing.
        Ro3::ScrambleFileData(name.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
        return std::string(bytes.begin(), bytes.end());
    }
    std::string ReadText(const std::string& name) const
    {
        const std::vector<uint8_t> bytes = mFolder.Read(name);
        return std::string(bytes.begin(), bytes.end());
    }

    // A game that writes its arguments and the parameters it asks its host
    // for, then ends after a second.
    // The game ends a second after it got its parameters or, when it waits
    // for the test, once the test writes "go.txt" (at most 30 seconds on): a
    // slow machine then cannot let the game end before the updater does.
    void WriteGame(bool waitForTheTest = false)
    {
        mFolder.Write("game.sh", GameScript(waitForTheTest));
        std::filesystem::permissions(Path("game.sh"), std::filesystem::perms::owner_all);
    }
    static std::string GameScript(bool waitForTheTest = false)
    {
        // 300 rounds of 0.1 seconds make the limit of 30 seconds, after which the game ends even
        // without "go.txt".
        const std::string pause = waitForTheTest
                                      ? "i=0\nwhile [ ! -e go.txt ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
                                      : "sleep 1\n";
        // The script asks for its parameters on standard output and blocks until a line comes back
        // on standard input, so it needs a host that answers. The files mark its progress:
        // args.txt once it has started, parameters.txt once it was answered, done.txt when it is
        // about to end.
        return "#!/bin/sh\n"
               // Written aside and renamed, so that args.txt is whole once it exists.
               "echo \"$@\" > args.tmp && mv args.tmp args.txt\n"
               "echo \"<GetParameters\"\n"
               "read answer\n"
               "echo \"$answer\" > parameters.txt\n" +
               pause + "echo done > done.txt\n";
    }
    bool WaitFor(const std::string& name) const
    {
        // Up to 30 s: a loaded machine may start the game late.
        for (int i = 0; i < 300 && !std::filesystem::exists(Path(name)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Looks once more after the loop, so the result is right whether the file came early or in
        // the last interval.
        return std::filesystem::exists(Path(name));
    }
    std::string GameConfig(const std::string& extra = "") const
    {
        // Options stand one to a line and the text has no line break at its end, so extra has to
        // begin with one.
        return "-game ski\n-edition world\n-language en\n-execute " + Path("game.sh") + "\n-updaterversion 32" + extra;
    }

    static std::string TestPublicKey()
    {
        std::istringstream lines(Ro3Test::PeerProcess::ReadSourceFile("tests/updater/data/update_test_key.txt"));
        std::string line;
        while (std::getline(lines, line)) {
            // The key is what follows the seven characters "public " on the first line that begins
            // with them.
            if (line.compare(0, 7, "public ") == 0)
                return line.substr(7);
        }
        return "";
    }

    // The update server over a folder of the test with the test key; version
    // texts for the game "ski", edition "world" go to Serve("ski/pc/live/world/...").
    void StartServer()
    {
        ASSERT_TRUE(mServer.StartToolServer(
            "updateserver.py",
            {"--root", mFolder.Path() + "server", "--key",
             Ro3Test::PeerProcess::SourceRoot() + "/tests/updater/data/update_test_key.txt"}))
            << mServer.GetError();
        // Run copies this address into the child's environment, so the server has to be started
        // before the run that should reach it.
        mUpdateHost = "127.0.0.1:" + std::to_string(mServer.GetPort());
    }
    void Serve(const std::string& path, const std::string& bytes) { mFolder.Write("server/" + path, bytes); }
    // The newest version text, its updater digest that of the program under test.
    void ServeVersion(int number, const std::vector<Ro3Test::PacketRecord>& packets,
                      const std::string& name = "_main.txt")
    {
        // The name has no ".bin", although the program's requests carry it. Tests that want to set
        // the answer's bytes themselves serve the name with ".bin".
        Serve("ski/pc/live/world/" + name,
              Ro3Test::VersionText(UpdaterProgramDigest(), "@HOST@/files/updater", number, "", packets));
    }
    // The program is tens of megabytes (hundreds under the sanitizers): it is
    // read in one piece and hashed once per test run, as reading it a
    // character at a time for every version text took seconds a test.
    static const std::string& UpdaterProgramDigest()
    {
        // A static local is initialized at the first call and kept, so later version texts reuse
        // the digest without reading the program again.
        static const std::string digest = [] {
            std::ifstream program(RO3_UPDATER_PROGRAM, std::ios::binary);
            std::string bytes(static_cast<size_t>(std::filesystem::file_size(RO3_UPDATER_PROGRAM)), '\0');
            program.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // A short read would leave zero bytes at the end of the buffer and give the digest of
            // something other than the program.
            EXPECT_EQ(program.gcount(), static_cast<std::streamsize>(bytes.size()));
            return Ro3Test::Sha256Hex(bytes);
        }();
        return digest;
    }
    std::vector<std::string> Requests() const
    {
        return Ro3Test::PeerProcess::SplitRequestLog(mServer.ReadRequestLog());
    }

    // Members are destroyed in reverse order, so the server, which works on files in this folder,
    // goes before the folder does.
    TempFolder mFolder;
    Ro3Test::PeerProcess mServer;
    std::string mUpdateHost = "127.0.0.1:1";
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

// The installed file already has the digest that the version text names, so nothing is left to
// download and the game can be given the hash of that version.
TEST_F(UpdaterProgramTest, AnUpToDateInstallationHandsTheVersionHashToTheGame)
{
    StartServer();
    WriteGame();
    // The module decides which version text is asked for, "_m.txt" in place of "_main.txt", and it
    // is the last part of the hash: game ski, number 42, module m.
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed\n-module m"));
    mFolder.Write("a.exe", "a");
    ServeVersion(42, {{Ro3Test::PacketDigestHex({{"a.exe", "a"}}), "@HOST@/files/p.lum", 10, "patch", {"a.exe"}}},
                 "_m.txt");
    // The version hash goes to the game and to the updater's log; the output
    // carries its line only for a host that reads it, never to a player's
    // terminal.
    for (const bool hosted : {false, true}) {
        // Removed so that a run which writes no log fails here, rather than passing on the lines
        // of the run before.
        std::filesystem::remove(Path("updater.log"));
        const Result result = Run({}, RO3_UPDATER_PROGRAM, hosted);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const std::string log = ReadText("updater.log");
        const size_t update = log.find("|Status: GAME_UPDATE\r\n");
        const size_t done = log.find("|Status: GAME_UPDATE_DONE\r\n");
        const size_t quit = log.find("|Status: QUIT\r\n");
        // Checking the last position is enough. A missing text gives npos, the largest value, so
        // if either earlier status were missing one of the two comparisons below would fail.
        ASSERT_NE(quit, std::string::npos) << log;
        EXPECT_LT(update, done);
        EXPECT_LT(done, quit);
        EXPECT_NE(log.find("|set versionhash ski.42.m\r\n"), std::string::npos) << log;
        // One comparison serves both rounds: the line has to be there when hosted is true and
        // missing when it is false.
        EXPECT_EQ(result.output.find("set versionhash ski.42.m") != std::string::npos, hosted) << result.output;
        EXPECT_NE(ReadText("parameters.txt").find("-versionhash ski.42.m"), std::string::npos)
            << ReadText("parameters.txt");
    }
    const std::vector<std::string> requests = Requests();
    // Two runs made two requests, one version text each; the packet was not fetched.
    ASSERT_EQ(2u, requests.size());
    // Position 0 means that the request starts with this text. The value after "r=" is left open.
    EXPECT_EQ(0u, requests[0].find("GET /ski/pc/live/world/_m.txt.bin?r=")) << requests[0];
    // The space after "fixed" ends the request's address, so the installation is matched whole and
    // as the last parameter.
    EXPECT_NE(std::string::npos, requests[0].find("&i=fixed ")) << requests[0];
}

TEST_F(UpdaterProgramTest, AFailedUpdateShowsTheErrorOnceAndStartsTheGameUnlessRestricted)
{
    StartServer();
    WriteGame();
    // Served under the ".bin" name, these 200 bytes are an answer from which the program can
    // decrypt nothing.
    Serve("ski/pc/live/world/_main.txt.bin", std::string(200, 'x'));
    for (const bool restricted : {false, true}) {
        // The first round starts the game and leaves args.txt; if it stayed, the restricted round
        // would seem to have started the game too.
        std::filesystem::remove(Path("args.txt"));
        WriteConfig("gameconfig.bin", GameConfig(std::string("\n-installation fixed\n-nopolling 1") +
                                                 (restricted ? "\n-restricted 1" : "")));
        const Result result = Run({});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(1u, Count(result.output, "no data decrypted")) << result.output;
        EXPECT_EQ(result.output.find("set versionhash"), std::string::npos);
        // With -nopolling the updater may end before the game has written its file, so its arrival
        // is waited for. The restricted round does not wait, since no file should come.
        if (!restricted)
            WaitFor("args.txt");
        EXPECT_EQ(!restricted, std::filesystem::exists(Path("args.txt"))) << restricted;
    }
}

TEST_F(UpdaterProgramTest, AKillSwitchNoticeEndsARestrictedRunWithoutUpdateOrGame)
{
    StartServer();
    WriteGame();
    Serve("ski/pc/live/world/deactivated.txt.bin", "<html><div>Closed for the season.</div></html>");
    // A valid version is on offer as well, so it is the notice that keeps the game from starting
    // and not a failed update.
    ServeVersion(1, {});
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed\n-nopolling 1\n-restricted 1"));
    Result result = Run({});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Closed for the season."), std::string::npos) << result.output;
    // The notice is shown as text, without the markup around it.
    EXPECT_EQ(result.output.find("</div>"), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(Path("args.txt")));
    std::vector<std::string> requests = Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(0u, requests[0].find("GET /ski/pc/live/world/deactivated.txt.bin HTTP/1.0")) << requests[0];

    // Without restricted nobody asks.
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed\n-nopolling 1"));
    result = Run({});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Closed for the season."), std::string::npos) << result.output;
    requests = Requests();
    // The request log goes on over both runs, so the third entry is the one request of the second
    // run. It asks for the version at once, without asking for the notice first.
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(0u, requests[2].find("GET /ski/pc/live/world/_main.txt.bin?r=")) << requests[2];
}

TEST_F(UpdaterProgramTest, WithoutConfigurationItSaysSoAndEndsWithFour)
{
    // The folder holds no configuration, and naming the game on the command line does not replace
    // one.
    const Result result = Run({"-game", "ski"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.output.find("bad config file"), std::string::npos) << result.output;
    EXPECT_NE(ReadText("updater.log").find("|return error RETURN_INIT\r\n"), std::string::npos);
}

// No server is started, so the update cannot reach one, and the run still passes through both
// update statuses, starts the game and ends with 0.
TEST_F(UpdaterProgramTest, NormalRunStartsTheGameWatchedAndWaitsForIt)
{
    WriteGame();
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed"));
    // An option that the configuration does not allow for the game; args.txt must not show it.
    const Result result = Run({"-nothing", "else"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string log = ReadText("updater.log");
    const size_t update = log.find("|Status: GAME_UPDATE\r\n");
    const size_t done = log.find("|Status: GAME_UPDATE_DONE\r\n");
    const size_t quit = log.find("|Status: QUIT\r\n");
    ASSERT_NE(quit, std::string::npos) << log;
    EXPECT_LT(update, done);
    EXPECT_LT(done, quit);
    // The updater waited for the game.
    EXPECT_EQ(ReadText("done.txt"), "done\n");
    // A game that ends with 0 made no crash report.
    EXPECT_EQ(log.find("|ReportCrash\r\n"), std::string::npos) << log;
    EXPECT_NE(ReadText("args.txt").find("-game ski -edition world -language en"), std::string::npos);
    EXPECT_EQ(ReadText("args.txt").find("-nothing"), std::string::npos);
    // The installation reaches the game through the host's answer to its question, which begins
    // with "<OK;".
    const std::string parameters = ReadText("parameters.txt");
    EXPECT_NE(parameters.find("<OK;"), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("-installation fixed"), std::string::npos) << parameters;
    EXPECT_EQ(result.output.find("set versionhash"), std::string::npos);
    // Without a display the window is the console: its texts come out here.
    EXPECT_NE(result.output.find("Checking Version\n"), std::string::npos) << result.output;
    EXPECT_NE(ReadText("watchdog.log").size(), 0u);
}

TEST_F(UpdaterProgramTest, NoPollingEndsWithoutWaitingForTheGame)
{
    // The game is held until "go.txt" exists, so done.txt can be missing below only because the
    // updater did not wait, however slow the machine is.
    WriteGame(true);
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed\n-nopolling 1"));
    const Result result = Run({});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(Path("done.txt")));
    // The game was started all the same.
    mFolder.Write("go.txt", "");
    // Releasing the game and seeing it finish shows that it had been started and outlived the
    // updater.
    EXPECT_TRUE(WaitFor("done.txt"));
}

TEST_F(UpdaterProgramTest, InstallationIdIsWrittenOnceAndReused)
{
    WriteGame();
    // This configuration has no -installation, so the program has to make one and write it back.
    WriteConfig("gameconfig.bin", GameConfig("\n-nopolling 1"));
    ASSERT_EQ(Run({}).exitCode, 0);
    const std::string first = ReadConfig("gameconfig.bin");
    // 22 characters and "==" are the base64 form of 16 bytes: 24 characters stand for 18 bytes,
    // less two for the padding. [\s\S] is used because a dot would not cross line breaks, and the
    // end anchor requires the new option to be the last one.
    const std::regex withId("[\\s\\S]*\n-installation [A-Za-z0-9+/]{22}==$");
    EXPECT_TRUE(std::regex_match(first, withId)) << first;
    ASSERT_EQ(Run({}).exitCode, 0);
    // The whole text has to be unchanged, which rules out a new id as well as a second
    // -installation line.
    EXPECT_EQ(ReadConfig("gameconfig.bin"), first);
}

TEST_F(UpdaterProgramTest, AllowedGameFlagsCopyOnlyTheNamedOptions)
{
    WriteGame();
    // The configuration names no language, so a language in args.txt can come only from the
    // command line.
    WriteConfig("gameconfig.bin",
                "-game ski\n-edition world\n-execute " + Path("game.sh") +
                    "\n-updaterversion 32\n-installation fixed\n-allowedgameflags language,hidden");
    // Mixes the two allowed options with others, among them an -installation that conflicts with
    // the configured one.
    const Result result =
        Run({"-language", "de", "-apptitle", "Other", "-hidden", "1", "-omrapath", "ads", "-installation", "evil"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Without -nopolling the run lasts until the game has ended, so args.txt can be read without
    // waiting.
    const std::string args = ReadText("args.txt");
    EXPECT_NE(args.find("-language de"), std::string::npos) << args;
    EXPECT_NE(args.find("-hidden 1"), std::string::npos) << args;
    EXPECT_EQ(args.find("apptitle"), std::string::npos) << args;
    EXPECT_EQ(args.find("omrapath"), std::string::npos) << args;
    EXPECT_EQ(args.find("evil"), std::string::npos) << args;
}

TEST_F(UpdaterProgramTest, ConfigOptionNamesTheFileWithoutFallback)
{
    WriteGame();
    // This file is a usable configuration under a default name; the run below must still fail,
    // because the file named by -config does not exist.
    WriteConfig("config.bin", GameConfig("\n-installation fixed"));
    Result result = Run({"-config", "other.bin"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.output.find("bad config file"), std::string::npos);

    // Written under its own name, since the name is the key; copying config.bin would not give a
    // readable file.
    WriteConfig("other.bin", GameConfig("\n-installation fixed\n-nopolling 1"));
    EXPECT_EQ(Run({"-config", "other.bin"}).exitCode, 0);
}

TEST_F(UpdaterProgramTest, LegacyConfigIsTakenOnlyForItsOwnGame)
{
    WriteGame();
    // This text and the next differ only in the game's name, and neither has -updaterversion. With
    // pellwick the file is taken; with ski the run ends with 4.
    WriteConfig("config.bin", "-game pellwick\n-edition world\n-language en\n-execute " + Path("game.sh") +
                                  "\n-installation fixed\n-nopolling 1");
    EXPECT_EQ(Run({}).exitCode, 0);
    WriteConfig("config.bin", "-game ski\n-edition world\n-language en\n-execute " + Path("game.sh") +
                                  "\n-installation fixed\n-nopolling 1");
    EXPECT_EQ(Run({}).exitCode, 4);
}

TEST_F(UpdaterProgramTest, UpdaterVersionOfTheConfigurationMustNotExceedOurs)
{
    WriteGame();
    struct Case {
        const char* version;
        int exitCode;
    };
    // 32 is the highest version accepted: the same number and a lower one pass, and 33 is refused.
    for (const Case c : {Case{"33", 4}, Case{"32", 0}, Case{"1", 0}}) {
        WriteConfig("gameconfig.bin", "-game ski\n-edition world\n-language en\n-execute " + Path("game.sh") +
                                          "\n-installation fixed\n-nopolling 1\n-updaterversion " + c.version);
        EXPECT_EQ(Run({}).exitCode, c.exitCode) << c.version;
    }
    // Without it a game's configuration is refused.
    WriteConfig("gameconfig.bin", "-game ski\n-edition world\n-language en\n-execute " + Path("game.sh") +
                                      "\n-installation fixed\n-nopolling 1");
    EXPECT_EQ(Run({}).exitCode, 4);
}

TEST_F(UpdaterProgramTest, HashModePrintsTheDigestAndWritesItToItsFile)
{
    mFolder.Write("f", "abc");
    const Result result = Run({"-hash", "f"});
    EXPECT_EQ(result.exitCode, 0);
    // This is the well-known SHA-256 test value for "abc". The output ends it with a line break;
    // the file holds the 64 digits alone.
    EXPECT_EQ(result.output, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
    EXPECT_EQ(ReadText("updater.hash"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Hash mode needs no configuration: the missing one is noted in the log and the run goes on.
    EXPECT_NE(ReadText("updater.log").find("|bad config file ignored.\r\n"), std::string::npos);
}

TEST_F(UpdaterProgramTest, HashModeBesideAConfigurationStartsNothing)
{
    WriteGame();
    // With a complete configuration and a game ready to start, it is the -hash option alone that
    // keeps the run from going further.
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed"));
    mFolder.Write("f", "abc");
    const Result result = Run({"-hash", "f"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
    EXPECT_EQ(ReadText("updater.hash"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(std::filesystem::exists(Path("args.txt")));
    // The log has no "connect" line, so the run ended before it got that far.
    EXPECT_EQ(ReadText("updater.log").find("|connect\r\n"), std::string::npos);
}

TEST_F(UpdaterProgramTest, HashOfAMissingFileEndsWithFourNamingIt)
{
    const Result result = Run({"-hash", "missing.bin"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.output.find("0\n"), std::string::npos) << result.output;
    // No file may be left that could be taken for a digest of the missing file.
    EXPECT_FALSE(std::filesystem::exists(Path("updater.hash")));
    EXPECT_NE(ReadText("updater.log").find("could not read 'missing.bin'"), std::string::npos);
}

TEST_F(UpdaterProgramTest, HeldLockEndsWithTheMessageAndFour)
{
    WriteGame();
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed"));
    std::string error;
    Ro3::RunOnceLock held;
    // The name is made of the game and edition in the configuration, and the folder is the one Run
    // passes as XDG_RUNTIME_DIR; both have to match for the program to meet this lock. The lock is
    // held until the test ends, and so during the whole run.
    ASSERT_EQ(held.AcquireIn(RuntimeFolder(), "Updater-ski-world", error), Ro3::RunOnceLock::Acquired) << error;
    const Result result = Run({});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.output.find("Another Updater is still running. Exiting..."), std::string::npos);
    // The game must not be started by an updater that found the lock taken.
    EXPECT_FALSE(std::filesystem::exists(Path("args.txt")));
}

} // namespace UpdaterProgramTestLocal

namespace UpdaterProgramTestLocal {

TEST_F(UpdaterProgramTest, TheKillSwitchCheckShowsTheCheckingStateAndLogsEachTry)
{
    StartServer();
    WriteGame();
    // A version without packets gives the update nothing to fetch, so the run can go on to its end
    // once the check is over.
    ServeVersion(1, {});
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed\n-nopolling 1\n-restricted 1"));
    // No notice: the one try ends with its status, and the update goes on.
    Result result = Run({});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string log = ReadText("updater.log");
    const size_t check = log.find("|checking the kill switch\r\n");
    // This text has no bar in front, unlike its neighbours, because it starts in the middle of its
    // log line.
    const size_t tried = log.find("deactivated.txt.bin try 1\r\n");
    // Three tries are allowed, but the answer 404 settles the matter after the first.
    const size_t failed = log.find("|try 1 of 3 failed: status 404\r\n");
    ASSERT_NE(check, std::string::npos) << log;
    EXPECT_LT(check, tried) << log;
    EXPECT_LT(tried, failed) << log;
    EXPECT_NE(log.find("|Status: GAME_UPDATE\r\n"), std::string::npos) << log;

    // A notice: the window said what it was doing before the notice came.
    Serve("ski/pc/live/world/deactivated.txt.bin", "<html><div>Closed for the season.</div></html>");
    result = Run({});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t checking = result.output.find("Checking Version");
    ASSERT_NE(checking, std::string::npos) << result.output;
    // Both texts are in the output of the second run, so their positions give the order in which
    // they were shown.
    EXPECT_LT(checking, result.output.find("Closed for the season.")) << result.output;
}

TEST_F(UpdaterProgramTest, AFailedDownloadLogsWhyEachTryFailed)
{
    // No update server (port 1 refuses): every try says so before "offline".
    WriteGame();
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed\n-nopolling 1"));
    const Result result = Run({});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string log = ReadText("updater.log");
    EXPECT_EQ(7u, Count(log, "|download failed: refused")) << log;
    // The last failure is compared with the first "offline", so no failed try may be logged after
    // the updater has given up.
    EXPECT_LT(log.rfind("|download failed: refused"), log.find("|offline\r\n")) << log;
}

} // namespace UpdaterProgramTestLocal

namespace UpdaterProgramTestLocal {

TEST_F(UpdaterProgramTest, AnInstallationFromPreconfigAndPacketsStartsItsGame)
{
    // A fresh installation: the updater, "preconfig.bin" and a packet with the
    // game, which the updater starts from its own folder.
    std::filesystem::copy_file(RO3_UPDATER_PROGRAM, Path("updater"));
    // The game is named relative to the current directory, where the packet puts it; at this point
    // it does not exist yet.
    WriteConfig("preconfig.bin", "-game ski\n-edition world\n-language en\n-execute ./skigame\n-updaterversion 32"
                                 "\n-installation fixed\n-nopolling 1");
    // The name given here is the scramble key, so the packet has to be written under exactly that
    // name below.
    const std::vector<uint8_t> packet =
        Ro3Test::MakePacketFile({{"skigame", GameScript()}, {"data/readme.txt", "first"}}, "r1_install_pc_01.lum");
    mFolder.Write("r1_install_pc_01.lum", packet);
    // The first start unpacks and ends.
    Result result = Run({}, Path("updater"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(std::filesystem::exists(Path("gameconfig.bin")));
    // The packet is gone after unpacking, so the next start finds none and goes on to the game.
    EXPECT_FALSE(std::filesystem::exists(Path("r1_install_pc_01.lum")));
    // The packet was built from names and contents alone, with no file mode given, so the unpacked
    // game has to get its execute permission from the updater.
    const std::filesystem::perms mode = std::filesystem::status(Path("skigame")).permissions();
    EXPECT_NE(mode & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    EXPECT_FALSE(std::filesystem::exists(Path("args.txt")));

    // The next start updates (offline here) and starts the unpacked game.
    result = Run({}, Path("updater"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // -nopolling lets the updater end first, so the game's file is waited for. Both logs are
    // printed if it does not come.
    ASSERT_TRUE(WaitFor("args.txt")) << ReadText("updater.log") << ReadText("watchdog.log");
    EXPECT_NE(ReadText("args.txt").find("-game ski -edition world"), std::string::npos) << ReadText("args.txt");
    const std::string log = ReadText("updater.log");
    EXPECT_EQ(log.find("|could not start "), std::string::npos) << log;
    EXPECT_EQ(log.find("|ReportCrash\r\n"), std::string::npos) << log;
}

TEST_F(UpdaterProgramTest, AGameThatCannotStartIsLoggedAsAFailedStartNotACrash)
{
    WriteGame();
    // Not executable: the start itself fails.
    std::filesystem::permissions(Path("game.sh"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Without -nopolling the updater would stay to watch the game, so this takes the path on which
    // a crash could be reported.
    WriteConfig("gameconfig.bin", GameConfig("\n-installation fixed"));
    const Result result = Run({});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string log = ReadText("updater.log");
    // The failed start is logged with the full path from the configuration, while the run itself
    // still ends with 0.
    EXPECT_NE(log.find("|could not start " + Path("game.sh") + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("|ReportCrash\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("|crash report "), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(Path("args.txt")));
}

} // namespace UpdaterProgramTestLocal
