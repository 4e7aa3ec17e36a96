#pragma once
// A small byte stream for records whose byte order the caller chooses (the ad
// statistics are big-endian): every value is appended through WriteByte, so a
// subclass that replaces WriteByte redirects all output.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class BinaryWriter {
public:
    explicit BinaryWriter(bool bigEndian);
    virtual ~BinaryWriter();

    virtual void WriteByte(uint8_t value);
    // Most significant byte first when big-endian, else least significant first.
    virtual void WriteInt32(int32_t value);
    // The IEEE-754 single bit pattern, ordered as WriteInt32.
    virtual void WriteFloat(float value);
    virtual void WriteDouble(double value);
    // The bytes as they are; returns the count (0 for a count below 1 or no bytes).
    virtual int32_t WriteBytes(const uint8_t* bytes, int32_t count);
    // The length through WriteInt32, then the bytes, no terminator.
    virtual void WriteString(const String& value);

    bool IsBigEndian() const { return mBigEndian != 0; }
    const Array<uint8_t>& GetBytes() const { return mBytes; }
    Array<uint8_t>& GetBytes() { return mBytes; }

private:
    void WriteOrdered(uint64_t value, int byteCount);

    int mBigEndian;
    Array<uint8_t> mBytes;
};

} // namespace Ro3
