/*
 * Buffers a stream that arrives in arbitrary pieces and gives back one whole packet per call.
 * Append adds bytes at the end, Next measures the front with PacketSize and moves the read offset
 * past what it took.
 */
#include "net/mux/MuxPacketReader.h"

namespace Ro3 {

int32_t MuxPacketReader::PacketSize(const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || count == 0)
        return 0;
    switch (bytes[0]) {
    case kData:
        if (count < 3)
            return 0;
        // Bytes 0, 4, 1 announce a payload of 4 + 256 = 260, so 263 bytes in all.
        return 3 + (int32_t(bytes[1]) | (int32_t(bytes[2]) << 8));
    case kAck:
    case kConfirmReconnect:
        return 5;
    case kConfirmOpen:
        return 9;
    case kConfirmClose:
    case kPing:
    case kConfirmUpstream:
    case kTryAgain:
        return 1;
    default:
        return -1;
    }
}

void MuxPacketReader::Append(const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || count == 0)
        return;
    // Compacting waits until at least half the buffer is read, so no more bytes are moved than
    // were dropped.
    if (mStart > 0 && mStart >= mBuffer.size() / 2) {
        mBuffer.erase(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(mStart));
        mStart = 0;
    }
    mBuffer.insert(mBuffer.end(), bytes, bytes + count);
}

MuxPacketReader::Result MuxPacketReader::Next(MuxPacket& out)
{
    const uint8_t* at = mBuffer.data() + mStart;
    const size_t available = GetBuffered();
    const int32_t size = PacketSize(at, available);
    if (size < 0) {
        // A negative size implies at least one byte, so reading the kind is valid.
        out.kind = at[0];
        out.body.clear();
        return UnknownKind;
    }
    if (size == 0 || available < static_cast<size_t>(size))
        return NeedMore;
    out.kind = at[0];
    const size_t skip = out.kind == kData ? 3 : 1;
    out.body.assign(at + skip, at + size);
    mStart += static_cast<size_t>(size);
    if (mStart == mBuffer.size()) {
        mBuffer.clear();
        mStart = 0;
    }
    return Complete;
}

void MuxPacketReader::Clear()
{
    mBuffer.clear();
    mStart = 0;
}

} // namespace Ro3
