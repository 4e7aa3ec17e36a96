#pragma once
// The page on which the player sets up a friend match ("friendmatch_create"):
// his chat friends who play this game, split into the invited players and the
// friends still available. "invite" reserves the match on the server with the
// invited players (then starts it once one of them accepted); while a match
// is reserved, moving a player sends his invitation or withdraws it at once;
// "back" releases the match. The invited players' chat addresses are kept in
// the profile for the next visit.
#include "modestates/ModeStateHelp.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace Ro3 {

class FriendRoster;
class MenuModeBase;
class Object;

namespace Menu {

class StateCreateFriendMatch : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    // Invitation states of a player.
    enum PlayerState : int32_t { kNotAnswered = 1, kAccepted = 2, kRefused = 3 };

    struct PlayerEntry {
        std::wstring address;
        std::wstring nickname;
        int32_t state = kNotAnswered;
        int32_t status = 0;
    };
    using PlayerList = std::list<PlayerEntry>;

    StateCreateFriendMatch();
    ~StateCreateFriendMatch() override;
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;
    void OnStatePopped(StateMachineState* popped) override;

    virtual MenuModeBase* GetMode() const;
    // Rows of each list the page draws.
    static constexpr int32_t kListRows = 5;

    // Shows the two lists: the friends still available on the buttons
    // "friend0".., the invited players on "invited0".. with their answer;
    // rows without a player are hidden. A friend's button invites him
    // (`InvitePlayer`), an invited player's moves him back
    // (`MovePlayerToFriends`); the keys reach them as every button.
    virtual void UpdateLists();
    virtual void UpdateButtons();
    virtual int32_t GetInventoryItemId();
    virtual int32_t GetGameType();
    // The track the match is raced on: the track the player chose last, or,
    // when he never chose one (a new player) or it is gone, the last
    // installed track, which the track selection would choose for him; -1
    // when no track is installed. The page shows it.
    virtual int32_t GetTrackId();
    // Whether the track can be raced here: configured, and its scene installed.
    virtual bool IsTrackAvailable(int32_t trackId);
    // Shows on the page the track the match will be raced on.
    virtual void ShowTrack();
    // Before the first entry whose nickname is greater by code values, so
    // equal nicknames keep their arrival order.
    virtual void InsertPlayer(PlayerList& list, const PlayerEntry& entry);
    virtual void RemoveFriend(PlayerList::iterator entry);
    virtual void InvitePlayer(const std::wstring& address);
    virtual void MovePlayerToFriends(PlayerEntry* entry);
    virtual void SaveInvitedPlayers();
    // The reserved match has started (the match is the server's push):
    // the application races it on the push's track under the match's id.
    virtual void OnMatchCreated(Object* match);
    virtual void GoBack();
    // The chat roster the page reads.
    virtual FriendRoster& GetRoster();

    const PlayerList& GetInvitedPlayers() const { return mInvited; }
    const PlayerList& GetAvailableFriends() const { return mAvailable; }
    bool IsMatchAcquired() const { return mMatchAcquired; }
    bool IsChatOnline() const { return mChatOnline; }

private:
    void OnRosterChanged();
    void SetCommonBusy(bool busy, bool notify);
    // Tells the server that the player leaves the match: the whole match goes
    // when he is its only invited player.
    void WithdrawFromServer(const PlayerEntry& entry);

    PlayerList mInvited;
    PlayerList mAvailable;
    bool mMatchAcquired;
    bool mChatOnline;
    std::unique_ptr<FriendRoster> mRoster;
};

} // namespace Menu
} // namespace Ro3
