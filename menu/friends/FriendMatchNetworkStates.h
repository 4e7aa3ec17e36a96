#pragma once
// The server requests of the friend-match page, each pushed over it and
// popping itself when answered or cancelled: reserving the match with the
// invited players ("acquirefriendmatch"), releasing it
// ("unacquirefriendmatch"), inviting one more player ("addplayerinvitation"),
// withdrawing an invitation ("removeplayerinvitation") and starting the match
// ("startfriendmatch"). A request that misses a value it needs sends nothing
// and pops at once rather than wait for an answer that never comes; a match
// reservation that sent nothing counts as failed.
#include "modestates/ModeStateNetwork.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {
namespace Menu {

class StateAcquireFriendMatch : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    StateAcquireFriendMatch();
    void Send() override;
    bool IsErrorShown() const override { return mSentNothing || ModeStateNetworkStack::IsErrorShown(); }
    virtual void SetValues(int32_t raceMode, const std::wstring& inviterAddress, int32_t inventoryItemId,
                           int32_t trackId, const std::vector<std::wstring>& nicknames,
                           const std::vector<std::wstring>& addresses);

private:
    int32_t mRaceMode;
    std::wstring mInviterAddress;
    int32_t mInventoryItemId;
    int32_t mTrackId;
    std::vector<std::wstring> mNicknames;
    std::vector<std::wstring> mAddresses;
    bool mSentNothing;
};

class StateUnAcquireFriendMatch : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    void Send() override;
};

class StateAddPlayerInvitation : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    void Send() override;
    virtual void SetPlayer(const std::wstring& nickname, const std::wstring& address);

private:
    std::wstring mNickname;
    std::wstring mAddress;
};

class StateRemovePlayerInvitation : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    void Send() override;
    virtual void SetNickname(const std::wstring& nickname) { mNickname = nickname; }

private:
    std::wstring mNickname;
};

class StateFriendMatchStart : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    void Send() override;
};

} // namespace Menu
} // namespace Ro3
