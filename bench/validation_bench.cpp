// Validation of the demo run: a driven run down the generated demo track is
// submitted as record text and validated as the validation mode does it (the
// record read, checked and replayed in the race mode to its stopped event).
// Target: at least 1000 times real time. The counter "x_real_time" is the
// run's final time over the time its validation took.
#include "core/objects/StartupPhases.h"
#include "demos/DemoContentHost.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceMode.h"
#include "race/mode/RaceSkier.h"
#include "race/records/RaceData.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "race/validation/ValidationMode.h"
#include "scene/Node.h"
#include "tests/skier/skier/SkiRun.h"
#include "skier/skier/Skier.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Ro3;

// The verdict is noted instead of sent.
class BenchValidationMode : public ValidationMode {
public:
    using ValidationMode::ValidationMode;
    void OnActivation(StateMachineState* initialState) override { Mode::OnActivation(initialState); }
    void ReportResult(const std::wstring&, int32_t, int32_t code, const std::wstring&) override { verdict = code; }
    void NextJob() override {}
    int32_t verdict = 0;
};

// Race events reach the validation mode as the application hands them on.
class BenchRaceMode : public RaceMode {
public:
    bool HandleEvent(Event* event) override
    {
        if (event != nullptr && event->IsDerived(RaceStoppedEvent::TYPE))
            stopped = true;
        if (validation != nullptr && validation->HandleEvent(event))
            return true;
        return RaceMode::HandleEvent(event);
    }
    Mode* validation = nullptr;
    bool stopped = false;
};

struct DemoRun {
    DemoContentHost content{RO3_CONTENT_DIR "/"};
    Ptr<TrackResource> track;
    Ptr<SkierResource> skier;
    String text;
    int32_t finalTime = 0;
    bool ready = false;

    void SetUp(RaceMode& mode)
    {
        mode.SetTrackId(1);
        mode.SetWeatherId(1);
        mode.SetRaceType(2);
        mode.SetTrackResource(track.Get());
        mode.SetSkierResource(skier.Get());
        Array<float> checkpoints(0, 1);
        for (const float distance : {150.0f, 300.0f, 450.0f, 600.0f})
            checkpoints.Append(distance);
        mode.SetCourse(2.0f, checkpoints);
        mode.InitFlags();
    }

    DemoRun()
    {
        RunPreMainInitializers();
        if (!content.LoadTrackAndSkier(track, skier))
            return;
        track->GetSceneRoot()->UpdateGS(0.0, true);
        BenchRaceMode mode;
        SetUp(mode);
        auto* player = static_cast<RaceSkier*>(mode.CreatePlayerSkier(nullptr, nullptr, 5, 0));
        if (player == nullptr)
            return;
        mode.SetFocusAvatar(player);
        mode.StartPhysics();
        bool held[5] = {false, false, false, false, false};
        for (int frame = 0; frame < 9000 && !mode.stopped; ++frame) {
            if (player->GetRaceData()->GetFinishState() == RaceData::RACING) {
                bool wanted[5];
                Ro3Test::SkiRun::Drive(*player->GetSkier(), wanted);
                for (int32_t key = 0; key < 5; ++key) {
                    if (wanted[key] != held[key]) {
                        player->ApplyKeyInput(key, wanted[key]);
                        held[key] = wanted[key];
                    }
                }
            }
            mode.Update(0.02);
        }
        Ptr<RaceData> record = player->GetRaceData()->Clone();
        finalTime = record->GetFinalTime();
        ready = record->GetFinishState() == RaceData::FINISHED &&
                mode.SerializeRaceData(Ptr<RaceDataBase>(record.Get()), text);
    }
};

DemoRun& Run()
{
    static DemoRun* run = new DemoRun();
    return *run;
}

void BM_ValidateDemoRun(benchmark::State& state)
{
    DemoRun& run = Run();
    if (!run.ready) {
        state.SkipWithError("the demo run could not be made");
        return;
    }
    int64_t validated = 0;
    for (auto _ : state) {
        BenchRaceMode race;
        run.SetUp(race);
        BenchValidationMode mode(&race, 1, 1, -1, true);
        race.validation = &mode;
        mode.Initialize();
        mode.OnActivation(nullptr);
        Ptr<ValidationJob> job = new ValidationJob();
        job->SetNick(L"racer");
        job->SetCredit(5);
        job->SetFinalTime(run.finalTime);
        job->SetRaceDataText(run.text);
        mode.ValidateJob(job.Get());
        // The validation race steps as much as a frame allows.
        for (int frame = 0; frame < 100000 && mode.verdict == 0 && race.GetAvatarQuantity() > 0; ++frame)
            race.Update(RaceMode::MAX_FRAME_SECONDS);
        mode.OnDeactivation();
        if (mode.verdict != ValidationModeBase::RESULT_VALID) {
            state.SkipWithError("the demo run was not found valid");
            return;
        }
        ++validated;
    }
    // Run seconds validated per second of work: iterations/s times the run's length.
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(validated) * run.finalTime / 1000.0,
                                                       benchmark::Counter::kIsRate);
    state.counters["run_ms"] = run.finalTime;
}
BENCHMARK(BM_ValidateDemoRun)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
