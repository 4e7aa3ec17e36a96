// What a multiplexer sends down a link: the TCP packet stream cut at any
// points, an HTTP link's answer bodies, the 6-bit text, and the named-value
// answers of the multiplexed protocol. Packets must come out with exactly the
// sizes their headers give, nothing may be read past the input, and 6-bit
// text must decode only to bytes that encode back to the same text.
#include "FuzzNetworkHost.h"
#include "net/mux/MuxBiConnection.h"
#include "net/mux/MuxListener.h"
#include "net/mux/MuxPacketReader.h"
#include "net/mux/QelBatchRequest.h"
#include "net/mux/QelProtocol.h"
#include "net/mux/QelProtocolPacket.h"
#include "net/mux/SixBitText.h"
#include "net/protocol/ProtocolCommand.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace MuxLinkFuzzLocal {

namespace {

const size_t kMaxInputSize = 256u << 10;

class CountingListener : public Ro3::MuxListener {
public:
    void OnBadConnection() override {}
    void OnConnectionClosed() override {}
    void OnServerData(const std::vector<uint8_t>& data) override { bytes += data.size(); }
    void OnOpened() override {}
    size_t bytes = 0;
};

void CheckPackets(const uint8_t* data, size_t size)
{
    Ro3::MuxPacketReader reader;
    const size_t step = size > 0 ? 1 + data[0] % 7 : 1;
    size_t fed = 0;
    size_t taken = 0;
    Ro3::MuxPacket packet;
    while (fed < size) {
        const size_t chunk = std::min(step, size - fed);
        reader.Append(data + fed, chunk);
        fed += chunk;
        Ro3::MuxPacketReader::Result result;
        while ((result = reader.Next(packet)) == Ro3::MuxPacketReader::Complete) {
            const size_t whole = packet.body.size() + (packet.kind == 0 ? 3 : 1);
            if (Ro3::MuxPacketReader::PacketSize(data + taken, size - taken) != static_cast<int32_t>(whole))
                std::abort();
            taken += whole;
        }
        if (result == Ro3::MuxPacketReader::UnknownKind)
            return;
        if (taken + reader.GetBuffered() != fed)
            std::abort();
    }
}

void CheckSixBit(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> decoded;
    if (Ro3::SixBitDecode(text, decoded) && Ro3::SixBitEncode(decoded) != text)
        std::abort();
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string encoded = Ro3::SixBitEncode(bytes);
    if (!Ro3::SixBitDecode(encoded, decoded) || decoded != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    static Ro3Fuzz::FuzzNetworkHost<Ro3::QelProtocol>* host = [] {
        auto* made = new Ro3Fuzz::FuzzNetworkHost<Ro3::QelProtocol>();
        Ro3::SetNetworkHost(made);
        return made;
    }();
    (void)host;
    CheckPackets(data, size);
    CheckSixBit(data, size);

    const std::vector<uint8_t> bytes(data, data + size);
    Ro3::MuxBiConnection link;
    CountingListener listener;
    link.SetListener(&listener);
    link.HandleAnswer(bytes);
    if (listener.bytes > size)
        std::abort();

    Ro3::QelProtocolPacket packet;
    if (packet.Decode(bytes) && packet.GetKeyCount() != packet.GetValueCount())
        std::abort();

    Ro3::QelBatchRequest batch;
    batch.Add(new Ro3::ProtocolCommand(Ro3::String("a")));
    batch.Add(new Ro3::ProtocolCommand(Ro3::String("b")));
    if (batch.SetResponseData(bytes) != (batch.GetState() == Ro3::QelBatchRequest::Answered))
        std::abort();
    return 0;
}

} // namespace MuxLinkFuzzLocal
