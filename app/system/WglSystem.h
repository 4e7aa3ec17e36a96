#pragma once
// The platform system that draws with OpenGL: an SDL2 window with an OpenGL
// context (GLX under X, or SDL's offscreen driver without a display), the
// renderer made on it, the configuration check with its report, and the
// shared run loop.
#include "app/system/WinSystem.h"

#include <cstdint>
#include <string>

namespace Ro3 {

// What the configuration check and the renderer's set-up weigh about the
// window's OpenGL context and the renderer made on it.
struct GlFacts {
    // A renderer draws on a context; without one nothing else is examined.
    bool deviceUsable = false;
    int32_t colorBits[3] = {0, 0, 0};
    int32_t alphaBits = 0;
    int32_t depthBits = 0;
    int32_t stencilBits = 0;
    int32_t accumBits[3] = {0, 0, 0};
    int32_t major = 0;
    int32_t minor = 0;
    bool multitexture = false;
    int32_t textureUnits = 0;
    bool textureCompression = false;
    int32_t maxTextureSize = 0;
    // The renderer's capability level (0 to 3).
    int32_t driverLevel = 0;
    std::string extensions;
    // The context's renderer name when it is a software rasteriser, else empty.
    std::string softwareRenderer;
};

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
    // The facts of the window's current context.
    virtual GlFacts ReadGlFacts();
    // Tries a proxy texture of the format and size on the context; the GL
    // error it raised and whether it was accepted.
    virtual uint32_t TryProxyTexture(int32_t format, int32_t width, int32_t height, bool& accepted);

private:
    void SwitchToFullscreen();
    void CreateRenderer();

    Renderer* mRenderer;
    // True while the renderer draws on the context (null renderer stand-in included).
    bool mDeviceUsable;
};

} // namespace Ro3
