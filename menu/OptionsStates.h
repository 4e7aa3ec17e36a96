#pragma once
// The options pages: the options menu ("optionsmenu"), the five sound
// volumes ("optionssound", one slider each), the key bindings
// ("optionscontrol": a "key_" button waits in "monolog" for the next key
// pressed), the player's appearance ("optionsplayer") and the game switches
// ("optionsgame", one check box per switch of the profile's "gameoptions").
// Values are stored in the active profile as they change; "back" saves the
// profile store.
#include "core/objects/Ptr.h"
#include "menu/MenuStates.h"
#include "profile/store/Controls.h"

#include <cstdint>
#include <set>
#include <vector>

namespace Ro3 {

class Profile;

namespace Menu {

class StateOptions : public StateProfile {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    // The options menu has no help button; it shows the full profile dialog.
    void ShowHelpButton() override {}
    int32_t GetProfileType() override { return 3; }
};

class StateOptionsSound : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

protected:
    // The sliders show the profile's five volumes.
    void ShowVolumes();
    // The global volume goes to the sound renderer, half the music volume to the menu music.
    void ApplyVolumes(bool global, bool music);
};

class StateOptionsControl : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    StateOptionsControl();
    virtual MenuModeBase* GetMode() const;
    void OnActivation(StateMachineState* previous) override;
    void OnStatePopped(StateMachineState* popped) override;
    // While "monolog" waits: the first key pressed on any device (a key that
    // was already held when the box opened counts once it was let go) is
    // bound to the key index as device * 256 + key code; escape binds nothing.
    void Update(double frameTime) override;
    void OnGuiEvent(GuiElement* element) override;

    // The text of the key bound at an index; the game's page names the keys.
    virtual std::wstring GetKeyText(int32_t /*index*/) { return std::wstring(); }
    virtual void RefreshKeyTexts() {}
    // Uploads the stored key bindings ("controls") through the pushed
    // property-setting state.
    virtual void SaveControls();

    int32_t GetKeyIndex() const { return mKeyIndex; }
    void SetKeyIndex(int32_t index) { mKeyIndex = index; }
    int32_t GetPlayer() const { return mPlayer; }
    const std::vector<int32_t>& GetBindings() const { return mBindings; }
    const Ptr<Controls>& GetControls() const { return mControls; }

    // The key codes a device offers to the capture.
    static constexpr int32_t kCaptureKeys = 256;
    static constexpr int32_t kEscapeKey = 16;

private:
    void LoadBindings();
    void NoteHeldKeys();

    Profile* mProfile;
    int32_t mKeyIndex;
    int32_t mPlayer;
    std::vector<int32_t> mBindings;
    Ptr<Controls> mControls;
    // Keys down when the capture began, as device * 256 + code.
    std::set<int32_t> mHeldAtOpen;
};

class StateOptionsPlayer : public StateAvatar {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    int32_t GetProfileType() override { return 1; }
    void OnGuiEvent(GuiElement* element) override;
};

class StateOptionsGame : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
};

} // namespace Menu
} // namespace Ro3
