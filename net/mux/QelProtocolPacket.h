#pragma once
// The packet of the multiplexed protocol: requests and answers alike are
// escaped name=value pairs joined by "&", every value named.
#include "net/protocol/ProtocolPacket.h"

namespace Ro3 {

class QelProtocolPacket : public ProtocolPacket {
public:
    // Pairs one packet may hold; a longer text is refused before it is split.
    static constexpr int32_t kMaxPairs = 65536;

    int32_t GetNamedCount() const override { return 0; }
    void Encode(std::vector<uint8_t>& out) const override;
    // False, with the packet empty, for text that is not UTF-8, a part that is
    // not one name=value pair, a bad escape or a name beyond ASCII.
    bool Decode(const std::vector<uint8_t>& in) override;
};

} // namespace Ro3
