/*
 * Edits the player's look and keeps the preview model in step with it. Activation takes the
 * appearance settings from the engine page, then the controls are set from them and a first model
 * is requested. Slider and stepper events write to those settings and either recolour the shown
 * model or request a new one; other events go to the engine page. Models are built from the
 * skier's look and from the ski settings of the profile's track and weather, which RefreshControls
 * must have fetched beforehand.
 */
#include "game/StateMenuOptionsPlayer.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "game/MenuAvatarNode.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiSlider.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/SkiSettings.h"
#include "profile/settings/SkierAppearance.h"
#include "profile/store/Profile.h"

#include <cstring>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateMenuOptionsPlayer, "StateMenuOptionsPlayer", Menu::StateOptionsPlayer);

namespace {

// A full turn in radians: hues are stored as angles, while the sliders run from 0 to 1.
constexpr float kTwoPi = 6.28318530717959f;

bool PlayerPageIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

// Null without an application, and also when the active profile is not a Profile, so callers must
// check.
Profile* PlayerPageProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

// One step up or down with wrap-around in 0 .. count - 1.
int32_t StepStyle(int32_t style, int32_t step, int32_t count)
{
    if (count < 1)
        return 0;
    // The sum is taken in 64 bits so that it cannot overflow. The remainder keeps the sign of the
    // sum, hence the correction below: with 5 designs, style 0 stepped by -1 gives -1 and becomes
    // 4, while style 4 stepped by 1 gives 0.
    const int64_t next = (static_cast<int64_t>(style) + step) % count;
    return static_cast<int32_t>(next < 0 ? next + count : next);
}

} // namespace

// Any kind other than "dress" and "ski" counts as helmets. The result is never below 1, so without
// a game StepStyle gets a count of 1 and always lands on style 0.
int32_t StateMenuOptionsPlayer::DesignCount(const char* kind)
{
    System* system = GetSystem();
    auto* game = system != nullptr ? dynamic_cast<Game*>(system->GetApplication()) : nullptr;
    if (game == nullptr)
        return 1;
    int32_t count = 1;
    if (std::strcmp(kind, "dress") == 0)
        count = game->GetDressCount();
    else if (std::strcmp(kind, "ski") == 0)
        count = game->GetSkiDefinitionCount();
    else
        count = game->GetHelmetDefinitionCount();
    return count > 0 ? count : 1;
}

AppearanceSettings* StateMenuOptionsPlayer::GetAppearanceSettings() const { return mAppearanceSettings.Get(); }

void StateMenuOptionsPlayer::OnActivation(StateMachineState* previous)
{
    Menu::StateOptionsPlayer::OnActivation(previous);
    SetWaitForLoader(true);
    if (GuiDialog* dialog = GetMainDialog()) {
        for (const char* id : {"suit_more", "suit_less", "ski_more", "ski_less"})
            dialog->SetElementText(id, std::wstring(), GuiText::TYPE);
        Application* application = GetSystemApplication();
        auto* config = application != nullptr ? dynamic_cast<GameAppConfig*>(application->GetAppConfig()) : nullptr;
        // Without a configuration the button is hidden too, just as when user data may not be
        // changed.
        dialog->SetElementHidden("edit", config == nullptr || !config->CanChangeUserData(), GuiButton::TYPE);
    }
    // Must come before RefreshControls, which reads this member. If the page's appearance is of
    // another class the pointer stays null, and the event handlers then change nothing in the
    // look.
    mAppearanceSettings = Ptr<AppearanceSettings>(dynamic_cast<AppearanceSettings*>(GetAppearanceObject().Get()));
    AnimationEntry entry;
    entry.animation = "menu";
    entry.node = "rootbone_animated";
    AddAnimation(entry);
    // Goes before the pending node is requested, because CreateAvatarNode uses the ski settings
    // fetched here.
    RefreshControls();
    CreatePendingNode(nullptr);
}

void StateMenuOptionsPlayer::RefreshControls()
{
    Ptr<SkierAppearance> skier = mAppearanceSettings ? mAppearanceSettings->GetSkierAppearance()
                                                     : Ptr<SkierAppearance>();
    GuiDialog* dialog = GetMainDialog();
    if (dialog != nullptr && skier) {
        // The angle goes back to the slider's range: a hue of pi puts the handle at 0.5.
        // OnGuiEvent does the reverse.
        dialog->SetSliderValue("suit", skier->GetDressHue() / kTwoPi);
        dialog->SetSliderValue("detail", skier->GetGlovesHue() / kTwoPi);
    }
    Profile* profile = PlayerPageProfile();
    // Cleared first, so that without a profile or a look no settings of an earlier track and
    // weather remain.
    mSkiSettings = Ptr<SkiSettings>();
    if (mAppearanceSettings && profile != nullptr)
        mSkiSettings = mAppearanceSettings->GetSkiSettings(profile->GetTrack(), profile->GetWeather());
    if (skier)
        LogInfo("StateMenuOptionsPlayer: styleSuit=%d styleSki=%d hueSuit=%f hueDetail=%f ag=%d gr=%d gl=%d",
                skier->GetDressStyle(), skier->GetSkiStyle(), static_cast<double>(skier->GetDressHue()),
                static_cast<double>(skier->GetGlovesHue()), mSkiSettings ? mSkiSettings->GetCarve() : 0,
                mSkiSettings ? mSkiSettings->GetGrip() : 0, mSkiSettings ? mSkiSettings->GetSpeed() : 0);
    // The model element has to be looked up before it is tested: a next node is prepared only when
    // the dialog has a place to show it.
    Menu::StateOptionsPlayer::FindModelElement(nullptr);
    if (GetModelElement() != nullptr)
        PrepareNextNode();
}

// The profile is ignored: the look comes from mAppearanceSettings and the skis from mSkiSettings,
// as last set by this page. A missing look or missing ski settings are passed on as null.
Ptr<Node> StateMenuOptionsPlayer::CreateAvatarNode(Profile* /*profile*/)
{
    Ptr<SkierAppearance> skier = mAppearanceSettings ? mAppearanceSettings->GetSkierAppearance()
                                                     : Ptr<SkierAppearance>();
    return MenuAvatarNode::Create(skier.Get(), mSkiSettings.Get(), false, GetCameraName());
}

void StateMenuOptionsPlayer::PrepareNextNode()
{
    Ptr<SkierAppearance> skier = mAppearanceSettings ? mAppearanceSettings->GetSkierAppearance()
                                                     : Ptr<SkierAppearance>();
    SetNextNode(MenuAvatarNode::Create(skier.Get(), mSkiSettings.Get(), true, GetCameraName()));
}

void StateMenuOptionsPlayer::OnGuiEvent(GuiElement* element)
{
    Ptr<SkierAppearance> skier = mAppearanceSettings ? mAppearanceSettings->GetSkierAppearance()
                                                     : Ptr<SkierAppearance>();
    const bool suit = PlayerPageIs(element, "suit");
    // Without appearance settings a slider event is not handled here and falls through to the
    // engine's handler at the end.
    if ((suit || PlayerPageIs(element, "detail")) && mAppearanceSettings) {
        auto* slider = dynamic_cast<GuiSlider*>(element);
        if (slider == nullptr)
            return;
        // The slider's share becomes an angle: 0.25 is stored as pi / 2, about 1.571.
        if (suit)
            mAppearanceSettings->SetDressHue(slider->GetValue() * kTwoPi);
        else
            mAppearanceSettings->SetGlovesHue(slider->GetValue() * kTwoPi);
        // While the handle is held the shown model is recoloured in place;
        // one new model is built once it is let go.
        if (slider->IsDragging()) {
            // All three are needed: a prepared node to swap in, the scene that holds it, and a
            // shown node to recolour. If one is missing the hue is still stored, and the model
            // built on release shows it.
            if (GetNextNode() != nullptr && GetSceneRoot() != nullptr && GetShownNode() != nullptr) {
                SwapInNextNode();
                // The shown node is asked for again after the swap instead of being kept from the
                // check above, so the recolouring meets the node that is shown now.
                MenuAvatarNode::Recolor(GetShownNode(), skier.Get(), mSkiSettings.Get());
            }
        } else {
            StopAnimations();
            CreatePendingNode(nullptr);
        }
        return;
    }
    struct Stepper {
        const char* less;
        const char* more;
        const char* kind;
    };
    // Each row pairs the two buttons with the kind that DesignCount and the comparisons below
    // understand. A new kind needs a branch in both places, as an unknown one is treated as a
    // helmet.
    const Stepper steppers[] = {{"suit_less", "suit_more", "dress"},
                                {"ski_less", "ski_more", "ski"},
                                {"helmet_less", "helmet_more", "helmet"}};
    for (const Stepper& stepper : steppers) {
        const bool less = PlayerPageIs(element, stepper.less);
        if (!less && !PlayerPageIs(element, stepper.more))
            continue;
        // A stepper button is consumed even when there is no look to change; the engine's handler
        // does not see it.
        if (!mAppearanceSettings || !skier)
            return;
        const int32_t step = less ? -1 : 1;
        const int32_t count = DesignCount(stepper.kind);
        if (std::strcmp(stepper.kind, "dress") == 0)
            mAppearanceSettings->SetDressStyle(StepStyle(skier->GetDressStyle(), step, count));
        else if (std::strcmp(stepper.kind, "ski") == 0)
            mAppearanceSettings->SetSkiStyle(StepStyle(skier->GetSkiStyle(), step, count));
        else
            mAppearanceSettings->SetHelmetStyle(StepStyle(skier->GetHelmetStyle(), step, count));
        // Comes after the new style is stored, since the node is built from the look as it stands
        // at this moment.
        PrepareNextNode();
        CreatePendingNode(nullptr);
        return;
    }
    // Decided before the engine handles the press, so the element is not touched again afterwards.
    const bool random = PlayerPageIs(element, "random");
    Menu::StateOptionsPlayer::OnGuiEvent(element);
    if (!random || !mAppearanceSettings)
        return;
    // Read again because the engine's handler has run since the first read; the gender button and
    // both sliders must show the look as it is now.
    skier = mAppearanceSettings->GetSkierAppearance();
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr || !skier)
        return;
    dialog->SetButtonSelected(skier->GetGender() == 1 ? "female" : "male", true);
    dialog->SetSliderValue("suit", skier->GetDressHue() / kTwoPi);
    dialog->SetSliderValue("detail", skier->GetGlovesHue() / kTwoPi);
}

} // namespace Ro3
