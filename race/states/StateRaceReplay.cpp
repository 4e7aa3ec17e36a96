/*
 * Extends the engine's replay with the game's music, focus racer, HUD and physics. The base
 * activation already calls the virtual Restart, so the whole restart below runs once before the
 * music changes over. Each restart lets the base rebuild the avatars first, because the focus
 * racer must be picked from the new ones. Snapshots carry just the jump read-out of the race mode.
 */
#include "race/states/StateRaceReplay.h"

#include "app/application/Application.h"
#include "app/application/SoundChannelAccess.h"
#include "app/system/SystemApplication.h"
#include "profile/store/Profile.h"
#include "race/hud/HudMode.h"
#include "race/mode/RaceMode.h"
#include "skier/avatar/Avatar.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceReplay, "StateRaceReplay", StateReplay);

RaceMode* StateRaceReplay::GetGameRaceMode() const { return dynamic_cast<RaceMode*>(GetRaceMode()); }

namespace {

void SendMenuMusicCommand(int32_t command)
{
    Application* application = GetSystemApplication();
    if (SoundChannelAccess* music = application != nullptr ? application->GetMenuMusic() : nullptr)
        music->SendCommand(command);
}

} // namespace

void StateRaceReplay::OnActivation(StateMachineState* previous)
{
    StateReplay::OnActivation(previous);
    if (RaceMode* mode = GetGameRaceMode())
        mode->StopRaceMusic();
    SendMenuMusicCommand(SoundChannelAccess::COMMAND_PLAY);
}

void StateRaceReplay::OnDeactivation(StateMachineState* next)
{
    // The reverse of the activation: menu music off before race music on, and the base last, since
    // it takes the replay's avatars and dialogs down.
    SendMenuMusicCommand(SoundChannelAccess::COMMAND_STOP);
    if (RaceMode* mode = GetGameRaceMode())
        mode->PlayRaceMusic();
    StateReplay::OnDeactivation(next);
}

void StateRaceReplay::Restart()
{
    StateReplay::Restart();
    RaceMode* mode = GetGameRaceMode();
    if (mode == nullptr)
        return;
    mode->SetRaceClock(0.0);
    Application* application = GetSystemApplication();
    auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
    int32_t followed = profile != nullptr ? profile->GetVideoFocus() : 0;
    if (followed > mode->GetAvatarQuantity())
        followed = 0;
    const int32_t entries = static_cast<int32_t>(GetRacerList().size());
    // The number must also lie inside the racer list, so an empty list leaves focus and camera as
    // they are.
    if (followed >= 0 && followed < entries) {
        if (Avatar* racer = mode->GetAvatar(followed)) {
            mode->SetFocusAvatar(racer);
            mode->RestoreCameraChoice();
        }
    }
    // Released before it is shown, so that the HUD of the previous run does not carry over into
    // this one.
    mode->ReleaseHud();
    mode->ShowHud();
    if (auto* hud = dynamic_cast<HudMode*>(mode->GetHudMode()))
        hud->GoToStarted();
    // The physics is started between Pause and Resume, and Resume comes last, so a restart asked
    // for while paused also ends with the race running.
    mode->Pause();
    mode->StartPhysics();
    mode->Resume();
}

std::unique_ptr<StateRaceReplay::Snapshot> StateRaceReplay::CreateSnapshot()
{
    auto snapshot = std::make_unique<Snapshot>();
    if (RaceMode* mode = GetGameRaceMode()) {
        const RaceMode::JumpInfo& jump = mode->GetJumpInfo();
        snapshot->landed = jump.landed;
        snapshot->jumpLength = jump.length;
        snapshot->jumpTime = jump.time;
    }
    return snapshot;
}

void StateRaceReplay::RestoreSnapshot(const Snapshot& snapshot)
{
    RaceMode* mode = GetGameRaceMode();
    if (mode == nullptr)
        return;
    RaceMode::JumpInfo jump;
    jump.landed = snapshot.landed;
    jump.length = snapshot.jumpLength;
    jump.time = snapshot.jumpTime;
    mode->RestoreJumpInfo(&jump);
}

void StateRaceReplay::SetRaceDataPair(RaceDataBase* first, RaceDataBase* second)
{
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    // Cleared first, so the list holds these two records alone, with the first at the front.
    mode->ClearRaceData();
    mode->AddRaceData(first);
    mode->AddRaceData(second);
}

} // namespace Ro3
