/*
 * Drives the logger from message call to written bytes: a category filters by level and looks up a
 * sink, and the sink receives the finished line. Tests about files open game.log in a temporary
 * folder and compare its bytes after closing; the others add a CaptureSink and read its lines
 * while the log is open. LogFolder comes first in the tests that write lines, because it closes
 * any open log and fixes the clock that the stamps show. Categories are global, so a changed level
 * must be put back for later tests.
 */
#include "core/system/Log.h"

#include "LogTestSupport.h"
#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace LogTestLocal {

using namespace log_test;

namespace {
// Lines of gTestPlain are bare text, which suits tests that look only at the message. Lines of
// gTestInfo carry stamp and category name. gTestNarrowFile names a sink of its own and loses
// letters outside ASCII.
Ro3::LogCategory gTestPlain("logtestplain", 2, nullptr, false, false, true);
Ro3::LogCategory gTestInfo("logtestinfo", 2, nullptr, true, true, true);
Ro3::LogCategory gTestNarrowFile("logtestnarrow", 2, "second.log", true, true, false);

// The time FixedWallClock reports, 2010-02-24 10:15:02.123, written without separators.
const std::string kStamp = "20100224101502123";

// Restores the level of every category a test may raise.
class SavedLevels {
public:
    SavedLevels()
    {
        // A name that matches no category is skipped, so the list does no harm when it names too
        // many.
        for (const char* name : kNames)
            if (Ro3::LogCategory* category = Ro3::FindLogCategory(name))
                mSaved.emplace_back(category, category->level);
    }
    ~SavedLevels()
    {
        for (auto& [category, level] : mSaved)
            category->level = level;
    }

private:
    // SetMinimumLogLevel raises categories across the logger. One that is not named here would
    // stay raised after the test, and the later check of default levels would then fail for it.
    static constexpr const char* kNames[] = {
        "default", "logtestplain", "logtestinfo", "logtestnarrow", "hud", "statechange", "sendstatistics",
        "omrageneral", "omrainput", "omraoutput", "omraoutputcsv", "xmpp", "imageloader", "profile", "gui",
        "network", "input", "boxpacker", "shader", "texture", "renderer", "renderer2", "videorenderer",
        "objectsystem", "xml", "sound", "video", "ferix", "eco", "particles", "net", "broadcast", "avatar",
        "physics", "texturestatistics", "loading"};
    std::vector<std::pair<Ro3::LogCategory*, int>> mSaved;
};

// Collects the lines handed to it, the way tests of other classes watch the log.
class CaptureSink : public Ro3::LogSink {
public:
    CaptureSink(const char* name, bool wide) : LogSink(name, wide) {}
    // Returning null makes a lookup of an unknown sink name fail instead of opening a file.
    LogSink* CreateSink(const Ro3::String&, bool, bool) override { return nullptr; }
    void Write(bool, const char* text) override { narrow.push_back(text); }
    void WriteWide(bool, const wchar_t* text) override { wide.push_back(text); }
    std::vector<std::string> narrow;
    std::vector<std::wstring> wide;
};
} // namespace

TEST(Log, LinesCarryUtcStampRunTimeAndCategory)
{
    LogFolder folder;
    ASSERT_TRUE(Ro3::OpenLog("game.log"));
    Ro3::LogInfo("=======Starting System========");
    // Run time is measured from a starting point and not from zero: the counter begins at 1, yet
    // the first line shows 0.000. Adding 1500 and then 250 gives 1.500 and 1.750.
    gMilliseconds += 1500;
    Ro3::LogInfoTo(gTestInfo, "value %d of %s", 5, "five");
    gMilliseconds += 250;
    Ro3::LogInfoW(L"wide %ls", L"text");
    Ro3::LogInfoTo(gTestPlain, "no stamp %i", 7);
    Ro3::CloseLog();

    // The default category leaves its name empty, hence the two bars side by side. Lines end in a
    // carriage return and a line feed.
    const std::string expected =
        ByteOrderMark() + Utf16(kStamp + "(0.000)||=======Starting System========\r\n") +
        Utf16(kStamp + "(1.500)|logtestinfo|value 5 of five\r\n") + Utf16(kStamp + "(1.750)||wide text\r\n") +
        Utf16("no stamp 7\r\n");
    EXPECT_EQ(ReadBytes("game.log"), expected);
}

TEST(Log, LevelAboveCategoryLevelIsDroppedUntilMinimumRaisesIt)
{
    LogFolder folder;
    // Declared after the folder, so the levels are restored before the log is closed and the
    // folder removed.
    SavedLevels saved;
    ASSERT_TRUE(Ro3::OpenLog("game.log"));
    Ro3::LogDebugTo(gTestPlain, "debug one");
    Ro3::LogAtLevel(gTestPlain, 3, "debug two");
    Ro3::LogWarningTo(gTestPlain, "warning");
    // A minimum only raises: the category is already at 2, so it stays there and debug messages
    // are still dropped.
    Ro3::SetMinimumLogLevel(1);
    EXPECT_EQ(gTestPlain.level, 2);
    Ro3::LogDebugTo(gTestPlain, "debug three");
    Ro3::SetMinimumLogLevel(3);
    EXPECT_EQ(gTestPlain.level, 3);
    Ro3::LogDebugTo(gTestPlain, "debug four");
    Ro3::LogAtLevel(gTestPlain, 3, "debug five");
    // Dropped, because 4 is above the category's level of 3.
    Ro3::LogAtLevel(gTestPlain, 4, "level four");
    // Levels above 3 let every message through.
    gTestPlain.level = 7;
    Ro3::LogAtLevel(gTestPlain, 4, "level four again");
    Ro3::CloseLog();
    EXPECT_EQ(ReadBytes("game.log"),
              ByteOrderMark() + Utf16("warning\r\ndebug four\r\ndebug five\r\nlevel four again\r\n"));
}

TEST(Log, LatinOneAndUtf8UmlautGiveSameWideLetter)
{
    LogFolder folder;
    ASSERT_TRUE(Ro3::OpenLog("game.log"));
    // The two literals spell the same word, the first with the single byte E4 and the second with
    // the pair C3 A4. Both lines must end up as the one unit 00E4.
    Ro3::LogInfoTo(gTestPlain, "M\xE4rz");
    Ro3::LogInfoTo(gTestPlain, "M\xC3\xA4rz");
    // Neither Latin-1 German nor UTF-8: the broken sequence becomes a replacement character.
    Ro3::LogInfoTo(gTestPlain, "x\xC3" "Ay");
    Ro3::LogInfoToW(gTestPlain, L"%ls", L"\U0001F600\u20AC");
    Ro3::CloseLog();
    // The length is passed because the literal contains zero bytes: four letters and the line end
    // make six units, or twelve bytes, low byte first.
    const std::string umlautLine = std::string("M\0\xE4\0r\0z\0\r\0\n\0", 12);
    // The broken sequence swallows the letter after C3, so x, C3, A, y becomes x?y. The emoji does
    // not fit in one 16-bit unit and becomes a single question mark, while the euro sign 20AC is
    // written as AC 20.
    const std::string expected = ByteOrderMark() + umlautLine + umlautLine + Utf16("x?y\r\n") +
                                 std::string("?\0\xAC\x20\r\0\n\0", 8);
    EXPECT_EQ(ReadBytes("game.log"), expected);
}

TEST(Log, NamedSinkIsCreatedBySinkZeroAndNarrowLinesBecomeAscii)
{
    LogFolder folder;
    ASSERT_TRUE(Ro3::OpenLog("game.log"));
    // The first message makes sink 0 create second.log; the next one must reach the same file,
    // which therefore has one byte order mark and two lines. FC and DF each turn into a question
    // mark.
    Ro3::LogInfoTo(gTestNarrowFile, "gr\xFC\xDF");
    Ro3::LogInfoTo(gTestNarrowFile, "again");
    Ro3::CloseLog();
    // The default file was opened, so it has its mark, but no line was sent to it.
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark());
    EXPECT_EQ(ReadBytes("second.log"), ByteOrderMark() + Utf16(kStamp + "(0.000)|logtestnarrow|gr??\r\n") +
                                           Utf16(kStamp + "(0.000)|logtestnarrow|again\r\n"));
}

TEST(Log, FindLogSinkComparesOnlySinksAfterTheFirst)
{
    LogFolder folder;
    // No sink exists yet, so even the request for the default one gives null.
    EXPECT_EQ(Ro3::FindLogSink(nullptr, true, true), nullptr);
    EXPECT_EQ(Ro3::FindLogSink("any", true, true), nullptr);
    CaptureSink* first = new CaptureSink("first", true);
    CaptureSink* second = new CaptureSink("second", false);
    Ro3::AddLogSink(first);
    Ro3::AddLogSink(second);
    // A null name stands for sink 0, the one added first.
    EXPECT_EQ(Ro3::FindLogSink(nullptr, true, true), first);
    EXPECT_EQ(Ro3::FindLogSink("second", true, true), second);
    // Sink 0 is not found by its name; it is asked to create one, and this one cannot.
    EXPECT_EQ(Ro3::FindLogSink("first", true, true), nullptr);

    // gTestPlain names no sink, so its line goes to sink 0 and not to the one added last.
    Ro3::LogErrorTo(gTestPlain, "to the default sink");
    ASSERT_EQ(first->wide.size(), 1u);
    EXPECT_EQ(first->wide[0], L"to the default sink\r\n");
}

TEST(Log, ErrorsLoggedAreReportedUntilLogClosed)
{
    LogFolder folder;
    CaptureSink* sink = new CaptureSink("capture", true);
    Ro3::AddLogSink(sink);
    Ro3::LogWarningTo(gTestPlain, "only a warning");
    EXPECT_FALSE(Ro3::AnyErrorsLogged());
    // Logged without a category, so the line has a stamp and an empty name.
    Ro3::LogErrorW(L"an error");
    EXPECT_TRUE(Ro3::AnyErrorsLogged());
    EXPECT_EQ(sink->wide.back(), std::wstring(kStamp.begin(), kStamp.end()) + L"(0.000)||an error\r\n");
    // Closing also resets the error flag, so a new log starts without errors from the last one.
    Ro3::CloseLog();
    EXPECT_FALSE(Ro3::AnyErrorsLogged());
}

TEST(Log, LinesBeforeOpenAndAfterCloseAreDroppedAndSinkIsFoundAgain)
{
    LogFolder folder;
    // With no sink the line is lost, not kept for the log opened next.
    Ro3::LogInfoTo(gTestPlain, "before");
    ASSERT_TRUE(Ro3::OpenLog("game.log"));
    Ro3::LogInfoTo(gTestPlain, "during");
    Ro3::CloseLog();
    Ro3::LogInfoTo(gTestPlain, "after");
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark() + Utf16("during\r\n"));

    // The category looks its sink up again once a log is open.
    CaptureSink* sink = new CaptureSink("capture", true);
    Ro3::AddLogSink(sink);
    Ro3::LogInfoTo(gTestPlain, "later");
    ASSERT_EQ(sink->wide.size(), 1u);
    EXPECT_EQ(sink->wide[0], L"later\r\n");
}

TEST(Log, OpenLogFailsWhenFileCannotBeCreated)
{
    LogFolder folder;
    EXPECT_FALSE(Ro3::OpenLog("missing-folder/game.log"));
    EXPECT_FALSE(Ro3::OpenLog(nullptr));
    // A failed open must leave no half-made sink behind.
    EXPECT_EQ(Ro3::FindLogSink(nullptr, true, true), nullptr);
}

TEST(Log, CategoriesAreFoundByExactName)
{
    // Addresses are compared, so the lookup has to return the global object itself and not merely
    // one with an equal name.
    EXPECT_EQ(Ro3::FindLogCategory("loading"), &Ro3::gLogLoading);
    EXPECT_EQ(Ro3::FindLogCategory("default"), &Ro3::DefaultLogCategory());
    EXPECT_EQ(Ro3::FindLogCategory("Loading"), nullptr);
    EXPECT_EQ(Ro3::FindLogCategory(nullptr), nullptr);
    EXPECT_EQ(Ro3::gLogSound.level, 1);
    EXPECT_EQ(Ro3::DefaultLogCategory().level, 2);
}

TEST(Log, LinesFromSeveralThreadsNeverInterleave)
{
    LogFolder folder;
    ASSERT_TRUE(Ro3::OpenLog("game.log"));
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                Ro3::LogInfoTo(gTestPlain, "thread %d line %03d %s", t, i, "0123456789abcdefghijklmnopqrstuvwxyz");
        });
    for (std::thread& thread : threads)
        thread.join();
    Ro3::CloseLog();

    const std::string bytes = ReadBytes("game.log");
    ASSERT_EQ(bytes.substr(0, 2), ByteOrderMark());
    std::string text;
    // Starts after the byte order mark and takes two bytes at a time. The messages are plain
    // ASCII, so each second byte must be zero; a line cut in the middle of a unit would shift the
    // pairs and be caught here.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        ASSERT_EQ(bytes[i + 1], '\0');
        text.push_back(bytes[i]);
    }
    // The next line number expected from each thread.
    int next[kThreads] = {};
    size_t start = 0;
    int lines = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        int thread = -1;
        int index = -1;
        char tail[64] = {};
        // The tail buffer holds 64 characters, so %63s leaves room for the closing zero.
        ASSERT_EQ(std::sscanf(text.substr(start, end - start).c_str(), "thread %d line %d %63s", &thread, &index, tail),
                  3);
        // The parsed number indexes next below, so its range is checked first.
        ASSERT_TRUE(thread >= 0 && thread < kThreads);
        // Each thread's lines arrive whole and in its own order.
        EXPECT_EQ(index, next[thread]++);
        EXPECT_STREQ(tail, "0123456789abcdefghijklmnopqrstuvwxyz");
        start = end + 2;
        ++lines;
    }
    // Nothing may follow the last line end, and all 4 * 300 = 1200 lines must be there.
    EXPECT_EQ(start, text.size());
    EXPECT_EQ(lines, kThreads * kLines);
}

TEST(Log, WideFormatShowsNarrowArgumentBytesTheLocaleCannotDecodeAsLatinOne)
{
    LogFolder folder;
    CaptureSink* sink = new CaptureSink("capture", true);
    Ro3::AddLogSink(sink);
    // Narrow arguments of a wide format are decoded by the C library, which refuses
    // the byte E9 in the C locale and as UTF-8 alike.
    Ro3::LogInfoToW(gTestPlain, L"menu %s opened", "caf\xE9");
    // Width and precision apply to the decoded letters: %-3c puts two spaces after its letter, %3s
    // puts two before, and %.3s keeps all three letters.
    Ro3::LogInfoToW(gTestPlain, L"key [%-3c] [%3s] [%.3s]", 0xE9, "\xFC", "\xE9t\xE9s");
    // A line longer than the first formatting attempt's buffer takes the same path.
    const std::wstring padding(600, L'p');
    Ro3::LogInfoToW(gTestPlain, L"%ls %s %d", padding.c_str(), "\xC4rger", 42);
    ASSERT_EQ(sink->wide.size(), 3u);
    EXPECT_EQ(sink->wide[0], L"menu caf\u00E9 opened\r\n");
    EXPECT_EQ(sink->wide[1], L"key [\u00E9  ] [  \u00FC] [\u00E9t\u00E9]\r\n");
    EXPECT_EQ(sink->wide[2], padding + L" \u00C4rger 42\r\n");
}

TEST(Log, NarrowFormatKeepsWideArgumentTheLocaleCannotEncode)
{
    LogFolder folder;
    CaptureSink* sink = new CaptureSink("capture", true);
    Ro3::AddLogSink(sink);
    // The C library refuses the whole text; the letters come through as UTF-8,
    // which the narrow path decodes again.
    Ro3::LogInfoTo(gTestPlain, "player %ls joined, %d %s", L"Ren\u00E9e \u20AC", 3, "left");
    ASSERT_EQ(sink->wide.size(), 1u);
    EXPECT_EQ(sink->wide[0], L"player Ren\u00E9e \u20AC joined, 3 left\r\n");
}

TEST(Log, FormatThatCannotBeFormattedIsWrittenAsItsText)
{
    LogFolder folder;
    CaptureSink* sink = new CaptureSink("capture", true);
    Ro3::AddLogSink(sink);
    // A lone '%' at the end is no conversion: the C library refuses the whole format.
    Ro3::LogInfoToW(gTestPlain, L"done 100%");
    // The width is beyond what can be formatted. The line then shows the format itself, so the
    // message is not lost, though its argument is.
    Ro3::LogInfoToW(gTestPlain, L"%2147483647d", 1);
    ASSERT_EQ(sink->wide.size(), 2u);
    EXPECT_EQ(sink->wide[0], L"done 100%\r\n");
    EXPECT_EQ(sink->wide[1], L"%2147483647d\r\n");
}

TEST(Log, DestroyingOneCategoryLeavesTheOthersListedAndClearedByClose)
{
    LogFolder folder;
    CaptureSink* first = new CaptureSink("first", true);
    Ro3::AddLogSink(first);
    // The category keeps the sink it finds here until the log is closed.
    Ro3::LogInfoTo(gTestPlain, "before");
    {
        Ro3::LogCategory local("logtestlocal", 2, nullptr, false, false, true);
        // A category is listed from its construction on.
        EXPECT_EQ(Ro3::FindLogCategory("logtestlocal"), &local);
        Ro3::LogInfoTo(local, "from the local category");
    }
    // The destructor must take the category out of the list, or lookups and CloseLog would reach
    // an object that no longer exists.
    EXPECT_EQ(Ro3::FindLogCategory("logtestlocal"), nullptr);
    EXPECT_EQ(Ro3::FindLogCategory("logtestplain"), &gTestPlain);
    EXPECT_EQ(Ro3::FindLogCategory("loading"), &Ro3::gLogLoading);
    // Read before the log is closed; both categories used sink 0.
    EXPECT_EQ(first->wide, (std::vector<std::wstring>{L"before\r\n", L"from the local category\r\n"}));

    // Closing must make gTestPlain forget the first sink, or the next message would go there and
    // not to the second.
    Ro3::CloseLog();
    CaptureSink* second = new CaptureSink("second", true);
    Ro3::AddLogSink(second);
    Ro3::LogInfoTo(gTestPlain, "after reopening");
    ASSERT_EQ(second->wide.size(), 1u);
    EXPECT_EQ(second->wide[0], L"after reopening\r\n");
}

TEST(Log, EveryCategoryStartsAtItsDefaultLevel)
{
    struct Case {
        const char* name;
        Ro3::LogCategory* category;
        int level;
    };
    const Case cases[] = {
        {"hud", &Ro3::gLogHud, 0},
        {"statechange", &Ro3::gLogStatechange, 0},
        {"sendstatistics", &Ro3::gLogSendstatistics, 0},
        {"omrageneral", &Ro3::gLogOmrageneral, 0},
        {"omrainput", &Ro3::gLogOmrainput, 0},
        {"omraoutput", &Ro3::gLogOmraoutput, 0},
        {"omraoutputcsv", &Ro3::gLogOmraoutputcsv, 0},
        {"xmpp", &Ro3::gLogXmpp, 0},
        {"imageloader", &Ro3::gLogImageloader, 0},
        {"profile", &Ro3::gLogProfile, 0},
        {"gui", &Ro3::gLogGui, 0},
        {"network", &Ro3::gLogNetwork, 0},
        {"input", &Ro3::gLogInput, 0},
        {"boxpacker", &Ro3::gLogBoxpacker, 0},
        {"shader", &Ro3::gLogShader, 0},
        {"texture", &Ro3::gLogTexture, 0},
        {"renderer", &Ro3::gLogRenderer, 0},
        {"renderer2", &Ro3::gLogRenderer2, 0},
        {"videorenderer", &Ro3::gLogVideorenderer, 0},
        {"objectsystem", &Ro3::gLogObjectsystem, 0},
        {"xml", &Ro3::gLogXml, 0},
        {"sound", &Ro3::gLogSound, 1},
        {"video", &Ro3::gLogVideo, 1},
        {"ferix", &Ro3::gLogFerix, 1},
        {"eco", &Ro3::gLogEco, 1},
        {"particles", &Ro3::gLogParticles, 1},
        {"net", &Ro3::gLogNet, 1},
        {"broadcast", &Ro3::gLogBroadcast, 2},
        {"avatar", &Ro3::gLogAvatar, 2},
        {"physics", &Ro3::gLogPhysics, 2},
        {"texturestatistics", &Ro3::gLogTexturestatistics, 2},
        {"loading", &Ro3::gLogLoading, 2},
        {"default", &Ro3::DefaultLogCategory(), 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // These are the levels at this moment in the running process, so the check holds only if
        // tests that raised a level restored it.
        Ro3::LogCategory* found = Ro3::FindLogCategory(test.name);
        ASSERT_EQ(found, test.category);
        EXPECT_EQ(found->level, test.level);
        EXPECT_TRUE(found->sinkName.IsEmpty());
        EXPECT_TRUE(found->debugOutput);
        EXPECT_TRUE(found->timeStamp);
        EXPECT_TRUE(found->wide);
        EXPECT_TRUE(found->split);
    }
}

} // namespace LogTestLocal
