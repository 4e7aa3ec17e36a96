/*
 * Checks the free functions that work directly on disk files: loading, saving, appending, size and
 * time queries, deletion and listing. Each test that touches the disk makes its own temporary
 * folder, so the tests do not depend on each other's files. Failure is reported by the return
 * value, and the tests also fix what the output arguments hold afterwards.
 */
#include "core/files/FileRoutines.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace FileRoutinesTestLocal {

using Ro3::String;

namespace {
String S(const std::string& text) { return String(text.c_str()); }

// Lets debug lines of the default category through while a test runs.
struct DebugLines {
    // Keeps the old level so that the destructor can put it back, also when a failed assertion
    // leaves the test early; otherwise later tests would log more.
    DebugLines() : saved(Ro3::DefaultLogCategory().level) { Ro3::DefaultLogCategory().level = Ro3::LOG_DEBUG; }
    ~DebugLines() { Ro3::DefaultLogCategory().level = saved; }
    int saved;
};
} // namespace

TEST(FileRoutines, NormalizePathUsesTheDiskSeparator)
{
    // Each backslash is replaced one for one, so a doubled separator stays doubled.
    EXPECT_EQ(Ro3::NormalizePath("a\\b/c\\\\d"), String("a/b/c//d"));
}

TEST(FileRoutines, LoadReadsTheWholeFileThroughEitherSeparator)
{
    TempFolder folder;
    // The zero byte in the middle would cut the data short if the file were treated as text.
    folder.Write("sub/data.bin", std::vector<uint8_t>{1, 2, 3, 0, 5});
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(Ro3::LoadFile(S(folder.Path() + "sub\\data.bin"), buffer, size));
    ASSERT_EQ(size, 5);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer[4], 5);
    delete[] buffer;
}

TEST(FileRoutines, LoadOfAMissingFileGivesSizeMinusOne)
{
    TempFolder folder;
    LogCapture log;
    // The message about the missing file is a debug line, so without this the log capture would
    // not see it.
    DebugLines debug;
    // A pointer that is not null, never to be read or freed, shows that a failed load clears the
    // caller's buffer.
    uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
    int32_t size = 0;
    EXPECT_FALSE(Ro3::LoadFile(S(folder.Path() + "missing.txt"), buffer, size));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, -1);
    EXPECT_TRUE(log.Contains(L"file does not exist"));
}

TEST(FileRoutines, LoadOfAnEmptyFileGivesAOneByteBufferAndSizeZero)
{
    TempFolder folder;
    folder.Write("empty.txt", std::string());
    uint8_t* buffer = nullptr;
    int32_t size = -5;
    EXPECT_TRUE(Ro3::LoadFile(S(folder.Path() + "empty.txt"), buffer, size));
    // Even with size 0 there is a buffer to free, so callers can tell an empty file from a failed
    // load by the pointer.
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(size, 0);
    delete[] buffer;
}

TEST(FileRoutines, LoadOfAFolderFailsWithoutABuffer)
{
    TempFolder folder;
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    // A folder fails with size 0, unlike the -1 of a missing file.
    EXPECT_FALSE(Ro3::LoadFile(S(folder.Path()), buffer, size));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
}

TEST(FileRoutines, SaveCreatesMissingFolders)
{
    TempFolder folder;
    const char text[] = "line";
    // Creates "logs" and "sub" on the way; the doubled slash must not disturb this.
    ASSERT_TRUE(Ro3::SaveFile(S(folder.Path() + "logs/sub//file.txt"), text, 4));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "logs/sub"));
    EXPECT_EQ(folder.Read("logs/sub/file.txt"), (std::vector<uint8_t>{'l', 'i', 'n', 'e'}));
    ASSERT_TRUE(Ro3::SaveFile(S(folder.Path() + "logs\\other.txt"), text, 2));
    EXPECT_EQ(folder.Read("logs/other.txt").size(), 2u);
    // A size of zero or null data is refused before anything is created, so no empty file is left
    // behind.
    EXPECT_FALSE(Ro3::SaveFile(S(folder.Path() + "x.txt"), text, 0));
    EXPECT_FALSE(Ro3::SaveFile(S(folder.Path() + "x.txt"), nullptr, 3));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "x.txt"));
}

TEST(FileRoutines, AppendAddsToTheEnd)
{
    TempFolder folder;
    const String path = S(folder.Path() + "log.txt");
    // The first append creates the file. Unlike saving, appending does not create missing folders.
    EXPECT_TRUE(Ro3::AppendFile(path, "ab", 2));
    EXPECT_TRUE(Ro3::AppendFile(path, "cd", 2));
    EXPECT_FALSE(Ro3::AppendFile(path, "ef", 0));
    EXPECT_FALSE(Ro3::AppendFile(path, nullptr, 2));
    EXPECT_FALSE(Ro3::AppendFile(S(folder.Path() + "no/such/folder.txt"), "x", 1));
    EXPECT_EQ(folder.Read("log.txt"), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
}

TEST(FileRoutines, SizeTimeAndDeletion)
{
    TempFolder folder;
    folder.Write("f.txt", std::string("12345"));
    const String path = S(folder.Path() + "f.txt");
    EXPECT_EQ(Ro3::GetFileSize(path), 5);
    EXPECT_GT(Ro3::GetFileTime(path), 1000000000);
    // Only files can be deleted this way; a folder is refused, and so is a file that is already
    // gone.
    EXPECT_FALSE(Ro3::DeleteFile(S(folder.Path())));
    EXPECT_TRUE(Ro3::DeleteFile(path));
    EXPECT_FALSE(Ro3::DeleteFile(path));
    EXPECT_EQ(Ro3::GetFileSize(path), -1);
    EXPECT_EQ(Ro3::GetFileTime(path), -1);
}

TEST(FileRoutines, ListFilesMatchesThePatternAndRecursesIntoMatchingFolders)
{
    TempFolder folder;
    folder.Write("b.XML", std::string("x"));
    folder.Write("a.xml", std::string("x"));
    folder.Write("c.txt", std::string("x"));
    folder.Write(".hidden.xml", std::string("x"));
    folder.Write("deep.xml/inner.xml", std::string("x"));
    folder.Write("plain/skipped.xml", std::string("x"));

    Ro3::Array<String> files;
    // The pattern ignores letter case, names starting with a dot are skipped, and a subfolder is
    // entered only if its own name matches. So "deep.xml" is searched and "plain" is not.
    ASSERT_TRUE(Ro3::ListFiles(S(folder.Path()), "*.xml", files, true));
    std::vector<std::string> names;
    // Drops the temporary folder's path, which differs from run to run.
    for (const String& file : files)
        names.push_back(std::string(file.GetText()).substr(folder.Path().size()));
    EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "b.XML", "deep.xml/inner.xml"}));

    Ro3::Array<String> all;
    ASSERT_TRUE(Ro3::ListFiles(S(folder.Path()), "*.*", all, false));
    // The three are "a.xml", "b.XML" and "c.txt": folders are not listed themselves, and the
    // hidden file stays out.
    EXPECT_EQ(all.GetQuantity(), 3);
    Ro3::Array<String> none;
    // Finding nothing counts as failure, just as a missing folder does.
    EXPECT_FALSE(Ro3::ListFiles(S(folder.Path()), "*.dds", none, true));
    EXPECT_FALSE(Ro3::ListFiles(S(folder.Path() + "missing/"), "*", none, true));
}

} // namespace FileRoutinesTestLocal
