#pragma once
// A real Direct3D 9 renderer for tests: a hidden window on SDL's offscreen
// driver (llvmpipe), the renderer over the Direct3D 9 layer on its context,
// and the same orthographic camera and frame read-back as GlTestContext, so
// a scene can be drawn by both renderers and the pictures compared.
#include "core/objects/Ptr.h"
#include "platform/window/SdlWindow.h"
#include "render/dx9/Dx9Renderer.h"
#include "render/opengl/GlTestContext.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"

#include <cstdint>
#include <vector>

namespace Ro3 {
class D3d9CapsSource;
class ShaderManager;
}

namespace Ro3Test {

class Dx9TestContext {
public:
    explicit Dx9TestContext(int32_t width = 64, int32_t height = 64,
                            const Ro3::Renderer::FrameBufferDescription& description =
                                Ro3::Renderer::FrameBufferDescription(),
                            const Ro3::D3d9CapsSource* capsSource = nullptr, bool searchPerfHud = false,
                            Ro3::ShaderManager* shaders = nullptr);
    ~Dx9TestContext();
    Dx9TestContext(const Dx9TestContext&) = delete;
    Dx9TestContext& operator=(const Dx9TestContext&) = delete;

    bool IsReady() const { return renderer != nullptr && renderer->IsDeviceCreated(); }

    // Clears to the colour, draws the root with the camera, reads the frame.
    void DrawFrame(Ro3::Node* root, const Ro3::ColorRGB& background = Ro3::ColorRGB());
    // The whole frame, bottom row first, 3 bytes a pixel.
    std::vector<uint8_t> Read();
    Rgb Pixel(int32_t x, int32_t y) const;

    Ro3::SdlWindow window;
    CountingTextureManager* textures = nullptr;
    Ro3::Dx9Renderer* renderer = nullptr;
    Ro3::Ptr<Ro3::ParallelCamera> camera;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> frame;
};

} // namespace Ro3Test
