#pragma once
// The online race's ghost list inside the replay: five rows of the racers
// (nick, "live" / time / "-:--.---", race icon, the focused one selected; the
// replayed run's own racers cannot be removed, added ghosts can). Adding or
// removing a ghost shows the wait box, then restarts the replay with the new
// list and jumps back to the frame at which the change was made, paused if
// the replay was.
#include "race/menus/GhostMenuStates.h"

#include <cstdint>

namespace Ro3 {

class GuiDialog;

class StateRaceLiveGhostReplay : public StateGhostReplay {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kGhostRows = 5;

    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    // Once the wait box has opened: the restart and the jump back.
    void Update(double frameTime) override;
    void Refresh() override;
    bool AddGhost(RaceDataBase* record) override;
    void OnRemove(int32_t index) override;
    void OnFocus(int32_t index) override;
    // The same player, data type and final time as a racer's replayed record.
    bool IsGhostPresent(RaceDataBase* record) override;

    // Physics steps the mode's first racer has taken; -1 without racers.
    int32_t GetCurrentFrame();
    int32_t GetSavedFrame() const { return mSavedFrame; }
    GuiDialog* GetWaitDialog() const { return mWaitDialog; }

private:
    void OpenWaitBox();

    GuiDialog* mWaitDialog = nullptr;
    int32_t mSavedFrame = 0;
};

} // namespace Ro3
