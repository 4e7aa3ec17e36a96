// A short race on settings and ghosts that come from content and servers. The
// bytes give, in order: the weather id, the race type, the view distance (a
// float), the flag count and each flag's position (three floats), the ghost
// count and each ghost's header (track id, weather id, data type, available
// frames, final time, finish state: six words), twelve frame lengths (floats)
// and twelve gate uses (a gate word and a flag byte); whatever remains is a
// record text added as one more ghost. The race mode must refuse what does not
// fit, keep every index on its gates, and never let the clock leave the
// numbers.
#include "core/math/SplineCurve.h"
#include "core/objects/StartupPhases.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceMode.h"
#include "race/records/RaceData.h"
#include "race/records/RaceRecordText.h"
#include "scene/DlodNode.h"
#include "scene/Node.h"
#include "skier/avatar/Avatar.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace RaceModeFuzzLocal {

namespace {

using namespace Ro3;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    template <class T> T Take(T fallback)
    {
        if (mSize - mOffset < sizeof(T))
            return fallback;
        T value;
        std::memcpy(&value, mData + mOffset, sizeof(T));
        mOffset += sizeof(T);
        return value;
    }
    const char* Rest() const { return reinterpret_cast<const char*>(mData + mOffset); }
    size_t RestSize() const { return mSize - mOffset; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mOffset = 0;
};

// A racer running down the course at 20 m/s that passes a checkpoint every
// 50 steps and jumps now and then, queueing the events the race rules would.
class FuzzAvatar : public Avatar {
public:
    explicit FuzzAvatar(RaceMode* mode) : Avatar(mode) {}
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double clock) override
    {
        const double due = std::floor(clock / 0.01) - mFrame;
        return due > 1000.0 ? 1000 : (due < -1000.0 ? -1000 : static_cast<int32_t>(due));
    }
    void DoStep() override
    {
        ++mFrame;
        mPosition.z += 0.2f;
        RaceMode* mode = GetRaceMode();
        if (mFrame % 50 == 0)
            mode->QueueEvent(new RaceCheckpointEvent(this, mFrame / 50));
        if (mFrame % 70 == 0)
            mode->QueueEvent(new RaceJumpEvent(this, static_cast<uint8_t>(mFrame % 140 == 0), -1.0 + mFrame));
        if (mFrame % 90 == 0)
            mode->QueueEvent(new RaceStoppedEvent(this, GetRaceData()));
    }
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 20.0f); }
    void SetFadeFactor(float alpha) override
    {
        if (!(alpha >= 0.0f && alpha <= 1.0f))
            std::abort();
    }
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return mFrame; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }

private:
    int32_t mFrame = 0;
};

// Makes a replaying racer of every ghost it accepts.
class FuzzRaceMode : public RaceMode {
public:
    Avatar* CreateReplaySkier(RaceData* raceData, bool) override
    {
        auto* ghost = new FuzzAvatar(this);
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        ghost->SetRaceData(own.Get());
        ghost->SetRecordedRaceData(raceData);
        AddAvatar(ghost);
        return ghost;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (RunPreMainInitializers(), true);
    (void)started;
    if (size > (1u << 16))
        return 0;
    Reader in(data, size);

    FuzzRaceMode mode;
    mode.Initialize();
    mode.SetTrackId(1);
    mode.SetWeatherId(static_cast<int8_t>(in.Take<uint8_t>(3)));
    mode.SetRaceType(static_cast<int8_t>(in.Take<uint8_t>(2)));
    const float viewDistance = in.Take<float>(300.0f);

    std::vector<Vector3f> points;
    for (int i = 0; i <= 10; ++i)
        points.emplace_back(0.0f, -4.0f * float(i), 10.0f * float(i));
    SplineCurvef curve(static_cast<int32_t>(points.size()), points.data(), 3, false, true);
    Ptr<SegmentedCurvef> course(new SegmentedCurvef());
    course->Build(curve, 1.0f);
    Ptr<Node> root(new Node());
    Ptr<Node> sky(new Node());
    Node* flags = new Node();
    flags->SetName("flags");
    root->AttachChild(flags);
    const uint8_t flagCount = in.Take<uint8_t>(0) % 17;
    for (uint8_t i = 0; i < flagCount; ++i) {
        Node* parent = new Node();
        const float x = in.Take<float>(0.0f), y = in.Take<float>(0.0f), z = in.Take<float>(0.0f);
        parent->GetLocal().SetTranslate(Vector3f(x, y, z));
        if (i % 5 != 4)
            parent->AttachChild(new DlodNode());
        flags->AttachChild(parent);
    }
    mode.SetScene(root.Get(), sky.Get(), course.Get());
    mode.SetupRace();
    mode.SetupWorld(viewDistance);
    mode.InitFlags();
    if (!(mode.GetViewDistance() > 0.0f) || !std::isfinite(mode.GetViewDistance()))
        std::abort();

    const uint8_t ghostCount = in.Take<uint8_t>(0) % 6;
    for (uint8_t i = 0; i < ghostCount; ++i) {
        Ptr<RaceData> ghost(new RaceData());
        ghost->SetTrackId(in.Take<int32_t>(1));
        ghost->SetWeatherId(in.Take<int32_t>(3));
        ghost->SetDataType(in.Take<int32_t>(1));
        ghost->SetAvailableFrames(in.Take<int32_t>(0));
        ghost->SetFinalTime(in.Take<int32_t>(0));
        ghost->SetFinishState(in.Take<int32_t>(3));
        mode.InsertRaceData(static_cast<int32_t>(i) - 1, ghost.Get());
    }
    float frames[12];
    for (float& frame : frames)
        frame = in.Take<float>(0.02f);
    int32_t gates[12];
    bool firsts[12];
    for (int i = 0; i < 12; ++i) {
        gates[i] = in.Take<int32_t>(0);
        firsts[i] = (in.Take<uint8_t>(0) & 1) != 0;
    }
    if (in.RestSize() > 0) {
        Ptr<RaceDataBase> record = RaceRecordText::Deserialize(String(static_cast<int32_t>(in.RestSize()), in.Rest()), 4);
        if (record)
            mode.AddRaceData(record.Get());
    }
    for (int32_t i = 0; i < mode.GetRaceDataCount(); ++i) {
        RaceDataBase* ghost = mode.GetRaceData(i);
        if (!ghost->IsDerived(RaceData::TYPE))
            std::abort();
        if (static_cast<RaceData*>(ghost)->GetTrackId() != 1)
            std::abort();
    }
    mode.CreateGhostAvatars(false);
    auto* player = new FuzzAvatar(&mode);
    Ptr<RaceData> own(new RaceData());
    own->SetFinishState(RaceData::RACING);
    player->SetRaceData(own.Get());
    mode.AddAvatar(player);
    mode.SetFocusAvatar(player);

    Ptr<Node> moving(new Node());
    for (int i = 0; i < 12; ++i) {
        const double frame = std::isfinite(frames[i]) ? frames[i] : 0.0;
        mode.Update(frame < 0.0 ? 0.0 : frame);
        mode.UseDynamicNode(gates[i], firsts[i], moving.Get());
        mode.ReleaseDynamicNode(gates[i], !firsts[i]);
        if (!std::isfinite(mode.GetRaceClock()) || mode.GetQueuedEventCount() != 0)
            std::abort();
        if (mode.GetJumpInfo().length < 0.0)
            std::abort();
    }
    for (int32_t g = 0; g < mode.GetGateCount(); ++g) {
        const RaceMode::FlagPair* pair = mode.GetFlagPair(g);
        if (pair->useCountA < 0 || pair->useCountB < 0)
            std::abort();
    }
    return 0;
}

} // namespace RaceModeFuzzLocal
