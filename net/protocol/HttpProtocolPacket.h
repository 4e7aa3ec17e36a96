#pragma once
// The packet of the HTTP protocol. A request is written as escaped key=value
// pairs joined by "&"; an answer line is read from ";"-separated columns:
// "commandname", "errorcode", then positional values "0", "1", ... for a
// success, or "errormessage" and "errorurl" before them for a failure.
#include "net/protocol/ProtocolPacket.h"

namespace Ro3 {

class HttpProtocolPacket : public ProtocolPacket {
public:
    // Columns one answer line may hold; a longer line is refused before it is
    // split (each separator is one byte from the server, a column far more here).
    static constexpr int32_t kMaxColumns = 65536;

    int32_t GetNamedCount() const override { return 2; }
    void Encode(std::vector<uint8_t>& out) const override;
    bool Decode(const std::vector<uint8_t>& in) override;

    // Appends the key=value&... text of the packet to out.
    void AppendRequestText(String& out) const;
};

} // namespace Ro3
