// Gate flags under a race's load: a racer's world stepping with two moving
// flags (their bodies knocked every second so they never settle), the
// per-frame bending of their meshes, one flag woken and torn down again, and a
// world of 50 resting gates (100 triggers) passed by a racer body. A racer
// steps 100 times per simulated second and validation replays run at 1000×,
// so a step with its flags should stay well under 10 µs.
#include "physics/BoxShapeP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/PhysicsTestHelpers.h"
#include "physics/skier/GateCourse.h"
#include "physics/skier/GateFlagP2.h"
#include "physics/skier/StepListenerGroupP2.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Ro3;

// The flags' shared shape, the terrain and the race with its gates, one racer
// body that never sleeps and floats inside the first gate's triggers, and the
// racer's world with its flag group.
struct FlagCourse {
    explicit FlagCourse(int32_t gateCount) : shape(0.4f, 0.2f, 0.7f), racerShape(0.3f, 0.9f, 0.15f)
    {
        Ro3Test::BuildFlatTerrain(terrain, 0.0f, 400.0f);
        Ro3Test::InitWithQuarterMargins(shape);
        Ro3Test::InitWithQuarterMargins(racerShape);
        race.terrain = &terrain;
        for (int32_t g = 0; g < gateCount; ++g) {
            const float z = 12.0f * static_cast<float>(g);
            race.AddGate(Vector3f(-2.0f, 0.0f, z), Vector3f(2.0f, 0.0f, z));
        }
        world = new PhysicsWorldP2(0.01f, 0.0f, -5.41f, 0.0f);
        group = new StepListenerGroupP2(world);
        racer = Ro3Test::NewBody(racerShape, Vector3f(0.0f, 1.0f, 0.0f), 1, 40.0f);
        racer->mNoGravity = true;
        racer->mNeverSleeps = true;
        world->AddBody(racer);
        for (int32_t g = 0; g < gateCount; ++g)
            for (uint8_t side = 0; side < 2; ++side) {
                GateFlagP2* flag = new GateFlagP2(&race, group, side, g, &shape, nullptr);
                group->Add(flag);
            }
    }
    ~FlagCourse()
    {
        delete world;
        delete group;
    }
    GateFlagP2* Flag(int32_t index) const { return static_cast<GateFlagP2*>(group->GetMembers()[index]); }
    // Wakes the flag's moving bodies and pushes its top sideways.
    void Knock(GateFlagP2& flag, float strength)
    {
        for (int32_t h = 1; h < flag.GetBodies().GetQuantity(); ++h)
            if (flag.GetBodies()[h]->mSleeping)
                world->WakeUp(flag.GetBodies()[h]);
        if (flag.GetBodies().GetQuantity() == GateFlagP2::BODY_COUNT)
            flag.GetBodies()[3]->ApplyImpulse(Vector3f(0.0f, 0.0f, strength), Vector3f(0.0f, 0.0f, 0.0f));
    }

    HeightMapPolySoupP2 terrain;
    Ro3Test::FakeRaceMode race;
    BoxShapeP2 shape;
    BoxShapeP2 racerShape;
    PhysicsWorldP2* world;
    StepListenerGroupP2* group;
    RigidBodyP2* racer;
};

void BM_StepWithTwoMovingFlags(benchmark::State& state)
{
    FlagCourse course(1);
    course.world->Step(false);
    int64_t steps = 0;
    for (auto _ : state) {
        if (steps % 100 == 0) {
            course.Knock(*course.Flag(0), 0.3f);
            course.Knock(*course.Flag(1), -0.3f);
        }
        course.world->Step(false);
        course.group->UpdateAll(0.01 * static_cast<double>(steps));
        ++steps;
    }
    if (!course.Flag(0)->IsBuilt() || !course.Flag(1)->IsBuilt())
        state.SkipWithError("the flags did not stay built");
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_StepWithTwoMovingFlags);

void BM_BendTwoFlagMeshes(benchmark::State& state)
{
    FlagCourse course(1);
    course.world->Step(false);
    course.Knock(*course.Flag(0), 0.3f);
    course.world->Step(false);
    for (auto _ : state)
        course.group->UpdateAll(0.0);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_BendTwoFlagMeshes);

void BM_WakeAndTearDownOneFlag(benchmark::State& state)
{
    FlagCourse course(1);
    // The racer leaves the triggers; a stranger's touch wakes the flag by hand.
    course.racer->mPosition = Vector3f(0.0f, 1.0f, 50.0f);
    course.racer->UpdateBounds();
    std::unique_ptr<RigidBodyP2> stranger(Ro3Test::NewBody(course.shape, Vector3f(0.0f, 0.0f, 0.0f), 1));
    GateFlagP2& flag = *course.Flag(1);
    for (auto _ : state) {
        flag.PreStep(0.0);
        flag.OnOverlap(stranger.get());
        flag.PostStep(0.0);
        for (int32_t h = 1; h < GateFlagP2::BODY_COUNT; ++h)
            course.world->PutToSleep(flag.GetBodies()[h], -1);
        flag.PreStep(0.0);
        flag.PostStep(0.0);
    }
    if (flag.IsBuilt())
        state.SkipWithError("the flag did not tear down");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WakeAndTearDownOneFlag);

void BM_StepPastFiftyRestingGates(benchmark::State& state)
{
    FlagCourse course(50);
    // Out of every trigger: the flags rest and only their boxes sit in the static grid.
    course.racer->mPosition = Vector3f(20.0f, 1.0f, 0.0f);
    int64_t steps = 0;
    for (auto _ : state) {
        course.world->Step(false);
        course.group->UpdateAll(0.0);
        ++steps;
    }
    if (course.group->GetEnabledMembers().GetQuantity() != 0)
        state.SkipWithError("a resting flag woke");
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_StepPastFiftyRestingGates);

} // namespace
