/*
 * Asks for one ranking and keeps the returned rows, so the page can read them once this state is
 * popped. The setters must run before Send, which hands their values to the command.
 */
#include "menu/ranking/StateGetRanking.h"

#include "menu/MenuStates.h"
#include "menu/ranking/RankingSupport.h"
#include "net/commands/RaceCommands.h"
#include "profile/store/Profile.h"

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateGetRanking, "Ro3.Menu::StateGetRanking", ModeStateNetworkStack);

StateGetRanking::StateGetRanking() : mMaxQuantity(0), mTournamentId(0), mGlobal(false) {}

MenuModeBase* StateGetRanking::GetMode() const { return OwningMenu(this); }

void StateGetRanking::OnActivation(StateMachineState* previous)
{
    // A cancelled request then leaves an empty list, not the rows of the previous fetch.
    mRanks.SetQuantity(0);
    ModeStateNetworkStack::OnActivation(previous);
}

void StateGetRanking::Send()
{
    // The fallback is stored in mNick, so later sends reuse it until SetNick changes it.
    if (mNick.empty()) {
        if (Profile* profile = RankingActiveProfile())
            mNick = profile->GetNickname();
    }
    AddCommand(new CommandGetRanking(this, mMaxQuantity, mTournamentId, mGlobal, mNick));
    ModeStateNetworkStack::Send();
}

void StateGetRanking::ResponseOkay(ProtocolCommand* command)
{
    if (auto* answer = dynamic_cast<CommandGetRanking*>(command))
        mRanks = answer->GetRanks();
}

} // namespace Menu
} // namespace Ro3
