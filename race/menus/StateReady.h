#pragma once
// The state before the start countdown. Escape leaves an offline race for the
// start menu; in an online race it shows or hides the give-up box.
#include "core/objects/Ptr.h"
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class RaceMatchRecord;
class RaceModeBase;

class StateReady : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual RaceModeBase* GetMode() const;
    virtual bool OnEscape();

    RaceMatchRecord* GetMatchRecord() const;

private:
    Ptr<Object> mMatch;
};

} // namespace Ro3
