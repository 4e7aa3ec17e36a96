#pragma once
// The base of the menu screens that show the player's profile: a small
// profile dialog ("profile" or "profile_short") with the active profile's
// name and the buttons that switch to the next or previous profile, add,
// edit and delete profiles and log in or out; and the rule that an avatar
// appearance changed on the page is stored in the profile (and uploaded when
// logged in) before the page is left.
//
// A profile may be made active for a while, so that an upload or a logout
// runs under it; the profile that was active is remembered by id (a removed
// profile is then simply not found again) and made active again before the
// target state is entered, when the upload state pops, or when the profile
// dialog opens again.
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "modestates/ModeStateHelp.h"

#include <cstdint>

namespace Ro3 {

class Appearance;
class GuiDialog;
class MenuModeBase;
class Profile;

namespace Menu {

class StateProfile : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void OnStatePopped(StateMachineState* popped) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual MenuModeBase* GetMode() const;
    virtual int32_t GetStoredProfileType() const { return mProfileType; }
    // A page with a profile dialog of its own names it (type 4); empty: none.
    virtual void GetProfileDialogName(String& name) { name = String(); }
    virtual void RefreshProfileName();
    virtual bool ShowsStrength() { return false; }
    virtual bool WantsProfileDialog() { return true; }
    virtual void OpenProfileDialog();
    // 0 no dialog, 1 and 2 "profile_short", 3 "profile".
    virtual int32_t GetProfileType() { return 1; }
    virtual void UpdateProfileButtons();
    // The achievement manager shows the player's badge in the profile dialog.
    void ShowAchievementImages();
    virtual void OnProfileSwitched(Profile* oldProfile, Profile* newProfile);
    virtual void GoToStateWithProfile(StateMachineState* state, Profile* profile);
    virtual bool StoreChangedAppearance();
    virtual bool UploadAppearance(StateMachineState* next);
    // True when it left the page (a logout or login runs first).
    virtual bool SwitchLogin(Profile* oldProfile, Profile* newProfile);
    virtual void TakeAppearance(Profile* oldProfile, Profile* newProfile);
    virtual void RestorePreviousProfile();
    // The player's strength in the selected tournament; -1 without one.
    virtual int32_t GetStrength() { return -1; }

    GuiDialog* GetProfileDialog() const { return mProfileDialog; }
    const Ptr<Appearance>& GetAppearanceObject() const { return mAppearance; }
    StateMachineState* GetNextStateAfterUpload() const { return mNextState; }
    // The id of the profile to make active again; empty when none is remembered.
    const String& GetPreviousProfileId() const { return mPreviousProfileId; }

protected:
    StateProfile();
    // Neither TV mode nor developer mode, and the application has no version hash.
    static bool IsUpdateNeeded();
    void SetAppearanceObject(const Ptr<Appearance>& appearance) { mAppearance = appearance; }

private:
    void SwitchByOffset(int32_t offset);
    void AskDeleteProfile();
    void DeleteActiveProfile();

    GuiDialog* mProfileDialog;
    String mPreviousProfileId;
    int32_t mProfileType;
    Ptr<Appearance> mAppearance;
    StateMachineState* mNextState;
};

} // namespace Menu
} // namespace Ro3
