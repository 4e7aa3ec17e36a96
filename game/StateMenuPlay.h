#pragma once
// The game's play menu: the engine's play menu with the player's skier
// turning in the preview dialog ("playmenu_model", its model element
// "skier"), seen through the avatar's menu camera, dressed in the shown
// profile's look and the ski settings of its selected track and weather.
#include "core/objects/Ptr.h"
#include "menu/MenuStates.h"

namespace Ro3 {

class SkiSettings;
class SkierAppearance;

class StateMenuPlay : public Menu::StatePlay {
    RO3_DECLARE_RTTI
public:
    // The engine page, the preview's caption, the "achievements" button
    // (hidden without achievements in the edition, off for a player who is
    // not registered), the "menu" animation and the first avatar node.
    void OnActivation(StateMachineState* previous) override;
    // The look of the profile (the page's own without one) and the model
    // element of the preview dialog.
    void FindModelElement(Profile* profile) override;
    Ptr<Node> CreateAvatarNode(Profile* profile) override;
    String GetModelElementId() const override { return "skier"; }
    String GetCameraName() const override { return "cam_guiShape1"; }

    // Out of line: the look and settings types are only declared here.
    SkierAppearance* GetSkierAppearance() const;
    SkiSettings* GetSkiSettings() const;

private:
    Ptr<SkierAppearance> mSkierAppearance;
    Ptr<SkiSettings> mSkiSettings;
};

} // namespace Ro3
