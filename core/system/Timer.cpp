#include "core/system/Timer.h"

#include <ctime>

namespace Ro3 {

namespace {
constexpr uint32_t kInitialSlots = 128;
constexpr uint32_t kHighestSlot = 65536;
} // namespace

int64_t Timer::ReadMonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

Timer::Timer() : Timer(&Timer::ReadMonotonicNanoseconds, 1000000000) {}

Timer::Timer(CounterSource source, int64_t frequency)
    : mFrequency(frequency > 0 ? frequency : 1), mCounters(kInitialSlots, 0),
      mSource(source != nullptr ? source : &Timer::ReadMonotonicNanoseconds)
{
}

double Timer::GetElapsed(int32_t slot)
{
    // Negative numbers become huge when taken as unsigned and are refused with the rest.
    const uint32_t index = static_cast<uint32_t>(slot);
    if (index > kHighestSlot)
        return 0.0;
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
