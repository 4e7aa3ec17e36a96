/*
 * Carries an OpenGL run from the optional fullscreen switch through window, renderer and
 * configuration check to the application's loop. The order matters: the renderer is made on the
 * window's context, and the check weighs facts read from both. Those facts are gathered in one
 * place and used twice, first to tune the new renderer and then to build the report that lets the
 * run go on or ends it. The renderer pointer and the usable flag carry the outcome of creation to
 * the later steps.
 */
#include "app/system/WglSystem.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/launcher/TobFullscreen.h"
#include "app/system/PlatformFactories.h"
#include "app/system/SystemShaderManagerHost.h"
#include "app/system/SystemTextureManagerHost.h"
#include "core/system/Log.h"
#include "platform/gl/GlInfo.h"
#include "platform/window/SdlWindow.h"
#include "render/NullRenderer.h"
#include "render/shaders/ShaderManagerImpl.h"
#include "render/textures/TextureManagerImpl.h"

#include <string>

namespace Ro3 {

namespace {
constexpr uint32_t kGlRenderer = 0x1F01;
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
    // The renderer was made on the window's context, so it goes first, before the window is
    // touched.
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
    // A failed mode change does not end the run. The fullscreen flag is cleared and the settings
    // are stored again with the description they came with; the qualified call runs the base
    // class's version even if a derived class overrides it.
    if (!modes.SetMode(mode)) {
        LogError("switching to fullscreen mode failed");
        settings.fullScreen = false;
        System::SetDisplayMode(settings, description);
    }
    LogDebug("switching to fullscreen mode finished");
}

GlFacts WglSystem::ReadGlFacts()
{
    GlFacts facts;
    // Without a context all facts keep their defaults, so deviceUsable is false and the
    // configuration check stops at its first test.
    if (mWindow == nullptr || !mWindow->HasGlContext())
        return facts;
    facts.deviceUsable = mDeviceUsable;
    const GlBufferBits bits = mWindow->GetGlBufferBits();
    facts.colorBits[0] = bits.red;
    facts.colorBits[1] = bits.green;
    facts.colorBits[2] = bits.blue;
    facts.alphaBits = bits.alpha;
    facts.depthBits = bits.depth;
    facts.stencilBits = bits.stencil;
    facts.accumBits[0] = bits.accumRed;
    facts.accumBits[1] = bits.accumGreen;
    facts.accumBits[2] = bits.accumBlue;
    GlInfo::GetVersion(facts.major, facts.minor);
    facts.extensions = GlInfo::GetExtensions();
    facts.multitexture = GlInfo::HasMultitexture(facts.major, facts.minor, facts.extensions);
    // The unit count is a valid query only where multitexturing exists, so it is skipped otherwise
    // and reads 0.
    facts.textureUnits = facts.multitexture ? GlInfo::GetInteger(kGlMaxTextureUnits) : 0;
    facts.textureCompression = GlInfo::HasTextureCompression(facts.major, facts.minor, facts.extensions);
    facts.maxTextureSize = GlInfo::GetInteger(kGlMaxTextureSize);
    facts.driverLevel = mRenderer != nullptr ? mRenderer->GetDriverLevel() : 0;
    if (GlInfo::IsSoftware())
        facts.softwareRenderer = GlInfo::GetString(kGlRenderer);
    return facts;
}

uint32_t WglSystem::TryProxyTexture(int32_t format, int32_t width, int32_t height, bool& accepted)
{
    return GlInfo::TryProxyTexture(format, width, height, accepted);
}

void WglSystem::CreateRenderer()
{
    LogDebug("creating gl renderer");
    // Deleting and clearing first means that a call which creates no renderer below leaves null
    // behind, not a pointer to the deleted one.
    delete mRenderer;
    mRenderer = nullptr;
    Application* application = GetApplication();
    SystemConfig* systemConfig = application != nullptr ? application->GetSystemConfig() : nullptr;
    PlatformFactories& factories = GetPlatformFactories();
    if (factories.openGlRenderer && mWindow != nullptr && mWindow->HasGlContext()) {
        const int32_t quality = systemConfig != nullptr ? systemConfig->GetTextureQuality() : 0;
        TextureManagerImpl* textures = new TextureManagerImpl(&SystemTextureManagerHost::Get(), quality, true, false);
        DisplaySettings settings;
        FrameBufferDescription description;
        GetDisplayMode(settings, description);
        ShaderManagerImpl* shaders = CreateSystemShaderManager();
        mRenderer = factories.openGlRenderer(mWindow, description, GetWidth(), GetHeight(), textures, shaders);
        // A factory that returns null has not taken the two managers over, so they are released
        // here. On success they are left to the renderer.
        if (mRenderer == nullptr) {
            delete shaders;
            delete textures;
        }
    }
    // Reached both when no factory is set and when the factory returned null. Without a context
    // the renderer stays null and the check later refuses the run.
    if (mRenderer == nullptr && mWindow != nullptr && mWindow->HasGlContext()) {
        // Without an OpenGL renderer the game runs on the window's context
        // with a renderer that draws nothing; its storage is never made, so
        // its manager loads nothing, as the null system's does.
        mRenderer = new NullRenderer(new TextureManagerImpl(&SystemTextureManagerHost::Get(), 0, false, true),
                                     CreateSystemShaderManager());
    }
    // A renderer whose device could not be made draws nothing: the
    // configuration check reports it.
    mDeviceUsable = mRenderer != nullptr && mRenderer->IsDeviceCreated();
    // Must follow the assignment above, because the facts copy mDeviceUsable and ask the new
    // renderer for its driver level.
    const GlFacts facts = ReadGlFacts();
    // The default facts of a window without a context also take this branch, which is why the
    // renderer is tested for null inside it.
    if (!facts.textureCompression) {
        LogWarning("texture compression not supported by hardware");
        if (mRenderer != nullptr && mRenderer->GetTextureManager() != nullptr)
            mRenderer->GetTextureManager()->SetCompression(false);
    }
    // A usable device implies a renderer, so the pointer needs no further test in this block.
    if (mDeviceUsable) {
        if (mRenderer->GetTextureManager() != nullptr)
            mRenderer->GetTextureManager()->SetMaxTextureSize(facts.maxTextureSize);
        if (systemConfig != nullptr) {
            mRenderer->SetShadersEnabled(systemConfig->GetSelectedOptionInt("shaders") != 0);
            // Only the values 0 and 1 set the budget to zero; any other result leaves the
            // renderer's own budget as it was.
            const int32_t effects = systemConfig->GetSelectedOptionIntOrNone("effects");
            if (effects == 0 || effects == 1)
                mRenderer->SetTextureUnitBudget(0.0f);
        }
    }
}

int32_t WglSystem::Run(CommandLineOptions* options)
{
    // Done before the window is created, so that after a failed switch the stored settings already
    // say windowed.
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
        // The ad manager gets the renderer before PostStartup runs, so it is already set during
        // the application's start-up.
        if (application != nullptr && application->GetAdManager() != nullptr)
            application->GetAdManager()->SetRenderer(mRenderer);
        // When PostStartup declines, the loop is skipped but the result is still 0. On this path
        // the renderer lives on until the destructor deletes it.
        if (application != nullptr && application->PostStartup(options)) {
            RunLoop();
            LogDebug("cleaning wglsystem");
        }
        DeleteInputManager();
        return 0;
    }
    // The window stays (minimised) until the system goes, as after a run.
    ReportInsufficientConfiguration(report);
    // Here the renderer goes at once instead of in the destructor. Clearing the pointer makes the
    // destructor's delete harmless and lets GetRenderer answer null from now on.
    delete mRenderer;
    mRenderer = nullptr;
    DeleteInputManager();
    return 0;
}

// Sorts its findings into problems, which refuse the run, and information, which only describes
// it. One problem is enough to fail, yet the later tests still run, so a refused system gets the
// full list, problems first, followed by what was found in order.
bool WglSystem::CheckConfiguration(String& report)
{
    std::string problems;
    std::string information;
    const GlFacts facts = ReadGlFacts();
    if (!facts.deviceUsable) {
        problems += "OpenGL Device could not be created \n";
    } else {
        if (facts.stencilBits > 0)
            information += "stencil buffer bits: " + Number(facts.stencilBits) + "\n";
        else
            problems += "no stencil buffer available\n";
        if (facts.depthBits > 0)
            information += "depth buffer bits: " + Number(facts.depthBits) + "\n";
        else
            problems += "no depth buffer available\n";
        // Each channel is judged alone, so a context without colour bits adds the same problem
        // line three times.
        for (int32_t i = 0; i < 3; ++i) {
            if (facts.colorBits[i] > 0)
                information += "color channel[" + Number(i) + "] bits: " + Number(facts.colorBits[i]) + "\n";
            else
                problems += "no color buffer available\n";
        }
        information += "alpha channel bits: " + Number(facts.alphaBits) + "\n";
        // Unlike colour, depth and stencil, missing accumulation bits are only noted, as are
        // missing alpha bits above; neither refuses the run.
        for (int32_t i = 0; i < 3; ++i) {
            if (facts.accumBits[i] > 0)
                information += "accum channel[" + Number(i) + "] bits: " + Number(facts.accumBits[i]) + "\n";
            else
                information += "no accumulation buffer available\n";
        }
        // Lack of multitexturing is reported by itself, since the unit count is then 0 anyway.
        // With it, one unit is a problem and two are enough.
        if (!facts.multitexture)
            problems += "multitexturing not supported\n";
        else if (facts.textureUnits > 1)
            information += "texture units: " + Number(facts.textureUnits) + "\n";
        else
            problems += "not enough texture units: " + Number(facts.textureUnits) + "\n";
        // The smallest limit that passes is 256, which is also the largest edge tried in the
        // format test below.
        if (facts.maxTextureSize > 255)
            information += "max texture size: " + Number(facts.maxTextureSize) + "\n";
        else
            problems += "max texture size too small: " + Number(facts.maxTextureSize) + "\n";
        // Tries widths and heights of 32, 64, 128 and 256 for three formats, at most 48 proxies.
        // The first refusal clears the flag, which ends both size loops through their conditions
        // and the format loop through the break, so one problem line at most is added. If the
        // first format fails at 64x128, the line names that size and format=6408, the decimal form
        // of 0x1908.
        bool passed = true;
        const uint32_t formats[3] = {kGlRgba, kGlLuminance, kGlAlpha};
        for (uint32_t format : formats) {
            for (int32_t width = 32; width <= 256 && passed; width *= 2) {
                for (int32_t height = 32; height <= 256 && passed; height *= 2) {
                    bool accepted = false;
                    const uint32_t error = TryProxyTexture(static_cast<int32_t>(format), width, height, accepted);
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
        // Level 0 alone refuses the run; 1 and 2 pass with a note about fallbacks, and any other
        // value counts as advanced.
        switch (facts.driverLevel) {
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
        information += "OpenGL Version found: " + Number(facts.major) + "." + Number(facts.minor) + "\n";
        // Version 1.1 is the lowest that passes: 1.0 is refused, and so is a major number of 0.
        // The version is already in the information, so a refusal shows it in both parts of the
        // report.
        if (facts.major < 1 || (facts.major == 1 && facts.minor == 0))
            problems += "OpenGL Version : " + Number(facts.major) + "." + Number(facts.minor) + "\n";
        information += facts.extensions + "\n";
        // A software rasteriser runs the game, only slowly: a warning, not a refusal.
        if (!facts.softwareRenderer.empty())
            LogWarning("WglSystem::CheckConfiguration: software OpenGL (%s), rendering will be slow",
                       facts.softwareRenderer.c_str());
    }
    if (!problems.empty()) {
        report = ("System configuration insufficient!\n" + problems + "\n" + information).c_str();
        return false;
    }
    report = ("System configuration ok\n" + information).c_str();
    return true;
}

} // namespace Ro3
