/*
 * Drives the rig through whole runs of 0.01 s steps and checks what it leaves behind: body
 * positions, sync records, digests, replay mismatches and gate flags. Most tests follow one order,
 * which is to load the key events, call Start and then step. A record appears at every 500th step
 * and steps count from 0, so the run lengths are chosen to end on or after counts 499, 999 and
 * 1499. Many checks compare bytes or floats with no tolerance, so they rely on equal input giving
 * bit-equal physics.
 */
#include "SkierRig.h"

#include "core/math/MwcRandom.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/GateFlagP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "physics/skier/StepListenerGroupP2.h"
#include "GateCourse.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace SkierRigTestLocal {

using namespace Ro3;
using Ro3Test::SkierKeyEvent;
using Ro3Test::SkierRig;

// Uses EXPECT_TRUE because an ASSERT macro returns without a value and so cannot stand in a
// function that returns a vector. A script that fails to parse is reported here, and the calling
// test still goes on.
std::vector<SkierKeyEvent> DefaultEvents()
{
    std::vector<SkierKeyEvent> events;
    int bad = 0;
    EXPECT_TRUE(Ro3Test::ParseSkierKeyScript(Ro3Test::DefaultSkierKeyScript(), events, bad));
    return events;
}

// The built-in run through push-off, racing and run-out.
std::map<uint32_t, std::vector<uint8_t>> RunDefault(uint32_t steps, double* finishTime = nullptr,
                                                    std::string* digest = nullptr)
{
    SkierRig rig;
    rig.SetKeyEvents(DefaultEvents());
    rig.Start();
    rig.RunSteps(steps);
    if (finishTime != nullptr)
        *finishTime = rig.GetFinishTime();
    if (digest != nullptr)
        *digest = rig.RunDigest();
    // Returned by value: the map belongs to the rig, which is destroyed on leaving, so a reference
    // would dangle.
    return rig.GetSyncRecords();
}

// Each case gives the parser's result, the 1-based number of the bad line (0 on success) and the
// number of events kept. A bad line drops the good ones before it too: "10 0 1" then "20 5 1"
// leaves no events.
TEST(SkierRig, KeyScriptsReadFrameKeyValueLinesAndRefuseBadOnesByNumber)
{
    struct Case {
        const char* text;
        bool ok;
        int badLine;
        size_t events;
    };
    // The accepted cases cover leading blanks and a carriage return before the newline. The
    // refused ones cover a key past 4, a value past 1, a negative frame, a missing or extra field,
    // a word for a number, and 4294967296, which is one more than a uint32_t frame can hold.
    const Case cases[] = {
        {"10 0 1\n20 0 0\n", true, 0, 2},
        {"# comment\n\n  5 4 1\r\n", true, 0, 1},
        {"10 0 1\n20 5 1\n", false, 2, 0},
        {"10 0 2\n", false, 1, 0},
        {"1 1 1\n2 2 1\n-3 1 1\n", false, 3, 0},
        {"10 0\n", false, 1, 0},
        {"10 0 1 7\n", false, 1, 0},
        {"ten 0 1\n", false, 1, 0},
        {"4294967296 0 1\n", false, 1, 0},
    };
    for (const Case& test : cases) {
        std::vector<SkierKeyEvent> events;
        // Starts at -1 so that a parser which leaves it unset on success fails the comparison with
        // 0.
        int badLine = -1;
        EXPECT_EQ(Ro3Test::ParseSkierKeyScript(test.text, events, badLine), test.ok) << test.text;
        EXPECT_EQ(badLine, test.badLine) << test.text;
        EXPECT_EQ(events.size(), test.events) << test.text;
    }
    std::vector<SkierKeyEvent> events;
    int badLine = 0;
    ASSERT_TRUE(Ro3Test::ParseSkierKeyScript("7 3 1\n", events, badLine));
    EXPECT_EQ(events[0].frame, 7u);
    EXPECT_EQ(events[0].key, 3);
    EXPECT_EQ(events[0].value, 1);
}

TEST(SkierRig, KeysSetTheirControlFlagsAndOtherKeysAreIgnored)
{
    struct Case {
        int32_t key;
        int32_t control;
    };
    const Case cases[] = {{0, SkierControllerP2::TURN_POSITIVE}, {1, SkierControllerP2::TURN_NEGATIVE},
                          {2, SkierControllerP2::STANCE_DOWN},   {3, SkierControllerP2::STANCE_UP},
                          {4, SkierControllerP2::JUMP}};
    SkierRig rig;
    SkierControllerP2& c = *rig.GetController();
    // Each key is released before the next is pressed, so all flags tested here are clear when the
    // ignored keys follow.
    for (const Case& test : cases) {
        rig.ApplyKey(test.key, 1);
        EXPECT_TRUE(c.GetControl(test.control)) << test.key;
        rig.ApplyKey(test.key, 0);
        EXPECT_FALSE(c.GetControl(test.control)) << test.key;
    }
    // -1 and 5 lie just outside the range 0 to 4, the other two far outside. Every control is
    // checked after each key, so a stray key that sets any flag is seen.
    for (int32_t key : {-1, 5, 1000, -2000}) {
        rig.ApplyKey(key, 1);
        for (int32_t control = 0; control < SkierControllerP2::CONTROL_COUNT; ++control)
            EXPECT_FALSE(c.GetControl(control)) << key;
    }
}

// Follows the body for 15 s of physics time and collects extremes over the run, then judges them
// once at the end. The limits hold for the built-in key script, so a change to that script may
// need new ones.
TEST(SkierRig, DefaultRunPushesOffRacesAndRunsOutWithARecordEvery500Steps)
{
    SkierRig rig;
    rig.SetKeyEvents(DefaultEvents());
    rig.Start();
    const RigidBodyP2& body = *rig.GetMainBody();
    float lowest = 1e9f;
    float highest = -1e9f;
    float widest = 0.0f;
    float farthestBone = 0.0f;
    Vector3f restingAt;
    for (int32_t step = 0; step < 1500; ++step) {
        rig.DoStep();
        // The course body slides on the snow (a jump lifts it less than a
        // metre) and never leaves the track; the skeleton stays around it.
        const float height = body.mPosition.y - SkierRig::SlopeHeight(body.mPosition.z);
        // Height is measured straight up from the slope, not from y = 0. At z = 100 the slope lies
        // at -25, so a body at y = -24.5 counts as 0.5 high.
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
        widest = std::max(widest, std::fabs(body.mPosition.x));
        if (rig.GetController()->GetState() == SkierControllerP2::STATE_RACING)
            for (int32_t bone = 0; bone < SkierRig::kBoneCount; ++bone)
                farthestBone =
                    std::max(farthestBone, (rig.GetBoneRecord(bone)->mBody->mPosition - body.mPosition).Length());
        // Kept after step 1300 so that the last 199 steps can be shown to leave the body at the
        // very same position.
        if (step == 1300)
            restingAt = body.mPosition;
    }
    EXPECT_GT(lowest, 0.05f);
    EXPECT_LT(highest, 1.0f);
    EXPECT_LT(widest, SkierRig::kTrackHalfWidth);
    // The lower bound proves that the turns took effect: a skier going straight down would stay
    // near x = 0 and pass the track limit alone.
    EXPECT_GT(widest, 10.0f);
    EXPECT_LT(farthestBone, 2.0f);
    // At the end of the run-out the skier stands still on the snow.
    EXPECT_EQ(body.mPosition, restingAt);
    EXPECT_GT(body.mPosition.z, SkierRig::kFinishZ + 20.0f);
    EXPECT_GT(rig.GetFinishTime(), 3.2);
    EXPECT_EQ(rig.GetController()->GetState(), SkierControllerP2::STATE_RUN_OUT_END);
    const auto& records = rig.GetSyncRecords();
    ASSERT_EQ(records.size(), 3u);
    for (uint32_t step : {499u, 999u, 1499u}) {
        // Asserted before the at() calls below, which would throw for a missing step.
        ASSERT_EQ(records.count(step), 1u) << step;
        EXPECT_EQ(records.at(step).size(), static_cast<size_t>(RigidBodyP2::SYNC_RECORD_SIZE));
        ASSERT_EQ(rig.GetSkeletonRecords().count(step), 1u) << step;
        // Each of the 16 bones adds one body record and 12 floats of 4 bytes: nine for the
        // rotation and three for the translation.
        EXPECT_EQ(rig.GetSkeletonRecords().at(step).size(),
                  static_cast<size_t>(SkierRig::kBoneCount * (RigidBodyP2::SYNC_RECORD_SIZE + 12 * 4)));
    }
    // The skier turned on the way: it left the fall line and came back to the curve.
    EXPECT_NEAR(rig.GetMainBody()->mPosition.x, 0.0f, 0.01f);
}

// The first two runs guard against state that leaks from one rig to the next or differs within a
// process; the stored digest guards against change between builds. Any change that alters one bit
// of a recorded body or bone alters the digest, and the data file must then be renewed on purpose.
TEST(SkierRig, TwoRunsGiveEqualRecordsAndTheGoldenDigest)
{
    double firstFinish = 0.0;
    double secondFinish = 0.0;
    std::string firstDigest;
    std::string secondDigest;
    const auto first = RunDefault(1500, &firstFinish, &firstDigest);
    const auto second = RunDefault(1500, &secondFinish, &secondDigest);
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstFinish, secondFinish);
    EXPECT_EQ(firstDigest, secondDigest);
    std::ifstream in(std::string(RO3_SOURCE_DIR) + "/tests/physics/data/skier_run.md5");
    std::string expected;
    // Reads only the first word, so a newline or text after the digest in the file does no harm.
    ASSERT_TRUE(static_cast<bool>(in >> expected));
    EXPECT_EQ(firstDigest, expected);
}

TEST(SkierRig, TheRunDigestSeesEverySkeletonBodyAndDrawnBone)
{
    // The course body never depends on the skeleton, so only the skeleton's
    // part of the digest can see a change to a limb.
    SkierRig plain;
    plain.SetKeyEvents(DefaultEvents());
    plain.Start();
    // Exactly 500 steps, so that the last one, with count 499, writes the first record.
    plain.RunSteps(500);
    // While racing the pose joints are soft, and a nudged limb swings on.
    for (int32_t bone : {6, 12}) {
        SkierRig nudged;
        nudged.SetKeyEvents(DefaultEvents());
        nudged.Start();
        // Stops ten steps short of the record, nudges one limb and then runs those ten, so both
        // rigs have a record at 499 to compare.
        nudged.RunSteps(490);
        nudged.GetBoneRecord(bone)->mBody->mAngularMomentum.x += 0.5f;
        nudged.RunSteps(10);
        EXPECT_EQ(nudged.GetSyncRecords(), plain.GetSyncRecords()) << bone;
        EXPECT_NE(nudged.GetSkeletonRecords().at(499), plain.GetSkeletonRecords().at(499)) << bone;
        EXPECT_NE(nudged.RunDigest(), plain.RunDigest()) << bone;
    }
    // A drawn bone alone: the skeleton's bodies stay, the bone's pose differs.
    std::vector<uint8_t> state = plain.SkeletonState();
    // Writes the drawn bone's world transform directly. No step or update runs before the second
    // SkeletonState, so nothing recomputes the pose in between.
    plain.GetBone(3)->GetWorld().SetTranslate(plain.GetBone(3)->GetWorld().GetTranslate() + Vector3f(0.0f, 1e-3f, 0.0f));
    std::vector<uint8_t> moved = plain.SkeletonState();
    // The state holds all the body records first and the bone transforms after them. With this
    // first part equal, the difference found below must lie in the drawn bones.
    const size_t bodies = SkierRig::kBoneCount * RigidBodyP2::SYNC_RECORD_SIZE;
    EXPECT_TRUE(std::equal(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(bodies), moved.begin()));
    EXPECT_NE(state, moved);
}

TEST(SkierRig, ReplayedRecordsMatchAndAPerturbedOneIsReportedOnce)
{
    const auto recorded = RunDefault(1500);
    {
        // The inner block ends this rig and its log capture before the perturbed run sets up its
        // own.
        SkierRig replay;
        replay.SetKeyEvents(DefaultEvents());
        replay.SetReplayRecords(recorded);
        replay.Start();
        LogCapture log;
        replay.RunSteps(1500);
        EXPECT_EQ(replay.GetSyncMismatches(), 0);
        EXPECT_EQ(log.Count("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!"), 0);
    }
    auto perturbed = recorded;
    // Flips one bit in one byte of the middle record. A count of exactly 1 below means that this
    // smallest change is noticed and that the records at 499 and 1499 still match.
    perturbed[999][40] ^= 0x01;
    SkierRig replay;
    replay.SetKeyEvents(DefaultEvents());
    replay.SetReplayRecords(perturbed);
    replay.Start();
    LogCapture log;
    replay.RunSteps(1500);
    EXPECT_EQ(replay.GetSyncMismatches(), 1);
    EXPECT_EQ(log.Count("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!"), 1);
}

TEST(SkierRig, RandomKeySequencesNeverBringNaNIntoTheRecords)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        MwcRandom random(seed);
        std::vector<SkierKeyEvent> events;
        // Frames run from 0 to 999 in no sorted order, and keys from -1 to 5, so the ignored keys
        // on both sides come up too. Braced initialisers are evaluated left to right, which keeps
        // the draws in the order frame, key, value and the sequence the same for a given seed.
        for (int i = 0; i < 80; ++i)
            events.push_back(SkierKeyEvent{random.Next() % 1000, static_cast<int32_t>(random.Next() % 7) - 1,
                                           static_cast<int32_t>(random.Next() % 2)});
        SkierRig rig(static_cast<int32_t>(seed));
        rig.SetKeyEvents(events);
        rig.Start();
        rig.RunSteps(1000);
        for (const auto& entry : rig.GetSyncRecords()) {
            ASSERT_EQ(entry.second.size(), static_cast<size_t>(RigidBodyP2::SYNC_RECORD_SIZE));
            // Reads the record as consecutive 4-byte floats, so its size must be a multiple of 4.
            // isfinite refuses infinities as well as NaN.
            for (size_t offset = 0; offset < entry.second.size(); offset += 4) {
                float value;
                std::memcpy(&value, &entry.second[offset], 4);
                EXPECT_TRUE(std::isfinite(value)) << "seed " << seed << " step " << entry.first;
            }
        }
    }
}

TEST(SkierRig, DefaultRunBrushesOneFlagWhichStandsUpSwingsAndSettlesBack)
{
    SkierRig rig;
    rig.SetKeyEvents(DefaultEvents());
    rig.Start();
    ASSERT_EQ(rig.GetFlags().size(), static_cast<size_t>(2 * SkierRig::kGateCount));
    for (const GateFlagP2* flag : rig.GetFlags())
        EXPECT_TRUE(flag->IsLive());
    // The first gate's first flag (side 1) stands in the skier's way.
    const GateFlagP2* brushed = rig.GetFlags()[1];
    ASSERT_EQ(brushed->GetGateIndex(), 0);
    ASSERT_EQ(brushed->GetSide(), 1);
    // -1 means not seen yet, so each of the two steps is noted only the first time it happens.
    int32_t builtAt = -1;
    int32_t downAt = -1;
    for (int32_t step = 0; step < 1500; ++step) {
        rig.DoStep();
        rig.UpdateFrame(0.01 * step);
        for (const GateFlagP2* flag : rig.GetFlags()) {
            if (flag != brushed) {
                ASSERT_FALSE(flag->IsBuilt()) << step << " gate " << flag->GetGateIndex();
            }
        }
        // While the flag is built, its pair counts one user, the pair's firstFlag is culled and
        // the race's slot holds the flag's own mesh. The checks after the loop show all of this
        // undone once it settles.
        if (builtAt < 0 && brushed->IsBuilt()) {
            builtAt = step;
            EXPECT_EQ(rig.GetRace().pairs[0].firstUseCount, 1);
            EXPECT_TRUE(rig.GetRace().pairs[0].firstFlag->GetForceCull());
            EXPECT_EQ(rig.GetRace().SlotContent(0, 1), brushed->GetFlagMesh());
        }
        if (builtAt >= 0 && downAt < 0 && !brushed->IsBuilt())
            downAt = step;
    }
    EXPECT_GT(builtAt, 400);
    EXPECT_LT(builtAt, 600);
    // Also fails if the flag never settles, since downAt is then still -1.
    EXPECT_GT(downAt, builtAt);
    EXPECT_EQ(rig.GetRace().pairs[0].firstUseCount, 0);
    EXPECT_FALSE(rig.GetRace().pairs[0].firstFlag->GetForceCull());
    EXPECT_EQ(rig.GetFlagGroup()->GetEnabledMembers().GetQuantity(), 0);
}

} // namespace SkierRigTestLocal

