// Race queries and records. Targets: GetDistanceAt on a 5,000-sample course
// within 1 µs; a three-minute record (18,000 frames) through the text form
// within 10 ms each way. The plain bzip2 compression of the same object file is
// measured alongside, as the reference for the writer. One frame of the race
// mode with eight racers (clock, physics passes, events, fades, flags) well
// under 2 ms, with no renderer. The validation rate (a recorded run replayed
// without drawing, at least 1000 times real time) is validation_bench's.
#include "core/math/SplineCurve.h"
#include "core/objects/StartupPhases.h"
#include "core/objects/Stream.h"
#include "core/scene/SegmentedCurve.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceMode.h"
#include "race/records/RaceData.h"
#include "race/records/RaceRecordText.h"
#include "scene/DlodNode.h"
#include "scene/Node.h"
#include "skier/avatar/Avatar.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <cmath>
#include <vector>

namespace {

using namespace Ro3;

void StartUp()
{
    static const bool started = (RunPreMainInitializers(), true);
    (void)started;
}

// A winding course of about 5,000 one-metre samples.
SegmentedCurvef& Course()
{
    static SegmentedCurvef* course = [] {
        std::vector<Vector3f> points;
        for (int i = 0; i < 60; ++i)
            points.emplace_back(80.0f * float(i), -10.0f * float(i), 60.0f * std::sin(float(i) * 0.7f));
        SplineCurvef curve(static_cast<int32_t>(points.size()), points.data(), 3, false, true);
        SegmentedCurvef* built = new SegmentedCurvef();
        built->Build(curve, 1.0f);
        return built;
    }();
    return *course;
}

void BM_GetDistanceAt(benchmark::State& state)
{
    StartUp();
    SegmentedCurvef& course = Course();
    const int32_t count = course.GetSampleQuantity();
    std::vector<Vector3f> points;
    for (int i = 0; i < 1024; ++i) {
        const Vector3f sample = course.GetSamples()[(i * 4999) % count].XYZ();
        points.push_back(sample + Vector3f(0.3f, 1.0f, -0.4f));
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(course.GetDistanceAt(points[next], (next & 1) != 0));
        next = (next + 1) & 1023;
    }
    state.counters["samples"] = count;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetDistanceAt);

// A three-minute run at 100 frames a second: a key change every few frames and
// a body snapshot every 500 frames.
Ptr<RaceDataBase> ThreeMinuteRecord()
{
    Ptr<RaceDataBase> record(new RaceDataBase(nullptr, nullptr, 0, 2));
    record->SetFinalTime(180000);
    KeyEventStream* keys = record->GetKeyEvents();
    for (int32_t frame = 0; frame < 18000; frame += 3)
        keys->AddEvent(frame, frame % 5, (frame / 3) % 2 == 0 ? 1.0f : 0.0f);
    for (int32_t frame = 499; frame < 18000; frame += 500) {
        std::vector<uint8_t> body(84);
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<uint8_t>(frame * 7 + i);
        keys->AddState(frame, body);
    }
    for (int32_t i = 1; i <= 12; ++i)
        record->AppendCheckpointTime(i * 15000);
    return record;
}

void BM_SerializeThreeMinuteRecord(benchmark::State& state)
{
    StartUp();
    Ptr<RaceDataBase> record = ThreeMinuteRecord();
    String text;
    for (auto _ : state) {
        RaceRecordText::Serialize(record.Get(), 4, text);
        benchmark::DoNotOptimize(text.GetText());
    }
    state.counters["text_bytes"] = text.GetLength();
}
BENCHMARK(BM_SerializeThreeMinuteRecord)->Unit(benchmark::kMillisecond);

void BM_DeserializeThreeMinuteRecord(benchmark::State& state)
{
    StartUp();
    String text;
    RaceRecordText::Serialize(ThreeMinuteRecord().Get(), 4, text);
    for (auto _ : state) {
        Ptr<RaceDataBase> record = RaceRecordText::Deserialize(text, 4);
        if (!record)
            state.SkipWithError("the record did not read back");
        benchmark::DoNotOptimize(record.Get());
    }
}
BENCHMARK(BM_DeserializeThreeMinuteRecord)->Unit(benchmark::kMillisecond);

// The reference: bzip2 alone on the record's object file.
void BM_PlainBzip2OfTheRecordFile(benchmark::State& state)
{
    StartUp();
    Ptr<RaceDataBase> record = ThreeMinuteRecord();
    Stream stream;
    stream.Insert(record.Get());
    stream.RemoveAll();
    uint8_t* saved = nullptr;
    int32_t size = 0;
    stream.Save(saved, size);
    std::vector<char> out(static_cast<size_t>(size) + size / 100 + 600);
    for (auto _ : state) {
        unsigned int written = static_cast<unsigned int>(out.size());
        BZ2_bzBuffToBuffCompress(out.data(), &written, reinterpret_cast<char*>(saved), static_cast<unsigned int>(size),
                                 9, 0, 30);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_bytes"] = size;
    delete[] saved;
}
BENCHMARK(BM_PlainBzip2OfTheRecordFile)->Unit(benchmark::kMillisecond);

// ---- One race frame

// A racer whose physics step is a small fixed amount of arithmetic, so the
// figure is the race mode's own cost: passes, event delivery, fades, flags.
class BenchAvatar : public Avatar {
public:
    explicit BenchAvatar(RaceMode* mode, float lane) : Avatar(mode)
    {
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        SetRaceData(own.Get());
        mPosition = Vector3f(lane, 0.0f, 0.0f);
    }
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double clock) override { return static_cast<int32_t>(clock / 0.01) - mFrame; }
    void DoStep() override
    {
        ++mFrame;
        mPosition.z += 0.2f;
        if (mFrame % 100 == 0)
            GetRaceMode()->QueueEvent(new RaceCheckpointEvent(this, mFrame / 100));
    }
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 20.0f); }
    void SetFadeFactor(float alpha) override { mFade = alpha; }
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return reinterpret_cast<RigidBodyP2*>(this); }
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return mFrame; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }

private:
    int32_t mFrame = 0;
    float mFade = 1.0f;
};

void BM_RaceFrameEightRacers(benchmark::State& state)
{
    StartUp();
    RaceMode mode;
    mode.Initialize();
    Ptr<Node> root(new Node());
    Node* flags = new Node();
    flags->SetName("flags");
    root->AttachChild(flags);
    for (int32_t gate = 0; gate < 20; ++gate) {
        for (const float side : {-4.0f, 4.0f}) {
            Node* parent = new Node();
            parent->GetLocal().SetTranslate(Vector3f(side, 0.0f, 200.0f * float(gate)));
            parent->AttachChild(new DlodNode());
            flags->AttachChild(parent);
        }
    }
    // The shared course is a plain static; a held reference keeps the race
    // mode's from deleting it.
    static const Ptr<SegmentedCurvef> held(&Course());
    mode.SetScene(root.Get(), nullptr, held.Get());
    mode.InitFlags();
    for (int32_t i = 0; i < 8; ++i)
        mode.AddAvatar(new BenchAvatar(&mode, float(i)));
    mode.SetFocusAvatar(mode.GetAvatar(7));
    for (auto _ : state) {
        // 60 frames a second: one or two physics steps each.
        mode.Update(1.0 / 60.0);
        if (mode.GetFrameTimes().GetQuantity() > 100000)
            mode.ClearTimings();
    }
    state.counters["gates"] = mode.GetGateCount();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaceFrameEightRacers)->Unit(benchmark::kMicrosecond);

} // namespace
