// The determinism scene reproduces a recorded digest of every body's state
// after every step, on every run and wherever the heap puts things, and its
// course body's sync records check out when the run is replayed.
#include "DeterminismScene.h"

#include "physics/StepTraceP2.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace DeterminismTestLocal {

using Ro3Test::DeterminismScene;

namespace {

std::string GoldenDigest()
{
    std::ifstream in(std::string(RO3_SOURCE_DIR) + "/tests/physics/data/determinism.md5");
    std::string digest;
    in >> digest;
    return digest;
}

std::string RunScene(DeterminismScene& scene)
{
    for (uint32_t i = 0; i < DeterminismScene::STEPS; ++i)
        scene.Step();
    return scene.FinishDigest();
}

} // namespace

TEST(Determinism, SceneDigestEqualsTheRecordedValue)
{
    DeterminismScene scene;
    const std::string digest = RunScene(scene);
    const std::string golden = GoldenDigest();
    ASSERT_EQ(golden.size(), 32u) << "tests/physics/data/determinism.md5 is missing or malformed";
    EXPECT_EQ(digest, golden) << "the simulation changed: if on purpose, record the new digest";
}

TEST(Determinism, SceneExercisesEveryPartOfTheStep)
{
    DeterminismScene scene;
    RunScene(scene);
    const auto& bodies = scene.GetBodies();
    EXPECT_GT(scene.GetTriggerOverlaps(), 0);
    EXPECT_GT(scene.GetCourseContacts(), 0);
    // The sleeper is woken, and bodies come to rest and fall asleep on the run-out.
    EXPECT_GE(scene.GetWakesSeen(), 1);
    EXPECT_GE(scene.GetSleepsSeen(), 1);
    // The group 3 body fell through the slope; the static one never moved.
    EXPECT_LT(bodies[5]->mPosition.y, -100.0f);
    EXPECT_EQ(bodies[6]->mPosition.z, 12.0f);
    // The jointed pair stayed together.
    EXPECT_LT((bodies[8]->mPosition - bodies[9]->mPosition).Length(), 1.0f);
    // The others are still on or above the slope.
    for (size_t i : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u})
        EXPECT_GT(bodies[i]->mPosition.y, Ro3Test::SlopeHeight(bodies[i]->mPosition.z) - 0.5f) << i;
    EXPECT_EQ(scene.GetRecordedSyncStates().size(), 6u);
}

TEST(Determinism, ATracedRunGivesTheRecordedDigest)
{
    struct CountingTrace : Ro3::StepTraceP2 {
        void OnPhase(const Ro3::PhysicsWorldP2&, Phase phase, int32_t, int32_t) override
        {
            if (phase == PHASE_SOLVE_CONTACTS)
                ++contactPasses;
        }
        void OnTerrainSample(const Ro3::RigidBodyP2&, int32_t, const Ro3::Vector3f&) override { ++samples; }
        int64_t contactPasses = 0;
        int64_t samples = 0;
    };
    CountingTrace trace;
    DeterminismScene scene;
    scene.GetWorld().SetStepTrace(&trace);
    EXPECT_EQ(RunScene(scene), GoldenDigest());
    EXPECT_EQ(trace.contactPasses, 7 * static_cast<int64_t>(DeterminismScene::STEPS));
    EXPECT_GT(trace.samples, 0);
}

TEST(Determinism, ShiftedHeapAddressesGiveTheSameDigest)
{
    DeterminismScene first;
    const std::string digest = RunScene(first);
    // Blocks of many sizes kept alive move every later allocation elsewhere.
    std::vector<std::unique_ptr<char[]>> padding;
    for (int i = 1; i < 400; ++i)
        padding.emplace_back(new char[static_cast<size_t>(i * 37 % 1021 + 1)]);
    void* raw = std::malloc(3 << 20);
    std::unique_ptr<DeterminismScene> second(new DeterminismScene());
    EXPECT_EQ(RunScene(*second), digest);
    std::free(raw);
}

TEST(Determinism, AReplayFindsTheCourseBodyInSyncAtEveryRecord)
{
    DeterminismScene recorded;
    RunScene(recorded);
    DeterminismScene replay(recorded.GetRecordedSyncStates());
    RunScene(replay);
    EXPECT_EQ(replay.GetSyncChecks(), 6);
    EXPECT_EQ(replay.GetSyncMismatches(), 0);

    // A record altered in the compared part is caught.
    auto altered = recorded.GetRecordedSyncStates();
    altered.begin()->second[40] ^= 1;
    DeterminismScene broken(altered);
    RunScene(broken);
    EXPECT_EQ(broken.GetSyncMismatches(), 1);
}

} // namespace DeterminismTestLocal
