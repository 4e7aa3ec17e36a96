#pragma once
// Seed bytes from the clocks, for seeding generators and making installation ids.
#include "core/containers/Array.h"

#include <cstdint>

namespace Ro3 {

// Byte i starts as the low byte of (milliseconds since UTC midnight) >> (i mod 4);
// then each byte in turn is XORed with the difference of the low bytes of two
// readings of the high-resolution counter taken around a 13 ms sleep. Takes
// 13 ms per byte; an empty buffer only reads the clock.
void GatherClockEntropy(uint8_t* bytes, int32_t count);
void GatherClockEntropy(Array<uint8_t>& bytes);

} // namespace Ro3
