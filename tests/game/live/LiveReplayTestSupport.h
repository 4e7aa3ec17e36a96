#pragma once
// The online race's replay states without a track: racers that replay a
// record of a named player, and a live mode whose replay keeps its batches.
#include "game/RaceLiveMode.h"
#include "game/live/StateRaceLiveReplay.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/records/PlayerInfo.h"
#include "race/events/RaceEvents.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

#include <memory>
#include <string>
#include <vector>

namespace LiveReplayTestSupport {

using namespace Ro3;

// A replayed racer: its own record and the record it replays, both of one player.
class ReplayedRacer : public Avatar {
public:
    ReplayedRacer(RaceMode* mode, const std::wstring& nick, int32_t finishState, int32_t finalTime) : Avatar(mode)
    {
        Ptr<PlayerInfo> player(new PlayerInfo());
        player->SetNick(nick);
        Ptr<RaceData> replayed(new RaceData());
        replayed->SetPlayerInfo(player.Get());
        replayed->SetDataType(RaceData::QUALIFYING);
        replayed->SetFinishState(finishState);
        replayed->SetFinalTime(finalTime);
        SetRecordedRaceData(replayed.Get());
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        SetRaceData(own.Get());
    }
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double) override { return 0; }
    void DoStep() override
    {
        if (frame < stepLimit)
            ++frame;
    }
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
    int32_t GetFrame() override { return frame; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }

    int32_t frame = 0;
    int32_t stepLimit = 1 << 30;
};

// The live view switched on by the test; batches kept instead of sent.
class WatchedReplay : public StateRaceLiveReplay {
public:
    bool liveView = false;
    bool unattended = false;
    std::vector<std::unique_ptr<CommandBatch>> sent;

protected:
    bool IsUnattendedEditor() override { return unattended; }
    bool IsLiveView() override { return liveView && !GetMode()->GetFollowedBroadcasts().empty(); }
    bool SendBatch(CommandBatch* batch) override
    {
        sent.emplace_back(batch);
        return true;
    }
};

class ReplayLiveMode : public RaceLiveMode {
public:
    StateMachineState* CreateStateReplay() override { return new WatchedReplay(); }
    void ChangeToStartMenu() override { ++startMenus; }
    void ChangeToVideoMenu() override { ++videoMenus; }
    void OpenMainMenu() override { ++mainMenus; }
    void ChangeToResume() override { ++resumes; }
    int startMenus = 0;
    int resumes = 0;
    int videoMenus = 0;
    int mainMenus = 0;
};

struct ReplayWorld {
    ReplayWorld() : scope("<gui/>")
    {
        mode.Initialize();
        replay = dynamic_cast<WatchedReplay*>(mode.GetStateReplay());
    }
    ~ReplayWorld()
    {
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
        mode.RemoveAvatars();
    }
    ReplayedRacer* Add(const std::wstring& nick, int32_t finishState, int32_t finalTime)
    {
        auto* racer = new ReplayedRacer(&mode, nick, finishState, finalTime);
        mode.AddAvatar(racer);
        return racer;
    }
    void Stop(ReplayedRacer* racer)
    {
        RaceStoppedEvent stopped(racer, racer->GetRaceData());
        replay->HandleEvent(&stopped);
    }

    Ro3ModeStatesTest::Scope scope;
    ReplayLiveMode mode;
    WatchedReplay* replay = nullptr;
};

} // namespace LiveReplayTestSupport
