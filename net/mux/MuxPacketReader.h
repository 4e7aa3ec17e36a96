#pragma once
// Cuts the byte stream the multiplexer sends down a TCP link into packets. The
// first byte of a packet is its kind, which fixes its size: 0 data (3 bytes and
// the little-endian 16-bit length in bytes 1-2), 1 ack and 3 confirm reconnect
// (5 bytes), 2 confirm open (9 bytes), 4 confirm close, 5 ping, 6 confirm
// upstream and 7 try again (1 byte). Any other kind has no known size, so the
// stream cannot be followed past it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ro3 {

struct MuxPacket {
    uint8_t kind = 0;
    // The bytes after the kind: a data packet's payload without its length,
    // the fields of the others.
    std::vector<uint8_t> body;
};

class MuxPacketReader {
public:
    enum Result { NeedMore, Complete, UnknownKind };

    static constexpr uint8_t kData = 0;
    static constexpr uint8_t kAck = 1;
    static constexpr uint8_t kConfirmOpen = 2;
    static constexpr uint8_t kConfirmReconnect = 3;
    static constexpr uint8_t kConfirmClose = 4;
    static constexpr uint8_t kPing = 5;
    static constexpr uint8_t kConfirmUpstream = 6;
    static constexpr uint8_t kTryAgain = 7;

    // The whole size of the packet the bytes start with; 0 when more bytes
    // are needed to know it, -1 for an unknown kind.
    static int32_t PacketSize(const uint8_t* bytes, size_t count);

    void Append(const uint8_t* bytes, size_t count);
    // Takes the next complete packet out of the buffer; an unknown kind is
    // left in it, with only out's kind set.
    Result Next(MuxPacket& out);
    size_t GetBuffered() const { return mBuffer.size() - mStart; }
    void Clear();

private:
    std::vector<uint8_t> mBuffer;
    // Where the unread bytes begin: taken packets are dropped from the front
    // only now and then, so a burst of small packets is not copied over and over.
    size_t mStart = 0;
};

} // namespace Ro3
