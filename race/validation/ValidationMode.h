#pragma once
// The game's validation mode and its validate state: the engine's loop
// (ValidationModeBase) with the game's checks of a submitted record and its
// replay in the game's race mode. A record is replayed only when it is a game
// record of the mode's own track, weather and physics, with ski settings
// allowed there; a replay is valid when it reaches the finish line in exactly
// the submitted final time.
#include "race/validation/ValidationModeBase.h"
#include "race/validation/ValidationStates.h"

namespace Ro3 {

class RaceMode;

class ValidationMode : public ValidationModeBase {
    RO3_DECLARE_RTTI
public:
    ValidationMode(RaceModeBase* raceMode, int32_t trackId, int32_t weatherId, int32_t tournamentId, bool armed);

    StateMachineState* CreateStateValidate() override;
    StateValidate* GetStateValidate() override;
    // The race mode as the game's race mode; null for any other.
    RaceMode* GetGameRaceMode() const;
};

class StateValidationValidate : public StateValidate {
    RO3_DECLARE_RTTI
public:
    // The record of the racer whose run stopped.
    Ptr<RaceDataBase> GetRaceDataFromStoppedEvent(Event* event) override;
    // The engine's checks, then: a game record ("invalid racedata" for any
    // other), of the race mode's track ("invalid track"), weather ("invalid
    // weather") and physics ("invalid physics version"), whose ski settings
    // are allowed there ("invalid ski props").
    bool CheckRaceData(RaceDataBase* raceData) override;
    // The engine's final-time comparison, then the finish line reached
    // ("finishline not reached!"), then every body snapshot of the replay
    // equal to the submitted record's ("physics asynchronous"): the replay
    // only logs a differing snapshot and runs on, so a record whose snapshots
    // were altered would otherwise pass.
    bool CompareFinalTime(RaceDataBase* raceData) override;
    // The race's racers make way for one replay skier of the record, which
    // the cameras follow; physics starts and the race runs.
    void StartReplay(RaceDataBase* raceData) override;
    // Same snapshot frames and bytes, in the same order.
    static bool HaveSameSnapshots(RaceDataBase* replayed, RaceDataBase* submitted);

private:
    Ptr<RaceDataBase> mSubmitted;
};

} // namespace Ro3
