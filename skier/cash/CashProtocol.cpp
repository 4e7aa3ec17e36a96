/*
 * Gathers protocol commands into one batch and posts it through whichever session of the host has
 * a connection on the cash path. QueueCommand creates the batch on first use, Flush finds the
 * session, refreshes its user data and hands the batch over, and Cancel discards what is still
 * queued before the base class cancels. The batch pointer is empty after a Flush or a Cancel, so
 * the next queued command starts a fresh batch.
 */
#include "skier/cash/CashProtocol.h"

#include "app/modes/Mode.h"
#include "app/modes/StateMachineState.h"
#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/Network.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/Session.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CashProtocol, "CashProtocol", GameProtocol);

namespace {

// The most sessions an application is searched for the cash one.
constexpr int32_t kCashSessionSearch = 8;

Mode* CashModeOfState(StateMachineState* state)
{
    if (state == nullptr || state->GetStateManager() == nullptr)
        return nullptr;
    return dynamic_cast<Mode*>(state->GetStateManager()->GetOwner());
}

} // namespace

CashProtocol::CashProtocol() = default;

CashProtocol::~CashProtocol() = default;

void CashProtocol::QueueCommand(ProtocolCommand* command)
{
    if (command == nullptr)
        return;
    if (!mBatch)
        mBatch = std::make_unique<CommandBatch>();
    mBatch->Add(command);
}

Session* CashProtocol::FindCashSession()
{
    NetworkHost* host = GetNetworkHost();
    if (host == nullptr)
        return nullptr;
    // An empty slot is skipped and does not end the search, so a gap in the host's sessions can't
    // hide a later cash session.
    for (int32_t i = 0; i < kCashSessionSearch; ++i) {
        Session* session = host->GetSession(i);
        if (session == nullptr)
            continue;
        HTTPConnection* connection = session->GetConnection();
        if (connection != nullptr && connection->GetPath() == String(kPath))
            return session;
    }
    return nullptr;
}

bool CashProtocol::IsNetworkBusy()
{
    NetworkHost* host = GetNetworkHost();
    Network* network = host != nullptr ? host->GetNetwork() : nullptr;
    return network != nullptr && network->IsBusy();
}

void CashProtocol::Flush(StateMachineState* state)
{
    NetworkHost* host = GetNetworkHost();
    Session* session = FindCashSession();
    if (host == nullptr || session == nullptr) {
        LogErrorTo(gLogNetwork, "CashProtocol::Flush: no cash session, batch dropped");
        mBatch.reset();
        return;
    }
    // A Flush with nothing queued still sends a request, with an empty batch.
    if (!mBatch)
        mBatch = std::make_unique<CommandBatch>();
    NetworkProfile* profile = host->GetProfile();
    session->SetUserData(host->GetOption("edition"), host->GetOption("language"),
                         profile != nullptr ? profile->GetNickname() : std::wstring(),
                         profile != nullptr ? profile->GetPassword() : String(), host->GetVersionHashText(),
                         profile != nullptr ? profile->GetUsername() : std::wstring());
    // release() gives up ownership and leaves mBatch null, so commands queued from here on can't
    // land in the batch already sent.
    session->SendRequest(mBatch.release(), CashModeOfState(state), state, true);
}

void CashProtocol::Cancel()
{
    mBatch.reset();
    GameProtocol::Cancel();
}

} // namespace Ro3
