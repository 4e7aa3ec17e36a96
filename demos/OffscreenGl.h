#pragma once
// An offscreen window (SDL's offscreen driver unless another is set) with the
// OpenGL renderer and a real texture manager on it, for the demos that draw
// GUI screens into a picture.
#include "platform/window/SdlWindow.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/textures/TextureManagerImpl.h"
#include "render/textures/TextureManagerTestSupport.h"

#include <cstdint>
#include <cstdlib>

namespace Ro3Demo {

class OffscreenGl {
public:
    OffscreenGl() = default;
    ~OffscreenGl() { delete renderer; }
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    // False when no window or no device could be made. Without a host of
    // their own, textures load through the test host, which loads no file.
    bool Start(const char* title, int32_t width, int32_t height, Ro3::TextureManagerHost* textureHost = nullptr)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!Ro3::SdlWindow::StartVideo())
            return false;
        const Ro3::Renderer::FrameBufferDescription description;
        const Ro3::GlAttributes attributes = Ro3::WinOpenGLRenderer::SelectPixelFormat(description);
        if (!window.Create(title, width, height, false, &attributes))
            return false;
        textures = new Ro3::TextureManagerImpl(textureHost != nullptr ? textureHost : &host, 0, false, false);
        renderer = new Ro3::WinOpenGLRenderer(&window, description, width, height, textures, nullptr);
        return renderer->IsDeviceCreated();
    }

    Ro3Test::TestTextureHost host;
    Ro3::SdlWindow window;
    Ro3::TextureManagerImpl* textures = nullptr;
    Ro3::WinOpenGLRenderer* renderer = nullptr;
};

} // namespace Ro3Demo
