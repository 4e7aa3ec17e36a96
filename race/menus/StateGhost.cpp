/*
 * Lets the player choose where a ghost comes from and which one it is: a profile's training race,
 * a saved race or a search on the server. The choices live in the active profile; button events
 * step them and RefreshSource writes them back to the dialog, so both must agree on the source
 * type. Prepare has to run first, since it fills the allowed types and the saved races. Fetches
 * run in StateGetGhost, and OnResume picks up their outcome, either a record or the answer to
 * whether anybody has raced.
 */
#include "race/menus/StateGhost.h"

#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/widgets/GuiInput.h"
#include "net/commands/RaceCommands.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/menus/StateGetGhost.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateGhost, "Ro3::Race.StateGhost", ModeStateHelp);

StateGhost::StateGhost() : mGhostChanged(false) {}

RaceModeBase* StateGhost::GetMode() const { return RaceMenuMode(this); }

// These numbers are the source types used throughout the class and stored in the profile as its
// video type. An unknown type gives an empty key, for which ShowSourceType shows an empty text.
const char* StateGhost::GetSourceTypeKey(int32_t type)
{
    switch (type) {
    case 0:
        return "dialog_training";
    case 1:
        return "dialog_qualify";
    case 2:
        return "dialog_challenge";
    case 3:
        return "dialog_privatetournament";
    case 4:
        return "dialog_savedraces";
    default:
        return "";
    }
}

// Types and saved races are snapshots: after a login or a change of track or weather this has to
// run again.
void StateGhost::Prepare()
{
    FillSourceTypes();
    LoadSavedRaces();
}

void StateGhost::LoadSavedRaces()
{
    mSavedRaceTexts.clear();
    mSavedRaceNames.clear();
    RaceModeBase* mode = GetMode();
    Profile* profile = RaceMenuProfile();
    if (mode != nullptr && profile != nullptr)
        profile->GetRaces(mode->GetTrackName(), mode->GetWeatherId(), mSavedRaceTexts, mSavedRaceNames);
    // The two lists are read by the same index.
    const size_t count = std::min(mSavedRaceTexts.size(), mSavedRaceNames.size());
    mSavedRaceTexts.resize(count);
    mSavedRaceNames.resize(count);
}

void StateGhost::FillSourceTypes()
{
    // Training and saved races need no login. Logged in, type 1 is added, and race types 3 and 5
    // add type 2 while race type 8 adds type 3; a player logged in on race type 8 thus gets 0, 4,
    // 1 and 3.
    mSourceTypes = {0, 4};
    if (!RaceMenuIsLoggedIn())
        return;
    mSourceTypes.push_back(1);
    RaceModeBase* mode = GetMode();
    const int32_t raceType = mode != nullptr ? mode->GetRaceType() : -1;
    if (raceType == 3 || raceType == 5)
        mSourceTypes.push_back(2);
    else if (raceType == 8)
        mSourceTypes.push_back(3);
}

bool StateGhost::IsSourceTypeAllowed(int32_t type) const
{
    return std::find(mSourceTypes.begin(), mSourceTypes.end(), type) != mSourceTypes.end();
}

int32_t StateGhost::GetSourceType() const
{
    Profile* profile = RaceMenuProfile();
    return profile != nullptr ? profile->GetVideoType() : 0;
}

// Besides showing the type this can correct it: a stored type that is not allowed, such as 1 after
// a logout, is replaced in the profile by the first allowed one. A dialog without the
// "racetype_value" element leaves the stored type as it is.
void StateGhost::ShowSourceType()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr || dialog->FindElementById("racetype_value", false) == nullptr)
        return;
    Profile* profile = RaceMenuProfile();
    const bool single = mSourceTypes.size() == 1;
    if (single && profile != nullptr)
        profile->SetVideoType(mSourceTypes[0]);
    RaceMenuSetDisabled(dialog, "racetype_more", single);
    RaceMenuSetDisabled(dialog, "racetype_less", single);
    int32_t type = GetSourceType();
    if (!IsSourceTypeAllowed(type) && !mSourceTypes.empty()) {
        type = mSourceTypes[0];
        if (profile != nullptr)
            profile->SetVideoType(type);
    }
    const char* key = GetSourceTypeKey(type);
    RaceMenuSetText(dialog, "racetype_value", key[0] != '\0' ? RaceMenuText(key) : std::wstring());
}

void StateGhost::CycleSourceType(int32_t step)
{
    if (mSourceTypes.size() < 2)
        return;
    Profile* profile = RaceMenuProfile();
    RaceModeBase* mode = GetMode();
    const bool noTournament = mode != nullptr && mode->GetRaceExtra() < 0;
    int32_t type = GetSourceType();
    // Five steps reach every type once; 0 and 4 are always allowed.
    for (int32_t tries = 0; tries < 5; ++tries) {
        // The remainder keeps its sign in C++, so stepping back from 0 gives -1, which wraps to 4.
        // Each type tried is written to the profile, and the one the loop stops at remains. With
        // 0, 4 and 1 allowed, a step up from 1 passes 2 and 3 and stops at 4.
        type = (step + type) % 5;
        if (type < 0)
            type = 4;
        if (profile != nullptr)
            profile->SetVideoType(type);
        // The tournament types need a race extra of 0 or more even when they are in the allowed
        // list.
        if (IsSourceTypeAllowed(type) && !((type == 2 || type == 3) && noTournament))
            return;
    }
}

// Falls back to the active profile when its own ghost is wanted or the named profile no longer
// exists, so the result is null only if the argument is.
Profile* StateGhost::GetTrainingGhostProfile(Profile* active) const
{
    ProfileConfig* config = RaceMenuProfileConfig();
    if (active == nullptr || config == nullptr || active->GetShowMineGhost())
        return active;
    auto* ghost = dynamic_cast<Profile*>(config->FindProfile(active->GetGhostProfile()));
    return ghost != nullptr ? ghost : active;
}

void StateGhost::CycleGhostProfile(int32_t step)
{
    ProfileConfig* config = RaceMenuProfileConfig();
    Profile* active = RaceMenuProfile();
    if (config == nullptr || active == nullptr || config->GetProfileCount() < 1)
        return;
    const int32_t count = config->GetProfileCount();
    // A stored name that matches no profile counts as position 0.
    int32_t current = 0;
    const String name = active->GetGhostProfile();
    for (int32_t i = 0; i < count; ++i) {
        if (config->GetProfile(i) != nullptr && config->GetProfile(i)->GetId() == name)
            current = i;
    }
    // With three profiles, a step up from 2 gives 3 % 3 = 0, and a step down from 0 gives -1,
    // which becomes 2.
    int32_t index = (step + current) % count;
    if (index < 0)
        index = count - 1;
    Profile* chosen = config->GetProfile(index);
    if (chosen == nullptr)
        return;
    active->SetGhostProfile(chosen->GetId());
    // Kept in step with the chosen name, because GetTrainingGhostProfile checks this flag before
    // it looks at the name.
    active->SetShowMineGhost(chosen == active);
}

void StateGhost::CycleSavedRace(int32_t step)
{
    Profile* profile = RaceMenuProfile();
    const int32_t count = static_cast<int32_t>(mSavedRaceNames.size());
    if (count == 0 || profile == nullptr)
        return;
    // The stored index may come from a longer list, and the remainder brings it back into range: 7
    // with three races and a step of 1 gives 8 % 3 = 2.
    int32_t index = (step + profile->GetSelectedRace()) % count;
    if (index < 0)
        index = count - 1;
    profile->SetSelectedRace(index);
}

void StateGhost::CycleSearchMode(int32_t step)
{
    Profile* profile = RaceMenuProfile();
    if (profile == nullptr)
        return;
    int32_t mode = profile->GetGhostMode();
    // Search modes run in a ring from 1 to 5: up from 5 leads to 1, down from 1 to 5. A stored 0,
    // which StateGetGhost takes as no ghost wanted, leads into the ring in both directions.
    if (step < 0)
        mode = mode <= 1 ? 5 : mode - 1;
    else
        mode = mode + 1 >= 6 ? 1 : mode + 1;
    profile->SetGhostMode(mode);
    // The parameter means something different in each mode, so the old one is cleared both in the
    // dialog and in the profile.
    RaceMenuSetText(GetMainDialog(), "parameter", std::wstring());
    profile->SetGhostParameter(std::wstring());
}

// Returns whether the profile whose ghost is shown has a training race for this track and weather.
// The "delete" button follows the active profile's own race instead, which may differ from the one
// shown.
bool StateGhost::ShowTrainingGhost()
{
    GuiDialog* dialog = GetMainDialog();
    RaceModeBase* mode = GetMode();
    Profile* active = RaceMenuProfile();
    ProfileConfig* config = RaceMenuProfileConfig();
    if (mode == nullptr || active == nullptr)
        return false;
    const String track = mode->GetTrackName();
    const int32_t weather = mode->GetWeatherId();
    String own;
    if (!active->GetTrainingRace(track, weather, own) || own.IsEmpty())
        RaceMenuSetDisabled(dialog, "delete", true);
    if (config != nullptr && config->GetProfileCount() > 1) {
        // If the named profile is gone, the active one takes its place and its id is stored, so
        // the setting names an existing profile again.
        auto* named = dynamic_cast<Profile*>(config->FindProfile(active->GetGhostProfile()));
        Profile* chosen = named != nullptr ? named : active;
        if (chosen->GetId() != active->GetGhostProfile())
            active->SetGhostProfile(chosen->GetId());
    } else {
        RaceMenuSetDisabled(dialog, "more", true);
        RaceMenuSetDisabled(dialog, "less", true);
        // With a single profile or no configuration there is nothing to choose from, and the
        // player's own ghost is the only one left.
        active->SetShowMineGhost(true);
    }
    Profile* source = GetTrainingGhostProfile(active);
    String text;
    const bool found = source->GetTrainingRace(track, weather, text) && !text.IsEmpty();
    std::wstring name = source->GetNickname();
    if (name.empty())
        name = WideFromUtf8(source->GetId().GetText());
    RaceMenuSetText(dialog, "search_value", name);
    return found;
}

bool StateGhost::ShowSavedRace()
{
    Profile* profile = RaceMenuProfile();
    int32_t index = profile != nullptr ? profile->GetSelectedRace() : 0;
    // An index outside the list shows the first race but is not corrected in the profile. The test
    // below then fails only when there are no saved races.
    if (index < 0 || index >= static_cast<int32_t>(mSavedRaceTexts.size()))
        index = 0;
    if (index < static_cast<int32_t>(mSavedRaceNames.size())) {
        RaceMenuSetText(GetMainDialog(), "search_value", WideFromUtf8(mSavedRaceNames[index].GetText()));
        return true;
    }
    RaceMenuSetText(GetMainDialog(), "search_value", std::wstring());
    return false;
}

void StateGhost::ShowSearchMode()
{
    GuiDialog* dialog = GetMainDialog();
    Profile* profile = RaceMenuProfile();
    if (dialog == nullptr || profile == nullptr)
        return;
    const int32_t mode = profile->GetGhostMode();
    // Mode 3 gives "mode3", which serves as the name's string key, as the text shown when that key
    // is missing, and as the end of the tooltip key "getghost_help_mode3".
    const String modeName = String("mode") + String(std::to_string(mode).c_str());
    std::wstring name;
    if (!HasServerRuns())
        name = RaceMenuText("ghost_noruns");
    else if (!LookUpString(name, modeName))
        name = WideFromUtf8(modeName.GetText());
    RaceMenuSetText(dialog, "search_value", name);
    // No search mode finds a run where nobody has raced.
    for (const char* id : {"more", "less"})
        RaceMenuSetDisabled(dialog, id, !HasServerRuns());
    auto* input = dynamic_cast<GuiInput*>(dialog->FindElementById("parameter", false));
    if (input == nullptr)
        return;
    input->SetText(profile->GetGhostParameter(), false);
    // Modes 3 to 5 search by a typed value, and each sets the kind of input it accepts. Modes 1
    // and 2 need none, so the input is hidden and its tooltip cleared.
    const bool takesParameter = mode >= 3 && mode <= 5;
    input->SetVisible(takesParameter);
    input->SetTooltip(takesParameter ? String("getghost_help_") + modeName : String());
    if (mode == 3)
        input->SetType(GuiInput::TYPE_NUMBER);
    else if (mode == 4)
        input->SetType(GuiInput::TYPE_LETTERS);
    else if (mode == 5)
        input->SetType(GuiInput::TYPE_TIME_MS);
}

void StateGhost::RefreshSource()
{
    // Has to come first: it may replace the stored source type, and the type read next decides
    // which part of the dialog is filled.
    ShowSourceType();
    const int32_t type = GetSourceType();
    if (type == 0 || type == 4)
        RaceMenuSetHidden(GetMainDialog(), "parameter", true);
    if (type == 0)
        ShowTrainingGhost();
    else if (type == 4)
        ShowSavedRace();
    else
        ShowSearchMode();
}

void StateGhost::OnResume(StateMachineState* popped)
{
    ModeStateHelp::OnResume(popped);
    if (popped == nullptr || !popped->IsDerived(StateGetGhost::TYPE))
        return;
    auto* getGhost = static_cast<StateGetGhost*>(popped);
    const auto& fetched = getGhost->GetFetchedRecords();
    // A value of 0 or more marks the fetch as a question from AskForServerRuns. It is taken and
    // reset here so that the next fetch counts as an ordinary one, whose first record goes to
    // OnGhostLoaded.
    const int32_t asked = mAskedType;
    mAskedType = -1;
    if (asked >= 0) {
        // The answer to whether anybody raced: a cancelled question leaves it open.
        if (RaceModeBase* mode = GetMode(); mode != nullptr && (fetched.GetQuantity() > 0 || getGhost->FoundNoRun()))
            mode->SetServerRuns(asked, fetched.GetQuantity() > 0);
        RefreshSource();
        return;
    }
    if (fetched.GetQuantity() > 0)
        OnGhostLoaded(fetched[0].Get());
    else if (getGhost->FoundNoRun()) {
        Profile* profile = RaceMenuProfile();
        OnNoRunFound(profile != nullptr ? profile->GetGhostMode() : 0, getGhost->GetGhostType());
    }
}

void StateGhost::OnNoRunFound(int32_t ghostMode, int32_t ghostType)
{
    // Modes 1 and 2 find nothing only when there are no runs at all, so that is noted in the race
    // mode and the search buttons go dead. In modes 3 to 5 the typed value may simply have no
    // match, and the search stays open.
    const bool nobody = StateGetGhost::FindsNoneOnlyWhenNobodyRaced(ghostMode);
    if (nobody && GetMode() != nullptr)
        GetMode()->SetServerRuns(ghostType, false);
    RefreshSource();
    RaceMenuOpenBox(this, "messagebox", RaceMenuText(nobody ? "ranking_empty" : "message_noghostmatch"), false);
}

bool StateGhost::HasServerRuns() const
{
    RaceModeBase* mode = GetMode();
    // Without a mode runs are assumed, which keeps the search usable.
    return mode == nullptr || !mode->HasNobodyRaced(GetWatchedGhostType());
}

// Returns true when the question went out. It is asked only for ghost types 1 to 3, when logged
// in, and while the mode's stored answer is still -1, so an answer noted by OnResume stops further
// questions.
bool StateGhost::AskForServerRuns()
{
    RaceModeBase* mode = GetMode();
    const int32_t type = GetWatchedGhostType();
    if (mode == nullptr || type < 1 || type > 3 || mode->GetServerRuns(type) != -1 || !RaceMenuIsLoggedIn() ||
        mode->GetStateGetGhost() == nullptr)
        return false;
    // The best run is there exactly when anybody has raced.
    constexpr int32_t kBestRun = 1;
    Ptr<GhostCommandList> commands(new GhostCommandList());
    if (type == 1)
        commands->Add(new CommandGetGhost(this, kBestRun, std::wstring(), mode->GetTrackId(), mode->GetWeatherId()));
    else
        commands->Add(new CommandGetGhost(this, kBestRun, std::wstring(), mode->GetRaceExtra(), type == 3));
    // Set before the push, so that OnResume recognises the result as the answer to this question.
    mAskedType = type;
    mode->PushGetGhost(commands.Get());
    return true;
}

void StateGhost::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    if (element == nullptr || mode == nullptr) {
        ModeStateHelp::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    Profile* profile = RaceMenuProfile();
    if (id == "okay") {
        CloseDialogByName("messagebox", -1);
    } else if (id == "close" || id == "back") {
        mode->PopState();
    } else if (id == "racetype_more" || id == "racetype_less") {
        CycleSourceType(id == "racetype_more" ? 1 : -1);
        RefreshSource();
    } else if (id == "more" || id == "less") {
        // Stepping the ghost or editing its parameter marks the ghost as changed; switching the
        // source type does not.
        SetGhostChanged(true);
        const int32_t step = id == "more" ? 1 : -1;
        const int32_t type = GetSourceType();
        if (type == 0)
            CycleGhostProfile(step);
        else if (type == 4)
            CycleSavedRace(step);
        else
            CycleSearchMode(step);
        RefreshSource();
    } else if (id == "parameter") {
        SetGhostChanged(true);
        // No refresh follows here, as ShowSearchMode would write the text back into the input the
        // player is editing.
        if (auto* input = dynamic_cast<GuiInput*>(element); input != nullptr && profile != nullptr)
            profile->SetGhostParameter(input->GetText());
    } else {
        ModeStateHelp::OnGuiEvent(element);
    }
}

} // namespace Ro3
