#pragma once
// The replay player over the finished run and its ghosts: the "race_replayer"
// dialog (play, pause, speed, restart, camera, racer, ghosts, record to video,
// save) that hides 3 s after the last input, its keys, and the recording of
// the replay to a video through the race mode's capture.
#include "core/text/String.h"
#include "race/states/StateRacing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class GuiDialog;

class StateReplay : public StateRacing {
    RO3_DECLARE_RTTI
public:
    // One replayed racer as the ghost list shows it.
    struct RacerEntry {
        std::wstring first;
        std::wstring playerName;
        int32_t dataType = 0;
        int32_t finalTime = 0;
        bool ownRun = false;
    };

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

    // A race of type 5 then follows the racer the profile names at its next restart.
    virtual void SetResultFlag(bool flag) { mResultFlag = flag; }
    // The state before was the finished, paused or disqualified state.
    virtual bool CameFromRaceEnd();
    // The first entry with that name, type and time; its own-run flag into
    // ownRun when given. False when none matches.
    virtual bool FindRacerEntry(const std::wstring& playerName, int32_t dataType, int32_t finalTime,
                                bool* ownRun = nullptr);
    // One entry per ghost record of the mode; the own run is marked (the
    // first entry with the player's name) only after a run of the player's.
    virtual void BuildRacerList();
    virtual void ClearRacerList();
    // The profile's video racer, 0 (stored back) when the race has no such racer.
    virtual void FollowRacerFromProfile();
    virtual void OpenResultDialog();
    virtual void CloseResultDialog();
    // The mode's ghost replay state is its top state.
    virtual bool IsGhostListOnTop();
    virtual void OpenGhostList();
    // Pops the ghost list when it is on top; whether it did.
    virtual bool CloseGhostList();
    // The text form of the record shown, which "saverace" hands to the
    // mode's save-race state; the engine has none (logged, nothing pushed).
    virtual String GetCurrentRaceData();
    virtual void ToggleRacingLines();

    const std::vector<RacerEntry>& GetRacerList() const { return mRacers; }
    bool GetResultFlag() const { return mResultFlag; }

    bool IsFinished() const { return mFinished; }
    GuiDialog* GetReplayer() const { return mReplayer; }
    double GetHideTimer() const { return mHideTimer; }
    const String& GetPendingAction() const { return mPendingAction; }
    int32_t GetFollowedRacer() const { return mFollowedRacer; }

private:
    bool IsMessageBoxOpen() const;

    int32_t mReplayIndex = 0;
    GuiDialog* mResultDialog = nullptr;
    GuiDialog* mReplayer = nullptr;
    bool mSavedShowGhost = false;
    bool mResultFlag = false;
    std::vector<RacerEntry> mRacers;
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
