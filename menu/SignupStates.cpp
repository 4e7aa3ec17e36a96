#include "menu/SignupStates.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/files/FileIO.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiCheckBox.h"
#include "media/input/KeyEvent.h"
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "modestates/UpdaterHandOver.h"
#include "net/protocol/Protocol.h"
#include "profile/store/Profile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateUpdater, "Ro3.Menu::StateUpdater", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateAgb, "Ro3.Menu::StateAgb", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateSignup, "Ro3.Menu::StateSignup", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateGoOnline, "Ro3.Menu::StateGoOnline", ModeStateBase);

namespace {

MenuModeBase* SignupMenuOf(const StateMachineState* state)
{
    StateManager* manager = state->GetStateManager();
    return manager != nullptr ? dynamic_cast<MenuModeBase*>(manager->GetOwner()) : nullptr;
}

bool SignupIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

Protocol* SignupProtocol()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
}

const char* const kHiddenRegisterIds[] = {"newregister_title", "newregister_button"};

} // namespace

String BuildUpdaterHandOver(const std::string& updaterPath, const String& programCommandLine)
{
    const std::string line = programCommandLine.GetText();
    size_t position = line.find_first_not_of(" \t");
    std::string rest;
    if (position != std::string::npos) {
        size_t end;
        if (line[position] == '"') {
            // A quoted path runs to its closing quote, blanks and all.
            const size_t close = line.find('"', position + 1);
            end = close == std::string::npos ? line.size() : close + 1;
        } else {
            end = line.find_first_of(" \t", position);
        }
        if (end != std::string::npos && end < line.size())
            rest = line.substr(end + (line[end] == ' ' || line[end] == '\t' ? 1 : 0));
    }
    return UpdaterHandOver::BuildExitProcess(updaterPath, " " + rest);
}

// ---- updater page

MenuModeBase* StateUpdater::GetMode() const { return SignupMenuOf(this); }

void StateUpdater::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    mFailed = false;
    GuiStack* stack = GetDialogStack();
    if (stack == nullptr)
        return;
    stack->SetTokenAlias("messagebox_message", "message_updater");
    stack->SetTokenAlias("messagebox_okay", "dialog_update");
    SetMainDialog(OpenDialog("messagebox", 1, -1, true, true));
    if (GetMainDialog() == nullptr)
        LogInfo("Ro3StateUpdater: dialog 'messagebox' missing");
}

void StateUpdater::OnGuiEvent(GuiElement* element)
{
    System* system = GetSystem();
    if (!SignupIs(element, "okay") || system == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    if (mFailed) {
        // The box said the updater cannot start: its button leads back.
        GoBack();
        return;
    }
    const char* failureKey = UpdaterHandOver::kFailureTextKey;
    const std::string updater = UpdaterHandOver::LocateForSystem(system, &failureKey);
    if (updater.empty()) {
        // Closing the game would leave the player with nothing: he stays and is told.
        ShowFailure(failureKey);
        return;
    }
    String commandLine;
    system->GetCommandLine(commandLine);
    const String handOver = BuildUpdaterHandOver(updater, commandLine);
    system->SetExitProcess(handOver.GetText());
    system->Shutdown(0, "MenuMode Updater Exit: starting %s", handOver.GetText());
}

bool StateUpdater::HandleEventBeforeBox(Event* event)
{
    // Once the box says the updater cannot start, its button leads back and
    // takes Escape itself.
    if (mFailed || event == nullptr || !event->IsDerived(KeyEvent::TYPE))
        return false;
    const auto* key = static_cast<const KeyEvent*>(event);
    if (key->GetDevice() != 0 || key->GetKey() != kEscapeKey)
        return false;
    // Taken on the press too, so that the box never sees it; the release
    // acts, as a button does.
    if (!key->IsPressed())
        GoBack();
    return true;
}

void StateUpdater::GoBack()
{
    MenuModeBase* menu = GetMode();
    StateMachineState* back = GetPreviousState();
    if (const auto* online = dynamic_cast<StateGoOnline*>(back))
        back = online->GetBackState();
    if (menu != nullptr && back != nullptr && back != this)
        menu->ChangeState(back);
    else if (menu != nullptr)
        menu->GoToMain();
}

void StateUpdater::ShowFailure(const char* textKey)
{
    mFailed = true;
    CloseAllDialogs();
    if (GuiStack* stack = GetDialogStack()) {
        stack->SetTokenAlias("messagebox_message", textKey);
        stack->SetTokenAlias("messagebox_okay", "dialog_back");
    }
    SetMainDialog(OpenDialog("messagebox", 1, -1, true, true));
}

// ---- terms page

StateAgb::StateAgb() : mNextState(nullptr), mMessageBox(nullptr) {}

MenuModeBase* StateAgb::GetMode() const { return SignupMenuOf(this); }

void StateAgb::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    mMessageBox = nullptr;
    mTermsPath = String();
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    if (config != nullptr)
        config->GetAgbFile(mTermsPath);
    System* system = GetSystem();
    FileIO* files = system != nullptr ? system->GetFileAccess() : nullptr;
    const bool available = !mTermsPath.IsEmpty() && files != nullptr && files->Exists(mTermsPath);
    SetTextKey("message", "message_acceptagb");
    GuiDialog* dialog = OpenMainDialog("agb", 1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StateAgb: dialog 'agb' missing");
        return;
    }
    UpdatePagingButtons();
    dialog->FocusButtonById("accept");
    dialog->SetButtonDisabled("next", true);
    if (!available)
        dialog->SetButtonDisabled("agb_save", true);
}

void StateAgb::OnDeactivation(StateMachineState* next)
{
    if (mMessageBox != nullptr)
        CloseDialog(mMessageBox, -1);
    mMessageBox = nullptr;
    ModeStateBase::OnDeactivation(next);
}

void StateAgb::UpdatePagingButtons()
{
    GuiDialog* dialog = GetMainDialog();
    auto* text = dialog != nullptr ? dynamic_cast<GuiText*>(dialog->FindElement("agb", GuiText::TYPE, false)) : nullptr;
    if (text == nullptr)
        return;
    dialog->SetButtonDisabled("page_up", text->GetFirstLine() == 0);
    dialog->SetButtonDisabled("page_down",
                              text->GetFirstLine() + text->GetVisibleLineCount() >= text->GetLineCount());
}

std::string StateAgb::BuildDesktopTarget(const std::string& desktop, const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    if (name.empty() || name == "." || name == "..")
        return std::string();
    return desktop + name;
}

void StateAgb::SaveTerms()
{
    System* system = GetSystem();
    FileIO* files = system != nullptr ? system->GetFileAccess() : nullptr;
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (files == nullptr || mTermsPath.IsEmpty() || !files->Load(mTermsPath, bytes, size)) {
        LogError("Save AGB: file not found.");
        return;
    }
    std::unique_ptr<uint8_t[]> owned(bytes);
    String desktop;
    system->GetDesktopFolder(desktop);
    const std::string target = BuildDesktopTarget(desktop.GetText(), mTermsPath.GetText());
    bool written = false;
    if (!target.empty()) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::path(target).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, error);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(owned.get()), size);
        out.close();
        written = static_cast<bool>(out);
    }
    if (!written) {
        LogError("Save AGB: could not write on desktop.");
        return;
    }
    if (GuiStack* stack = GetDialogStack()) {
        stack->SetTokenAlias("messagebox_message", "message_agb_save");
        mMessageBox = OpenDialog("messagebox", 1, -1, true, true);
    }
}

void StateAgb::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = GetMode();
    GuiDialog* dialog = GetMainDialog();
    if (element == nullptr || menu == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    if (SignupIs(element, "back")) {
        if (mNextState != nullptr)
            menu->ChangeState(mNextState);
        return;
    }
    if (SignupIs(element, "next")) {
        Profile* profile = RunningActiveProfile();
        const bool showAgb = profile != nullptr && profile->GetShowAgb();
        if (mNextState != nullptr && mNextState->GetType().IsDerived(StateSignup::TYPE))
            menu->GoToRegistration();
        else if (showAgb)
            menu->GoToEditLogin(this);
        return;
    }
    if (SignupIs(element, "accept")) {
        auto* box = dynamic_cast<GuiCheckBox*>(element);
        if (dialog != nullptr)
            dialog->SetButtonDisabled("next", box == nullptr || !box->IsChecked());
        return;
    }
    if (element->MatchesId("accept#")) {
        bool all = true;
        Array<GuiElement*> boxes;
        if (dialog != nullptr)
            dialog->CollectElements(GuiCheckBox::TYPE, boxes, false);
        for (int32_t i = 0; i < boxes.GetQuantity(); ++i)
            all = all && static_cast<GuiCheckBox*>(boxes[i])->IsChecked();
        if (dialog != nullptr)
            dialog->SetButtonDisabled("next", !all || boxes.GetQuantity() == 0);
        return;
    }
    if (SignupIs(element, "page_up") || SignupIs(element, "page_down")) {
        auto* text =
            dialog != nullptr ? dynamic_cast<GuiText*>(dialog->FindElement("agb", GuiText::TYPE, false)) : nullptr;
        if (text == nullptr)
            return;
        const uint32_t page = std::max(text->GetVisibleLineCount(), 1u);
        const uint32_t first = text->GetFirstLine();
        text->SetFirstLine(SignupIs(element, "page_up") ? (first > page ? first - page : 0) : first + page);
        UpdatePagingButtons();
        return;
    }
    if (SignupIs(element, "agb_save")) {
        SaveTerms();
        return;
    }
    if (SignupIs(element, "okay")) {
        if (mMessageBox != nullptr)
            CloseDialog(mMessageBox, -1);
        mMessageBox = nullptr;
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

// ---- sign-up page

StateSignup::StateSignup() : mNextState(nullptr) {}

MenuModeBase* StateSignup::GetMode() const { return SignupMenuOf(this); }

void StateSignup::SetPreviousState(RttiObject* state)
{
    if (auto* online = dynamic_cast<StateGoOnline*>(state)) {
        ModeStateBase::SetPreviousState(online->GetBackState());
        return;
    }
    if (dynamic_cast<StateAgb*>(state) != nullptr || dynamic_cast<StateLogin*>(state) != nullptr)
        return;
    ModeStateBase::SetPreviousState(state);
}

void StateSignup::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    GuiStack* stack = GetDialogStack();
    GuiSystem* gui = stack != nullptr ? stack->GetGuiSystem() : nullptr;
    if (gui != nullptr && Application::IsNewRegisterButtonHidden())
        for (const char* id : kHiddenRegisterIds)
            gui->AddDialogIdReplacement({id, "newregister_hide"});
    if (mDialogName.IsEmpty())
        mDialogName = "signup";
    SetTextKey(mDialogName + "_title", "message_signuptitle");
    SetTextKey(mDialogName + "_message", "message_signup");
    SetTextKey(mDialogName + "_messageoffline", "message_stayoffline");
    GuiDialog* dialog = OpenMainDialog(mDialogName, 1, -1, true);
    // The replacements are withdrawn whether or not the dialog opened, so that
    // no later dialog is built with the hidden variants.
    if (gui != nullptr)
        for (const char* id : kHiddenRegisterIds)
            gui->RemoveDialogIdReplacement(id);
    if (dialog == nullptr)
        LogInfo("Ro3StateSignup: dialog 'signup' is missing");
}

void StateSignup::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = GetMode();
    if (element == nullptr || menu == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    if (SignupIs(element, "back")) {
        if (GetPreviousState() != nullptr)
            menu->ChangeState(GetPreviousState());
        return;
    }
    if (SignupIs(element, "newregister")) {
        menu->GoToAgb(this);
        return;
    }
    if (SignupIs(element, "login")) {
        menu->GoToLogin(mNextState, GetPreviousState());
        return;
    }
    if (SignupIs(element, "stayoffline")) {
        if (mNextState != nullptr)
            menu->ChangeState(mNextState);
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

// ---- going online

StateGoOnline::StateGoOnline() : mNextState(nullptr), mBackState(nullptr), mAllowAutoLogin(false) {}

MenuModeBase* StateGoOnline::GetMode() const { return SignupMenuOf(this); }

void StateGoOnline::SetNextStates(StateMachineState* next, StateMachineState* back)
{
    mNextState = next;
    mBackState = back;
}

void StateGoOnline::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    MenuModeBase* menu = GetMode();
    if (menu == nullptr)
        return;
    Application* application = GetSystemApplication();
    if (!Application::IsTvMode() && !Application::IsDeveloperMode() &&
        (application == nullptr || application->GetVersionHashName().IsEmpty())) {
        menu->GoToUpdater();
        return;
    }
    Protocol* protocol = SignupProtocol();
    Profile* profile = RunningActiveProfile();
    if (protocol != nullptr && protocol->UsesNamedValues() && profile != nullptr && profile->CanAutoLogin() &&
        mAllowAutoLogin) {
        menu->GoToLoginSend(mNextState, mBackState, false);
        return;
    }
    if (profile != nullptr && profile->IsRegistered()) {
        // A player who is online already goes on instead of staying on this
        // page, which shows nothing.
        if (protocol != nullptr && protocol->IsLoggedIn()) {
            if (mNextState != nullptr)
                menu->ChangeState(mNextState);
            return;
        }
        menu->GoToLogin(mNextState, mBackState);
        return;
    }
    menu->GoToSignup(mNextState, mSignupText);
}

} // namespace Menu
} // namespace Ro3
