#pragma once
// The signals of a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) handed to
// one handler that runs on an alternate stack, so that a stack overflow can
// still be reported. The handler runs inside a signal handler: it may use only
// async-signal-safe calls (no allocation, no locks, no stdio).
#include <cstdint>

namespace Ro3 {

// What the handler learns about one fault.
struct CrashReport {
    int signalNumber;
    // The instruction that faulted (for a raised signal, where it was raised);
    // 0 when the processor context gives none.
    uintptr_t address;
    // The frame pointer of the faulting code; 0 when unknown.
    uintptr_t framePointer;
    // True when the processor context was available.
    bool hasContext;
};

using CrashHandler = void (*)(const CrashReport& report);

class CrashSignals {
public:
    static constexpr int kSignalCount = 5;
    static const int kSignals[kSignalCount];

    // Installs the handler for the crash signals and an alternate signal stack
    // for the calling thread; the previous actions are kept for Uninstall. A
    // fault inside the handler enters it again. When the handler returns, the
    // signal takes its default action (the process ends, a debugger sees it).
    static bool Install(CrashHandler handler);
    // Restores the previous actions and the calling thread's previous stack.
    static void Uninstall();
    static bool IsInstalled();

    // Up to capacity return addresses of the current call stack, starting at
    // the frame of `address` when that is found on the stack (the frames of
    // the handler itself are left out), otherwise at the caller of this function.
    static int CaptureCallStack(uintptr_t* frames, int capacity, uintptr_t address);
    // True when a debugger traces the process. Async-signal-safe.
    static bool IsDebuggerAttached();
    // Ends the process at once with the code; nothing else runs. Async-signal-safe.
    [[noreturn]] static void EndProcess(int exitCode);
};

} // namespace Ro3
