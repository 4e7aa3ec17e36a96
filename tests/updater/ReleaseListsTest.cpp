/*
 * Checks how the lists behind a release are built: hash list text is parsed into lines, and file
 * entries come from direct calls or from a folder scan. The entry tests pass one entry vector
 * together with one path index through each call, because the pair decides whether a path is
 * already listed. Parsing and scanning report failure by return value, and the parser also fills
 * an error text.
 */
#include "updater/ReleaseLists.h"

#include "updater/LumArchive.h"
#include "updater/UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ReleaseListsTestLocal {

using namespace Ro3;

TEST(ReleaseLists, HashListLinesAndTheirSyntaxErrors)
{
    struct Case {
        const char* text;
        bool ok;
        const wchar_t* error;
        size_t lines;
    };
    // The last column counts the lines parsed before the failure: parsing stops at the first bad
    // line and keeps the good ones before it. The number in the message counts from 1 and includes
    // blank lines.
    const Case cases[] = {
        {"aa11 a.txt\r\nbb22 sub/b.png\r\n", true, L"", 2},
        {"aa11 a.txt", true, L"", 1},
        {"aa11 a.txt\r\naa11\r\n", false, L"Syntax Error: no filename found in old_hashes 'old.txt' at line 2", 1},
        {"aa11 a.txt\r\n\r\nbb22 b\r\n", false, L"Syntax Error: no hash found in old_hashes 'old.txt' at line 2", 1},
        {"aa11 ../outside.txt\r\n", false, L"Syntax Error: bad filename found in old_hashes 'old.txt' at line 1", 0},
        {"aa11 /etc/passwd\r\n", false, L"Syntax Error: bad filename found in old_hashes 'old.txt' at line 1", 0},
        {"aa11 a/./b\r\n", false, L"Syntax Error: bad filename found in old_hashes 'old.txt' at line 1", 0},
    };
    for (const Case& c : cases) {
        std::vector<HashListLine> lines;
        std::wstring error;
        EXPECT_EQ(ParseHashList(c.text, "old.txt", lines, error), c.ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(lines.size(), c.lines) << c.text;
    }
}

TEST(ReleaseLists, LinesLongerThanTheReaderTakesContinueOnTheNextLine)
{
    // The path of a 2100-character line is cut at the 2047th character; the
    // rest is read as a line of its own, a digest without a path.
    const std::string text = "aa " + std::string(2097, 'p') + "\r\n";
    std::vector<HashListLine> lines;
    std::wstring error;
    EXPECT_FALSE(ParseHashList(text, "h", lines, error));
    EXPECT_EQ(error, L"Syntax Error: no filename found in old_hashes 'h' at line 2");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].path.size(), 2044u);
}

TEST(ReleaseLists, EntriesAreAddedOnceAndFreshReleasesHaveNoChanges)
{
    // The first entry for a path wins: the second "a" changes neither digest nor size. The last
    // argument marks a fresh release and overrides the changed flag, so "b" is unchanged although
    // true was passed.
    std::vector<PacketFileEntry> entries;
    ReleasePathIndex index;
    AddFileEntry(entries, index, "a", "d1", true, 5, false);
    AddFileEntry(entries, index, "a", "d2", false, 7, false);
    AddFileEntry(entries, index, "b", "d3", true, 9, true);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[0].digest.GetText()), "d1");
    EXPECT_TRUE(entries[0].changed);
    EXPECT_EQ(entries[0].size, 5);
    EXPECT_FALSE(entries[1].changed);
}

TEST(ReleaseLists, ScanListsFilesInNameOrderWithoutHiddenEntriesOrLinks)
{
    Ro3Test::WorkingFolder folder;
    folder.Write("src/b.exe", "bee");
    folder.Write("src/a/z.exe", "zed");
    folder.Write("src/a/b.txt", "text");
    folder.Write("src/.hidden", "x");
    folder.Write("src/.git/config", "x");
    folder.Write("outside.exe", "secret");
    std::filesystem::create_symlink(folder.Path() + "outside.exe", folder.Path() + "src/link.exe");
    std::vector<PacketFileEntry> entries;
    ReleasePathIndex index;
    // Listed beforehand, b.exe keeps its first place and is not added again when the scan meets
    // it; only the two files in "a" are appended.
    AddFileEntry(entries, index, "b.exe", "old", false, 3, false);
    EXPECT_EQ(ScanFolder((folder.Path() + "src/").c_str(), "", entries, index, false), 0);
    std::vector<std::string> paths;
    for (const PacketFileEntry& entry : entries)
        paths.emplace_back(entry.path.GetText());
    EXPECT_EQ(paths, (std::vector<std::string>{"b.exe", "a/b.txt", "a/z.exe"}));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[1].changed);
    // The digest is that of the file as it lies installed: scrambled ".txt".
    EXPECT_EQ(std::string(entries[1].digest.GetText()),
              Ro3Test::Sha256Hex(Ro3Test::InstalledBytes("a/b.txt", "text")));
    EXPECT_EQ(std::string(entries[2].digest.GetText()), Ro3Test::Sha256Hex("zed"));
    EXPECT_EQ(entries[2].size, 3);
    // A folder that cannot be opened gives -1, which callers can tell from the 0 of a completed
    // scan.
    EXPECT_EQ(ScanFolder((folder.Path() + "missing/").c_str(), "", entries, index, false), -1);
}

} // namespace ReleaseListsTestLocal
