#include "menu/OptionsStates.h"

#include "app/application/Application.h"
#include "app/application/SoundChannelAccess.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiSlider.h"
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"
#include "profile/store/ProfileHost.h"

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateOptions, "Ro3.Menu::StateOptions", StateProfile);
RO3_IMPLEMENT_RTTI(StateOptionsSound, "Ro3.Menu::StateOptionsSound", ModeStateHelp);
RO3_IMPLEMENT_RTTI(StateOptionsGame, "Ro3.Menu::StateOptionsGame", ModeStateHelp);

namespace {

bool OptionsIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

void SaveOptionsProfile()
{
    if (ProfileConfig* config = RunningProfileConfig())
        config->Save();
}

// The volume of each slider, read and written through the profile.
struct VolumeSlider {
    const char* id;
    double (Profile::*get)();
    bool (Profile::*set)(double);
};
const VolumeSlider kVolumeSliders[] = {
    {"global", &Profile::GetGlobalVolume, &Profile::SetGlobalVolume},
    {"avatar", &Profile::GetAvatarVolume, &Profile::SetAvatarVolume},
    {"effects", &Profile::GetEffectsVolume, &Profile::SetEffectsVolume},
    {"interface", &Profile::GetInterfaceVolume, &Profile::SetInterfaceVolume},
    {"music", &Profile::GetMusicVolume, &Profile::SetMusicVolume},
};

} // namespace

// ---- options menu

void StateOptions::OnActivation(StateMachineState* previous)
{
    StateProfile::OnActivation(previous);
    if (OpenMainDialog("optionsmenu", -1, -1, true) == nullptr)
        LogInfo("Ro3StateOptions:: dialog 'optionsmenu' missing");
}

void StateOptions::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    if (menu == nullptr || element == nullptr) {
        StateProfile::OnGuiEvent(element);
        return;
    }
    if (OptionsIs(element, "back")) {
        SaveOptionsProfile();
        menu->GoToMain();
    } else if (OptionsIs(element, "player")) {
        menu->GoToOptionsPlayer();
    } else if (OptionsIs(element, "sound")) {
        menu->GoToOptionsSound();
    } else if (OptionsIs(element, "control")) {
        menu->GoToOptionsControl();
    } else if (OptionsIs(element, "application")) {
        menu->GoToOptionsGame();
    } else {
        StateProfile::OnGuiEvent(element);
    }
}

// ---- sound

void StateOptionsSound::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    if (OpenMainDialog("optionssound", -1, -1, true) == nullptr) {
        LogInfo("Ro3StateOptionsSound:: dialog 'optionssound' missing");
        return;
    }
    ShowVolumes();
}

void StateOptionsSound::ShowVolumes()
{
    Profile* profile = RunningActiveProfile();
    if (profile == nullptr || GetMainDialog() == nullptr)
        return;
    for (const VolumeSlider& slider : kVolumeSliders)
        if (auto* element = dynamic_cast<GuiSlider*>(GetMainDialog()->FindElementById(slider.id, false)))
            element->SetValue(static_cast<float>((profile->*slider.get)()), false);
}

void StateOptionsSound::ApplyVolumes(bool global, bool music)
{
    Profile* profile = RunningActiveProfile();
    if (profile == nullptr)
        return;
    ProfileConfig* config = RunningProfileConfig();
    ProfileHost* host = config != nullptr ? config->GetHost() : nullptr;
    if (global && host != nullptr && host->GetSoundRenderer() != nullptr)
        host->GetSoundRenderer()->SetGlobalVolume(static_cast<float>(profile->GetGlobalVolume()));
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    SoundChannelAccess* menuMusic = application != nullptr ? application->GetMenuMusic() : nullptr;
    if (music && menuMusic != nullptr)
        menuMusic->SetVolume(static_cast<float>(profile->GetMusicVolume() * 0.5));
}

void StateOptionsSound::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    Profile* profile = RunningActiveProfile();
    if (OptionsIs(element, "back")) {
        if (menu != nullptr)
            menu->GoToOptions();
        return;
    }
    if (OptionsIs(element, "reset")) {
        if (profile != nullptr)
            profile->ResetVolumes();
        ShowVolumes();
        ApplyVolumes(true, true);
        return;
    }
    if (auto* slider = dynamic_cast<GuiSlider*>(element); slider != nullptr && profile != nullptr) {
        for (const VolumeSlider& volume : kVolumeSliders) {
            if (!OptionsIs(element, volume.id))
                continue;
            (profile->*volume.set)(slider->GetValue());
            ApplyVolumes(volume.set == &Profile::SetGlobalVolume, volume.set == &Profile::SetMusicVolume);
            return;
        }
    }
    ModeStateHelp::OnGuiEvent(element);
}

// ---- game switches

void StateOptionsGame::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    GuiDialog* dialog = OpenMainDialog("optionsgame", -1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StateOptionsGame: dialog 'optionsgame' is missing");
        return;
    }
    Profile* profile = RunningActiveProfile();
    Array<GuiElement*> boxes;
    dialog->CollectElements(GuiCheckBox::TYPE, boxes, false);
    for (int32_t i = 0; i < boxes.GetQuantity() && profile != nullptr; ++i)
        static_cast<GuiCheckBox*>(boxes[i])->SetChecked(profile->GetGameOption(boxes[i]->GetId()));
}

void StateOptionsGame::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    if (auto* box = dynamic_cast<GuiCheckBox*>(element)) {
        if (Profile* profile = RunningActiveProfile())
            profile->SetGameOption(box->GetId(), box->IsChecked());
        return;
    }
    if (OptionsIs(element, "back")) {
        SaveOptionsProfile();
        if (menu != nullptr)
            menu->GoToOptions();
        return;
    }
    ModeStateHelp::OnGuiEvent(element);
}

} // namespace Menu
} // namespace Ro3
