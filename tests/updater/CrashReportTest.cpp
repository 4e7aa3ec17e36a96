// The crash-report address: its keys, its check value and the log's tail
// that fits behind it, read back the way the report page reads it.
#include "updater/CrashReport.h"

#include "app/startup/CommandLineOptions.h"
#include "app/system/HardwareInfo.h"
#include "core/codecs/Base64.h"
#include "core/codecs/CompressedBlob.h"
#include "updater/FileDigests.h"
#include "updater/OptionText.h"
#include "updater/UpdaterFixtures.h"
#include "updater/WinUpdaterApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CrashReportTestLocal {

using namespace Ro3;

namespace {

// Fixed items make the system text and the "os" key the same on every machine; Detect reports
// success without touching them.
class FixedHardware : public HardwareInfo {
public:
    FixedHardware()
    {
        SetItem(Platform, "pc");
        SetItem(OsName, "Debian 12");
        SetItem(Cpu, "Test CPU");
        SetItem(Mac, "00:11");
    }
    bool Detect() override { return true; }
};

// An application whose options and files the test sets; it keeps the
// addresses it would open.
class ReportingApplication : public WinUpdaterApplication {
public:
    // The options are one command line whose first word is the program's path, as the quoted paths
    // in the tests show.
    ReportingApplication(const std::string& options, bool wideLog) : WinUpdaterApplication(nullptr)
    {
        mOptions = std::make_unique<CommandLineOptions>(options.c_str());
        mInstallation = "inst01";
        // The address ends in '?', so the first key follows it directly, without an '&'.
        mCrashUrl = "http://crash.test/errorHandler.aspx?";
        mGameLogFile = "game.log";
        mWideGameLog = wideLog;
    }
    void SetCrashUrl(const std::string& url) { mCrashUrl = url.c_str(); }
    void OpenCrashPage(const String& address, bool noActivate) override
    {
        opened.emplace_back(address.GetText());
        quiet.push_back(noActivate);
    }
    std::vector<std::string> opened;
    // One entry per opened address, at the same index as in the list above.
    std::vector<bool> quiet;
};

// Turns each "%20" style escape back into its byte. A '%' without two characters after it is
// copied as it stands, and so is '+', which base64 uses as a digit.
std::string UrlDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The log text of an address, as the report page unpacks it.
std::string DecodeLog(const std::string& address)
{
    const size_t at = address.find("&log=");
    EXPECT_NE(at, std::string::npos) << address;
    // The log has to be the last key, since everything after the five characters of "&log=" is
    // taken as its value.
    const std::string base64 = UrlDecode(address.substr(at + 5));
    const Array<uint8_t> blob = Base64Decode(String(static_cast<int32_t>(base64.size()), base64.data()));
    int32_t length = 0;
    const std::unique_ptr<uint8_t[]> text = UnpackBlobRaw(blob, length);
    // GoogleTest's ASSERT macros need a void function, so a failure is only recorded here and the
    // caller goes on with an empty string.
    EXPECT_NE(text, nullptr) << address;
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text.get()), static_cast<size_t>(length))
                           : std::string();
}

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override { SetHardwareInfo(new FixedHardware); }
    void TearDown() override { DestroyHardwareInfo(); }
    // The text expected behind every log that could be read. It comes from the hardware info set
    // in SetUp, so it can be asked for only while a test runs.
    std::string System() const { return "\n" + std::string(GetHardwareInfo()->GetDescription('\n').GetText()); }

    // Tests write the log through this folder and the code under test opens it by its bare name,
    // so it must be the process's working folder.
    Ro3Test::WorkingFolder mFolder;
};

} // namespace

TEST_F(CrashReportTest, TheAddressCarriesTheKeysInOrderAndTheWholeShortLog)
{
    mFolder.Write("game.log", "first line\nsecond line\n");
    ReportingApplication application("\"/opt/ski/updater\" -game ski -edition \"new world\"", false);
    application.ReportCrash(3, false);
    ASSERT_EQ(application.opened.size(), 1u);
    const std::string& address = application.opened[0];
    EXPECT_FALSE(application.quiet[0]);
    // Spaces in values are escaped, so "Debian 12" becomes "Debian%2012". The comparison stops at
    // "&log=" because the packed log is checked by unpacking it, not by its exact characters.
    const std::string expectedStart = "http://crash.test/errorHandler.aspx?exitcode=3&versionhash=unknown"
                                      "&os=Debian%2012&game=ski&edition=new%20world&r=" +
                                      std::string(CrashReportCheckValue(3, "inst01").GetText()) + "&log=";
    EXPECT_EQ(address.substr(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(DecodeLog(address), "first line\nsecond line\n" + System());
    EXPECT_LE(address.size(), 2048u);
    // An emergency report comes from the game's own request and keeps the focus.
    application.ReportCrash(-9, true);
    ASSERT_EQ(application.opened.size(), 2u);
    // The code is sent as the low byte an exit status keeps: -9 becomes 256 - 9 = 247.
    EXPECT_EQ(application.opened[1].find("http://crash.test/errorHandler.aspx?exitcode=247&"), 0u);
    EXPECT_TRUE(application.quiet[1]);
}

TEST_F(CrashReportTest, TheCheckValueIsTheDigestOfWordCodeAndInstallation)
{
    // The code goes in as decimal text between the word and the installation, with no separators.
    const std::string text = std::string(kCrashReportCheckWord) + "3" + "inst01";
    uint8_t digest[16];
    Md5Digest(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), digest);
    EXPECT_EQ(std::string(CrashReportCheckValue(3, "inst01").GetText()), BytesToHex(digest, 16).GetText());
    // The digest above is made from the same constant and would follow a change of the word; this
    // line notices one that alters its length.
    EXPECT_EQ(std::string(kCrashReportCheckWord).size(), 9u);
    EXPECT_NE(std::string(CrashReportCheckValue(3, "inst01").GetText()),
              std::string(CrashReportCheckValue(4, "inst01").GetText()));
}

TEST_F(CrashReportTest, ALongLogLeavesWholeLinesFromItsEnd)
{
    // Random-looking lines compress badly, so only a part of the log fits.
    std::string log;
    // A fixed seed gives the same letters in every run. The 12000 letters carry about 4.7 bits
    // each, some 7000 bytes even when packed perfectly, far more than a 2048-character address can
    // hold.
    uint32_t seed = 12345;
    for (int line = 0; line < 400; ++line) {
        log += "line " + std::to_string(line) + " ";
        for (int i = 0; i < 30; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The high bits are used because the low bits of such a generator repeat after short
            // periods.
            log.push_back(static_cast<char>('a' + (seed >> 16) % 26));
        }
        log += "\n";
    }
    mFolder.Write("game.log", log);
    ReportingApplication application("\"/opt/ski/updater\" -game ski", false);
    application.ReportCrash(11, false);
    ASSERT_EQ(application.opened.size(), 1u);
    const std::string& address = application.opened[0];
    EXPECT_LE(address.size(), 2048u);
    const std::string text = DecodeLog(address);
    const std::string system = System();
    ASSERT_GT(text.size(), system.size());
    ASSERT_EQ(text.substr(text.size() - system.size()), system);
    const std::string tail = text.substr(0, text.size() - system.size());
    ASSERT_FALSE(tail.empty());
    EXPECT_LT(tail.size(), log.size());
    // A suffix of the log that starts at a line's beginning.
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    // The character just before the kept part must be a line end, which proves that no line was
    // cut in the middle.
    EXPECT_EQ(log[log.size() - tail.size() - 1], '\n');
    EXPECT_EQ(tail.compare(0, 5, "line "), 0);
}

TEST_F(CrashReportTest, ALogOverTheLimitLosesTheLineItsTailBeginsIn)
{
    const std::string system = System();
    // The limit covers the system text too, so the log's own share is what remains.
    const size_t characters = static_cast<size_t>(kCrashReportLogLimit) - system.size();
    // Lines of 40 characters; the read begins inside a line, at a line's
    // first character, or a character before a line's end.
    struct Case {
        size_t lines;
        size_t extra; // characters after the lines, a line of their own
    };
    // The read starts at log size minus the log's share. With a share ending in a remainder of 10,
    // an extra of 10 puts the start on a line's first character, and an extra of 9 puts it on the
    // '\n' itself.
    const Case cases[] = {{500, 0}, {500, 20}, {500, characters % 40}, {500, (characters + 39) % 40}};
    for (const Case& c : cases) {
        std::string log;
        // Each line is padded to 39 characters plus its '\n', so 500 lines make exactly 20000
        // characters.
        for (size_t line = 0; log.size() + 40 <= 40 * c.lines; ++line) {
            std::string text = "entry " + std::to_string(line) + " ";
            text.append(39 - text.size(), 'x');
            log += text + "\n";
        }
        // The line end counts as one of the extra characters: 20 gives 19 letters and a '\n', and
        // 0 adds nothing.
        log += std::string(c.extra > 0 ? c.extra - 1 : 0, 'y') + (c.extra > 0 ? "\n" : "");
        ASSERT_GT(log.size(), characters);
        mFolder.Write("game.log", log);
        std::string text;
        std::string error;
        ASSERT_TRUE(ReadCrashLogTail("game.log", false, system, text, error));
        // Everything up to and including the first line end inside the part read goes.
        const size_t start = log.size() - characters;
        // A start on a line's first character still loses that whole line, while a start on a '\n'
        // loses only that character.
        const std::string expected = log.substr(log.find('\n', start) + 1);
        EXPECT_EQ(text, expected + system) << c.extra;
        EXPECT_LT(text.size(), static_cast<size_t>(kCrashReportLogLimit)) << c.extra;

        // The page gets that tail, or the part of it that fits, from a line's start.
        ReportingApplication application("\"/opt/ski/updater\" -game ski", false);
        application.ReportCrash(11, false);
        ASSERT_EQ(application.opened.size(), 1u);
        const std::string sent = DecodeLog(application.opened[0]);
        ASSERT_GT(sent.size(), system.size()) << c.extra;
        const std::string tail = sent.substr(0, sent.size() - system.size());
        // The address may hold less than the tail read, so what was sent only has to be a suffix
        // of it.
        EXPECT_EQ(expected.substr(expected.size() - tail.size()), tail) << c.extra;
        EXPECT_EQ(log[log.size() - tail.size() - 1], '\n') << c.extra;
    }
}

TEST_F(CrashReportTest, AWideLogOverTheLimitLosesTheLineItsTailBeginsIn)
{
    const std::string system = System();
    const size_t characters = static_cast<size_t>(kCrashReportLogLimit) - system.size();
    // Lines of ASCII and é (U+00E9, two bytes in UTF-8).
    std::u16string units;
    // The size is counted in UTF-16 units, not bytes; 100 units over the share make sure that the
    // beginning is cut.
    for (int line = 0; units.size() < characters + 100; ++line) {
        for (const char digit : "wide entry " + std::to_string(line) + " ")
            units.push_back(static_cast<char16_t>(digit));
        units += u"\u00e9t\u00e9\n";
    }
    std::string bytes;
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    ASSERT_GT(units.size(), characters);
    mFolder.Write("game.log", bytes);
    std::string text;
    std::string error;
    ASSERT_TRUE(ReadCrashLogTail("game.log", true, system, text, error));
    // The last characters read, converted, from the first line that begins among them.
    const std::u16string read = units.substr(units.size() - characters);
    const std::u16string kept = read.substr(read.find(u'\n') + 1);
    std::string expected;
    for (const char16_t unit : kept) {
        // The text has nothing above U+00E9, so one and two byte forms are enough: E9 gives C3 (C0
        // | 3) and A9 (80 | 29).
        if (unit < 0x80) {
            expected.push_back(static_cast<char>(unit));
        } else {
            expected.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            expected.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    EXPECT_EQ(text, expected + system);
    EXPECT_EQ(text.compare(0, 11, "wide entry "), 0);
}

TEST_F(CrashReportTest, AnAddressAlreadyAtItsLimitGetsNoLog)
{
    mFolder.Write("game.log", "some line\n");
    ReportingApplication application("\"/opt/ski/updater\" -game ski", false);
    // The address is over 2048 characters before any key is added, so the log key stays but its
    // value is empty.
    application.SetCrashUrl("http://crash.test/" + std::string(2048, 'x') + "?");
    application.ReportCrash(3, false);
    ASSERT_EQ(application.opened.size(), 1u);
    const std::string& address = application.opened[0];
    EXPECT_EQ(address.substr(address.size() - 5), "&log=");
}

TEST_F(CrashReportTest, AMissingLogSendsTheSystemsReason)
{
    ReportingApplication application("\"/opt/ski/updater\" -game ski", false);
    application.ReportCrash(3, false);
    ASSERT_EQ(application.opened.size(), 1u);
    const std::string& address = application.opened[0];
    // No log was written, so opening it fails. The reason is sent as escaped plain text, neither
    // packed nor followed by the system text, which is why DecodeLog is not used.
    EXPECT_EQ(address.substr(address.find("&log=")), "&log=No%20such%20file%20or%20directory");
}

TEST_F(CrashReportTest, AWideLogIsSentAsUtf8)
{
    // UTF-16LE with its byte-order mark: "Grüße\n" and a character beyond U+FFFF.
    const std::u16string wide = u"\uFEFFGr\u00FC\u00DFe\n\U0001F3BF end\n";
    std::string bytes;
    // The low byte goes first. The character beyond U+FFFF is two units, D83C and DFBF, yet a
    // single "?" is expected for the pair.
    for (const char16_t unit : wide) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    mFolder.Write("game.log", bytes);
    ReportingApplication application("\"/opt/ski/updater\" -game ski", true);
    application.ReportCrash(1, false);
    ASSERT_EQ(application.opened.size(), 1u);
    // The engine's conversion writes a character beyond U+FFFF as "?".
    EXPECT_EQ(DecodeLog(application.opened[0]), "Gr\xC3\xBC\xC3\x9F" "e\n? end\n" + System());
}

TEST(CrashReportFit, AnEmptyTextIsAnErrorAndASingleHugeLineIsCutFromTheFront)
{
    EXPECT_EQ(std::string(FitCrashLog("", 100).GetText()), "error");
    std::string line;
    uint32_t seed = 7;
    // With no line end in 6000 letters there is no line start to cut at, and about 3500 packed
    // bytes cannot fit in 1000 base64 characters, which hold 750.
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        line.push_back(static_cast<char>('a' + (seed >> 16) % 26));
    }
    const String fitted = FitCrashLog(line, 1000);
    EXPECT_GT(fitted.GetLength(), 0);
    // The result may pass the 1000 asked for by up to 48 characters.
    EXPECT_LE(fitted.GetLength(), 1048);
}

} // namespace CrashReportTestLocal
