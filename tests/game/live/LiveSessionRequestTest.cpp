#include "game/live/LiveSessionRequest.h"

#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkHost.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace LiveSessionRequestTestLocal {

// Without a server session nothing can carry the broadcast: the batch is
// dropped (the sanitizers' leak check sees it freed), the state is told so
// and the log names the state that asked.
TEST(LiveSessionRequest, WithoutAServerSessionTheBatchIsDroppedAndTheAskerLogged)
{
    Ro3::NetworkHost* previous = Ro3::GetNetworkHost();
    Ro3::SetNetworkHost(nullptr);
    LogCapture log;
    EXPECT_FALSE(Ro3::SendLiveSessionRequest(new Ro3::CommandBatch(), nullptr, "StateRaceLiveRacing"));
    EXPECT_TRUE(log.Contains("StateRaceLiveRacing: no server session for the broadcast"));
    Ro3::SetNetworkHost(previous);
}

} // namespace LiveSessionRequestTestLocal
