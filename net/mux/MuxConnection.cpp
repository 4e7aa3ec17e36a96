/*
 * Gives a link its closed starting state and turns convenience calls into the virtual ones that
 * derived links implement: a request becomes bytes for SendData, and a numeric index becomes text
 * for SetServer.
 */
#include "net/mux/MuxConnection.h"

#include "core/math/MathHelpers.h"
#include "core/text/TextConversion.h"
#include "net/mux/MuxListener.h"
#include "net/mux/SixBitText.h"

#include <cstring>

namespace Ro3 {

MuxConnection::MuxConnection()
    : mListener(nullptr), mState(LinkClosed), mPort(0), mEncrypted(false), mPacketsSent(0), mPacketsReceived(0)
{
    std::memset(mSessionKey, 0, sizeof mSessionKey);
}

MuxConnection::~MuxConnection() = default;

void MuxConnection::SendPacket(MuxRequest* request)
{
    std::vector<uint8_t> data;
    if (request != nullptr)
        request->GetRequestData(data);
    SendData(data);
}

void MuxConnection::SetServer(const String& host, int32_t port, int32_t index)
{
    String text;
    StringFormat(text, "%d", index);
    SetServer(host, port, text);
}

uint32_t MuxConnection::MakeOpenNumber()
{
    // Held in 64 bits because 32766 * 2^31 would overflow 32; a draw of 1 gives 65538 and a draw
    // of 32766 gives 2147418109.
    const int64_t value = SimpleRandom();
    return static_cast<uint32_t>(value * 2147483648LL / 32767);
}

std::string MuxConnection::WrappedKeyText() const
{
    std::vector<uint8_t> wrapped;
    if (!MuxCrypto::WrapSessionKey(mSessionKey, wrapped))
        return std::string();
    return "*" + SixBitEncode(wrapped);
}

} // namespace Ro3
