/*
 * Steps the splash through its states, one decision per Update. The states hold no picture and
 * keep no pointer to their mode: each asks the state manager for its owner in every update and
 * does nothing in a frame without one. Loading and fading alternate, and fading starts its clock
 * again at each activation.
 */
#include "gui/screens/SplashModeStates.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "gui/screens/SplashMode.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateSplashMode, "Ro3.StateSplashMode", ModeState);
RO3_IMPLEMENT_RTTI(StateSplashModeInit, "Ro3.StateSplashModeInit", StateSplashMode);
RO3_IMPLEMENT_RTTI(StateSplashModeLoading, "Ro3.StateSplashModeLoading", StateSplashMode);
RO3_IMPLEMENT_RTTI(StateSplashModeFading, "Ro3.StateSplashModeFading", StateSplashMode);

StateSplashMode::StateSplashMode() = default;

StateSplashMode::~StateSplashMode() = default;

SplashMode* StateSplashMode::GetSplashMode() const
{
    StateManager* manager = GetStateManager();
    StateMachine* owner = manager != nullptr ? manager->GetOwner() : nullptr;
    // The manager's owner can be any state machine, so the type is checked before the cast;
    // another kind of mode gives null.
    return owner != nullptr && owner->IsDerived(SplashMode::TYPE) ? static_cast<SplashMode*>(owner) : nullptr;
}

StateSplashModeInit::StateSplashModeInit() = default;

void StateSplashModeInit::Update(double)
{
    if (SplashMode* mode = GetSplashMode())
        mode->ChangeStateByType(StateSplashModeLoading::TYPE);
}

StateSplashModeLoading::StateSplashModeLoading() = default;

void StateSplashModeLoading::Update(double)
{
    SplashMode* mode = GetSplashMode();
    if (mode == nullptr)
        return;
    if (mode->LoadNextSplash())
        mode->ChangeStateByType(StateSplashModeFading::TYPE);
    else
        mode->Close();
}

StateSplashModeFading::StateSplashModeFading()
    : mElapsed(0.0f), mFirstFrame(true), mFadeTime(kFadeTime), mStayTime(kStayTime)
{
}

void StateSplashModeFading::OnActivation(StateMachineState* previous)
{
    StateSplashMode::OnActivation(previous);
    mElapsed = 0.0f;
    mFirstFrame = true;
    mFadeTime = kFadeTime;
    mStayTime = kStayTime;
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    float fade = 0.0f;
    float stay = 0.0f;
    if (config != nullptr && config->GetSplashTimes(fade, stay)) {
        mFadeTime = fade;
        mStayTime = stay;
    }
}

void StateSplashModeFading::Update(double frameTime)
{
    SplashMode* mode = GetSplashMode();
    if (mode == nullptr)
        return;
    if (mFirstFrame)
        mFirstFrame = false;
    else
        mElapsed += static_cast<float>(frameTime);
    const float f = mFadeTime;
    const float s = mStayTime;
    float alpha;
    // With fade 0.7 and stay 1.6, 0.35 seconds give alpha 0.5, 0.7 to 2.3 give 1, 2.65 gives 0.5
    // again and 3.0 ends the picture. A fade time of 0 divides nothing: both fading ranges are
    // then empty.
    if (mElapsed < f) {
        alpha = 1.0f - (f - mElapsed) / f;
    } else if (mElapsed < f + s) {
        alpha = 1.0f;
    } else if (mElapsed < 2.0f * f + s) {
        alpha = (2.0f * f + s - mElapsed) / f;
    } else {
        // Returns without a last SetAlpha, so the mode keeps the alpha of the frame before.
        mode->ChangeStateByType(StateSplashModeLoading::TYPE);
        return;
    }
    mode->SetAlpha(alpha);
}

} // namespace Ro3
