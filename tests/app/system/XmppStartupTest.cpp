/*
 * Runs XmppStartup against a throwaway settings file and a shell script that plays the installed
 * program. The tests that look up an install path first point RO3_SETTINGS_FILE into a temporary
 * folder, so the lookup depends only on what the test wrote. The started script reports through a
 * file, which the test polls for because the two run side by side.
 */
#include "app/startup/XmppStartup.h"

#include "platform/process/SettingsStore.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace XmppStartupTestLocal {

using Ro3::XmppStartup;

namespace {
// Points the settings store at a file of the test's for the test's life.
class SettingsFile {
public:
    explicit SettingsFile(const std::string& path)
    {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // mHadOld keeps an unset variable apart from one set to empty text, so the destructor can
        // restore either state.
        const char* old = std::getenv("RO3_SETTINGS_FILE");
        mHadOld = old != nullptr;
        mOld = old != nullptr ? old : "";
        setenv("RO3_SETTINGS_FILE", path.c_str(), 1);
    }
    ~SettingsFile()
    {
        if (mHadOld)
            setenv("RO3_SETTINGS_FILE", mOld.c_str(), 1);
        else
            unsetenv("RO3_SETTINGS_FILE");
    }

private:
    bool mHadOld;
    std::string mOld;
};

// Polls every 5 ms for at most ten seconds. If the file never appears, the stream does not open
// and the result is empty, so the caller's comparison fails instead of hanging.
std::string WaitAndRead(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat status;
    while (stat(path.c_str(), &status) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

TEST(XmppStartup, NotInstalledMeansNothingStarts)
{
    TempFolder folder;
    SettingsFile settings(folder.Path() + "registry.xml");
    XmppStartup chat("pellwick", "DEFAULT");
    EXPECT_EQ(chat.GetInstallPath(), Ro3::String(""));
    EXPECT_FALSE(chat.Start());
    // Another instance's path is not this one's.
    ASSERT_TRUE(Ro3::SettingsStore().Write("Software\\Morvelund\\pellwick-OTHER", "InstallPath", folder.Path()));
    EXPECT_FALSE(chat.Start());
}

TEST(XmppStartup, StartsTheInstalledProgramSilentlyInItsFolder)
{
    TempFolder folder;
    SettingsFile settings(folder.Path() + "registry.xml");
    const std::string install = folder.Path() + "pell wick";
    const std::string record = folder.Path() + "record";
    // The script prints its working folder, the argument count and the arguments, each followed by
    // '|'. Writing to .partial and renaming it keeps WaitAndRead from seeing a half-written
    // record.
    folder.Write("pell wick/pellwick.exe", "#!/bin/sh\nprintf '%s|' \"$(pwd)\" \"$#\" \"$@\" > '" + record +
                                               ".partial'\nmv '" + record + ".partial' '" + record + "'\n");
    chmod((install + "/pellwick.exe").c_str(), 0700);
    ASSERT_TRUE(Ro3::SettingsStore().Write("Software\\Morvelund\\pellwick-DEFAULT", "InstallPath", install));

    XmppStartup chat("pellwick", "DEFAULT");
    EXPECT_EQ(chat.GetInstallPath(), Ro3::String(install.c_str()));
    ASSERT_TRUE(chat.Start());
    EXPECT_EQ(WaitAndRead(record), install + "|2|-silent|1|");
}

TEST(XmppStartup, AProgramThatCannotStartIsLogged)
{
    TempFolder folder;
    LogCapture log;
    XmppStartup chat("pellwick", "DEFAULT");
    EXPECT_FALSE(chat.Execute((folder.Path() + "missing.exe").c_str(), "-silent 1", folder.Path().c_str()));
    EXPECT_TRUE(log.Contains(std::string("XmppStartup::Execute: failed, could not create process")));
}

} // namespace XmppStartupTestLocal
