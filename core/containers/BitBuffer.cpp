#include "core/containers/BitBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Ro3 {

namespace {
// Up to 8 bits starting at any bit; reads only the bytes that hold them.
uint32_t ReadChunk(const uint8_t* bytes, uint64_t bit, uint32_t count)
{
    const uint64_t index = bit >> 3;
    const uint32_t offset = static_cast<uint32_t>(bit & 7);
    uint32_t value = static_cast<uint32_t>(bytes[index]) >> offset;
    if (offset + count > 8)
        value |= static_cast<uint32_t>(bytes[index + 1]) << (8 - offset);
    return value & ((1u << count) - 1);
}

// Up to 8 bits starting at any bit; leaves every other bit of the touched bytes.
void WriteChunk(uint8_t* bytes, uint64_t bit, uint32_t count, uint32_t value)
{
    const uint64_t index = bit >> 3;
    const uint32_t offset = static_cast<uint32_t>(bit & 7);
    const uint32_t mask = ((1u << count) - 1) << offset;
    const uint32_t shifted = (value << offset) & mask;
    bytes[index] = static_cast<uint8_t>((bytes[index] & ~mask) | shifted);
    if (offset + count > 8)
        bytes[index + 1] = static_cast<uint8_t>((bytes[index + 1] & ~(mask >> 8)) | (shifted >> 8));
}
} // namespace

bool CopyBits(const void* source, uint32_t sourceBit, void* destination, uint32_t destinationBit, uint32_t bitCount)
{
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = static_cast<uint8_t*>(destination);
    if (bitCount == 0)
        return true;
    if ((sourceBit & 7) == 0 && (destinationBit & 7) == 0) {
        // Both byte-aligned: whole bytes as one block, then the last partial byte masked.
        const uint32_t wholeBytes = bitCount >> 3;
        std::memmove(to + (destinationBit >> 3), from + (sourceBit >> 3), wholeBytes);
        const uint32_t rest = bitCount & 7;
        if (rest != 0) {
            const uint8_t mask = static_cast<uint8_t>((1u << rest) - 1);
            uint8_t& last = to[(destinationBit >> 3) + wholeBytes];
            last = static_cast<uint8_t>((last & ~mask) | (from[(sourceBit >> 3) + wholeBytes] & mask));
        }
        return true;
    }
    // Unaligned: first bring the destination to a byte boundary, then a byte at a time.
    uint64_t s = sourceBit;
    uint64_t d = destinationBit;
    uint32_t remaining = bitCount;
    const uint32_t lead = std::min<uint32_t>((8 - (destinationBit & 7)) & 7, remaining);
    if (lead != 0) {
        WriteChunk(to, d, lead, ReadChunk(from, s, lead));
        s += lead;
        d += lead;
        remaining -= lead;
    }
    while (remaining != 0) {
        const uint32_t count = std::min<uint32_t>(8, remaining);
        WriteChunk(to, d, count, ReadChunk(from, s, count));
        s += count;
        d += count;
        remaining -= count;
    }
    return true;
}

BitBuffer::BitBuffer(uint32_t capacity, uint32_t growthStep)
    : mBuffer(nullptr), mCapacity(0), mGrowthStep(growthStep), mPosition(0)
{
    // One byte at least, so that an empty buffer that may grow is not a null buffer.
    mBuffer = static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(capacity, 1), 1));
    if (mBuffer != nullptr)
        mCapacity = capacity;
}

BitBuffer::~BitBuffer() { std::free(mBuffer); }

bool BitBuffer::Grow(uint32_t bitCount, bool growthAllowed)
{
    const uint64_t needed = static_cast<uint64_t>(mPosition) + bitCount;
    const uint64_t available = static_cast<uint64_t>(mCapacity) * 8;
    if (available >= needed)
        return true;
    if (!growthAllowed || mGrowthStep == 0 || mBuffer == nullptr)
        return false;
    const uint64_t missingBytes = (needed - available + 7) / 8;
    const uint64_t steps = (missingBytes + mGrowthStep - 1) / mGrowthStep;
    const uint64_t newCapacity = mCapacity + steps * mGrowthStep;
    if (newCapacity > UINT32_MAX)
        return false;
    void* grown = std::realloc(mBuffer, static_cast<size_t>(newCapacity));
    if (grown == nullptr)
        return false;
    mBuffer = static_cast<uint8_t*>(grown);
    std::memset(mBuffer + mCapacity, 0, static_cast<size_t>(newCapacity - mCapacity));
    mCapacity = static_cast<uint32_t>(newCapacity);
    return true;
}

bool BitBuffer::WriteBits(const void* source, uint32_t sourceBit, uint32_t bitCount)
{
    if (mBuffer == nullptr || source == nullptr)
        return false;
    // The position is 32-bit; a write that would carry it past that is refused before any growth.
    if (static_cast<uint64_t>(mPosition) + bitCount > UINT32_MAX || !Grow(bitCount, true))
        return false;
    CopyBits(source, sourceBit, mBuffer, mPosition, bitCount);
    mPosition += bitCount;
    return true;
}

bool BitBuffer::ReadBits(void* destination, uint32_t destinationBit, uint32_t bitCount)
{
    if (mBuffer == nullptr || destination == nullptr)
        return false;
    if (static_cast<uint64_t>(mCapacity) * 8 < static_cast<uint64_t>(mPosition) + bitCount)
        return false;
    CopyBits(mBuffer, mPosition, destination, destinationBit, bitCount);
    mPosition += bitCount;
    return true;
}

} // namespace Ro3
