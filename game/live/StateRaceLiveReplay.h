#pragma once
// The online race's replay: the game's replay with the result list of the
// replayed run (the racers that finished in the order they stopped, then
// those that did not with time 0; five rows in the result box), the rewind
// of a training replay to the second-newest snapshot while no racer has
// stopped, the racer key stepping to the next racer still running, a jump
// back to a given frame after the ghost list changed, and the way back to
// the start menu (the video menu in a video race).
//
// A broadcast client that follows other players' broadcasts watches them
// live here: every 2 s (each time 2 s after the last answer) it asks the
// server for their new key-event blocks ("tvgetnewdata") and hands each to
// the record its racer replays, so a live opponent never runs ahead of what
// arrived. Leaving releases every followed broadcast and stops the editor in
// one batch, and the replay goes back once the server answered it.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/SegmentedCurve.h"
#include "net/records/GhostRankInfo.h"
#include "race/live/LiveBroadcastPoll.h"
#include "race/states/StateRaceReplay.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Avatar;
class Camera;
class CommandBatch;
class RaceData;
class RaceLiveMode;

class StateRaceLiveReplay : public StateRaceReplay {
    RO3_DECLARE_RTTI
public:
    // Rows of the result box.
    static constexpr int32_t kResultRows = 5;

    ~StateRaceLiveReplay() override;

    RaceLiveMode* GetMode() const;

    void OnActivation(StateMachineState* previous) override;
    // The racers a resume took out come back: the followed one as the
    // player's racer, the others racing on beside it.
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    // Answers to the live view's polls and to its leave batch, then the
    // replay's handling.
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;
    bool OnFinishedEvent(Event* event) override;
    bool OnStoppedEvent(Event* event) override;

    void OpenReplayer() override;
    void OpenResultDialog() override;
    void StartEndTimer() override;
    // The result lists start anew and the racing line is off, then the
    // racers are made again from the ghost list.
    void Restart() override;
    void Rewind() override;
    bool CanRewind() override;
    // A training replay whose first racer is followed, still racing, and
    // the player's own training run, while no racer has stopped.
    bool CanResume() override;
    // Takes every racer out of the race (those of the racer list are kept
    // for the race to go on), clears the trails on the snow and counts back
    // into the run.
    void ResumeRace() override;
    bool NextRacer() override;
    bool SetFollowedRacer(int32_t number, int32_t previous) override;
    int32_t GetCameraKey() override;
    int32_t GetRacerKey() override;
    void OnReplayEnded() override;
    void LeaveReplay() override;
    // The replayer's "racinglines" button: the racing lines of every
    // replayed racer are hidden, or shown again (the skier resource's
    // racing-lines mesh is left out of the drawing or drawn).
    void ToggleRacingLines() override;

    // Every racer steps on, paused, until it has taken frame physics steps;
    // the race clock stands at that frame, and plays on unless keepPaused.
    virtual void JumpToFrame(int32_t frame, bool keepPaused);
    virtual void ResetResultLists();

    // A free camera chosen for the replay starts above the course's start,
    // looking down the first 30 m: 5 m up and 5 m back from the start, so the
    // racers come towards it.
    static void PlaceAtCourseStart(Camera* camera, const SegmentedCurvef* course);

    // A result row for a racer's replayed record: its nick, its final time
    // (0 when the run did not finish), its edition, its data type as extra.
    static Ptr<GhostRankInfo> MakeResultRow(RaceData* record);

    const Array<Ptr<GhostRankInfo>>& GetFinishedRows() const { return mFinishedRows; }
    const Array<Ptr<GhostRankInfo>>& GetUnfinishedRows() const { return mUnfinishedRows; }
    int32_t GetStoppedCount() const { return mStoppedCount; }
    bool HasEnded() const { return mEnded; }
    bool IsLeaving() const { return mLeaving; }
    const LiveBroadcastPoll& GetPoll() const { return mPoll; }
    const std::vector<Avatar*>& GetSavedRacers() const { return mSavedRacers; }

protected:
    // Hands the batch to the first server session; false (logged) without one.
    virtual bool SendBatch(CommandBatch* batch);
    // Whether the live view runs: a broadcast client following broadcasts.
    virtual bool IsLiveView();
    // Whether the game watches unattended (TV mode): its live view, once
    // ended, leaves for the start menu, which looks for the next broadcasts.
    virtual bool IsUnattendedEditor();

private:
    void OnRacerStopped(Avatar* racer);

    Array<Ptr<GhostRankInfo>> mFinishedRows;
    Array<Ptr<GhostRankInfo>> mUnfinishedRows;
    LiveBroadcastPoll mPoll;
    bool mEnded = false;
    bool mLeaving = false;
    int32_t mStoppedCount = 0;
    // Owned while they are out of the race.
    std::vector<Avatar*> mSavedRacers;
};

} // namespace Ro3
