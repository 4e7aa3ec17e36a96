/*
 * Fills a buffer in two passes, first from the time of day and then from the timing of short
 * sleeps. The calling thread is blocked throughout: 16 bytes take at least 208 ms.
 */
#include "core/codecs/GatherClockEntropy.h"

#include <chrono>
#include <thread>

namespace Ro3 {

namespace {

uint64_t HighResolutionCount()
{
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

uint32_t MillisecondsSinceUtcMidnight()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const int64_t milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    constexpr int64_t kDay = 24 * 60 * 60 * 1000;
    // For a clock set before 1970 the first remainder is negative; adding a day brings it back
    // into 0 to 86399999.
    return static_cast<uint32_t>(((milliseconds % kDay) + kDay) % kDay);
}

} // namespace

void GatherClockEntropy(uint8_t* bytes, int32_t count)
{
    const uint32_t timeOfDay = MillisecondsSinceUtcMidnight();
    if (bytes == nullptr || count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(timeOfDay >> (i % 4));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t before = static_cast<uint8_t>(HighResolutionCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(13));
        const uint8_t after = static_cast<uint8_t>(HighResolutionCount());
        // The difference wraps modulo 256: 250 before and 5 after give 11.
        bytes[i] ^= static_cast<uint8_t>(after - before);
    }
}

void GatherClockEntropy(Array<uint8_t>& bytes)
{
    GatherClockEntropy(bytes.GetElements(), bytes.GetQuantity());
}

} // namespace Ro3
