#include "app/system/Dx9System.h"

#include "core/system/Log.h"
#include "render/Renderer.h"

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

int32_t Dx9System::Run(CommandLineOptions* /*options*/)
{
    LogDebug("creating window");
    if (!CreateWindow()) {
        LogDebug("creating window failed");
        return -1;
    }
    LogDebug("creating window finished");
    LogInfo("found directx version: '%s'", GetDirectXVersion().GetText());
    // The library cannot be loaded: no managers and no renderer, and the
    // check below fails.
    String report;
    if (CheckConfiguration(report))
        return 0;
    ReportInsufficientConfiguration(report);
    delete mRenderer;
    mRenderer = nullptr;
    DeleteInputManager();
    return 0;
}

bool Dx9System::CheckConfiguration(String& report)
{
    if (mRenderer == nullptr) {
        report = "System configuration insufficient!\nDirect3D9 Device could not be created \n\n";
        return false;
    }
    report = "System configuration ok\n";
    return true;
}

} // namespace Ro3
