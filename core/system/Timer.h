#pragma once
// A high-resolution interval timer with numbered slots: each slot is its own
// stopwatch measuring the time between consecutive calls on it, so one Timer is
// shared by several users through distinct slot numbers.
#include <cstdint>
#include <vector>

namespace Ro3 {

class Timer {
public:
    // Reads a counter that only moves forward; `frequency` counts per second.
    using CounterSource = int64_t (*)();

    // The system's monotonic clock in nanoseconds.
    Timer();
    // A counter of the caller's, so that tests can step time by hand.
    Timer(CounterSource source, int64_t frequency);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Seconds since the previous call on this slot; 0 on the first call. Slot
    // numbers are 0 to 65536; any other number returns 0 and changes nothing.
    // A slot at or beyond the capacity grows the capacity by the slot number.
    double GetElapsed(int32_t slot);

    uint32_t GetCapacity() const;
    int64_t GetFrequency() const { return mFrequency; }
    // The counter the timer reads (the monotonic clock unless one was given).
    CounterSource GetSource() const { return mSource; }

    static int64_t ReadMonotonicNanoseconds();
    // A counter for timing short spans, much cheaper to read than the
    // monotonic clock: the processor's time-stamp counter where it runs at a
    // constant rate (measured once against the clock), else the clock itself.
    static int64_t ReadFastCounter();
    // Counts per second of ReadFastCounter; the first call measures it.
    static int64_t GetFastCounterFrequency();

private:
    int64_t mFrequency;
    // A reading of 0 marks a slot that has never been read.
    std::vector<int64_t> mCounters;
    CounterSource mSource;
};

// Seconds since the first call of the process in whole milliseconds; the first
// call returns 0.
double GetSecondsSinceFirstCall();

} // namespace Ro3
