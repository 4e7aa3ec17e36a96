// A whole run on the demo track: the player's run reaches the finish through
// every checkpoint, and its record replays to the same times and snapshots
// bit for bit, in memory and after its text form.
#include "SkiRun.h"
#include "SkierTestRace.h"
#include "support/LogCapture.h"

#include "race/records/RaceRecordText.h"
#include "skier/skier/Skier.h"

#include <gtest/gtest.h>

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
            sRun = new SkiRunResult(run.RecordRun(0));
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
};

SkierTestRace* SkiRunOnDemoTrack::sRace = nullptr;
SkiRunResult* SkiRunOnDemoTrack::sRun = nullptr;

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
