#pragma once
// The replay player over the finished run and its ghosts: the "race_replayer"
// dialog (play, pause, speed, restart, camera, racer, ghosts, record to video,
// save) that hides 3 s after the last input, its keys, and the recording of
// the replay to a video through the race mode's capture.
#include "core/text/String.h"
#include "race/states/StateRacing.h"

#include <cstdint>

namespace Ro3 {

class GuiDialog;

class StateReplay : public StateRacing {
    RO3_DECLARE_RTTI
public:
    void SetReplayIndex(int32_t index) { mReplayIndex = index; }
    int32_t GetReplayIndex() const { return mReplayIndex; }

    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    bool HandleEvent(Event* event) override;
    void Update(double frameTime) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual void OpenReplayer();
    virtual void CloseReplayer();
    virtual void UpdateReplayerButtons();
    virtual void HideReplayer();
    virtual void ShowReplayer();
    virtual void StartVideoRecording();
    // Suspends the recording and brings the replayer back.
    virtual void AbortVideoRecording();
    // Ends the recording; when a recorder existed the "message_videofinished"
    // box opens and the action ("menu", "resume") waits for its "okay".
    virtual void FinishVideoRecording(const String& action);
    virtual void Pause();
    virtual void Play();
    virtual void Rewind();
    virtual void Record();
    // Timers to 0, the ghosts made again from the records, then recording
    // (when asked for) or the replayer.
    virtual void Restart();
    virtual void ResumeRace();
    virtual bool NextRacer();
    virtual void ShowNextCamera();
    virtual void OnReplayEnded();
    virtual void LeaveReplay();
    virtual bool CanRewind();
    virtual bool CanResume();
    // The mode's speed level moved by delta (kept within its range).
    virtual void ChangeSpeed(int32_t delta);
    virtual int32_t GetCameraKey();
    virtual int32_t GetRacerKey();
    virtual double GetCameraNameTime() { return 2.5; }
    virtual double GetReplayerHideTime() { return 3.0; }
    virtual double GetFirstEndTime() { return 5.0; }
    virtual double GetSecondEndTime() { return 5.0; }
    virtual void StartEndTimer();
    virtual void OnFirstEndTimer();
    // Shift with a digit: the engine state keeps the number and answers true.
    virtual bool SetFollowedRacer(int32_t number, int32_t previous);

    bool IsFinished() const { return mFinished; }
    GuiDialog* GetReplayer() const { return mReplayer; }
    double GetHideTimer() const { return mHideTimer; }
    const String& GetPendingAction() const { return mPendingAction; }
    int32_t GetFollowedRacer() const { return mFollowedRacer; }

private:
    bool IsMessageBoxOpen() const;

    int32_t mReplayIndex = 0;
    GuiDialog* mReplayer = nullptr;
    bool mFinished = false;
    bool mFromVideoMenu = false;
    int32_t mFollowedRacer = 0;
    String mPendingAction;
    double mCameraNameTimer = 0.0;
    double mHideTimer = 0.0;
    double mFirstEndTimer = 0.0;
    double mSecondEndTimer = 0.0;
};

} // namespace Ro3
