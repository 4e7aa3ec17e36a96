/*
 * Decodes big-endian integers, floats and strings from a borrowed byte range, moving one position
 * forward; once mFailed is set it stays set, and further reads give zeros or empty strings.
 */
#include "ads/AdRecordReader.h"

#include "core/codecs/Crc32.h"

#include <cstring>

namespace Ro3 {

AdRecordReader::AdRecordReader(const Array<uint8_t>& bytes)
    : mBytes(bytes.GetElements()), mCount(bytes.GetQuantity()), mPosition(0), mFailed(false)
{
}

uint32_t AdRecordReader::ReadUInt32()
{
    if (mFailed || GetRemaining() < 4) {
        mFailed = true;
        return 0;
    }
    const uint8_t* at = mBytes + mPosition;
    mPosition += 4;
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | static_cast<uint32_t>(at[3]);
}

int32_t AdRecordReader::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }

float AdRecordReader::ReadFloat()
{
    const uint32_t bits = ReadUInt32();
    float value;
    // Copies the bits, since reading them through a float pointer would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

String AdRecordReader::ReadString()
{
    const int32_t length = ReadInt32();
    if (mFailed || length < 0 || length > GetRemaining()) {
        mFailed = true;
        return String();
    }
    String value(length, reinterpret_cast<const char*>(mBytes + mPosition));
    mPosition += length;
    return value;
}

bool AdRecordReader::CanHold(int32_t count, int32_t recordSize, int32_t reserve)
{
    // The product is formed in 64 bits so that a large count cannot wrap: 2^30 records of 8 bytes
    // would be 0 in 32 bits and seem to fit.
    if (mFailed || count < 0 ||
        static_cast<int64_t>(count) * recordSize + reserve > static_cast<int64_t>(GetRemaining()))
        mFailed = true;
    return !mFailed;
}

uint32_t AdRecordReader::ComputeLeadingCrc() const
{
    if (mCount < 4)
        return 0;
    return Crc32::Instance.Compute(mBytes, static_cast<size_t>(mCount - 4));
}

} // namespace Ro3
