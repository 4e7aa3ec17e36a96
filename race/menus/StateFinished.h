#pragma once
// The result of a run: after a delay of 3 s (Escape skips it) the bonus code
// the server sent, then each of its messages, then the result dialog, from
// which the player replays, restarts, goes to the start or main menu, or saves
// the run. Leaving an online match first tells the server ("leavematch") and
// carries on with the same click when that is done.
#include "core/objects/Ptr.h"
#include "modestates/ModeStateHelp.h"

#include <cstdint>

namespace Ro3 {

class RaceModeBase;

class StateFinished : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    StateFinished();

    void OnActivation(StateMachineState* previous) override;
    // The match result is let go.
    void OnDeactivation(StateMachineState* next) override;
    void OnResume(StateMachineState* popped) override;
    void Update(double frameTime) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;
    // No help in a training race.
    bool HasHelp() const override;

    virtual RaceModeBase* GetMode() const;
    virtual void SetMatchResult(Object* result) { mMatchResult = result; }
    virtual void ShowAutoHelp();
    virtual void OnReplay();
    virtual void OnMenu();
    virtual void OnRestart();
    virtual void OnTrainingFinished();
    virtual void ShowTrainingResult();
    virtual void ShowResultDialog();
    virtual double GetResultDelay() const { return 3.0; }
    // The bonus code or the next server message; true when a box opened.
    virtual bool ShowNextMessage();
    virtual int32_t GetRestartKey() const { return -1; }
    virtual String GetResultDialogName() const;
    virtual void ShowResult();

    void SetResult(Object* result) { SetMatchResult(result); }
    Object* GetResult() const { return mMatchResult.Get(); }
    double GetResultDelayLeft() const { return mResultDelay; }
    double GetTimeLeft() const { return mTimeLeft; }
    bool HasPendingEvent() const { return !mPendingEvent.IsEmpty(); }

private:
    // The click of a result button, by the element's id; after the match was
    // left it goes through without leaving it again.
    void HandleClick(const String& id, bool matchLeft);
    // The send-game state the run came from, or null.
    class StateSendGame* GetSendGameState() const;
    // The "saverace" button goes away in a replaying race mode.
    void HideSaveInReplay();

    double mResultDelay;
    double mTimeLeft;
    bool mInternational;
    int32_t mMessageIndex;
    bool mBonusCodeShown;
    Ptr<Object> mMatchResult;
    bool mHasMatchResult;
    String mPendingEvent;
};

} // namespace Ro3
