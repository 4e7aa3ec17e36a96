/*
 * Hands a batch to the network host's session 0, or deletes it when there is no host or no such
 * session. The caller gives the batch up in both cases and must not use it afterwards.
 */
#include "game/live/LiveSessionRequest.h"

#include "app/modes/StateMachine.h"
#include "app/modes/StateMachineState.h"
#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/Session.h"

namespace Ro3 {

bool SendLiveSessionRequest(CommandBatch* batch, StateMachineState* state, const char* who)
{
    NetworkHost* host = GetNetworkHost();
    Session* session = host != nullptr ? host->GetSession(0) : nullptr;
    if (session == nullptr) {
        LogError("%s: no server session for the broadcast", who);
        delete batch;
        return false;
    }
    StateManager* manager = state != nullptr ? state->GetStateManager() : nullptr;
    // A null state, or one without a manager, does not stop the request; it goes out with a null
    // sender.
    session->SendRequest(batch, manager != nullptr ? manager->GetOwner() : nullptr, state, false);
    return true;
}

} // namespace Ro3
