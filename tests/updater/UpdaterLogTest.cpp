/*
 * Checks the updater's log by writing lines through its public functions and reading the file back
 * as raw bytes. Each test makes a TempFolder first and a LogFile second, so the log is pointed
 * away again before the folder goes. The log's target is shared by the whole process, which is why
 * LogFile restores the default name. Lines are cut at CR LF and keep their ending, so the tests
 * can check both the stamp and the end.
 */
#include "updater/UpdaterLog.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace UpdaterLogTestLocal {

using namespace Ro3;

namespace {
// Points the log at a file of the test's folder, and back at the end.
class LogFile {
public:
    explicit LogFile(const TempFolder& folder) : mFolder(folder)
    {
        SetUpdaterLogFile((folder.Path() + "updater.log").c_str());
    }
    ~LogFile() { SetUpdaterLogFile("updater.log"); }
    std::string Text() const
    {
        const std::vector<uint8_t> bytes = mFolder.Read("updater.log");
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const std::string text = Text();
        size_t start = 0;
        // Text after the last CR LF is not returned, so an unfinished line shows only in the size
        // of Text().
        for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
            lines.push_back(text.substr(start, end + 2 - start));
            start = end + 2;
        }
        return lines;
    }

private:
    const TempFolder& mFolder;
};
} // namespace

TEST(UpdaterLog, LinesCarryAUtcTimeStampAndEndInCrLf)
{
    TempFolder folder;
    LogFile log(folder);
    UpdaterLog("init");
    UpdaterLog(String("connect"));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The dot matches neither CR nor LF, so a stray line break inside the text fails the match.
    const std::regex shape("^\\d{17}\\|.*\r\n$");
    EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
    EXPECT_EQ(lines[0].substr(17), "|init\r\n");
    EXPECT_EQ(lines[1].substr(17), "|connect\r\n");
    EXPECT_EQ(log.Text().size(), lines[0].size() + lines[1].size());
    EXPECT_EQ(MakeTimeStamp().GetLength(), 17);
}

TEST(UpdaterLog, TheFirstLineOfARunEmptiesTheFile)
{
    TempFolder folder;
    folder.Write("updater.log", "an earlier run's lines\r\n");
    LogFile log(folder);
    UpdaterLog("second run");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(17), "|second run\r\n");
}

TEST(UpdaterLog, WideTextKeepsLatin1AndMarksTheRest)
{
    TempFolder folder;
    LogFile log(folder);
    UpdaterLogWide(L"Gr\u00FC\u00DFe \u20AC \u4E2D!");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The literal is split after \xDF because the "e" would otherwise be read as another hex
    // digit. The euro sign and the Chinese character each become one question mark.
    EXPECT_EQ(lines[0].substr(17), "|Gr\xFC\xDF" "e ? ?!\r\n");
}

TEST(UpdaterLog, TwoThreadsWriteWholeLines)
{
    TempFolder folder;
    LogFile log(folder);
    const std::string a(300, 'a');
    const std::string b(300, 'b');
    auto writer = [](const std::string& text) {
        for (int i = 0; i < 200; ++i)
            UpdaterLog(text.c_str());
    };
    std::thread first(writer, a);
    std::thread second(writer, b);
    first.join();
    second.join();
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 400u);
    int as = 0;
    for (const std::string& line : lines) {
        // Seventeen digits and the bar make 18 bytes in front, and CR LF two behind: a line of 320
        // bytes leaves the 300 of the body.
        const std::string body = line.substr(18, line.size() - 20);
        ASSERT_TRUE(body == a || body == b) << line.substr(0, 40);
        as += body == a;
    }
    EXPECT_EQ(as, 200);
}

} // namespace UpdaterLogTestLocal
