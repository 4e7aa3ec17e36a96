/*
 * Runs the menus in which a player picks recorded runs to watch, race against or show in a video.
 * One branch handles a single run: a loaded record replaces the mode's race data and starts the
 * replay. The other gathers several up to MAX_GHOSTS: a run is read from a profile or saved race
 * text, or arrives through OnGhostLoaded, and is checked for duplicates before it joins the list.
 * The race data belongs to the mode, the source type and followed row to the profile, so the
 * states read both afresh. Activation opens the dialog before anything sets its buttons.
 */
#include "race/menus/GhostMenuStates.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "gui/elements/GuiElement.h"
#include "net/records/PlayerInfo.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/video/StateVideoMenu.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateGhostSingle, "Ro3::Race.StateGhostSingle", StateGhost);
RO3_IMPLEMENT_RTTI(StateGhostStartMenu, "Ro3::Race.StateGhostStartMenu", StateGhostSingle);
RO3_IMPLEMENT_RTTI(StateGhostMulti, "Ro3::Race.StateGhostMulti", StateGhost);
RO3_IMPLEMENT_RTTI(StateGhostVideoMenu, "Ro3::Race.StateGhostVideoMenu", StateGhostMulti);
RO3_IMPLEMENT_RTTI(StateGhostReplay, "Ro3::Race.StateGhostReplay", StateGhostMulti);

namespace {

// The number after the prefix of an id such as "remove3"; -1 for any other id.
int32_t GhostMenuIdIndex(const String& id, const char* prefix)
{
    // The strncmp must come first: a text shorter than the prefix already differs there, so
    // text[length] is read only when it is inside the string or its terminator. "remove" without a
    // number and "remove1a" both give -1, which lets the caller use any result from 0 up as a row.
    const size_t length = std::strlen(prefix);
    const char* text = id.GetText();
    if (std::strncmp(text, prefix, length) != 0 || text[length] == '\0')
        return -1;
    for (const char* c = text + length; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return -1;
    }
    return static_cast<int32_t>(std::strtol(text + length, nullptr, 10));
}

} // namespace

// ---- StateGhostSingle

void StateGhostSingle::OnActivation(StateMachineState* previous)
{
    // The dialog has to be open before FocusDefault and RefreshSource, as both work on its "watch"
    // button.
    StateGhost::OnActivation(previous);
    Prepare();
    OpenGhostDialog();
    FocusDefault();
    RefreshSource();
    AskForServerRuns();
}

void StateGhostSingle::OpenGhostDialog()
{
    // Besides opening the dialog this sets the profile's video type, 0 for a training race and 1
    // otherwise, and does so even when the dialog turns out to be missing. Without a mode the race
    // counts as not training.
    RaceModeBase* mode = GetMode();
    Profile* profile = RaceMenuProfile();
    const bool training = mode != nullptr && mode->IsTrainingRace();
    String name = training ? String("race_ghost_train") : String("race_ghost");
    if (profile != nullptr)
        profile->SetVideoType(training ? 0 : 1);
    // A preset name wins over both defaults and is used up here, so the next activation falls back
    // to the default unless a new preset is set.
    if (!mDialogPreset.IsEmpty()) {
        name = mDialogPreset;
        mDialogPreset = String();
    }
    GuiDialog* dialog = OpenMainDialog(name, 1, 0, true);
    if (dialog == nullptr) {
        LogInfo("Ro3::StateGhostSingle: dialog '%s' missing!", name.GetText());
        return;
    }
    dialog->SetCheckBoxChecked("show", profile != nullptr && profile->GetShowGhost());
}

void StateGhostSingle::FocusDefault()
{
    if (GuiDialog* dialog = GetMainDialog())
        dialog->FocusButtonById("watch");
}

bool StateGhostSingle::ShowTrainingGhost()
{
    // Only disables "watch" when no run is found; a found run leaves the button as the base class
    // left it.
    const bool found = StateGhost::ShowTrainingGhost();
    if (!found)
        RaceMenuSetDisabled(GetMainDialog(), "watch", true);
    return found;
}

void StateGhostSingle::RefreshSource()
{
    // Outside training "watch" depends on the server's runs alone, so it is set after the base
    // class and overrides its choice. In training the button is left as it is.
    StateGhost::RefreshSource();
    RaceModeBase* mode = GetMode();
    if (mode != nullptr && !mode->IsTrainingRace())
        RaceMenuSetDisabled(GetMainDialog(), "watch", !HasServerRuns());
}

int32_t StateGhostSingle::GetWatchedGhostType() const
{
    // A training race, or no mode at all, gives type 0; otherwise the type is the mode's index for
    // its race type.
    RaceModeBase* mode = GetMode();
    return mode != nullptr && !mode->IsTrainingRace() ? mode->GetRaceTypeIndex(mode->GetRaceType()) : 0;
}

void StateGhostSingle::OnGhostLoaded(RaceDataBase* record)
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    // The held runs are dropped before the new one is tried, so a null or refused record leaves
    // the mode with no race data and this menu open with the message. On success the menu is
    // popped first and then the replay starts, with nothing of this state touched afterwards.
    mode->ClearRaceData();
    if (record != nullptr && mode->AddRaceData(record)) {
        mode->PopState();
        mode->ChangeToReplay(0);
        return;
    }

    RaceMenuOpenBox(this, "messagebox", RaceMenuText("message_invalidghost"), false);
}

void StateGhostSingle::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    if (element == nullptr || mode == nullptr) {
        StateGhost::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    Profile* profile = RaceMenuProfile();
    GuiDialog* owner = element->GetOwner();
    // The confirmation dialog has a "delete" button with the same id as the one in the main
    // dialog. Its owner is therefore checked first; otherwise confirming would run the branch that
    // opens the confirmation.
    if (owner != nullptr && owner->GetId() == "race_ghost_delete") {
        if (id == "delete") {
            if (profile != nullptr)
                profile->RemoveTrainingRace(mode->GetTrackName(), mode->GetWeatherId());
            CloseDialogByName("race_ghost_delete", -1);
            RaceMenuSetDisabled(GetMainDialog(), "delete", true);
            // When the player's own run is the one shown, deleting it leaves nothing to watch, so
            // "watch" is locked along with "delete".
            if (profile != nullptr && profile->GetShowMineGhost())
                RaceMenuSetDisabled(GetMainDialog(), "watch", true);
            RaceMenuSaveProfiles();
            return;
        }
        if (id == "cancel") {
            CloseDialogByName("race_ghost_delete", -1);
            return;
        }
    }
    if (id == "show") {
        if (profile != nullptr)
            profile->SetShowGhost(!profile->GetShowGhost());
    } else if (id == "watch") {
        // A training run is loaded at once and watched, or refused with a message while the menu
        // stays. Other races push the state that fetches a run, with -1 in place of a source type.
        if (mode->IsTrainingRace()) {
            if (mode->LoadTrainingRace()) {
                mode->PopState();
                mode->WatchFirstGhost();
            } else {
                RaceMenuOpenBox(this, "messagebox", RaceMenuText("message_invalidghost"), false);
            }
        } else {
            mode->PushGetGhost(-1);
        }
        SetGhostChanged(false);
    } else if (id == "delete") {
        // A second press while the confirmation is open does nothing, so only one copy of it
        // exists.
        if (FindDialog("race_ghost_delete") == nullptr)
            OpenDialog("race_ghost_delete", -1, -1, true, true);
    } else {
        StateGhost::OnGuiEvent(element);
    }
}

// ---- StateGhostMulti

void StateGhostMulti::ShowGhostMessage(const char* key)
{
    RaceMenuOpenBox(this, "messagebox", RaceMenuText(key), false);
}

void StateGhostMulti::OnActivation(StateMachineState* previous)
{
    // Refresh is virtual and comes last. The video menu's version skips RefreshSource on a
    // broadcast client, so there the direct call is the one that sets up the source.
    StateGhost::OnActivation(previous);
    Prepare();
    OpenGhostDialog();
    FocusDefault();
    RefreshSource();
    Refresh();
}

void StateGhostMulti::OpenGhostDialog()
{
    const String name = GetGhostDialogName();
    if (OpenMainDialog(name, 1, 0, true) == nullptr)
        LogInfo("Ro3::StateGhostMulti: dialog '%s' missing!", name.GetText());
}

void StateGhostMulti::FocusDefault()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    // A dialog with a "parameter" element gets the focus there. Otherwise the first enabled button
    // of the list takes it, and if all three are disabled the focus stays untouched. During
    // activation this runs before RefreshSource, so it sees the buttons as the dialog opened with
    // them.
    if (dialog->FindElementById("parameter", true) != nullptr) {
        dialog->FocusButtonById("parameter");
        return;
    }
    for (const char* id : {"add", "racetype_more", "more"}) {
        if (!RaceMenuIsDisabled(dialog, id)) {
            dialog->FocusButtonById(id);
            return;
        }
    }
}

bool StateGhostMulti::ShowTrainingGhost()
{
    // Only "add" needs a run to be found; "more" and "less" stay usable without one.
    const bool found = StateGhost::ShowTrainingGhost();
    GuiDialog* dialog = GetMainDialog();
    RaceMenuSetDisabled(dialog, "add", !found);
    RaceMenuSetDisabled(dialog, "more", false);
    RaceMenuSetDisabled(dialog, "less", false);
    return found;
}

bool StateGhostMulti::ShowSavedRace()
{
    // Unlike the training source, a missing saved race locks "more" and "less" as well as "add".
    const bool found = StateGhost::ShowSavedRace();
    GuiDialog* dialog = GetMainDialog();
    for (const char* id : {"add", "more", "less"})
        RaceMenuSetDisabled(dialog, id, !found);
    return found;
}

void StateGhostMulti::ShowSearchMode()
{
    StateGhost::ShowSearchMode();
    RaceMenuSetDisabled(GetMainDialog(), "add", !HasServerRuns());
}

void StateGhostMulti::Refresh()
{
    // The source is refreshed first because its handlers may enable "add"; the limit is applied
    // afterwards so that a full list keeps the button locked.
    RefreshSource();
    GuiDialog* dialog = GetMainDialog();
    if (GetGhostCount() >= MAX_GHOSTS)
        RaceMenuSetDisabled(dialog, "add", true);
}

void StateGhostMulti::OnAdd()
{
    // Repeats the limit check so that the list cannot grow past it even if the event arrives while
    // the button is enabled.
    if (GetGhostCount() >= MAX_GHOSTS)
        return;
    Profile* profile = RaceMenuProfile();
    const int32_t type = profile != nullptr ? profile->GetVideoType() : 0;
    // Types 0 and 4 are read locally, 0 from a profile's training run and 4 from the selected
    // saved race. Any other type goes to the mode to be fetched. Without a profile the type counts
    // as 0.
    if (type == 0 || type == 4) {
        AddLocalGhost(type);
    } else if (RaceModeBase* mode = GetMode()) {
        mode->PushGetGhost(type);
    }
}

void StateGhostMulti::AddLocalGhost(int32_t sourceType)
{
    // An empty message is the sign of success: the run has then been added and the dialog is
    // refreshed. Any text is shown in a box and the list stays as it was.
    std::wstring message;
    if (sourceType == 0)
        AddProfileGhost(message);
    else
        AddSelectedSavedRace(message);
    if (message.empty()) {
        Refresh();
        return;
    }
    RaceMenuOpenBox(this, "messagebox", message, false);
}

bool StateGhostMulti::GetTrainingGhostText(std::wstring& message, String& text)
{
    RaceModeBase* mode = GetMode();
    Profile* active = RaceMenuProfile();
    // The run may come from another profile than the active one, as GetTrainingGhostProfile
    // chooses. True means only that a profile was asked; an empty text is reported later by
    // CheckGhostText.
    Profile* source = GetTrainingGhostProfile(active);
    if (mode == nullptr || source == nullptr) {
        message = RaceMenuText("message_invalidghost");
        return false;
    }
    source->GetTrainingRace(mode->GetTrackName(), mode->GetWeatherId(), text);
    return true;
}

void StateGhostMulti::AddProfileGhost(std::wstring& message)
{
    String text;
    if (GetTrainingGhostText(message, text))
        CheckGhostText(message, text);
}

void StateGhostMulti::AddSelectedSavedRace(std::wstring& message)
{
    Profile* profile = RaceMenuProfile();
    int32_t index = profile != nullptr ? profile->GetSelectedRace() : 0;
    // A negative selection becomes 0. An index past the end, such as 3 with three texts, gives an
    // empty text, which CheckGhostText turns into the invalid message.
    if (index < 0)
        index = 0;
    const String text = index < static_cast<int32_t>(mSavedRaceTexts.size()) ? mSavedRaceTexts[index] : String();
    CheckGhostText(message, text);
}

void StateGhostMulti::CheckGhostText(std::wstring& message, const String& text)
{
    // Does more than check: a text that passes is also added to the mode. The message is cleared
    // first, so it is empty on return only if the run was added. The duplicate test precedes
    // AddGhost, since afterwards the run would match itself.
    message.clear();
    RaceModeBase* mode = GetMode();
    if (text.IsEmpty() || mode == nullptr) {
        message = RaceMenuText("message_invalidghost");
        return;
    }
    Ptr<RaceDataBase> record = mode->DeserializeRaceData(text);
    if (!record)
        message = RaceMenuText("message_invalidghost");
    else if (IsGhostPresent(record.Get()))
        message = RaceMenuText("message_ghostexists");
    else if (!AddGhost(record.Get()))
        message = RaceMenuText("message_invalidghost");
}

bool StateGhostMulti::AddGhost(RaceDataBase* record)
{
    // Tests neither the limit nor duplicates; callers that need them check before calling.
    RaceModeBase* mode = GetMode();
    return mode != nullptr && record != nullptr && mode->AddRaceData(record);
}

void StateGhostMulti::OnGhostLoaded(RaceDataBase* record)
{
    // A duplicate gets its own message even when the list is full. A new run that meets a full
    // list gets the invalid message, the same as a null or refused record.
    if (record != nullptr && IsGhostPresent(record))
        ShowGhostMessage("message_ghostexists");
    else if (record != nullptr && GetGhostCount() < MAX_GHOSTS && AddGhost(record))
        Refresh();
    else
        ShowGhostMessage("message_invalidghost");
}

void StateGhostMulti::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr) {
        StateGhost::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    if (id == "okay") {
        CloseDialogByName("messagebox", -1);
    } else if (id == "add") {
        // Numbered ids carry the row: "remove3" calls OnRemove(3) and "focus0" calls OnFocus(0).
        // An id without a valid number falls through to the base class.
        OnAdd();
    } else if (const int32_t remove = GhostMenuIdIndex(id, "remove"); remove >= 0) {
        OnRemove(remove);
    } else if (const int32_t focus = GhostMenuIdIndex(id, "focus"); focus >= 0) {
        OnFocus(focus);
    } else {
        StateGhost::OnGuiEvent(element);
    }
}

// ---- StateGhostVideoMenu

void StateGhostVideoMenu::Refresh()
{
    // The player sees which runs the video shows before choosing more.
    ShowGhostRows();
    // A broadcast client cannot add runs by hand. Returning here also skips the source, the video
    // menu's buttons and the focus mark, so only the rows are brought up to date.
    Application* application = GetSystemApplication();
    if (application != nullptr && application->IsBroadcastClient()) {
        RaceMenuSetDisabled(GetMainDialog(), "add", true);
        return;
    }
    StateGhostMulti::Refresh();
    // The video menu's "watch" and "record" follow the list of runs.
    if (RaceModeBase* mode = GetMode()) {
        if (auto* videoMenu = dynamic_cast<StateVideoMenu*>(mode->GetStateVideoMenu()))
            videoMenu->UpdateButtons();
    }
    // Comes after the rows are set, because the number of runs decides whether the stored focus
    // still fits.
    FocusSelectedGhost();
}

void StateGhostVideoMenu::ShowGhostRows()
{
    GuiDialog* dialog = GetMainDialog();
    RaceModeBase* mode = GetMode();
    if (dialog == nullptr || mode == nullptr)
        return;
    // The dialog has a fixed set of rows, so all MAX_GHOSTS slots are visited and those without a
    // record are hidden. With two runs, rows 0 and 1 are shown and the rest disappear, including
    // one just emptied by a removal.
    for (int32_t i = 0; i < MAX_GHOSTS; ++i) {
        const std::string number = std::to_string(i);
        RaceDataBase* record = i < mode->GetRaceDataCount() ? mode->GetRaceData(i) : nullptr;
        for (const std::string& id : {"focus" + number, "run" + number, "remove" + number}) {
            if (GuiElement* element = dialog->FindElementById(String(id.c_str()), false))
                element->SetVisible(record != nullptr);
        }
        if (record == nullptr)
            continue;
        auto* player = dynamic_cast<PlayerInfo*>(record->GetPlayerInfo());
        std::wstring text = player != nullptr ? player->GetNick() : std::wstring();
        // A final time of 0 or below is left out, and the row shows the nick alone.
        if (record->GetFinalTime() > 0)
            text += L"  " + RaceModeBase::FormatTime(record->GetFinalTime(), 2);
        dialog->SetElementPlainText(String(("run" + number).c_str()), text, GuiText::TYPE);
    }
}

void StateGhostVideoMenu::OnRemove(int32_t index)
{
    // The rows are redrawn only if the mode really removed a run. The stored focus is an index and
    // is not shifted: with three runs and focus 2, removing row 0 leaves two runs, and
    // FocusSelectedGhost resets the focus to 0.
    if (RaceModeBase* mode = GetMode(); mode != nullptr && mode->RemoveRaceDataAt(index))
        Refresh();
}

void StateGhostVideoMenu::OnFocus(int32_t index)
{
    // Only stores the row in the profile; the range is checked later in FocusSelectedGhost.
    if (Profile* profile = RaceMenuProfile())
        profile->SetVideoFocus(index);
}

bool StateGhostVideoMenu::IsGhostPresent(RaceDataBase* record)
{
    RaceModeBase* mode = GetMode();
    if (record == nullptr || mode == nullptr)
        return false;
    // Two runs count as the same when nick, data type and final time all match; the course of the
    // run is not compared. A record without player info compares as an empty nick.
    auto nameOf = [](RaceDataBase* data) {
        auto* player = dynamic_cast<PlayerInfo*>(data->GetPlayerInfo());
        return player != nullptr ? player->GetNick() : std::wstring();
    };
    for (int32_t i = 0; i < mode->GetRaceDataCount(); ++i) {
        RaceDataBase* held = mode->GetRaceData(i);
        if (held != nullptr && nameOf(held) == nameOf(record) && held->GetDataType() == record->GetDataType() &&
            held->GetFinalTime() == record->GetFinalTime())
            return true;
    }
    return false;
}

int32_t StateGhostVideoMenu::GetGhostCount()
{
    RaceModeBase* mode = GetMode();
    return mode != nullptr ? mode->GetRaceDataCount() : 0;
}

void StateGhostVideoMenu::AddGhosts(const Array<Ptr<RaceDataBase>>& records)
{
    for (int32_t i = 0; i < records.GetQuantity(); ++i) {
        // Each record is tested against the mode's list as it stands at that moment, so duplicates
        // within the given array are dropped too. The dialog is not redrawn here; the new rows
        // appear with the next Refresh.
        if (records[i] && !IsGhostPresent(records[i].Get()))
            AddGhost(records[i].Get());
    }
}

void StateGhostVideoMenu::FocusSelectedGhost()
{
    Profile* profile = RaceMenuProfile();
    if (profile == nullptr)
        return;
    int32_t focus = profile->GetVideoFocus();
    // An index outside the list falls back to row 0 and is written back to the profile. An empty
    // list also ends at 0, since 0 >= 0 holds.
    if (focus < 0 || focus >= GetGhostCount()) {
        focus = 0;
        profile->SetVideoFocus(0);
    }
    if (GuiDialog* dialog = GetMainDialog()) {
        // After a removal another row is the followed one: one mark only.
        dialog->DeselectRadioGroup(kFocusGroup);
        dialog->SetButtonSelected(String(("focus" + std::to_string(focus)).c_str()), true);
    }
}

// ---- StateGhostReplay

int32_t StateGhostReplay::GetGhostCount()
{
    // Counts the avatars in the replay instead of the mode's race data. The inherited limit checks
    // in Refresh, OnAdd and OnGhostLoaded use this number.
    RaceModeBase* mode = GetMode();
    return mode != nullptr ? mode->GetAvatarQuantity() : 0;
}

} // namespace Ro3
