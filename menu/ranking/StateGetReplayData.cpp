/*
 * Sends one command for the match id set beforehand and holds on to the returned replay, which the
 * page reads when this state is popped. A command of another type leaves mReplayData as it was.
 */
#include "menu/ranking/StateGetReplayData.h"

#include "menu/MenuStates.h"
#include "net/commands/RaceCommands.h"

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateGetReplayData, "Ro3.Menu::StateGetReplayData", ModeStateNetworkStack);

StateGetReplayData::StateGetReplayData() : mMatchId(0) {}

MenuModeBase* StateGetReplayData::GetMode() const { return OwningMenu(this); }

void StateGetReplayData::Send()
{
    AddCommand(new CommandGetReplayData(this, mMatchId));
    ModeStateNetworkStack::Send();
}

void StateGetReplayData::ResponseOkay(ProtocolCommand* command)
{
    if (auto* answer = dynamic_cast<CommandGetReplayData*>(command))
        mReplayData = answer->GetMatchReplayData();
}

} // namespace Menu
} // namespace Ro3
