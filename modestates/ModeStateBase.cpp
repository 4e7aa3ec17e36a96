/*
 * Gives a mode state its dialogs: it opens and closes them on the state's GUI stack, lists those
 * it has open and fills in their texts. mOpenDialogs is kept in opening order and mMainDialog is
 * null or one of its entries, so each way of closing has to update both. Token texts are set
 * before a dialog opens; those with a plain value are also recorded in mPlainTexts and written
 * into the element once the dialog exists. Activation and deactivation both close the listed
 * dialogs. GUI events that a derived state does not handle travel down the state stack and end at
 * the owning mode.
 */
#include "modestates/ModeStateBase.h"

#include "app/application/Application.h"
#include "app/modes/Mode.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"

#include <algorithm>
#include <cwchar>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ModeStateBase, "Ro3.ModeStateBase", ModeState);

namespace {

bool StackShowsDialog(const StateMachineState* state)
{
    const ModeState* modeState = dynamic_cast<const ModeState*>(state);
    if (modeState == nullptr)
        return false;
    const GuiStack* stack = dynamic_cast<const GuiStack*>(modeState->GetGuiStack());
    // Pending dialogs count as well, so one that is still waiting to open is already treated as
    // shown.
    return stack != nullptr && stack->GetDialogCount() + stack->GetPendingCount() > 0;
}

// Returns the topmost position, or -1 when the state is not on the stack. The manager must not be
// null.
int32_t IndexOnStack(const StateManager* manager, const StateMachineState* state)
{
    for (int32_t i = manager->GetStateCount() - 1; i >= 0; --i)
        if (manager->GetStateAt(i) == state)
            return i;
    return -1;
}

// The text element that shows a token: the one whose id is the token, or
// whose id follows the dialog's id and "_", or "dialog_", in the token, as the
// dialog's text lookup tries them.
GuiText* FindTokenElement(GuiDialog* dialog, const String& token)
{
    if (auto* element = dynamic_cast<GuiText*>(dialog->FindElementById(token, false)))
        return element;
    const std::string name = token.GetText();
    // In a dialog with id "shop", the token "shop_title" finds the element "title", and
    // "dialog_ok" finds "ok". The size test skips a token that equals the prefix, which would
    // leave an empty id.
    for (const std::string& prefix : {std::string(dialog->GetId().GetText()) + "_", std::string("dialog_")}) {
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            if (auto* element = dynamic_cast<GuiText*>(dialog->FindElementById(name.substr(prefix.size()).c_str(), false)))
                return element;
    }
    return nullptr;
}

} // namespace

// Returns false and changes nothing when the dialog is null, or when no GuiText has that id. The
// two setters after it follow the same rule.
bool SetPlainElementText(GuiDialog* dialog, const String& elementId, const std::wstring& text)
{
    if (dialog == nullptr)
        return false;
    GuiText* element = dynamic_cast<GuiText*>(dialog->FindElementById(elementId, false));
    if (element == nullptr)
        return false;
    element->SetPlainText(text, false);
    return true;
}

bool SetPlainElementLines(GuiDialog* dialog, const String& elementId, const std::vector<std::wstring>& lines)
{
    if (dialog == nullptr)
        return false;
    GuiText* element = dynamic_cast<GuiText*>(dialog->FindElementById(elementId, false));
    if (element == nullptr)
        return false;
    element->SetPlainLines(lines);
    return true;
}

bool SetElementTextWithPlainValue(GuiDialog* dialog, const String& elementId, const std::wstring& markup,
                                  const std::wstring& marker, const std::wstring& value)
{
    if (dialog == nullptr)
        return false;
    GuiText* element = dynamic_cast<GuiText*>(dialog->FindElementById(elementId, false));
    if (element == nullptr)
        return false;
    element->SetTextWithPlainValue(markup, marker, value);
    return true;
}

std::wstring ReplaceMarker(const std::wstring& markup, const std::wstring& marker, const std::wstring& value)
{
    std::wstring text = markup;
    // An empty marker matches at every position, so the loop below would never end.
    if (marker.empty())
        return text;
    // The search resumes behind the inserted value, so a marker inside the value is not replaced
    // again. With marker "%" and value "%%", "a%b%" becomes "a%%b%" and then "a%%b%%".
    for (size_t at = text.find(marker); at != std::wstring::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    return text;
}

ModeStateBase::ModeStateBase() : mMainDialog(nullptr), mPreviousState(nullptr) {}

ModeStateBase::~ModeStateBase() = default;

void ModeStateBase::OnActivation(StateMachineState* previous)
{
    CloseAllDialogs();
    ModeState::OnActivation(previous);
    SetPreviousState(previous);
}

void ModeStateBase::OnDeactivation(StateMachineState* next)
{
    // The plain texts are dropped too, so that none of them reaches a dialog of the next
    // activation.
    CloseAllDialogs();
    mPlainTexts.clear();
    ModeState::OnDeactivation(next);
}

// The dialogs stay open while another state lies on top, which is why IsDialogVisibleBelow looks
// through the states underneath.
void ModeStateBase::OnSuspend(StateMachineState* pushed) { OnStatePushed(pushed); }

void ModeStateBase::OnResume(StateMachineState* popped) { OnStatePopped(popped); }

void ModeStateBase::OnStatePushed(StateMachineState* /*pushed*/) {}

void ModeStateBase::OnStatePopped(StateMachineState* /*popped*/) {}

GuiStack* ModeStateBase::GetDialogStack() const { return dynamic_cast<GuiStack*>(GetGuiStack()); }

void ModeStateBase::SetTextKey(const String& token, const String& key)
{
    // A plain value recorded earlier for this token would otherwise be written over the new text
    // when the next dialog opens.
    ForgetPlainToken(token);
    if (GuiStack* stack = GetDialogStack())
        stack->SetTokenAlias(token, key);
}

void ModeStateBase::SetTextInt(const String& token, int32_t value)
{
    // An int32_t needs at most 11 characters, as in -2147483648, so the buffer cannot overflow.
    wchar_t text[64];
    std::swprintf(text, 64, L"%d", value);
    SetText(token, text);
}

void ModeStateBase::SetText(const String& token, const std::wstring& text)
{
    // A token set again as markup is no longer shown as it stands.
    ForgetPlainToken(token);
    if (GuiStack* stack = GetDialogStack())
        stack->SetTokenText(token, text);
}

void ModeStateBase::SetPlainText(const String& token, const std::wstring& text)
{
    ForgetPlainToken(token);
    if (GuiStack* stack = GetDialogStack())
        stack->SetPlainTokenText(token, text);
}

void ModeStateBase::SetTextWithPlainValue(const String& token, const std::wstring& markup,
                                          const std::wstring& marker, const std::wstring& value)
{
    // SetText erases the token's earlier record, so it has to run before the new one is added; the
    // other way round would erase the new one. The list thus holds at most one record per token.
    SetText(token, ReplaceMarker(markup, marker, value));
    mPlainTexts.push_back({token, markup, marker, value});
}

void ModeStateBase::ForgetPlainToken(const String& token)
{
    mPlainTexts.erase(std::remove_if(mPlainTexts.begin(), mPlainTexts.end(),
                                     [&](const PlainToken& stored) { return stored.token == token; }),
                      mPlainTexts.end());
}

void ModeStateBase::ApplyPlainTexts(GuiDialog* dialog, bool clearTokens)
{
    for (const PlainToken& entry : mPlainTexts) {
        // A token with no matching element is skipped, and the text already given to the stack
        // stands.
        if (GuiText* element = FindTokenElement(dialog, entry.token))
            element->SetTextWithPlainValue(entry.markup, entry.marker, entry.value);
    }
    // Cleared tokens apply to the dialog just opened only; so do these.
    if (clearTokens)
        mPlainTexts.clear();
}

GuiDialog* ModeStateBase::OpenMainDialog(const String& id, int32_t focusMode, int32_t animation, bool background)
{
    // The old main dialog is closed first, and a null one is ignored. If opening fails,
    // mMainDialog ends up null.
    CloseMainDialog();
    mMainDialog = OpenDialog(id, focusMode, animation, background, true);
    return mMainDialog;
}

void ModeStateBase::CloseDialog(GuiDialog* dialog, int32_t animation)
{
    if (dialog == nullptr)
        return;
    if (mMainDialog == dialog)
        mMainDialog = nullptr;
    if (GuiStack* stack = GetDialogStack())
        stack->CloseDialog(dialog, animation);
    const auto found = std::find(mOpenDialogs.begin(), mOpenDialogs.end(), dialog);
    // A dialog that this state does not list is still closed on the stack, but no background goes
    // with it.
    if (found == mOpenDialogs.end())
        return;
    // Read before the erase, which invalidates the iterator.
    GuiDialog* before = found != mOpenDialogs.begin() ? *(found - 1) : nullptr;
    mOpenDialogs.erase(found);
    // A background slid under this dialog goes with it.
    if (before != nullptr && IsBackground(before))
        CloseDialog(before, animation);
}

void ModeStateBase::CloseDialogByName(const String& id, int32_t animation) { CloseDialog(FindDialog(id), animation); }

void ModeStateBase::CloseMainDialog() { CloseDialog(mMainDialog, -1); }

bool ModeStateBase::IsBackground(const GuiDialog* dialog) const
{
    return dialog != nullptr && dialog->MatchesId(GetBackgroundDialogName());
}

bool ModeStateBase::IsDialogVisibleBelow() const
{
    const StateManager* manager = GetStateManager();
    if (manager == nullptr)
        return false;
    if (manager->GetStateCount() > 1) {
        // Looks at the states under this one, nearest first, and stops at the first that is no
        // ModeState. If this state is not on the stack, the loop starts at -2 and does not run.
        for (int32_t i = IndexOnStack(manager, this) - 1; i >= 0; --i) {
            const StateMachineState* below = manager->GetStateAt(i);
            if (dynamic_cast<const ModeState*>(below) == nullptr)
                break;
            if (StackShowsDialog(below))
                return true;
        }
    }
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    if (application == nullptr)
        return false;
    int32_t modeIndex = -1;
    for (int32_t i = 0; i < application->GetOpenModeCount(); ++i)
        if (application->GetOpenMode(i) == manager->GetOwner())
            modeIndex = i;
    // Only modes earlier in the list than the owner count: with the owner at index 2, modes 1 and
    // 0 are searched. An owner that is not open leaves modeIndex at -1, so nothing is searched.
    for (int32_t m = modeIndex - 1; m >= 0; --m) {
        Mode* mode = application->GetOpenMode(m);
        const StateManager* states = mode != nullptr ? mode->GetStateManager() : nullptr;
        if (states == nullptr)
            continue;
        for (int32_t i = states->GetStateCount() - 1; i >= 0; --i)
            if (StackShowsDialog(states->GetStateAt(i)))
                return true;
    }
    return false;
}

GuiDialog* ModeStateBase::OpenDialog(const String& id, int32_t focusMode, int32_t animation, bool background,
                                     bool clearTokens)
{
    GuiStack* stack = GetDialogStack();
    if (stack == nullptr)
        return nullptr;
    const String backgroundName = GetBackgroundDialogName();
    if (background && !(id == backgroundName)) {
        // The state's first dialog gets a background only if a dialog already shows below this
        // state; a later one gets it only with focusMode 1.
        const bool openBackground = mOpenDialogs.empty() ? IsDialogVisibleBelow() : focusMode == 1;
        // Opened before the dialog itself, so it sits directly in front of it in mOpenDialogs,
        // where CloseDialog looks for it. clearTokens is false because the texts are meant for the
        // dialog that follows.
        if (openBackground)
            OpenDialog(backgroundName, 0, animation, false, false);
    }
    GuiDialog* dialog = stack->OpenDialog(id, focusMode, animation, String(), clearTokens);
    if (dialog != nullptr) {
        mOpenDialogs.push_back(dialog);
        ApplyPlainTexts(dialog, clearTokens);
        return dialog;
    }
    // The plain texts were meant for the dialog that failed to open, so they must not reach the
    // next one.
    if (clearTokens)
        mPlainTexts.clear();
    // Removes a background opened above for the dialog that never came. Each pass takes at least
    // the last entry off the list, so the loop ends.
    while (!mOpenDialogs.empty() && IsBackground(mOpenDialogs.back()))
        CloseDialog(mOpenDialogs.back(), -1);
    return nullptr;
}

GuiDialog* ModeStateBase::FindDialog(const String& id) const
{
    // When several open dialogs match, the one opened first is returned.
    for (GuiDialog* dialog : mOpenDialogs)
        if (dialog->MatchesId(id))
            return dialog;
    return nullptr;
}

GuiDialog* ModeStateBase::OpenHud(const String& id, int32_t animation, int32_t halign, int32_t valign, float offset)
{
    GuiStack* stack = GetDialogStack();
    if (stack == nullptr)
        return nullptr;
    GuiDialog* hud = stack->OpenHud(id, animation, halign, valign, offset);
    // Listing the HUD lets the find and close methods reach it. Unlike OpenDialog, this neither
    // adds a background nor applies the plain texts.
    if (hud != nullptr)
        mOpenDialogs.push_back(hud);
    return hud;
}

void ModeStateBase::CloseDialogsNotIn(const std::vector<String>& ids)
{
    GuiStack* stack = GetDialogStack();
    if (stack == nullptr)
        return;
    for (size_t i = 0; i < mOpenDialogs.size();) {
        GuiDialog* dialog = mOpenDialogs[i];
        // A background is judged by its own id, so keeping a dialog does not keep the background
        // under it.
        const bool keep =
            std::any_of(ids.begin(), ids.end(), [dialog](const String& id) { return dialog->MatchesId(id); });
        if (keep) {
            ++i;
            continue;
        }
        if (mMainDialog == dialog)
            mMainDialog = nullptr;
        stack->CloseDialog(dialog, -1);
        // The index stays where it is, because the next entry has just moved into this place.
        mOpenDialogs.erase(mOpenDialogs.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void ModeStateBase::CloseDialogsExcept(const String& id) { CloseDialogsNotIn(std::vector<String>{id}); }

void ModeStateBase::CloseAllDialogs()
{
    // Closes directly on the stack, because this class's CloseDialog would erase from the list
    // during the loop. Without a stack the list is still emptied.
    if (GuiStack* stack = GetDialogStack())
        for (GuiDialog* dialog : mOpenDialogs)
            stack->CloseDialog(dialog, -1);
    mOpenDialogs.clear();
    mMainDialog = nullptr;
}

bool ModeStateBase::AdvanceDialogAnimations(double time)
{
    // Stops at the first dialog whose animator is not finished, so later dialogs wait their turn
    // and the animations run one after another in opening order. True means that none is left to
    // run, or that no dialog is open.
    for (GuiDialog* dialog : mOpenDialogs)
        if (dialog->HasAnimator() && !dialog->AdvanceAnimator(time))
            return false;
    return true;
}

bool ModeStateBase::AllDialogsAnimating() const
{
    // Also true when no dialog is open.
    return std::all_of(mOpenDialogs.begin(), mOpenDialogs.end(),
                       [](const GuiDialog* dialog) { return dialog->HasAnimator(); });
}

void ModeStateBase::PlaceDialog(GuiDialog* dialog, int32_t halign, int32_t valign, float offset)
{
    if (GuiStack* stack = GetDialogStack())
        stack->PlaceDialog(dialog, halign, valign, offset);
}

void ModeStateBase::SetPreviousState(RttiObject* state)
{
    // Null is a valid argument and clears the pointer silently; only an object that is no
    // ModeState is logged as an error.
    if (state != nullptr && state->IsDerived(ModeState::TYPE)) {
        mPreviousState = dynamic_cast<ModeState*>(state);
        return;
    }
    mPreviousState = nullptr;
    if (state != nullptr)
        LogError("ModeStateBase::SetPreviousState() bad state");
}

void ModeStateBase::OnElementAction(GuiElement* element) { OnGuiEvent(element); }

void ModeStateBase::OnGuiEvent(GuiElement* element)
{
    StateManager* manager = GetStateManager();
    if (manager == nullptr)
        return;
    const int32_t index = IndexOnStack(manager, this);
    // Hands the event to the state directly below if that is a GuiListener. From index 2 it goes
    // to state 1, which, if it is also a ModeStateBase with no handling of its own, passes it to
    // state 0. The bottom state, one not on the stack, or one above a state that does not listen
    // sends it to the owning mode.
    if (index > 0) {
        if (GuiListener* below = dynamic_cast<GuiListener*>(manager->GetStateAt(index - 1))) {
            below->OnElementAction(element);
            return;
        }
    }
    if (Mode* mode = dynamic_cast<Mode*>(manager->GetOwner()))
        mode->OnElementAction(element);
}

} // namespace Ro3
