#pragma once
// The online race's menu between runs: the race start menu with the hardcore
// mark and the starts left, and two pages in the place of the ghost menu: the
// ski page (carve, grip and speed of the player's skis for this track and
// weather, edited by sliders, typed numbers, +/- buttons and four presets; a
// sum above 100 refuses the start) and the friends page (the player's
// friends with rank and time in this race, six rows at a time, taken as
// ghost, added through the friend search or removed). The friend list is
// asked of the server once per state and then kept; the mode hands the friend
// search's changes to it.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/records/GhostRankInfo.h"
#include "profile/settings/SkiSettings.h"
#include "race/live/LiveBroadcastList.h"
#include "race/menus/StateStartMenu.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ro3 {

class AppearanceSettings;
class CommandBatch;

class StateRaceLiveStartMenu : public StateStartMenu {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kSkiPage = 100;
    static constexpr int32_t kFriendsPage = 101;
    // Friend rows shown at a time.
    static constexpr int32_t kFriendRows = 6;

    StateRaceLiveStartMenu();
    ~StateRaceLiveStartMenu() override;

    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void OnResume(StateMachineState* popped) override;
    // A broadcast client asks for the broadcasts it can follow (see
    // LiveBroadcastList) while the menu is shown.
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;
    bool OpenSubMenu(int32_t index) override;
    void CloseSubMenu(int32_t index) override;
    bool OpenGhostMenuAtStart() const override { return false; }
    // Locked settings are never stored; invalid ones become the defaults first.
    bool SaveAppearance() override;

    virtual void OpenFriendsPage();
    virtual void OpenSkiPage();
    // The appearance's settings of this track and weather become the edited
    // ones (defaults when they are not valid).
    virtual void LoadSkiSettings();

    // The friend list of the server's answer: "(rank,nick,time,value,edition)"
    // rows, comma-separated, in one pair of brackets; an unreadable list
    // leaves none.
    virtual void SetStartMenuFriends(const std::wstring& list);
    // Appends a copy of the row unless a friend of that nick is listed.
    virtual void AddStartMenuFriend(GhostRankInfo* row);
    // Removes the friend of that nick; later rows move up.
    virtual void RemoveStartMenuFriend(const std::wstring& nick);
    // Shows six friends from that row (at least 0).
    virtual void ShowFriendRows(int32_t first);

    int32_t GetFriendCount() const { return mFriends.GetQuantity(); }
    GhostRankInfo* GetFriend(int32_t index) const;
    bool AreFriendsLoaded() const { return mFriendsLoaded; }
    int32_t GetFirstRow() const { return mFirstRow; }
    SkiSettings* GetEditedSettings() const { return mEdited.Get(); }
    GuiDialog* GetPageDialog() const { return mPageDialog; }
    GuiDialog* GetNetworkBox() const { return mNetworkBox; }
    const LiveBroadcastList& GetBroadcastList() const { return mBroadcastList; }

protected:
    // Hands the batch to the first server session; false (logged) without one.
    virtual bool SendBatch(std::unique_ptr<CommandBatch> batch);
    // Pushes the friend search over this menu for that nick.
    virtual void PushFriendSearch(const std::wstring& nick);
    // The broadcasts of a listing's answer go to the mode (a broadcast
    // client's, which follows them); the unattended editor of TV mode then
    // watches the followed ones in the replay.
    virtual void HandleBroadcastList(CommandBatch* batch, int32_t errorCode);
    // Whether the game watches unattended (TV mode).
    virtual bool IsUnattendedEditor() const;

private:
    void RefreshSkiPage();
    void WriteSkiValues();
    void EditSkiPage(GuiElement* element);
    bool EditFriendsPage(GuiElement* element);
    void CloseNetworkBox();
    void OpenNetworkBox(const String& dialog);
    void SetSumColor(bool valid);
    void FocusMainButton(const char* id);
    // The edited appearance into the profile (not yet saved); false when
    // nothing changed or the settings are locked.
    bool StoreAppearance();

    Ptr<AppearanceSettings> mAppearance;
    GuiDialog* mAdDialog;
    GuiDialog* mPageDialog;
    GuiDialog* mNetworkBox;
    Array<Ptr<GhostRankInfo>> mFriends;
    bool mFriendsLoaded;
    int32_t mFirstRow;
    bool mDragging;
    Ptr<SkiSettings> mDragReference;
    Ptr<SkiSettings> mLastValid;
    Ptr<SkiSettings> mEdited;
    LiveBroadcastList mBroadcastList;
};

} // namespace Ro3
