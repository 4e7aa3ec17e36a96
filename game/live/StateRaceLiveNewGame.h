#pragma once
// Asks the server for a new game before an online race, as the race menus'
// new-game state does. A broadcast client then opens the race's TV broadcast
// ("tvconnectionstart" with a new broadcast id, the player's look and the new
// game as credit) through the first server session, and goes on to the start
// house once the server has taken it; a refused or lost broadcast start shows
// the network boxes ("retry" sends it again).
#include "race/menus/StateNewGame.h"

namespace Ro3 {

class CommandBatch;
class RaceLiveMode;

class StateRaceLiveNewGame : public StateNewGame {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void ResponseDone() override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    RaceLiveMode* GetLiveMode() const;
    bool IsBroadcastStartPending() const { return mStartPending; }

protected:
    // Opens the broadcast of the race's new game.
    virtual void SendBroadcastStart();
    // Whether the batch went out through the first server session.
    virtual bool SendBatch(CommandBatch* batch);

private:
    void ShowBox(const String& box, const String& message);

    bool mStartPending = false;
};

} // namespace Ro3
