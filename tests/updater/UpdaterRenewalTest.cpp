// Self-renewal: a new updater running under a temporary name replaces the
// installed one and starts it; the installed one deletes the temporary copy.
#include "updater/WinUpdaterApplication.h"

#include "updater/GameStart.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterFixtures.h"
#include "updater/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace UpdaterRenewalTestLocal {

using namespace Ro3;

namespace {

class ErrorWindow : public UpdaterWindow {
public:
    using UpdaterWindow::UpdaterWindow;
    void LastErrorMessage(const std::wstring& text) override { errors.push_back(text); }
    std::vector<std::wstring> errors;
};

// Gives each test an application whose errors can be counted. The renewal attempts are set in the
// constructor, so they are in force before RenewUpdater or Run is called.
class RenewingApplication : public WinUpdaterApplication {
public:
    RenewingApplication() : WinUpdaterApplication(nullptr)
    {
        window = new ErrorWindow(this);
        SetWindow(window);
        SetRenewAttempts(2, 1);
    }
    ErrorWindow* window;
};

class UpdaterRenewalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No process is started: the argument list is recorded, and true reports a successful
        // start to the caller. The function holds a pointer to this fixture, so TearDown must take
        // it out again before the fixture is destroyed.
        SetProgramSpawner([this](const std::vector<std::string>& arguments) {
            started.push_back(arguments);
            return true;
        });
    }
    void TearDown() override { SetProgramSpawner(nullptr); }
    // Lists the folder's top level, subfolders included, without the log that the runs write
    // there. Directory iteration has no fixed order, so the names are sorted to allow a direct
    // comparison.
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder.Path()))
            if (entry.path().filename() != "updater.log")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Ro3Test::WorkingFolder mFolder;
    std::vector<std::vector<std::string>> started;
};

} // namespace

TEST_F(UpdaterRenewalTest, ANewCopyReplacesTheInstalledUpdaterAndStartsItToDeleteTheCopy)
{
    struct Case {
        std::string line;
        std::string installed;
        std::vector<std::string> arguments;
    };
    // The installed name comes from the -updater option, or is "updater" without it. The started
    // program gets -delete with the copy's bare name, then the whole original command line, its
    // program name as typed: the second case has 7f_ski_updater first and ./7f_ski_updater after
    // it. A quoted value such as "new world" stays one argument.
    const Case cases[] = {
        {"1a2b3c_updater -game ski -edition \"new world\"",
         "updater",
         {"./updater", "-delete", "1a2b3c_updater", "1a2b3c_updater", "-game", "ski", "-edition", "new world"}},
        {"./7f_ski_updater -updater ski_updater",
         "ski_updater",
         {"./ski_updater", "-delete", "7f_ski_updater", "./7f_ski_updater", "-updater", "ski_updater"}},
    };
    for (const Case& c : cases) {
        started.clear();
        const std::string own = c.arguments[2];
        mFolder.Write(c.installed, "old updater");
        mFolder.Write(own, "new updater");
        RenewingApplication application;
        // False tells the caller to end this process, as the installed updater has been started
        // and takes over.
        EXPECT_FALSE(application.RenewUpdater(c.line.c_str())) << c.line;
        EXPECT_EQ(mFolder.Read(c.installed), "new updater") << c.line;
        struct stat status {};
        ASSERT_EQ(stat((mFolder.Path() + c.installed).c_str(), &status), 0);
        // The mask leaves just the permission bits. The replaced file needs its execute bits, or
        // the installed updater could not be started.
        EXPECT_EQ(status.st_mode & 0777, 0755u) << c.line;
        EXPECT_EQ(started, std::vector<std::vector<std::string>>{c.arguments}) << c.line;
        // No temporary file of the copy is left beside the installed one.
        EXPECT_EQ(FolderNames(), (std::vector<std::string>{own, c.installed})) << c.line;
        EXPECT_NE(mFolder.Log().find("|renew updater\r\n"), std::string::npos);
        // Both files go before the next round, whose folder listing must hold nothing but its own
        // two names.
        std::filesystem::remove(mFolder.Path() + own);
        std::filesystem::remove(mFolder.Path() + c.installed);
    }
}

TEST_F(UpdaterRenewalTest, TheInstalledUpdaterGoesOnAndDeletesTheTemporaryCopy)
{
    mFolder.Write("updater", "updater");
    mFolder.Write("1a2b3c_updater", "copy");
    RenewingApplication application;
    // With -delete the run is the second half of a renewal: the named copy is removed and true
    // lets the normal run go on. The copy's name after it is the program name of the earlier
    // command line, passed along.
    EXPECT_TRUE(application.RenewUpdater("./updater -delete \"1a2b3c_updater\" 1a2b3c_updater -game ski"));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"updater"});
    EXPECT_NE(mFolder.Log().find("|deletefile 1a2b3c_updater\r\n"), std::string::npos);
    EXPECT_TRUE(application.window->errors.empty());
}

TEST_F(UpdaterRenewalTest, OnlyACopyBesideTheUpdaterIsDeleted)
{
    // Outside the folder, the updater itself, a missing file: each reported once, nothing deleted.
    mFolder.Write("updater", "updater");
    mFolder.Write("sub/keep", "keep");
    // A refused or failed deletion doesn't stop the updater: RenewUpdater still returns true. A
    // new application in each round starts with an empty error list, so the count of 1 belongs to
    // that name alone.
    for (const char* name : {"../outside", "sub/keep", "updater", "missing"}) {
        RenewingApplication application;
        EXPECT_TRUE(application.RenewUpdater(("./updater -delete \"" + std::string(name) + "\"").c_str())) << name;
        ASSERT_EQ(application.window->errors.size(), 1u) << name;
        EXPECT_NE(application.window->errors[0].find(std::wstring(name, name + std::strlen(name))),
                  std::wstring::npos);
    }
    EXPECT_EQ(mFolder.Read("sub/keep"), "keep");
    EXPECT_EQ(mFolder.Read("updater"), "updater");
    EXPECT_TRUE(started.empty());
}

TEST_F(UpdaterRenewalTest, AFailedRenewalStartsNothingAndEndsTheRunWithZero)
{
    // The installed updater cannot be written: a folder stands in its place.
    std::filesystem::create_directories(mFolder.Path() + "updater");
    mFolder.Write("1a2b3c_updater", "copy");
    RenewingApplication application;
    // Goes through Run instead of RenewUpdater, to show that a failed renewal ends the program
    // with exit code 0 and doesn't carry on as the temporary copy.
    EXPECT_EQ(application.Run(1, "1a2b3c_updater -game ski", nullptr), 0);
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(application.window->errors.size(), 1u);
    // The message gives the name of the installed updater at the start of a new line.
    EXPECT_NE(application.window->errors[0].find(L"\nupdater"), std::wstring::npos);
    EXPECT_NE(mFolder.Log().find("|UpgradeUpdater\r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(mFolder.Path() + "updater"));
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"1a2b3c_updater", "updater"}));
}

TEST_F(UpdaterRenewalTest, TheRenewalGoesOnInTheLogOfTheUpdaterThatDownloadedIt)
{
    struct Case {
        const char* line;
        bool keepsEarlierLines;
        const char* ownLine;
    };
    // The new copy and the installed updater it starts belong to the run that
    // downloaded the copy; a plain start is a run of its own.
    const Case cases[] = {
        {"1a2b3c_updater -game ski", true, "|renew updater\r\n"},
        {"./updater -delete \"1a2b3c_updater\" 1a2b3c_updater -game ski", true, "|deletefile 1a2b3c_updater\r\n"},
        {"./updater -game ski", false, "|a line of this run\r\n"},
    };
    for (const Case& c : cases) {
        // Written anew in each round, since the first case replaces the installed updater and the
        // second deletes the copy.
        mFolder.Write("updater", "updater");
        mFolder.Write("1a2b3c_updater", "copy");
        // The downloading updater's lines, then a new process begins.
        mFolder.Write("updater.log", "20260105030700000|restart 1a2b3c_updater\r\n");
        // Setting the log file again stands for the start of a new process, which has yet to
        // decide whether to continue the log it finds or begin it afresh.
        SetUpdaterLogFile((mFolder.Path() + "updater.log").c_str());
        RenewingApplication application;
        application.RenewUpdater(c.line);
        // The plain start is checked by this line, and it must come after RenewUpdater, which
        // reads from the command line what kind of run this is.
        UpdaterLog("a line of this run");
        const std::string log = mFolder.Log();
        // The time stamp has 17 digits, so a log that was kept has the earlier entry's bar at
        // position 17. In a log begun afresh the entry is not found, and the comparison gives
        // false.
        EXPECT_EQ(log.find("|restart 1a2b3c_updater\r\n") == 0 + 17, c.keepsEarlierLines) << c.line << "\n" << log;
        EXPECT_NE(log.find(c.ownLine), std::string::npos) << c.line << "\n" << log;
        EXPECT_NE(log.find("|a line of this run\r\n"), std::string::npos) << c.line << "\n" << log;
    }
}

TEST_F(UpdaterRenewalTest, AnInstalledUpdaterRunsWithoutRenewing)
{
    mFolder.Write("updater", "updater");
    RenewingApplication application;
    // Just the file name after the last slash counts, and its case is ignored: both updater and
    // UPDATER are taken as the installed program, so nothing is copied or started.
    EXPECT_TRUE(application.RenewUpdater("/opt/ski/updater -game ski"));
    EXPECT_TRUE(application.RenewUpdater("/opt/ski/UPDATER -game ski"));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(mFolder.Read("updater"), "updater");
}

} // namespace UpdaterRenewalTestLocal
