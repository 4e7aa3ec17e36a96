/*
 * Encodes values into a growing byte array in the byte order chosen at construction. Numbers pass
 * through WriteOrdered, and all output ends in WriteByte, which appends one byte.
 */
#include "core/streams/BinaryWriter.h"

#include <cstring>

namespace Ro3 {

BinaryWriter::BinaryWriter(bool bigEndian) : mBigEndian(bigEndian ? 1 : 0), mBytes(0, 1) {}

BinaryWriter::~BinaryWriter() = default;

void BinaryWriter::WriteByte(uint8_t value)
{
    mBytes.Append(value);
}

void BinaryWriter::WriteOrdered(uint64_t value, int byteCount)
{
    for (int i = 0; i < byteCount; ++i) {
        // The low byte of the shifted value is kept: 258 in 4 bytes becomes 0, 0, 1, 2 in
        // big-endian order and 2, 1, 0, 0 in little-endian.
        const int shift = mBigEndian ? 8 * (byteCount - 1 - i) : 8 * i;
        WriteByte(static_cast<uint8_t>(value >> shift));
    }
}

void BinaryWriter::WriteInt32(int32_t value)
{
    WriteOrdered(static_cast<uint32_t>(value), 4);
}

void BinaryWriter::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteOrdered(bits, 4);
}

void BinaryWriter::WriteDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    WriteOrdered(bits, 8);
}

int32_t BinaryWriter::WriteBytes(const uint8_t* bytes, int32_t count)
{
    if (bytes == nullptr || count < 1)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        WriteByte(bytes[i]);
    return count;
}

void BinaryWriter::WriteString(const String& value)
{
    // The length goes first so a reader knows how many bytes follow; an empty string is just four
    // zero bytes.
    WriteInt32(value.GetLength());
    WriteBytes(reinterpret_cast<const uint8_t*>(value.GetText()), value.GetLength());
}

} // namespace Ro3
