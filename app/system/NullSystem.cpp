#include "app/system/NullSystem.h"

#include "app/application/Application.h"
#include "app/system/SystemShaderManagerHost.h"
#include "app/system/SystemTextureManagerHost.h"
#include "core/system/Log.h"
#include "render/NullRenderer.h"
#include "render/shaders/ShaderManagerImpl.h"
#include "render/textures/TextureManagerImpl.h"

namespace Ro3 {

NullSystem::NullSystem()
    : mRenderer(nullptr)
{
}

NullSystem::~NullSystem()
{
    delete mRenderer;
    mRenderer = nullptr;
}

int32_t NullSystem::Run(CommandLineOptions* options)
{
    CreateInputManager();
    LogDebug("creating null renderer");
    delete mRenderer;
    // Nothing is drawn, so nothing is loaded: the texture manager only keeps
    // the textures' records. The renderer owns both managers.
    mRenderer = new NullRenderer(new TextureManagerImpl(&SystemTextureManagerHost::Get(), 0, false, true),
                                 CreateSystemShaderManager());
    LogDebug("creating sound renderer");

    Application* application = GetApplication();
    if (application == nullptr || !application->PostStartup(options)) {
        Clean();
        // The game never ran: a failed start, not a normal end.
        return -1;
    }
    const int32_t slot = TakeTimerSlot();
    GetFrameTimer().GetElapsed(slot);
    SyncInputClock();
    LogDebug("starting runloop");
    // Without a window nothing else could end the run, so the loop ends with
    // the quit message that System::Quit and System::Shutdown post.
    for (;;) {
        // Other threads (the Java bridge) reach the game only inside the pause step.
        PauseStep();
        WindowMessage message;
        if (PeekMessage(message) && message.kind == WindowMessage::Quit)
            break;
        const double frameTime = GetFrameTimer().GetElapsed(slot);
        application->Update(frameTime);
    }
    Clean();
    return 0;
}

void NullSystem::Clean()
{
    LogDebug("cleaning system");
    delete mRenderer;
    mRenderer = nullptr;
    DeleteInputManager();
}

bool NullSystem::CheckConfiguration(String& report)
{
    report = "Everything ok";
    return true;
}

} // namespace Ro3
