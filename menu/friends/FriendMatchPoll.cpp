#include "menu/friends/FriendMatchPoll.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/modes/Mode.h"
#include "menu/friends/FriendRoster.h"
#include "modestates/CommonModeBase.h"
#include "modestates/ModeStateNetwork.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/Network.h"
#include "net/protocol/NetworkHost.h"

#include <cmath>

namespace Ro3 {
namespace Menu {

bool FriendMatchPoll::Update(double frameTime)
{
    if (!HasFriendsOnline()) {
        mWaited = 0.0;
        return false;
    }
    if (std::isfinite(frameTime) && frameTime > 0.0)
        mWaited += frameTime;
    const double interval = IsMatchPending() ? kPendingSeconds : kIdleSeconds;
    if (mWaited < interval || !CanSend())
        return false;
    mWaited = 0.0;
    return Send();
}

bool FriendMatchPoll::HasFriendsOnline() const
{
    return ChatFriendRoster().GetLoginState() == FriendRoster::kLoggedIn;
}

bool FriendMatchPoll::IsMatchPending() const
{
    Application* application = GetSystemApplication();
    auto* common = dynamic_cast<CommonModeBase*>(application != nullptr ? application->GetCommonMode() : nullptr);
    return common != nullptr && !common->IsIdle();
}

bool FriendMatchPoll::CanSend() const
{
    System* system = GetSystem();
    auto* protocol = dynamic_cast<HttpProtocol*>(system != nullptr ? system->GetProtocol() : nullptr);
    NetworkHost* host = GetNetworkHost();
    Network* network = host != nullptr ? host->GetNetwork() : nullptr;
    if (protocol == nullptr || !protocol->IsLoggedIn() || network == nullptr || network->IsBusy())
        return false;
    // A request state of an open mode (one showing its error box, say) takes
    // any answer that arrives as its own: no poll while one is there.
    Application* application = GetSystemApplication();
    for (int32_t i = 0; application != nullptr && i < application->GetOpenModeCount(); ++i) {
        Mode* mode = application->GetOpenMode(i);
        for (StateMachineState* state = mode != nullptr ? mode->GetTopState() : nullptr; state != nullptr;
             state = mode->GetStateBelow(state))
            if (dynamic_cast<ModeStateNetwork*>(state) != nullptr)
                return false;
    }
    return true;
}

bool FriendMatchPoll::Send()
{
    System* system = GetSystem();
    auto* protocol = dynamic_cast<HttpProtocol*>(system != nullptr ? system->GetProtocol() : nullptr);
    if (protocol == nullptr)
        return false;
    // No owner: the answer is nobody's but the session's, which hands on the
    // pushes that rode on it.
    protocol->Flush(nullptr);
    return true;
}

} // namespace Menu
} // namespace Ro3
