/*
 * Checks which files are scrambled on disk and that they are written and read back under the right
 * key, which is the file's path with forward slashes. WriteScrambledFile handles binary data and
 * decides by file type, while the text file pair scrambles regardless of type or switch. Expected
 * bytes are computed by calling ScrambleFileData directly on a copy of the plain text. The
 * scrambling switch, the file size limit and the signal handler are shared by the whole process,
 * so the tests that change them restore them.
 */
#include "updater/ScrambledFiles.h"

#include "core/files/ScrambleFileData.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace ScrambledFilesTestLocal {

using namespace Ro3;

namespace {
// Scrambling is process-wide: a test that switches it off switches it on again.
struct ScramblingOff {
    // Doing this in a constructor and destructor restores the switch even when a failed ASSERT
    // leaves the test early.
    ScramblingOff() { SetScrambling(false); }
    ~ScramblingOff() { SetScrambling(true); }
};

// Gives the bytes expected on disk for a text stored under the given path. The same text under
// another path gives other bytes, so the key must match the path the tested code uses, character
// for character.
std::vector<uint8_t> Scrambled(const std::string& text, const char* key)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    ScrambleFileData(key, bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}
} // namespace

TEST(ScrambledFiles, ScrambledTypesAreAllButProgramsLibrariesAndArchives)
{
    struct Case {
        const char* path;
        bool scrambled;
    };
    // The comparison ignores case, and a path without any "." counts as not scrambled.
    const Case cases[] = {
        {"data/a.xml", true},        {"gui/b.bmp", true},          {"readme.txt", true},
        {"game.exe", false},         {"GAME.EXE", false},          {"lib.Dll", false},
        {"icon.icns", false},        {"info.plist", false},        {"lib.dylib", false},
        {"patch_pc.lum", false},     {"x.ZIP", false},             {"noextension", false},
        // The last "." lies in a folder name: the extension runs over the "/".
        {"data.v2/file", true},      {"a.exe/file", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsScrambledType(GetExtension(c.path)), c.scrambled) << c.path;
    EXPECT_FALSE(IsScrambledType(nullptr));

    // From here on the switch is off, so even a type that was scrambled above reports false.
    ScramblingOff off;
    EXPECT_FALSE(IsScrambledType(".xml"));
    EXPECT_FALSE(IsScrambledType(GetExtension("data/a.xml")));
}

TEST(ScrambledFiles, WriteScrambledFileTurnsBackslashesIntoSlashesAndScramblesUnderThatPath)
{
    TempFolder folder;
    const std::string base = folder.Path();
    std::string text = "<ads/>";
    std::vector<uint8_t> data(text.begin(), text.end());
    const std::string backslashed = base + "ads\\new\\banners.xml";
    // An empty target means the data goes to the path itself. The folders ads/new do not exist
    // yet, so the write has to create them.
    ASSERT_TRUE(WriteScrambledFile(data.data(), static_cast<int32_t>(data.size()), backslashed.c_str(), ""));
    EXPECT_EQ(folder.Read("ads/new/banners.xml"), Scrambled(text, (base + "ads/new/banners.xml").c_str()));
    // A backslash is an ordinary file name character on Linux, so an unconverted path would have
    // produced one oddly named file here.
    EXPECT_FALSE(std::filesystem::exists(backslashed));
}

TEST(ScrambledFiles, WriteScrambledFileWithATargetWritesThereScrambledUnderThePath)
{
    TempFolder folder;
    std::string text = "picture bytes";
    std::vector<uint8_t> data(text.begin(), text.end());
    const std::string target = folder.Path() + "new/staged.bmp";
    // The target only says where the bytes go; the key is still the first path, with its backslash
    // turned round. Keying by the target would make the file unreadable under its final name.
    ASSERT_TRUE(WriteScrambledFile(data.data(), static_cast<int32_t>(data.size()), "ads\\final.bmp", target.c_str()));
    EXPECT_EQ(folder.Read("new/staged.bmp"), Scrambled(text, "ads/final.bmp"));

    // A program is written as it is.
    std::vector<uint8_t> program = {'E', 'L', 'F'};
    ASSERT_TRUE(WriteScrambledFile(program.data(), 3, (folder.Path() + "game.exe").c_str(), ""));
    EXPECT_EQ(folder.Read("game.exe"), (std::vector<uint8_t>{'E', 'L', 'F'}));
}

TEST(ScrambledFiles, WriteScrambledFileThatCannotBeCreatedFails)
{
    TempFolder folder;
    // A regular file named "plain" blocks the creation of a folder with that name, so both writes
    // below it must fail.
    folder.Write("plain", "a file where a folder is wanted");
    std::vector<uint8_t> data = {1, 2, 3};
    EXPECT_FALSE(WriteScrambledFile(data.data(), 3, (folder.Path() + "plain/inside.xml").c_str(), ""));
    // Also when there is nothing to write: the file was not made.
    EXPECT_FALSE(WriteScrambledFile(data.data(), 0, (folder.Path() + "plain/empty.xml").c_str(), ""));
    EXPECT_TRUE(WriteScrambledFile(data.data(), 0, (folder.Path() + "empty.xml").c_str(), ""));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "empty.xml"));
}

TEST(ScrambledFiles, TextFileRoundTripIsScrambledOnDiskWhateverTheSwitch)
{
    TempFolder folder;
    const String path = (folder.Path() + "gameconfig.bin").c_str();
    const std::string text = "-game skiing\n-edition world\n-updaterversion 32";
    {
        // Only the write happens with the switch off; the read below runs with it on again, so
        // both sides must ignore the switch to agree.
        ScramblingOff off;
        ASSERT_TRUE(WriteScrambledTextFile(text.c_str(), path));
    }
    EXPECT_EQ(folder.Read("gameconfig.bin"), Scrambled(text, path.GetText()));
    String read;
    ASSERT_TRUE(ReadScrambledTextFile(path, read));
    EXPECT_EQ(std::string(read.GetText()), text);

    // Rewriting replaces the file whole and leaves no temporary file behind.
    ASSERT_TRUE(WriteScrambledTextFile("-x 1", path));
    ASSERT_TRUE(ReadScrambledTextFile(path, read));
    EXPECT_EQ(read, String("-x 1"));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1);

    EXPECT_FALSE(ReadScrambledTextFile((folder.Path() + "none.bin").c_str(), read));
}

TEST(ScrambledFiles, FailedTextWriteKeepsTheOldFile)
{
    TempFolder folder;
    const String path = (folder.Path() + "gameconfig.bin").c_str();
    ASSERT_TRUE(WriteScrambledTextFile("-installation old", path));

    // A file size limit below the new text makes its write fail part way.
    rlimit old{};
    // The limit applies to the whole process, so the old value is saved for restoring it.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return an error instead.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard
    // limit again. The new text has 42 bytes, so it cannot fit into 8.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteScrambledTextFile("-installation a-much-longer-new-identifier", path);
    // Limit and handler are restored before any check, so that a failing check cannot leave the
    // test early with the limit still in force.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    String read;
    ASSERT_TRUE(ReadScrambledTextFile(path, read));
    EXPECT_EQ(read, String("-installation old"));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    // One file means the failed attempt also cleaned up its temporary file.
    EXPECT_EQ(files, 1);
}

TEST(ScrambledFiles, OversizedTextFileIsRefusedBeforeItIsRead)
{
    TempFolder folder;
    // The limit is inclusive: a file of exactly the maximum size is read in full, and one byte
    // more is refused.
    folder.Write("big.bin", std::string(kMaxScrambledTextFileSize + 1, 'x'));
    folder.Write("limit.bin", std::string(kMaxScrambledTextFileSize, 'x'));
    String read;
    EXPECT_FALSE(ReadScrambledTextFile((folder.Path() + "big.bin").c_str(), read));
    EXPECT_TRUE(ReadScrambledTextFile((folder.Path() + "limit.bin").c_str(), read));
    EXPECT_EQ(read.GetLength(), kMaxScrambledTextFileSize);
}

} // namespace ScrambledFilesTestLocal
