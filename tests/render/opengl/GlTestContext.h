#pragma once
// A real OpenGL renderer for tests: a hidden window on SDL's offscreen driver
// (llvmpipe; RO3_TEST_VIDEO_DRIVER names another, such as x11 on Xvfb), the renderer on its context, an orthographic camera looking
// down -z at the square [-1, 1] × [-1, 1], and helpers that build flat
// meshes and read pixels back before the swap.
#include "core/objects/Ptr.h"
#include "platform/window/SdlWindow.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/geometry/LMesh.h"
#include "support/StubTextureManager.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3Test {

// Counts deletions and blocking loads; loads nothing.
class CountingTextureManager : public StubTextureManager {
public:
    explicit CountingTextureManager(int* deleted = nullptr) : StubTextureManager(false), deleted(deleted) {}
    ~CountingTextureManager() override
    {
        if (deleted != nullptr)
            ++*deleted;
    }
    void Initialize(Ro3::Renderer* given) override { renderer = given; }
    bool Load(Ro3::LTexture*, bool) override
    {
        ++loads;
        return false;
    }

    Ro3::Renderer* renderer = nullptr;
    int loads = 0;
    int* deleted;
};

struct Rgb {
    int r, g, b;
};

class GlTestContext {
public:
    // The renderer owns the shader manager when one is given.
    explicit GlTestContext(int32_t width = 64, int32_t height = 64,
                           const Ro3::Renderer::FrameBufferDescription& description =
                               Ro3::Renderer::FrameBufferDescription(),
                           Ro3::ShaderManager* shaders = nullptr);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool IsReady() const { return renderer != nullptr && renderer->IsDeviceCreated(); }

    // Clears to the colour, draws the root with the camera, reads the frame.
    void DrawFrame(Ro3::Node* root, const Ro3::ColorRGB& background = Ro3::ColorRGB());
    // The whole frame, bottom row first, 3 bytes a pixel.
    std::vector<uint8_t> Read();
    // One pixel of the last read (x from the left, y from the bottom).
    Rgb Pixel(int32_t x, int32_t y) const;

    // A flat quad from (x0, y0) to (x1, y1) at depth z (counter-clockwise
    // seen from the camera), with texture coordinates 0 to 1 and normals +z
    // when asked.
    static Ro3::Ptr<Ro3::LMesh> Quad(float x0, float y0, float x1, float y1, float z, bool texCoords = false,
                                     bool normals = false, int32_t hint = 4);

    Ro3::SdlWindow window;
    CountingTextureManager* textures = nullptr;
    Ro3::WinOpenGLRenderer* renderer = nullptr;
    Ro3::Ptr<Ro3::ParallelCamera> camera;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> frame;
};

} // namespace Ro3Test
