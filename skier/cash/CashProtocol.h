#pragma once
// The cash games' protocol: the game's HTTP protocol whose batches go through
// the application's cash session, the session whose connection posts to
// "/cash/server" (same digest, same authorization line as the game's own
// session). Answers come back as that session's events, which a cash state
// hands to OnServerData like any HTTP answer.
#include "net/protocol/CommandBatch.h"
#include "net/protocol/GameProtocol.h"

#include <memory>

namespace Ro3 {

class Session;

class CashProtocol : public GameProtocol {
    RO3_DECLARE_RTTI
public:
    static constexpr const char* kPath = "/cash/server";

    CashProtocol();
    ~CashProtocol() override;

    void QueueCommand(ProtocolCommand* command) override;
    // Sends the queued commands through the cash session; without one the
    // batch is dropped with a line.
    void Flush(StateMachineState* state) override;
    void Cancel() override;
    // The application's session whose connection posts to the cash path.
    static Session* FindCashSession();
    // Whether a request of any session is in flight (a poll must not cancel it).
    static bool IsNetworkBusy();
    bool HasQueuedCommands() const { return mBatch && mBatch->GetCount() > 0; }

private:
    std::unique_ptr<CommandBatch> mBatch;
};

} // namespace Ro3
