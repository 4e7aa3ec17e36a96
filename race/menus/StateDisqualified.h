#pragma once
// The disqualification box. The world moves on for 3 s behind it, then the
// race freezes. A control key still held from the race, and the first mouse
// event, cannot press one of its buttons.
#include "modestates/ModeStateBase.h"

#include <cstdint>

namespace Ro3 {

class RaceModeBase;

class StateDisqualified : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateDisqualified();

    void OnActivation(StateMachineState* previous) override;
    // The race is frozen at the latest when the box goes.
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual RaceModeBase* GetMode() const;
    // Whether one of the race's control keys is down; once none is, the keys
    // count as released.
    virtual bool AreControlKeysDown();

    bool AreKeysReleased() const { return mKeysReleased; }
    double GetTimer() const { return mTimer; }

private:
    double mTimer;
    bool mKeysReleased;
    int32_t mMouseFlag;
    int32_t mKeys[5];
};

} // namespace Ro3
