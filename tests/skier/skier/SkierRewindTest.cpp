// Rewinding a replay of a demo run to a snapshot: the run from there is the
// one first run from that step, bit for bit, whatever happened between the
// snapshot and the rewind (here the skier falls after the 500 snapshot, lies
// through the 1000 one and is put back before 1200). Every body of the skier,
// its controller and its animation layers at every later step, the finish
// time and the whole record match the replay that never rewound.
#include "SkiRun.h"
#include "SkierTestRace.h"

#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "race/records/RaceData.h"
#include "scene/animation/Mixer.h"
#include "skier/skier/Skier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace SkierRewindTestLocal {

using namespace Ro3;
using Ro3Test::SkiRun;
using Ro3Test::SkierTestRace;

struct Replay {
    std::vector<uint64_t> states; // index: the frame
    int32_t finalTime = 0;
    std::string digest;
    bool rewound = false;
    int32_t rewoundTo = -1;
    // The frames the skier fell at and was put back at.
    std::vector<int32_t> falls;
    std::vector<int32_t> putBack;
};

class SkierRewind : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sRace = new SkierTestRace(RO3_CONTENT_DIR "/");
        if (!sRace->IsLoaded())
            return;
        // Driven close to each gate's first flag, the skier knocks flags and
        // falls soon after the first snapshot.
        sRace->raceType = 0;
        std::unique_ptr<Skier> skier(new Skier(sRace, nullptr, nullptr, 1, 1, 0, 0, 0));
        skier->StartPhysics();
        bool held[5] = {false, false, false, false, false};
        uint32_t after = 0;
        while (skier->GetFrame() < static_cast<int32_t>(SkiRun::kMostSteps)) {
            RaceData* own = skier->GetRaceData();
            if (own->GetFinishState() == RaceData::STOPPED)
                break;
            if (own->GetFinishState() != RaceData::RACING && ++after > SkiRun::kRunOutSteps)
                break;
            if (own->GetFinishState() == RaceData::RACING) {
                bool wanted[5];
                SkiRun::Drive(*skier, wanted, 0.1f);
                for (int32_t key = 0; key < 5; ++key)
                    if (wanted[key] != held[key])
                        skier->ApplyKeyInput(key, held[key] = wanted[key]);
            }
            skier->DoStep();
        }
        sRecord = skier->GetRaceData()->Clone();
        skier.reset();
        sStraight = new Replay(Run(-1, -1));
    }
    static void TearDownTestSuite()
    {
        delete sStraight;
        sStraight = nullptr;
        sRecord = nullptr;
        delete sRace;
        sRace = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sRace->IsLoaded());
        ASSERT_NE(sStraight, nullptr);
    }

    // A replay of the record that, at the step rewindAt, goes back to history
    // entry entry (none when rewindAt < 0).
    static Replay Run(int32_t rewindAt, int32_t entry)
    {
        Replay replay;
        Ptr<RaceData> record = sRecord->Clone();
        Skier skier(sRace, record.Get(), false);
        skier.StartPhysics();
        uint32_t after = 0;
        bool down = false;
        while (skier.GetFrame() < static_cast<int32_t>(SkiRun::kMostSteps) && skier.IsSimulated()) {
            RaceData* own = skier.GetRaceData();
            if (own->GetFinishState() == RaceData::STOPPED)
                break;
            if (own->GetFinishState() != RaceData::RACING && ++after > SkiRun::kRunOutSteps)
                break;
            skier.DoStep();
            const size_t frame = static_cast<size_t>(skier.GetFrame());
            if (replay.states.size() <= frame)
                replay.states.resize(frame + 1, 0);
            replay.states[frame] = SkiRun::StepState(skier);
            const bool fallen = skier.IsFallen();
            if (fallen != down)
                (fallen ? replay.falls : replay.putBack).push_back(skier.GetFrame());
            down = fallen;
            if (!replay.rewound && skier.GetFrame() == rewindAt && entry < skier.GetHistoryCount()) {
                skier.RestoreHistoryEntry(entry);
                replay.rewound = true;
                replay.rewoundTo = skier.GetFrame();
                replay.states.resize(static_cast<size_t>(skier.GetFrame()) + 1);
            }
        }
        replay.finalTime = skier.GetRaceData()->GetFinalTime();
        replay.digest = SkiRun::Digest(*skier.GetRaceData());
        return replay;
    }

    static SkierTestRace* sRace;
    static Ptr<RaceData> sRecord;
    static Replay* sStraight;
};

SkierTestRace* SkierRewind::sRace = nullptr;
Ptr<RaceData> SkierRewind::sRecord;
Replay* SkierRewind::sStraight = nullptr;

TEST_F(SkierRewind, TheReplayThatNeverRewindsIsTheRun)
{
    EXPECT_EQ(sStraight->finalTime, sRecord->GetFinalTime());
    EXPECT_EQ(sStraight->digest, SkiRun::Digest(*sRecord));
    EXPECT_EQ(sRecord->GetFinishState(), RaceData::FINISHED);
}

TEST_F(SkierRewind, TheRunFromASnapshotIsTheRunFirstTakenFromIt)
{
    struct Case {
        int32_t rewindAt;
        int32_t entry;
        int32_t expectedFrame;
    };
    // Before the fall, just after it, while the skier lies, after it is put
    // back; and from there to the second snapshot, where the skier lies.
    const Case cases[] = {{590, 0, 500}, {600, 0, 500}, {750, 0, 500}, {1200, 0, 500}, {1200, 1, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rewind at " << c.rewindAt << " to entry " << c.entry);
        const Replay replay = Run(c.rewindAt, c.entry);
        ASSERT_TRUE(replay.rewound);
        EXPECT_EQ(replay.rewoundTo, c.expectedFrame);
        EXPECT_EQ(replay.finalTime, sStraight->finalTime);
        EXPECT_EQ(replay.digest, sStraight->digest);
        ASSERT_EQ(replay.states.size(), sStraight->states.size());
        size_t differing = 0;
        size_t first = 0;
        for (size_t frame = 1; frame < replay.states.size(); ++frame) {
            if (replay.states[frame] != sStraight->states[frame]) {
                if (differing == 0)
                    first = frame;
                ++differing;
            }
        }
        EXPECT_EQ(differing, 0u) << "first at frame " << first;
    }
}

TEST_F(SkierRewind, TheRewindsCrossAFallAndAPuttingBack)
{
    // The cases above rewind across the changes of the skier's state, not
    // merely along a quiet run: it falls between 590 and 600 and is put back
    // between 1000 and 1200.
    ASSERT_FALSE(sStraight->falls.empty());
    ASSERT_FALSE(sStraight->putBack.empty());
    EXPECT_GT(sStraight->falls.front(), 590);
    EXPECT_LE(sStraight->falls.front(), 600);
    EXPECT_GT(sStraight->putBack.front(), 1000);
    EXPECT_LT(sStraight->putBack.front(), 1200);
}

} // namespace SkierRewindTestLocal
