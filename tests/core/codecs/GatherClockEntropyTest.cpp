/*
 * Checks the bounds and the minimum running time of the clock-based byte source, not the values it
 * produces.
 */
#include "core/codecs/GatherClockEntropy.h"

#include <gtest/gtest.h>

#include <chrono>

namespace GatherClockEntropyTestLocal {

TEST(GatherClockEntropy, EmptyArrayIsLeftAlone)
{
    Ro3::Array<uint8_t> bytes(0, 1);
    Ro3::GatherClockEntropy(bytes);
    EXPECT_EQ(bytes.GetQuantity(), 0);
    Ro3::GatherClockEntropy(nullptr, 5);
}

TEST(GatherClockEntropy, SleepsPerByteAndWritesOnlyTheGivenBytes)
{
    uint8_t bytes[4] = {0, 0, 0, 0xEE};
    const auto start = std::chrono::steady_clock::now();
    Ro3::GatherClockEntropy(bytes, 3);
    // Three bytes at 13 ms each make 39 ms, measured on a clock that never runs backwards.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(39));
    EXPECT_EQ(bytes[3], 0xEE);
}

} // namespace GatherClockEntropyTestLocal
