// The menu mode's friend-match page and requests.
#include "menu/MenuModeBase.h"

#include "menu/friends/FriendMatchNetworkStates.h"
#include "menu/friends/StateCreateFriendMatch.h"

namespace Ro3 {

// Hands the request's data to the acquire state first and enters it second, so the values are in
// place before the transition. The cast yields null for a state of another type; the transition is
// then still made, just without SetValues. The caller builds nicknames and addresses in step, one
// index for each player.
void MenuModeBase::GoToAcquireFriendMatch(int32_t raceMode, const std::wstring& inviterAddress,
                                          int32_t inventoryItemId, int32_t trackId,
                                          const std::vector<std::wstring>& nicknames,
                                          const std::vector<std::wstring>& addresses)
{
    if (auto* acquire = dynamic_cast<Menu::StateAcquireFriendMatch*>(GetAcquireFriendMatch()))
        acquire->SetValues(raceMode, inviterAddress, inventoryItemId, trackId, nicknames, addresses);
    GoToAcquireFriendMatch();
}

void MenuModeBase::GoToAddPlayerInvitation(const std::wstring& nickname, const std::wstring& address)
{
    // Same order as for acquiring: the player is set before the state is entered.
    if (auto* add = dynamic_cast<Menu::StateAddPlayerInvitation*>(GetAddPlayerInvitation()))
        add->SetPlayer(nickname, address);
    GoToAddPlayerInvitation();
}

void MenuModeBase::GoToRemovePlayerInvitation(const std::wstring& nickname)
{
    // The nickname alone identifies the player to withdraw; no address is passed on, unlike when
    // adding one.
    if (auto* remove = dynamic_cast<Menu::StateRemovePlayerInvitation*>(GetRemovePlayerInvitation()))
        remove->SetNickname(nickname);
    GoToRemovePlayerInvitation();
}

// These factories pair each friend-match state with its concrete class, which the dynamic_casts
// above rely on. Each call builds a new object and keeps no pointer to it.
StateMachineState* MenuModeBase::CreateCreateFriendMatch() { return new Menu::StateCreateFriendMatch(); }
StateMachineState* MenuModeBase::CreateAcquireFriendMatch() { return new Menu::StateAcquireFriendMatch(); }
StateMachineState* MenuModeBase::CreateUnAcquireFriendMatch() { return new Menu::StateUnAcquireFriendMatch(); }
StateMachineState* MenuModeBase::CreateAddPlayerInvitation() { return new Menu::StateAddPlayerInvitation(); }
StateMachineState* MenuModeBase::CreateRemovePlayerInvitation() { return new Menu::StateRemovePlayerInvitation(); }
StateMachineState* MenuModeBase::CreateFriendMatchStart() { return new Menu::StateFriendMatchStart(); }

} // namespace Ro3
