#include "app/system/Dx9RendererHook.h"

#include "app/system/PlatformFactories.h"
#include "render/dx9/Dx9Renderer.h"

namespace Ro3 {

namespace {

Renderer* CreateDx9Renderer(SdlWindow* window, const Renderer::FrameBufferDescription& frameBuffer, int32_t width,
                            int32_t height, TextureManager* textureManager, ShaderManager* shaderManager,
                            bool developer)
{
    return new Dx9Renderer(window, frameBuffer, width, height, textureManager, shaderManager, developer);
}

} // namespace

void InstallDx9Renderer() { GetPlatformFactories().dx9Renderer = &CreateDx9Renderer; }

namespace {

// The Direct3D 9 system draws through the layer over OpenGL from the start.
const bool gDx9RendererInstalled = (InstallDx9Renderer(), true);

} // namespace

} // namespace Ro3
