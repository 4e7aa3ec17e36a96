/*
 * Checks the reader of version files, which takes one line per Read call and returns true once it
 * has finished or failed. Five header lines come first; after them each packet is a record line,
 * its file paths and an empty line that closes it. A closed packet is compared by digest with the
 * files in the current folder and lands in the installed or the needed list. The tests therefore
 * run inside a working folder of their own. The last ones pin which paths fail the whole file and
 * which files are left unhashed.
 */
#include "updater/VersionFile.h"

#include "updater/FileDigests.h"
#include "updater/UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VersionFileTestLocal {

using namespace Ro3;
using Ro3Test::PacketRecord;

namespace {

// Has the form of a digest, which the reader checks, but is not made from any content here.
const std::string kDigest(64, 'a');

// Reads to the end; the number of Read calls it took.
int ReadAll(VersionFile& file)
{
    // Starts at 1 because the call that returns true ends the loop without being counted in it.
    // The limit stops the test from hanging if the reader never finishes.
    int calls = 1;
    while (!file.Read() && calls < 100000)
        ++calls;
    return calls;
}

// Cuts each character down to one char, which is enough for the ASCII error texts compared here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

} // namespace

TEST(VersionFile, ErrorsNameTheirReasonAndLine)
{
    const std::string header = "QuarnVersionFile\r\n" + kDigest + " host:81/u/updater\r\n7\r\nold.txt.bin\r\n\r\n";
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"", "Bad VersionFile! (short file) line 0"},
        {"QuarnVersionFile\r\n" + kDigest + " host/u/updater\r\n7\r\n", "Bad VersionFile! (short file) line 3"},
        {"quarnVersionFile\r\n", "Bad VersionFile! (no magic) line 0"},
        {"QuarnVersionFile\r\nnospace\r\n", "Bad VersionFile! (no space) line 1"},
        {"QuarnVersionFile\r\n" + kDigest + " host/u/\r\n", "Bad VersionFile! (no slash) line 1"},
        {"QuarnVersionFile\r\n" + kDigest + " host\r\n", "Bad VersionFile! (no slash) line 1"},
        {"QuarnVersionFile\r\n" + kDigest + " host/u\r\nx7\r\n", "Bad VersionFile! (update number) line 2"},
        {"QuarnVersionFile\r\n" + kDigest + " host/u\r\n99999999999\r\n", "Bad VersionFile! (update number) line 2"},
        {header + "nohash\r\n", "Bad VersionFile! (no paket hash) line 5"},
        {header + "abc host/p.lum 5 patch\r\n", "Bad VersionFile! (no paket hash) line 5"},
        {header + kDigest + "\r\n", "Bad VersionFile! (no paket hash) line 5"},
        {header + kDigest + " host/p.lum\r\n", "Bad VersionFile! (no paket url) line 5"},
        {header + kDigest + " host/p.lum 5\r\n", "Bad VersionFile! (no paket size) line 5"},
        {header + kDigest + " host/p.lum 5x patch\r\n", "Bad VersionFile! (no paket size) line 5"},
        {header + kDigest + " host/p.lum -5 patch\r\n", "Bad VersionFile! (no paket size) line 5"},
        {header + kDigest + " host/p.lum 99999999999999999999999 patch\r\n", "Bad VersionFile! (no paket size) line 5"},
        {header + kDigest + " host/p.lum 1073741825 patch\r\n", "Bad VersionFile! (no paket size) line 5"},
        {header + kDigest + " host/p.lum 5 patch\r\na.txt\r\n", "Bad VersionFile! (end of file) line 7"},
        {header + kDigest + " host/p.lum 5 patch\r\n\r\n" + kDigest + " host/q.lum 5 patch\r\nb\r\n",
         "Bad VersionFile! (end of file) line 9"},
    };
    for (const Case& c : cases) {
        Ro3Test::WorkingFolder folder;
        VersionFile file(c.text);
        ReadAll(file);
        EXPECT_TRUE(file.HasError()) << c.text;
        EXPECT_EQ(c.error, Narrow(file.GetErrorText())) << c.text;
        // Once ended it stays ended.
        EXPECT_TRUE(file.Read());
    }
}

TEST(VersionFile, HeaderFieldsAndPacketsSortedIntoNeededAndInstalled)
{
    Ro3Test::WorkingFolder folder;
    const Ro3Test::PacketFiles installedFiles = {{"a.exe", "alpha"}, {"data/b.txt", "beta"}};
    // The files are written in the form InstalledBytes gives for their names, while the digest in
    // the record comes from the plain contents. The packet counts as installed only if the reader
    // bridges the two.
    for (const auto& file : installedFiles)
        folder.Write(file.first, Ro3Test::InstalledBytes(file.first, file.second));
    // One record for each outcome: files that match, a file that is there with other contents, and
    // a file that is missing. The last two must both end up as needed, in the order of the file.
    const std::string text = Ro3Test::VersionText(
        kDigest, "host:81/u/updater", 42, "_main_41.txt.bin",
        {{Ro3Test::PacketDigestHex(installedFiles), "host/ski_patch_pc.lum", 100, "patch", {"a.exe", "data/b.txt"}},
         {Ro3Test::PacketDigestHex({{"a.exe", "newer"}}), "host/ski_install_pc_01.lum", 200, "install", {"a.exe"}},
         {Ro3Test::PacketDigestHex({{"gone.exe", "x"}}), "host/gone.lum", 3, "other", {"gone.exe"}}});
    VersionFile file(text);
    EXPECT_FLOAT_EQ(0.0f, file.GetProgress());
    const int calls = ReadAll(file);
    EXPECT_FALSE(file.HasError()) << Narrow(file.GetErrorText());
    // One call per line, then the one that finds the end.
    EXPECT_EQ(file.GetLineCount(), calls);
    // Progress stops one line short of 1, because the call that finds the end does not count as a
    // line read.
    EXPECT_FLOAT_EQ(float(file.GetLineCount() - 1) / float(file.GetLineCount()), file.GetProgress());
    EXPECT_EQ(String(kDigest.c_str()), file.GetUpdaterDigest());
    EXPECT_EQ(String("host:81/u/updater"), file.GetUpdaterAddress());
    EXPECT_EQ(String("updater"), file.GetUpdaterFileName());
    EXPECT_EQ(42, file.GetUpdateNumber());
    EXPECT_EQ(String("_main_41.txt.bin"), file.GetPreviousName());
    ASSERT_EQ(1u, file.GetInstalled().size());
    EXPECT_EQ(String("host/ski_patch_pc.lum"), file.GetInstalled()[0].address);
    EXPECT_FALSE(file.GetInstalled()[0].install);
    ASSERT_EQ(2u, file.GetNeeded().size());
    EXPECT_EQ(String("host/ski_install_pc_01.lum"), file.GetNeeded()[0].address);
    EXPECT_EQ(200, file.GetNeeded()[0].size);
    EXPECT_TRUE(file.GetNeeded()[0].install);
    // Any type other than "patch" installs; a missing file makes a packet needed.
    EXPECT_TRUE(file.GetNeeded()[1].install);
    EXPECT_EQ(std::vector<String>{"gone.exe"}, file.GetNeeded()[1].files);
}

TEST(VersionFile, LinesEndWithCarriageReturnsAndAFollowingLineFeedIsSkipped)
{
    Ro3Test::WorkingFolder folder;
    // Bare CRs.
    VersionFile bare("QuarnVersionFile\r" + kDigest + " h/u/up\r5\r\r\r" + kDigest + " h/p.lum 9 patch\rx.txt\r\r");
    ReadAll(bare);
    EXPECT_FALSE(bare.HasError()) << Narrow(bare.GetErrorText());
    EXPECT_EQ(5, bare.GetUpdateNumber());
    ASSERT_EQ(1u, bare.GetNeeded().size());
    EXPECT_EQ(9, bare.GetNeeded()[0].size);
    // A last line without an end is read too: here a record whose packet never closes.
    VersionFile open("QuarnVersionFile\r\n" + kDigest + " h/u/up\r\n5\r\n\r\n\r\n" + kDigest + " h/p.lum 9 patch");
    ReadAll(open);
    EXPECT_EQ("Bad VersionFile! (end of file) line 6", Narrow(open.GetErrorText()));
    // Only the five header lines: nothing needed, nothing installed.
    VersionFile header("QuarnVersionFile\r\n" + kDigest + " h/u/up\r\n0\r\n\r\n\r\n");
    ReadAll(header);
    EXPECT_FALSE(header.HasError()) << Narrow(header.GetErrorText());
    EXPECT_TRUE(header.GetNeeded().empty());
    EXPECT_TRUE(header.GetInstalled().empty());
    EXPECT_EQ(String(""), header.GetPreviousName());
}

TEST(VersionFile, ProgressIsLinesReadOverLineCount)
{
    VersionFile file("QuarnVersionFile\r\n" + kDigest + " h/u/up\r\n1\r\n\r\n\r\n");
    // Five lines with an end, plus the empty rest after the last line end, make 6.
    EXPECT_EQ(6, file.GetLineCount());
    std::vector<float> seen;
    // The sixth call returns true and ends the loop before its progress is stored, so five values
    // are seen.
    while (!file.Read())
        seen.push_back(file.GetProgress());
    EXPECT_EQ((std::vector<float>{1 / 6.0f, 2 / 6.0f, 3 / 6.0f, 4 / 6.0f, 5 / 6.0f}), seen);
}

namespace {

// A version file of one packet whose record names the files with the digest
// of the given contents.
std::string OnePacket(const Ro3Test::PacketFiles& files)
{
    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back(file.first);
    return Ro3Test::VersionText(kDigest, "h/u/up", 3, "", {{Ro3Test::PacketDigestHex(files), "h/p.lum", 9, "patch", paths}});
}

// The installation is the folder "game" of the working folder, which also
// holds "outside/secret.exe" beside it.
class InstallationBesideASecret {
public:
    InstallationBesideASecret()
    {
        mFolder.Write("outside/secret.exe", "the guess");
        // Writing a file is what brings the folder "game" into being, so it must come before the
        // chdir. The relative name works because the working folder, built first as a member, is
        // already the current one.
        mFolder.Write("game/.keep", "");
        chdir("game");
    }
    // Steps back out before mFolder is destroyed, as members go after this body has run.
    ~InstallationBesideASecret() { chdir(".."); }
    std::string Outside() const { return mFolder.Path() + "outside"; }

private:
    Ro3Test::WorkingFolder mFolder;
};

} // namespace

TEST(VersionFile, RecordPathsThatLeaveTheInstallationFailTheFile)
{
    InstallationBesideASecret installation;
    // Each would name the secret (or a device that never ends); with the right
    // guess the packet would count as installed and so tell the guess.
    const char* const paths[] = {"../outside/secret.exe", "a/../../outside/secret.exe", "..\\outside\\secret.txt",
                                 "C:secret.exe",          "data/\x1b[2Jname.txt",       "tab\tname",
                                 "del\x7f",               "/dev/zero"};
    for (const char* path : paths) {
        VersionFile file(OnePacket({{path, "the guess"}}));
        ReadAll(file);
        EXPECT_TRUE(file.HasError()) << path;
        // The error falls on the line of the path itself, before the packet closes and could be
        // compared.
        EXPECT_EQ("Bad VersionFile! (bad file path) line 6", Narrow(file.GetErrorText())) << path;
        EXPECT_TRUE(file.GetInstalled().empty()) << path;
    }
}

TEST(VersionFile, OnlyRegularFilesInsideTheInstallationAreHashed)
{
    InstallationBesideASecret installation;
    std::filesystem::create_symlink(installation.Outside(), "linked");
    std::filesystem::create_symlink(installation.Outside() + "/secret.exe", "secret.exe");
    std::filesystem::create_symlink("/dev/zero", "zero");
    ASSERT_EQ(0, mkfifo("pipe", 0600));
    std::filesystem::create_directory("folder");
    // These names are fine as text, so the file has no error and the packet simply counts as
    // needed. Zero, pipe and folder get empty contents so that a reader treating them as empty
    // files would find a matching digest and fail the test.
    const Ro3Test::PacketFiles cases[] = {
        // Through a folder link, or a link to the file: outside.
        {{"linked/secret.exe", "the guess"}},
        {{"secret.exe", "the guess"}},
        // A device or a pipe is never read: neither ends (the pipe not even opens).
        {{"zero", ""}},
        {{"pipe", ""}},
        {{"folder", ""}},
    };
    for (const Ro3Test::PacketFiles& files : cases) {
        VersionFile file(OnePacket(files));
        ReadAll(file);
        EXPECT_FALSE(file.HasError()) << files[0].first << ": " << Narrow(file.GetErrorText());
        EXPECT_TRUE(file.GetInstalled().empty()) << files[0].first;
        EXPECT_EQ(1u, file.GetNeeded().size()) << files[0].first;
    }
    // A plain file of the installation still counts as installed.
    std::filesystem::copy_file(installation.Outside() + "/secret.exe", "folder/copy.exe");
    // Same contents as the secret, now as a real file inside the installation. That it counts as
    // installed shows the links above were turned down for where they lead, not for a digest that
    // did not match.
    VersionFile plain(OnePacket({{"folder/copy.exe", "the guess"}}));
    ReadAll(plain);
    EXPECT_EQ(1u, plain.GetInstalled().size()) << Narrow(plain.GetErrorText());
}

} // namespace VersionFileTestLocal
