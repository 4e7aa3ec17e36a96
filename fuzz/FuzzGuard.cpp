#include "FuzzGuard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <new>
#include <thread>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define RO3_FUZZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RO3_FUZZ_ADDRESS_SANITIZER 1
#endif
#endif

// Present only when a sanitizer runtime is linked in.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace Ro3Fuzz {

namespace {

using Clock = std::chrono::steady_clock;

// The input being run, readable from signal handlers: index -1 means none.
std::atomic<const uint8_t*> gData{nullptr};
std::atomic<size_t> gSize{0};
std::atomic<long> gIndex{-1};

// Only the first failure reports; any later one waits for the process to end.
std::atomic_flag gFailing = ATOMIC_FLAG_INIT;

// "<folder>/fuzz-<target>-", made before the first input so that handlers
// only copy it.
char gArtifactPrefix[4096];

// The ceiling for the resident set and for any one allocation. Constant-
// initialised, because allocations are checked before main runs.
std::atomic<size_t> gMaxMemoryBytes{size_t(2048) << 20};
// The highest resident set the watchdog has seen.
std::atomic<size_t> gPeakResidentBytes{0};

// The watchdog and the driver share the start time of the input being run.
// The watchdog holds the lock while it saves an input, so the driver cannot
// free the bytes under it: End takes the lock first.
std::mutex gMutex;
std::condition_variable gWake;
bool gStopping = false;
bool gRunning = false;
Clock::time_point gInputStart;
Clock::duration gInputLimit;
std::thread gWatchdog;
// The processor-time clock of the thread that runs the inputs.
clockid_t gDriverClock = CLOCK_THREAD_CPUTIME_ID;

// Text built without allocating or formatting, so that signal handlers and
// the allocation check can use it.
class Line {
public:
    Line& Add(const char* text)
    {
        while (*text && mLength + 1 < sizeof(mText))
            mText[mLength++] = *text++;
        mText[mLength] = '\0';
        return *this;
    }
    Line& AddNumber(unsigned long long value)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        char text[24];
        for (int i = 0; i < count; ++i)
            text[i] = digits[count - 1 - i];
        text[count] = '\0';
        return Add(text);
    }
    const char* Get() const { return mText; }
    void WriteToStandardError() const
    {
        size_t done = 0;
        while (done < mLength) {
            const ssize_t written = write(STDERR_FILENO, mText + done, mLength - done);
            if (written <= 0)
                return;
            done += static_cast<size_t>(written);
        }
    }

private:
    char mText[4096 + 512] = {};
    size_t mLength = 0;
};

bool WriteWholeFile(const char* path, const uint8_t* data, size_t size)
{
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(file, data + done, size - done);
        if (written <= 0) {
            close(file);
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return close(file) == 0;
}

// Reports a failure of the input being run and saves it as an artifact of the
// given kind. Returns to the caller, who ends the process; a second failure
// (another thread, a signal during the report) never returns.
void Report(const char* kind, const Line& reason)
{
    if (gFailing.test_and_set()) {
        for (;;)
            pause();
    }
    Line line;
    line.Add("fuzz: ");
    const long index = gIndex.load();
    if (index < 0) {
        line.Add(reason.Get()).Add(", outside any input\n");
        line.WriteToStandardError();
        return;
    }
    line.Add("input ").AddNumber(static_cast<unsigned long long>(index)).Add(" ").Add(reason.Get());
    Line path;
    path.Add(gArtifactPrefix).Add(kind).Add("-").AddNumber(static_cast<unsigned long long>(index));
    if (WriteWholeFile(path.Get(), gData.load(), gSize.load()))
        line.Add("; saved to ").Add(path.Get()).Add("\n");
    else
        line.Add("; could not save it to ").Add(path.Get()).Add("\n");
    line.WriteToStandardError();
}

size_t ReadResidentBytes()
{
    // Opened once: a read at offset 0 renders the figures afresh.
    static const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t length = statm < 0 ? -1 : pread(statm, text, sizeof(text) - 1, 0);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    unsigned long long totalPages = 0;
    unsigned long long residentPages = 0;
    if (std::sscanf(text, "%llu %llu", &totalPages, &residentPages) != 2)
        return 0;
    return static_cast<size_t>(residentPages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

[[noreturn]] void FailAllocation(size_t size, const char* why)
{
    Line reason;
    reason.Add("asked for one allocation of ").AddNumber(size).Add(" bytes, ").Add(why);
    Report("oom", reason);
    _exit(FuzzGuard::kMemoryExitCode);
}

void CheckAllocationSize(size_t size)
{
    if (size > gMaxMemoryBytes.load())
        FailAllocation(size, "over the memory ceiling");
}

// The memory ceiling. RLIMIT_AS cannot be used: the address sanitizer reserves
// terabytes of address space for its shadow, so a limit on address space fails
// it at start-up, while untouched reservations cost nothing. The guard watches
// what an input really costs instead:
// - the resident set, sampled by the watchdog every few milliseconds. Reading it
//   costs microseconds, as much as one whole input of the quickest targets, so
//   it is not read after every input; sampling also catches an input that keeps
//   growing and never returns, and leaks that pile up over many inputs;
// - any one allocation larger than the whole ceiling, checked when it is made, so
//   that a length read from the input and allocated before it is checked fails
//   the run even where the allocation is never touched. Without a sanitizer
//   operator new does the check (allocations failing outright fail the run the
//   same way); with one, its allocation hook does, and its own report covers
//   allocations it refuses.
//
// The time limit is on the processor time the driver's thread spends in an
// input, so that a machine busy with other work does not fail inputs that are
// only waiting for a processor. Reading a thread's processor clock is a system
// call, so the driver does not read it per input: the watchdog reads it at every
// sample and takes the reading at its first sample of an input as the input's
// start, which undercounts by at most one period of the input's time. An input
// that waits without using the processor is still caught, by a limit on the
// clock on the wall kWallClockFactor times as long.
Clock::duration DriverProcessorTime()
{
    timespec now = {};
    if (clock_gettime(gDriverClock, &now) != 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                       std::chrono::nanoseconds(now.tv_nsec));
}

void WatchdogLoop()
{
    const auto period = std::chrono::milliseconds(10);
    // The input last sampled and the driver's processor time when it was first seen.
    Clock::time_point seenStart{};
    Clock::duration seenProcessorTime{};
    std::unique_lock<std::mutex> lock(gMutex);
    while (!gStopping) {
        gWake.wait_for(lock, period);
        if (gStopping)
            break;
        if (!gRunning)
            continue;
        // The lock is not held while reading: the driver would wait for it at
        // every input, and longer whenever this thread is descheduled.
        const Clock::time_point start = gInputStart;
        lock.unlock();
        const size_t resident = ReadResidentBytes();
        if (resident > gPeakResidentBytes.load())
            gPeakResidentBytes.store(resident);
        const Clock::duration processorTime = DriverProcessorTime();
        if (start != seenStart) {
            seenStart = start;
            seenProcessorTime = processorTime;
        }
        const auto wallLimit = std::chrono::duration_cast<Clock::duration>(gInputLimit * FuzzGuard::kWallClockFactor);
        const bool busyTooLong = processorTime - seenProcessorTime > gInputLimit;
        const bool waitedTooLong = Clock::now() - start > wallLimit;
        const bool large = resident > gMaxMemoryBytes.load();
        lock.lock();
        // Held from here on, so the input stays alive while it is saved; it
        // must still be the one that was measured.
        if (!gRunning || gInputStart != start)
            continue;
        if (busyTooLong || waitedTooLong) {
            const auto milliseconds = [](Clock::duration duration) {
                return static_cast<unsigned long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
            };
            Line reason;
            if (busyTooLong)
                reason.Add("used more processor time than the input time limit of ")
                    .AddNumber(milliseconds(gInputLimit)).Add(" ms");
            else
                reason.Add("ran longer than ").AddNumber(milliseconds(wallLimit))
                    .Add(" ms on the clock on the wall (")
                    .AddNumber(static_cast<unsigned long long>(FuzzGuard::kWallClockFactor))
                    .Add(" times the input time limit)");
            Report("timeout", reason);
            _exit(FuzzGuard::kTimeoutExitCode);
        }
        if (large) {
            Line reason;
            reason.Add("went over the memory ceiling of ").AddNumber(gMaxMemoryBytes.load() >> 20)
                .Add(" MB (resident ").AddNumber(resident >> 20).Add(" MB)");
            Report("oom", reason);
            _exit(FuzzGuard::kMemoryExitCode);
        }
    }
}

void OnCrashSignal(int signalNumber)
{
    Line reason;
    reason.Add("crashed (signal ").AddNumber(static_cast<unsigned long long>(signalNumber)).Add(")");
    Report("crash", reason);
    // The handler was reset on entry, so the signal ends the process as it
    // would have without us, once this handler returns.
    raise(signalNumber);
}

void OnSanitizerDeath()
{
    Line reason;
    reason.Add("made the sanitizer report an error");
    Report("crash", reason);
}

void OnSanitizerMalloc(const volatile void*, size_t size)
{
    CheckAllocationSize(size);
}

void InstallCrashHandlers()
{
    // A handler of its own runs on this stack, so that a stack overflow can
    // still be reported.
    static char alternateStack[1 << 16];
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);

    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        // A sanitizer that handles a signal reports it better than we can, and
        // its death callback saves the input.
        struct sigaction current = {};
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = OnCrashSignal;
        action.sa_flags = SA_RESETHAND | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(OnSanitizerDeath);
    if (__sanitizer_install_malloc_and_free_hooks)
        __sanitizer_install_malloc_and_free_hooks(OnSanitizerMalloc, nullptr);
}

} // namespace

bool FuzzGuard::Start(const std::string& artifactFolder, const std::string& targetName, const Limits& limits)
{
    const std::string prefix = (artifactFolder.empty() ? std::string(".") : artifactFolder) + "/fuzz-" +
                               targetName + "-";
    if (prefix.size() + 32 > sizeof(gArtifactPrefix)) {
        std::fprintf(stderr, "fuzz: the artifact folder name is too long\n");
        return false;
    }
    std::memcpy(gArtifactPrefix, prefix.c_str(), prefix.size() + 1);
    const double longestLimit = 1e6;
    if (!(limits.inputSeconds > 0 && limits.inputSeconds <= longestLimit) || limits.maxMemoryMb == 0 ||
        limits.maxMemoryMb > (SIZE_MAX >> 20)) {
        std::fprintf(stderr, "fuzz: the input time limit and the memory ceiling must be above zero and in range\n");
        return false;
    }
    gMaxMemoryBytes.store(limits.maxMemoryMb << 20);
    gInputLimit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.inputSeconds));
    if (pthread_getcpuclockid(pthread_self(), &gDriverClock) != 0) {
        std::fprintf(stderr, "fuzz: cannot read the processor time of the driver's thread\n");
        return false;
    }
    InstallCrashHandlers();
    gWatchdog = std::thread(WatchdogLoop);
    return true;
}

void FuzzGuard::Stop()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gStopping = true;
    }
    gWake.notify_all();
    if (gWatchdog.joinable())
        gWatchdog.join();
}

void FuzzGuard::Begin(const uint8_t* data, size_t size, long index, Clock::time_point start)
{
    gData.store(data);
    gSize.store(size);
    gIndex.store(index);
    std::lock_guard<std::mutex> lock(gMutex);
    gRunning = true;
    gInputStart = start;
}

void FuzzGuard::End()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gRunning = false;
    }
    gIndex.store(-1);
    gData.store(nullptr);
    gSize.store(0);
}

size_t FuzzGuard::GetPeakResidentMb()
{
    const size_t resident = ReadResidentBytes();
    if (resident > gPeakResidentBytes.load())
        gPeakResidentBytes.store(resident);
    return gPeakResidentBytes.load() >> 20;
}

} // namespace Ro3Fuzz

#if !defined(RO3_FUZZ_ADDRESS_SANITIZER)
// Every other form of operator new (arrays, no-throw) comes here in the
// standard library; the matching deletes free what malloc gave.
void* operator new(std::size_t size)
{
    Ro3Fuzz::CheckAllocationSize(size);
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    Ro3Fuzz::FailAllocation(size, "which failed");
}
#endif
