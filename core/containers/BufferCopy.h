#pragma once
// Copy routines beneath the stream primitives and the image loader: each copies
// `count` elements of 1, 2, 4 or 8 bytes between memory and a stored buffer, whose
// multi-byte values are little-endian, and returns the number of bytes copied
// (0 for a count of 0 or less). They do not check sizes: the caller has.
#include <cstdint>

namespace Ro3 {

int32_t CopyFromBuffer1(const void* source, int32_t count, void* destination);
int32_t CopyFromBuffer2(const void* source, int32_t count, void* destination);
int32_t CopyFromBuffer4(const void* source, int32_t count, void* destination);
int32_t CopyFromBuffer8(const void* source, int32_t count, void* destination);
int32_t CopyToBuffer4(const void* source, int32_t count, void* destination);
int32_t CopyToBuffer8(const void* source, int32_t count, void* destination);

} // namespace Ro3
