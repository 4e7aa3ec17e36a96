/*
 * Tests how the game log is opened, split and written. OpenLogFile with split set keeps the newest
 * two runs in the log and appends older ones to a dated file; without split it starts the file
 * afresh. Files are UTF-16 little-endian behind one byte-order mark, so contents are compared byte
 * for byte. Each case creates a LogFolder first, then prepares files, opens the log and inspects
 * what is left on disk.
 */
#include "core/system/FileLogSink.h"

#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace FileLogSinkTestLocal {

using namespace log_test;

namespace {
// The dated file is not named after the runs in it: those are stamped 20100101 and still end up
// here.
const char* const kDatedFile = "20100224.log";

// One run as stored on disk. The "Starting System" line has to come first, because it is what
// marks where a run begins.
std::string EarlierRun(const std::string& name)
{
    return Utf16("20100101000000000(0.000)||=======Starting System========\r\n") +
           Utf16("20100101000000000(0.100)||" + name + " line one\r\n") +
           Utf16("20100101000000000(0.200)|net|" + name + " line two\r\n");
}

// Opens with split, writes one line the way the sink does, closes.
bool OpenAndWrite(const std::string& text)
{
    FILE* file = Ro3::OpenLogFile("game.log", true);
    if (file == nullptr)
        return false;
    // The returned FILE takes raw bytes, so the text has to be converted to UTF-16 before it is
    // written.
    const std::string bytes = Utf16(text);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return true;
}

// Makes a file of the given size without writing data: ftruncate extends it with bytes that read
// as zero, so 200 MiB needs hardly any disk space.
void MakeSparse(const char* path, off_t size)
{
    const int descriptor = open(path, O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, size), 0);
    close(descriptor);
}
} // namespace

TEST(FileLogSink, ThreeEarlierRunsKeepNewestTwoAndMoveOldestToDatedFile)
{
    LogFolder folder;
    // The stray line belongs to no run, so it ends up in neither file.
    WriteBytes("game.log", ByteOrderMark() + Utf16("stray line before any run\r\n") + EarlierRun("first") +
                               EarlierRun("second") + EarlierRun("third"));
    ASSERT_TRUE(OpenAndWrite("current\r\n"));
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark() + EarlierRun("second") + EarlierRun("third") + Utf16("current\r\n"));
    EXPECT_EQ(ReadBytes(kDatedFile), ByteOrderMark() + EarlierRun("first"));
}

TEST(FileLogSink, SecondStartSameDayAppendsToDatedFileWithoutSecondMark)
{
    LogFolder folder;
    WriteBytes("game.log", ByteOrderMark() + EarlierRun("first") + EarlierRun("second") + EarlierRun("third"));
    ASSERT_TRUE(OpenAndWrite(""));
    // The first split left second and third; adding fourth makes three runs again, so the next
    // start moves second.
    WriteBytes("game.log", ReadBytes("game.log") + EarlierRun("fourth"));
    ASSERT_TRUE(OpenAndWrite(""));
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark() + EarlierRun("third") + EarlierRun("fourth"));
    // Appending must not repeat the byte-order mark, which belongs only at the start of the file.
    EXPECT_EQ(ReadBytes(kDatedFile), ByteOrderMark() + EarlierRun("first") + EarlierRun("second"));
}

TEST(FileLogSink, ManyRunsMoveAllButNewestTwoInOrder)
{
    LogFolder folder;
    std::string runs;
    for (const char* name : {"r1", "r2", "r3", "r4", "r5", "r6"})
        runs += EarlierRun(name);
    WriteBytes("game.log", ByteOrderMark() + runs);
    ASSERT_TRUE(OpenAndWrite(""));
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark() + EarlierRun("r5") + EarlierRun("r6"));
    // Four runs move in one start and keep their order, oldest first.
    EXPECT_EQ(ReadBytes(kDatedFile), ByteOrderMark() + EarlierRun("r1") + EarlierRun("r2") + EarlierRun("r3") + EarlierRun("r4"));
}

TEST(FileLogSink, FileWithoutAnyRunIsEmptiedAndFewRunsStay)
{
    LogFolder folder;
    WriteBytes("game.log", ByteOrderMark() + Utf16("just a line\r\nanother\r\n"));
    ASSERT_TRUE(OpenAndWrite(""));
    // Text without a run header is dropped, not archived; only the mark remains.
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark());

    WriteBytes("game.log", ByteOrderMark() + EarlierRun("only"));
    ASSERT_TRUE(OpenAndWrite(""));
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark() + EarlierRun("only"));

    WriteBytes("game.log", ByteOrderMark() + EarlierRun("one") + EarlierRun("two"));
    ASSERT_TRUE(OpenAndWrite(""));
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark() + EarlierRun("one") + EarlierRun("two"));
    // With two runs or fewer there is nothing to move, so no dated file may appear, not even an
    // empty one.
    EXPECT_FALSE(Exists(kDatedFile));
}

TEST(FileLogSink, LongLinesAndUtf16TextSurviveAndMarksAtLineStartAreRemoved)
{
    LogFolder folder;
    // A line far longer than one read, with letters outside ASCII, and a run whose
    // first line carries a byte-order mark (a run appended to a file with its own mark).
    std::string longLine = std::string("\x34\x12", 2);
    for (int i = 0; i < 2500; ++i)
        longLine += Utf16(std::string(1, static_cast<char>('a' + i % 26)));
    longLine += Utf16("\r\n");
    const std::string first = EarlierRun("first") + longLine;
    const std::string second = ByteOrderMark() + EarlierRun("second");
    WriteBytes("game.log", ByteOrderMark() + first + second);
    ASSERT_TRUE(OpenAndWrite(""));
    // The first run returns unchanged, long line included, while the mark in front of the second
    // is gone.
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark() + first + EarlierRun("second"));
}

TEST(FileLogSink, OddTrailingByteIsDropped)
{
    LogFolder folder;
    // A single byte is half a UTF-16 unit. Kept, it would shift everything appended after it by
    // one byte.
    WriteBytes("game.log", ByteOrderMark() + EarlierRun("one") + "X");
    ASSERT_TRUE(OpenAndWrite(""));
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark() + EarlierRun("one"));
}

TEST(FileLogSink, WithoutSplitOrWithoutFileStartsFresh)
{
    LogFolder folder;
    // Holds a complete run, to show that without split even that is discarded.
    WriteBytes("named.log", ByteOrderMark() + EarlierRun("old"));
    FILE* file = Ro3::OpenLogFile("named.log", false);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(ReadBytes("named.log"), ByteOrderMark());

    // No game.log exists yet, so a start with split has to create it instead of failing.
    ASSERT_TRUE(OpenAndWrite("x"));
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark() + Utf16("x"));
    // A path that cannot be opened and a null name both give a null result.
    EXPECT_EQ(Ro3::OpenLogFile("no-such-folder/game.log", true), nullptr);
    EXPECT_EQ(Ro3::OpenLogFile(nullptr, true), nullptr);
}

TEST(FileLogSink, DatedFileThatCannotBeOpenedLeavesLogUntouched)
{
    LogFolder folder;
    // Three runs, so one has to move and the dated file is really needed.
    const std::string before = ByteOrderMark() + EarlierRun("first") + EarlierRun("second") + EarlierRun("third");
    WriteBytes("game.log", before);
    // A directory with the dated file's name makes opening it for writing fail.
    ASSERT_EQ(mkdir(kDatedFile, 0755), 0);
    EXPECT_EQ(Ro3::OpenLogFile("game.log", true), nullptr);
    // Runs may leave the log only once they have a place to go; otherwise the oldest would be
    // lost.
    EXPECT_EQ(ReadBytes("game.log"), before);
}

TEST(FileLogSink, FileAboveSizeLimitGetsMarkerAndIsNotSplit)
{
    LogFolder folder;
    // 200 * 1024 * 1024 bytes; one more byte is already too large.
    const off_t limit = 209715200;
    MakeSparse("game.log", limit + 1);
    ASSERT_TRUE(OpenAndWrite("next\r\n"));
    struct stat info {};
    ASSERT_EQ(stat("game.log", &info), 0);
    // The marker is appended behind the old contents and ends in a bare newline, unlike the \r\n
    // of normal lines. The new text follows it directly.
    const std::string tail = Utf16("======= GAME LOG TOO LARGE =======\nnext\r\n");
    ASSERT_EQ(info.st_size, limit + 1 + static_cast<off_t>(tail.size()));
    FILE* file = std::fopen("game.log", "rb");
    ASSERT_NE(file, nullptr);
    // Only the tail is read back, which avoids loading 200 MiB of zeros.
    std::fseek(file, static_cast<long>(limit + 1), SEEK_SET);
    std::string end(tail.size(), '\0');
    EXPECT_EQ(std::fread(end.data(), 1, end.size(), file), end.size());
    std::fclose(file);
    EXPECT_EQ(end, tail);
    EXPECT_FALSE(Exists(kDatedFile));
}

TEST(FileLogSink, FileOfExactlySizeLimitIsStillSplit)
{
    LogFolder folder;
    // The limit itself still counts as small enough, so the comparison has to be strictly greater.
    MakeSparse("game.log", 209715200);
    ASSERT_TRUE(OpenAndWrite(""));
    // No run in 200 MiB of zeros: the file is emptied.
    EXPECT_EQ(ReadBytes("game.log"), ByteOrderMark());
}

TEST(FileLogSink, SinkWritesUtf16AndFlushesEveryLine)
{
    LogFolder folder;
    FILE* file = Ro3::OpenLogFile("sink.log", false);
    ASSERT_NE(file, nullptr);
    Ro3::FileLogSink sink("sink.log", true, file);
    // U+00E4 fits one UTF-16 unit, while U+10000 would need two and is written as a single '?'.
    sink.WriteWide(false, L"\u00E4\U00010000\r\n");
    // Read while the sink is still open: nothing may wait in a buffer.
    EXPECT_EQ(ReadBytes("sink.log"), ByteOrderMark() + std::string("\xE4\0?\0\r\0\n\0", 8));
    // Narrow text is widened byte by byte, so 0xE4 becomes the unit 0x00E4. The text has no line
    // end and still has to reach the disk at once.
    sink.Write(false, "a\xE4");
    EXPECT_EQ(ReadBytes("sink.log"), ByteOrderMark() + std::string("\xE4\0?\0\r\0\n\0a\0\xE4\0", 12));

    // The caller owns the returned sink and deletes it.
    Ro3::LogSink* created = sink.CreateSink("other.log", true, false);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->name, "other.log");
    EXPECT_FALSE(created->wide);
    delete created;
    // A sink that is not wide still gets a file with the UTF-16 mark.
    EXPECT_EQ(ReadBytes("other.log"), ByteOrderMark());
    EXPECT_EQ(sink.CreateSink("no-such-folder/x.log", true, true), nullptr);
}

} // namespace FileLogSinkTestLocal
