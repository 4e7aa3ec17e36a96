#pragma once
// The online race while the player's skier runs: the player's controls are
// polled every frame (steering, camera, other racers, restart), a race other
// than a training race ends disqualified when its server game's deadline
// passes (a private tournament goes to its ranking), and the end of the
// player's run decides the next state: disqualified when the run did not
// finish, the result of a training race, or the sending of any other run to
// the server. Each ended run of the player's goes into the player statistics.
// The first counter of the game's racing layer holds the followed racer's
// race time at its last checkpoint. A finished run that is the player's new
// best (or every run, where the edition's finish sound is always shown)
// opens the finish-line ad. The end of the run earns the achievements of a
// fall at the first or the last gate, a finish tied with the opponent to the
// millisecond and a win after trailing at every split.
//
// A qualifying race of a broadcast client sends the player's key events to
// the TV server every 2 s (one block at a time, the next only once the last
// is answered); a block the server does not take disqualifies the run with
// the network error as title.
#include "race/states/StateRaceRacing.h"

#include <cstdint>

namespace Ro3 {

class Avatar;
class RaceLiveMode;

class StateRaceLiveRacing : public StateRaceRacing {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    bool OnCheckpointEvent(Event* event) override;
    bool OnFinishedEvent(Event* event) override;
    bool OnStoppedEvent(Event* event) override;
    // To the pause screen: the race stands still behind it, but a broadcast
    // qualifying run goes on.
    bool OnEscape() override;
    // The answer to a broadcast block, then the racing handling.
    bool HandleEvent(Event* event) override;

    virtual int32_t GetDeadline() { return mDeadline; }

    RaceLiveMode* GetMode() const;
    Avatar* GetOpponent() const { return mOpponent; }
    int32_t GetStoppedCount() const { return mStoppedCount; }
    // The skip-back key's press: a training run still going on skips back.
    void SkipBackByKey();

    static constexpr double kBroadcastSeconds = 2.0;
    // The achievements the end of a run earns.
    static constexpr int32_t PHOTO_FINISH_ACHIEVEMENT = 46;
    static constexpr int32_t FALL_AT_FIRST_GATE_ACHIEVEMENT = 50;
    static constexpr int32_t FALL_AT_LAST_GATE_ACHIEVEMENT = 51;
    static constexpr int32_t WON_FROM_BEHIND_ACHIEVEMENT = 53;
    bool IsAnswerPending() const { return mAnswerPending; }

protected:
    // The next block of the player's key events to the TV server.
    virtual void SendBroadcastBlock();
    // Whether the batch went out through the first server session.
    virtual bool SendBatch(class CommandBatch* batch);

private:
    void FailBroadcast(const String& box, const String& message);
    class AchievementManagerQV* Achievements() const;
    bool IsNewBest(RaceLiveMode& mode, int32_t finalTime) const;
    int32_t OpponentFinalTime() const;
    int32_t OpponentCheckpointTime(int32_t index) const;
    bool WonFromBehind(Avatar& player, int32_t finalTime) const;

    Avatar* mOpponent = nullptr;
    double mLastSendTime = 0.0;
    bool mAnswerPending = false;
    int32_t mDeadline = 0;
    int32_t mStoppedCount = 0;
};

} // namespace Ro3
