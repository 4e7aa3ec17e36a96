// A fresh installation unpacks its local packets, and -install unpacks one.
#include "updater/Extractor.h"

#include "core/files/ScrambleFileData.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterFixtures.h"
#include "updater/WinUpdaterApplication.h"
#include "updater/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ExtractorTestLocal {

using namespace Ro3;

namespace {

// The name goes in twice because a packet is scrambled with the path it is later opened by; made
// under one name and stored under another, it would not unpack.
void WritePacket(const Ro3Test::WorkingFolder& folder, const std::string& name, const Ro3Test::PacketFiles& files)
{
    const std::vector<uint8_t> bytes = Ro3Test::MakePacketFile(files, name);
    folder.Write(name, std::string(bytes.begin(), bytes.end()));
}

// Writes to a path relative to the current directory, so the WorkingFolder must already exist and
// be current. The ASSERT leaves only this helper; the calling test goes on after a failed write.
void WriteScrambled(const Ro3Test::WorkingFolder& folder, const std::string& name, const std::string& text)
{
    ASSERT_TRUE(WriteScrambledTextFile(String(static_cast<int32_t>(text.size()), text.data()), name.c_str()));
    (void)folder;
}

bool Exists(const Ro3Test::WorkingFolder& folder, const std::string& name)
{
    return std::filesystem::exists(folder.Path() + name);
}

// Runs the extractor to its end; its last state.
int32_t RunToEnd(Extractor& extractor)
{
    // Step returns true once the extraction has ended. The bound of 100 turns an extractor that
    // never ends into a wrong final state instead of a hanging test.
    for (int i = 0; i < 100 && !extractor.Step(); ++i) {
    }
    return extractor.GetState();
}

} // namespace

TEST(Extractor, UnpacksEveryPacketThenWritesTheConfigurationAndDeletesThePackets)
{
    Ro3Test::WorkingFolder folder;
    WriteScrambled(folder, "preconfig.bin", "-game ski -edition world -language de -execute game");
    WritePacket(folder, "a_install_01.lum", {{"game.exe", "program"}, {"data/track.xml", "<track/>"}});
    WritePacket(folder, "b_install_02.lum", {{"data/sky.png", "sky"}});
    // The preconfiguration must be on disk by now: the language comes from it and is asked for
    // before the first Step.
    Extractor extractor;
    EXPECT_EQ(extractor.GetLanguage(), "de");
    EXPECT_EQ(RunToEnd(extractor), Extractor::Done);
    EXPECT_EQ(extractor.GetErrorText(), "");
    EXPECT_FLOAT_EQ(extractor.GetProgress(), 1.0f);
    EXPECT_EQ(folder.Read("game.exe"), "program");
    // Files of some types are stored scrambled, keyed by their installed path, so the expected
    // bytes go through InstalledBytes; game.exe above is stored plain and compares directly.
    EXPECT_EQ(folder.Read("data/track.xml"), Ro3Test::InstalledBytes("data/track.xml", "<track/>"));
    EXPECT_EQ(folder.Read("data/sky.png"), Ro3Test::InstalledBytes("data/sky.png", "sky"));
    // The configuration lies scrambled under its own name.
    String config;
    ASSERT_TRUE(ReadScrambledTextFile("gameconfig.bin", config));
    EXPECT_EQ(config, "-game ski -edition world -language de -execute game");
    EXPECT_NE(folder.Read("gameconfig.bin"), "-game ski -edition world -language de -execute game");
    EXPECT_FALSE(Exists(folder, "preconfig.bin"));
    EXPECT_FALSE(Exists(folder, "a_install_01.lum"));
    EXPECT_FALSE(Exists(folder, "b_install_02.lum"));
}

// Each row runs in its own folder up to the Failed state. After a failure preconfig.bin must
// survive and gameconfig.bin must not appear, because a folder with only preconfig.bin is one for
// which ExtractorNeeded still asks for the extraction.
TEST(Extractor, FailuresNameTheirCauseAndKeepThePreconfiguration)
{
    struct Case {
        const char* name;
        bool preconfig;
        // An empty list means that no packet file is written, not that an empty packet is.
        Ro3Test::PacketFiles packet;
        // Null where the cause in the middle of the text is left open; then only the heading and
        // the archive line are checked.
        const char* error;
    };
    const Case cases[] = {
        {"no packets", true, {}, "Extractor ERROR: failed!\n\nno lum files found."},
        {"no preconfig", false, {{"a.exe", "a"}}, "Extractor ERROR: failed!\n\ncould not read preconfig"},
        {"escaping path", true, {{"../outside.exe", "x"}}, nullptr},
    };
    for (const Case& c : cases) {
        Ro3Test::WorkingFolder folder;
        if (c.preconfig)
            WriteScrambled(folder, "preconfig.bin", "-game ski");
        if (!c.packet.empty())
            WritePacket(folder, "p.lum", c.packet);
        Extractor extractor;
        EXPECT_EQ(RunToEnd(extractor), Extractor::Failed) << c.name;
        const std::string error = extractor.GetErrorText().GetText();
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error) << c.name;
        } else {
            EXPECT_EQ(error.find("Extractor ERROR: failed!\n\n"), 0u) << error;
            EXPECT_NE(error.find("\nArchive: p.lum"), std::string::npos) << error;
            EXPECT_FALSE(std::filesystem::exists(folder.Path() + "../outside.exe")) << c.name;
        }
        EXPECT_FALSE(Exists(folder, "gameconfig.bin")) << c.name;
        EXPECT_EQ(Exists(folder, "preconfig.bin"), c.preconfig) << c.name;
    }
}

// a.lum is taken first and fails, so b.lum must be neither unpacked nor deleted.
TEST(Extractor, AFailingPacketEndsTheExtractionAtOnce)
{
    Ro3Test::WorkingFolder folder;
    WriteScrambled(folder, "preconfig.bin", "-game ski");
    folder.Write("a.lum", "not a packet at all");
    WritePacket(folder, "b.lum", {{"b.exe", "b"}});
    Extractor extractor;
    EXPECT_EQ(RunToEnd(extractor), Extractor::Failed);
    EXPECT_FALSE(Exists(folder, "b.exe"));
    EXPECT_TRUE(Exists(folder, "b.lum"));
    // The text is the common heading, the cause given by the archive and the archive's name,
    // joined by line breaks.
    EXPECT_EQ(std::string(extractor.GetErrorText().GetText()),
              "Extractor ERROR: failed!\n\nBad Magic Bytes\nArchive: a.lum");
}

// The two questions also tidy the markers. With installer.bin and preconfig.bin both there,
// installer.bin is gone afterwards and the extractor is wanted; with preconfig.bin and
// gameconfig.bin, preconfig.bin is gone and neither is wanted.
TEST(Extractor, MarkersDecideBetweenChooserExtractionAndUpdate)
{
    struct Case {
        std::vector<const char*> markers;
        bool chooser;
        bool extractor;
        std::vector<const char*> left;
    };
    const Case cases[] = {
        {{"installer.bin"}, true, false, {"installer.bin"}},
        {{"installer.bin", "preconfig.bin"}, false, true, {"preconfig.bin"}},
        {{"preconfig.bin"}, false, true, {"preconfig.bin"}},
        {{"preconfig.bin", "gameconfig.bin"}, false, false, {"gameconfig.bin"}},
        {{"gameconfig.bin"}, false, false, {"gameconfig.bin"}},
        {{}, false, false, {}},
    };
    for (const Case& c : cases) {
        Ro3Test::WorkingFolder folder;
        for (const char* marker : c.markers)
            folder.Write(marker, "x");
        EXPECT_EQ(ChooserNeeded(), c.chooser) << c.markers.size();
        EXPECT_EQ(ExtractorNeeded(), c.extractor) << c.markers.size();
        std::vector<std::string> left;
        for (const char* name : {"gameconfig.bin", "installer.bin", "preconfig.bin"})
            if (Exists(folder, name))
                left.emplace_back(name);
        EXPECT_EQ(left, std::vector<std::string>(c.left.begin(), c.left.end())) << c.markers.size();
    }
}

TEST(Extractor, InstallingOnePacketFile)
{
    Ro3Test::WorkingFolder folder;
    WritePacket(folder, "p.lum", {{"x/readme.txt", "hello"}});
    std::wstring error;
    // An empty path counts as success and leaves the error text empty.
    EXPECT_TRUE(InstallPacketFile("", error));
    EXPECT_TRUE(InstallPacketFile("p.lum", error));
    EXPECT_EQ(error, L"");
    EXPECT_EQ(folder.Read("x/readme.txt"), Ro3Test::InstalledBytes("x/readme.txt", "hello"));
    // Keyed by the path as given: another name for the same file unscrambles wrongly.
    EXPECT_FALSE(InstallPacketFile("./p.lum", error));
    EXPECT_EQ(error, L"Bad Magic Bytes\nArchive: ./p.lum");
    error.clear();
    EXPECT_FALSE(InstallPacketFile("missing.lum", error));
    // A missing file has no cause to report, so the text starts with the line break that otherwise
    // follows the cause.
    EXPECT_EQ(error, L"\nArchive: missing.lum");
    // The log is read once after the last call, so it holds the steps of the successful install as
    // well as the error line of the failed ones.
    const std::string log = folder.Log();
    for (const char* line : {"|installing p.lum\r\n", "|reading\r\n", "|descramble\r\n", "|unpackage\r\n",
                             "|installed\r\n", "|install error\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace ExtractorTestLocal
