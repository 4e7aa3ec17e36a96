#pragma once
// A growable byte buffer written and read bit by bit through one shared bit
// position. Bit k of any byte array handled here is bit k % 8, counted from the
// least significant bit, of byte k / 8.
#include <cstdint>

namespace Ro3 {

// Copies bitCount bits: destination bit d + k takes source bit s + k; no other
// destination bit changes, and no byte outside the bits named is read or written.
bool CopyBits(const void* source, uint32_t sourceBit, void* destination, uint32_t destinationBit, uint32_t bitCount);

class BitBuffer {
public:
    // capacity in bytes; a growth step of 0 means the buffer never grows.
    BitBuffer(uint32_t capacity, uint32_t growthStep);
    ~BitBuffer();
    BitBuffer(const BitBuffer&) = delete;
    BitBuffer& operator=(const BitBuffer&) = delete;

    // True when bitCount more bits fit after the position, growing by whole
    // growth steps when allowed. A failed growth leaves the buffer as it was.
    bool Grow(uint32_t bitCount, bool growthAllowed);
    // Both advance the position by bitCount on success and leave it on failure.
    bool WriteBits(const void* source, uint32_t sourceBit, uint32_t bitCount);
    // Bounded by the capacity, not by what was written.
    bool ReadBits(void* destination, uint32_t destinationBit, uint32_t bitCount);

    uint32_t GetPosition() const { return mPosition; }
    void SetPosition(uint32_t bitPosition) { mPosition = bitPosition; }
    uint32_t GetCapacity() const { return mCapacity; }
    uint32_t GetGrowthStep() const { return mGrowthStep; }
    const uint8_t* GetBuffer() const { return mBuffer; }

private:
    uint8_t* mBuffer;
    uint32_t mCapacity;
    uint32_t mGrowthStep;
    uint32_t mPosition;
};

} // namespace Ro3
