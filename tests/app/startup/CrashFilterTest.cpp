/*
 * Checks the text of a crash dump and what the signal handlers do with it. The first tests pass
 * made-up frames straight to DumpCallStack and compare the text. The death tests crash on purpose:
 * gtest runs each crashing block in a child process, and where a log is used the parent creates it
 * beforehand and reads it once the child is gone. The expected exit code is 128 plus the signal
 * number, so the handler has to end the process itself; a process killed by the signal would fail
 * the check.
 */
#include "app/startup/CrashFilter.h"

#include "support/Faults.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>

namespace CrashFilterTestLocal {

using Ro3::CrashFilter;
using Ro3::CrashText;

namespace {
// The log file's UTF-16LE text after its byte-order mark, as bytes; ascii
// tells whether the mark was there and every unit is ASCII.
std::string ReadUtf16(const std::vector<uint8_t>& bytes, bool& ascii)
{
    std::string text;
    ascii = bytes.size() % 2 == 0 && bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        ascii = ascii && bytes[i + 1] == 0 && bytes[i] < 0x80;
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

// A stack walk that faults at once, which puts a second fault inside the handling of the first.
int FaultingWalk(uintptr_t*, int, uintptr_t)
{
    Ro3Test::WriteToForbiddenPage();
    return 0;
}
} // namespace

TEST(CrashFilter, CallStackTextKeepsItsLayout)
{
    // The first frame equals the fault address passed beside it and gets no line of its own, so
    // three frames give only calls 0 and 1. Eight digits are a minimum: the last address keeps all
    // twelve of its digits.
    const uintptr_t frames[] = {0x401000, 0x402345, 0x5581A2B3C4D5};
    CrashText lines;
    CrashFilter::DumpCallStack(lines, 0x401000, frames, 3);
    EXPECT_STREQ(lines.GetText(), "*** CallStack:\n"
                                  "****************************************************\n"
                                  "\n  Fault Occured At $ADDRESS:00401000\n"
                                  "         with \n\n"
                                  "***  0 called from $ADDRESS:00402345\n"
                                  "         with \n\n"
                                  "***  1 called from $ADDRESS:5581A2B3C4D5\n"
                                  "************************************************************\n"
                                  "\n\n");

    // Without frames: only the head, the fault line and the closing lines.
    lines.Clear();
    CrashFilter::DumpCallStack(lines, 0x10, nullptr, 0);
    EXPECT_STREQ(lines.GetText(), "*** CallStack:\n"
                                  "****************************************************\n"
                                  "\n  Fault Occured At $ADDRESS:00000010\n"
                                  "************************************************************\n"
                                  "\n\n");
}

TEST(CrashFilter, WalkStopsAfterAnEmptyReturnAddressAndAtTheLimit)
{
    // The zero is still listed, as call 2, and ends the walk, so the 0x3 after it never appears.
    // The first frame differs from the fault address here and is listed as call 0.
    const uintptr_t frames[] = {0x1, 0x2, 0x0, 0x3};
    CrashText lines;
    CrashFilter::DumpCallStack(lines, 0x99, frames, 4);
    const std::string text = lines.GetText();
    EXPECT_NE(text.find("***  2 called from $ADDRESS:00000000\n"), std::string::npos);
    EXPECT_EQ(text.find("***  3 called"), std::string::npos);

    // More frames than a dump lists: calls 0 to 99 make a hundred lines, and the other fifty are
    // dropped.
    uintptr_t many[150];
    for (int i = 0; i < 150; ++i)
        many[i] = 0x1000 + static_cast<uintptr_t>(i);
    lines.Clear();
    CrashFilter::DumpCallStack(lines, 0x99, many, 150);
    const std::string deep = lines.GetText();
    EXPECT_NE(deep.find("*** 99 called from"), std::string::npos);
    EXPECT_EQ(deep.find("*** 100 called from"), std::string::npos);
}

TEST(CrashFilterDeathTest, FaultWritesTheCrashLinesToTheLogAndEndsWithTheSignalsCode)
{
    TempFolder folder;
    const std::string log = folder.Path() + "game.log";
    // The log's file as the log leaves it: the byte-order mark and one line.
    folder.Write("game.log", std::vector<uint8_t>{0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0});
    EXPECT_EXIT(
        {
            CrashFilter::Install(log.c_str());
            Ro3Test::WriteToForbiddenPage();
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "");

    bool ascii = false;
    const std::string text = ReadUtf16(folder.Read("game.log"), ascii);
    EXPECT_TRUE(ascii);
    // The lines follow what was there, in the log's layout for the default category.
    EXPECT_EQ(text.rfind("a\r\n", 0), 0u);
    // Seventeen digits, a number with three decimals in parentheses and two bars precede each of
    // the two logged lines. SIGSEGV is 11 on Linux, hence 0000000B. The group captures the address
    // so that the dump can be checked against the same one.
    const std::regex header("\\n\\d{17}\\(\\s*\\d+\\.\\d{3}\\)\\|\\|UNCAUGHT EXCEPTION, exception code=0000000B, "
                            "address=([0-9A-F]{8,16})\\r\\n\\d{17}\\(\\s*\\d+\\.\\d{3}\\)\\|\\|\\*\\*\\* CallStack:\\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, header)) << text;
    EXPECT_NE(text.find("\n  Fault Occured At $ADDRESS:" + match[1].str() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Program Loaded At $ADDRESS:"), std::string::npos);
    EXPECT_NE(text.find("***  0 called from $ADDRESS:"), std::string::npos);
    // The dump ends with three line feeds of its own, then comes the \r\n that closes a log line.
    const std::string tail = "************************************************************\n\n\n\r\n";
    EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0) << text;
    EXPECT_EQ(text.find("Recursive"), std::string::npos);
}

TEST(CrashFilterDeathTest, EachCrashSignalEndsWithItsOwnCode)
{
    TempFolder folder;
    struct Case {
        int signalNumber;
        const char* code;
    };
    // The code is the signal number in eight hexadecimal digits; the values are those of Linux,
    // where SIGBUS is 7.
    const Case cases[] = {{SIGABRT, "00000006"}, {SIGFPE, "00000008"}, {SIGILL, "00000004"}, {SIGBUS, "00000007"}};
    for (const Case& c : cases) {
        // One log per signal, so lines from an earlier case cannot satisfy the search.
        const std::string log = folder.Path() + "log" + std::to_string(c.signalNumber);
        folder.Write("log" + std::to_string(c.signalNumber), std::vector<uint8_t>{0xFF, 0xFE});
        EXPECT_EXIT(
            {
                CrashFilter::Install(log.c_str());
                if (c.signalNumber == SIGABRT)
                    std::abort();
                raise(c.signalNumber);
            },
            ::testing::ExitedWithCode(128 + c.signalNumber), "");
        bool ascii = false;
        const std::string text = ReadUtf16(folder.Read("log" + std::to_string(c.signalNumber)), ascii);
        EXPECT_TRUE(ascii);
        EXPECT_NE(text.find(std::string("UNCAUGHT EXCEPTION, exception code=") + c.code + ", address="),
                  std::string::npos)
            << text;
    }
}

TEST(CrashFilterDeathTest, FaultDuringTheDumpWritesWhatWasCollected)
{
    TempFolder folder;
    const std::string log = folder.Path() + "game.log";
    folder.Write("game.log", std::vector<uint8_t>{0xFF, 0xFE});
    EXPECT_EXIT(
        {
            CrashFilter::Install(log.c_str());
            CrashFilter::SetStackWalk(&FaultingWalk);
            // The first fault's code wins, not the second one's.
            raise(SIGFPE);
        },
        ::testing::ExitedWithCode(128 + SIGFPE), "");
    bool ascii = false;
    const std::string text = ReadUtf16(folder.Read("game.log"), ascii);
    // The header is logged before the walk begins, so it survives the second fault; what the dump
    // had gathered so far follows, and then the note that the rest was skipped.
    const size_t header = text.find("UNCAUGHT EXCEPTION, exception code=00000008");
    const size_t collected = text.find("||*** CallStack:\n");
    const size_t skipped = text.find("||*** Recursive Stack Dump skipped ***\r\n");
    ASSERT_NE(header, std::string::npos) << text;
    ASSERT_NE(collected, std::string::npos) << text;
    ASSERT_NE(skipped, std::string::npos) << text;
    EXPECT_LT(header, collected);
    EXPECT_LT(collected, skipped);
    // The walk faulted before it delivered a frame, so no caller can be listed.
    EXPECT_EQ(text.find("called from"), std::string::npos);
}

TEST(CrashFilterDeathTest, WithoutALogTheLinesGoToStandardError)
{
    // There is no file to read here: the pattern is matched against the child's standard error,
    // where the call stack follows the header after a bare line feed, without the log's prefix.
    EXPECT_EXIT(
        {
            CrashFilter::Install(nullptr);
            std::abort();
        },
        ::testing::ExitedWithCode(128 + SIGABRT), "UNCAUGHT EXCEPTION, exception code=00000006, address=[0-9A-F]+\n\\*\\*\\* CallStack:");
}

} // namespace CrashFilterTestLocal
