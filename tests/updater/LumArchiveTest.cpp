/*
 * Checks the packet format from both ends, writing and loading. The content is a directory of
 * offsets and paths followed by the file bytes; it is compressed with bzip2, and WriteArchive also
 * scrambles the result by file name. Load takes the packet unscrambled and installs into the
 * current directory, and a broken directory or stream, an unfit path or a digest that differs from
 * the record must stop it before a file is in place. Apart from the release tests, packets are
 * built in memory without scrambling. Tests that load work in a fresh WorkingFolder, where
 * leftovers show.
 */
#include "updater/LumArchive.h"

#include "core/files/ScrambleFileData.h"
#include "updater/UpdaterFixtures.h"
#include "updater/WinUpdaterApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace LumArchiveTestLocal {

using namespace Ro3;
using Ro3Test::PacketFiles;

namespace {

// Loads an unscrambled packet; the error text it gave in error.
bool LoadPacket(const std::vector<uint8_t>& packet, std::wstring& error, const VersionPacket* record = nullptr)
{
    // Load gets a bare pointer, so the size goes in separately. Without a record there is no
    // digest to compare and no list by which files are skipped.
    return LumArchive::Load(packet.data(), error, static_cast<int64_t>(packet.size()), record);
}

std::vector<uint8_t> Unscrambled(const PacketFiles& files)
{
    return Ro3Test::CompressContent(LumArchive::BuildContent(files));
}

// The record holds the paths and one digest for the whole set, so a test can pass other files here
// than it packs to make the two disagree.
VersionPacket RecordOf(const PacketFiles& files)
{
    VersionPacket record;
    record.digest = Ro3Test::PacketDigestHex(files).c_str();
    for (const auto& file : files)
        record.files.push_back(file.first.c_str());
    return record;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Raw content bytes: a directory entry is the offset, the path and a NUL.
void AddEntry(std::vector<uint8_t>& content, uint32_t offset, const std::string& path)
{
    // Lowest byte first: offset 25 is stored as 25, 0, 0, 0. With offset 0 and an empty path the
    // entry is five zero bytes, which is the terminator.
    for (int i = 0; i < 4; ++i)
        content.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    content.insert(content.end(), path.begin(), path.end());
    content.push_back(0);
}

class ReleaseApplication : public WinUpdaterApplication {
public:
    ReleaseApplication() : WinUpdaterApplication(nullptr) {}
};

} // namespace

TEST(LumArchive, ContentIsTheDirectoryWithTerminatorThenTheFilesInOrder)
{
    // The first offset equals the directory size, 23; a.txt has two bytes, so d/b starts at 25 and
    // the content ends at 26.
    const std::vector<uint8_t> content = LumArchive::BuildContent({{"a.txt", "xy"}, {"d/b", "z"}});
    // Directory: 5 + (4 + 5 + 1) + (4 + 3 + 1) = 23 bytes.
    const std::vector<uint8_t> golden = {23, 0, 0, 0, 'a', '.', 't', 'x', 't', 0, 25, 0, 0, 0, 'd', '/', 'b', 0,
                                         0,  0, 0, 0, 0,   'x', 'y', 'z'};
    EXPECT_EQ(golden, content);
    EXPECT_EQ(std::vector<uint8_t>(5, 0), LumArchive::BuildContent({}));
    // 122 characters is the longest path. With 123 the content comes back empty as the sign of
    // refusal, whereas an archive without files still has the five bytes of its terminator.
    EXPECT_TRUE(LumArchive::BuildContent({{std::string(123, 'a'), "x"}}).empty());
    EXPECT_EQ(5u + 4 + 122 + 1 + 1, LumArchive::BuildContent({{std::string(122, 'a'), "x"}}).size());
}

// Goes the whole way: source files, WriteArchive, the stored packet, unscrambling, and Load with a
// record. The sources lie under source/, so the files found at the top can only come from the
// packet.
TEST(LumArchive, PacketWrittenByTheReleaseUnpacksWithItsRecord)
{
    Ro3Test::WorkingFolder folder;
    const PacketFiles files = {{"data/a.xml", "<a/>"}, {"game.exe", "MZ program"}, {"empty.dat", ""}};
    for (const auto& file : files)
        folder.Write("source/" + file.first, file.second);
    ReleaseApplication application;
    // Options 4 and 5 give the source and output folders; option 6 is put before the archive name,
    // which makes ski_patch_pc.lum.
    application.SetReleaseOption(4, (folder.Path() + "source/").c_str());
    application.SetReleaseOption(5, (folder.Path() + "out/").c_str());
    application.SetReleaseOption(6, "ski");
    folder.Write("out/.keep", "");
    std::vector<PacketFileEntry> entries;
    for (const auto& file : files)
        entries.push_back({file.first.c_str(), "", true, static_cast<int64_t>(file.second.size())});
    const int64_t size = application.WriteArchive("patch_pc.lum", entries);
    ASSERT_GT(size, 0) << Narrow(application.GetErrorText());

    std::string stored = folder.Read("out/ski_patch_pc.lum");
    ASSERT_EQ(size, static_cast<int64_t>(stored.size()));
    std::vector<uint8_t> packet(stored.begin(), stored.end());
    // The same operation takes the scrambling off again. The key is the stored name with its
    // prefix but without the folder, so patch_pc.lum would not do.
    Ro3Test::Scramble(packet, "ski_patch_pc.lum");
    const VersionPacket record = RecordOf(files);
    std::wstring error;
    ASSERT_TRUE(LoadPacket(packet, error, &record)) << Narrow(error);
    EXPECT_EQ(L"", error);
    for (const auto& file : files)
        EXPECT_EQ(Ro3Test::InstalledBytes(file.first, file.second), folder.Read(file.first)) << file.first;
    // The scrambled type lies scrambled, the program plain.
    EXPECT_NE("<a/>", folder.Read("data/a.xml"));
    EXPECT_EQ("MZ program", folder.Read("game.exe"));
}

TEST(LumArchive, WriteArchiveRefusesPathsTheDirectoryCannotHold)
{
    Ro3Test::WorkingFolder folder;
    // 60 + 1 + 61 = 122 characters, the longest path the directory takes; one more letter makes
    // 123.
    const std::string longPath = std::string(60, 'a') + "/" + std::string(61, 'b');
    const std::string tooLong = longPath + "c";
    folder.Write("source/" + longPath, "long");
    folder.Write("source/" + tooLong, "too long");
    folder.Write("out/.keep", "");
    ReleaseApplication application;
    application.SetReleaseOption(4, (folder.Path() + "source/").c_str());
    application.SetReleaseOption(5, (folder.Path() + "out/").c_str());
    application.SetReleaseOption(6, "ski");

    EXPECT_EQ(0, application.WriteArchive("patch_pc.lum", {{tooLong.c_str(), "", true, 8}}));
    EXPECT_NE(std::wstring::npos, application.GetErrorText().find(L"path too long"));
    EXPECT_EQ("", folder.Read("out/ski_patch_pc.lum"));

    // The same application is used again, so a refused archive must not spoil the next one.
    ASSERT_GT(application.WriteArchive("patch_pc.lum", {{longPath.c_str(), "", true, 4}}), 0);
    std::string stored = folder.Read("out/ski_patch_pc.lum");
    std::vector<uint8_t> packet(stored.begin(), stored.end());
    Ro3Test::Scramble(packet, "ski_patch_pc.lum");
    std::wstring error;
    ASSERT_TRUE(LoadPacket(packet, error)) << Narrow(error);
    EXPECT_EQ(Ro3Test::InstalledBytes(longPath, "long"), folder.Read(longPath));
}

TEST(LumArchive, WriteArchiveReportsAMissingSourceFile)
{
    Ro3Test::WorkingFolder folder;
    ReleaseApplication application;
    application.SetReleaseOption(4, (folder.Path() + "source/").c_str());
    application.SetReleaseOption(5, folder.Path().c_str());
    application.SetReleaseOption(6, "ski");
    EXPECT_EQ(0, application.WriteArchive("patch_pc.lum", {{"missing.txt", "", true, 1}}));
    EXPECT_NE(std::wstring::npos, application.GetErrorText().find(L"File Error: could not open file '"));
}

TEST(LumArchive, BrokenPacketsAreRefusedAndWriteNothing)
{
    const std::vector<uint8_t> good = Unscrambled({{"a.txt", "hello"}});
    std::vector<uint8_t> badMagic = good;
    // The magic starts at byte 4, behind the four bytes in front of the stream.
    badMagic[4] = 'X';
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));

    std::vector<uint8_t> beyond;
    // The content is only 10 + 5 = 15 bytes long, so offset 100 lies outside it.
    AddEntry(beyond, 100, "a.txt");
    AddEntry(beyond, 0, "");
    std::vector<uint8_t> decreasing;
    // The directory takes 6 + 6 + 5 = 17 bytes and the content 30, so 25 and 24 are both possible
    // places for data; only their order is wrong.
    AddEntry(decreasing, 25, "a");
    AddEntry(decreasing, 24, "b");
    AddEntry(decreasing, 0, "");
    decreasing.resize(30, 'x');
    std::vector<uint8_t> noNul = {9, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'};
    std::vector<uint8_t> noTerminator;
    // The entry ends after 9 bytes and the content after 12; the three bytes left are too few for
    // a terminator of five.
    AddEntry(noTerminator, 10, "abcd");
    noTerminator.resize(12, 'x');
    std::vector<uint8_t> overlapping;
    // Offset 4 points into the first entry itself, while the directory is 9 + 5 = 14 bytes long.
    AddEntry(overlapping, 4, "abcd");
    AddEntry(overlapping, 0, "");
    std::vector<uint8_t> named;
    // Offset 0 marks the terminator, whose path has to be empty.
    AddEntry(named, 0, "x");

    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        const char* error;
    };
    const std::vector<uint8_t> content = LumArchive::BuildContent({{"a.txt", "hello"}});
    // The claimed size is tried on both sides of its limit: 1 GiB plus one byte is refused as a
    // bad header, while exactly 1 GiB gets past that check and fails because the stream is
    // shorter. A claim wrong by a single byte either way fails in the stream as well.
    const Case cases[] = {
        {"bad magic", badMagic, "Bad Magic Bytes"},
        {"too short", {5, 0, 0, 0, 'B', 'Z'}, "Bad Magic Bytes"},
        {"cut stream", cut, "Decompression Error -"},
        {"offset beyond the content", Ro3Test::CompressContent(beyond), "Bad Archive Header"},
        {"decreasing offsets", Ro3Test::CompressContent(decreasing), "Bad Archive Header"},
        {"path without NUL", Ro3Test::CompressContent(noNul), "Bad Archive Header"},
        {"no terminator", Ro3Test::CompressContent(noTerminator), "Bad Archive Header"},
        {"data inside the directory", Ro3Test::CompressContent(overlapping), "Bad Archive Header"},
        {"terminator with a path", Ro3Test::CompressContent(named), "Bad Archive Header"},
        {"claim above 1 GiB", Ro3Test::CompressContent(content, (1ll << 30) + 1), "Bad Archive Header"},
        {"stream longer than claimed", Ro3Test::CompressContent(content, int64_t(content.size()) - 1),
         "Decompression Error -"},
        {"stream shorter than claimed", Ro3Test::CompressContent(content, int64_t(content.size()) + 1),
         "Decompression Error -"},
        {"claim of 1 GiB, tiny stream", Ro3Test::CompressContent(content, 1ll << 30), "Decompression Error -"},
    };
    for (const Case& c : cases) {
        Ro3Test::WorkingFolder folder;
        std::wstring error;
        EXPECT_FALSE(LoadPacket(c.packet, error)) << c.name;
        EXPECT_EQ(0u, Narrow(error).find(c.error)) << c.name << ": " << Narrow(error);
        EXPECT_TRUE(folder.Files().empty()) << c.name;
    }
}

// The path check and Load are asked about the same paths, so the rule and its use cannot drift
// apart. One bad path refuses the packet as a whole, unlike an unlisted file, which is merely
// skipped.
TEST(LumArchive, PathsOutsideTheInstallationAreRefusedBeforeAnythingIsWritten)
{
    const char* const paths[] = {"../evil.txt", "/tmp/evil.txt", "a/../../evil.txt", "./a.txt", "a/./b.txt",
                                 "a//b.txt",    "a/",            "C:evil.txt",       "c:/evil.txt", "..\\evil.txt",
                                 "\\abs.txt",   "a\\..\\..\\b",  "..",               "."};
    for (const char* path : paths) {
        Ro3Test::WorkingFolder folder;
        std::wstring error;
        EXPECT_FALSE(IsSafeArchivePath(path)) << path;
        // A good file first: nothing at all may be written.
        EXPECT_FALSE(LoadPacket(Unscrambled({{"good.exe", "ok"}, {path, "bad"}}), error)) << path;
        EXPECT_EQ(L"Bad Archive Header", error) << path;
        EXPECT_TRUE(folder.Files().empty()) << path;
    }
    for (const char* path : {"a.txt", "a/b/c.txt", "a\\b.txt", "..a/b..", ".hidden/x"})
        EXPECT_TRUE(IsSafeArchivePath(path)) << path;
}

TEST(LumArchive, FilesTheRecordDoesNotListAreSkipped)
{
    Ro3Test::WorkingFolder folder;
    const PacketFiles listed = {{"a.exe", "first"}};
    // The digest covers a.exe alone, so the load succeeds only if b.exe is left out of the digest
    // as well as off the disk.
    const VersionPacket record = RecordOf(listed);
    std::wstring error;
    ASSERT_TRUE(LoadPacket(Unscrambled({{"a.exe", "first"}, {"b.exe", "second"}}), error, &record)) << Narrow(error);
    EXPECT_EQ("first", folder.Read("a.exe"));
    EXPECT_EQ("", folder.Read("b.exe"));
    EXPECT_NE(std::string::npos, folder.Log().find("skip b.exe"));
}

TEST(LumArchive, WrongPacketDigestLeavesTheInstallationByteIdentical)
{
    Ro3Test::WorkingFolder folder;
    folder.Write("a.exe", "old a");
    folder.Write("data/b.txt", Ro3Test::InstalledBytes("data/b.txt", "old b"));
    const auto before = folder.Files();
    VersionPacket record = RecordOf({{"a.exe", "new a"}, {"data/b.txt", "new b"}});
    // The digest is made with a different second file while the list stays the same, so one
    // differing file out of two is enough to refuse the packet.
    record.digest = Ro3Test::PacketDigestHex({{"a.exe", "new a"}, {"data/b.txt", "other"}}).c_str();
    std::wstring error;
    EXPECT_FALSE(LoadPacket(Unscrambled({{"a.exe", "new a"}, {"data/b.txt", "new b"}}), error, &record));
    EXPECT_EQ(L"wrong paket hash", error);
    EXPECT_EQ(before, folder.Files());
    EXPECT_NE(std::string::npos, folder.Log().find("check paket hash ... failed."));
}

TEST(LumArchive, RecordFilesNotInThePacketCountAsTheyLieOnDisk)
{
    Ro3Test::WorkingFolder folder;
    folder.Write("kept.exe", "unchanged");
    // The record covers two files and the packet brings one; kept.exe must enter the digest from
    // the disk for the two to match.
    const VersionPacket record = RecordOf({{"new.exe", "fresh"}, {"kept.exe", "unchanged"}});
    std::wstring error;
    EXPECT_TRUE(LoadPacket(Unscrambled({{"new.exe", "fresh"}}), error, &record)) << Narrow(error);
    EXPECT_EQ("fresh", folder.Read("new.exe"));

    // Missing on disk: the packet cannot match its record.
    Ro3Test::WorkingFolder empty;
    // The second folder is current now and holds no kept.exe, so the same packet and record no
    // longer fit.
    error.clear();
    EXPECT_FALSE(LoadPacket(Unscrambled({{"new.exe", "fresh"}}), error, &record));
    EXPECT_EQ(L"wrong paket hash", error);
    EXPECT_TRUE(empty.Files().empty());
}

TEST(LumArchive, EmptyPacketMatchesTheAllZeroDigest)
{
    Ro3Test::WorkingFolder folder;
    const std::vector<uint8_t> packet = Unscrambled({});
    VersionPacket record;
    // With no files nothing is XORed into the digest, so it stays zero.
    record.digest = std::string(64, '0').c_str();
    std::wstring error;
    EXPECT_TRUE(LoadPacket(packet, error, &record)) << Narrow(error);
    EXPECT_TRUE(LoadPacket(packet, error)) << Narrow(error);
    EXPECT_TRUE(folder.Files().empty());
}

TEST(LumArchive, InstalledFilesKeepTheReplacedModeAndTheProgramsBecomeExecutable)
{
    Ro3Test::WorkingFolder folder;
    folder.Write("tool.exe", "old");
    ASSERT_EQ(0, chmod("tool.exe", 0750));
    // The leading ./ does not count when names are matched, so ./game.sh means the packet's
    // game.sh.
    LumArchive::SetExecutableNames({"./game.sh", "updater"});
    std::wstring error;
    const bool loaded = LoadPacket(Unscrambled({{"tool.exe", "new"}, {"game.sh", "#!"}, {"updater", "u"}, {"x.exe", "x"}}),
                                   error);
    // The names are set for the class, not for one load. They are cleared before the ASSERT that
    // could end the test early; otherwise later tests would install with them.
    LumArchive::SetExecutableNames({});
    ASSERT_TRUE(loaded) << Narrow(error);
    struct stat status {};
    // tool.exe keeps the mode of the file it replaces, and x.exe stays 0644: the extension alone
    // does not make a file executable.
    const std::pair<const char*, mode_t> modes[] = {{"tool.exe", 0750}, {"game.sh", 0755}, {"updater", 0755},
                                                    {"x.exe", 0644}};
    for (const auto& [path, mode] : modes) {
        ASSERT_EQ(0, stat(path, &status)) << path;
        EXPECT_EQ(mode, status.st_mode & 0777) << path;
    }
    // No temporary file stays beside them.
    EXPECT_EQ(4u, folder.Files().size());
}

TEST(LumArchive, NamesWithControlCharactersAreRefused)
{
    for (const char* path : {"esc\x1b[31m.exe", "data/bell\a.txt", "line\nbreak.exe", "del\x7f.exe"}) {
        Ro3Test::WorkingFolder folder;
        std::wstring error;
        EXPECT_FALSE(IsSafeArchivePath(path)) << path;
        EXPECT_FALSE(LoadPacket(Unscrambled({{"good.exe", "ok"}, {path, "bad"}}), error)) << path;
        EXPECT_EQ(L"Bad Archive Header", error) << path;
        EXPECT_TRUE(folder.Files().empty()) << path;
    }
}

TEST(LumArchive, AFolderLinkInsideTheInstallationIsNotWrittenThrough)
{
    Ro3Test::WorkingFolder folder;
    folder.Write("outside/keep.exe", "outside");
    folder.Write("game/.keep", "");
    ASSERT_EQ(0, chdir("game"));
    std::filesystem::create_symlink(folder.Path() + "outside", "data");
    const PacketFiles files = {{"first.exe", "one"}, {"data/keep.exe", "replaced"}, {"data/new.exe", "new"}};
    // The record fits the packet, so the digest check passes and the refusal comes from writing
    // through the link.
    const VersionPacket record = RecordOf(files);
    std::wstring error;
    EXPECT_FALSE(LoadPacket(Unscrambled(files), error, &record));
    EXPECT_EQ(L"fail file update\ndata/keep.exe", error);
    EXPECT_EQ("outside", folder.Read("outside/keep.exe"));
    EXPECT_EQ("", folder.Read("outside/new.exe"));
    // Files before the refused one stay installed, as after any write failure;
    // no temporary file stays.
    EXPECT_EQ("one", folder.Read("game/first.exe"));
    // The three are outside/keep.exe, game/.keep and game/first.exe.
    EXPECT_EQ(3u, folder.Files().size());
    ASSERT_EQ(0, chdir(".."));
}

TEST(LumArchive, LargeFilesComeOutScrambledAndDigestedAcrossManyPieces)
{
    Ro3Test::WorkingFolder folder;
    // Odd sizes, so that pieces end inside a keystream word.
    std::string big;
    for (int i = 0; i < 700001; ++i)
        big += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    std::string other(300003, 'q');
    // data/big.xml is packed twice but stands once in the record. It must count once in the
    // digest, since two equal digests XORed together would cancel to zero.
    const PacketFiles files = {{"data/big.xml", big}, {"small.txt", "s"}, {"other.exe", other}, {"data/big.xml", big}};
    const VersionPacket record = RecordOf({{"data/big.xml", big}, {"small.txt", "s"}, {"other.exe", other}});
    std::wstring error;
    ASSERT_TRUE(LoadPacket(Unscrambled(files), error, &record)) << Narrow(error);
    EXPECT_EQ(Ro3Test::InstalledBytes("data/big.xml", big), folder.Read("data/big.xml"));
    EXPECT_EQ(Ro3Test::InstalledBytes("small.txt", "s"), folder.Read("small.txt"));
    EXPECT_EQ(other, folder.Read("other.exe"));
    EXPECT_EQ(3u, folder.Files().size());
}

TEST(LumArchive, AStreamBrokenAfterTheFirstFilesWritesNothing)
{
    Ro3Test::WorkingFolder folder;
    // Two bzip2 blocks: the first decompresses whole before the cut one fails.
    std::string first;
    // The top byte of the product varies much like noise, so the data hardly shrinks, and
    // 1,200,000 bytes are more than the 900,000 that bzip2's largest block holds.
    for (int i = 0; i < 1200000; ++i)
        first += static_cast<char>((i * 2654435761u) >> 24);
    std::vector<uint8_t> packet = Unscrambled({{"first.exe", first}, {"second.exe", "2"}});
    // Only the end of the stream is lost, so much of first.exe has been decompressed when the
    // error shows. No record is given, so the stream error alone has to keep it off the disk.
    packet.resize(packet.size() - 40);
    std::wstring error;
    EXPECT_FALSE(LoadPacket(packet, error));
    EXPECT_EQ(0u, Narrow(error).find("Decompression Error -")) << Narrow(error);
    EXPECT_TRUE(folder.Files().empty());
}

} // namespace LumArchiveTestLocal
