// Release mode: the updater builds the packets, digest lists and version file
// of a new release from a source folder and the previous release's lists.
#include "updater/WinUpdaterApplication.h"

#include "core/files/ScrambleFileData.h"
#include "updater/FileDigests.h"
#include "updater/LumArchive.h"
#include "updater/UpdaterFixtures.h"
#include "updater/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace UpdaterReleaseTestLocal {

using namespace Ro3;

namespace {

// Keeps the error boxes instead of showing them.
class QuietWindow : public UpdaterWindow {
public:
    using UpdaterWindow::UpdaterWindow;
    void LastErrorMessage(const std::wstring& text) override { errors.push_back(text); }
    std::vector<std::wstring> errors;
};

// The constructor hands a QuietWindow to SetWindow before a test can call Run, so error texts land
// in its list. The window member keeps the same pointer with its derived type, which gives access
// to that list.
class ReleaseApplication : public WinUpdaterApplication {
public:
    ReleaseApplication() : WinUpdaterApplication(nullptr)
    {
        window = new QuietWindow(this);
        SetWindow(window);
    }
    QuietWindow* window;
};

// Splits at CRLF pairs; a lone newline stays inside its line. A blank line gives an empty string,
// but a CRLF at the very end adds no further element: "a\r\n\r\nb\r\n" gives "a", "" and "b". The
// expected line counts and indexes in the tests rest on this.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The files of a packet written by the release, unpacked into a fresh folder.
std::vector<std::pair<std::string, std::string>> Unpack(const std::string& packetPath, const std::string& name)
{
    std::ifstream in(packetPath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are unscrambled in place, and the call takes the packet's bare file name, not its
    // path, so name must match the file the release wrote.
    ScrambleFileData(name.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
    // Load is given no target folder, so this working folder has to exist before the call for the
    // unpacked files to be found in it. The packet has already been read into memory by then.
    Ro3Test::WorkingFolder folder;
    std::wstring error;
    EXPECT_TRUE(LumArchive::Load(bytes.data(), error, static_cast<int64_t>(bytes.size()), nullptr)) << packetPath;
    return folder.Files();
}

class UpdaterReleaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous release's version file: header, the updater's digest and address, the
        // release number 3, the name of the version file before it, and an empty line. The tests
        // compare the new file's first five lines with this layout.
        mFolder.Write("old/_main_3.txt", "QuarnVersionFile\r\n" + std::string(64, 'c') +
                                             " host/files/updater\r\n3\r\n_main_2.txt.bin\r\n\r\n");
        std::filesystem::create_directories(mFolder.Path() + "out");
    }
    // Runs one whole release through the command line. The quotes around oldHashes keep an empty
    // value as an argument of its own; without them -new_version would follow -old_hashes
    // directly. The module option is left out altogether when module is empty.
    int32_t Release(const std::string& oldHashes, const std::string& module = "")
    {
        const std::string line = "\"" + mFolder.Path() + "updater\" -game ski -edition world -language en" +
                                 " -updaterversion 32 -release 1 -old_version old/_main_3.txt" +
                                 " -old_hashes \"" + oldHashes + "\" -new_version out/_main_4.txt" +
                                 " -new_hashes out/hashes_4.txt -source src -target out -tag ski" +
                                 " -url 127.0.0.1/files -platform pc" + (module.empty() ? "" : " -module " + module);
        ReleaseApplication application;
        const int32_t code = application.Run(1, line.c_str(), nullptr);
        // The application is destroyed on return, so its error text is copied into the fixture,
        // where the tests compare it or print it with a failed assertion.
        error = application.GetErrorText();
        return code;
    }
    std::string Read(const std::string& path) const { return mFolder.Read(path); }

    Ro3Test::WorkingFolder mFolder;
    std::wstring error;
};

} // namespace

TEST_F(UpdaterReleaseTest, AFreshReleaseHasAnEmptyPatchAndSplitsItsInstallPackets)
{
    // 2 MiB + 2 MiB passes the limit with the second file; the third starts a new packet.
    mFolder.Write("src/big1.exe", std::string(2 << 20, 'a'));
    mFolder.Write("src/big2.exe", std::string(2 << 20, 'b'));
    mFolder.Write("src/data/small.txt", "small");
    ASSERT_EQ(Release(""), 0) << std::string(error.begin(), error.end());
    const std::vector<std::string> lines = Lines(Read("out/_main_4.txt"));
    // Guards the indexes 0 to 4 and the begin() + 5 further down, which would reach past the end
    // of a shorter list.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "QuarnVersionFile");
    // The updater's record is carried over unchanged from the previous version file, while the
    // number below it becomes 0 instead of 3 + 1, because a release without old digests has no
    // predecessor to patch from.
    EXPECT_EQ(lines[1], std::string(64, 'c') + " host/files/updater");
    EXPECT_EQ(lines[2], "0");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "");
    const std::string zero(64, '0');
    // The sizes are taken from the written packets, so the test checks that each record states its
    // packet's real size without fixing a number here.
    const std::string patchSize = std::to_string(std::filesystem::file_size(mFolder.Path() + "out/ski_patch_pc.lum"));
    const std::string install1 =
        std::to_string(std::filesystem::file_size(mFolder.Path() + "out/ski_install_pc_01.lum"));
    const std::string install2 =
        std::to_string(std::filesystem::file_size(mFolder.Path() + "out/ski_install_pc_02.lum"));
    const std::string big = Ro3Test::PacketDigestHex({{"big1.exe", std::string(2 << 20, 'a')},
                                                       {"big2.exe", std::string(2 << 20, 'b')}});
    const std::string small = Ro3Test::PacketDigestHex({{"data/small.txt", "small"}});
    const std::vector<std::string> expected = {
        zero + " 127.0.0.1/files/ski_patch_pc.lum " + patchSize + " patch",
        "",
        big + " 127.0.0.1/files/ski_install_pc_01.lum " + install1 + " install",
        "big1.exe",
        "big2.exe",
        "",
        small + " 127.0.0.1/files/ski_install_pc_02.lum " + install2 + " install",
        "data/small.txt",
        "",
    };
    // Comparing the whole rest of the file pins the order too: the patch record first, then the
    // install packets, each record followed by its file names and an empty line. The empty patch
    // has a digest of 64 zeros and no names.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()), expected);
    // Even without files the patch must be a packet that loads, since the version file refers to
    // it.
    EXPECT_TRUE(Unpack(mFolder.Path() + "out/ski_patch_pc.lum", "ski_patch_pc.lum").empty());
    const auto second = Unpack(mFolder.Path() + "out/ski_install_pc_02.lum", "ski_install_pc_02.lum");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].first, "data/small.txt");
    EXPECT_EQ(second[0].second, Ro3Test::InstalledBytes("data/small.txt", "small"));
    // The two .exe entries are digests of the source bytes. The entry for data/small.txt equals
    // the digest of the packet that holds just that file.
    EXPECT_EQ(Read("out/hashes_4.txt"), Ro3Test::Sha256Hex(std::string(2 << 20, 'a')) + " big1.exe\r\n" +
                                            Ro3Test::Sha256Hex(std::string(2 << 20, 'b')) + " big2.exe\r\n" +
                                            small + " data/small.txt\r\n");
}

TEST_F(UpdaterReleaseTest, ChangedAndNewFilesGoIntoThePatchTheOthersIntoAnInstallPacket)
{
    mFolder.Write("src/same.exe", "same");
    mFolder.Write("src/changed.exe", "new bytes");
    mFolder.Write("src/added.exe", "added");
    // Against this list same.exe has an equal digest, changed.exe a different one, and added.exe
    // no entry. The entry for gone.exe has no file in src.
    mFolder.Write("old/hashes_3.txt", Ro3Test::Sha256Hex("same") + " same.exe\r\n" + Ro3Test::Sha256Hex("old bytes") +
                                          " changed.exe\r\n" + Ro3Test::Sha256Hex("gone") + " gone.exe\r\n");
    ASSERT_EQ(Release("old/hashes_3.txt", "m"), 0) << std::string(error.begin(), error.end());
    const std::vector<std::string> lines = Lines(Read("out/_main_4.txt"));
    // Five header lines, four for the patch (record, two names, empty line) and three for the
    // install packet (record, one name, empty line) make 12.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], "4");
    // The folder is dropped from the -old_version path and ".txt.bin" is appended to the full file
    // name, so old/_main_3.txt becomes _main_3.txt.txt.bin.
    EXPECT_EQ(lines[3], "_main_3.txt.txt.bin");
    // Changed files come before added ones in the patch, although the names would sort the other
    // way round. Files() below returns them in name order instead.
    const std::string patch = Ro3Test::PacketDigestHex({{"changed.exe", "new bytes"}, {"added.exe", "added"}});
    const std::string patchRecord = patch + " 127.0.0.1/files/ski_m_patch_pc.lum ";
    // Only the start of the record is compared; the packet's size that follows is left open.
    EXPECT_EQ(lines[5].substr(0, patchRecord.size()), patchRecord);
    EXPECT_EQ(lines[6], "changed.exe");
    EXPECT_EQ(lines[7], "added.exe");
    EXPECT_EQ(lines[8], "");
    const std::string installRecord =
        Ro3Test::PacketDigestHex({{"same.exe", "same"}}) + " 127.0.0.1/files/ski_m_install_pc_01.lum ";
    EXPECT_EQ(lines[9].substr(0, installRecord.size()), installRecord);
    EXPECT_EQ(lines[10], "same.exe");
    EXPECT_EQ(lines[11], "");
    const auto files = Unpack(mFolder.Path() + "out/ski_m_patch_pc.lum", "ski_m_patch_pc.lum");
    EXPECT_EQ(files, (std::vector<std::pair<std::string, std::string>>{{"added.exe", "added"},
                                                                       {"changed.exe", "new bytes"}}));
    // The gone file is dropped from the new list.
    EXPECT_EQ(Read("out/hashes_4.txt").find("gone.exe"), std::string::npos);
}

TEST_F(UpdaterReleaseTest, BadPreviousListsAndPathsEndTheReleaseWithTheirText)
{
    struct Case {
        std::string hashes;
        std::string file;
        std::wstring error;
    };
    const Case cases[] = {
        {Ro3Test::Sha256Hex("x") + " a.exe\r\n" + Ro3Test::Sha256Hex("x") + "\r\n", "a.exe",
         L"Syntax Error: no filename found in old_hashes 'old/h.txt' at line 2"},
        {std::string(64, 'a') + " ../../etc/passwd\r\n", "a.exe",
         L"Syntax Error: bad filename found in old_hashes 'old/h.txt' at line 1"},
        {"", std::string(123, 'p') + ".exe", L"File Error: path too long '" + std::wstring(123, L'p') + L".exe'"},
        {"", "", L"File Error: Could not list source 'src/'"},
    };
    for (const Case& c : cases) {
        // Without this the file of an earlier round would still be in src, and the last case would
        // find a source to list.
        std::filesystem::remove_all(mFolder.Path() + "src");
        if (!c.file.empty())
            mFolder.Write("src/" + c.file, "x");
        mFolder.Write("old/h.txt", c.hashes);
        EXPECT_EQ(Release("old/h.txt"), 4);
        EXPECT_EQ(error, c.error);
    }
}

} // namespace UpdaterReleaseTestLocal
