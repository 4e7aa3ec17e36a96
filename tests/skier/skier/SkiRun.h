#pragma once
// A headless run of the skier on the generated demo track, as a race runs
// it: the player's skier steered by a small driver that aims at the track
// curve ahead (its keys go through the player's input path, so they are
// recorded at their frame), or a replaying skier fed with a record. Each run
// yields the skier's own race record; its digest covers the finish state,
// the final and checkpoint times and every 500-step snapshot of the main body.
#include "core/objects/Ptr.h"
#include "race/records/RaceData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {
class Skier;
}

namespace Ro3Test {

class SkierTestRace;

struct SkiRunResult {
    Ro3::Ptr<Ro3::RaceData> record;
    uint32_t frames = 0;
    int32_t finishState = -1;
    int32_t finalTime = 0;
    std::vector<int32_t> checkpointTimes;
    std::string digest;
};

class SkiRun {
public:
    // Steps taken after the run ended (finished, disqualified), while the
    // skier runs out.
    static constexpr uint32_t kRunOutSteps = 100;
    static constexpr uint32_t kMostSteps = 20000;

    explicit SkiRun(SkierTestRace& race) : mRace(race) {}

    // The player's run in the race type, driven by the built-in driver.
    SkiRunResult RecordRun(int32_t raceType, uint32_t mostSteps = kMostSteps);
    // A replay of the record (which may come from outside: a text, a fuzzer).
    SkiRunResult Replay(Ro3::RaceData* record, uint32_t mostSteps = kMostSteps);

    // The driver's keys for the skier's state now: a turn toward the curve
    // point 12 m ahead (moved sideways as the next gate stands, to the point
    // that far across from its first flag to its second), or none. Written
    // into held (one per control key).
    static void Drive(Ro3::Skier& skier, bool held[5], float across = 0.5f);
    static std::string Digest(Ro3::RaceData& record);
    // The bits of every body of the skier (pose and momenta), the
    // controller's state and its animation layers: equal after two steps
    // when the runs on from them are the same.
    static uint64_t StepState(Ro3::Skier& skier);

private:
    SkiRunResult Run(Ro3::Skier& skier, bool drive, uint32_t mostSteps);

    SkierTestRace& mRace;
};

} // namespace Ro3Test
