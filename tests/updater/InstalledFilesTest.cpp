/*
 * Checks how files are put into the installation, which is the current directory. Paths are judged
 * as text; an InstallTemporary is then written in the top folder, and its Commit makes the folders
 * needed and moves it to its place. Links on the way to that place are refused, while a link at
 * the place itself is replaced. Temporary files left by an earlier run are told from others by
 * their name pattern, their age and being regular files directly in the top folder.
 */
#include "updater/InstalledFiles.h"

#include "updater/UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace InstalledFilesTestLocal {

using namespace Ro3;

namespace {

// Sets the file's change time to seconds from now (negative: in the past).
void Touch(const std::string& path, int seconds)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, now};
    times[0].tv_sec += seconds;
    times[1].tv_sec += seconds;
    // Without AT_SYMLINK_NOFOLLOW the time of a link's target would change, and the link in the
    // stale-file test would not look old.
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) << path;
}

// lstat looks at a link itself, so a link whose target is gone still counts as there.
bool Exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

} // namespace

// The refused rows are empty, absolute and drive paths, empty or single-dot parts, dot-dot parts
// with either slash, and control characters including 0x7f. Dots within a longer name, a backslash
// between plain names and UTF-8 bytes above 0x7f are allowed.
TEST(InstalledFiles, SafePathsStayInsideAndHoldNoControlCharacters)
{
    const std::string refused[] = {"",       "/abs",        "../x",       "a/../../x", "a//b",        "a/",
                                   ".",      "./a",         "C:x",        "\\abs",     "a\\..\\..\\b", "esc\x1b[31m.txt",
                                   "tab\tx", "line\nbreak", "del\x7fx",   "cr\r"};
    for (const std::string& path : refused)
        EXPECT_FALSE(IsSafeInstallPath(path)) << path;
    // A NUL inside the text is a control character too.
    EXPECT_FALSE(IsSafeInstallPath(std::string("a\0b", 3)));
    for (const std::string path : {"a.txt", "data/part22.exe", "..a/b..", ".hidden/x", "a\\b.txt", "n\xc3\xa4me.txt"})
        EXPECT_TRUE(IsSafeInstallPath(path)) << path;
}

TEST(InstalledFiles, WritingNeverGoesThroughALink)
{
    Ro3Test::WorkingFolder folder;
    folder.Write("outside/keep.txt", "outside");
    folder.Write("game/.keep", "");
    // The installation is now game, so outside lies beside it; folder.Read still counts from the
    // folder above.
    ASSERT_EQ(0, chdir("game"));
    const std::string outside = folder.Path() + "outside";
    std::filesystem::create_symlink(outside, "data");
    std::filesystem::create_directory("real");
    std::filesystem::create_symlink(outside, "real/deeper");
    std::filesystem::create_symlink(outside + "/keep.txt", "file.txt");

    const uint8_t bytes[] = {'n', 'e', 'w'};
    // A folder link on the way, first or deeper: refused, nothing written outside.
    EXPECT_FALSE(InstallFileBytes("data/keep.txt", bytes, 3, false));
    EXPECT_FALSE(InstallFileBytes("data/new.txt", bytes, 3, false));
    EXPECT_FALSE(InstallFileBytes("real/deeper/new.txt", bytes, 3, false));
    // A link at the place itself is replaced by the file, its target untouched.
    EXPECT_TRUE(InstallFileBytes("file.txt", bytes, 3, false));
    EXPECT_EQ("outside", folder.Read("outside/keep.txt"));
    EXPECT_FALSE(Exists(outside + "/new.txt"));
    EXPECT_EQ("new", folder.Read("game/file.txt"));
    struct stat status {};
    ASSERT_EQ(0, lstat("file.txt", &status));
    // The status comes from lstat, so a link left in place would fail here even though its target
    // is a regular file.
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(0644u, status.st_mode & 0777);
    // Refused writes leave no temporary file behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{".keep", "data", "file.txt", "real"}), names);
    ASSERT_EQ(0, chdir(".."));
}

// The last argument asks for an executable: game gets 0755, the other new files 0644. A replaced
// file keeps its mode, so tool.exe stays 0750.
TEST(InstalledFiles, NewFoldersAreMadeAndModesKept)
{
    Ro3Test::WorkingFolder folder;
    folder.Write("tool.exe", "old");
    ASSERT_EQ(0, chmod("tool.exe", 0750));
    const uint8_t bytes[] = {'x'};
    EXPECT_TRUE(InstallFileBytes("a/b/c.txt", bytes, 1, false));
    EXPECT_TRUE(InstallFileBytes("tool.exe", bytes, 1, false));
    EXPECT_TRUE(InstallFileBytes("game", bytes, 1, true));
    EXPECT_TRUE(InstallFileBytes("empty.txt", bytes, 0, false));
    EXPECT_EQ("x", folder.Read("a/b/c.txt"));
    EXPECT_EQ("", folder.Read("empty.txt"));
    const std::pair<const char*, mode_t> modes[] = {{"a/b/c.txt", 0644}, {"tool.exe", 0750}, {"game", 0755}};
    for (const auto& [path, mode] : modes) {
        struct stat status {};
        ASSERT_EQ(0, stat(path, &status)) << path;
        EXPECT_EQ(mode, status.st_mode & 0777) << path;
    }
}

TEST(InstalledFiles, TemporaryFilesCarryTheirPatternUntilCommitted)
{
    Ro3Test::WorkingFolder folder;
    InstallTemporary file;
    ASSERT_TRUE(file.Create("data/part22.exe", false));
    const std::string name = file.GetName();
    // The name starts with the last part of the target path, without data/, followed by .install-
    // and a random-looking ending.
    EXPECT_EQ(0u, name.find("part22.exe.install-")) << name;
    EXPECT_TRUE(IsInstallTemporaryName(name.c_str())) << name;
    // It lies in the top folder while written; its folder is made at the commit.
    EXPECT_TRUE(Exists(name));
    EXPECT_FALSE(Exists("data"));
    ASSERT_TRUE(file.Write(reinterpret_cast<const uint8_t*>("abc"), 3));
    ASSERT_TRUE(file.Commit());
    EXPECT_FALSE(Exists(name));
    EXPECT_EQ("abc", folder.Read("data/part22.exe"));

    // Dropped without a commit: gone.
    std::string dropped;
    {
        // The inner block ends the life of this object, and its destructor has to remove the file.
        InstallTemporary other;
        ASSERT_TRUE(other.Create("x.bin", false));
        dropped = other.GetName();
        EXPECT_TRUE(Exists(dropped));
    }
    EXPECT_FALSE(Exists(dropped));

    // The misses in turn: no ending, no .install-, three characters instead of six, text after the
    // six, an underscore among them, and nothing before .install-.
    for (const char* other : {"part22.exe", "part22.exe.MhRvft", "a.install-abc", "a.install-abcdef.x", "a.install-ab_def",
                              ".install-abcdef"})
        EXPECT_FALSE(IsInstallTemporaryName(other)) << other;
}

TEST(InstalledFiles, StaleTemporaryFilesOlderThanTheGivenTimeAreRemoved)
{
    Ro3Test::WorkingFolder folder;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Left by a killed install, made before now.
    folder.Write("part22.exe.install-MhRvft", "half");
    Touch("part22.exe.install-MhRvft", -60);
    folder.Write("b.xml.install-abc123", "half");
    // Touch reads the clock again, so one second back lies before now as long as less than a
    // second has passed since now was taken.
    Touch("b.xml.install-abc123", -1);
    // Written after now (by whoever holds the lock now): kept.
    folder.Write("fresh.bin.install-Zz9Zz9", "being written");
    Touch("fresh.bin.install-Zz9Zz9", 60);
    // Other names, a link, a folder and a file in a folder: kept.
    folder.Write("part22.exe", "whole");
    folder.Write("notes.install-abc", "x");
    folder.Write("sub/c.exe.install-abcdef", "x");
    Touch("part22.exe", -60);
    Touch("notes.install-abc", -60);
    // A link is kept although its name fits and its time is old: only regular files are removed.
    std::filesystem::create_symlink("part22.exe", "d.exe.install-abcdef");
    Touch("d.exe.install-abcdef", -60);
    std::filesystem::create_directory("e.install-abcdef");

    EXPECT_EQ(2, RemoveStaleInstallTemporaries(now));
    EXPECT_FALSE(Exists("part22.exe.install-MhRvft"));
    EXPECT_FALSE(Exists("b.xml.install-abc123"));
    for (const char* kept : {"fresh.bin.install-Zz9Zz9", "part22.exe", "notes.install-abc", "sub/c.exe.install-abcdef",
                             "d.exe.install-abcdef", "e.install-abcdef"})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_EQ(0, RemoveStaleInstallTemporaries(now));
}

} // namespace InstalledFilesTestLocal
