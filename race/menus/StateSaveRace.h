#pragma once
// The form that stores the run under a name in the player's profile, pushed
// over the result. A name that exists is only overwritten after a question;
// a save that fails says so.
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class RaceModeBase;

class StateSaveRace : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateSaveRace();

    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual RaceModeBase* GetMode() const;
    virtual void SetRaceText(const String& text) { mRaceText = text; }
    // Stores the run; the success box then. False when storing failed.
    virtual bool SaveAs(const String& name);
    // Saves, or asks first when the name exists (false then).
    virtual bool TrySave(const String& name);
    virtual bool HasName();

    const String& GetRaceText() const { return mRaceText; }
    bool IsSaved() const { return mSaved; }

private:
    void ShowSaveMessage(const std::wstring& text);

    bool mSaved;
    String mRaceText;
    // The name the overwrite question asks about.
    String mQuestionName;
};

} // namespace Ro3
