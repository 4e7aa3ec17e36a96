#include "menu/friends/FriendMatchNetworkStates.h"

#include "net/commands/MatchCommands.h"

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateAcquireFriendMatch, "Ro3.Menu::StateAcquireFriendMatch", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateUnAcquireFriendMatch, "Ro3.Menu::StateUnAcquireFriendMatch", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateAddPlayerInvitation, "Ro3.Menu::StateAddPlayerInvitation", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateRemovePlayerInvitation, "Ro3.Menu::StateRemovePlayerInvitation", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateFriendMatchStart, "Ro3.Menu::StateFriendMatchStart", ModeStateNetworkStack);

StateAcquireFriendMatch::StateAcquireFriendMatch()
    : mRaceMode(-1), mInventoryItemId(-1), mTrackId(-1), mSentNothing(false)
{
}

void StateAcquireFriendMatch::SetValues(int32_t raceMode, const std::wstring& inviterAddress, int32_t inventoryItemId,
                                        int32_t trackId, const std::vector<std::wstring>& nicknames,
                                        const std::vector<std::wstring>& addresses)
{
    mRaceMode = raceMode;
    mInviterAddress = inviterAddress;
    mInventoryItemId = inventoryItemId;
    mTrackId = trackId;
    mNicknames = nicknames;
    mAddresses = addresses;
}

void StateAcquireFriendMatch::Send()
{
    // The command carries the players as pairs and only lists of one length.
    mSentNothing = mInviterAddress.empty() || mNicknames.empty() || mNicknames.size() != mAddresses.size();
    if (mSentNothing) {
        Okay();
        return;
    }
    AddCommand(new CommandAcquireFriendMatch(this, mRaceMode, mInviterAddress, mInventoryItemId, mTrackId, mNicknames,
                                             mAddresses));
    ModeStateNetworkStack::Send();
}

void StateUnAcquireFriendMatch::Send()
{
    AddCommand(new CommandUnAcquireFriendMatch(this));
    ModeStateNetworkStack::Send();
}

void StateAddPlayerInvitation::SetPlayer(const std::wstring& nickname, const std::wstring& address)
{
    mNickname = nickname;
    mAddress = address;
}

void StateAddPlayerInvitation::Send()
{
    if (mNickname.empty() || mAddress.empty()) {
        Okay();
        return;
    }
    AddCommand(new CommandAddPlayerInvitation(this, mNickname, mAddress));
    ModeStateNetworkStack::Send();
}

void StateRemovePlayerInvitation::Send()
{
    if (mNickname.empty()) {
        Okay();
        return;
    }
    AddCommand(new CommandRemovePlayerInvitation(this, mNickname));
    ModeStateNetworkStack::Send();
}

void StateFriendMatchStart::Send()
{
    AddCommand(new CommandFriendMatchStart(this));
    ModeStateNetworkStack::Send();
}

} // namespace Menu
} // namespace Ro3
