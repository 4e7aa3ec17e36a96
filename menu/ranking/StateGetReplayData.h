#pragma once
// Fetches the replay data of one match ("getreplaydata") for the
// player-statistics page: pushed over it, pops itself when answered or
// cancelled.
#include "core/objects/Ptr.h"
#include "modestates/ModeStateNetwork.h"
#include "net/records/MatchReplayData.h"

#include <cstdint>

namespace Ro3 {

class MenuModeBase;

namespace Menu {

class StateGetReplayData : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    StateGetReplayData();
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;

    virtual MenuModeBase* GetMode() const;
    virtual void SetMatchId(int32_t id) { mMatchId = id; }
    virtual MatchReplayData* GetReplayData() const { return mReplayData.Get(); }

    int32_t GetMatchId() const { return mMatchId; }

private:
    int32_t mMatchId;
    Ptr<MatchReplayData> mReplayData;
};

} // namespace Menu
} // namespace Ro3
