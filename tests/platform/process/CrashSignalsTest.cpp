#include "platform/process/CrashSignals.h"

#include "support/Faults.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace CrashSignalsTestLocal {

using Ro3::CrashReport;
using Ro3::CrashSignals;

namespace {
// What the handler saw, written to standard error for the death test to match,
// then the end of the process with a code that tells the signal.
void ReportAndEnd(const CrashReport& report)
{
    char text[64] = "handled signal ";
    int length = 15;
    if (report.signalNumber >= 10)
        text[length++] = static_cast<char>('0' + report.signalNumber / 10);
    text[length++] = static_cast<char>('0' + report.signalNumber % 10);
    const char* context = report.hasContext && report.address != 0 ? " with context\n" : " without context\n";
    while (*context != 0)
        text[length++] = *context++;
    (void)!write(STDERR_FILENO, text, static_cast<size_t>(length));
    CrashSignals::EndProcess(100 + report.signalNumber);
}

void ReturnAtOnce(const CrashReport&) {}

volatile int gZero = 0;

// Deep enough to overflow any thread stack; the buffer keeps the frames large
// and the use after the call keeps the recursion from becoming a loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] int Recurse(int depth)
{
    volatile char buffer[4096];
    buffer[0] = static_cast<char>(depth);
    return Recurse(depth + 1) + buffer[0];
}
#pragma GCC diagnostic pop

// Sets by the stack walk test: the fault address looked for.
uintptr_t gWalked[8];
int gWalkedCount = 0;
uintptr_t gSeenAddress = 0;

void WalkFromFault(const CrashReport& report)
{
    gSeenAddress = report.address;
    gWalkedCount = CrashSignals::CaptureCallStack(gWalked, 8, report.address);
    // The first frame must be the faulting instruction itself.
    CrashSignals::EndProcess(gWalkedCount > 0 && gWalked[0] == report.address ? 40 : 41);
}
} // namespace

TEST(CrashSignalsDeathTest, EveryCrashSignalReachesTheHandlerWithItsContext)
{
    struct Case {
        const char* name;
        void (*crash)();
        int signalNumber;
    };
    const Case cases[] = {
        {"forbidden write", [] { Ro3Test::WriteToForbiddenPage(); }, SIGSEGV},
        {"division by zero", [] { std::exit(Ro3Test::DivideByZero(gZero)); }, SIGFPE},
        {"trap", [] { __builtin_trap(); }, SIGILL},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"bus error", [] { raise(SIGBUS); }, SIGBUS},
    };
    for (const Case& c : cases) {
        const std::string expected = "handled signal " + std::to_string(c.signalNumber) + " with context";
        EXPECT_EXIT(
            {
                CrashSignals::Install(&ReportAndEnd);
                c.crash();
            },
            ::testing::ExitedWithCode(100 + c.signalNumber), expected)
            << c.name;
    }
}

TEST(CrashSignalsDeathTest, StackOverflowIsHandledOnTheAlternateStack)
{
    EXPECT_EXIT(
        {
            CrashSignals::Install(&ReportAndEnd);
            std::exit(Recurse(0));
        },
        ::testing::ExitedWithCode(100 + SIGSEGV), "handled signal 11 with context");
}

TEST(CrashSignalsDeathTest, HandlerThatReturnsLeavesTheDefaultAction)
{
    EXPECT_EXIT(
        {
            CrashSignals::Install(&ReturnAtOnce);
            Ro3Test::WriteToForbiddenPage();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // A raised signal, which would simply go on after the handler, ends too.
    EXPECT_EXIT(
        {
            CrashSignals::Install(&ReturnAtOnce);
            raise(SIGFPE);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

// The handling before Install is our own marker, not the default: a process
// may already have a handler of its own (a sanitizer's, a debugger's) and the
// marker tells a restored handler from a default action.
void EndWithMarker(int)
{
    _exit(42);
}

TEST(CrashSignalsDeathTest, UninstallRestoresThePreviousHandling)
{
    EXPECT_EXIT(
        {
            std::signal(SIGSEGV, &EndWithMarker);
            CrashSignals::Install(&ReportAndEnd);
            CrashSignals::Uninstall();
            if (CrashSignals::IsInstalled())
                std::exit(3);
            raise(SIGSEGV);
            std::exit(4);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST(CrashSignalsDeathTest, CallStackStartsAtTheFaultingInstruction)
{
    EXPECT_EXIT(
        {
            CrashSignals::Install(&WalkFromFault);
            Ro3Test::WriteToForbiddenPage();
        },
        ::testing::ExitedWithCode(40), "");
}

TEST(CrashSignals, CallStackWithoutAFaultStartsAtTheCaller)
{
    uintptr_t frames[4] = {};
    const int count = CrashSignals::CaptureCallStack(frames, 4, 0);
    ASSERT_GT(count, 0);
    EXPECT_LE(count, 4);
    // Our own code is on the stack, and none of the entries is empty.
    for (int i = 0; i < count; ++i)
        EXPECT_NE(frames[i], 0u);
    EXPECT_EQ(CrashSignals::CaptureCallStack(frames, 0, 0), 0);
    EXPECT_EQ(CrashSignals::CaptureCallStack(nullptr, 4, 0), 0);
}

TEST(CrashSignals, NoDebuggerIsSeenWhenNoneTraces)
{
    // The tests do not run under a debugger; a tracer would show in /proc.
    EXPECT_FALSE(CrashSignals::IsDebuggerAttached());
}

} // namespace CrashSignalsTestLocal
