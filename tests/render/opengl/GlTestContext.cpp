/*
 * Brings up a window, a renderer and a camera, draws scenes with them and keeps a copy of the
 * pixels in memory. The constructor can stop early and leave renderer null, so tests ask IsReady
 * first, while DrawFrame and Read do no drawing or reading without a renderer. DrawFrame updates
 * the scene, draws it and ends with Read, which refills frame; Pixel then answers from that copy
 * without going back to OpenGL.
 */
#include "render/opengl/GlTestContext.h"

#include "render/LockableEffect.h"
#include "render/shaders/ShaderManager.h"

#include <cstdlib>
#include <cstring>

using namespace Ro3;

namespace Ro3Test {

GlTestContext::GlTestContext(int32_t width_, int32_t height_, const Renderer::FrameBufferDescription& description,
                             ShaderManager* shaders)
    : width(width_)
    , height(height_)
{
    // Headless by default; the tests that need a front buffer apart from the
    // back one run again on a private X server with the driver named here.
    const char* driver = std::getenv("RO3_TEST_VIDEO_DRIVER");
    // SDL reads the variable when video starts, so it must be set before StartVideo; the final 1
    // replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", driver != nullptr && driver[0] != '\0' ? driver : "offscreen", 1);
    if (!SdlWindow::StartVideo()) {
        // The renderer takes over the shader manager when it is constructed, so the two early
        // returns must delete it themselves.
        delete shaders;
        return;
    }
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
    if (!window.Create("opengl test", width, height, false, &attributes)) {
        delete shaders;
        return;
    }
    textures = new CountingTextureManager();
    renderer = new WinOpenGLRenderer(&window, description, width, height, textures, shaders);
    camera = new ParallelCamera();
    camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10.0f);
    camera->SetFrame(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                     Vector3f(0.0f, 0.0f, -1.0f));
    camera->UpdateGS(0.0);
}

GlTestContext::~GlTestContext()
{
    // The camera goes first, then the renderer. The window is a member and is destroyed after this
    // body, so it still exists while the renderer shuts down.
    camera = nullptr;
    delete renderer;
}

void GlTestContext::DrawFrame(Node* root, const ColorRGB& background)
{
    if (renderer == nullptr)
        return;
    if (root != nullptr) {
        root->UpdateGS(0.0);
        root->UpdateRS();
    }
    renderer->SetBackgroundColor(background);
    renderer->ClearBuffers();
    renderer->BeginScene(camera.Get());
    renderer->DrawScene(root);
    renderer->EndScene();
    Read();
}

std::vector<uint8_t> GlTestContext::Read()
{
    // Sized and zeroed first, so without a renderer the caller gets a full black frame, not an
    // empty one.
    frame.assign(static_cast<size_t>(width) * height * 3, 0);
    if (renderer != nullptr)
        renderer->GetFrameBuffer(frame.data(), 0, 0, width, height);
    return frame;
}

Rgb GlTestContext::Pixel(int32_t x, int32_t y) const
{
    // Rows are packed without padding: in a 64-wide frame, pixel (32, 32) starts at (32 * 64 + 32)
    // * 3 = 6240.
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    // Before the first read frame is empty, so the lookup gives -1, a value no real colour has.
    if (at + 2 >= frame.size())
        return {-1, -1, -1};
    return {frame[at], frame[at + 1], frame[at + 2]};
}

Ptr<LMesh> GlTestContext::Quad(float x0, float y0, float x1, float y1, float z, bool texCoords, bool normals,
                               int32_t hint)
{
    using VD = VertexDeclaration;
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, hint);
    if (normals)
        declaration->AddElement(VD::USAGE_NORMAL, VD::TYPE_FLOAT3, 0, hint);
    if (texCoords)
        declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, hint);
    Ptr<LMesh> mesh(new LMesh(new IndexInterface(IndexBuffer::HINT_STATIC, 6), new VertexInterface(declaration, 4)));
    // Counter-clockwise from (x0, y0); the texture coordinates below follow the same order.
    const float corners[4][3] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    VertexInterface* vertices = mesh->GetVertices();
    if (VertexAccess* positions = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false)) {
        for (int32_t i = 0; i < 4; ++i)
            std::memcpy(positions->GetElement(i), corners[i], 12);
        vertices->ReleaseVertexAccess(positions);
    }
    if (normals) {
        if (VertexAccess* access = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_NORMAL, 0, false)) {
            const float up[3] = {0, 0, 1};
            for (int32_t i = 0; i < 4; ++i)
                std::memcpy(access->GetElement(i), up, 12);
            vertices->ReleaseVertexAccess(access);
        }
    }
    if (texCoords) {
        if (VertexAccess* access = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, false)) {
            for (int32_t i = 0; i < 4; ++i)
                std::memcpy(access->GetElement(i), uvs[i], 8);
            vertices->ReleaseVertexAccess(access);
        }
    }
    IndexInterface* indices = mesh->GetIndices();
    if (VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false)) {
        // Two triangles sharing the diagonal from corner 0 to corner 2, both wound
        // counter-clockwise so that they face the same way.
        const int32_t order[6] = {0, 1, 2, 0, 2, 3};
        for (int32_t i = 0; i < 6; ++i)
            *access->Get<int32_t>(i) = order[i];
        indices->ReleaseIndexAccess(access);
    }
    mesh->UpdateMS(false);
    return mesh;
}

} // namespace Ro3Test
