// The TV mode's capture job against hostile server answers: the input is the
// answer body to the job's two "getghost" requests, run through the batch's
// reader and the job's answer handling. Whatever the bytes, nothing may
// fault; the job either replays what it read with the capture running and a
// followed racer whose stop ends the job, or it gives way to the menu with
// the race clock standing still.
#include "app/modes/Mode.h"
#include "app/modes/StateMachineState.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "race/events/RaceEvents.h"
#include "race/records/RaceData.h"
#include "race/tv/RaceTvMode.h"
#include "race/tv/StateRaceTvGetGhost.h"
#include "skier/avatar/Avatar.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace TvAnswersFuzzLocal {

namespace {

using namespace Ro3;

// A replayed racer that stands still.
class StillRacer : public Avatar {
public:
    explicit StillRacer(RaceMode* mode) : Avatar(mode)
    {
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        SetRaceData(own.Get());
    }
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double) override { return 0; }
    void DoStep() override {}
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float) override {}
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return 0; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }
};

// Any game record of any track is replayed; frames are counted, not read.
class FuzzTvMode : public RaceTvMode {
public:
    bool IsRaceDataValid(Ptr<RaceDataBase> raceData) override
    {
        return raceData && raceData->IsDerived(RaceData::TYPE);
    }
    bool CreateGhostAvatar(Ptr<RaceDataBase> raceData, bool) override
    {
        if (!raceData || !raceData->IsDerived(RaceData::TYPE))
            return false;
        AddAvatar(new StillRacer(this));
        return true;
    }

protected:
    bool PrepareFrameCapture() override { return true; }
    void AccumulateFrame() override {}
    bool WriteImage(const String&) override { return true; }
    void ResetFrameCapture() override {}
};

class HeldJob : public StateRaceTvGetGhost {
public:
    using StateRaceTvGetGhost::StateRaceTvGetGhost;
    bool SendBatch(std::unique_ptr<CommandBatch> batch) override
    {
        held = std::move(batch);
        return true;
    }
    std::unique_ptr<CommandBatch> held;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static Ro3ModeStatesTest::Scope* scope =
        new Ro3ModeStatesTest::Scope("<gui><dialog id='tvmenu'><button id='batch'/></dialog></gui>");
    FuzzTvMode mode;
    mode.SetTrackId(12);
    mode.SetWeatherId(1);
    mode.SetRaceType(2);
    mode.Initialize();
    scope->application.OpenMode(&mode, mode.GetStateTvMenu());
    auto* job = new HeldJob(RaceTvMode::MakeImagePrefix(12, -1, 1), 25, 16, -1);
    job->AddGhostCommand(L"1", 12, 1);
    job->AddGhostCommand(L"2", 12, 1);
    mode.QueueJob(job);
    mode.NextJob();
    if (mode.GetTopState() != job || !job->held)
        std::abort();
    CommandBatch* batch = job->held.get();
    batch->ParseResponse(data, static_cast<int32_t>(size));
    SessionEvent answer(batch, &mode, job);
    mode.HandleEvent(&answer);

    if (mode.IsCapturing()) {
        if (mode.GetTopState() != mode.GetStateTvReplay() || mode.GetAvatarQuantity() < 1 ||
            mode.GetAvatarQuantity() > 2 || mode.GetFocusAvatar() == nullptr)
            std::abort();
        for (int frame = 0; frame < 20; ++frame) {
            mode.Update(1.0);
            mode.Draw();
        }
        Avatar* followed = mode.GetFocusAvatar();
        RaceStoppedEvent stop(followed, followed->GetRaceData());
        mode.HandleEvent(&stop);
    } else {
        mode.Update(0.0);
    }
    if (mode.IsCapturing() || mode.GetTopState() != mode.GetStateTvMenu() || mode.GetRaceClock() > 1.0)
        std::abort();
    scope->application.CloseMode(&mode);
    return 0;
}

} // namespace TvAnswersFuzzLocal
