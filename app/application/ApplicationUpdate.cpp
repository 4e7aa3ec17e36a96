// The application's per-frame update: named, timed sections in a fixed order.
#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/application/GuiSystemAccess.h"
#include "app/application/LocalListenerAccess.h"
#include "app/application/ProtocolAccess.h"
#include "app/application/SoundRendererAccess.h"
#include "app/modes/Mode.h"
#include "core/profiling/SectionProfiler.h"
#include "app/system/System.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"

namespace Ro3 {

namespace {

// A validation race runs as fast as it can: every frame steps it two seconds.
constexpr double kValidationRaceFrameTime = 2.0;
// Slept once in each minimized frame, so the loop gives up the processor instead of spinning.
constexpr int32_t kMinimizedSleepMilliseconds = 10;

} // namespace

// Each call adds one more timer reading to the pending sum, so calling it changes state. Without a
// system or with a negative slot the sum stays as it is.
double Application::AccumulateRealTime()
{
    System* system = GetSystem();
    if (system != nullptr && mTimerSlot >= 0)
        mPendingRealTime += system->GetFrameTimer().GetElapsed(mTimerSlot);
    return mPendingRealTime;
}

// Settled time plus pending time: with 10 s settled, 0.25 s pending and a new reading of 0.25 s,
// it returns 10.5 and leaves 0.5 pending for Update to settle.
double Application::GetRealTime()
{
    return mRealTime + AccumulateRealTime();
}

void Application::Update(double frameTime)
{
    System* system = GetSystem();
    mAppTime += frameTime;
    mFrameTime = static_cast<float>(frameTime);
    // The pending sum is moved into the settled time and then zeroed; without the reset
    // GetRealTime would count it twice.
    mRealTime += AccumulateRealTime();
    mPendingRealTime = 0.0;
    if (ProfileEntry* total = mProfiler->GetTotalElapsed())
        total->Add(frameTime);

    if (mDeveloper && mLocalListener != nullptr)
        mLocalListener->Update();
    if (system != nullptr) {
        system->SyncInputClock();
        system->GetMouseMovement(mMouseMovement[0], mMouseMovement[1]);
        // Read once per frame, so the mode updates and the early return below agree. Without a
        // system the last value stays.
        mMinimized = system->IsMinimized();
    }

    // Sections follow one another by Begin alone; End is called just at the two exits, so a new
    // early return needs its own End.
    mProfiler->Begin("network");
    if (system != nullptr && system->GetProtocol() != nullptr)
        system->GetProtocol()->Update(mAppTime);

    Renderer* renderer = GetRenderer();
    if (renderer != nullptr && !renderer->ownClock)
        renderer->SetFrameTime(mAppTime, frameTime);

    GuiSystemAccess* guiSystem = system != nullptr ? system->GetGuiSystem() : nullptr;
    if (!mMinimized) {
        mProfiler->Begin("modeupdate");
        // The quantity is read again on each pass, so a mode appended during an update still gets
        // its update in this frame.
        for (int32_t i = 0; i < mOpenModes.GetQuantity(); ++i) {
            Mode* mode = mOpenModes[i];
            // Just this mode's step is stretched: in a 0.016 s frame it receives 2.0, while the
            // application time and the other modes advance by 0.016.
            const bool validationRace = mode == mValidationRaceMode && mValidationMode != nullptr;
            mode->Update(validationRace ? kValidationRaceFrameTime : frameTime);
        }
        Console();
        mProfiler->Begin("guiupdate");
        if (guiSystem != nullptr)
            guiSystem->Update();
        mProfiler->Begin("textureprepare");
        if (renderer != nullptr && renderer->GetTextureManager() != nullptr)
            renderer->GetTextureManager()->PrepareTextures();
    }

    mProfiler->Begin("soundupdate");
    // A minimized frame ends here, with clocks, input and network already served but no sound,
    // advertising or drawing work done.
    if (mMinimized) {
        if (system != nullptr)
            system->Sleep(kMinimizedSleepMilliseconds);
        mProfiler->End();
        return;
    }

    mProfiler->Begin("clearbuffers");
    if (renderer != nullptr)
        renderer->ClearBuffers();

    mProfiler->Begin("modedraw");
    for (int32_t i = 0; i < mOpenModes.GetQuantity(); ++i)
        mOpenModes[i]->Draw();

    mProfiler->Begin("guidraw");
    if (guiSystem != nullptr)
        guiSystem->Draw();
    // Both updates are timed under "guidraw", since the next section begins after them.
    if (SoundRendererAccess* soundRenderer = GetSoundRenderer())
        soundRenderer->Update(mAppTime);
    if (mAdManager != nullptr)
        mAdManager->Update(mAppTime);

    mProfiler->Begin("displaybackbuffer");
    if (renderer != nullptr)
        renderer->DisplayBackBuffer();
    mProfiler->End();
}

} // namespace Ro3
