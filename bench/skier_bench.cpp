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

// ---- The skier's looks per drawn frame: one skier's model update (skeleton,
// display node, level of detail, shadow caster and its shadow meshes) with
// its two ski tracks and racing line laid, and eight ghosts' models with
// their racing lines, as a race with a full field of ghosts draws them. The
// demo skier is loaded from the generated content once.
#include "core/objects/StartupPhases.h"
#include "demos/DemoContentHost.h"
#include <cmath>
#include "physics/RayQueryP2.h"
#include "profile/settings/SkierAppearance.h"
#include "scene/Light.h"
#include "scene/generated/LShadowMesh.h"
#include "skier/model/SkierModel.h"
#include "skier/model/TerrainShadowGround.h"
#include "skier/trails/RacingLines.h"
#include "skier/trails/SkierTracks.h"
#include "skier/trails/TrailRacer.h"

namespace {

using namespace Ro3;

class BenchSnow : public RayQueryP2 {
public:
    bool CastRay(RayHitP2& out, const Vector3f& origin, const Vector3f&, float, int32_t) const override
    {
        out.point = Vector3f(origin.x, 0.0f, origin.z);
        out.normal = Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }
};

// A racer carving down the slope at 30 m/s, 0.3 m a step, weaving across.
class BenchRacer : public TrailRacer {
public:
    int32_t step = 0;
    float offset = 0.0f;
    bool IsRacing() override { return true; }
    bool IsFallen() override { return false; }
    bool IsFaded() override { return false; }
    float GetFadeValue() override { return 1.0f; }
    float GetTrackStrength() override { return 0.6f; }
    bool HasGroundContact() override { return true; }
    float GetSquaredSpeed() override { return 900.0f; }
    Vector3f GetSideAxis() override { return Vector3f(0.0f, 0.0f, 1.0f); }
    bool GetContactPoint(Contact contact, bool, Vector3f& position) override
    {
        const float x = 0.3f * static_cast<float>(step);
        const float z = offset + 3.0f * std::sin(0.02f * static_cast<float>(step)) +
                        (contact == LEFT_SKI ? -0.2f : contact == RIGHT_SKI ? 0.2f : 0.0f);
        position = Vector3f(x, 0.0f, z);
        return true;
    }
};

struct BenchSkierContent {
    std::unique_ptr<DemoContentHost> host;
    Ptr<TrackResource> track;
    Ptr<SkierResource> skier;
    bool loaded = false;
};

BenchSkierContent& SkierContent()
{
    static BenchSkierContent content = [] {
        // The object types and attributes register at start-up.
        RunPreMainInitializers();
        BenchSkierContent made;
        made.host = std::make_unique<DemoContentHost>(RO3_CONTENT_DIR "/");
        made.loaded = made.host->LoadTrackAndSkier(made.track, made.skier) && made.skier->GetSkierScene() != nullptr;
        return made;
    }();
    return content;
}

AvatarDefinitions BenchDefinitions()
{
    AvatarDefinitions definitions;
    definitions.dressCount = 4;
    definitions.skis = {{-1, 0}, {-1, 1}, {-1, 2}};
    definitions.helmets = {{-1, 0}, {-1, 1}};
    return definitions;
}

Ptr<SkierModel> BenchModel(int32_t index, Light* light, bool withShadow, ShadowGround* ground)
{
    Ptr<SkierAppearance> appearance(new SkierAppearance());
    appearance->SetGender(index % 2);
    appearance->SetDressStyle(index % 4);
    appearance->SetSkiStyle(index % 3);
    appearance->SetHelmetStyle(index % 2);
    appearance->SetDressHue(0.7f * static_cast<float>(index));
    appearance->SetGlovesHue(0.3f * static_cast<float>(index));
    Ptr<SkierModel> model(new SkierModel(appearance.Get(), ColorRGBA(0.9f, 0.9f, 0.9f, 1.0f),
                                         SkierContent().skier.Get(), BenchDefinitions()));
    model->CreateNode(light, withShadow, ColorRGBA(0.3f, 0.3f, 0.4f, 0.5f), ground);
    return model;
}

void BM_SkierModelFrameWithTrailsAndShadow(benchmark::State& state)
{
    BenchSkierContent& content = SkierContent();
    if (!content.loaded) {
        state.SkipWithError("the demo skier did not load");
        return;
    }
    BenchSnow snow;
    Ptr<TerrainShadowGround> ground(new TerrainShadowGround(&snow));
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    sun->SetDirection(Vector3f(-0.3f, -0.9f, 0.3f));
    Ptr<SkierModel> model = BenchModel(0, sun.Get(), true, ground.Get());
    BenchRacer racer;
    int32_t weather = 1;
    Ptr<SkierTracks> tracks(
        new SkierTracks(content.skier->GetSkiTracksMesh(), &racer, &weather, nullptr, &snow));
    Ptr<RacingLines> lines(
        new RacingLines(&racer, content.skier->GetRacingLinesMesh(), ColorRGBA(0.2f, 0.4f, 1.0f, 0.7f), &snow));
    double time = 0.0;
    for (auto _ : state) {
        // A frame at 60 Hz holds one or two 100 Hz steps; count two.
        for (int32_t i = 0; i < 2; ++i) {
            ++racer.step;
            time += 0.01;
            tracks->StepUpdate(time);
            lines->StepUpdate(time);
        }
        tracks->Update();
        lines->Update();
        model->UpdateGS(time);
        benchmark::DoNotOptimize(model->GetWorldBound());
    }
    state.SetItemsProcessed(state.iterations());
    const Node* meshes = model->GetShadow() != nullptr ? model->GetShadow()->GetShadowMeshes() : nullptr;
    size_t shadowPoints = 0;
    for (int32_t i = 0; meshes != nullptr && i < meshes->GetQuantity(); ++i)
        if (auto* mesh = dynamic_cast<LShadowMesh*>(meshes->GetChild(i)))
            if (auto* controller = dynamic_cast<LShadowMeshController*>(mesh->GetController(0)))
                shadowPoints += controller->GetProjectedPoints().size();
    state.counters["shadow_points"] = static_cast<double>(shadowPoints);
    state.counters["decals"] = static_cast<double>(content.skier->GetSkiTracksMesh()->GetDecalQuantity());
    tracks->Clear();
    content.skier->GetSkiTracksMesh()->RemoveAllDecals();
    content.skier->GetRacingLinesMesh()->RemoveAllDecals();
}
BENCHMARK(BM_SkierModelFrameWithTrailsAndShadow);

void BM_EightGhostsFrame(benchmark::State& state)
{
    BenchSkierContent& content = SkierContent();
    if (!content.loaded) {
        state.SkipWithError("the demo skier did not load");
        return;
    }
    BenchSnow snow;
    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    sun->SetDirection(Vector3f(-0.3f, -0.9f, 0.3f));
    std::vector<Ptr<SkierModel>> ghosts;
    std::vector<std::unique_ptr<BenchRacer>> racers;
    std::vector<Ptr<RacingLines>> lines;
    for (int32_t i = 0; i < 8; ++i) {
        ghosts.push_back(BenchModel(i, sun.Get(), false, nullptr));
        ghosts.back()->SetAlpha(0.5f);
        racers.push_back(std::make_unique<BenchRacer>());
        racers.back()->offset = 4.0f * static_cast<float>(i);
        lines.push_back(new RacingLines(racers.back().get(), content.skier->GetRacingLinesMesh(),
                                        ColorRGBA(1.0f, 0.5f, 0.1f, 0.7f), &snow));
    }
    double time = 0.0;
    for (auto _ : state) {
        for (int32_t i = 0; i < 2; ++i) {
            time += 0.01;
            for (size_t g = 0; g < ghosts.size(); ++g) {
                ++racers[g]->step;
                lines[g]->StepUpdate(time);
            }
        }
        for (size_t g = 0; g < ghosts.size(); ++g) {
            lines[g]->Update();
            ghosts[g]->UpdateGS(time);
        }
        benchmark::DoNotOptimize(ghosts.back()->GetWorldBound());
    }
    state.SetItemsProcessed(state.iterations());
    content.skier->GetRacingLinesMesh()->RemoveAllDecals();
}
BENCHMARK(BM_EightGhostsFrame);

} // namespace

// ---- The whole skier replaying a run
// The real skier (model skeleton, physics, controller, course walls and flags,
// the race rules with snapshots and history) replaying the recorded run of
// the generated demo track from its start through the finish and run-out, as
// a validation job replays a submitted run. Reported as steps a second on one
// core; the skier's set-up is left out of the timing.
#include "race/records/KeyEventStream.h"
#include "race/records/RaceData.h"
#include "skier/skier/Skier.h"
#include "tests/skier/skier/SkiRun.h"
#include "tests/skier/skier/SkierTestRace.h"

namespace {

struct DemoRun {
    std::unique_ptr<Ro3Test::SkierTestRace> race;
    Ro3::Ptr<Ro3::RaceData> record;
};

DemoRun* GetDemoRun()
{
    static DemoRun* run = [] {
        // The start-up registrations run once, with the model block's content.
        SkierContent();
        DemoRun* made = new DemoRun();
        made->race.reset(new Ro3Test::SkierTestRace(RO3_CONTENT_DIR "/"));
        if (made->race->IsLoaded()) {
            Ro3Test::SkiRun driver(*made->race);
            made->record = driver.RecordRun(0).record;
        }
        return made;
    }();
    return run;
}

void BM_SkierReplayDemoRun(benchmark::State& state)
{
    DemoRun* run = GetDemoRun();
    if (!run->record) {
        state.SkipWithError("the demo track did not load");
        return;
    }
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Ro3::Ptr<Ro3::RaceData> record = run->record->Clone();
        std::unique_ptr<Ro3::Skier> skier(new Ro3::Skier(run->race.get(), record.Get(), false));
        skier->StartPhysics();
        state.ResumeTiming();
        const int32_t last = run->record->GetKeyEvents()->GetLastFrame() + 400;
        while (skier->GetFrame() < last && skier->GetRaceData()->GetFinishState() == Ro3::RaceData::RACING)
            skier->DoStep();
        steps += skier->GetFrame();
        state.PauseTiming();
        skier.reset();
        state.ResumeTiming();
    }
    state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkierReplayDemoRun)->Unit(benchmark::kMillisecond);

// One drawn frame of a racing skier (brightness, the pose blended between its
// last two steps, spray and sounds), half way into a step, as the race mode
// runs it once per rendered frame and racer. Goal: a few microseconds, so a
// field of racers costs a small part of a frame.
void BM_SkierDrawnFrame(benchmark::State& state)
{
    DemoRun* run = GetDemoRun();
    if (!run->record) {
        state.SkipWithError("the demo track did not load");
        return;
    }
    Ro3::Ptr<Ro3::RaceData> record = run->record->Clone();
    std::unique_ptr<Ro3::Skier> skier(new Ro3::Skier(run->race.get(), record.Get(), false));
    skier->StartPhysics();
    for (int32_t i = 0; i < 600; ++i)
        skier->DoStep();
    const double clock = skier->GetRaceTime() - 0.005;
    for (auto _ : state) {
        skier->UpdateFrame(clock);
        skier->SetFadeFactor(1.0f);
        benchmark::DoNotOptimize(skier->GetFrameState().blendWeight);
    }
}
BENCHMARK(BM_SkierDrawnFrame)->Unit(benchmark::kMicrosecond);

} // namespace
