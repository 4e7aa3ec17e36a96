#pragma once
// The friend search of the online race's start menu, pushed over it: adds the
// player whose nick was typed (a search comes first: one hit is added at once,
// several are offered in "friend_add_list", none is told) or removes a
// friend, through the first server session. After a successful change the
// mode's friend list (LiveFriendList) learns of it and the state pops itself.
#include "core/objects/Ptr.h"
#include "modestates/ModeStateBase.h"
#include "net/records/GhostRankInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ro3 {

class CommandBatch;
class RaceModeBase;

class StateRaceLiveFriend : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    // The friend action the start menu sets before the push and reads after
    // the pop: one value for the whole program.
    static constexpr int32_t kActionAdding = 0;
    static constexpr int32_t kActionRemove = 1;
    static constexpr int32_t kActionSearch = 2;
    static int32_t GetFriendAction();
    static void SetFriendAction(int32_t action);
    // Buttons "name0" ... "name9" of "friend_add_list" offer the hits.
    static constexpr int32_t kMaxListedHits = 10;

    StateRaceLiveFriend();
    ~StateRaceLiveFriend() override;

    // The owning race mode.
    virtual RaceModeBase* GetMode() const;
    // The nick the search or the removal is about.
    virtual void SetFriendNick(const std::wstring& nick);
    // Adds the found player: "setfriend" with "active" 1.
    virtual void AddFriend(const std::wstring& nick, int32_t number);

    // Sends the request of the friend action.
    void OnActivation(StateMachineState* previous) override;
    // The answers to this state's requests.
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    GhostRankInfo* GetFriend() const { return mFriend.Get(); }

protected:
    // Hands the batch to the first server session; false (logged) without one.
    virtual bool SendBatch(std::unique_ptr<CommandBatch> batch);

private:
    void Send(std::unique_ptr<CommandBatch> batch);
    // Shows the hits of a search; false when the answer cannot be read.
    bool ShowHits(CommandBatch* batch);
    void OpenBox(const String& dialog, const String& token, const String& key);

    Ptr<GhostRankInfo> mFriend;
};

} // namespace Ro3
