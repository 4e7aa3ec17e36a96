/*
 * Runs the online race's start menu with its ski and friends pages, and for a broadcast client the
 * search for broadcasts to follow. GUI events go to the open page first and to the base menu when
 * the page does not use them. Ski edits change the settings inside the player's appearance
 * directly, and StoreAppearance writes that appearance to the profile when the menu is left or the
 * look is saved. Friends are fetched from the server once, and adding or removing one is left to a
 * friend search state pushed over the menu. Server answers come back through HandleEvent, which
 * keeps the unseen broadcast listings apart from the requests that show a network box.
 */
#include "race/live/StateRaceLiveStartMenu.h"

#include "app/application/Application.h"
#include "app/application/SessionErrors.h"
#include "app/system/SystemApplication.h"
#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiSlider.h"
#include "net/commands/CommandSupport.h"
#include "net/commands/RaceCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/Session.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/settings/SkiSettings.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"
#include "race/live/LiveBroadcastFollower.h"
#include "race/live/StateRaceLiveFriend.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/mode/RaceMode.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveStartMenu, "StateRaceLiveStartMenu", StateStartMenu);

namespace {

// The order is the value index used by SkiSettings and by the elements' user ids: 0 carve, 1 grip,
// 2 speed. The names are also the stems of the element ids, such as "grip_slide".
const char* const kLiveSkiValueNames[3] = {"carve", "grip", "speed"};

String LiveStartMenuId(const char* stem, int32_t n)
{
    char id[32];
    std::snprintf(id, sizeof(id), "%s%d", stem, n);
    return String(id);
}

std::wstring LiveStartMenuNumber(int32_t value) { return std::to_wstring(value); }

// A typed value: its leading decimal number, capped at 100 (negative ones are
// left to the settings' own repair); 0 for no number.
int32_t LiveStartMenuTypedValue(const std::wstring& text)
{
    // Limited while still a long, so the cast cannot overflow: "250" gives 100, "-300" gives -100
    // and "abc" gives 0.
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    if (value > 100)
        return 100;
    if (value < -100)
        return -100;
    return static_cast<int32_t>(value);
}

// The value index a ski element carries as user id ("0" to "2"); -1 otherwise.
int32_t LiveStartMenuValueIndex(GuiElement* element)
{
    const String& id = element->GetUserId();
    if (id == "0")
        return 0;
    if (id == "1")
        return 1;
    if (id == "2")
        return 2;
    return -1;
}

// The row number n of an id "stem"+n (one digit 0..5); -1 otherwise.
int32_t LiveStartMenuRowOf(const String& id, const char* stem)
{
    const size_t length = std::char_traits<char>::length(stem);
    const char* text = id.GetText();
    if (std::char_traits<char>::compare(text, stem, length) != 0)
        return -1;
    const char digit = text[length];
    // Exactly one digit must follow the stem: "remove3" gives 3, while "remove6" and "remove12"
    // give -1.
    if (digit < '0' || digit > '5' || text[length + 1] != '\0')
        return -1;
    return digit - '0';
}

} // namespace

StateRaceLiveStartMenu::StateRaceLiveStartMenu()
    : mAdDialog(nullptr),
      mPageDialog(nullptr),
      mNetworkBox(nullptr),
      mFriends(0, 1),
      mFriendsLoaded(false),
      mFirstRow(0),
      mDragging(false)
{
}

StateRaceLiveStartMenu::~StateRaceLiveStartMenu() = default;

GhostRankInfo* StateRaceLiveStartMenu::GetFriend(int32_t index) const
{
    // An index outside the list gives null, which is how a press on a row without a friend is
    // ignored.
    return index >= 0 && index < mFriends.GetQuantity() ? mFriends[index].Get() : nullptr;
}

void StateRaceLiveStartMenu::OnActivation(StateMachineState* previous)
{
    // Dialog pointers left from an earlier activation are dropped before the base class runs, so
    // nothing called from there can use them.
    mAdDialog = nullptr;
    mPageDialog = nullptr;
    mNetworkBox = nullptr;
    mBroadcastList.Reset();
    StateStartMenu::OnActivation(previous);
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    mode->Resume();
    auto* race = dynamic_cast<RaceMode*>(mode);
    if (race != nullptr)
        race->SetFocusAvatar(nullptr);
    Profile* profile = RaceMenuProfile();
    // The stored appearance (Profile::GetAppearance makes a blank one).
    auto* gameProfile = dynamic_cast<GameProfile*>(profile);
    // Without a game profile the appearance stays empty; LoadSkiSettings copes with that and
    // StoreAppearance then stores nothing.
    mAppearance = gameProfile != nullptr ? gameProfile->GetAppearanceSettings() : Ptr<AppearanceSettings>();
    GuiDialog* main = GetMainDialog();
    if (race != nullptr && race->IsHardcore() != 0)
        RaceMenuSetText(main, "hardcoremode", RaceMenuText("pt_hardcoremode"));
    if (race != nullptr && race->GetAllowedStarts() > 0) {
        // The full allowance is shown when no game profile can tell how many starts are left.
        int32_t left = race->GetAllowedStarts();
        if (gameProfile != nullptr)
            left = gameProfile->GetPtData(mode->GetRaceExtra(), race->GetAllowedStarts());
        RaceMenuSetText(main, "startsleft", RaceMenuText("pt_startsleft") + L" " + LiveStartMenuNumber(left));
    }
    // The TV watcher waits here, unattended, until a broadcast is listed.
    if (IsUnattendedEditor()) {
        RaceMenuSetText(main, "tvwait", RaceMenuText("race_tvwait"));
        RaceMenuSetText(main, "tvleave", RaceMenuText("race_tvleave"));
    }
    // Has to come before the ski page opens, since OpenSkiPage leaves the page unfilled when there
    // are no settings to edit.
    LoadSkiSettings();
    OpenSubMenu(kSkiPage);
    OpenHud("ad_startmenu_top", 0, 1, 0, 0.0f);
    if (previous != nullptr && previous->IsDerived(StateRaceLiveFriend::TYPE))
        ShowFriendRows(mFirstRow);
    FocusMainButton("race");
    if (mode->IsTrainingRace() || mode->IsRaceType8())
        RaceMenuSetDisabled(main, "friends", true);
}

void StateRaceLiveStartMenu::OnDeactivation(StateMachineState* next)
{
    CloseNetworkBox();
    // Edited ski values are kept even when the menu is left without a start.
    StoreAppearance();
    // StoreAppearance has only put the text into the profile object, so the profiles are saved
    // after it.
    RaceMenuSaveProfiles();
    StateStartMenu::OnDeactivation(next);
}

void StateRaceLiveStartMenu::FocusMainButton(const char* id)
{
    GuiDialog* main = GetMainDialog();
    if (main == nullptr)
        return;
    // A missing element, or one that is not a button, leaves the focus where it was.
    if (auto* button = dynamic_cast<GuiButton*>(main->FindElementById(id, false)))
        button->TakeFocus();
}

void StateRaceLiveStartMenu::LoadSkiSettings()
{
    RaceModeBase* mode = GetMode();
    // Settings belong to a track and weather, so each activation looks them up for the race at
    // hand.
    if (mAppearance && mode != nullptr)
        mEdited = mAppearance->GetSkiSettings(mode->GetTrackName(), mode->GetWeatherId());
    if (!mEdited)
        mEdited = Ptr<SkiSettings>(new SkiSettings(mode != nullptr ? mode->GetTrackName() : String(),
                                                   mode != nullptr ? mode->GetWeatherId() : 3));
    // Settings that break their own rules are replaced by the track's defaults before the page can
    // show them.
    if (!mEdited->IsValid())
        mEdited->ApplyTrackDefaults();
    // One object throughout: edits change the appearance's settings in place.
    mLastValid = mEdited;
    mDragReference = mEdited;
}

bool StateRaceLiveStartMenu::OpenSubMenu(int32_t index)
{
    // The base class decides first whether the sub-menu may open; if it refuses, no page is built.
    // Indexes other than the two pages here are left to it entirely, such as the 1 that a friend's
    // ghost button opens.
    if (!StateStartMenu::OpenSubMenu(index))
        return false;
    const char* button = nullptr;
    if (index == kSkiPage) {
        button = "ski";
        OpenSkiPage();
    } else if (index == kFriendsPage) {
        button = "friends";
        OpenFriendsPage();
    }
    if (GuiDialog* main = GetMainDialog(); main != nullptr && button != nullptr)
        main->SetButtonSelected(button, true);
    return true;
}

void StateRaceLiveStartMenu::CloseSubMenu(int32_t index)
{
    // Both pointers are cleared together with their dialogs, because the page methods take a null
    // mPageDialog as the sign that no page is open. The index matters only for the button that
    // loses its selection.
    if (mAdDialog != nullptr) {
        CloseDialog(mAdDialog, -1);
        mAdDialog = nullptr;
    }
    if (mPageDialog != nullptr) {
        CloseDialog(mPageDialog, -1);
        mPageDialog = nullptr;
    }
    if (GuiDialog* main = GetMainDialog()) {
        if (index == kSkiPage)
            main->SetButtonSelected("ski", false);
        else if (index == kFriendsPage)
            main->SetButtonSelected("friends", false);
    }
    StateStartMenu::CloseSubMenu(index);
}

void StateRaceLiveStartMenu::OpenSkiPage()
{
    mAdDialog = OpenHud("ad_startmenu_ski", 0, 1, 1, 0.0f);
    mPageDialog = OpenDialog("race_ski", -1, -1, false, false);
    // A drag cannot continue across a reopened page, so the next slider event starts a new one.
    mDragging = false;
    if (mPageDialog == nullptr || !mEdited)
        return;
    WriteSkiValues();
    RaceMenuSetText(mPageDialog, "sum", LiveStartMenuNumber(mEdited->GetSum()));
    SetSumColor(mEdited->GetSum() <= 100);
    // Locked settings are shown but cannot be changed. Disabling the controls is one half of that;
    // OnGuiEvent also keeps events away from EditSkiPage, and StoreAppearance refuses to store
    // them.
    const bool locked = mEdited->IsLocked();
    if (locked) {
        for (const char* value : kLiveSkiValueNames) {
            const String stem(value);
            RaceMenuSetDisabled(mPageDialog, (stem + "_slide").GetText(), true);
            RaceMenuSetDisabled(mPageDialog, (stem + "_value").GetText(), true);
            RaceMenuSetDisabled(mPageDialog, (stem + "_plus").GetText(), true);
            RaceMenuSetDisabled(mPageDialog, (stem + "_minus").GetText(), true);
        }
        for (int32_t n = 0; n < 4; ++n)
            RaceMenuSetDisabled(mPageDialog, LiveStartMenuId("preset", n).GetText(), true);
    }
    RaceMenuSetText(mPageDialog, "preset3", RaceMenuText(locked ? "dialog_preset" : "race_ski_preset3"));
    RefreshSkiPage();
}

void StateRaceLiveStartMenu::SetSumColor(bool valid)
{
    GuiStack* stack = GetDialogStack();
    if (stack == nullptr || mPageDialog == nullptr)
        return;
    ColorRGBA color;
    stack->GetColor(color, valid ? "valid" : "invalid");
    mPageDialog->SetElementColor("sum", color, GuiText::TYPE);
}

void StateRaceLiveStartMenu::WriteSkiValues()
{
    if (mPageDialog == nullptr || !mEdited)
        return;
    // Brings fields and sliders into line with the settings. All three values are written, not
    // just the one touched, because Rebalance and FixSum work on the settings as a whole.
    for (int32_t i = 0; i < 3; ++i) {
        const String stem(kLiveSkiValueNames[i]);
        const int32_t value = mEdited->GetValue(i);
        RaceMenuSetText(mPageDialog, (stem + "_value").GetText(), LiveStartMenuNumber(value));
        if (auto* slider = dynamic_cast<GuiSlider*>(mPageDialog->FindElementById(stem + "_slide", false)))
            slider->SetValue(static_cast<float>(value), false);
    }
}

void StateRaceLiveStartMenu::RefreshSkiPage()
{
    if (mPageDialog == nullptr || !mEdited)
        return;
    // This looks at "preset0" to "preset2", while the search for a match below includes 3. A match
    // of 3 therefore always differs from the selected number and selects its button afresh.
    int32_t selected = -1;
    for (int32_t n = 0; n < 3; ++n) {
        auto* button = dynamic_cast<GuiButton*>(mPageDialog->FindElementById(LiveStartMenuId("preset", n), false));
        if (button != nullptr && button->IsSelected())
            selected = n;
    }
    int32_t match = -1;
    // Ends at the first preset that fits. mLastValid points to the same object as mEdited, so the
    // comparison is with the values as just edited.
    for (int32_t n = 0; n < 4 && match < 0; ++n) {
        if (mLastValid->IsPreset(n))
            match = n;
    }
    // Values that fit no preset leave the whole radio group unselected, as after a single step
    // away from one.
    if (match < 0) {
        mPageDialog->DeselectRadioGroup("preset");
    } else if (match != selected) {
        mPageDialog->DeselectRadioGroup("preset");
        if (auto* button =
                dynamic_cast<GuiButton*>(mPageDialog->FindElementById(LiveStartMenuId("preset", match), false)))
            button->SetSelected(true);
    }
    const int32_t sum = mEdited->GetSum();
    RaceMenuSetText(mPageDialog, "sum", LiveStartMenuNumber(sum) + L" %");
    // More than 100 blocks the start: 40, 35 and 30 make 105, so "race" is disabled and the sum
    // takes the invalid colour. Exactly 100 or less enables the button again.
    if (sum > 100) {
        RaceMenuSetDisabled(GetMainDialog(), "race", true);
        SetSumColor(false);
    } else {
        mLastValid = mEdited;
        RaceMenuSetDisabled(GetMainDialog(), "race", false);
        SetSumColor(true);
    }
}

// Relies on OnGuiEvent having checked that the page is open and that the settings exist and are
// not locked. Each branch changes the settings first, then writes them back to the controls, then
// refreshes the sum and presets.
void StateRaceLiveStartMenu::EditSkiPage(GuiElement* element)
{
    const String& id = element->GetId();
    const int32_t index = LiveStartMenuValueIndex(element);
    if (id == "carve_slide" || id == "grip_slide" || id == "speed_slide") {
        if (index < 0)
            return;
        // The reference is chosen when a drag begins and left alone by the events that follow
        // within the same drag.
        if (!mDragging)
            mDragReference = mLastValid;
        // All three sliders are read, and the cast drops fractions, so a position of 33.7 counts
        // as 33. WriteSkiValues later moves the sliders to the whole numbers.
        for (int32_t i = 0; i < 3; ++i) {
            const String stem(kLiveSkiValueNames[i]);
            if (auto* slider = dynamic_cast<GuiSlider*>(mPageDialog->FindElementById(stem + "_slide", false)))
                mEdited->SetValue(i, static_cast<int32_t>(slider->GetValue()));
        }
        mEdited->Rebalance(index, mDragReference);
        mLastValid = mEdited;
        WriteSkiValues();
        RefreshSkiPage();
        // A slider that is still selected counts as being dragged, so the next event keeps the
        // present reference.
        auto* slider = dynamic_cast<GuiSlider*>(element);
        mDragging = slider != nullptr && slider->IsSelected();
        return;
    }
    if (id == "carve_plus" || id == "grip_plus" || id == "speed_plus" || id == "carve_minus" || id == "grip_minus" ||
        id == "speed_minus") {
        if (index < 0)
            return;
        const bool plus = id == "carve_plus" || id == "grip_plus" || id == "speed_plus";
        // One press can leave the range at either end. Taking 1 from a value of 0 gives -1, which
        // is rebalanced without a reference; adding 1 to the 40 of 40, 30 and 30 gives a sum of
        // 101, which is rebalanced with one. The negative case is tested first and excludes the
        // other.
        mEdited->SetValue(index, mEdited->GetValue(index) + (plus ? 1 : -1));
        if (mEdited->GetCarve() < 0 || mEdited->GetGrip() < 0 || mEdited->GetSpeed() < 0)
            mEdited->Rebalance(index, Ptr<SkiSettings>());
        else if (mEdited->GetSum() > 100)
            mEdited->Rebalance(index, mLastValid);
        mLastValid = mEdited;
        WriteSkiValues();
        RefreshSkiPage();
        return;
    }
    if (id == "carve_value" || id == "grip_value" || id == "speed_value") {
        if (index < 0)
            return;
        // The other two fields are read again as well, so that the settings match what the page
        // shows before the sum is fixed around the edited value.
        for (int32_t i = 0; i < 3; ++i) {
            const String stem(kLiveSkiValueNames[i]);
            mEdited->SetValue(i, LiveStartMenuTypedValue(RaceMenuGetText(mPageDialog, (stem + "_value").GetText())));
        }
        mEdited->FixSum(index);
        WriteSkiValues();
        RefreshSkiPage();
        return;
    }
    const char* text = id.GetText();
    if (std::char_traits<char>::compare(text, "preset", 6) == 0 && text[6] >= '0' && text[6] <= '9' &&
        text[7] == '\0') {
        // The digit in the id is the preset number, so "preset2" selects preset 2. Ids that match
        // none of the branches change nothing.
        mEdited->SetPreset(text[6] - '0');
        mLastValid = mEdited;
        WriteSkiValues();
        RefreshSkiPage();
    }
}

void StateRaceLiveStartMenu::OpenFriendsPage()
{
    mPageDialog = OpenDialog("race_friends", -1, -1, false, false);
    RaceMenuSetText(mPageDialog, "up", std::wstring());
    RaceMenuSetText(mPageDialog, "down", std::wstring());
    RaceMenuSetText(mPageDialog, "name", std::wstring());
    // Shows the friends already held; on the first opening that is an empty page until the answer
    // arrives.
    ShowFriendRows(0);
    RaceModeBase* mode = GetMode();
    // mFriendsLoaded is set by an answer that could be read, so a failed request is repeated the
    // next time the page opens. Race type 2 asks by track and weather, other types by the race's
    // extra value.
    if (!mFriendsLoaded && mode != nullptr) {
        auto batch = std::make_unique<CommandBatch>();
        if (mode->GetRaceType() == 2)
            batch->Add(new CommandGetFriends(this, mode->GetTrackId(), mode->GetWeatherId()));
        else
            batch->Add(new CommandGetFriends(this, mode->GetRaceExtra()));
        SendBatch(std::move(batch));
        SetTextKey("networkbox_message", "transfer_getfriends");
        OpenNetworkBox("networkbox");
    }
    if (mPageDialog != nullptr) {
        if (auto* name = dynamic_cast<GuiButton*>(mPageDialog->FindElementById("name", false)))
            name->TakeFocus();
    }
}

void StateRaceLiveStartMenu::ShowFriendRows(int32_t first)
{
    // The offset is limited at the lower end and kept even if the friends page is not showing; the
    // drawing below needs the page.
    mFirstRow = first < 0 ? 0 : first;
    if (mPageDialog == nullptr || mPageDialog->GetId() != "race_friends")
        return;
    Profile* profile = RaceMenuProfile();
    std::wstring ghostNick;
    bool friendGhost = false;
    // Ghost mode 4 is the one that the rows' ghost buttons set, with the friend's nick as
    // parameter. The row with that nick gets its ghost button selected.
    if (profile != nullptr && profile->GetGhostMode() == 4) {
        ghostNick = profile->GetGhostParameter();
        friendGhost = true;
    }
    const int32_t count = mFriends.GetQuantity();
    for (int32_t n = 0; n < kFriendRows; ++n) {
        // Row n of the page stands for list entry mFirstRow + n: with mFirstRow at 6, row 2 shows
        // entry 8.
        const int32_t r = mFirstRow + n;
        const String ghost = LiveStartMenuId("ghost", n);
        const String remove = LiveStartMenuId("remove", n);
        if (r < count) {
            GhostRankInfo* row = mFriends[r].Get();
            RaceMenuSetText(mPageDialog, LiveStartMenuId("name", n).GetText(), row->GetPlayerName());
            // Ranks and times below 1 mean that there is none, and placeholders are shown for
            // them.
            RaceMenuSetText(mPageDialog, LiveStartMenuId("rank", n).GetText(),
                            row->GetRank() < 1 ? std::wstring(L"-") : LiveStartMenuNumber(row->GetRank()));
            RaceMenuSetText(mPageDialog, LiveStartMenuId("time", n).GetText(),
                            row->GetTime() < 1 ? std::wstring(L"-:--.---")
                                               : RaceModeBase::FormatTime(row->GetTime(), 3));
            // A friend without a time has no run to race against, so the ghost button is disabled
            // at 0.
            RaceMenuSetDisabled(mPageDialog, ghost.GetText(), row->GetTime() == 0);
            RaceMenuSetText(mPageDialog, ghost.GetText(), std::wstring());
            RaceMenuSetText(mPageDialog, remove.GetText(), std::wstring());
            RaceMenuSetHidden(mPageDialog, ghost.GetText(), false);
            RaceMenuSetHidden(mPageDialog, remove.GetText(), false);
            if (auto* button = dynamic_cast<GuiButton*>(mPageDialog->FindElementById(ghost, false)))
                button->SetSelected(friendGhost && row->GetPlayerName() == ghostNick);
        } else {
            // Rows past the end of the list are cleared and their buttons hidden, or they would
            // keep the friends of the page shown before.
            RaceMenuSetText(mPageDialog, LiveStartMenuId("name", n).GetText(), std::wstring());
            RaceMenuSetText(mPageDialog, LiveStartMenuId("rank", n).GetText(), std::wstring());
            RaceMenuSetText(mPageDialog, LiveStartMenuId("time", n).GetText(), std::wstring());
            RaceMenuSetHidden(mPageDialog, ghost.GetText(), true);
            RaceMenuSetHidden(mPageDialog, remove.GetText(), true);
        }
    }
    // "down" is disabled as soon as the page reaches the last friend, which includes a list that
    // ends exactly with the page. EditFriendsPage depends on this, since it does not check the
    // upper end itself.
    RaceMenuSetDisabled(mPageDialog, "up", mFirstRow < 1);
    RaceMenuSetDisabled(mPageDialog, "down", mFirstRow + kFriendRows >= count);
}

void StateRaceLiveStartMenu::SetStartMenuFriends(const std::wstring& list)
{
    // The old list goes first, so an unreadable answer leaves the menu with no friends. The new
    // rows are read into a separate array and taken over only when the whole text could be read.
    mFriends.SetQuantity(0);
    Array<Ptr<GhostRankInfo>> rows(0, 1);
    if (!ReadPlayerList(list, rows)) {
        LogError("StateRaceLiveStartMenu: unreadable friend list");
        return;
    }
    for (int32_t i = 0; i < rows.GetQuantity(); ++i)
        mFriends.Append(rows[i]);
}

void StateRaceLiveStartMenu::AddStartMenuFriend(GhostRankInfo* row)
{
    if (row == nullptr)
        return;
    // Nicks identify friends: when the nick is already listed, the existing row stays as it is and
    // the new one is ignored.
    for (int32_t i = 0; i < mFriends.GetQuantity(); ++i) {
        if (mFriends[i]->GetPlayerName() == row->GetPlayerName())
            return;
    }
    // A copy: the friend search reuses its row for the next request.
    mFriends.Append(Ptr<GhostRankInfo>(new GhostRankInfo(row->GetRank(), row->GetPlayerName(), row->GetTime(),
                                                         row->GetValue(), row->GetEdition(), row->GetExtra())));
}

void StateRaceLiveStartMenu::RemoveStartMenuFriend(const std::wstring& nick)
{
    for (int32_t i = 0; i < mFriends.GetQuantity(); ++i) {
        if (mFriends[i]->GetPlayerName() == nick) {
            // Removing an entry shifts those behind it, so the loop ends here instead of going on
            // with a stale index.
            mFriends.RemoveAt(i);
            return;
        }
    }
}

// Returns true when the event is used up; on false OnGuiEvent passes it to the base class.
bool StateRaceLiveStartMenu::EditFriendsPage(GuiElement* element)
{
    const String& id = element->GetId();
    if (id == "up") {
        // The result may be negative, for which ShowFriendRows starts at 0.
        ShowFriendRows(mFirstRow - kFriendRows);
        return true;
    }
    if (id == "down") {
        ShowFriendRows(mFirstRow + kFriendRows);
        return true;
    }
    if (id == "name")
        return true;
    if (id == "add") {
        if (mPageDialog->FindElementById("name", false) == nullptr)
            return true;
        // The action has to be set before the push, because the search state reads it during its
        // activation to choose between search and removal.
        StateRaceLiveFriend::SetFriendAction(StateRaceLiveFriend::kActionSearch);
        const std::wstring nick = RaceMenuGetText(mPageDialog, "name");
        if (!nick.empty())
            PushFriendSearch(nick);
        return true;
    }
    if (const int32_t n = LiveStartMenuRowOf(id, "remove"); n >= 0) {
        // The row on the page plus the offset gives the list entry. The friend stays in the list
        // for now and is removed once the server has confirmed it.
        if (GhostRankInfo* row = GetFriend(mFirstRow + n)) {
            StateRaceLiveFriend::SetFriendAction(StateRaceLiveFriend::kActionRemove);
            PushFriendSearch(row->GetPlayerName());
        }
        return true;
    }
    if (const int32_t n = LiveStartMenuRowOf(id, "ghost"); n >= 0) {
        GhostRankInfo* row = GetFriend(mFirstRow + n);
        Profile* profile = RaceMenuProfile();
        if (row != nullptr && profile != nullptr) {
            // Mode and nick belong together in the profile: ShowFriendRows reads both to find the
            // row to mark. They are set before the other sub-menu opens.
            profile->SetGhostMode(4);
            profile->SetGhostParameter(row->GetPlayerName());
            SetGhostChanged(true);
            OpenSubMenu(1);
        }
        return true;
    }
    if (id == "retry") {
        // Opening the page again is what repeats the request, because mFriendsLoaded is still
        // false after a failed one.
        CloseNetworkBox();
        CloseSubMenu(kFriendsPage);
        OpenSubMenu(kFriendsPage);
        return true;
    }
    return false;
}

void StateRaceLiveStartMenu::PushFriendSearch(const std::wstring& nick)
{
    RaceModeBase* mode = GetMode();
    StateMachineState* search = mode != nullptr && mode->GetStateManager() != nullptr
                                      ? mode->GetStateManager()->FindState(StateRaceLiveFriend::TYPE)
                                      : nullptr;
    auto* friendSearch = dynamic_cast<StateRaceLiveFriend*>(search);
    if (friendSearch == nullptr) {
        LogError("StateRaceLiveStartMenu: no friend search state");
        return;
    }
    // The nick must be in place before the push, since the search state builds its request from it
    // while being activated.
    friendSearch->SetFriendNick(nick);
    mode->PushState(friendSearch);
}

void StateRaceLiveStartMenu::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr)
        return;
    const String& id = element->GetId();
    if (id == "menu") {
        OpenMainMenu();
        return;
    }
    if (id == "ski") {
        OpenSubMenu(kSkiPage);
        return;
    }
    if (id == "friends") {
        OpenSubMenu(kFriendsPage);
        return;
    }
    // There is no return here: after the box is closed, "cancel" still goes on to the open page or
    // the base menu.
    if (id == "cancel")
        CloseNetworkBox();
    // Compares the element's owner so that controls of other dialogs are not taken for page
    // controls. "retry" sits in a network box and is therefore let through to the friends page by
    // its id.
    const bool onPage = mPageDialog != nullptr && element->GetOwner() == mPageDialog;
    if (GetOpenSubMenu() == kSkiPage && id == "retry") {
        CloseNetworkBox();
        return;
    }
    if (GetOpenSubMenu() == kSkiPage && onPage && mEdited && !mEdited->IsLocked()) {
        EditSkiPage(element);
        // Slider and field events continue to the base class after the edit, while the step and
        // preset buttons end here. Events on a locked ski page skip the edit and go straight to
        // the base class.
        const bool passOn = id == "carve_slide" || id == "grip_slide" || id == "speed_slide" ||
                            id == "carve_value" || id == "grip_value" || id == "speed_value";
        if (!passOn)
            return;
    } else if (GetOpenSubMenu() == kFriendsPage && (onPage || id == "retry") && EditFriendsPage(element)) {
        return;
    }
    StateStartMenu::OnGuiEvent(element);
}

bool StateRaceLiveStartMenu::SendBatch(std::unique_ptr<CommandBatch> batch)
{
    NetworkHost* host = GetNetworkHost();
    Session* session = host != nullptr ? host->GetSession(0) : nullptr;
    // Without a session the batch is destroyed on return. Update needs the false to restart the
    // listing's countdown.
    if (session == nullptr) {
        LogError("StateRaceLiveStartMenu: no server session");
        return false;
    }
    NetworkProfile* profile = host->GetProfile();
    session->SetUserData(host->GetOption("edition"), host->GetOption("language"),
                         profile != nullptr ? profile->GetNickname() : std::wstring(),
                         profile != nullptr ? profile->GetPassword() : String(), host->GetVersionHashText(),
                         profile != nullptr ? profile->GetUsername() : std::wstring());
    // Ownership of the batch is given up here, and HandleEvent recognises the answer by this state
    // as its user data.
    session->SendRequest(batch.release(), GetMode(), this, false);
    return true;
}

void StateRaceLiveStartMenu::CloseNetworkBox()
{
    // May be called with no box open; clearing the pointer makes a second call do nothing.
    if (mNetworkBox != nullptr) {
        CloseDialog(mNetworkBox, -1);
        mNetworkBox = nullptr;
    }
}

void StateRaceLiveStartMenu::OpenNetworkBox(const String& dialog)
{
    // One network box at a time: the former one is closed first, as its pointer would otherwise be
    // lost.
    CloseNetworkBox();
    mNetworkBox = OpenDialog(dialog, 1, -1, false, false);
    if (mNetworkBox == nullptr)
        LogError("StateRaceLiveStartMenu: dialog '%s' missing", dialog.GetText());
}

void StateRaceLiveStartMenu::Update(double frameTime)
{
    StateStartMenu::Update(frameTime);
    RaceModeBase* mode = GetMode();
    Application* application = GetSystemApplication();
    // Listings are for a broadcast client whose mode can follow broadcasts. While one of these
    // early returns applies, the countdown stands still because no frame time reaches it.
    if (mode == nullptr || application == nullptr || !application->IsBroadcastClient() ||
        dynamic_cast<LiveBroadcastFollower*>(mode) == nullptr)
        return;
    // A state over the menu (the look stored on the server before the race
    // starts, the friend search) has its own request under way on the same
    // session, which a listing would cancel: the race then never started.
    if (mode->GetTopState() != this)
        return;
    Profile* profile = RaceMenuProfile();
    std::unique_ptr<CommandBatch> batch =
        mBroadcastList.Update(frameTime, this, profile != nullptr ? profile->GetNickname() : std::wstring(),
                              mode->GetTrackId(), mode->GetWeatherId());
    // The list already counts the batch as sent, so a failure must be reported or it would wait
    // forever for an answer.
    if (batch && !SendBatch(std::move(batch)))
        mBroadcastList.OnSendFailed();
}

bool StateRaceLiveStartMenu::IsUnattendedEditor() const { return Application::IsTvMode(); }

void StateRaceLiveStartMenu::HandleBroadcastList(CommandBatch* batch, int32_t errorCode)
{
    RaceModeBase* mode = GetMode();
    auto* follower = dynamic_cast<LiveBroadcastFollower*>(mode);
    if (follower == nullptr) {
        // An answer did arrive, but there is nobody to take it; this call is used to end the
        // waiting and start the countdown again.
        mBroadcastList.OnSendFailed();
        return;
    }
    // The new entries come back as a separate vector, so the mode can extend its followed list in
    // the loop below without disturbing what is being read.
    const std::vector<LiveBroadcastPoll::Followed> found = mBroadcastList.HandleAnswer(
        batch, errorCode, follower->GetFollowedBroadcasts(), mode->GetTrackId(), mode->GetWeatherId());
    for (const LiveBroadcastPoll::Followed& entry : found)
        follower->FollowBroadcast(entry);
    // Asks the mode's list rather than the new entries, since FollowBroadcast may have refused
    // them. An unattended editor starts watching as soon as at least one broadcast is followed.
    if (IsUnattendedEditor() && !follower->GetFollowedBroadcasts().empty()) {
        LogInfoTo(gLogBroadcast, "StateRaceLiveStartMenu: watching %d broadcasts",
                  static_cast<int>(follower->GetFollowedBroadcasts().size()));
        mode->ChangeToReplay(0);
    }
}

bool StateRaceLiveStartMenu::HandleEvent(Event* event)
{
    auto* answer = dynamic_cast<SessionEvent*>(event);
    if (answer == nullptr || answer->GetUserData() != this || GetGuiStack() == nullptr)
        return StateStartMenu::HandleEvent(event);
    // The listing runs unseen: a failed one is simply asked again.
    if (LiveBroadcastList::IsListing(answer->GetBatch())) {
        HandleBroadcastList(answer->GetBatch(), answer->GetErrorCode());
        return true;
    }
    // The box of the finished request goes before its outcome is looked at; the error paths below
    // open another if needed.
    CloseNetworkBox();
    auto* stack = dynamic_cast<GuiStackAccess*>(GetDialogStack());
    String box = "messagebox";
    if (answer->GetErrorCode() != 0) {
        if (HandleSessionError(stack, answer->GetErrorCode(), box, answer->GetErrorMessage()))
            OpenNetworkBox(box);
        return true;
    }
    CommandBatch* batch = answer->GetBatch();
    // Without a batch the status is malformed, so the cases that read from the batch are not
    // reached with a null pointer.
    int32_t status = batch != nullptr ? batch->GetStatus() : CommandBatch::Malformed;
    if (status == CommandBatch::Answered) {
        // The first command alone is examined. If it is not a friend list, or cannot be parsed,
        // the answer falls through to the malformed case.
        auto* friends = dynamic_cast<CommandGetFriends*>(batch->GetCommand(0));
        if (friends != nullptr && friends->ParseResponse()) {
            SetStartMenuFriends(friends->GetFriendList());
            mFriendsLoaded = true;
            // Fills the page from the top; if the player has moved to another page meanwhile, just
            // the offset is reset.
            ShowFriendRows(0);
            return true;
        }
        status = CommandBatch::Malformed;
    }
    switch (status) {
    case CommandBatch::GaveUp:
        SetTextKey("networkbox_retry_message", "message_network_retry");
        OpenNetworkBox("networkbox_retry");
        break;
    case CommandBatch::CommandFailed:
        if (HandleSessionError(stack, batch->GetErrorCode(), box, batch->GetErrorMessage()))
            OpenNetworkBox(box);
        break;
    case CommandBatch::Malformed:
        SetTextKey("networkbox_message", "message_network_error");
        OpenNetworkBox("networkbox");
        break;
    default:
        break;
    }
    return true;
}

void StateRaceLiveStartMenu::OnResume(StateMachineState* popped)
{
    StateStartMenu::OnResume(popped);
    if (popped == nullptr || !popped->IsDerived(StateRaceLiveFriend::TYPE))
        return;
    const int32_t count = mFriends.GetQuantity();
    const int32_t action = StateRaceLiveFriend::GetFriendAction();
    if (action == StateRaceLiveFriend::kActionAdding) {
        // A new friend is appended, so the page with the last entry is shown. Integer division
        // finds its first row: with 6 rows a page and 14 friends, 13 / 6 * 6 gives 12. The action
        // reads kActionAdding here because the search state changed it on the way.
        ShowFriendRows(count > 0 ? (count - 1) / kFriendRows * kFriendRows : 0);
    } else {
        ShowFriendRows(mFirstRow);
    }
    if (mPageDialog == nullptr)
        return;
    GuiElement* focus = nullptr;
    // After a removal the focus goes to the "remove" button with the number that the last friend
    // has on its page: for 14 friends and 6 rows, 13 % 6 gives "remove1". With an empty list, or
    // after another action, the name field takes it.
    if (action == StateRaceLiveFriend::kActionRemove && count > 0)
        focus = mPageDialog->FindElementById(LiveStartMenuId("remove", (count - 1) % kFriendRows), false);
    else
        focus = mPageDialog->FindElementById("name", false);
    if (auto* button = dynamic_cast<GuiButton*>(focus))
        button->TakeFocus();
}

// True means that the profile received a new text. False covers a missing appearance or profile,
// locked settings and a look that has not changed.
bool StateRaceLiveStartMenu::StoreAppearance()
{
    Profile* profile = RaceMenuProfile();
    if (!mAppearance || profile == nullptr || (mLastValid && mLastValid->IsLocked()))
        return false;
    // Repairs the settings before they are written. They are the object inside the appearance, so
    // the serialized text below contains the repair and the player's edits.
    if (mLastValid && !mLastValid->IsValid())
        mLastValid->ApplyTrackDefaults();
    const String text = mAppearance->GetSerializedString();
    if (text == profile->GetOnlineAppearance())
        return false;
    profile->SetOnlineAppearance(text);
    return true;
}

bool StateRaceLiveStartMenu::SaveAppearance()
{
    // The menu's own appearance object holds the edits: the engine menu's
    // would store a blank look over the player's.
    if (!StoreAppearance())
        return false;
    // The profile is saved even when nobody is logged in, so the look is kept locally although the
    // server is not told.
    RaceMenuSaveProfiles();
    RaceModeBase* mode = GetMode();
    if (!RaceMenuIsLoggedIn() || mode == nullptr)
        return false;
    // Returning true tells the caller that a request to store the look on the server has been
    // started.
    mode->PushSetProperty("appearance", mAppearance->GetSerializedString());
    return true;
}

} // namespace Ro3
