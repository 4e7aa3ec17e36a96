// The skier's physics as validation replays run it: one skier (16 bones, the
// anchor, the controller, the mixer with its 45 base animations) stepped while
// racing down the slope with turns and jumps. Validation replays whole races
// at 1000 times real time, so a step has 10 µs (100,000 steps a second on one
// core). The parts are timed alone too: the mixer's blend, the skeleton's
// begin and end of a step (animation to pose targets, bodies to bones) and the
// controller's forces, and the world's own part of a step.
#include "physics/PhysicsWorldP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "scene/animation/Mixer.h"
#include "tests/physics/skier/SkierRig.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Ro3Test::SkierRig;

// Racing starts after the 3.2 s push-off; the finish line comes after about 1000 steps.
constexpr uint32_t kRacingFrom = 330;
constexpr uint32_t kRacingTo = 1000;

std::unique_ptr<SkierRig> RacingRig()
{
    std::unique_ptr<SkierRig> rig(new SkierRig());
    std::vector<Ro3Test::SkierKeyEvent> events;
    int badLine = 0;
    Ro3Test::ParseSkierKeyScript(Ro3Test::DefaultSkierKeyScript(), events, badLine);
    rig->SetKeyEvents(events);
    rig->Start();
    rig->RunSteps(kRacingFrom);
    return rig;
}

void BM_SkierStep(benchmark::State& state)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    for (auto _ : state) {
        if (rig->GetWorld().GetStepCount() >= kRacingTo) {
            state.PauseTiming();
            rig = RacingRig();
            state.ResumeTiming();
        }
        rig->DoStep();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkierStep);

void BM_MixerBlend(benchmark::State& state)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    Ro3::Mixer* mixer = rig->GetController()->GetMixer();
    double time = 4.0;
    for (auto _ : state) {
        time += 0.01;
        mixer->Update(time);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixerBlend);

void BM_SkeletonBeginAndEnd(benchmark::State& state)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    Ro3::PhysicsSkeletonP2* skeleton = rig->GetSkeleton();
    for (auto _ : state) {
        skeleton->BeginStep();
        skeleton->EndStep();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkeletonBeginAndEnd);

void BM_ControllerForces(benchmark::State& state)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    Ro3::SkierControllerP2* controller = rig->GetController();
    Ro3::PhysicsWorldP2& world = rig->GetWorld();
    for (auto _ : state)
        controller->ApplyForces(world);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControllerForces);

// The world's own part of a step (bodies, contacts, the joints' solver passes),
// with the skeleton and the controller switched off.
void BM_WorldStepAlone(benchmark::State& state)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    rig->GetSkeleton()->SetEnabled(false);
    rig->GetController()->SetEnabled(false);
    uint32_t steps = 0;
    for (auto _ : state) {
        if (++steps == 500) {
            state.PauseTiming();
            rig = RacingRig();
            rig->GetSkeleton()->SetEnabled(false);
            rig->GetController()->SetEnabled(false);
            steps = 0;
            state.ResumeTiming();
        }
        rig->GetWorld().Step(false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldStepAlone);

} // namespace
