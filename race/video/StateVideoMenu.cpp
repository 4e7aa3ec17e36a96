/*
 * Runs the menu in which the runs for a video are gathered, and from which the replay is watched
 * or recorded. The race mode holds the records themselves; this state keeps the list stored in the
 * profile and works out which of its entries did not load. On activation the runs come from the
 * profile's list, partly through a pushed StateGetGhost whose result arrives in OnResume, or from
 * the avatars just shown. On deactivation the list is written back. One sub-menu is open at a
 * time, tracked by mSubMenu: the ghost menu is a state of its own on the stack, while the options
 * are a dialog handled here.
 */
#include "race/video/StateVideoMenu.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/widgets/GuiInput.h"
#include "net/commands/RaceCommands.h"
#include "net/records/PlayerInfo.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/GhostMenuStates.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/menus/StateGetGhost.h"

#include <algorithm>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateVideoMenu, "Ro3::Race.StateVideoMenu", ModeStateHelp);

namespace {

// The server's search mode that finds a player's run by name.
constexpr int32_t kVideoGhostSearchByName = 4;

// Without an application the client counts as an ordinary one.
bool VideoMenuIsBroadcastClient()
{
    Application* application = GetSystemApplication();
    return application != nullptr && application->IsBroadcastClient();
}

} // namespace

StateVideoMenu::StateVideoMenu() : mFetching(false), mSubMenu(SUB_NONE), mOptionsDialog(nullptr) {}

StateVideoMenu::~StateVideoMenu() = default;

RaceModeBase* StateVideoMenu::GetMode() const { return RaceMenuMode(this); }

// The name is empty for a null record and for player info that isn't a PlayerInfo. The ghost
// searches compare by this name, so nameless runs are told apart only by type and time.
std::wstring StateVideoMenu::GetRecordPlayerName(RaceDataBase* record)
{
    auto* player = record != nullptr ? dynamic_cast<PlayerInfo*>(record->GetPlayerInfo()) : nullptr;
    return player != nullptr ? player->GetNick() : std::wstring();
}

// ---- Activation

void StateVideoMenu::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    // Left from an earlier activation, these would make OpenSubMenu think the sub-menu is already
    // open, or make CloseSubMenu close a dialog that is gone.
    mOptionsDialog = nullptr;
    mSubMenu = SUB_NONE;
    mSubMenuButton = String();
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    mode->ReleaseHud();
    mFetching = false;
    // The stored list is loaded when no runs are at hand, but not on the way back from a replay,
    // where the avatars supply them. A broadcast client loads it each time.
    if (VideoMenuIsBroadcastClient() || (mode->GetRaceDataCount() == 0 && !mode->IsReplayState(previous))) {
        mFetching = FetchVideoGhosts();
    } else if (mode->GetAvatarQuantity() > 0) {
        // The runs just shown become the runs of the next video.
        mode->FillRaceDataFromAvatars(false);
        // This has to follow the fill above, which reads the avatars.
        mode->RemoveAvatars();
    }
    // mFetching must be settled by now, because the dialog opens the ghost menu at once only when
    // no fetch is running.
    OpenVideoMenuDialog();
    UpdateButtons();
    if (GuiDialog* dialog = GetMainDialog(); dialog != nullptr && mode->GetRaceDataCount() > 0)
        dialog->FocusButtonById("watch");
}

void StateVideoMenu::OnDeactivation(StateMachineState* next)
{
    // The list is saved first, while the mode's records and mMissingGhosts still describe this
    // visit.
    SaveVideoGhosts();
    CloseSubMenu(mSubMenu);
    ModeStateBase::OnDeactivation(next);
}

void StateVideoMenu::OpenVideoMenuDialog()
{
    Profile* profile = RaceMenuProfile();
    // Server sources need a login this profile cannot make by itself.
    if (profile != nullptr && !profile->CanAutoLogin())
        profile->SetVideoType(0);
    SetTextKey("race_videomenu_title", "dialog_replay");
    if (OpenMainDialog("race_videomenu", -1, -1, true) == nullptr) {
        LogError("Ro3StateVideoMenu: dialog 'race_videomenu' missing");
        return;
    }
    // During a fetch the ghost menu waits: OnResume opens it when the fetch state is popped.
    if (!mFetching)
        OpenSubMenu(SUB_GHOSTS);
}

void StateVideoMenu::UpdateButtons()
{
    GuiDialog* dialog = GetMainDialog();
    RaceModeBase* mode = GetMode();
    if (dialog == nullptr || mode == nullptr)
        return;
    // The highlight follows the state actually on top of the stack and not mSubMenu, so it is also
    // right after the ghost menu was popped from elsewhere.
    dialog->SetButtonSelected("ghosts", IsGhostMenuOnTop());
    const bool none = mode->GetRaceDataCount() == 0;
    RaceMenuSetDisabled(dialog, "watch", none);
    RaceMenuSetDisabled(dialog, "record", none);
}

// ---- Runs of the video

bool StateVideoMenu::HasGhost(const std::wstring& name, int32_t dataType, int32_t finalTime)
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return false;
    for (int32_t i = 0; i < mode->GetRaceDataCount(); ++i) {
        RaceDataBase* record = mode->GetRaceData(i);
        // Name, type and final time must all agree, so two runs by one player with different times
        // count as different ghosts.
        if (record != nullptr && record->GetDataType() == dataType && record->GetFinalTime() == finalTime &&
            GetRecordPlayerName(record) == name)
            return true;
    }
    return false;
}

// Leaves the final time out, because an entry of the stored list knows only a name and a type.
// SaveVideoGhosts uses it to match such entries against loaded runs.
bool StateVideoMenu::HasGhostByNameAndType(const std::wstring& name, int32_t dataType)
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return false;
    for (int32_t i = 0; i < mode->GetRaceDataCount(); ++i) {
        RaceDataBase* record = mode->GetRaceData(i);
        if (record != nullptr && record->GetDataType() == dataType && GetRecordPlayerName(record) == name)
            return true;
    }
    return false;
}

bool StateVideoMenu::HasGhostRecord(RaceDataBase* record)
{
    return record != nullptr && HasGhost(GetRecordPlayerName(record), record->GetDataType(), record->GetFinalTime());
}

// Rebuilds the loaded list from the mode and derives from it which stored entries are still
// missing. It has to run after the records have reached the mode, or runs that did arrive would be
// listed as missing.
void StateVideoMenu::SyncGhostList()
{
    RaceModeBase* mode = GetMode();
    mLoadedRecords.SetQuantity(0);
    if (mode == nullptr)
        return;
    for (int32_t i = 0; i < mode->GetRaceDataCount(); ++i)
        mLoadedRecords.Append(Ptr<RaceDataBase>(mode->GetRaceData(i)));
    mMissingGhosts.clear();
    // As many loaded runs as stored entries, or more, end the work with nothing noted as missing;
    // names are compared only when fewer were loaded.
    if (static_cast<size_t>(mLoadedRecords.GetQuantity()) >= mStoredGhosts.size())
        return;
    // Each loaded run strikes out one entry, so duplicates are counted singly. Stored A/1, A/1 and
    // B/2 with one loaded A/1 leave A/1 and B/2.
    mMissingGhosts = mStoredGhosts;
    for (int32_t i = 0; i < mLoadedRecords.GetQuantity(); ++i) {
        RaceDataBase* record = mLoadedRecords[i].Get();
        if (record == nullptr)
            continue;
        const std::wstring name = GetRecordPlayerName(record);
        const auto match = std::find_if(mMissingGhosts.begin(), mMissingGhosts.end(), [&](const VideoGhost& entry) {
            return entry.name == name && entry.dataType == record->GetDataType();
        });
        if (match != mMissingGhosts.end())
            mMissingGhosts.erase(match);
    }
}

// Answers true only when a fetch state was pushed. The answer then arrives in OnResume, which also
// runs SyncGhostList; on false everything obtainable is already in the mode.
bool StateVideoMenu::FetchVideoGhosts()
{
    RaceModeBase* mode = GetMode();
    Profile* profile = RaceMenuProfile();
    mStoredGhosts.clear();
    if (mode == nullptr || profile == nullptr)
        return false;
    std::vector<VideoGhostEntry> stored;
    profile->GetVideoGhosts(stored, GetMaxVideoGhosts());
    for (const VideoGhostEntry& entry : stored)
        mStoredGhosts.push_back(VideoGhost{entry.name, entry.type, 0});

    // Types 1 and 2 come from the server and are skipped without a login. Their entries remain in
    // mStoredGhosts, so SyncGhostList can note them as missing and SaveVideoGhosts can keep them.
    const bool loggedIn = RaceMenuIsLoggedIn();
    // The fetch state queues the commands as their owner and takes the answers.
    StateMachineState* fetcher = mode->GetStateGetGhost();
    Ptr<GhostCommandList> commands(new GhostCommandList());
    for (const VideoGhost& entry : mStoredGhosts) {
        // The type picks the source: 0 is read from the local profiles on the spot, 1 is asked for
        // by track and weather, 2 by the mode's race extra. Other types load nothing.
        if (entry.dataType == 0) {
            AddProfileGhostByName(entry.name);
        } else if (entry.dataType == 1 && loggedIn) {
            commands->Add(new CommandGetGhost(this, kVideoGhostSearchByName, entry.name, mode->GetTrackId(),
                                              mode->GetWeatherId()));
        } else if (entry.dataType == 2 && loggedIn && mode->GetRaceExtra() > 0) {
            commands->Add(
                new CommandGetGhost(this, kVideoGhostSearchByName, entry.name, mode->GetRaceExtra(), false));
        }
    }
    if (!commands->IsEmpty() && fetcher != nullptr) {
        mode->PushGetGhost(commands.Get());
        return true;
    }
    // No fetch state will come back through OnResume here, so the lists are matched now.
    SyncGhostList();
    return false;
}

void StateVideoMenu::AddProfileGhostByName(const std::wstring& name)
{
    RaceModeBase* mode = GetMode();
    ProfileConfig* profiles = RaceMenuProfileConfig();
    if (mode == nullptr || profiles == nullptr)
        return;
    for (int32_t i = 0; i < profiles->GetProfileCount(); ++i) {
        Profile* profile = profiles->GetProfile(i);
        if (profile == nullptr)
            continue;
        // A profile without a nickname goes by its id, converted from UTF-8 so that it can be
        // compared with the wide name.
        std::wstring profileName = profile->GetNickname();
        if (profileName.empty())
            profileName = WideFromUtf8(profile->GetId().GetText());
        if (profileName != name)
            continue;
        String text;
        // A profile counts only with a training run on the current track and weather; otherwise
        // the search goes on, since another profile may bear the same name.
        if (!profile->GetTrainingRace(mode->GetTrackName(), mode->GetWeatherId(), text) || text.IsEmpty())
            continue;
        Ptr<RaceDataBase> record = mode->DeserializeRaceData(text);
        // An unreadable run, one already loaded and one beyond the limit are passed over. Without
        // the duplicate test, a second fetch would add the same run again.
        if (!record || HasGhostRecord(record.Get()) || mode->GetRaceDataCount() >= GetMaxVideoGhosts())
            continue;
        mode->AddRaceData(record.Get());
    }
}

void StateVideoMenu::SaveVideoGhosts()
{
    Profile* profile = RaceMenuProfile();
    RaceModeBase* mode = GetMode();
    if (profile == nullptr || mode == nullptr)
        return;
    std::vector<VideoGhostEntry> list;
    // A broadcast client skips the collecting, so an empty list is stored for it.
    if (!VideoMenuIsBroadcastClient()) {
        // Loaded and missing runs share this limit, and the loaded ones go first. With a limit of
        // 4, three loaded runs and two missing ones, the first missing entry is kept and the
        // second dropped.
        const size_t most = static_cast<size_t>(GetMaxVideoGhosts());
        for (int32_t i = 0; i < mode->GetRaceDataCount() && list.size() < most; ++i) {
            if (RaceDataBase* record = mode->GetRaceData(i))
                list.push_back(VideoGhostEntry{record->GetDataType(), GetRecordPlayerName(record)});
        }
        // Runs the server did not give back this time stay in the list for the next fetch.
        for (const VideoGhost& missing : mMissingGhosts) {
            if (list.size() >= most)
                break;
            if (!HasGhostByNameAndType(missing.name, missing.dataType))
                list.push_back(VideoGhostEntry{missing.dataType, missing.name});
        }
    }
    profile->SetVideoGhosts(list);
    RaceMenuSaveProfiles();
}

// ---- Sub-menus

void StateVideoMenu::OpenSubMenu(int32_t index)
{
    // A click on the button of the open sub-menu therefore changes nothing; it doesn't close it.
    if (index == mSubMenu)
        return;
    // The old sub-menu goes first, because CloseSubMenu resets mSubMenu and mSubMenuButton, which
    // are set anew below.
    CloseSubMenu(mSubMenu);
    if (index == SUB_GHOSTS) {
        PushGhostMenu();
        mSubMenuButton = "ghosts";
    } else if (index == SUB_OPTIONS) {
        OpenOptions();
        mSubMenuButton = "options";
    }
    mSubMenu = index;
    if (GuiDialog* dialog = GetMainDialog(); dialog != nullptr && !mSubMenuButton.IsEmpty())
        dialog->SetButtonSelected(mSubMenuButton, true);
}

// The index only decides whether the ghost menu is popped; an options dialog is closed whenever
// there is one. With SUB_NONE and no dialog this does nothing but reset the fields.
void StateVideoMenu::CloseSubMenu(int32_t index)
{
    if (index == SUB_GHOSTS)
        PopGhostMenu();
    if (mOptionsDialog != nullptr) {
        CloseDialog(mOptionsDialog, -1);
        mOptionsDialog = nullptr;
    }
    // The button is released before its name is cleared below, as the name is the only record of
    // which button was highlighted.
    if (GuiDialog* dialog = GetMainDialog(); dialog != nullptr && !mSubMenuButton.IsEmpty())
        dialog->SetButtonSelected(mSubMenuButton, false);
    mSubMenu = SUB_NONE;
    mSubMenuButton = String();
}

// Answers the mode's ghost menu state whether or not it is on the stack. Code that needs it to be
// showing asks IsGhostMenuOnTop first, as RefreshGhostMenu does.
StateGhostVideoMenu* StateVideoMenu::GetGhostMenu() const
{
    RaceModeBase* mode = GetMode();
    return mode != nullptr ? dynamic_cast<StateGhostVideoMenu*>(mode->GetStateGhostVideoMenu()) : nullptr;
}

bool StateVideoMenu::IsGhostMenuOnTop() const
{
    RaceModeBase* mode = GetMode();
    StateMachineState* top = mode != nullptr ? mode->GetTopState() : nullptr;
    return top != nullptr && top->IsDerived(StateGhostVideoMenu::TYPE);
}

void StateVideoMenu::PushGhostMenu()
{
    RaceModeBase* mode = GetMode();
    // The test for the top state keeps the menu from being pushed twice.
    if (mode == nullptr || IsGhostMenuOnTop())
        return;
    // A private tournament's runs need its id; without one the menu starts on training runs.
    Profile* profile = RaceMenuProfile();
    if (profile != nullptr && profile->GetVideoType() == 2 && mode->GetRaceExtra() < 0)
        profile->SetVideoType(0);
    mode->PushGhostVideoMenu();
}

bool StateVideoMenu::PopGhostMenu()
{
    if (!IsGhostMenuOnTop())
        return false;
    // GetMode needs no null test here: IsGhostMenuOnTop is true only when there is a mode.
    GetMode()->PopState();
    return true;
}

void StateVideoMenu::RefreshGhostMenu()
{
    if (!IsGhostMenuOnTop())
        return;
    if (StateGhostVideoMenu* menu = GetGhostMenu())
        menu->Refresh();
}

void StateVideoMenu::OnResume(StateMachineState* popped)
{
    ModeStateHelp::OnResume(popped);
    if (popped != nullptr && popped->IsDerived(StateGetGhost::TYPE)) {
        // The fetch is over, so the ghost menu may open. It opens first, then takes the fetched
        // records; SyncGhostList reads the mode's runs after that, and the refresh and the buttons
        // come last so that they show the final list.
        mFetching = false;
        OpenSubMenu(SUB_GHOSTS);
        if (StateGhostVideoMenu* menu = GetGhostMenu())
            menu->AddGhosts(static_cast<StateGetGhost*>(popped)->GetFetchedRecords());
        SyncGhostList();
        RefreshGhostMenu();
        UpdateButtons();
        return;
    }
    // When CloseSubMenu or a change of sub-menu has already reset mSubMenu, there is nothing left
    // to tidy here.
    if (popped != nullptr && popped->IsDerived(StateGhostVideoMenu::TYPE) && mSubMenu == SUB_GHOSTS) {
        // The ghost menu closed itself: "ghosts" opens it again.
        if (GuiDialog* dialog = GetMainDialog())
            dialog->SetButtonSelected("ghosts", false);
        mSubMenu = SUB_NONE;
        mSubMenuButton = String();
    }
    UpdateButtons();
}

// ---- Options

void StateVideoMenu::OpenOptions()
{
    GuiDialog* dialog = OpenDialog("race_videomenu_options", -1, -1, false, true);
    if (dialog == nullptr)
        return;
    mOptionsDialog = dialog;
    if (RaceModeBase* mode = GetMode())
        RaceMenuSetText(dialog, "cameralist", mode->GetCameraDialogText());
    System* system = GetSystem();
    Profile* profile = RaceMenuProfile();
    // Without a profile the stored values are 0, and the presets are built from those and the
    // screen size.
    const int32_t storedWidth = profile != nullptr ? profile->GetVideoResolutionX() : 0;
    const int32_t storedHeight = profile != nullptr ? profile->GetVideoResolutionY() : 0;
    const int32_t storedBitrate = profile != nullptr ? profile->GetVideoBitrate() : 0;
    // Built anew each time the box opens, so a changed screen size or newly stored values are
    // taken into account. ShowChoice and OnOptionsGuiEvent do nothing with the presets until this
    // object exists.
    mPresets = std::make_unique<VideoPresets>(system != nullptr ? system->GetWidth() : 0,
                                              system != nullptr ? system->GetHeight() : 0, storedWidth,
                                              storedBitrate);
    const VideoPresets::Choice choice = mPresets->Open(storedWidth, storedHeight, storedBitrate);
    ShowChoice(choice, true, choice.bitrate);
}

// The bitrate to show is passed apart from the choice because the two can differ: while the player
// types, the field shows the typed number after clamping, not the bitrate chosen from it.
void StateVideoMenu::ShowChoice(const VideoPresets::Choice& choice, bool showBitrate, int32_t shownBitrate)
{
    GuiDialog* dialog = mOptionsDialog;
    if (dialog == nullptr || !mPresets)
        return;
    const auto& presets = mPresets->GetPresets();
    // A choice may carry an index outside the list; the preset text is then left as it was.
    if (choice.preset >= 0 && choice.preset < static_cast<int32_t>(presets.size()))
        RaceMenuSetText(dialog, "preset", presets[static_cast<size_t>(choice.preset)].name);
    // The key is the size itself, so a string table may name a size ("1280x720" = "HD").
    const std::wstring size = VideoPresets::SizeText(choice.width, choice.height);
    RaceMenuSetText(dialog, "resolution", RaceMenuText(String(Utf8FromWide(size).c_str())));
    if (showBitrate) {
        const std::wstring text = std::to_wstring(shownBitrate);
        // Only a different text is written. With 800 to show, a field reading "0800" is rewritten
        // to "800", and one already reading "800" is left alone.
        if (RaceMenuGetText(dialog, "bitrate") != text)
            RaceMenuSetText(dialog, "bitrate", text);
    }
}

void StateVideoMenu::StoreChoice(int32_t width, int32_t height, int32_t bitrate)
{
    Profile* profile = RaceMenuProfile();
    if (profile == nullptr)
        return;
    profile->SetVideoResolution(width, height);
    // The minimum is applied here, on the way into the profile: with a minimum of 500, a choice of
    // 300 is stored as 500. What the field shows isn't changed by it.
    profile->SetVideoBitrate(std::max(GetMinBitrate(), bitrate));
}

// Reached from OnGuiEvent by two ways: for elements of the options dialog, and for elements of the
// main dialog with no action of their own there while the options are open. Ids unknown here go on
// to the base.
void StateVideoMenu::OnOptionsGuiEvent(GuiElement* element)
{
    GuiDialog* dialog = mOptionsDialog;
    RaceModeBase* mode = GetMode();
    if (element == nullptr || dialog == nullptr || mode == nullptr || !mPresets) {
        ModeStateHelp::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    // The box's own way out: the menu's "options" opens it again.
    if (id == "close") {
        CloseSubMenu(mSubMenu);
        return;
    }
    if (id == "camera_more" || id == "camera_less") {
        if (id == "camera_more")
            mode->NextCamera();
        else
            mode->PreviousCamera();
        RaceMenuSetText(dialog, "cameralist", mode->GetCameraDialogText());
        return;
    }
    // Stepping the preset changes all three fields, so the step is ignored when the dialog lacks
    // one of them.
    const bool hasFields = dialog->FindElementById("preset", true) != nullptr &&
                           dialog->FindElementById("resolution", true) != nullptr &&
                           dialog->FindElementById("bitrate", true) != nullptr;
    if (id == "preset_less" || id == "preset_more") {
        if (!hasFields)
            return;
        const VideoPresets::Choice choice = mPresets->StepPreset(id == "preset_more" ? 1 : -1);
        ShowChoice(choice, true, choice.bitrate);
        StoreChoice(choice.width, choice.height, choice.bitrate);
        return;
    }
    const bool fromInput = id == "bitrate";
    if (fromInput || id == "resolution_less" || id == "resolution_more") {
        auto* input = dynamic_cast<GuiInput*>(dialog->FindElementById("bitrate", true));
        // The input takes digits only, so its number is never negative.
        const int32_t typed = input != nullptr ? input->GetInt() : 0;
        // The typed bitrate goes into a resolution step as well, so changing the size takes the
        // player's number into account. The signs run opposite to those of the preset:
        // "resolution_less" steps by 1, "resolution_more" by -1.
        const VideoPresets::Choice choice =
            fromInput ? mPresets->TypeBitrate(typed)
                      : mPresets->StepResolution(id == "resolution_less" ? 1 : -1, typed);
        // An emptied field stays empty. Writing a number back at once would keep the player from
        // clearing it to type a new one.
        const bool typedSomething = input != nullptr && !input->GetText().empty();
        ShowChoice(choice, typedSomething, VideoPresets::ClampBitrate(typed));
        StoreChoice(choice.width, choice.height, choice.bitrate);
        return;
    }
    ModeStateHelp::OnGuiEvent(element);
}

// ---- GUI events

void StateVideoMenu::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    const bool main = element != nullptr && GetMainDialog() != nullptr && element->GetOwner() == GetMainDialog();
    if (!main || mode == nullptr) {
        // Events from outside the main dialog belong to the options box only if it is open and
        // owns the element; everything else, a null element included, goes to the base.
        if (element != nullptr && mSubMenu == SUB_OPTIONS && mOptionsDialog != nullptr &&
            element->GetOwner() == mOptionsDialog)
            OnOptionsGuiEvent(element);
        else
            ModeStateHelp::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    if (id == "menu") {
        mode->OpenMainMenu();
    } else if (id == "ghosts") {
        OpenSubMenu(SUB_GHOSTS);
    } else if (id == "options") {
        OpenSubMenu(SUB_OPTIONS);
    } else if (id == "record" || id == "watch") {
        // "record" and "watch" start the same replay and differ only in this flag, so it is set
        // before the change of state.
        mode->SetRecordingAllowed(id == "record");
        if (mode->GetRaceDataCount() > 0) {
            // The sub-menu is closed while this state is still active, which takes the ghost menu
            // off the stack before the mode changes to the replay.
            CloseSubMenu(mSubMenu);
            mode->ChangeToReplay(1);
        }
    } else if (mSubMenu == SUB_OPTIONS) {
        OnOptionsGuiEvent(element);
    } else {
        ModeStateHelp::OnGuiEvent(element);
    }
}

} // namespace Ro3
