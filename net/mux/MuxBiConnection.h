#pragma once
// The multiplexed link over HTTP, for networks that let no direct TCP
// connection through: every exchange is one POST to "/mux" whose body is a
// command text ("open", "send", "sr", "receive", "close"). One receive (or
// send-and-receive) request is kept waiting at the server at all times, so
// that the server can answer it whenever it has data. Each transfer is tried
// four times, then four more times without the proxy when one was used; then
// the link is bad until Retry.
#include "net/mux/MuxConnection.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class HttpTransfer;

class MuxBiConnection : public MuxConnection {
public:
    enum TransferType { TypeSend = 0, TypeSendReceive = 1, TypeReceive = 2, TypeOpen = 3, TypeClose = 4 };

    static constexpr double kTransferTimeout = 40.0;
    static constexpr int32_t kMaxRetries = 3;
    static const char* const kPath;

    MuxBiConnection();
    ~MuxBiConnection() override;

    // The request's bytes are taken at once, so the request need not outlive the call.
    void SendPacket(MuxRequest* request) override;
    void SendData(const std::vector<uint8_t>& data) override;
    void Retry() override;
    void Update(double time) override;
    using MuxConnection::SetServer;
    void SetServer(const String& host, int32_t port, const String& index) override;
    void SetServer(const String& host, int32_t port, int32_t index, const String& proxyHost, int32_t proxyPort);
    void Open(bool encrypted) override;
    void Close() override;
    void Destroy() override;

    // Acts on the body of a finished exchange.
    void HandleAnswer(const std::vector<uint8_t>& body);
    // The payload as a command carries it: the bytes themselves when every
    // one is a letter or a digit, otherwise "*" and their 6-bit text.
    static std::string EncodePayload(const std::vector<uint8_t>& data);

    const std::string& GetConnectionId() const { return mConnectionId; }
    int32_t GetTransferCount() const { return static_cast<int32_t>(mRecords.size()); }
    int32_t GetQueuedCount() const { return static_cast<int32_t>(mQueued.size()); }
    uint32_t GetReceiveNumber() const { return mReceiveNumber; }
    bool IsUsingProxy() const { return mUseProxy; }
    // The command text a new transfer of the type would send (tests read it).
    std::string BuildCommand(int32_t type, uint32_t sid, uint32_t rid, const std::vector<uint8_t>& data) const;

private:
    struct Record {
        std::unique_ptr<HttpTransfer> transfer;
        std::vector<uint8_t> data;
        uint32_t sid = 0;
        uint32_t rid = 0;
        int32_t type = TypeReceive;
        int32_t retries = 0;
        double start = 0.0;
        bool timed = false;
    };

    void StartRecord(std::unique_ptr<Record> record);
    // Starts the record's exchange again; false when no command could be made.
    bool StartTransfer(Record& record);
    void DropAll();
    void HandleData(const std::vector<uint8_t>& body);

    String mProxyHost;
    int32_t mProxyPort;
    bool mUseProxy;
    std::string mConnectionId;
    std::deque<std::vector<uint8_t>> mQueued;
    std::vector<std::unique_ptr<Record>> mRecords;
    int32_t mOpenSends;
    int32_t mOpenReceives;
    uint32_t mTransferCounter;
    uint32_t mSendNumber;
    uint32_t mReceiveNumber;
    uint32_t mOpenNumber;
};

} // namespace Ro3
