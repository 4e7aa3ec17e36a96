#pragma once
// The process's crash filter. On a crash signal it writes the error line
// "UNCAUGHT EXCEPTION, exception code=%08X, address=%08X" (the signal number
// and the faulting instruction) and the call-stack text to the log file, then
// ends the process with exit code 128 + the signal number. It runs inside the
// signal handler: the code that faulted may hold the log's lock, so the lines
// go straight to the log file's descriptor, in the log's encoding (UTF-16LE)
// and line layout. With a debugger attached the signal is left to it.
#include "app/startup/CrashText.h"
#include "platform/process/CrashSignals.h"

#include <cstdint>

namespace Ro3 {

class CrashFilter {
public:
    // Call-stack entries written at most.
    static constexpr int kMaxFrames = 100;

    // Installs the filter for the crash signals. Lines are appended to the
    // named log file, which the log has opened already; without a name, or
    // when the file cannot be opened, they go to standard error.
    static bool Install(const char* logFileName);
    // Restores the signals' previous handling and closes the file.
    static void Uninstall();

    static int GetExitCode(int signalNumber) { return 128 + signalNumber; }

    // The filter: writes the lines and ends the process. A fault while it
    // walks the stack writes what it had collected and
    // "*** Recursive Stack Dump skipped ***" instead, and ends the process
    // with the first fault's exit code.
    static void Filter(const CrashReport& report);

    // Appends the whole call-stack text for a fault at address, whose call
    // stack (from the fault's frame on) is frames.
    static void DumpCallStack(CrashText& lines, uintptr_t address, const uintptr_t* frames, int frameCount);

    // The stack walk the filter uses (CrashSignals::CaptureCallStack unless replaced).
    using StackWalk = int (*)(uintptr_t* frames, int capacity, uintptr_t address);
    static void SetStackWalk(StackWalk walk);

private:
    static void AppendHead(CrashText& lines, uintptr_t address);
    static void AppendFrames(CrashText& lines, uintptr_t address, const uintptr_t* frames, int frameCount);
    static void AppendTail(CrashText& lines);
    static void WriteLogLine(const char* text);
};

} // namespace Ro3
