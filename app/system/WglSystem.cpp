#include "app/system/WglSystem.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/launcher/TobFullscreen.h"
#include "app/system/PlatformFactories.h"
#include "core/system/Log.h"
#include "platform/GlInfo.h"
#include "platform/SdlWindow.h"
#include "render/NullRenderer.h"
#include "render/textures/TextureManager.h"

#include <string>

namespace Ro3 {

namespace {
constexpr uint32_t kGlExtensions = 0x1F03;
constexpr uint32_t kGlMaxTextureSize = 0x0D33;
constexpr uint32_t kGlMaxTextureUnits = 0x84E2;
constexpr uint32_t kGlRgba = 0x1908;
constexpr uint32_t kGlLuminance = 0x1909;
constexpr uint32_t kGlAlpha = 0x1906;

std::string Number(int64_t value)
{
    return std::to_string(value);
}
} // namespace

WglSystem::WglSystem()
    : mRenderer(nullptr)
    , mDeviceUsable(false)
{
}

WglSystem::~WglSystem()
{
    delete mRenderer;
    mRenderer = nullptr;
    if (mWindow != nullptr)
        mWindow->Minimize();
}

void WglSystem::SwitchToFullscreen()
{
    LogDebug("switching to fullscreen mode");
    DisplaySettings settings;
    FrameBufferDescription description;
    GetDisplayMode(settings, description);
    TobFullscreen modes;
    const DisplayMode mode = modes.FindMode(settings.width, settings.height, settings.bitsPerPixel,
                                            settings.refreshRate);
    if (!modes.SetMode(mode)) {
        LogError("switching to fullscreen mode failed");
        settings.fullScreen = false;
        System::SetDisplayMode(settings, description);
    }
    LogDebug("switching to fullscreen mode finished");
}

void WglSystem::CreateRenderer()
{
    LogDebug("creating gl renderer");
    delete mRenderer;
    mRenderer = nullptr;
    Application* application = GetApplication();
    SystemConfig* systemConfig = application != nullptr ? application->GetSystemConfig() : nullptr;
    PlatformFactories& factories = GetPlatformFactories();
    if (factories.openGlRenderer && mWindow != nullptr && mWindow->HasGlContext())
        mRenderer = factories.openGlRenderer(mWindow, GetWidth(), GetHeight(), systemConfig);
    if (mRenderer == nullptr && mWindow != nullptr && mWindow->HasGlContext()) {
        // Until the OpenGL renderer plugs in, the game runs on the window's
        // context with a renderer that draws nothing.
        mRenderer = new NullRenderer(nullptr, nullptr);
    }
    mDeviceUsable = mRenderer != nullptr;
    if (!GlInfo::HasEntryPoint("glCompressedTexImage2D")) {
        LogWarning("texture compression not supported by hardware");
        if (mRenderer != nullptr && mRenderer->GetTextureManager() != nullptr)
            mRenderer->GetTextureManager()->SetCompression(false);
    }
    if (mDeviceUsable) {
        if (mRenderer->GetTextureManager() != nullptr)
            mRenderer->GetTextureManager()->SetMaxTextureSize(GlInfo::GetInteger(kGlMaxTextureSize));
        if (systemConfig != nullptr) {
            mRenderer->SetShadersEnabled(systemConfig->GetSelectedOptionInt("shaders") != 0);
            const int32_t effects = systemConfig->GetSelectedOptionIntOrNone("effects");
            if (effects == 0 || effects == 1)
                mRenderer->SetTextureUnitBudget(0.0f);
        }
    }
}

int32_t WglSystem::Run(CommandLineOptions* options)
{
    if (GetDisplaySettings().fullScreen)
        SwitchToFullscreen();
    LogDebug("creating window");
    if (!CreateWindow()) {
        LogDebug("creating window failed");
        return -1;
    }
    LogDebug("creating window finished");
    CreateRenderer();

    String report;
    if (CheckConfiguration(report)) {
        LogInfo("CheckConfiguration successfully, %s", report.GetText());
        LogDebug("displaying window");
        mWindow->Show();
        Application* application = GetApplication();
        if (application != nullptr && application->GetAdManager() != nullptr)
            application->GetAdManager()->SetRenderer(mRenderer);
        if (application != nullptr && application->PostStartup(options)) {
            RunLoop();
            LogDebug("cleaning wglsystem");
        }
        DeleteInputManager();
        return 0;
    }
    ReportInsufficientConfiguration(report);
    ForgetWindow();
    delete mRenderer;
    mRenderer = nullptr;
    DeleteInputManager();
    return 0;
}

bool WglSystem::CheckConfiguration(String& report)
{
    std::string problems;
    std::string information;
    if (!mDeviceUsable || mWindow == nullptr || !mWindow->HasGlContext()) {
        problems += "OpenGL Device could not be created \n";
    } else {
        const GlBufferBits bits = mWindow->GetGlBufferBits();
        if (bits.stencil > 0)
            information += "stencil buffer bits: " + Number(bits.stencil) + "\n";
        else
            problems += "no stencil buffer available\n";
        if (bits.depth > 0)
            information += "depth buffer bits: " + Number(bits.depth) + "\n";
        else
            problems += "no depth buffer available\n";
        const int32_t colors[3] = {bits.red, bits.green, bits.blue};
        for (int32_t i = 0; i < 3; ++i) {
            if (colors[i] > 0)
                information += "color channel[" + Number(i) + "] bits: " + Number(colors[i]) + "\n";
            else
                problems += "no color buffer available\n";
        }
        information += "alpha channel bits: " + Number(bits.alpha) + "\n";
        const int32_t accum[3] = {bits.accumRed, bits.accumGreen, bits.accumBlue};
        for (int32_t i = 0; i < 3; ++i) {
            if (accum[i] > 0)
                information += "accum channel[" + Number(i) + "] bits: " + Number(accum[i]) + "\n";
            else
                information += "no accumulation buffer available\n";
        }
        if (GlInfo::HasEntryPoint("glActiveTexture") || GlInfo::HasEntryPoint("glActiveTextureARB")) {
            const int32_t units = GlInfo::GetInteger(kGlMaxTextureUnits);
            if (units > 1)
                information += "texture units: " + Number(units) + "\n";
            else
                problems += "not enough texture units: " + Number(units) + "\n";
        } else {
            problems += "multitexturing not supported\n";
        }
        const int32_t maxSize = GlInfo::GetInteger(kGlMaxTextureSize);
        if (maxSize > 255)
            information += "max texture size: " + Number(maxSize) + "\n";
        else
            problems += "max texture size too small: " + Number(maxSize) + "\n";
        bool passed = true;
        const uint32_t formats[3] = {kGlRgba, kGlLuminance, kGlAlpha};
        for (uint32_t format : formats) {
            for (int32_t width = 32; width <= 256 && passed; width *= 2) {
                for (int32_t height = 32; height <= 256 && passed; height *= 2) {
                    bool accepted = false;
                    const uint32_t error = GlInfo::TryProxyTexture(static_cast<int32_t>(format), width, height,
                                                                   accepted);
                    if (!accepted) {
                        problems += "texture size " + Number(width) + "x" + Number(height) +
                                    ", format=" + Number(format) + " not allowed, glerror=" + Number(error) + "\n";
                        passed = false;
                    }
                }
            }
            if (!passed)
                break;
        }
        if (passed)
            information += "passed texture format test\n";
        switch (mRenderer != nullptr ? mRenderer->GetDriverLevel() : 0) {
        case 0:
            problems += "Driver too old, rendering not supported \n";
            break;
        case 1:
            information += "Problematic driver, Rendering will most likely not be pretty, using fallbacks \n";
            break;
        case 2:
            information += "Basic rendering features supported by driver, using some fallbacks \n";
            break;
        default:
            information += "Advanced rendering features supported by driver \n";
            break;
        }
        int32_t major = 0;
        int32_t minor = 0;
        GlInfo::GetVersion(major, minor);
        information += "OpenGL Version found: " + Number(major) + "." + Number(minor) + "\n";
        if (major < 1 || (major == 1 && minor == 0))
            problems += "OpenGL Version : " + Number(major) + "." + Number(minor) + "\n";
        information += GlInfo::GetString(kGlExtensions) + "\n";
        // A software rasteriser runs the game, only slowly: a warning, not a refusal.
        if (GlInfo::IsSoftware())
            LogWarning("WglSystem::CheckConfiguration: software OpenGL (%s), rendering will be slow",
                       GlInfo::GetString(0x1F01).c_str());
    }
    if (!problems.empty()) {
        report = ("System configuration insufficient!\n" + problems + "\n" + information).c_str();
        return false;
    }
    report = ("System configuration ok\n" + information).c_str();
    return true;
}

} // namespace Ro3
