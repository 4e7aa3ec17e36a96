#include "app/system/OpenGLRendererHook.h"

#include "app/system/PlatformFactories.h"
#include "render/opengl/WinOpenGLRenderer.h"

namespace Ro3 {

namespace {

Renderer* CreateOpenGLRenderer(SdlWindow* window, const Renderer::FrameBufferDescription& frameBuffer, int32_t width,
                               int32_t height, TextureManager* textureManager, ShaderManager* shaderManager)
{
    return new WinOpenGLRenderer(window, frameBuffer, width, height, textureManager, shaderManager);
}

} // namespace

void InstallOpenGLRenderer()
{
    GetPlatformFactories().openGlRenderer = &CreateOpenGLRenderer;
}

namespace {

// The OpenGL system made on the window's context draws with OpenGL from the start.
const bool gOpenGLRendererInstalled = (InstallOpenGLRenderer(), true);

} // namespace

} // namespace Ro3
