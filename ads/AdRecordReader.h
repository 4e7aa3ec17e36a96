#pragma once
// Reads the big-endian ad statistics records (collection, ad log, AdID) from
// bytes that come from the profile file or the network: every read checks
// what remains first, and a read past the end or a count that cannot fit marks
// the reader failed, so the caller treats the record like a bad checksum
// instead of reading the zeros a plain reader yields there.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class AdRecordReader {
public:
    explicit AdRecordReader(const Array<uint8_t>& bytes);

    int32_t ReadInt32();
    uint32_t ReadUInt32();
    float ReadFloat();
    // A byte count, then the bytes; a negative count or one beyond the data fails.
    String ReadString();
    // True when count records of recordSize bytes each, plus reserve bytes after
    // them, fit into what remains; otherwise the reader is failed.
    bool CanHold(int32_t count, int32_t recordSize, int32_t reserve);

    bool HasFailed() const { return mFailed; }
    int32_t GetRemaining() const { return mCount - mPosition; }
    // The CRC-32 of every byte but the last four (0 when there are fewer).
    uint32_t ComputeLeadingCrc() const;

private:
    const uint8_t* mBytes;
    int32_t mCount;
    int32_t mPosition;
    bool mFailed;
};

} // namespace Ro3
