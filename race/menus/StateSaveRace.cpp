/*
 * Lets the player store a finished run in the profile under a chosen name. "save" leads to
 * TrySave, which either stores at once through SaveAs or asks before overwriting; a "yes" then
 * calls SaveAs with the remembered name. SaveAs reports its result in a message box, and mSaved
 * carries that result to the box's "okay", which leaves the state only after a successful save.
 */
#include "race/menus/StateSaveRace.h"

#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMenuSupport.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateSaveRace, "Ro3::Race.StateSaveRace", ModeStateBase);

StateSaveRace::StateSaveRace() : mSaved(false) {}

RaceModeBase* StateSaveRace::GetMode() const { return RaceMenuMode(this); }

void StateSaveRace::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    SetTextKey("race_saverace_message", "message_saveracehint");
    GuiDialog* dialog = OpenMainDialog("race_saverace", -1, -1, true);
    if (dialog == nullptr) {
        LogError("Ro3StateSaveRace: dialog 'race_saverace' missing");
        return;
    }
    mSaved = false;
    Profile* profile = RaceMenuProfile();
    // The suggested number is the race count plus one: 4 stored races suggest 5, and no profile
    // suggests 1. Nothing checks here that the name is free, as TrySave does that.
    const int32_t next = (profile != nullptr ? profile->GetRaceCount() : 0) + 1;
    RaceMenuSetText(dialog, "saveas_value", RaceMenuText("dialog_racetype") + std::to_wstring(next));
}

bool StateSaveRace::HasName() { return !RaceMenuGetText(GetMainDialog(), "saveas_value").empty(); }

void StateSaveRace::ShowSaveMessage(const std::wstring& text)
{
    RaceMenuOpenBox(this, "messagebox", text, false);
}

bool StateSaveRace::TrySave(const String& name)
{
    RaceModeBase* mode = GetMode();
    Profile* profile = RaceMenuProfile();
    // SaveAs makes the same checks and shows the failure message, so the player gets an answer in
    // this case too.
    if (mode == nullptr || profile == nullptr)
        return SaveAs(name);
    String existing;
    // The stored text itself is not used; the call just tells whether this track, weather and name
    // are taken.
    if (!profile->GetRace(mode->GetTrackName(), mode->GetWeatherId(), name, existing))
        return SaveAs(name);
    const std::wstring question =
        RaceMenuReplaceAll(RaceMenuText("message_overwriterace"), L"[id]", WideFromUtf8(name.GetText()));
    RaceMenuOpenBox(this, "question", question, false);
    // The answer comes in a later GUI event, so the name is kept for "yes". Returning false keeps
    // mSaved unset until then.
    mQuestionName = name;
    return false;
}

bool StateSaveRace::SaveAs(const String& name)
{
    RaceModeBase* mode = GetMode();
    Profile* profile = RaceMenuProfile();
    const bool stored = mode != nullptr && profile != nullptr && !mRaceText.IsEmpty() &&
                        profile->SetRace(mode->GetTrackName(), mode->GetWeatherId(), name, mRaceText);
    // The profiles are written out only after SetRace succeeded, and both steps must succeed for
    // the run to count as saved.
    if (!stored || !RaceMenuSaveProfiles()) {
        // The player would otherwise be left at the form, not knowing the run is lost.
        LogError("Ro3StateSaveRace: the race '%s' could not be saved", name.GetText());
        ShowSaveMessage(RaceMenuText("message_saveracefailed"));
        return false;
    }
    ShowSaveMessage(RaceMenuText("message_saveracesuccess"));
    return true;
}

void StateSaveRace::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    if (element == nullptr || mode == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    if (id == "okay") {
        CloseDialogByName("messagebox", -1);
        // The same box shows errors, and after one of those the player stays at the form to try
        // again.
        if (mSaved)
            mode->PopState();
    } else if (id == "yes") {
        // The question is closed before SaveAs opens its message box.
        CloseDialogByName("question", -1);
        mSaved = SaveAs(mQuestionName);
    } else if (id == "no") {
        CloseDialogByName("question", -1);
    } else if (id == "close") {
        mode->PopState();
    } else if (id == "save") {
        // Clears the result of an earlier attempt, so that "okay" on the empty-name message does
        // not leave the state.
        mSaved = false;
        if (HasName()) {
            mSaved = TrySave(Utf8StringFromWide(RaceMenuGetText(GetMainDialog(), "saveas_value")));
        } else {
            ShowSaveMessage(RaceMenuText("message_noemptyfields"));
        }
    } else {
        ModeStateBase::OnGuiEvent(element);
    }
}

} // namespace Ro3
