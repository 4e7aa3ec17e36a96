#pragma once
// The ranking of a private tournament after a run whose deadline passed or
// that had no starts left: asks the server for the tournament
// ("getprivatetournament") behind the wait box and goes on to the result,
// which shows this ranking at once. A ranking of ten rows without the player
// gets the player's run as its tenth row, without a rank. A failed request
// ends in the disqualification, titled with the network error.
#include "modestates/ModeStateNetwork.h"
#include "net/records/PrivateTournamentInfo.h"

#include <string>

namespace Ro3 {

class RaceLiveMode;

class StateRaceLiveFinishPt : public ModeStateNetwork {
    RO3_DECLARE_RTTI
public:
    // Rows of a ranking the server sends.
    static constexpr int32_t kRankingRows = 10;

    virtual RaceLiveMode* GetMode() const;

    void OnActivation(StateMachineState* previous) override;
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void ShowNetworkError(ProtocolCommand* command) override;

    const PrivateTournamentInfo& GetTournament() const { return mTournament; }

    // The player's row in place of the tenth when the ranking holds exactly
    // ten rows and none of them is the player's.
    static void AddPlayerRow(Array<Ptr<GhostRankInfo>>& rows, const std::wstring& nick, int32_t finalTime);

private:
    PrivateTournamentInfo mTournament;
};

} // namespace Ro3
