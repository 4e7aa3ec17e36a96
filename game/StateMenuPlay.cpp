/*
 * Dresses the play menu's preview skier for a profile. FindModelElement collects the look, the ski
 * settings and the model element, and CreateAvatarNode later builds the model from what was
 * collected, so the lookup has to come first. Activation follows that order after the engine page
 * is open, and also sets the caption and the state of the "achievements" button.
 */
#include "game/StateMenuPlay.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "game/MenuAvatarNode.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiModel.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/SkiSettings.h"
#include "profile/settings/SkierAppearance.h"
#include "profile/store/Profile.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMenuPlay, "StateMenuPlay", Menu::StatePlay);

namespace {

Profile* PlayMenuActiveProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

} // namespace

SkierAppearance* StateMenuPlay::GetSkierAppearance() const { return mSkierAppearance.Get(); }

SkiSettings* StateMenuPlay::GetSkiSettings() const { return mSkiSettings.Get(); }

void StateMenuPlay::OnActivation(StateMachineState* previous)
{
    Menu::StatePlay::OnActivation(previous);
    GuiDialog* model = GetModelDialog();
    if (model != nullptr) {
        // Stays empty when there is no dialog stack to look the text up, which blanks the caption.
        std::wstring caption;
        if (GuiStack* stack = GetDialogStack())
            stack->GetTextOrKey(caption, "dialog_skier");
        model->SetElementText("playmenu_model_player", caption, GuiText::TYPE);
        Application* application = GetSystemApplication();
        auto* config = application != nullptr ? dynamic_cast<GameAppConfig*>(application->GetAppConfig()) : nullptr;
        // Two separate conditions govern this button: an edition without achievements hides it
        // here, and a missing or unregistered player disables it at the end of the activation.
        if (config == nullptr || !config->HasAchievements())
            model->SetElementHidden("achievements", true, GuiButton::TYPE);
    }
    AnimationEntry entry;
    entry.animation = "menu";
    entry.node = "rootbone_animated";
    AddAnimation(entry);
    // Fills the look and ski settings that CreateAvatarNode reads, so it must precede the request
    // for a node. Null stands for the active profile.
    FindModelElement(nullptr);
    CreatePendingNode(nullptr);
    if (model != nullptr) {
        Profile* active = PlayMenuActiveProfile();
        model->SetButtonDisabled("achievements", active == nullptr || !active->IsRegistered());
    }
}

void StateMenuPlay::FindModelElement(Profile* profile)
{
    Profile* used = profile != nullptr ? profile : PlayMenuActiveProfile();
    // A given profile supplies its own stored look; without one the page's appearance object is
    // used, and the active profile serves only for the track and weather.
    Ptr<Appearance> stored = profile != nullptr ? profile->GetStoredAppearance() : GetAppearanceObject();
    auto* appearance = dynamic_cast<AppearanceSettings*>(stored.Get());
    // Both are dropped before the new look is examined, so a profile without a usable look does
    // not keep the previous one's skier or skis.
    mSkierAppearance = Ptr<SkierAppearance>();
    mSkiSettings = Ptr<SkiSettings>();
    if (appearance != nullptr) {
        mSkierAppearance = appearance->GetSkierAppearance();
        if (used != nullptr)
            mSkiSettings = appearance->GetSkiSettings(used->GetTrack(), used->GetWeather());
    }
    GuiDialog* model = GetModelDialog();
    // Set to null when the dialog or the element is missing, or when the element is not a model,
    // rather than keeping an earlier pointer.
    SetModelElement(model != nullptr ? dynamic_cast<GuiModel*>(model->FindElementById(GetModelElementId(), false))
                                     : nullptr);
}

// The argument is ignored: the result depends on the last FindModelElement call. To show another
// profile, call that with the profile first.
Ptr<Node> StateMenuPlay::CreateAvatarNode(Profile* /*profile*/)
{
    return MenuAvatarNode::Create(mSkierAppearance.Get(), mSkiSettings.Get(), true, GetCameraName());
}

} // namespace Ro3
