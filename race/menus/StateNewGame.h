#pragma once
// Asks the server for a new game (and the friends list and a ghost) before a
// race starts when the last granted game has run out or the ghosts changed;
// then the start countdown follows.
#include "modestates/ModeStateNetwork.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class RaceModeBase;

class StateNewGame : public ModeStateNetwork {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;
    void OnGuiEvent(GuiElement* element) override;
    String GetTransferKey() const override { return "transfer_newgame"; }

    virtual RaceModeBase* GetMode() const;
    virtual ProtocolCommand* CreateCommandGetGhostTournament(int32_t ghostMode, const std::wstring& parameter,
                                                             int32_t tournamentId, bool privateTournament);
    virtual ProtocolCommand* CreateCommandGetGhost(int32_t ghostMode, const std::wstring& parameter,
                                                   int32_t trackId, int32_t weatherId);
};

} // namespace Ro3
