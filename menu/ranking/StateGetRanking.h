#pragma once
// Fetches one tournament's ranking ("getranking") for the ranking page:
// pushed over it, pops itself when answered or cancelled.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "modestates/ModeStateNetwork.h"
#include "net/records/RankInfo.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class MenuModeBase;

namespace Menu {

class StateGetRanking : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    StateGetRanking();
    // Empties the ranks, then the network activation (wait box and send).
    void OnActivation(StateMachineState* previous) override;
    // An empty nick asks around the active profile's nickname.
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;

    virtual MenuModeBase* GetMode() const;
    virtual void SetMaxQuantity(int32_t quantity) { mMaxQuantity = quantity; }
    virtual void SetTournamentId(int32_t id) { mTournamentId = id; }
    virtual void SetGlobal(bool global) { mGlobal = global; }
    virtual void SetNick(const std::wstring& nick) { mNick = nick; }
    virtual const Array<Ptr<RankInfo>>& GetRanks() const { return mRanks; }

    int32_t GetMaxQuantity() const { return mMaxQuantity; }
    int32_t GetTournamentId() const { return mTournamentId; }
    bool IsGlobal() const { return mGlobal; }
    const std::wstring& GetNick() const { return mNick; }

private:
    int32_t mMaxQuantity;
    int32_t mTournamentId;
    bool mGlobal;
    std::wstring mNick;
    Array<Ptr<RankInfo>> mRanks{0, 1};
};

} // namespace Menu
} // namespace Ro3
