// A whole run on the demo track: the player's run reaches the finish through
// every checkpoint, and its record replays to the same times and snapshots
// bit for bit, in memory and after its text form.
#include "SkiRun.h"
#include "SkierTestRace.h"
#include "support/LogCapture.h"

#include "race/records/RaceRecordText.h"
#include "skier/skier/Skier.h"

#include <gtest/gtest.h>

#include <vector>

namespace SkiRunTestLocal {

using namespace Ro3;
using Ro3Test::SkiRun;
using Ro3Test::SkiRunResult;
using Ro3Test::SkierTestRace;

class SkiRunOnDemoTrack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sRace = new SkierTestRace(RO3_CONTENT_DIR "/");
        if (sRace->IsLoaded()) {
            SkiRun run(*sRace);
            sRace->events.clear();
            sRun = new SkiRunResult(run.RecordRun(0));
            sEvents = sRace->events;
        }
    }
    static void TearDownTestSuite()
    {
        delete sRun;
        sRun = nullptr;
        delete sRace;
        sRace = nullptr;
    }
    void SetUp() override { ASSERT_NE(sRun, nullptr); }

    static SkierTestRace* sRace;
    static SkiRunResult* sRun;
    // The race events of the driven run, in order.
    static std::vector<Ro3Test::SkierRaceEvent> sEvents;
};

SkierTestRace* SkiRunOnDemoTrack::sRace = nullptr;
SkiRunResult* SkiRunOnDemoTrack::sRun = nullptr;
std::vector<Ro3Test::SkierRaceEvent> SkiRunOnDemoTrack::sEvents;

TEST_F(SkiRunOnDemoTrack, TheDrivenRunFinishesThroughEveryCheckpoint)
{
    EXPECT_EQ(sRun->finishState, RaceData::FINISHED);
    ASSERT_EQ(sRun->checkpointTimes.size(), sRace->checkpoints.size());
    for (size_t i = 1; i < sRun->checkpointTimes.size(); ++i)
        EXPECT_GT(sRun->checkpointTimes[i], sRun->checkpointTimes[i - 1]);
    EXPECT_EQ(sRun->finalTime, sRun->checkpointTimes.back());
    EXPECT_GT(sRun->record->GetKeyEvents()->GetEventCount(), 0);
    EXPECT_GT(sRun->record->GetKeyEvents()->GetStateCount(), 0);
}

TEST_F(SkiRunOnDemoTrack, EachCheckpointIsAnnouncedOnceBeforeItIsPassed)
{
    using Ro3Test::SkierRaceEvent;
    std::vector<int32_t> announced;
    std::vector<int32_t> passed;
    int32_t stopped = 0;
    for (const SkierRaceEvent& event : sEvents) {
        if (event.kind == SkierRaceEvent::PRE_CHECKPOINT) {
            // Announced for the checkpoint ahead, with a forecast after the last one passed.
            EXPECT_EQ(event.value, static_cast<int32_t>(passed.size()));
            if (!passed.empty()) {
                EXPECT_GT(event.finishState, sRun->checkpointTimes[passed.size() - 1]);
            }
            announced.push_back(event.value);
        } else if (event.kind == SkierRaceEvent::CHECKPOINT) {
            EXPECT_EQ(event.value, static_cast<int32_t>(passed.size()));
            passed.push_back(event.value);
        } else if (event.kind == SkierRaceEvent::STOPPED) {
            EXPECT_EQ(event.finishState, RaceData::FINISHED);
            EXPECT_EQ(passed.size(), sRace->checkpoints.size());
            ++stopped;
        }
    }
    EXPECT_EQ(announced, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(passed, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(stopped, 1);
    // Every gate was passed between its flags.
    EXPECT_EQ(sRun->record->GetNextFlagPair(), sRace->GetFlagPairCount());
    EXPECT_EQ(sRun->record->GetMissedFlagPairs(), 0);
}

TEST_F(SkiRunOnDemoTrack, AQualifyingFinishNeedsEveryGate)
{
    LogCapture log(Skier::Log());
    // The configuration names this track as one whose last gate does not
    // count: five gates are required, and a run through all six misses the mark.
    sRace->uncountedTrackId = 1;
    SkiRun run(*sRace);
    const SkiRunResult qualifying = run.RecordRun(2);
    EXPECT_EQ(qualifying.record->GetDataType(), RaceData::QUALIFYING);
    EXPECT_EQ(qualifying.finishState, RaceData::DISQUALIFIED);
    EXPECT_TRUE(log.Contains("flag pairs not equal 6 != 5"));
    EXPECT_EQ(qualifying.checkpointTimes, sRun->checkpointTimes);
    // In developer mode the finish counts, with a warning about the flags.
    sRace->developerMode = true;
    const SkiRunResult developer = run.RecordRun(2);
    sRace->developerMode = false;
    sRace->uncountedTrackId = -1;
    sRace->raceType = 0;
    EXPECT_EQ(developer.finishState, RaceData::FINISHED);
    EXPECT_TRUE(log.Contains("!!!not all flag pairs passed (6 != 5), check flag placement!!!"));
    EXPECT_EQ(developer.finalTime, sRun->finalTime);
    // Training counts no gates at the finish.
    const SkiRunResult training = run.RecordRun(0);
    EXPECT_EQ(training.finishState, RaceData::FINISHED);
}

TEST_F(SkiRunOnDemoTrack, TheRecordReplaysBitForBit)
{
    LogCapture log;
    SkiRun run(*sRace);
    Ptr<RaceData> record = sRun->record->Clone();
    const SkiRunResult replay = run.Replay(record.Get());
    EXPECT_EQ(log.Count("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!"), 0);
    EXPECT_EQ(replay.finishState, sRun->finishState);
    EXPECT_EQ(replay.finalTime, sRun->finalTime);
    EXPECT_EQ(replay.checkpointTimes, sRun->checkpointTimes);
    EXPECT_EQ(replay.digest, sRun->digest);
}

TEST_F(SkiRunOnDemoTrack, TheRecordsTextReplaysBitForBit)
{
    String text;
    ASSERT_TRUE(RaceRecordText::Serialize(sRun->record.Get(), 4, text));
    Ptr<RaceData> record(dynamic_cast<RaceData*>(RaceRecordText::Deserialize(text, 4).Get()));
    ASSERT_TRUE(record);
    SkiRun run(*sRace);
    const SkiRunResult replay = run.Replay(record.Get());
    EXPECT_EQ(replay.checkpointTimes, sRun->checkpointTimes);
    EXPECT_EQ(replay.digest, sRun->digest);
}

} // namespace SkiRunTestLocal
