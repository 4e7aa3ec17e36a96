#pragma once
// The platform system that draws with OpenGL: an SDL2 window with an OpenGL
// context (GLX under X, or SDL's offscreen driver without a display), the
// renderer made on it, the configuration check with its report, and the
// shared run loop.
#include "app/system/WinSystem.h"

namespace Ro3 {

class WglSystem : public WinSystem {
public:
    WglSystem();
    // Deletes the renderer and minimises the window when it still exists.
    ~WglSystem() override;

    // -1 when the window could not be created; 0 otherwise, also after a
    // failed configuration check.
    int32_t Run(CommandLineOptions* options) override;
    Renderer* GetRenderer() override { return mRenderer; }
    bool CheckConfiguration(String& report) override;

protected:
    bool WantsOpenGl() const override { return true; }

private:
    void SwitchToFullscreen();
    void CreateRenderer();

    Renderer* mRenderer;
    // True while the renderer draws on the context (null renderer stand-in included).
    bool mDeviceUsable;
};

} // namespace Ro3
