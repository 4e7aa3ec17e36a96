/*
 * Copies the input, then decodes numbers, byte runs and strings from the copy one byte at a time.
 * ReadOrdered assembles the multi-byte values from ReadByte, which alone moves the position and
 * sets the at-end mark. Nothing here clears the mark again.
 */
#include "core/streams/BinaryReader.h"

#include <cstring>
#include <string>

namespace Ro3 {

BinaryReader::BinaryReader(const Array<uint8_t>& bytes, bool bigEndian)
    : mBigEndian(bigEndian ? 1 : 0), mData(0, 1), mPosition(0), mAtEnd(0)
{
    const int32_t count = bytes.GetQuantity();
    if (count > 0) {
        mData.SetQuantity(count);
        std::memcpy(mData.GetElements(), bytes.GetElements(), static_cast<size_t>(count));
    }
}

BinaryReader::BinaryReader(const uint8_t* bytes, int32_t count, bool bigEndian)
    : mBigEndian(bigEndian ? 1 : 0), mData(0, 1), mPosition(0), mAtEnd(0)
{
    if (bytes != nullptr && count > 0) {
        mData.SetQuantity(count);
        std::memcpy(mData.GetElements(), bytes, static_cast<size_t>(count));
    }
}

BinaryReader::~BinaryReader() = default;

uint8_t BinaryReader::ReadByte()
{
    if (mAtEnd)
        return 0;
    // Taking the last byte does not set the mark; the next read does. With 4 bytes of data,
    // ReadInt32 leaves IsAtEnd false and a fifth ReadByte turns it true.
    if (mPosition >= mData.GetQuantity()) {
        mAtEnd = 1;
        return 0;
    }
    return mData[mPosition++];
}

bool BinaryReader::IsAtEnd()
{
    return mAtEnd != 0;
}

uint64_t BinaryReader::ReadOrdered(int byteCount)
{
    uint64_t value = 0;
    for (int i = 0; i < byteCount; ++i) {
        const uint64_t byte = ReadByte();
        // For the bytes 0, 0, 1, 2 the big-endian shifts are 24, 16, 8, 0 and give 258; the
        // little-endian shifts 0, 8, 16, 24 give 33619968.
        const int shift = mBigEndian ? 8 * (byteCount - 1 - i) : 8 * i;
        value |= byte << shift;
    }
    return value;
}

int32_t BinaryReader::ReadInt32()
{
    return static_cast<int32_t>(static_cast<uint32_t>(ReadOrdered(4)));
}

float BinaryReader::ReadFloat()
{
    const uint32_t bits = static_cast<uint32_t>(ReadOrdered(4));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

double BinaryReader::ReadDouble()
{
    const uint64_t bits = ReadOrdered(8);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

int32_t BinaryReader::ReadBytes(uint8_t* bytes, int32_t count)
{
    if (bytes == nullptr || count < 1)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        bytes[i] = ReadByte();
    return count;
}

void BinaryReader::ReadString(String& value)
{
    int32_t length = ReadInt32();
    if (length < 0)
        length = 0;
    std::string bytes;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t byte = ReadByte();
        // The mark is tested after the read so that the zero returned past the end is not taken
        // for a character of the string.
        if (IsAtEnd())
            break;
        bytes.push_back(static_cast<char>(byte));
    }
    value = String(static_cast<int32_t>(bytes.size()), bytes.data());
}

} // namespace Ro3
