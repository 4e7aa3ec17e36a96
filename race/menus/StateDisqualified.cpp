/*
 * Shows the disqualification dialog, holds back input left over from driving, and turns button ids
 * into state changes of the race mode. Activation resets the timer and both input guards. Update
 * then runs the freeze timer and polls the control keys, and HandleEvent consults the guards
 * before the base class sees an event.
 */
#include "race/menus/StateDisqualified.h"

#include "app/application/Application.h"
#include "app/modes/Event.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/objects/Rtti.h"
#include "core/system/Log.h"
#include "gui/elements/GuiElement.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMenuSupport.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateDisqualified, "Ro3::Race.StateDisqualified", ModeStateBase);

namespace {
// Space, left, right, return and the keypad's enter.
constexpr int32_t kDisqualifiedControlKeys[5] = {39, 14, 12, 17, 56};
constexpr double kDisqualifiedFreezeSeconds = 3.0;
} // namespace

StateDisqualified::StateDisqualified() : mTimer(0.0), mKeysReleased(false), mMouseFlag(0), mKeys{} {}

RaceModeBase* StateDisqualified::GetMode() const { return RaceMenuMode(this); }

void StateDisqualified::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    if (RaceModeBase* mode = GetMode())
        mode->ReleaseHud();
    mKeysReleased = false;
    mMouseFlag = 1;
    // The key states are kept by device code: the platform translates the
    // engine's keys, and a key it has no code for is never down.
    System* system = GetSystem();
    // Without a system the codes are -1, and AreControlKeysDown skips negative codes.
    for (int32_t i = 0; i < 5; ++i)
        mKeys[i] = system != nullptr ? system->KeyToDeviceKey(0, kDisqualifiedControlKeys[i]) : -1;
    mTimer = 0.0;
    if (OpenMainDialog("race_disqualified", -1, -1, true) == nullptr)
        LogInfo("Ro3StateDisqualified: dialog 'race_disqualified' missing");
}

void StateDisqualified::OnDeactivation(StateMachineState* next)
{
    RaceModeBase* mode = GetMode();
    if (mode != nullptr && !mode->IsPaused())
        mode->Pause();
    ModeStateBase::OnDeactivation(next);
}

// The release is a latch: one poll that finds no key down sets it, and pressing a key later does
// not clear it. OnActivation arms it again.
bool StateDisqualified::AreControlKeysDown()
{
    System* system = GetSystem();
    for (int32_t key : mKeys) {
        if (system != nullptr && key >= 0 && system->IsKeyDown(key))
            return true;
    }
    mKeysReleased = true;
    return false;
}

void StateDisqualified::Update(double frameTime)
{
    ModeStateBase::Update(frameTime);
    RaceModeBase* mode = GetMode();
    // Time counts only while the race runs, so the block goes idle once the mode is paused. A
    // timer at 2.99 s with a frame of 0.02 s reaches 3.01 and pauses; exactly 3.0 does not.
    if (mode != nullptr && !mode->IsPaused()) {
        mTimer += frameTime;
        if (mTimer > kDisqualifiedFreezeSeconds)
            mode->Pause();
    }
    if (!mKeysReleased)
        AreControlKeysDown();
}

bool StateDisqualified::HandleEvent(Event* event)
{
    KeyEventFields key;
    if (RaceMenuReadKey(event, key) && key.device == 0 && !mKeysReleased)
        return true;
    const Rtti* mouseType = Rtti::Find("Ro3.MouseEvent");
    // The flag falls with the first mouse event of whatever kind, so one is swallowed per
    // activation.
    if (event != nullptr && mouseType != nullptr && event->IsDerived(*mouseType) && mMouseFlag != 0) {
        mMouseFlag = 0;
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

void StateDisqualified::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    if (element == nullptr || mode == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    if (id == "replay") {
        mode->ChangeToReplay(0);
    } else if (id == "restart") {
        Application* application = GetSystemApplication();
        const bool broadcastClient = application != nullptr && application->IsBroadcastClient();
        // A missing application counts as no broadcast client, so server game time alone then
        // leads to ChangeToStarting.
        if (mode->IsTrainingRace() || (mode->HasServerGameTime() && !broadcastClient))
            mode->ChangeToStarting();
        else
            mode->ChangeToNewGame();
    } else if (id == "startmenu" || id == "game") {
        mode->ChangeToStartMenu();
    } else {
        ModeStateBase::OnGuiEvent(element);
    }
}

} // namespace Ro3
