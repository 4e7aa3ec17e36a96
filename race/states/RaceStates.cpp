#include "race/states/RaceStates.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateLobby, "Ro3::Race.StateLobby", ModeState);
RO3_IMPLEMENT_RTTI(StateStartMenu, "Ro3::Race.StateStartMenu", ModeState);
RO3_IMPLEMENT_RTTI(StateVideoMenu, "Ro3::Race.StateVideoMenu", ModeState);
RO3_IMPLEMENT_RTTI(StateReady, "Ro3::Race.StateReady", ModeState);
RO3_IMPLEMENT_RTTI(StatePaused, "Ro3::Race.StatePaused", ModeState);
RO3_IMPLEMENT_RTTI(StateResume, "Ro3::Race.StateResume", ModeState);
RO3_IMPLEMENT_RTTI(StateFinished, "Ro3::Race.StateFinished", ModeState);
RO3_IMPLEMENT_RTTI(StateGetGhost, "StateGetGhost", ModeState);
RO3_IMPLEMENT_RTTI(StateSendGame, "Ro3::Race.StateSendGame", ModeState);
RO3_IMPLEMENT_RTTI(StateNewGame, "StateNewGame", ModeState);
RO3_IMPLEMENT_RTTI(StateDisqualified, "Ro3::Race.StateDisqualified", ModeState);
RO3_IMPLEMENT_RTTI(StateGhostStartMenu, "Ro3::Race.StateGhostStartMenu", ModeState);
RO3_IMPLEMENT_RTTI(StateGhostVideoMenu, "Ro3::Race.StateGhostVideoMenu", ModeState);
RO3_IMPLEMENT_RTTI(StateGhostReplay, "Ro3::Race.StateGhostReplay", ModeState);
RO3_IMPLEMENT_RTTI(StateSaveRace, "Ro3::Race.StateSaveRace", ModeState);
RO3_IMPLEMENT_RTTI(StateReadyMatch, "Ro3::Race.StateReadyMatch", ModeState);
RO3_IMPLEMENT_RTTI(StateRefuseMatch, "Ro3::Race.StateRefuseMatch", ModeState);
RO3_IMPLEMENT_RTTI(StateSurrenderMatch, "Ro3::Race.StateSurrenderMatch", ModeState);
RO3_IMPLEMENT_RTTI(StateLeaveMatch, "Ro3::Race.StateLeaveMatch", ModeState);
RO3_IMPLEMENT_RTTI(StateSendMatch, "Ro3::Race.StateSendMatch", ModeState);
RO3_IMPLEMENT_RTTI(StateBadConnection, "Ro3::Race.StateBadConnection", ModeState);

} // namespace Ro3
