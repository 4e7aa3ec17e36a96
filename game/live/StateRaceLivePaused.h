#pragma once
// The online race's pause screen ("race_paused"): a training or other offline
// race stands still behind it, an online race runs on. "resume" or Escape
// counts back into the race (at once when the player's skier lies fallen),
// "restart" starts the run again, "replay" shows the replay, "game" goes back
// to the race's start menu and "menu" to the game's main menu; each way out
// but the countdown lets the race run again. A run left by "restart",
// "replay" or "game" goes into the player statistics; a broadcast client's
// qualifying run left that way ends its TV broadcast first, and the button
// acts once the server took the end ("retry" sends it again, "cancel" opens
// the main menu).
//
// The engine's pause state has no screen of its own yet, so this one stands
// on the mode-state base and takes its place in the race's paused slot.
#include "modestates/ModeStateBase.h"
#include "race/records/RaceData.h"

#include <cstdint>

namespace Ro3 {

class Avatar;
class CommandBatch;
class RaceLiveMode;
class SessionEvent;

class StateRaceLivePaused : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    // Back into the race: the countdown, or racing at once for a fallen skier.
    virtual void OnResume();
    // The action of a pause-screen button; false (logged) for an unknown one.
    virtual bool Goto(const String& id);
    // The run starts again.
    virtual void OnRestart();
    // The HUD goes and the replay of the run begins.
    virtual void OnReplay();
    // The HUD goes and the race's start menu opens.
    virtual void OnGame();

    // A training run's pause screen ("race_paused_skipback") steps through
    // the player's snapshots: back or forward by one, all racers with it;
    // resuming goes on from the snapshot shown (the keys recorded after it
    // are cut). Other races show "race_paused".
    virtual void OpenPauseDialog();
    // "skipback" is off at the first snapshot, "skipforward" at the last,
    // both once any racer's run has ended; "time" shows the player's time.
    virtual void UpdateSkipButtons();
    // Which skip buttons are off at snapshot index of count, over once any
    // racer's run has ended.
    struct SkipButtons {
        bool backOff;
        bool forwardOff;
    };
    static SkipButtons GetSkipButtons(int32_t index, int32_t count, bool over);
    virtual void Skip(bool back);
    void Update(double frameTime) override;
    int32_t GetSnapshotIndex() const { return mSnapshotIndex; }
    bool IsSkipped() const { return mSkipped; }

    // A broadcast client's qualifying run that is left ("restart",
    // "replay", "game") ends its TV broadcast first: the final block with
    // the run's finish state (a run still racing counts as stopped) and
    // "tvconnectionstop" on the first server session. Whether the batch went
    // out; the button's action then waits for the answer.
    virtual bool SendBroadcastEnd(Avatar* avatar);

    RaceLiveMode* GetMode() const;
    bool IsResuming() const { return mResuming; }
    // The button whose action waits for the broadcast end's answer; empty
    // while none waits.
    const String& GetPendingAction() const { return mPendingAction; }

protected:
    // Hands the batch to the first server session; false (logged) without one.
    virtual bool SendBatch(CommandBatch* batch);

private:
    // Whether the run is a broadcast client's qualifying run.
    bool IsBroadcastRun();
    bool HandleBroadcastEndAnswer(SessionEvent* answer);
    void ShowBox(const String& box, const String& message);

    bool IsSkipRace();

    bool mResuming = false;
    bool mSkipped = false;
    bool mSkipBackDown = false;
    int32_t mSnapshotIndex = 0;
    int32_t mPauseFrame = 0;
    // The player's run as it stood when the pause opened: every skip takes
    // it up again, whichever snapshot it shows.
    Ptr<RaceData> mRecordCopy;
    bool mEndPending = false;
    String mPendingAction;
};

} // namespace Ro3
