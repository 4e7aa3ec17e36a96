/*
 * Creates the HUD mode on first use and opens or closes it in the application.
 */
#include "race/base/RaceModeBase.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"

namespace Ro3 {

Mode* RaceModeBase::CreateHudMode() { return nullptr; }

void RaceModeBase::ShowHud()
{
    // The mode is created and initialized once, then reused. If CreateHudMode() gives null, the
    // next call tries again.
    if (mHudMode == nullptr) {
        mHudMode = CreateHudMode();
        if (mHudMode == nullptr)
            return;
        mHudMode->Initialize();
    }
    OpenHudMode();
}

void RaceModeBase::ReleaseHud()
{
    // Returns the mode to its bottom state; the object is kept.
    if (mHudMode != nullptr && mHudMode->GetBottomState() != nullptr)
        mHudMode->ChangeState(mHudMode->GetBottomState());
}

Mode* RaceModeBase::GetHudMode() const { return mHudMode; }

void RaceModeBase::OpenHudMode()
{
    Application* application = GetSystemApplication();
    // The check keeps an open mode from being opened twice.
    if (mHudMode != nullptr && application != nullptr && !application->IsModeOpen(mHudMode))
        application->OpenMode(mHudMode, nullptr);
}

void RaceModeBase::CloseHudMode()
{
    Application* application = GetSystemApplication();
    if (mHudMode != nullptr && application != nullptr && application->IsModeOpen(mHudMode))
        application->CloseMode(mHudMode);
}

} // namespace Ro3
