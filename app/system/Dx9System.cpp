/*
 * Runs the platform system with a renderer obtained from the dx9Renderer hook. Run creates the
 * window, then the renderer that draws into it, and lets CheckConfiguration decide between showing
 * the window and entering the loop or reporting the problem. CreateRenderer can leave no renderer,
 * or one whose device was not created, and the check catches both. This object owns the renderer,
 * while others such as the ad manager just receive the pointer.
 */
#include "app/system/Dx9System.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/PlatformFactories.h"
#include "app/system/SystemShaderManagerHost.h"
#include "app/system/SystemTextureManagerHost.h"
#include "core/system/Log.h"
#include "platform/window/SdlWindow.h"
#include "render/Renderer.h"
#include "render/shaders/ShaderManagerImpl.h"
#include "render/textures/TextureManagerImpl.h"

namespace Ro3 {

Dx9System::Dx9System()
    : mRenderer(nullptr)
{
}

Dx9System::~Dx9System()
{
    delete mRenderer;
    mRenderer = nullptr;
}

String Dx9System::GetDirectXVersion()
{
    return "";
}

void Dx9System::CreateRenderer(CommandLineOptions* options)
{
    // A repeated call replaces the renderer, and the null set next makes the early return below
    // leave a clean "no renderer" state.
    delete mRenderer;
    mRenderer = nullptr;
    PlatformFactories& factories = GetPlatformFactories();
    // The hook must be installed and the window must already have its OpenGL context, so
    // CreateWindow has to come first.
    if (!factories.dx9Renderer || mWindow == nullptr || !mWindow->HasGlContext())
        return;
    Application* application = GetApplication();
    SystemConfig* systemConfig = application != nullptr ? application->GetSystemConfig() : nullptr;
    const int32_t quality = systemConfig != nullptr ? systemConfig->GetTextureQuality() : 0;
    TextureManagerImpl* textures = new TextureManagerImpl(&SystemTextureManagerHost::Get(), quality, true, false);
    DisplaySettings settings;
    FrameBufferDescription description;
    GetDisplayMode(settings, description);
    ShaderManagerImpl* shaders = CreateSystemShaderManager();
    const bool developer = options != nullptr && options->IsSet("developer");
    // A back buffer needs a size: without display settings it is the
    // window's own.
    int32_t width = GetWidth();
    int32_t height = GetHeight();
    if (width <= 0 || height <= 0)
        mWindow->GetClientSize(width, height);
    mRenderer = factories.dx9Renderer(mWindow, description, width, height, textures, shaders, developer);
    if (mRenderer == nullptr) {
        // No renderer took the two managers over, so they are released here; after a successful
        // creation this method no longer deletes them.
        delete shaders;
        delete textures;
        return;
    }
    // The renderer without a device is kept for CheckConfiguration to find; the settings below are
    // skipped, as they belong to a working device.
    if (!mRenderer->IsDeviceCreated())
        return;
    if (mRenderer->GetTextureManager() != nullptr) {
        // The layer holds no block-compressed formats yet.
        mRenderer->GetTextureManager()->SetCompression(false);
        mRenderer->GetTextureManager()->SetMaxTextureSize(mRenderer->GetCapabilities().maxTextureSize);
    }
    if (systemConfig != nullptr) {
        mRenderer->SetShadersEnabled(systemConfig->GetSelectedOptionInt("shaders") != 0);
        const int32_t effects = systemConfig->GetSelectedOptionIntOrNone("effects");
        // Effect levels 0 and 1 set the budget to 0; other values leave the renderer's own budget
        // in place.
        if (effects == 0 || effects == 1)
            mRenderer->SetTextureUnitBudget(0.0f);
    }
}

int32_t Dx9System::Run(CommandLineOptions* options)
{
    LogDebug("creating window");
    if (!CreateWindow()) {
        LogDebug("creating window failed");
        // A missing window is the one case that returns -1. The other paths return 0, for which
        // AppSystem::Run then takes the shutdown code.
        return -1;
    }
    LogDebug("creating window finished");
    LogInfo("found directx version: '%s'", GetDirectXVersion().GetText());
    CreateRenderer(options);
    String report;
    if (CheckConfiguration(report)) {
        LogInfo("CheckConfiguration successfully, %s", report.GetText());
        // The window is shown after the check has passed, so a failed configuration brings up the
        // report without it.
        mWindow->Show();
        Application* application = GetApplication();
        // The ad manager gets the renderer before PostStartup, so it is in place for the
        // application's later start-up steps.
        if (application != nullptr && application->GetAdManager() != nullptr)
            application->GetAdManager()->SetRenderer(mRenderer);
        // When PostStartup fails the loop is skipped, but the input manager is still deleted
        // below; the renderer stays until the destructor.
        if (application != nullptr && application->PostStartup(options))
            RunLoop();
        DeleteInputManager();
        return 0;
    }
    ReportInsufficientConfiguration(report);
    // The failed renderer is dropped at once, and the null keeps the destructor from deleting it
    // again.
    delete mRenderer;
    mRenderer = nullptr;
    DeleteInputManager();
    return 0;
}

bool Dx9System::CheckConfiguration(String& report)
{
    if (mRenderer == nullptr || !mRenderer->IsDeviceCreated()) {
        report = "System configuration insufficient!\nDirect3D9 Device could not be created \n\n";
        return false;
    }
    report = "System configuration ok\n";
    return true;
}

} // namespace Ro3
