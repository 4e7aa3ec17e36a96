#pragma once
// The protocol the game uses: the commands that states queue go into one batch,
// which a flush sends as one HTTP POST through the first server session (or,
// with the session switched off, straight through the network object); the
// answer comes back as a session or network event, which OnServerData turns
// into command responses or an error on the sending state's network box.
#include "net/protocol/CommandBatch.h"
#include "net/protocol/Protocol.h"

#include <memory>

namespace Ro3 {

class HttpProtocol : public Protocol {
    RO3_DECLARE_RTTI
public:
    HttpProtocol();
    ~HttpProtocol() override;

    void SetServer(const String& name, int32_t port, int32_t index) override;
    void Close() override;
    void Shutdown() override;
    void QueueCommand(ProtocolCommand* command) override;
    void Flush(StateMachineState* state) override;
    void FinishBatch() override;
    void Cancel() override;
    // Runs the network object's heartbeat.
    void Update(double time) override;
    bool IsClosed() override { return false; }
    bool IsOpen() override { return true; }
    bool IsBadConnection() override { return false; }
    bool IsOpening() override { return false; }
    bool IsClosing() override { return false; }
    ProtocolPacket* CreatePacket() override;
    bool UsesNamedValues() override { return false; }
    bool IsKnownErrorCode(int32_t code) const override;
    bool IsHttpProtocol() const override { return true; }
    bool IsKnownBatchError(ProtocolCommand* command) override;
    bool OnServerData(Event* event, StateMachineState* state) override;
    bool IsFatalError(ProtocolCommand* command) override;
    int32_t GetErrorText(ProtocolCommand* command, std::wstring& text, String& key) override;
    void CreateProtocolEvent(ProtocolPacket* packet) override;
    virtual void SetUseSession(bool flag);
    virtual void ShowError(StateMachineState* state, int32_t code, const std::wstring& message);

    CommandBatch* GetCurrentBatch() const { return mCurrentBatch.get(); }
    bool GetUseSession() const { return mUseSession; }

private:
    std::unique_ptr<CommandBatch> mCurrentBatch;
    // A batch flushed past the session: the request owns it until the next such
    // flush, so that its commands outlive the event that answers them. A flush
    // from inside the walk over its answers only releases it.
    ReleasedBatchPtr mDirectBatch;
    bool mUseSession;
};

} // namespace Ro3
