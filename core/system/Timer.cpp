#include "core/system/Timer.h"

#include <ctime>
#include <fstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define RO3_HAS_TIME_STAMP_COUNTER 1
#endif

namespace Ro3 {

namespace {
constexpr uint32_t kInitialSlots = 128;
constexpr uint32_t kHighestSlot = 65536;
} // namespace

namespace {
#ifdef RO3_HAS_TIME_STAMP_COUNTER
// The counter is usable when the kernel reports that it runs at one rate
// whatever the power state.
bool HasConstantTimeStampCounter()
{
    std::ifstream cpuInfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuInfo, line)) {
        if (line.rfind("flags", 0) == 0)
            return line.find(" constant_tsc") != std::string::npos && line.find(" nonstop_tsc") != std::string::npos;
    }
    return false;
}

const bool gTimeStampCounter = HasConstantTimeStampCounter();

int64_t ReadTimeStampCounter() { return static_cast<int64_t>(__rdtsc()); }
#endif
} // namespace

int64_t Timer::ReadFastCounter()
{
#ifdef RO3_HAS_TIME_STAMP_COUNTER
    if (gTimeStampCounter)
        return ReadTimeStampCounter();
#endif
    return ReadMonotonicNanoseconds();
}

int64_t Timer::GetFastCounterFrequency()
{
#ifdef RO3_HAS_TIME_STAMP_COUNTER
    if (gTimeStampCounter) {
        // Two milliseconds of both counters, once.
        static const int64_t frequency = [] {
            const int64_t clockStart = ReadMonotonicNanoseconds();
            const int64_t countStart = ReadTimeStampCounter();
            int64_t clockNow = clockStart;
            int64_t countNow = countStart;
            while (clockNow - clockStart < 2000000) {
                clockNow = ReadMonotonicNanoseconds();
                countNow = ReadTimeStampCounter();
            }
            const double perSecond =
                static_cast<double>(countNow - countStart) * 1e9 / static_cast<double>(clockNow - clockStart);
            return perSecond >= 1.0 ? static_cast<int64_t>(perSecond) : int64_t(1);
        }();
        return frequency;
    }
#endif
    return 1000000000;
}

int64_t Timer::ReadMonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

Timer::Timer() : Timer(&Timer::ReadMonotonicNanoseconds, 1000000000) {}

Timer::Timer(CounterSource source, int64_t frequency)
    : mFrequency(frequency > 0 ? frequency : 1), mCounters(),
      mSource(source != nullptr ? source : &Timer::ReadMonotonicNanoseconds)
{
}

// The first slots are made on the first reading: every scene element has a
// timer of its own, and most are never read.
uint32_t Timer::GetCapacity() const
{
    return mCounters.empty() ? kInitialSlots : static_cast<uint32_t>(mCounters.size());
}

double Timer::GetElapsed(int32_t slot)
{
    // Negative numbers become huge when taken as unsigned and are refused with the rest.
    const uint32_t index = static_cast<uint32_t>(slot);
    if (index > kHighestSlot)
        return 0.0;
    if (mCounters.empty())
        mCounters.resize(kInitialSlots, 0);
    if (index >= mCounters.size())
        mCounters.resize(mCounters.size() + index, 0);
    const int64_t now = mSource();
    int64_t& stored = mCounters[index];
    const double elapsed = stored != 0 ? static_cast<double>(now - stored) / static_cast<double>(mFrequency) : 0.0;
    stored = now;
    return elapsed;
}

double GetSecondsSinceFirstCall()
{
    // Whole milliseconds, so results are exact multiples of 0.001 s apart.
    static const int64_t base = Timer::ReadMonotonicNanoseconds() / 1000000;
    const int64_t milliseconds = Timer::ReadMonotonicNanoseconds() / 1000000 - base;
    return static_cast<double>(milliseconds) * 0.001;
}

} // namespace Ro3
