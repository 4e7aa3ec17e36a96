/*
 * Runs the updater application as a whole inside the test process, with its window, patch updater
 * and program launcher replaced by doubles that record calls. A test writes a configuration into a
 * temporary working folder, gives TestApplication the states the patch updater shall pass through,
 * and calls Run, or Init alone when only the options matter. It then checks the exit code, the
 * recorded calls and the log file. Working folder, log file and environment belong to the process,
 * so the tests depend on the fixture's set-up and tear-down order. Two tests at the end of the
 * middle part use a plain UpdaterWindow without an application.
 */
#include "updater/WinUpdaterApplication.h"

#include "app/startup/CommandLineOptions.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "support/TempFolder.h"
#include "updater/PatchUpdater.h"
#include "updater/OptionText.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterTexts.h"
#include "updater/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace UpdaterApplicationTestLocal {

using namespace Ro3;

namespace {

// A patch updater that walks through the given states, one per Run.
class FakePatchUpdater : public PatchUpdater {
public:
    // The list must hold at least one state, because Run falls back to its last element.
    FakePatchUpdater(std::vector<int32_t> states) : PatchUpdater("host", "updater", "/v"), mStates(std::move(states))
    {
    }
    bool Run(int32_t) override
    {
        // Once the list is used up, its last state repeats. With DownloadingPacket and Succeeded,
        // the first Run reports the download and every later one the success, so the application
        // may call Run as often as it likes.
        mState = mStates[mNext < mStates.size() ? mNext : mStates.size() - 1];
        ++mNext;
        // Copied on each Run, not at construction, because the application fills in the options
        // after the object exists.
        if (toldInstalled != nullptr)
            *toldInstalled = mOptions.installedNumber;
        ++runs;
        return mState == Failed || mState == Offline;
    }
    bool IsQueueEmpty() override { return queued == 0; }
    int32_t GetQueuedCount() override { return queued; }
    int64_t GetTotalSize() override { return total; }
    int64_t GetDoneBytes() override { return done; }
    int32_t GetElapsedMs() override { return elapsedMs; }
    String GetVersionHash() override { return versionHash; }
    std::wstring GetErrorText() override { return L"no connection"; }
    int32_t GetNewestNumber() override { return newest; }

    int32_t queued = 0;
    int32_t total = 0;
    int32_t done = 0;
    int32_t elapsedMs = 0;
    int32_t runs = 0;
    int32_t newest = -1;
    // Where Run writes the installed version the application told it.
    int32_t* toldInstalled = nullptr;
    String versionHash;

private:
    std::vector<int32_t> mStates;
    size_t mNext = 0;
};

// Records what the application shows; presses the button on a given round.
class RecordingWindow : public UpdaterWindow {
public:
    using UpdaterWindow::UpdaterWindow;
    // With failInit set the real Init is not reached, but the attempt is still counted. A count of
    // zero therefore proves that the application never tried to open a window.
    bool Init(int32_t flag, const String& line, Watchdog* services, const String& language, const String& title,
              void* updater, bool button, bool confirm) override
    {
        ++inits;
        return !failInit && UpdaterWindow::Init(flag, line, services, language, title, updater, button, confirm);
    }
    bool Update() override
    {
        ++updates;
        // Rounds count from 1, so the default of -1 never presses. The press comes before the real
        // Update, as if the user had clicked during that round.
        if (updates == pressOnUpdate)
            OnButton();
        return UpdaterWindow::Update();
    }
    void SetStatusText(const std::wstring& text) override { status.push_back(text); }
    void SetInfoText(const std::wstring& text) override { info.push_back(text); }
    void ShowMessage(const String& text, bool errorIcon) override
    {
        // The two vectors grow together: the icon flag of a message has the same index as its
        // text.
        messages.push_back(text.GetText());
        errorIcons.push_back(errorIcon);
    }
    void LastErrorMessage(const std::wstring& text) override { errors.push_back(text); }
    bool AskOkCancel(const std::wstring& caption, const std::wstring&) override
    {
        ++asked;
        askedCaption = caption;
        // The flag has to be sampled here, since it is set only while the question is open and is
        // false again after the run.
        noWaitWhileAsking = GetOwner()->IsNoWait();
        return answer;
    }

    bool failInit = false;
    bool answer = true;
    int inits = 0;
    int updates = 0;
    int pressOnUpdate = -1;
    int asked = 0;
    bool noWaitWhileAsking = false;
    std::wstring askedCaption;
    std::vector<std::wstring> status;
    std::vector<std::wstring> info;
    std::vector<std::string> messages;
    std::vector<bool> errorIcons;
    std::vector<std::wstring> errors;
};

// Records the programs it is asked to start instead of starting them.
class RecordingServer : public WinWatchdogServer {
public:
    // Joins name, program and arguments with "|" into one string for comparison. Returning true
    // makes the application believe that the program started.
    bool Execute(const String& name, const String& program, const String& arguments, const String&) override
    {
        started.push_back(std::string(name.GetText()) + "|" + program.GetText() + "|" + arguments.GetText());
        return true;
    }
    std::vector<std::string> started;
};

// The application under test with its doubles plugged in. The window and patch pointers are for
// the tests to look at; this class deletes neither. A test may read the window after Run, so it
// must live as long as the application.
class TestApplication : public WinUpdaterApplication {
public:
    TestApplication(std::vector<int32_t> states, const std::string& lockFolder)
        : WinUpdaterApplication(nullptr), mStates(std::move(states))
    {
        window = new RecordingWindow(this);
        SetWindow(window);
        // The lock goes into the test's own folder, so that neither a real updater nor another
        // test process can block the run.
        SetLockFolder(lockFolder);
        SetLockAttempts(2, 10);
    }
    PatchUpdater* CreatePatchUpdater(const String&, const String&, const String&) override
    {
        patch = new FakePatchUpdater(mStates);
        // Applied when the application asks for its patch updater, so a test has to set configure
        // before it calls Run.
        configure(*patch);
        return patch;
    }
    // The default does nothing but must be there: calling an empty std::function throws.
    std::function<void(FakePatchUpdater&)> configure = [](FakePatchUpdater&) {};
    RecordingWindow* window;
    // Stays null until the application creates a patch updater, which tells a run that never got
    // to the update.
    FakePatchUpdater* patch = nullptr;

private:
    std::vector<int32_t> mStates;
};

class UpdaterApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder is saved first, and the change must come before WriteConfig, which uses a
        // relative file name. That name is also the scrambling key, so the application has to read
        // the file by the same relative name.
        mOldFolder = std::filesystem::current_path();
        std::filesystem::current_path(mFolder.Path());
        SetUpdaterLogFile((mFolder.Path() + "updater.log").c_str());
        WriteConfig("-game ski -edition world -language en -execute game.sh -updaterversion 32 -installation abc");
    }
    void TearDown() override
    {
        // Leaves the temporary folder before mFolder is destroyed and takes it away. Log file and
        // scrambling are reset because later tests in this process share them.
        std::filesystem::current_path(mOldFolder);
        SetUpdaterLogFile("updater.log");
        SetScrambling(true);
    }
    // A failed ASSERT here ends only this helper, not the calling test, which would go on with the
    // earlier configuration.
    void WriteConfig(const char* text) { ASSERT_TRUE(WriteScrambledTextFile(text, "gameconfig.bin")); }
    std::string Log() const
    {
        const std::vector<uint8_t> bytes = mFolder.Read("updater.log");
        return std::string(bytes.begin(), bytes.end());
    }
    std::string LockFolder() const { return mFolder.Path(); }

    TempFolder mFolder;
    std::filesystem::path mOldFolder;
    RecordingServer mServer;
};

constexpr const char* kCommandLine = "\"/opt/ski/updater\"";

} // namespace

TEST_F(UpdaterApplicationTest, NormalRunLogsTheStatusLinesAndStartsTheGameWatched)
{
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
    const std::string log = Log();
    const size_t update = log.find("|Status: GAME_UPDATE\r\n");
    const size_t done = log.find("|Status: GAME_UPDATE_DONE\r\n");
    const size_t quit = log.find("|Status: QUIT\r\n");
    ASSERT_NE(update, std::string::npos) << log;
    ASSERT_NE(done, std::string::npos);
    ASSERT_NE(quit, std::string::npos);
    // The three positions prove the order of the phases: update, its end, then quitting.
    EXPECT_LT(update, done);
    EXPECT_LT(done, quit);
    // Without -omrapath in the configuration the scene update is skipped entirely.
    EXPECT_EQ(log.find("OMRA"), std::string::npos);
    EXPECT_NE(log.find("|return 0\r\n"), std::string::npos);

    ASSERT_EQ(mServer.started.size(), 1u);
    // The game receives the updater's own program path first and then the options in the order of
    // the configuration. The started name is "game", and the program is the value of -execute.
    EXPECT_EQ(mServer.started[0],
              "game|game.sh| /opt/ski/updater -game ski -edition world -language en -execute game.sh "
              "-updaterversion 32 -installation abc");
    // Every option pair waits for the game as a parameter.
    EXPECT_EQ(mServer.GetParameter("edition"), String("world"));
    EXPECT_EQ(mServer.GetParameter("installation"), String("abc"));
    // No version file was read: no version hash is handed over.
    EXPECT_EQ(mServer.GetParameter("versionhash"), String(""));
    EXPECT_EQ(application.window->status.front(), std::wstring(L"Checking Version"));
    // The lock is given back by the end of Run, not only when the application object goes away.
    EXPECT_FALSE(application.IsLockHeld());
}

TEST_F(UpdaterApplicationTest, AdContentFollowsOnlyASuccessfulUpdateAndShowsItsFailureWithoutTheErrorIcon)
{
    // Nobody listens on port 1: the service cannot be asked.
    setenv("RO3_OMRA_SERVICE", "http://127.0.0.1:1/Service/update.asmx/GetUpdateFile", 1);
    WriteConfig("-game ski -edition world -language en -execute game.sh -updaterversion 32 -installation abc "
                "-omrapath omra");
    struct Case {
        int32_t state;
        bool adUpdate;
    };
    for (const Case c : {Case{PatchUpdater::Succeeded, true}, Case{PatchUpdater::Failed, false}}) {
        // The fixture's server serves both cases, so the first case's start must not count for the
        // second.
        mServer.started.clear();
        // One log for both runs of this process: each reads its own lines.
        std::ofstream(mFolder.Path() + "updater.log", std::ios::trunc).close();
        TestApplication application({c.state}, LockFolder());
        EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
        const std::string log = Log();
        const size_t done = log.find("|Status: GAME_UPDATE_DONE\r\n");
        const size_t omra = log.find("|Status: OMRA_UPDATE\r\n");
        const size_t omraDone = log.find("|Status: OMRA_UPDATE_DONE\r\n");
        const size_t quit = log.find("|Status: QUIT\r\n");
        ASSERT_NE(quit, std::string::npos) << log;
        const std::string failure = "OMRA ERROR: update failed!\n\nCould not get OMRA update info.";
        const auto shown = std::find(application.window->messages.begin(), application.window->messages.end(), failure);
        if (c.adUpdate) {
            // A line that is missing has the position npos, the largest value, so it would fail as
            // the left side of one of these comparisons. The chain thus proves both presence and
            // order.
            EXPECT_LT(done, omra);
            EXPECT_LT(omra, omraDone);
            EXPECT_LT(omraDone, quit);
            ASSERT_NE(shown, application.window->messages.end());
            // The icon flag is looked up at the message's own index, since other messages may have
            // been shown before it.
            EXPECT_FALSE(application.window->errorIcons[static_cast<size_t>(shown - application.window->messages.begin())]);
            EXPECT_NE(application.window->status.end(),
                      std::find(application.window->status.begin(), application.window->status.end(),
                                std::wstring(L"Checking for scene update")));
        } else {
            EXPECT_EQ(omra, std::string::npos) << log;
            EXPECT_EQ(shown, application.window->messages.end());
        }
        // The game starts either way.
        EXPECT_EQ(mServer.started.size(), 1u);
    }
    // The environment outlasts the test; left set, the address would redirect later runs.
    unsetenv("RO3_OMRA_SERVICE");
}

TEST_F(UpdaterApplicationTest, VersionHashOfASuccessfulUpdateGoesToTheGame)
{
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    application.configure = [](FakePatchUpdater& patch) { patch.versionHash = "ski.42"; };
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
    EXPECT_EQ(mServer.GetParameter("versionhash"), String("ski.42"));
}

TEST_F(UpdaterApplicationTest, DisplayShowsRemainingTimeAndRate)
{
    struct Case {
        int32_t done;
        int32_t total;
        std::wstring info;
    };
    // The elapsed 10500 ms count as 10 whole seconds. 30000 bytes give 3000 B/s, shown as 2 KB/s,
    // and the remaining 283500 bytes take 94.5 s, shown as 1:35. In the second row 2000 B/s stays
    // in bytes and 129000 bytes take 64.5 s, shown as 1:05. Nothing done gives a rate of zero and
    // 0:00 instead of a division by zero.
    const Case cases[] = {
        {30000, 313500, L"Remaining 1:35\n2 KB/s"},
        {20000, 149000, L"Remaining 1:05\n2000 B/s"},
        {0, 1000, L"Remaining 0:00\n0 B/s"},
    };
    for (const Case& c : cases) {
        TestApplication application({PatchUpdater::DownloadingPacket, PatchUpdater::Succeeded}, LockFolder());
        application.configure = [&](FakePatchUpdater& patch) {
            patch.queued = 3;
            patch.total = c.total;
            patch.done = c.done;
            patch.elapsedMs = 10500;
        };
        EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
        // Only the downloading round shows time and rate; the successful round after it adds no
        // info text.
        ASSERT_EQ(application.window->info.size(), 1u);
        EXPECT_EQ(application.window->info[0], c.info);
        // The size is cut to whole kilobytes: 313500 / 1024 gives 306.
        EXPECT_EQ(application.window->status.back(),
                  L"Please wait, the update is in progress...\nPackets 3, " + std::to_wstring(c.total / 1024) +
                      L" KB");
        EXPECT_FLOAT_EQ(application.window->GetProgress(), float(c.done) / float(c.total));
    }
}

// In a restricted run the button asks for the end but cannot skip the update. The game starts only
// after a success, unlike in an unrestricted run, where it starts even after a failure.
TEST_F(UpdaterApplicationTest, RestrictedButtonBeforeSuccessStartsNothing)
{
    WriteConfig("-game ski -edition world -language en -execute game.sh -updaterversion 32 -installation abc "
                "-restricted 1");
    TestApplication application({6, 6, 6, 6, PatchUpdater::Failed}, LockFolder());
    application.window->pressOnUpdate = 1;
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
    EXPECT_TRUE(application.IsQuitRequested());
    EXPECT_TRUE(mServer.started.empty());
    // The button did not end the update: it ran to its failure.
    ASSERT_EQ(application.window->messages.size(), 1u);
    EXPECT_EQ(application.window->messages[0], "Error\nno connection");
    EXPECT_TRUE(application.window->errorIcons[0]);
    // The application logs each state as a number; this line proves that the update went on to
    // Failed after the button press in round 1.
    EXPECT_NE(Log().find("|state 9\r\n"), std::string::npos);
}

TEST_F(UpdaterApplicationTest, ButtonOfAnUnrestrictedRunStartsTheGameAtOnce)
{
    // The long list leaves room to tell an early end from a full run: Failed comes only in the
    // tenth Run, far behind the press in round 2.
    TestApplication application({6, 6, 6, 6, 6, 6, 6, 6, 6, PatchUpdater::Failed}, LockFolder());
    application.window->pressOnUpdate = 2;
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
    EXPECT_EQ(application.window->asked, 1);
    // The no-wait flag is on while the question is open and off again afterwards.
    EXPECT_TRUE(application.window->noWaitWhileAsking);
    EXPECT_FALSE(application.IsNoWait());
    EXPECT_EQ(application.window->askedCaption, std::wstring(L"Skip Update"));
    ASSERT_EQ(mServer.started.size(), 1u);
    // Started once, with the options once, though the game start was prepared
    // by the button and again by the closing round.
    EXPECT_EQ(mServer.started[0].find("-game ski"), mServer.started[0].rfind("-game ski"));
    // Without state 9 in the log, the run ended before the fake reached its last entry.
    EXPECT_EQ(Log().find("state 9"), std::string::npos);
}

TEST_F(UpdaterApplicationTest, CancelInTheSkipQuestionChangesNothing)
{
    TestApplication application({6, 6, 6, PatchUpdater::Succeeded}, LockFolder());
    application.window->pressOnUpdate = 1;
    application.window->answer = false;
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
    EXPECT_EQ(application.window->asked, 1);
    // After a refusal the quit request must not remain set, or the run would end before the update
    // does.
    EXPECT_FALSE(application.IsQuitRequested());
    // The update ran to its end and the game started after it.
    EXPECT_TRUE(application.HasUpdateSucceeded());
    EXPECT_EQ(mServer.started.size(), 1u);
}

TEST_F(UpdaterApplicationTest, HiddenRunSkipsWithoutAsking)
{
    WriteConfig("-game ski -edition world -language en -execute game.sh -updaterversion 32 -installation abc "
                "-hidden 1");
    TestApplication application({6, 6, 6, PatchUpdater::Succeeded}, LockFolder());
    application.window->pressOnUpdate = 1;
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
    // The press takes effect without a question, as the quit request below shows.
    EXPECT_EQ(application.window->asked, 0);
    EXPECT_TRUE(application.IsQuitRequested());
    // Hidden until packets download: then the window shows itself.
    EXPECT_TRUE(application.window->IsVisible());
}

TEST_F(UpdaterApplicationTest, FailedUpdateShowsTheErrorOnceAndStillStartsTheGame)
{
    TestApplication application({PatchUpdater::Failed}, LockFolder());
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
    // The fake keeps reporting Failed on every further Run, so the single message shows that the
    // application does not repeat it.
    ASSERT_EQ(application.window->messages.size(), 1u);
    EXPECT_EQ(application.window->messages[0], "Error\nno connection");
    EXPECT_EQ(mServer.started.size(), 1u);
    EXPECT_FALSE(application.HasUpdateSucceeded());
}

TEST_F(UpdaterApplicationTest, OfflineErrorBoxOnlyInAVisibleRun)
{
    // A hidden run that finds no server stays quiet; a failed update is shown
    // hidden or not.
    struct Case {
        bool hidden;
        int32_t state;
        size_t messages;
    };
    const Case cases[] = {
        {true, PatchUpdater::Offline, 0},
        {false, PatchUpdater::Offline, 1},
        {true, PatchUpdater::Failed, 1},
    };
    for (const Case& c : cases) {
        WriteConfig(c.hidden ? "-game ski -edition world -language en -execute game.sh -updaterversion 32 "
                               "-installation abc -hidden 1"
                             : "-game ski -edition world -language en -execute game.sh -updaterversion 32 "
                               "-installation abc");
        // The log grows over the three cases. Searching from its earlier length keeps a line of a
        // previous case from passing for one of this case.
        const size_t logged = Log().size();
        TestApplication application({PatchUpdater::WaitingForVersionFile, c.state}, LockFolder());
        EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0) << c.hidden << c.state;
        EXPECT_EQ(application.IsHidden(), c.hidden);
        EXPECT_EQ(application.window->messages.size(), c.messages) << c.hidden << c.state;
        // The error reaches the log either way.
        EXPECT_NE(Log().find("no connection", logged), std::string::npos) << c.hidden << c.state;
    }
}

TEST_F(UpdaterApplicationTest, TranslatedTextsFollowTheLanguage)
{
    WriteConfig("-game ski -edition world -language de -execute game.sh -updaterversion 32 -installation abc");
    TestApplication application({PatchUpdater::Failed}, LockFolder());
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
    ASSERT_EQ(application.window->messages.size(), 1u);
    // Only the heading is translated; the error text comes from the patch updater and is passed on
    // unchanged.
    EXPECT_EQ(application.window->messages[0], "Fehler\nno connection");
    EXPECT_EQ(application.GetText(UpdaterApplication::TextSkip), std::wstring(L"Überspringen"));
}

TEST_F(UpdaterApplicationTest, WindowFailureEndsWithFour)
{
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    application.window->failInit = true;
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 4);
    EXPECT_NE(Log().find("|init window error\r\n"), std::string::npos);
    EXPECT_TRUE(mServer.started.empty());
    // The early exit must release the lock as well, or the next updater would be refused.
    EXPECT_FALSE(application.IsLockHeld());
}

TEST_F(UpdaterApplicationTest, HeldLockEndsInitWithTheMessage)
{
    std::string error;
    RunOnceLock other;
    // The name is the one the application derives from -game and -edition, in the same folder. The
    // lock must stay in scope until Run returns.
    ASSERT_EQ(other.AcquireIn(LockFolder(), "Updater-ski-world", error), RunOnceLock::Acquired);
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 4);
    // The message is shown once even though the application may try for the lock more than once.
    ASSERT_EQ(application.window->messages.size(), 1u);
    EXPECT_EQ(application.window->messages[0], "Another Updater is still running. Exiting...");
    EXPECT_NE(Log().find("|Another Updater is still running. Exiting...\r\n"), std::string::npos);
    EXPECT_NE(Log().find("|return error RETURN_INIT\r\n"), std::string::npos);
}

TEST_F(UpdaterApplicationTest, LockNameKeepsOnlySafeCharacters)
{
    EXPECT_EQ(WinUpdaterApplication::LockName("ski", "world"), "Updater-ski-world");
    // Replacement works byte by byte: the slash and the blank become one "_" each, and the two
    // UTF-8 bytes of the "ö" become two. Since no slash remains, the name cannot point outside the
    // lock folder.
    EXPECT_EQ(WinUpdaterApplication::LockName("../x y", "w\xC3\xB6rld.1_a-b"), "Updater-.._x_y-w__rld.1_a-b");
}

TEST_F(UpdaterApplicationTest, InstallAndReleaseOfMissingInputsFailWithAnError)
{
    // Both modes are requested by the configuration here, with names of files that do not exist.
    for (const char* mode : {" -install packet.lum", " -release 1"}) {
        WriteConfig((std::string("-game ski -edition world -language en -updaterversion 32 -installation abc") +
                     mode + " -old_version a -old_hashes b -new_version c -new_hashes d -source s -target t -tag g "
                            "-url u -platform pc")
                        .c_str());
        TestApplication application({PatchUpdater::Succeeded}, LockFolder());
        EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 4) << mode;
        EXPECT_EQ(application.window->errors.size(), 1u) << mode;
        // These modes report through the error call and finish without opening the window.
        EXPECT_EQ(application.window->inits, 0) << mode;
    }
}

TEST_F(UpdaterApplicationTest, ModulesAreKeptOnceInByteOrderAndNameTheVersionPath)
{
    WriteConfig("-game ski -edition world -language en -execute g -updaterversion 32 -installation abc "
                "-module b -module a -module b -module B -test 1");
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    ASSERT_TRUE(application.Init(kCommandLine));
    // Of the four modules given, the second "b" is dropped, while "B" differs from "b" and stays.
    // By byte value uppercase sorts first, giving B, a, b.
    ASSERT_EQ(application.GetModules().GetQuantity(), 3);
    EXPECT_EQ(application.GetModules()[0], String("B"));
    EXPECT_EQ(application.GetModules()[1], String("a"));
    EXPECT_EQ(application.GetModules()[2], String("b"));
    // The path joins game, platform, test or live branch and edition, then the sorted modules with
    // dots. Because the order given does not matter, the same set of modules names the same
    // version file.
    EXPECT_EQ(application.GetVersionPath(), String("/ski/pc/test/world/_B.a.b.txt.bin"));
    EXPECT_EQ(application.GetUpdaterName(), String("updater"));
}

TEST_F(UpdaterApplicationTest, ModesOnTheCommandLineRunBesideAConfiguration)
{
    mFolder.Write("f", "abc");
    const std::string release = " -release 1 -old_version a -old_hashes b -new_version c -new_hashes d -source s "
                                "-target t -tag g -url u -platform pc";
    struct Case {
        std::string arguments;
        int exitCode;
        size_t errors;
    };
    // The first 11 characters of the release text are " -release 1", so cutting them off gives the
    // same options with -release lacking a value. It must still select release mode and not fall
    // through to a normal update.
    const Case cases[] = {
        {" -hash f", 0, 0},
        {" -hash \"f\"", 0, 0},
        {release, 4, 1},
        {" -release" + release.substr(11), 4, 1},
        {" -install packet.lum", 4, 1},
    };
    for (const Case& c : cases) {
        // The hash file of an earlier case would otherwise hide that this one wrote none, or wrote
        // it wrongly.
        std::filesystem::remove(mFolder.Path() + "updater.hash");
        RecordingServer server;
        TestApplication application({PatchUpdater::Succeeded}, LockFolder());
        EXPECT_EQ(application.Run(1, (kCommandLine + c.arguments).c_str(), &server), c.exitCode) << c.arguments;
        EXPECT_EQ(application.window->errors.size(), c.errors) << c.arguments;
        // Neither the update nor the game ran.
        EXPECT_EQ(application.window->inits, 0) << c.arguments;
        EXPECT_EQ(application.patch, nullptr) << c.arguments;
        EXPECT_TRUE(server.started.empty()) << c.arguments;
        if (c.exitCode == 0) {
            const std::vector<uint8_t> hash = mFolder.Read("updater.hash");
            // The well-known SHA-256 of "abc". The comparison covers the whole file, so not even a
            // line end may follow the digits.
            EXPECT_EQ(std::string(hash.begin(), hash.end()),
                      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        } else {
            EXPECT_FALSE(std::filesystem::exists(mFolder.Path() + "updater.hash")) << c.arguments;
        }
    }
}

TEST_F(UpdaterApplicationTest, HashOfAMissingFileFailsNamingTheFile)
{
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    EXPECT_EQ(application.Run(1, (std::string(kCommandLine) + " -hash missing.bin").c_str(), &mServer), 4);
    ASSERT_EQ(application.window->errors.size(), 1u);
    EXPECT_NE(application.window->errors[0].find(L"'missing.bin'"), std::wstring::npos);
    EXPECT_NE(Log().find("WriteUpdaterHash: could not read 'missing.bin'"), std::string::npos) << Log();
    // A failed hash leaves no output file, so a script cannot mistake an empty one for a result.
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path() + "updater.hash"));
    EXPECT_TRUE(mServer.started.empty());
}

TEST_F(UpdaterApplicationTest, AConfigurationFullOfModulesIsSortedInOnePass)
{
    // Sorting by insertion took most of a minute for a configuration of this size.
    constexpr int kModules = 60000;
    std::string config = "-game ski -edition world -language en -execute g -updaterversion 32 -installation abc";
    // Runs downwards and takes the remainder by 30000, so the names come in falling number order
    // and each appears twice. That exercises sorting and the removal of duplicates together.
    for (int i = kModules - 1; i >= 0; --i)
        config += " -module m" + std::to_string(i % (kModules / 2));
    ASSERT_LE(config.size(), static_cast<size_t>(kMaxScrambledTextFileSize));
    WriteConfig(config.c_str());
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    ASSERT_TRUE(application.Init(kCommandLine));
    const Array<String>& modules = application.GetModules();
    ASSERT_EQ(modules.GetQuantity(), kModules / 2);
    // Each name must be strictly greater than the one before, which proves order and uniqueness in
    // one pass.
    for (int32_t i = 1; i < modules.GetQuantity(); ++i)
        ASSERT_LT(std::strcmp(modules[i - 1].GetText(), modules[i].GetText()), 0) << i;
    EXPECT_EQ(modules[0], String("m0"));
    EXPECT_EQ(modules[1], String("m1"));
    EXPECT_EQ(modules[2], String("m10"));
    // Byte order puts m10 before m2, hence this sequence. A result of 0 means that the path begins
    // with this text, and without -test the branch is "live".
    EXPECT_EQ(application.GetVersionPath().FindString("/ski/pc/live/world/_m0.m1.m10.m100.m1000.m10000.m10001."), 0);
}

TEST_F(UpdaterApplicationTest, ManyAllowedNamesAreLookedUpInOnePass)
{
    // Reading the list field by field from its start and searching the whole
    // command line for each name took minutes for lists of this size.
    constexpr int kAllowed = 120000;
    constexpr int kGiven = 20000;
    std::string config = "-game ski -edition world -language en -execute g -updaterversion 32 -installation abc "
                         "-allowedgameflags \"";
    for (int i = 0; i < kAllowed; ++i)
        config += "x" + std::to_string(i) + ",";
    // Blanks around a name do not count.
    config += "apptitle, hidden ,,test\"";
    ASSERT_LE(config.size(), static_cast<size_t>(kMaxScrambledTextFileSize));
    WriteConfig(config.c_str());
    // The 20000 names are not on the allowed list, so each costs a lookup that finds nothing.
    std::string commandLine = kCommandLine;
    for (int i = 0; i < kGiven; ++i)
        commandLine += " -y" + std::to_string(i) + " v";
    // Tries a repeated name, two names without a value, two names with special handling in the
    // list, and -test, which stands behind the empty field.
    commandLine += " -x7 seven -x7 eight -x8 -x9 -apptitle Slope -hidden 1 -test 1";
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    ASSERT_TRUE(application.Init(commandLine.c_str()));
    // The names after the empty one are not taken.
    EXPECT_FALSE(application.IsTest());
    EXPECT_TRUE(application.IsHidden());
    EXPECT_EQ(application.GetAppTitle(), String("Slope"));
    // The first value of a name is copied; a name followed by another name has none.
    const String merged = application.GetOptions()->GetCommandLine();
    // The options follow each other directly in the merged text, which shows that -x8 and -x9 left
    // nothing between them, not even an empty value.
    EXPECT_GE(merged.FindString("\n-x7\nseven\n-apptitle\nSlope\n-hidden\n1"), 0);
    EXPECT_LT(merged.FindString("eight"), 0);
    EXPECT_LT(merged.FindString("-x8"), 0);
    EXPECT_LT(merged.FindString("-y"), 0);
}

// Closing is final: a later Init still returns true but changes nothing, and Update keeps
// returning false, so a loop driven by Update ends.
TEST(UpdaterWindow, ClosedWindowStaysClosed)
{
    UpdaterWindow window(nullptr);
    EXPECT_TRUE(window.Init(1, "", nullptr, "en", "Ski", nullptr, true, true));
    EXPECT_EQ(window.GetTitle(), std::wstring(L"Ski Brenvik Updater"));
    EXPECT_TRUE(window.Update());
    window.Close();
    EXPECT_FALSE(window.Update());
    EXPECT_TRUE(window.Init(1, "", nullptr, "de", "", nullptr, true, true));
    EXPECT_FALSE(window.Update());
    // The second Init asked for "de"; the language of the first one is still in place.
    EXPECT_EQ(window.GetLanguage(), String("en"));
    EXPECT_EQ(window.GetExitCode(), 0);
}

TEST(UpdaterWindow, ProgressIsClampedAndConsoleCannotConfirm)
{
    UpdaterWindow window(nullptr);
    const float values[] = {-1.0f, 0.25f, 7.0f};
    const float expected[] = {0.0f, 0.25f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        window.SetProgress(values[i]);
        EXPECT_EQ(window.GetProgress(), expected[i]);
    }
    EXPECT_TRUE(window.Init(1, "", nullptr, "en", "", nullptr, true, true));
    // With the last Init argument true a confirmation is required, and a plain window has no way
    // to ask, so it answers no. With false, as below, skipping is granted without a question.
    EXPECT_FALSE(window.ConfirmSkip());
    UpdaterWindow quiet(nullptr);
    EXPECT_TRUE(quiet.Init(1, "", nullptr, "en", "", nullptr, true, false));
    EXPECT_TRUE(quiet.ConfirmSkip());
}

TEST_F(UpdaterApplicationTest, AllowedCommandLineValueWithBlanksStaysOneValue)
{
    WriteConfig("-game ski -edition world -language en -execute g -updaterversion 32 -installation abc "
                "-allowedgameflags apptitle,language");
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    // The quotes keep "Ski Fun" together as one value and are not part of it.
    ASSERT_TRUE(application.Init("\"/opt/ski/updater\" -apptitle \"Ski Fun\" -language \"\""));
    EXPECT_EQ(application.GetAppTitle(), String("Ski Fun"));
    // An empty value is taken as given; the configuration's language comes first.
    EXPECT_EQ(application.GetLanguage(), String("en"));
}

TEST_F(UpdaterApplicationTest, EmptyRequiredOptionCountsAsMissing)
{
    // The quoted empty value is parsed as given, but Init must still refuse it, because the lock
    // name and version path are built from the game.
    WriteConfig("-game \"\" -edition world -language en -execute g -updaterversion 32 -installation abc");
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    EXPECT_FALSE(application.Init(kCommandLine));
    EXPECT_NE(Log().find("option 'game' missing"), std::string::npos);
}

namespace {

std::string ReadConfig()
{
    String text;
    // Takes the text by its length, so a zero byte inside would not shorten it. On failure the
    // returned word contains no option, so the counts become zero and the printed text tells why.
    return ReadScrambledTextFile("gameconfig.bin", text) ? std::string(text.GetText(), text.GetLength()) : "unreadable";
}

// Counts plain text matches, so "-installedupdate 4" would also be found inside "-installedupdate
// 43". The tests therefore count the bare option name as well.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST_F(UpdaterApplicationTest, TheNewestVersionInstalledIsKeptInTheConfiguration)
{
    // The option is put on the allowed list on purpose, to show that even then the configuration's
    // value comes before the command line's.
    WriteConfig("-game ski -edition world -language en -execute game.sh -updaterversion 32 -installation abc "
                "-installedupdate 40 -allowedgameflags installedupdate");
    {
        // A failed update keeps nothing; the number kept goes to the patch updater.
        TestApplication application({PatchUpdater::Failed}, LockFolder());
        // The fake offers 43 as the newest number, but only a success may store it.
        application.configure = [](FakePatchUpdater& patch) { patch.newest = 43; };
        application.Run(1, kCommandLine, &mServer);
        ASSERT_NE(application.patch, nullptr);
        EXPECT_EQ(40, application.GetInstalledNumber());
        EXPECT_EQ(1u, Count(ReadConfig(), "-installedupdate 40"));
    }
    {
        // Neither can the command line lower it.
        RecordingServer server;
        TestApplication application({PatchUpdater::Succeeded}, LockFolder());
        // A start value that neither source supplies, so a Run that never recorded anything would
        // be noticed.
        int32_t told = -2;
        application.configure = [&told](FakePatchUpdater& patch) {
            patch.newest = 43;
            patch.toldInstalled = &told;
        };
        application.Run(1, (std::string(kCommandLine) + " -installedupdate 1").c_str(), &server);
        // The patch updater must work from the kept 40, not from the 1 of the command line; a
        // lowered number would let older versions count as new.
        EXPECT_EQ(40, told);
        EXPECT_EQ(43, application.GetInstalledNumber());
    }
    const std::string config = ReadConfig();
    // The value is replaced, not appended. The word in the allowed list has no "-" before it and
    // so is not counted.
    EXPECT_EQ(1u, Count(config, "-installedupdate")) << config;
    EXPECT_EQ(1u, Count(config, "-installedupdate 43")) << config;
    // Position 0 shows that the rewrite left the beginning of the configuration as it was.
    EXPECT_EQ(0u, config.find("-game ski -edition world")) << config;
    {
        // An older success never lowers it.
        RecordingServer server;
        TestApplication application({PatchUpdater::Succeeded}, LockFolder());
        int32_t told = -2;
        application.configure = [&told](FakePatchUpdater& patch) {
            // 41 lies above the original 40 but below the 43 stored by the run before, so only a
            // comparison with the stored number keeps it out.
            patch.newest = 41;
            patch.toldInstalled = &told;
        };
        application.Run(1, kCommandLine, &server);
        EXPECT_EQ(43, told);
    }
    EXPECT_EQ(1u, Count(ReadConfig(), "-installedupdate 43"));
}

TEST_F(UpdaterApplicationTest, StaleTemporaryFilesOfAKilledInstallAreRemovedOnceTheLockIsHeld)
{
    mFolder.Write("part22.exe.install-MhRvft", "half a program");
    mFolder.Write("later.exe.install-Ab12Cd", "being written");
    // Element 0 is the access time and element 1 the modification time; both are set to two
    // minutes ago.
    timespec past[2] = {};
    clock_gettime(CLOCK_REALTIME, &past[0]);
    past[0].tv_sec -= 120;
    past[1] = past[0];
    ASSERT_EQ(0, utimensat(AT_FDCWD, "part22.exe.install-MhRvft", past, 0));
    timespec future[2] = {past[0], past[0]};
    // Ten minutes after the past time, so eight minutes ahead of now. This file stands for one
    // still being written and must survive.
    future[0].tv_sec += 600;
    future[1] = future[0];
    // The relative name resolves against the working folder that SetUp chose.
    ASSERT_EQ(0, utimensat(AT_FDCWD, "later.exe.install-Ab12Cd", future, 0));

    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 0);
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path() + "part22.exe.install-MhRvft"));
    EXPECT_TRUE(std::filesystem::exists(mFolder.Path() + "later.exe.install-Ab12Cd"));
    EXPECT_NE(std::string::npos, Log().find("|removed 1 stale temporary file(s) of an earlier install\r\n")) << Log();
}

TEST_F(UpdaterApplicationTest, WithoutTheLockNoTemporaryFileIsRemoved)
{
    mFolder.Write("part22.exe.install-MhRvft", "half a program");
    timespec past[2] = {};
    clock_gettime(CLOCK_REALTIME, &past[0]);
    past[0].tv_sec -= 120;
    past[1] = past[0];
    // The file is as old as the one removed in the test before, so only the missing lock can save
    // it here.
    ASSERT_EQ(0, utimensat(AT_FDCWD, "part22.exe.install-MhRvft", past, 0));
    // Another updater holds the lock: it may be writing that file.
    std::string error;
    RunOnceLock other;
    ASSERT_EQ(other.AcquireIn(LockFolder(), "Updater-ski-world", error), RunOnceLock::Acquired);
    TestApplication application({PatchUpdater::Succeeded}, LockFolder());
    EXPECT_EQ(application.Run(1, kCommandLine, &mServer), 4);
    EXPECT_TRUE(std::filesystem::exists(mFolder.Path() + "part22.exe.install-MhRvft"));
}

TEST_F(UpdaterApplicationTest, AnInstalledGameWithoutExecuteBitsIsMadeExecutable)
{
    struct Case {
        std::filesystem::perms before;
        std::filesystem::perms after;
    };
    using std::filesystem::perms;
    // The first mode, 0644, becomes 0755, and 0700 stays as it is.
    const Case cases[] = {
        // Unpacked by an extractor that did not know the game's name.
        {perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
         perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec},
        // A mode with any execute bit was chosen by someone: it stays.
        {perms::owner_all, perms::owner_all},
    };
    for (const Case& c : cases) {
        mFolder.Write("game.sh", "#!/bin/sh\n");
        // Set after writing, since the file of the previous case still exists with its own mode.
        std::filesystem::permissions("game.sh", c.before);
        // Each case a run of its own, with a log of its own.
        SetUpdaterLogFile((mFolder.Path() + "updater.log").c_str());
        TestApplication application({PatchUpdater::Succeeded}, LockFolder());
        // Init alone makes the change, before any update or game start.
        EXPECT_TRUE(application.Init(kCommandLine)) << Log();
        EXPECT_EQ(std::filesystem::status("game.sh").permissions(), c.after);
        // Compares two truth values: the log line must be there exactly when the mode was changed.
        EXPECT_EQ(Log().find("|made executable game.sh\r\n") != std::string::npos, c.before != c.after) << Log();
    }
}

} // namespace UpdaterApplicationTestLocal
