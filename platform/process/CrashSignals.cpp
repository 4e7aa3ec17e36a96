#include "platform/process/CrashSignals.h"

#include "platform/process/DescriptorIo.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace Ro3 {

const int CrashSignals::kSignals[kSignalCount] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

namespace {
// Room for the handler, the unwinder and the stack walk even when the fault
// was a stack overflow.
constexpr size_t kAlternateStackSize = 128 * 1024;
// The deepest stack walked, handler frames included.
constexpr int kMaxRawFrames = 160;

std::atomic<CrashHandler> gHandler{nullptr};
struct sigaction gPrevious[CrashSignals::kSignalCount];
stack_t gPreviousStack;
char* gAlternateStack = nullptr;
bool gInstalled = false;

void ReadContext(const void* context, CrashReport& report)
{
    if (context == nullptr)
        return;
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    report.address = static_cast<uintptr_t>(machine->gregs[REG_RIP]);
    report.framePointer = static_cast<uintptr_t>(machine->gregs[REG_RBP]);
    report.hasContext = true;
#elif defined(__i386__)
    report.address = static_cast<uintptr_t>(machine->gregs[REG_EIP]);
    report.framePointer = static_cast<uintptr_t>(machine->gregs[REG_EBP]);
    report.hasContext = true;
#elif defined(__aarch64__)
    report.address = static_cast<uintptr_t>(machine->pc);
    report.framePointer = static_cast<uintptr_t>(machine->regs[29]);
    report.hasContext = true;
#else
    (void)machine;
#endif
}

void OnCrashSignal(int signalNumber, siginfo_t* /*info*/, void* context)
{
    const int savedErrno = errno;
    CrashReport report{signalNumber, 0, 0, false};
    ReadContext(context, report);
    if (CrashHandler handler = gHandler.load())
        handler(report);
    // The handler let the fault go on: the default action ends the process the
    // way the system would have, and a debugger sees the signal.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    errno = savedErrno;
    raise(signalNumber);
}

// Parses the decimal number after "TracerPid:" in the text; 0 when missing.
long TracerPid(const char* text, size_t length)
{
    static const char kKey[] = "TracerPid:";
    const size_t keyLength = sizeof(kKey) - 1;
    for (size_t i = 0; i + keyLength <= length; ++i) {
        if (std::memcmp(text + i, kKey, keyLength) != 0)
            continue;
        size_t at = i + keyLength;
        while (at < length && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        long value = 0;
        while (at < length && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + (text[at++] - '0');
        return value;
    }
    return 0;
}
} // namespace

bool CrashSignals::Install(CrashHandler handler)
{
    if (handler == nullptr)
        return false;
    if (gInstalled)
        Uninstall();
    // The first stack walk loads the unwinder, which allocates: done here, so
    // that the walk inside a handler does not.
    void* warmUp[4];
    backtrace(warmUp, 4);

    gAlternateStack = new char[kAlternateStackSize];
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = kAlternateStackSize;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, &gPreviousStack) != 0) {
        delete[] gAlternateStack;
        gAlternateStack = nullptr;
        return false;
    }
    gHandler.store(handler);

    struct sigaction action {};
    action.sa_sigaction = &OnCrashSignal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: a fault inside the handler enters it again instead of
    // killing the process silently.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &gPrevious[i]);
    gInstalled = true;
    return true;
}

void CrashSignals::Uninstall()
{
    if (!gInstalled)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
    gHandler.store(nullptr);
    stack_t previous = gPreviousStack;
    if (previous.ss_sp == nullptr || previous.ss_size == 0)
        previous.ss_flags = SS_DISABLE;
    sigaltstack(&previous, nullptr);
    delete[] gAlternateStack;
    gAlternateStack = nullptr;
    gInstalled = false;
}

bool CrashSignals::IsInstalled() { return gInstalled; }

int CrashSignals::CaptureCallStack(uintptr_t* frames, int capacity, uintptr_t address)
{
    if (frames == nullptr || capacity <= 0)
        return 0;
    void* raw[kMaxRawFrames];
    const int count = backtrace(raw, kMaxRawFrames);
    int first = count > 1 ? 1 : count;
    if (address != 0) {
        for (int i = 0; i < count; ++i) {
            if (reinterpret_cast<uintptr_t>(raw[i]) == address) {
                first = i;
                break;
            }
        }
    }
    int taken = 0;
    for (int i = first; i < count && taken < capacity; ++i)
        frames[taken++] = reinterpret_cast<uintptr_t>(raw[i]);
    return taken;
}

bool CrashSignals::IsDebuggerAttached()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[8192];
    const size_t length = ReadFully(fd, text, sizeof(text));
    close(fd);
    return TracerPid(text, length) != 0;
}

void CrashSignals::EndProcess(int exitCode) { _exit(exitCode); }

} // namespace Ro3
