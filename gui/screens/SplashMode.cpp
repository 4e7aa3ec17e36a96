/*
 * Shows numbered splash pictures one at a time, each looked up as an ad of the GUI's ad provider.
 * Three registered states run the mode, starting with StateSplashModeInit; LoadNextSplash swaps in
 * the next picture, fully transparent, and SetAlpha changes its opacity. mShownCount selects the
 * picture, and mAdId remembers which statistics slot is running so that it can be stopped by the
 * next load or by deactivation. A key event closes the whole splash when skipping is allowed.
 */
#include "gui/screens/SplashMode.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/AdStatsGuiAccess.h"
#include "app/application/Application.h"
#include "app/application/ServiceFactories.h"
#include "app/config/AppConfig.h"
#include "app/images/SlicedFileImageDefinition.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/tasks/TaskManager.h"
#include "gui/elements/GuiAdAccess.h"
#include "gui/screens/ScreenImage.h"
#include "gui/screens/SplashModeStates.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "media/input/KeyEvent.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"

#include <cstdio>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SplashMode, "Ro3.SplashMode", Mode);

SplashMode::SplashMode() : mShownCount(0), mAdId(-1), mAllowSkip(true) {}

SplashMode::~SplashMode() = default;

void SplashMode::Initialize()
{
    Mode::Initialize();
    RegisterState(new StateSplashModeInit());
    RegisterState(new StateSplashModeLoading());
    RegisterState(new StateSplashModeFading());
}

void SplashMode::OnActivation(StateMachineState* initialState)
{
    Mode::OnActivation(initialState);
    // Needs the states registered in Initialize, and follows the base call so that the mode begins
    // in this state whatever initial state was passed.
    ChangeStateByType(StateSplashModeInit::TYPE);
    mShownCount = 0;
    mAdId = -1;
    mAllowSkip = true;
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    // Skipping stays allowed when there is no configuration or it has no such setting.
    bool allowSkip = true;
    if (config != nullptr && config->GetSplashAllowSkip(allowSkip))
        mAllowSkip = allowSkip;
}

void SplashMode::OnDeactivation()
{
    // A picture closed by a key is still being counted: its statistics stop
    // with the mode, or they would run on for a picture nobody sees.
    if (mAdId >= 0) {
        if (AdStatsGuiAccess* stats = GetAdStats())
            stats->AdStop(mAdId);
        mAdId = -1;
    }
    mScreenImage.reset();
    Mode::OnDeactivation();
}

bool SplashMode::HandleEvent(Event* event)
{
    // The kind of key event is not examined, so any of them closes the splash, not just the
    // current picture. Other events return false as unhandled.
    if (mAllowSkip && event != nullptr && event->IsDerived(KeyEvent::TYPE)) {
        Close();
        return true;
    }
    return false;
}

void SplashMode::Draw()
{
    if (mScreenImage)
        mScreenImage->Draw();
}

void SplashMode::SetAlpha(float alpha)
{
    if (mScreenImage)
        mScreenImage->SetAlpha(alpha);
}

void SplashMode::Close()
{
    // Only asks the application to close; the picture and its statistics are dealt with in
    // OnDeactivation.
    if (Application* application = GetSystemApplication())
        application->CloseSplash();
}

AdStatsGuiAccess* SplashMode::GetAdStats() const
{
    Application* application = GetSystemApplication();
    AdManagerAccess* ads = application != nullptr ? application->GetAdManager() : nullptr;
    return ads != nullptr ? ads->GetGuiAdStats() : nullptr;
}

bool SplashMode::LoadNextSplash()
{
    // The old picture goes first, so after a false return Draw has nothing to show.
    mScreenImage.reset();
    char id[32];
    // Ids count from 1 while mShownCount starts at 0, so the first picture is "splash1".
    std::snprintf(id, sizeof(id), "splash%d", mShownCount + 1);

    GuiSystem* gui = GetGuiSystem();
    GuiAdProvider* provider = gui != nullptr ? gui->GetGuiAdProvider() : nullptr;
    GuiAdAccess* ad = provider != nullptr ? provider->FindGuiAd(id) : nullptr;
    // The previous picture's statistics stop even when no further picture follows. Resetting the
    // id keeps OnDeactivation from stopping the same slot twice.
    if (mAdId >= 0) {
        if (AdStatsGuiAccess* stats = GetAdStats())
            stats->AdStop(mAdId);
        mAdId = -1;
    }
    // False means there is no picture to show. The counter has not moved, so another call would
    // look for the same id.
    if (ad == nullptr)
        return false;
    const String imageFile = ad->GetImageFile();
    if (imageFile.GetLength() == 0)
        return false;
    // The provider cannot be null here, as the ad came from it.
    const String path = provider->GetAdSystemPath() + imageFile;
    Ptr<SlicedFileImageDefinition> picture(new SlicedFileImageDefinition(path.GetText(), ""));
    picture->SetName(id);

    // A picture of no statistics slot (the content's own splash, slot -1)
    // is shown without being counted.
    mAdId = ad->GetSlotId();
    if (AdStatsGuiAccess* stats = mAdId >= 0 ? GetAdStats() : nullptr)
        stats->GuiAdBegin(mAdId, 1.0f, 1.0f);

    System* system = GetSystem();
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    float aspect = 0.0f;
    // An aspect of 0 makes ScreenImage stretch the picture to the window; it is set again here in
    // case a failed lookup changed it.
    if (config == nullptr || !config->GetScreenImageAspect(id, aspect))
        aspect = 0.0f;
    const int32_t width = system != nullptr ? system->GetWidth() : 0;
    const int32_t height = system != nullptr ? system->GetHeight() : 0;
    mScreenImage = std::make_unique<ScreenImage>(picture.Get(), width, height, GetPixelAspect(), aspect,
                                                 ScreenImage::kTileSize);
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    mScreenImage->Bind(renderer);
    // Invisible from its first Draw until the opacity is raised through SetAlpha.
    mScreenImage->SetAlpha(0.0f);

    // The picture is loaded before it fades in, not tile by tile while it shows.
    if (renderer != nullptr && renderer->GetTextureManager() != nullptr)
        renderer->GetTextureManager()->PrepareTextures();
    if (system != nullptr && system->GetTaskManager() != nullptr)
        system->GetTaskManager()->WaitUntilIdle();

    // Counted only once the picture is ready, which makes the next call ask for the following
    // number.
    mShownCount += 1;
    return true;
}

void InstallSplashModeFactory()
{
    GetServiceFactories().splashMode = [] { return static_cast<Mode*>(new SplashMode()); };
}

namespace {

// The comma expression runs the installation while static objects are initialized and yields true
// for the constant, so no explicit call is needed.
const bool gSplashModeFactoryInstalled = (InstallSplashModeFactory(), true);

} // namespace

} // namespace Ro3
