#pragma once
// The engine's default protocol, for applications that supply none: batches of
// commands go over the multiplexed link (MuxManager) as one payload each, and
// every answer is matched to the oldest batch still outstanding. Answers and
// pushed packets carry named values. The link's opening, failure and close
// reach the application as events. Payload types from the server: "1" a batch
// answer, "2" a pushed packet, "3" a failure report.
#include "net/mux/MuxListener.h"
#include "net/protocol/Protocol.h"

#include <deque>
#include <memory>

namespace Ro3 {

class MuxManager;
class QelBatchRequest;

class QelProtocol : public MuxListener, public Protocol {
    RO3_DECLARE_RTTI
public:
    static constexpr double kKeepAliveSeconds = 60.0;

    // Reports to the process-wide manager, or to the one given.
    explicit QelProtocol(MuxManager* manager = nullptr);
    ~QelProtocol() override;

    // Listener.
    void OnBadConnection() override;
    void OnConnectionClosed() override;
    void OnServerData(const std::vector<uint8_t>& data) override;
    void OnOpened() override;
    void SetServer(const String& name, int32_t tcpPort, int32_t httpPort, const String& index);
    void SetServer(const String& name, int32_t tcpPort, int32_t httpPort, int32_t index);
    void Flush();

    // Protocol.
    void SetServer(const String& name, int32_t port, int32_t index) override;
    void Open(uint8_t mode) override;
    void Close() override;
    void Shutdown() override;
    void QueueCommand(ProtocolCommand* command) override;
    void Flush(StateMachineState* state) override;
    bool IsBusy() override { return true; }
    void FinishBatch() override;
    void Cancel() override;
    void Update(double time) override;
    bool IsClosed() override;
    bool IsOpen() override;
    bool IsBadConnection() override;
    bool IsOpening() override;
    bool IsClosing() override;
    ProtocolPacket* CreatePacket() override;
    bool UsesNamedValues() override { return true; }
    bool IsKnownErrorCode(int32_t code) const override { return code < 100; }
    bool IsKnownBatchError(ProtocolCommand* command) override;
    bool OnServerData(Event* event, StateMachineState* state) override;
    bool IsFatalError(ProtocolCommand* command) override;
    int32_t GetErrorText(ProtocolCommand* command, std::wstring& text, String& key) override;
    void CreateProtocolEvent(ProtocolPacket* packet) override;

    // While locked, the Protocol form of SetServer leaves the server alone: a
    // server chosen on the command line outlives the application's own choice.
    void SetServerLocked(bool flag) { mServerLocked = flag; }

    MuxManager& GetManager() const { return *mManager; }
    QelBatchRequest* GetCurrentBatch() const { return mCurrent.get(); }
    QelBatchRequest* GetPendingBatch() const { return mPending.get(); }
    // Outstanding batches, a cancelled one counting as an empty place.
    int32_t GetSentCount() const { return static_cast<int32_t>(mSent.size()); }
    QelBatchRequest* GetSentBatch(int32_t index) const;

private:
    int32_t LinkState() const;
    void DropBatches();
    void HandleBatchAnswer(const std::vector<uint8_t>& payload);

    MuxManager* mManager;
    std::unique_ptr<QelBatchRequest> mCurrent;
    std::unique_ptr<QelBatchRequest> mPending;
    std::deque<std::unique_ptr<QelBatchRequest>> mSent;
    double mLastKeepAlive;
    bool mKeepAliveStarted;
    bool mServerLocked;
};

} // namespace Ro3
