/*
 * Writes a crash report from inside the signal handler and then ends the process. Install prepares
 * the log descriptor, the start time and the load address before it registers Filter; Filter
 * builds its texts in the static CrashText buffers and hands them to WriteLogLine, which encodes
 * them for the log or sends them plain to standard error. The large buffers are static so that the
 * handler neither allocates nor needs much stack. gDumpInProgress tells a first fault from one
 * raised while its report is being written; the nested one flushes what gDump has collected so
 * far.
 */
#include "app/startup/CrashFilter.h"

#include "platform/process/DescriptorIo.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace Ro3 {

namespace {
const char kShortRule[] = "****************************************************\n";
const char kLongRule[] = "************************************************************\n";

std::atomic<int> gDumpInProgress{0};
// Outlives the report it was set in, so that a nested fault still ends the process with the first
// signal's exit code.
int gFirstSignal = 0;
// -1 means no log file; WriteLogLine then uses standard error.
int gLogFd = -1;
// Where the program's code was loaded: call-stack addresses minus this are
// the addresses in the program file.
uintptr_t gProgramBase = 0;
// Monotonic time of Install, from which the run time in each line prefix is counted.
timespec gStartTime{};
CrashFilter::StackWalk gStackWalk = &CrashSignals::CaptureCallStack;
CrashText gHeader;
CrashText gDump;
CrashText gLine;
// One entry more than is printed: the walk may begin with the faulting address itself, which
// AppendFrames skips, and 100 callers still fit.
uintptr_t gFrames[CrashFilter::kMaxFrames + 1];

int FindProgramBase(dl_phdr_info* info, size_t, void* base)
{
    // The first module listed is the program itself.
    *static_cast<uintptr_t*>(base) = static_cast<uintptr_t>(info->dlpi_addr);
    // A nonzero result stops dl_iterate_phdr after this first entry.
    return 1;
}

// The civil date of a count of days since 1970-01-01.
void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day is the last of its
    // year, and the month lengths follow one formula.
    days += 719468;
    // An era is 400 years or 146097 days; the subtraction makes the division round down for
    // negative counts too.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March = 0. Day 0 gives era 4, year 369 of the era and day of year 306, so
    // the index is 1532 / 153 = 10: January, day 306 - 306 + 1 = 1, and the year 1600 + 369 + 1 =
    // 1970.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Zero-padded decimal of exactly `digits` digits (at most 7).
void AppendPadded(CrashText& text, int64_t value, int digits)
{
    // The zero fill ends the text after the last digit. Higher digits that do not fit are dropped:
    // 12345 in 4 digits gives "2345".
    char buffer[8] = {};
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text.Append(buffer);
}

// The log's line start for the default category:
// "yyyymmddhhmmssmmm(run time)||" in UTC.
void AppendLinePrefix(CrashText& text)
{
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const int64_t seconds = wall.tv_sec;
    int64_t days = seconds / 86400;
    int64_t secondOfDay = seconds % 86400;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 second
    // becomes day -1, second 86399.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    int year = 1970, month = 1, day = 1;
    CivilFromDays(days, year, month, day);
    AppendPadded(text, year, 4);
    AppendPadded(text, month, 2);
    AppendPadded(text, day, 2);
    AppendPadded(text, secondOfDay / 3600, 2);
    AppendPadded(text, secondOfDay / 60 % 60, 2);
    AppendPadded(text, secondOfDay % 60, 2);
    AppendPadded(text, wall.tv_nsec / 1000000, 3);

    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still sums correctly: from 5.9 s to 7.1 s is 2000 -
    // 800 = 1200 ms, printed as "(1.200)||".
    const int64_t elapsed = (now.tv_sec - gStartTime.tv_sec) * 1000 + (now.tv_nsec - gStartTime.tv_nsec) / 1000000;
    text.Append("(").AppendThousandths(elapsed, 3).Append(")||");
}

// The text as UTF-16LE code units (it is ASCII), in pieces.
void WriteUtf16(int fd, const char* text, size_t length)
{
    static char units[4096];
    while (length > 0) {
        // At most 2048 characters a round, since each takes two bytes of the buffer.
        const size_t piece = length < sizeof(units) / 2 ? length : sizeof(units) / 2;
        for (size_t i = 0; i < piece; ++i) {
            // Low byte first, and the high byte is zero for ASCII.
            units[2 * i] = text[i];
            units[2 * i + 1] = 0;
        }
        WriteFully(fd, units, piece * 2);
        text += piece;
        length -= piece;
    }
}
} // namespace

// May be called again: an earlier descriptor is closed first. The handlers go in last, so Filter
// finds the descriptor, times and base ready. The result is that of the signal installation alone;
// a log that cannot be opened does not change it.
bool CrashFilter::Install(const char* logFileName)
{
    if (gLogFd >= 0)
        close(gLogFd);
    gLogFd = -1;
    // Without O_CREAT a missing file is not made. O_APPEND puts each write at the file's current
    // end, behind whatever the log itself has written.
    if (logFileName != nullptr && logFileName[0] != 0)
        gLogFd = open(logFileName, O_WRONLY | O_APPEND | O_CLOEXEC);
    clock_gettime(CLOCK_MONOTONIC, &gStartTime);
    gProgramBase = 0;
    dl_iterate_phdr(&FindProgramBase, &gProgramBase);
    gDumpInProgress.store(0);
    gFirstSignal = 0;
    return CrashSignals::Install(&CrashFilter::Filter);
}

void CrashFilter::Uninstall()
{
    // The handlers go before the descriptor is closed, or a crash in between would write to a
    // closed one.
    CrashSignals::Uninstall();
    if (gLogFd >= 0)
        close(gLogFd);
    gLogFd = -1;
}

void CrashFilter::SetStackWalk(StackWalk walk) { gStackWalk = walk != nullptr ? walk : &CrashSignals::CaptureCallStack; }

void CrashFilter::WriteLogLine(const char* text)
{
    if (gLogFd < 0) {
        // No log file: the text as it is on standard error.
        size_t length = 0;
        while (text[length] != 0)
            ++length;
        WriteFully(STDERR_FILENO, text, length);
        WriteFully(STDERR_FILENO, "\n", 1);
        return;
    }
    // The prefix has a buffer of its own because text may point into gHeader or gDump, which must
    // stay intact.
    gLine.Clear();
    AppendLinePrefix(gLine);
    WriteUtf16(gLogFd, gLine.GetText(), gLine.GetLength());
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    WriteUtf16(gLogFd, text, length);
    WriteUtf16(gLogFd, "\r\n", 2);
}

void CrashFilter::AppendHead(CrashText& lines, uintptr_t address)
{
    lines.Append("*** CallStack:\n").Append(kShortRule);
    lines.Append("\n  Fault Occured At $ADDRESS:").AppendHex(address, 8).Append("\n");
    // A program loaded at its linked addresses has base 0; its addresses need no correction, so
    // the line is left out.
    if (gProgramBase != 0)
        lines.Append("  Program Loaded At $ADDRESS:").AppendHex(gProgramBase, 8).Append("\n");
}

void CrashFilter::AppendFrames(CrashText& lines, uintptr_t address, const uintptr_t* frames, int frameCount)
{
    // The walk begins at the fault's own frame, which the head has shown.
    const int first = frameCount > 0 && frames[0] == address ? 1 : 0;
    // For frames {A, B, C} and address A, first is 1 and the entries are 0 for B and 1 for C. Both
    // limits are needed, as frames may hold more than kMaxFrames callers.
    for (int i = 0; first + i < frameCount && i < kMaxFrames; ++i) {
        const uintptr_t returnAddress = frames[first + i];
        // The frames' argument bytes are not known without a frame-pointer
        // chain, so the line that would list them stays empty.
        lines.Append("         with \n\n");
        lines.Append("*** ").AppendDecimal(i, 2).Append(" called from $ADDRESS:").AppendHex(returnAddress, 8).Append("\n");
        // A zero return address ends the chain, after its own line has been written.
        if (returnAddress == 0)
            break;
    }
}

void CrashFilter::AppendTail(CrashText& lines) { lines.Append(kLongRule).Append("\n\n"); }

// The same three parts that Filter appends one by one, because Filter has to walk the stack
// between the head and the frames.
void CrashFilter::DumpCallStack(CrashText& lines, uintptr_t address, const uintptr_t* frames, int frameCount)
{
    AppendHead(lines, address);
    AppendFrames(lines, address, frames, frameCount);
    AppendTail(lines);
}

void CrashFilter::Filter(const CrashReport& report)
{
    // The exchange tests and sets the flag in one step, so only the entry that finds 0 writes a
    // full report.
    if (gDumpInProgress.exchange(1) != 0) {
        // A fault while the first one was being written.
        if (gDump.GetLength() > 0)
            WriteLogLine(gDump.GetText());
        WriteLogLine("*** Recursive Stack Dump skipped ***");
    } else {
        gFirstSignal = report.signalNumber;
        gHeader.Clear();
        gHeader.Append("UNCAUGHT EXCEPTION, exception code=")
            .AppendHex(static_cast<uint32_t>(report.signalNumber), 8)
            .Append(", address=")
            .AppendHex(report.address, 8);
        // Written before the stack walk, so the error line is in the log even if the walk faults.
        WriteLogLine(gHeader.GetText());
        gDump.Clear();
        if (report.hasContext) {
            // The head is in gDump before the walk starts; a fault during the walk then still has
            // it to flush.
            AppendHead(gDump, report.address);
            const int count = gStackWalk(gFrames, kMaxFrames + 1, report.address);
            AppendFrames(gDump, report.address, gFrames, count);
            AppendTail(gDump);
            WriteLogLine(gDump.GetText());
        }
        // Matters when a debugger is attached and the function returns: the next fault gets a full
        // report again.
        gDumpInProgress.store(0);
    }
    if (CrashSignals::IsDebuggerAttached())
        return;
    // Signal 11 gives exit code 139. In a nested fault the first signal counts, not the one in
    // report.
    CrashSignals::EndProcess(GetExitCode(gFirstSignal != 0 ? gFirstSignal : report.signalNumber));
}

} // namespace Ro3
