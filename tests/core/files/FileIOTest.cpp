/*
 * Checks how a file access turns a relative path into bytes: it tries the search folders in the
 * order they were added, descrambles what comes from a folder marked for it, and reads inside an
 * archive when the path goes on after ".pak". Tests that use the Fixture write files into its two
 * temporary folders and load them back, so search order, descrambling and archive handling are
 * exercised together. Opened archives stay held by the FileIO object, broken and absent ones
 * included, until CloseArchives drops them. Paths that climb out of the folders have to fail
 * before an archive is opened for them.
 */
#include "core/files/FileIO.h"

#include "core/files/ArchiveWriter.h"
#include "core/files/ScrambleFileData.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace FileIOTestLocal {

using Ro3::FileIO;
using Ro3::Ptr;
using Ro3::String;

namespace {

String S(const std::string& text) { return String(text.c_str()); }

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Works on its own copy of the bytes, so the caller's vector stays plain. The key must equal the
// path the file is later loaded by, apart from letter case and slash direction, or the load gives
// back garbage.
std::vector<uint8_t> Scrambled(const std::string& key, std::vector<uint8_t> bytes)
{
    Ro3::ScrambleFileData(key.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

// Builds an archive in memory with two entries of 5 and 8 bytes; the tests compare loaded text and
// sizes with these numbers, so change them together.
std::vector<uint8_t> TrackArchive()
{
    Ro3::ArchiveWriter writer;
    writer.AddFile("hill/scene.wmof", "SCENE", 5);
    writer.AddFile("hill/gates.xml", "<gates/>", 8);
    Ro3::Array<uint8_t> bytes(0, 1);
    writer.Build(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A file access with a plain resource folder first and a scrambled content folder
// second, the order in which the platform adds them.
struct Fixture {
    // Both folders are declared before the file access, so they exist when this body asks for
    // their paths, and they are destroyed only after the file access has been released.
    Fixture() : files(new FileIO())
    {
        // The second argument sets descrambling for the folder and the third its second flag, so
        // only files found in the content folder are descrambled.
        files->AddSearchPath(S(res.Path()), false, true);
        files->AddSearchPath(S(content.Path()), true, false);
    }
    std::string Load(const char* path)
    {
        uint8_t* buffer = nullptr;
        int32_t size = -1;
        if (!files->Load(path, buffer, size)) {
            EXPECT_EQ(buffer, nullptr) << path;
            return "<none>";
        }
        // The length comes from the reported size, so zero bytes inside an archive survive and no
        // terminator is needed.
        std::string text(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
        // A successful load hands the buffer over to the caller, who must free it with delete[].
        delete[] buffer;
        return text;
    }
    TempFolder res;
    TempFolder content;
    Ptr<FileIO> files;
};

} // namespace

TEST(FileIO, SplitsArchivePathsAtTheFirstPak)
{
    struct Case {
        const char* path;
        const char* archive;
        const char* inner;
    };
    // A separator of either kind has to follow ".pak" for the path to split, so "tracks.pak" alone
    // gives two empty halves. The first such place wins, which leaves "b.pak/c" as the inner path
    // of "a.pak/b.pak/c". The extension is matched with its letter case, so "tracks.PAK/x" does
    // not split.
    const Case cases[] = {
        {"tracks.pak/hill/scene.wmof", "tracks.pak", "hill/scene.wmof"},
        {"data/tracks.pak\\hill.xml", "data/tracks.pak", "hill.xml"},
        {"a.pak/b.pak/c", "a.pak", "b.pak/c"},
        {"tracks.pak", "", ""},
        {"tracks.pak/", "tracks.pak", ""},
        {"tracks.PAK/x", "", ""},
        {"plain/file.xml", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileIO::GetArchivePath(c.path), String(c.archive)) << c.path;
        EXPECT_EQ(FileIO::GetArchiveInnerPath(c.path), String(c.inner)) << c.path;
    }
}

TEST(FileIO, ReadsEntriesThroughTheArchivePath)
{
    Fixture f;
    f.res.Write("tracks.pak", TrackArchive());
    EXPECT_EQ(f.Load("tracks.pak/hill/scene.wmof"), "SCENE");
    EXPECT_EQ(f.Load("tracks.pak\\hill/gates.xml"), "<gates/>");
    EXPECT_EQ(f.Load("tracks.pak/hill/none.xml"), "<none>");
    // The archive alone is read as a plain file.
    const std::vector<uint8_t> whole = TrackArchive();
    // Nothing follows the archive name here, so the result is the complete archive with its own
    // structure, not an entry.
    EXPECT_EQ(f.Load("tracks.pak"), std::string(whole.begin(), whole.end()));
}

TEST(FileIO, GetSizeAnswersWithoutReading)
{
    Fixture f;
    f.res.Write("tracks.pak", TrackArchive());
    // The text lies unscrambled in the content folder; that does not matter here, because
    // scrambling never changes a file's length.
    f.content.Write("plain.txt", Bytes("twelve bytes"));
    struct Case {
        const char* path;
        bool found;
        int64_t size;
    };
    const Case cases[] = {
        {"plain.txt", true, 12},
        {"tracks.pak/hill/gates.xml", true, 8},
        {"tracks.pak/hill/none.xml", false, 0},
        {"missing.txt", false, 0},
        {"../plain.txt", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starting from -1 shows that a failed query sets the size to 0 instead of leaving the
        // caller's value alone.
        int64_t size = -1;
        EXPECT_EQ(c.found, f.files->GetSize(c.path, size));
        EXPECT_EQ(c.size, size);
    }
    int64_t size = -1;
    EXPECT_TRUE(f.files->GetSize("tracks.pak", size));
    EXPECT_EQ(static_cast<int64_t>(TrackArchive().size()), size);
}

TEST(FileIO, ArchivePathWithAnEmptyHalfIsNotFound)
{
    Fixture f;
    f.res.Write("tracks.pak", TrackArchive());
    // Neither path names an entry: the first has nothing after the separator, the second goes on
    // after ".pak" without one. Both must fail with the message, and neither may leave an archive
    // open.
    for (const char* path : {"tracks.pak/", "tracks.pakx"}) {
        LogCapture log;
        EXPECT_EQ(f.Load(path), "<none>") << path;
        EXPECT_TRUE(log.Contains(L"Archive or file could not be found")) << path;
    }
    EXPECT_EQ(f.files->GetArchiveQuantity(), 0);
}

TEST(FileIO, FirstSearchPathWinsAndScrambledFilesAreDescrambled)
{
    Fixture f;
    f.res.Write("gui/gui.xml", std::string("plain copy"));
    // The same name exists in both folders with different text, so the loaded text tells which
    // folder was used.
    f.content.Write("gui/gui.xml", Scrambled("gui/gui.xml", Bytes("scrambled copy")));
    // Keyed by the path as passed, which the key normalises (case, slashes).
    f.content.Write("lang/strings.xml", Scrambled("Lang\\Strings.XML", Bytes("<strings/>")));
    EXPECT_EQ(f.Load("gui/gui.xml"), "plain copy");
    EXPECT_EQ(f.Load("lang/strings.xml"), "<strings/>");
    EXPECT_EQ(f.Load("lang\\strings.xml"), "<strings/>");
    EXPECT_EQ(f.Load("gui\\gui.xml"), "plain copy");

    String fullPath;
    // Preset to the opposite of what the first lookup must report, so a FindFile that left it
    // untouched would be noticed. The second lookup then has to turn it from false back to true.
    bool descramble = true;
    ASSERT_TRUE(f.files->FindFile("gui\\gui.xml", fullPath, descramble));
    EXPECT_EQ(fullPath, S(f.res.Path() + "gui/gui.xml"));
    EXPECT_FALSE(descramble);
    ASSERT_TRUE(f.files->FindFile("lang/strings.xml", fullPath, descramble));
    EXPECT_TRUE(descramble);
    EXPECT_FALSE(f.files->Exists("nothing.xml"));
    EXPECT_TRUE(f.files->Exists("lang/strings.xml"));
}

TEST(FileIO, ScrambledArchiveIsDescrambledWholeByItsOwnPath)
{
    Fixture f;
    // The key is the archive's own path, "tracks.pak", and not the longer path of the entry asked
    // for. The whole file is descrambled before its entries can be read.
    f.content.Write("tracks.pak", Scrambled("tracks.pak", TrackArchive()));
    EXPECT_EQ(f.Load("tracks.pak/hill/scene.wmof"), "SCENE");

    // The same scrambled bytes in the plain folder are not an archive.
    Fixture g;
    g.res.Write("tracks.pak", Scrambled("tracks.pak", TrackArchive()));
    LogCapture log;
    EXPECT_EQ(g.Load("tracks.pak/hill/scene.wmof"), "<none>");
    EXPECT_TRUE(log.Contains(L"ArchiveFileStream: File is not an archive"));
}

TEST(FileIO, OpensAnArchiveOnceAndNeverRetriesABrokenOne)
{
    Fixture f;
    f.res.Write("tracks.pak", TrackArchive());
    EXPECT_EQ(f.Load("tracks.pak/hill/scene.wmof"), "SCENE");
    EXPECT_EQ(f.Load("tracks.pak/hill/gates.xml"), "<gates/>");
    EXPECT_EQ(f.files->GetArchiveQuantity(), 1);
    // Both calls must return the same object, which shows that the archive is shared and not
    // opened anew.
    EXPECT_EQ(f.files->OpenArchive("tracks.pak").Get(), f.files->OpenArchive("tracks.pak").Get());

    std::vector<uint8_t> broken = TrackArchive();
    // Flipping one bit of the last byte is enough to make the checksum fail when the archive is
    // opened.
    broken.back() ^= 1;
    f.res.Write("broken.pak", broken);
    {
        LogCapture log;
        EXPECT_EQ(f.Load("broken.pak/hill/scene.wmof"), "<none>");
        EXPECT_EQ(f.Load("broken.pak/hill/gates.xml"), "<none>");
        // Two loads but one message: the second load finds the failed archive already held and
        // does not open the file again.
        EXPECT_EQ(log.Count(L"ArchiveFileStream: Crc does not match"), 1);
    }
    // The file on disk is good again, yet the held broken archive still answers, and it counts as
    // the second open one.
    f.res.Write("broken.pak", TrackArchive());
    EXPECT_EQ(f.Load("broken.pak/hill/scene.wmof"), "<none>");
    EXPECT_EQ(f.files->GetArchiveQuantity(), 2);

    f.files->CloseArchives();
    EXPECT_EQ(f.files->GetArchiveQuantity(), 0);
    // Once CloseArchives has dropped the broken archive, the next load opens the repaired file.
    EXPECT_EQ(f.Load("broken.pak/hill/scene.wmof"), "SCENE");
}

TEST(FileIO, MissingArchiveStaysOpenWithoutEntries)
{
    Fixture f;
    LogCapture log;
    EXPECT_EQ(f.Load("absent.pak/a.txt"), "<none>");
    // The absent archive is held like an open one, so asking for it again gives an object with no
    // entries instead of null, and nothing is logged.
    EXPECT_EQ(f.files->GetArchiveQuantity(), 1);
    EXPECT_EQ(f.files->OpenArchive("absent.pak")->GetEntryQuantity(), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(FileIO, RefusesPathsThatLeaveTheContentFolders)
{
    struct Case {
        const char* path;
        bool content;
    };
    // Only a path part that is exactly ".." is refused, so "a..b/c" and "..hidden" pass. "gui/.."
    // is refused although it would lead back to the content folder itself. A leading slash of
    // either kind or a drive letter is refused as well.
    const Case cases[] = {
        {"gui/gui.xml", true},        {"a..b/c", true},       {"..hidden", true},     {".pak/x", true},
        {"../secret.txt", false},     {"gui/../../x", false}, {"gui\\..\\x", false},  {"gui/..", false},
        {"/etc/passwd", false},       {"\\server\\x", false}, {"c:/windows/x", false}, {"..", false},
        {"../outside.pak/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileIO::IsContentPath(c.path), c.content) << c.path;

    TempFolder outside;
    Fixture f;
    // This file also makes the "inner" folder exist, which the path starting with "inner/../"
    // needs to lead anywhere on disk.
    f.res.Write("inner/ok.txt", std::string("ok"));
    outside.Write("secret.txt", std::string("secret"));
    outside.Write("outside.pak", TrackArchive());
    // Cuts the last folder name, with its slash, out of the outside path. For "/tmp/abc/" the
    // search starts before the final slash, finds the one ahead of "abc", and gives "../abc/".
    const std::string up = "../" + outside.Path().substr(outside.Path().rfind('/', outside.Path().size() - 2) + 1);
    for (const std::string& path : {up + "secret.txt", outside.Path() + "secret.txt",
                                    "inner/../" + up + "secret.txt", up + "outside.pak/hill/scene.wmof"}) {
        LogCapture log;
        EXPECT_EQ(f.Load(path.c_str()), "<none>") << path;
        EXPECT_FALSE(f.files->Exists(path.c_str())) << path;
        EXPECT_TRUE(log.Contains(L"leads outside the content folders")) << path;
    }
    EXPECT_EQ(f.files->GetArchiveQuantity(), 0);
    EXPECT_EQ(f.Load("inner/ok.txt"), "ok");
}

TEST(FileIO, SearchPathsUseForwardSlashes)
{
    Ptr<FileIO> files(new FileIO());
    files->AddSearchPath("res\\sub\\", false, true);
    ASSERT_EQ(files->GetSearchPathQuantity(), 1);
    EXPECT_EQ(files->GetSearchPath(0)->path, String("res/sub/"));
    EXPECT_EQ(files->GetSearchPath(0)->descramble, 0);
    EXPECT_EQ(files->GetSearchPath(0)->secondFlag, 1);
    EXPECT_STREQ(files->GetType().GetName(), "Ro3.FileIO");
}

// The loading thread and the main thread may ask for one archive for the first
// time together: it must be opened exactly once and serve both.
TEST(FileIO, ArchiveFirstUsedFromManyThreadsOpensOnce)
{
    Fixture f;
    f.res.Write("tracks.pak", TrackArchive());
    // Results are counted in an atomic because eight threads add to it at once; the check is made
    // after they have all been joined.
    std::atomic<int> served{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // The threads wait here until all of them have been started, so that their first loads
            // fall as close together as possible.
            while (!go)
                std::this_thread::yield();
            for (int round = 0; round < 50; ++round) {
                uint8_t* buffer = nullptr;
                int32_t size = 0;
                if (f.files->Load("tracks.pak/hill/scene.wmof", buffer, size) && size == 5 && buffer[0] == 'S')
                    ++served;
                // Runs after a failed load too, where deleting a null buffer does nothing.
                delete[] buffer;
            }
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    // Eight threads with 50 rounds each must give 400 good loads; a thread that saw a half-opened
    // archive would lower the count.
    EXPECT_EQ(served, 8 * 50);
    EXPECT_EQ(f.files->GetArchiveQuantity(), 1);
}

} // namespace FileIOTestLocal
