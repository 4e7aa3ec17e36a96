#pragma once
// The direct multiplexed link: one TCP connection that starts with the
// multiplexer's marker bytes and an open command, then carries numbered data
// packets both ways. Packets sent stay queued until the server acknowledges
// them, so that a reconnect can send again what the server missed; received
// packets are acknowledged every 20 s or after ten. Only the connect blocks;
// afterwards the socket is polled from Update, which also reads at most
// kMaxReceivePerUpdate bytes a call, so a flooding server cannot hold the frame.
#include "net/mux/MuxConnection.h"
#include "net/mux/MuxPacketReader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class Socket;

class MuxTcpConnection : public MuxConnection {
public:
    static constexpr double kAckInterval = 20.0;
    static constexpr double kRetryDelay = 2.0;
    static constexpr double kRetryAgainDelay = 0.5;
    static constexpr int32_t kAckThreshold = 10;
    static constexpr size_t kReceiveChunk = 65536;
    static constexpr size_t kMaxReceivePerUpdate = 256 * 1024;
    // Bytes waiting for a server that does not read: past this the link is bad.
    static constexpr size_t kMaxPendingOutput = 8 << 20;
    static constexpr int32_t kConnectTimeoutMs = 10000;
    static constexpr size_t kMaxPayload = 65535;
    static const uint8_t kMarker[9];

    MuxTcpConnection();
    ~MuxTcpConnection() override;

    void SendData(const std::vector<uint8_t>& data) override;
    void Retry() override;
    void Update(double time) override;
    using MuxConnection::SetServer;
    void SetServer(const String& host, int32_t port, const String& index) override;
    void Open(bool encrypted) override;
    void Close() override;
    void Destroy() override;

    // The marker and the open command's text with the random number given.
    std::string BuildOpenCommand(uint32_t number) const;
    std::string BuildReconnectCommand() const;

    uint64_t GetConnectionId() const { return mConnectionId; }
    size_t GetSendQueueSize() const { return mSendQueue.size(); }
    size_t GetSentQueueSize() const { return mSentQueue.size(); }
    uint32_t GetLastAcknowledged() const { return mLastAcknowledged; }

private:
    struct QueuedPacket {
        std::vector<uint8_t> bytes;
        uint32_t sequence = 0;
    };

    bool SocketOpen();
    void SocketClose();
    // Reads what the socket holds and handles every complete packet; false
    // when the round ended the link (an error, a close, a destroy).
    bool Receive();
    bool HandlePackets();
    void Handle(const MuxPacket& packet);
    void HandleData(const MuxPacket& packet);
    void HandleAck(const MuxPacket& packet);
    void HandleConfirmOpen(const MuxPacket& packet);
    void HandleConfirmReconnect(const MuxPacket& packet);
    void HandleConfirmClose();
    void RollbackSentQueue(uint32_t count);
    void SendAck();
    void Write(const uint8_t* bytes, size_t count);
    void Write(const std::string& text);
    // Sends what it can of the pending output; false on a socket error.
    bool FlushOutput();
    void OnSocketError(int error);
    bool IsLive() const { return mSocket != nullptr && mState != LinkClosed; }

    std::unique_ptr<Socket> mSocket;
    std::deque<QueuedPacket> mSendQueue;
    std::deque<QueuedPacket> mSentQueue;
    uint32_t mNextSequence;
    uint32_t mLastAcknowledged;
    uint64_t mConnectionId;
    int32_t mUnacknowledged;
    double mAckTimer;
    double mRetryTimer;
    int32_t mRetryCounter;
    MuxPacketReader mReader;
    std::vector<uint8_t> mReceiveBuffer;
    double mLastUpdate;
    bool mUpdated;
    bool mCloseRequested;
    std::vector<uint8_t> mOutput;
    size_t mOutputSent;
};

// The text for the log with the values of password keys ("password=",
// "pass=") written "***".
std::string MaskMuxText(const uint8_t* bytes, size_t count);

} // namespace Ro3
