/*
 * Gives the race menu states short ways to the race mode, profile, protocol and application, and
 * to key events, texts and dialog elements. The lookups check every link of the chain, so a caller
 * tests one result: a missing link gives null, false, zero or empty text. RaceMenuIsDisabled is
 * the exception and answers true. The functions hold no state and ask the application or system
 * anew on each call.
 */
#include "race/menus/RaceMenuSupport.h"

#include "app/application/Application.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiInput.h"
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStateHelp.h"
#include "net/protocol/Protocol.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"
#include "race/base/RaceModeBase.h"

namespace Ro3 {

RaceModeBase* RaceMenuMode(const StateMachineState* state)
{
    StateManager* manager = state != nullptr ? state->GetStateManager() : nullptr;
    // The cast also gives null when the manager belongs to some other kind of owner, so callers
    // must check even for a state that has a manager.
    return manager != nullptr ? dynamic_cast<RaceModeBase*>(manager->GetOwner()) : nullptr;
}

Profile* RaceMenuProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

ProfileConfig* RaceMenuProfileConfig()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<ProfileConfig*>(application->GetProfileConfig()) : nullptr;
}

bool RaceMenuSaveProfiles()
{
    Application* application = GetSystemApplication();
    ProfileConfigAccess* config = application != nullptr ? application->GetProfileConfig() : nullptr;
    // Saves through the general interface, so unlike RaceMenuProfileConfig it doesn't need the
    // config to be a ProfileConfig.
    return config != nullptr && config->Save();
}

Protocol* RaceMenuProtocol()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
}

bool RaceMenuIsLoggedIn()
{
    Protocol* protocol = RaceMenuProtocol();
    return protocol != nullptr && protocol->IsLoggedIn();
}

bool RaceMenuReadKey(Event* event, KeyEventFields& fields)
{
    const ServiceFactories& factories = GetServiceFactories();
    // The reader is a service that may not be set; without it no event counts as a key event. Use
    // the fields only after a true result.
    return event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, fields);
}

bool RaceMenuIsKeyRelease(Event* event, int32_t device, int32_t key)
{
    KeyEventFields fields;
    // The fields are compared only after a successful read. State 0 is the release, so a key still
    // held down doesn't match.
    return RaceMenuReadKey(event, fields) && fields.device == device && fields.key == key && fields.state == 0;
}

std::wstring RaceMenuTextOrEmpty(const String& key)
{
    std::wstring text;
    // Drops whatever a failed lookup may have left in the text.
    if (!LookUpString(text, key))
        text.clear();
    return text;
}

std::wstring RaceMenuText(const String& key)
{
    std::wstring text;
    if (LookUpString(text, key))
        return text;
    // An unknown key is shown as its own text. Its bytes are widened one by one without decoding,
    // which suits plain ASCII keys.
    const char* bytes = key.GetText();
    return std::wstring(bytes, bytes + key.GetLength());
}

std::wstring RaceMenuReplaceAll(std::wstring text, const std::wstring& token, const std::wstring& value)
{
    // An empty token is found at every position, so the loop below would never end.
    if (token.empty())
        return text;
    // The search goes on behind the inserted value, so a value that contains the token is not
    // replaced again: "a" to "aa" in "ba" gives "baa" and stops.
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

bool RaceMenuSetText(GuiDialog* dialog, const char* id, const std::wstring& text)
{
    if (dialog == nullptr)
        return false;
    // An input holds its value as typed; it reads no markup.
    if (auto* input = dynamic_cast<GuiInput*>(dialog->FindElementById(id, false))) {
        input->SetText(text, false);
        return true;
    }
    return SetPlainElementText(dialog, id, text);
}

std::wstring RaceMenuGetText(GuiDialog* dialog, const char* id)
{
    // A missing element and an empty one look the same to the caller.
    auto* element = dialog != nullptr ? dynamic_cast<GuiText*>(dialog->FindElementById(id, false)) : nullptr;
    return element != nullptr ? element->GetText() : std::wstring();
}

void RaceMenuSetDisabled(GuiDialog* dialog, const char* id, bool disabled)
{
    if (dialog != nullptr)
        dialog->SetButtonDisabled(id, disabled);
}

bool RaceMenuIsDisabled(GuiDialog* dialog, const char* id)
{
    auto* button = dialog != nullptr ? dynamic_cast<GuiButton*>(dialog->FindElementById(id, false)) : nullptr;
    // A missing button counts as disabled, so a caller won't act on one that isn't there.
    return button == nullptr || button->IsDisabled();
}

void RaceMenuSetHidden(GuiDialog* dialog, const char* id, bool hidden)
{
    GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr;
    if (element != nullptr)
        element->SetVisible(!hidden);
}

GuiDialog* RaceMenuOpenBox(ModeStateBase* state, const char* box, const std::wstring& text, bool main)
{
    if (state == nullptr)
        return nullptr;
    GuiDialog* dialog = main ? state->OpenMainDialog(box, -1, -1, true) : state->OpenDialog(box, -1, -1, true, true);
    // The element named after the box is tried first: "messagebox" looks for "messagebox_message",
    // then for plain "message". If the box didn't open, both attempts fail harmlessly and null is
    // returned.
    if (!RaceMenuSetText(dialog, (std::string(box) + "_message").c_str(), text))
        RaceMenuSetText(dialog, "message", text);
    return dialog;
}

bool RaceMenuIsDeveloper()
{
    Application* application = GetSystemApplication();
    return application != nullptr && application->IsDeveloper();
}

double RaceMenuAppTime()
{
    Application* application = GetSystemApplication();
    // Without an application the time stays at 0.0, so a wait measured with it doesn't run out.
    return application != nullptr ? application->GetTime() : 0.0;
}

} // namespace Ro3
