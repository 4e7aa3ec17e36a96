// The matrices the renderer gives shader parameters of the view-dependent
// semantics match what the fixed-function pipeline loads for the same draw.
#include "platform/shaders/FakeShaderRuntime.h"
#include "render/opengl/GlTestContext.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgParameter.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace OpenGLAutoParameterTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Reads OpenGL's matrices and the three parameters while a geometry is drawn.
class ProbeRenderer : public WinOpenGLRenderer {
public:
    // Passes no shader manager; the parameters are filled by calling SetAutoParameter directly.
    ProbeRenderer(SdlWindow* window, TextureManager* textures)
        : WinOpenGLRenderer(window, FrameBufferDescription(), 64, 64, textures, nullptr)
    {
    }
    // Hooks in just before the real draw, when OpenGL holds the matrices of this geometry. A
    // second geometry would overwrite the matrices and append more answers, so the tests draw a
    // single quad and expect one answer for each parameter.
    void DrawElements2() override
    {
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        for (CgParameter* parameter : parameters)
            answered.push_back(SetAutoParameter(parameter));
        WinOpenGLRenderer::DrawElements2();
    }
    float modelView[16] = {};
    float projection[16] = {};
    // Bare pointers: the test must hold the references until drawing is over.
    std::vector<CgParameter*> parameters;
    std::vector<bool> answered;
};

// Element (row, column) of a column-major OpenGL matrix.
float At(const float* columns, int row, int column) { return columns[column * 4 + row]; }

} // namespace

// Draws one transformed quad through a turned perspective camera and compares what the parameters
// received with the matrices read back from OpenGL, so the expected values come from the pipeline
// and not from a second copy of the maths.
TEST(OpenGLRendererAutoParameters, ViewMatricesMatchTheFixedFunctionPipeline)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(SdlWindow::StartVideo());
    SdlWindow window;
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(Renderer::FrameBufferDescription());
    ASSERT_TRUE(window.Create("probe", 64, 64, false, &attributes));
    // Deleted by hand at the end of the test, while the window declared above it still exists.
    ProbeRenderer* renderer = new ProbeRenderer(&window, new CountingTextureManager());
    ASSERT_TRUE(renderer->IsDeviceCreated());

    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    const char* semantics[3] = {"WORLDVIEW", "WORLDVIEWPROJECTION", "VIEWINVERSE"};
    std::vector<Ptr<CgParameter>> held;
    std::vector<ShaderRuntime::Handle> handles;
    // The handles keep the order of semantics, so handles 0, 1 and 2 below are the world-view, the
    // world-view-projection and the inverse view.
    for (const char* semantic : semantics) {
        handles.push_back(runtime.AddParameter(semantic, ShaderValueType::Float4x4, semantic, "float4x4"));
        held.emplace_back(new CgParameter(&context, handles.back()));
        renderer->parameters.push_back(held.back().Get());
    }

    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(50.0f, 1.0f, 1.0f, 40.0f);
    const float c = std::cos(0.3f);
    const float s = std::sin(0.3f);
    // Turned about y, looking along -z turned.
    camera->SetFrame(Vector3f(1.0f, 0.5f, 6.0f), Vector3f(c, 0, -s), Vector3f(0, 1, 0), Vector3f(-s, 0, -c));
    camera->UpdateGS(0.0);
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    // Rotation about z, a different scale on each axis and a translation: with a plainer
    // transform, a swapped order of multiplication or a transposed matrix could still pass.
    quad->GetLocal().SetRotate(Matrix3f(c, -s, 0, s, c, 0, 0, 0, 1));
    quad->GetLocal().SetScale(Vector3f(1.5f, 0.5f, 2.0f));
    quad->GetLocal().SetTranslate(Vector3f(0.2f, -0.3f, 0.4f));
    Ptr<Node> root(new Node());
    root->AttachChild(quad);
    // The quad's local transform reaches its world transform here, so this has to come before the
    // draw.
    root->UpdateGS(0.0);
    root->UpdateRS();
    renderer->BeginScene(camera.Get());
    renderer->DrawScene(root.Get());
    renderer->EndScene();

    // Also proves that the probe ran exactly once; the matrices would otherwise still be zero and
    // the floats below meaningless.
    ASSERT_EQ(renderer->answered, (std::vector<bool>{true, true, true}));
    const std::vector<float>& worldView = runtime.Find(handles[0])->floats;
    const std::vector<float>& worldViewProjection = runtime.Find(handles[1])->floats;
    const std::vector<float>& viewInverse = runtime.Find(handles[2])->floats;
    ASSERT_EQ(worldView.size(), 16u);
    ASSERT_EQ(worldViewProjection.size(), 16u);
    ASSERT_EQ(viewInverse.size(), 16u);
    // The two view spaces point their z axes in opposite directions, so the third row changes sign
    // and the others stay.
    const float flip[4] = {1, 1, -1, 1};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // OpenGL's model-view is the flip times the world-view matrix.
            EXPECT_NEAR(flip[row] * worldView[row * 4 + column], At(renderer->modelView, row, column), 1e-4f)
                << row << "," << column;
            // One element of projection times model-view, worked out by hand. The parameters are
            // stored by rows and OpenGL's matrices by columns: the x translation is at index 3 in
            // one and 12 in the other, which At hides.
            float clip = 0.0f;
            for (int k = 0; k < 4; ++k)
                clip += At(renderer->projection, row, k) * At(renderer->modelView, k, column);
            // No flip here: the sign of z cancels once the projection is included, so clip space
            // must agree as it is.
            EXPECT_NEAR(worldViewProjection[row * 4 + column], clip, 1e-4f) << row << "," << column;
        }
    }
    // The view's rotation alone, flipped; no translation.
    EXPECT_NEAR(viewInverse[0], c, 1e-5f);
    EXPECT_NEAR(viewInverse[2], -s, 1e-5f);
    EXPECT_NEAR(viewInverse[8], s, 1e-5f);
    EXPECT_NEAR(viewInverse[10], c, 1e-5f);
    EXPECT_EQ(viewInverse[3], 0.0f);
    EXPECT_EQ(viewInverse[15], 1.0f);
    // Lets go of the parameters while their context and runtime still exist; nothing is drawn
    // afterwards through the bare pointers left in the renderer.
    held.clear();
    delete renderer;
}

// The same comparison for a parallel camera, with the world-view-projection matrix alone, since
// that is where the projection enters.
TEST(OpenGLRendererAutoParameters, AParallelCameraProjectsThroughItsOrthographicBox)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(SdlWindow::StartVideo());
    SdlWindow window;
    const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(Renderer::FrameBufferDescription());
    ASSERT_TRUE(window.Create("probe", 64, 64, false, &attributes));
    ProbeRenderer* renderer = new ProbeRenderer(&window, new CountingTextureManager());
    ASSERT_TRUE(renderer->IsDeviceCreated());

    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    const ShaderRuntime::Handle handle =
        runtime.AddParameter("WORLDVIEWPROJECTION", ShaderValueType::Float4x4, "WORLDVIEWPROJECTION", "float4x4");
    Ptr<CgParameter> parameter(new CgParameter(&context, handle));
    renderer->parameters.push_back(parameter.Get());

    Ptr<ParallelCamera> camera(new ParallelCamera());
    // Off centre on purpose: x runs from -2 to 1 and y from -1 to 3, so the projection has offsets
    // that a centred box would leave at zero.
    camera->SetFrustum(-2.0f, 1.0f, -1.0f, 3.0f, 1.0f, 12.0f);
    camera->SetFrame(Vector3f(0.5f, 0.0f, 5.0f), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    camera->UpdateGS(0.0);
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    quad->GetLocal().SetTranslate(Vector3f(0.2f, -0.3f, 0.4f));
    Ptr<Node> root(new Node());
    root->AttachChild(quad);
    root->UpdateGS(0.0);
    root->UpdateRS();
    renderer->BeginScene(camera.Get());
    renderer->DrawScene(root.Get());
    renderer->EndScene();

    ASSERT_EQ(renderer->answered, (std::vector<bool>{true}));
    const std::vector<float>& worldViewProjection = runtime.Find(handle)->floats;
    ASSERT_EQ(worldViewProjection.size(), 16u);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float clip = 0.0f;
            for (int k = 0; k < 4; ++k)
                clip += At(renderer->projection, row, k) * At(renderer->modelView, k, column);
            // For row 0, column 3 the quad's x of 0.2 less the camera's 0.5 is -0.3; scaled by 2/3
            // and shifted by 1/3 that is about 0.133.
            EXPECT_NEAR(worldViewProjection[row * 4 + column], clip, 1e-4f) << row << "," << column;
        }
    }
    parameter = nullptr;
    delete renderer;
}

} // namespace OpenGLAutoParameterTestLocal
