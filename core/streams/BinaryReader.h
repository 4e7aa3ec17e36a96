#pragma once
// Reads what BinaryWriter wrote, in the byte order chosen at construction, from a
// copy of the input. It never fails: a read past the data yields zero bytes and
// sets the at-end mark, which the caller checks with IsAtEnd after a record. Every
// value comes through ReadByte, so a subclass that replaces it changes the source.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class BinaryReader {
public:
    BinaryReader(const Array<uint8_t>& bytes, bool bigEndian);
    BinaryReader(const uint8_t* bytes, int32_t count, bool bigEndian);
    virtual ~BinaryReader();

    // 0 once the at-end mark is set; reaching the end of the data sets it.
    virtual uint8_t ReadByte();
    virtual bool IsAtEnd();
    virtual int32_t ReadInt32();
    virtual float ReadFloat();
    virtual double ReadDouble();
    // count calls of ReadByte into the buffer; returns the count (0 below 1).
    virtual int32_t ReadBytes(uint8_t* bytes, int32_t count);
    // A length through ReadInt32 (negative counts as 0), then as many bytes. The
    // string holds only bytes that were actually there: a length beyond the data
    // stops at the end (with the at-end mark set) instead of allocating it.
    virtual void ReadString(String& value);

    int32_t GetPosition() const { return mPosition; }
    bool IsBigEndian() const { return mBigEndian != 0; }

private:
    uint64_t ReadOrdered(int byteCount);

    int mBigEndian;
    Array<uint8_t> mData;
    int32_t mPosition;
    uint8_t mAtEnd;
};

} // namespace Ro3
