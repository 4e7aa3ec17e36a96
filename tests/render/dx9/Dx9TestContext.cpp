#include "render/dx9/Dx9TestContext.h"

#include "render/opengl/WinOpenGLRenderer.h"
#include "render/shaders/ShaderManager.h"

#include <cstdlib>

using namespace Ro3;

namespace Ro3Test {

Dx9TestContext::Dx9TestContext(int32_t width_, int32_t height_, const Renderer::FrameBufferDescription& description,
                               const D3d9CapsSource* capsSource, bool searchPerfHud, ShaderManager* shaders)
    : width(width_)
    , height(height_)
{
    const char* driver = std::getenv("RO3_TEST_VIDEO_DRIVER");
    setenv("SDL_VIDEODRIVER", driver != nullptr && driver[0] != '\0' ? driver : "offscreen", 1);
    if (!SdlWindow::StartVideo()) {
        delete shaders;
        return;
    }
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
    if (!window.Create("direct3d test", width, height, false, &attributes) || !window.MakeCurrent()) {
        delete shaders;
        return;
    }
    textures = new CountingTextureManager();
    renderer = new Dx9Renderer(&window, description, width, height, textures, shaders, searchPerfHud, capsSource);
    camera = new ParallelCamera();
    camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10.0f);
    camera->SetFrame(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                     Vector3f(0.0f, 0.0f, -1.0f));
    camera->UpdateGS(0.0);
}

Dx9TestContext::~Dx9TestContext()
{
    camera = nullptr;
    delete renderer;
}

void Dx9TestContext::DrawFrame(Node* root, const ColorRGB& background)
{
    if (renderer == nullptr)
        return;
    if (root != nullptr) {
        root->UpdateGS(0.0);
        root->UpdateRS();
    }
    renderer->SetBackgroundColor(background);
    renderer->ClearBuffers();
    if (renderer->BeginScene(camera.Get())) {
        renderer->DrawScene(root);
        renderer->EndScene();
    }
    Read();
}

std::vector<uint8_t> Dx9TestContext::Read()
{
    frame.assign(static_cast<size_t>(width) * height * 3, 0);
    if (renderer != nullptr)
        renderer->GetFrameBuffer(frame.data(), 0, 0, width, height);
    return frame;
}

Rgb Dx9TestContext::Pixel(int32_t x, int32_t y) const
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    if (at + 2 >= frame.size())
        return {-1, -1, -1};
    return {frame[at], frame[at + 1], frame[at + 2]};
}

} // namespace Ro3Test
