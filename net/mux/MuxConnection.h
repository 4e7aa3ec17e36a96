#pragma once
// The base of the two multiplexed links (direct TCP and HTTP requests): the
// listener it reports to, its state, the server it talks to, the session key
// of an encrypted link and its packet counts.
#include "core/text/String.h"
#include "net/mux/MuxCrypto.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class MuxListener;
class MuxRequest;

class MuxConnection {
public:
    enum State { LinkClosed = 0, LinkOpen = 1, LinkBad = 2, LinkOpening = 3, LinkClosing = 4 };

    MuxConnection();
    virtual ~MuxConnection();
    MuxConnection(const MuxConnection&) = delete;
    MuxConnection& operator=(const MuxConnection&) = delete;

    virtual void SendData(const std::vector<uint8_t>& data) = 0;
    // Asks the request for its bytes and sends them; no request sends an empty packet.
    virtual void SendPacket(MuxRequest* request);
    virtual void Retry() = 0;
    virtual void Update(double time) = 0;
    virtual void SetServer(const String& host, int32_t port, const String& index) = 0;
    void SetServer(const String& host, int32_t port, int32_t index);
    virtual void Open(bool encrypted) = 0;
    virtual void Close() = 0;
    virtual void Destroy() = 0;

    void SetListener(MuxListener* listener) { mListener = listener; }
    MuxListener* GetListener() const { return mListener; }
    int32_t GetState() const { return mState; }
    bool IsEncrypted() const { return mEncrypted; }
    uint32_t GetPacketsSent() const { return mPacketsSent; }
    uint32_t GetPacketsReceived() const { return mPacketsReceived; }
    const uint8_t* GetSessionKey() const { return mSessionKey; }

    // A random number for the open command: the engine's small generator
    // (0..32766) spread over 0..2^31.
    static uint32_t MakeOpenNumber();

protected:
    // The wrapped session key as the open commands carry it: "*" and its
    // 6-bit text; empty when the key could not be wrapped.
    std::string WrappedKeyText() const;

    MuxListener* mListener;
    int32_t mState;
    String mHost;
    String mIndex;
    int32_t mPort;
    bool mEncrypted;
    uint8_t mSessionKey[MuxCrypto::kSessionKeySize];
    uint32_t mPacketsSent;
    uint32_t mPacketsReceived;
};

} // namespace Ro3
