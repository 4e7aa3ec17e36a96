#pragma once
// The game's player options: the engine page with the look edited on the
// turning preview (model element "skier"): dress and gloves hues on the
// sliders "suit" and "detail" (0 to 1 for 0 to 2 pi; while a slider is
// dragged the shown skier is only recoloured, its release builds one new
// model), and the dress, ski and helmet designs stepped with wrap-around.
#include "core/objects/Ptr.h"
#include "menu/OptionsStates.h"

namespace Ro3 {

class AppearanceSettings;
class SkiSettings;

class StateMenuOptionsPlayer : public Menu::StateOptionsPlayer {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    void PrepareNextNode() override;
    Ptr<Node> CreateAvatarNode(Profile* profile) override;
    String GetModelElementId() const override { return "skier"; }
    String GetCameraName() const override { return "cam_guiShape1"; }
    // The sliders from the look, the ski settings of the selected track and
    // weather, and the model element with a node prepared for swapping.
    virtual void RefreshControls();

    // Out of line: the settings types are only declared here.
    AppearanceSettings* GetAppearanceSettings() const;

private:
    // The number of designs of a kind (at least 1).
    static int32_t DesignCount(const char* kind);

    Ptr<AppearanceSettings> mAppearanceSettings;
    Ptr<SkiSettings> mSkiSettings;
};

} // namespace Ro3
