// The base renderer's automatic shader parameters, read during a draw from a
// fixed camera, geometry, lights, states and effect.
#include "platform/shaders/FakeShaderRuntime.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "render/TextureTransform.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgParameter.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderSemantics.h"
#include "render/states/FogState.h"
#include "render/states/MaterialState.h"
#include "render/textures/LTexture.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"
#include "scene/geometry/LMesh.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace RendererAutoParameterTestLocal {

using namespace Ro3;

// Runs the test's step in the middle of each draw, where a shader context
// asks for its automatic parameters.
class AutoRenderer : public Renderer {
public:
    AutoRenderer() : Renderer(FrameBufferDescription(), 64, 64) {}
    void DrawElements2() override
    {
        // Calling an empty std::function throws, so a renderer without a step draws nothing
        // quietly.
        if (duringDraw)
            duringDraw();
    }
    std::function<void()> duringDraw;
};

// The fixed scene behind the expected numbers in these tests. Its values are mostly distinct, so a
// swapped component or a wrong source shows up in a comparison. Changing a number here means
// recalculating the tables below.
struct Scene {
    Scene()
    {
        // Looking along +X with up +Z: the rotation is not symmetric, so a
        // missing transpose shows.
        camera->SetFrame(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f),
                         Vector3f(1.0f, 0.0f, 0.0f));
        // Left, right, bottom, top, near and far. The projection's scales follow from them: 2·2 /
        // (0.5 + 0.5) = 4 across and 2·2 / (0.25 + 0.25) = 8 up.
        camera->SetFrustum(-0.5f, 0.5f, -0.25f, 0.25f, 2.0f, 10.0f);

        mesh->SetName("mesh");
        // A quarter turn about Z that takes +X to +Y. With the scale of 2 and the translation
        // below, the first row of the expected world matrix is 0, -2, 0, 10.
        mesh->GetLocal().SetRotate(Matrix3f(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f));
        mesh->GetLocal().SetTranslate(Vector3f(10.0f, 20.0f, 30.0f));
        mesh->GetLocal().SetUniformScale(2.0f);
        // The centre lies off the origin so that rotation matters: (1, 0, 0) turns to (0, 1, 0),
        // scales to (0, 2, 0) and moves to (10, 22, 30), while the radius grows from 3 to 6.
        mesh->SetModelBound(new SphereBV(Vector3f(1.0f, 0.0f, 0.0f), 3.0f));

        Ptr<Light> shining(new Light());
        shining->GetLocal().SetTranslate(Vector3f(5.0f, 6.0f, 7.0f));
        shining->Ambient = ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f);
        shining->Diffuse = ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f);
        shining->ConstantAttenuation = 0.75f;
        shining->On = true;
        Ptr<Light> dark(new Light());
        dark->GetLocal().SetTranslate(Vector3f(-1.0f, -2.0f, -3.0f));
        // Colour and attenuation are not zero although the light is off, so the zeros expected for
        // light 1 can come only from the switch. Its position is still expected in full.
        dark->Diffuse = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        dark->ConstantAttenuation = 0.5f;
        dark->On = false;
        // The light attached last comes first on the geometry.
        mesh->AttachLight(dark);
        mesh->AttachLight(shining);

        FogState::Description fogValues{};
        fogValues.enabled = true;
        fogValues.start = 5.0f;
        fogValues.end = 50.0f;
        fogValues.density = 0.5f;
        fogValues.color = ColorRGBA(0.7f, 0.8f, 0.9f, 1.0f);
        mesh->SetGlobalState(new FogState(fogValues));
        MaterialState::Description materialValues{};
        materialValues.diffuse = ColorRGBA(0.2f, 0.4f, 0.6f, 0.8f);
        materialValues.shininess = 12.0f;
        mesh->SetGlobalState(new MaterialState(materialValues));

        // The shader definition keeps the draw off the fixed-function textures.
        Ptr<LockableEffect> effect(new LockableEffect(nullptr, new ShaderEffectDef("a.fx", "", false, "a")));
        // Two textures give the effect two texture matrices. The first keeps its default transform
        // and the second gets the one built below.
        effect->AppendTexture(new LTexture());
        effect->AppendTexture(new LTexture());
        // The scale of 3 is there to be ignored: the expected texture matrix has no trace of it.
        TextureTransform moved = TextureTransform::Identity(3.0f, 2);
        moved.rotation[1] = 0.5f;
        moved.translation[0] = 0.25f;
        moved.translation[2] = 4.0f;
        effect->SetTextureTransform(1, moved);
        mesh->SetActiveEffect(effect);

        // These updates come last because they carry the local transform, model bound, lights and
        // states set above to the values a draw sees. A test that changes a state afterwards has
        // to update again.
        mesh->UpdateGS(0.0);
        mesh->UpdateRS();
    }

    // Default member initializers run before the constructor's body, so both objects exist by the
    // time it configures them.
    Ptr<PerspectiveCamera> camera{new PerspectiveCamera()};
    Ptr<LMesh> mesh{new LMesh(3, 3, 0, 0, 0)};
};

TEST(RendererAutoParameter, SemanticsTakeTheirValuesFromTheScene)
{
    // An empty values list means that the parameter must not be written at all. That is separate
    // from the answer: SPOTLIGHTPARAMS0 is answered with true and still writes nothing.
    struct Case {
        const char* semantic;
        ShaderValueType type;
        bool answer;
        std::vector<float> values;
    };
    // Matrices are listed row by row, with a translation in the last column. VIEW holds the
    // camera's three axes as rows and no translation. VIEWPROJECTION expects PROJECTION's numbers
    // with rows and columns exchanged, and WORLDINVERSETRANSPOSE expects the same numbers as
    // WORLD. CameraPosObjSpace takes off the mesh's translation alone: (1, 2, 3) less (10, 20, 30)
    // is (-9, -18, -27).
    const std::vector<Case> cases = {
        {"WORLD", ShaderValueType::Float4x4, true, {0, -2, 0, 10, 2, 0, 0, 20, 0, 0, 2, 30, 0, 0, 0, 1}},
        {"VIEW", ShaderValueType::Float4x4, true, {0, -1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        // Depth -2 maps to 0 and -10 to 1: f/(n - f) and n·f/(n - f).
        {"PROJECTION", ShaderValueType::Float4x4, true, {4, 0, 0, 0, 0, 8, 0, 0, 0, 0, -1.25f, -2.5f, 0, 0, -1, 0}},
        {"VIEWPROJECTION", ShaderValueType::Float4x4, true,
         {4, 0, 0, 0, 0, 8, 0, 0, 0, 0, -1.25f, -1, 0, 0, -2.5f, 0}},
        {"WORLDINVERSETRANSPOSE", ShaderValueType::Float4x4, true,
         {0, -2, 0, 10, 2, 0, 0, 20, 0, 0, 2, 30, 0, 0, 0, 1}},
        {"CAMERAPOS", ShaderValueType::Float4, true, {1, 2, 3, 1}},
        {"CameraPosObjSpace", ShaderValueType::Float4, true, {-9, -18, -27, 1}},
        {"CameraDirection", ShaderValueType::Float4, true, {1, 0, 0, 0}},
        {"AmbientLightColor", ShaderValueType::Float4, true, {0.1f, 0.2f, 0.3f, 1}},
        {"LIGHTPOS0", ShaderValueType::Float4, true, {5, 6, 7, 1}},
        {"LIGHTPOS1", ShaderValueType::Float4, true, {-1, -2, -3, 1}},
        {"LIGHTPOS3", ShaderValueType::Float4, true, {0, 0, 0, 0}},
        {"LIGHTDIR0", ShaderValueType::Float4, true, {0, 0, -1, 0}},
        {"LIGHTDIR2", ShaderValueType::Float4, true, {0, 0, 0, 0}},
        {"LIGHTDIFFUSECOLOR0", ShaderValueType::Float4, true, {0.5f, 0.25f, 0.125f, 1}},
        {"LIGHTDIFFUSECOLOR1", ShaderValueType::Float4, true, {0, 0, 0, 0}},
        {"LIGHTATTENUATION0", ShaderValueType::Float, true, {0.75f}},
        {"LIGHTATTENUATION1", ShaderValueType::Float, true, {0}},
        {"SPOTLIGHTPARAMS0", ShaderValueType::Float4, true, {}},
        {"SPOTLIGHTPARAMS3", ShaderValueType::Float4, true, {}},
        {"MaterialDiffuse", ShaderValueType::Float4, true, {0.2f, 0.4f, 0.6f, 0.8f}},
        {"MaterialShininess", ShaderValueType::Float, true, {12}},
        {"FogParams", ShaderValueType::Float4, true, {5, 50, 0.5f, 1}},
        {"FogColor", ShaderValueType::Float4, true, {0.7f, 0.8f, 0.9f, 1}},
        {"TIME", ShaderValueType::Float, true, {0}},
        {"FPS", ShaderValueType::Float, true, {0}},
        {"NearClip", ShaderValueType::Float, true, {2}},
        {"FarClip", ShaderValueType::Float, true, {10}},
        // The model sphere moved, turned and scaled by the world transform.
        {"BoundingSphere", ShaderValueType::Float4, true, {10, 22, 30, 6}},
        {"WORLDVIEW", ShaderValueType::Float4x4, false, {}},
        {"WORLDVIEWPROJECTION", ShaderValueType::Float4x4, false, {}},
        {"VIEWINVERSE", ShaderValueType::Float4x4, false, {}},
        {"COLOR0", ShaderValueType::Float4, false, {}},
    };
    Scene scene;
    // The semantics ending in 0 and 1 rely on this order, so a wrong light list stops the test
    // here instead of failing many rows.
    ASSERT_EQ(scene.mesh->GetLights().GetQuantity(), 2);
    ASSERT_TRUE(scene.mesh->GetLights()[0]->On);
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    AutoRenderer renderer;
    // A frame time of zero is expected to give an FPS of 0, not a division by zero.
    renderer.SetFrameTime(0.0, 0.0);
    // The expectations sit inside the step, so without this count a draw that never reached it
    // would pass the test.
    int draws = 0;
    renderer.duringDraw = [&] {
        // Raised first, because a failed ASSERT leaves the lambda early and the draw should still
        // be counted.
        ++draws;
        for (const Case& test : cases) {
            SCOPED_TRACE(test.semantic);
            // The semantic doubles as the parameter's name, and each row gets its own parameter,
            // so the set counts do not mix.
            const ShaderRuntime::Handle handle = runtime.AddParameter(test.semantic, test.type, test.semantic);
            Ptr<CgParameter> parameter(new CgParameter(&context, handle));
            EXPECT_EQ(renderer.SetAutoParameter(parameter.Get()), test.answer);
            const FakeShaderRuntime::Parameter* seen = runtime.Find(handle);
            ASSERT_NE(seen, nullptr);
            // Exactly one write is expected for a row with values; a second write of the same
            // numbers would fail as well.
            EXPECT_EQ(seen->setCount, test.values.empty() ? 0 : 1);
            if (test.values.empty())
                continue;
            // The sizes must agree before the loop below indexes both lists.
            ASSERT_EQ(seen->floats.size(), test.values.size());
            for (size_t i = 0; i < test.values.size(); ++i)
                EXPECT_NEAR(seen->floats[i], test.values[i], 1e-6f) << "value " << i;
        }
    };
    ASSERT_TRUE(renderer.BeginScene(scene.camera));
    renderer.DrawGeometry(scene.mesh);
    renderer.EndScene();
    EXPECT_EQ(draws, 1);
}

// Reads the float values of one semantic during a draw of the scene's mesh.
std::vector<float> ValuesDuringDraw(Scene& scene, const char* semantic)
{
    // Each call builds its own runtime and renderer, so nothing set by an earlier read can be
    // taken for this one's result.
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    AutoRenderer renderer;
    // Registered before the draw, so the handle is still at hand for reading the values once the
    // scene has ended.
    const ShaderRuntime::Handle handle = runtime.AddParameter(semantic, ShaderValueType::Float4, semantic);
    renderer.duringDraw = [&] {
        Ptr<CgParameter> parameter(new CgParameter(&context, handle));
        // Suitable for semantics that are answered with true; a refused one fails the calling test
        // here.
        EXPECT_TRUE(renderer.SetAutoParameter(parameter.Get()));
    };
    EXPECT_TRUE(renderer.BeginScene(scene.camera));
    renderer.DrawGeometry(scene.mesh);
    renderer.EndScene();
    // The values are returned as a copy, since the runtime that holds them ends with this
    // function.
    return runtime.Find(handle)->floats;
}

TEST(RendererAutoParameter, TheCameraPositionIsTheWorldPositionOfACameraUnderAMovedNode)
{
    Scene scene;
    Ptr<Node> holder(new Node());
    holder->GetLocal().SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    holder->AttachChild(scene.camera);
    // The location is relative to the holder, so the world position is (10 + 1.5, 2, 3).
    scene.camera->SetLocation(Vector3f(1.5f, 2.0f, 3.0f));
    // Updating from the holder carries its translation down to the camera. The check that follows
    // confirms this before the shader values are compared.
    holder->UpdateGS(0.0);
    ASSERT_NEAR(scene.camera->GetWorldLocation().x, 11.5f, 1e-6f);
    // Exact comparison works because these numbers have exact binary forms and the sums do not
    // round.
    EXPECT_EQ(ValuesDuringDraw(scene, "CAMERAPOS"), (std::vector<float>{11.5f, 2.0f, 3.0f, 1.0f}));
    // Less the mesh's world translation (10, 20, 30).
    EXPECT_EQ(ValuesDuringDraw(scene, "CameraPosObjSpace"), (std::vector<float>{1.5f, -18.0f, -27.0f, 1.0f}));
}

TEST(RendererAutoParameter, FogParametersCarryAZeroFlagWhenFogIsOff)
{
    Scene scene;
    FogState::Description fogValues{};
    fogValues.enabled = false;
    fogValues.start = 1.0f;
    fogValues.end = 2.0f;
    fogValues.density = 0.25f;
    scene.mesh->SetGlobalState(new FogState(fogValues));
    // The scene's constructor has already run its update with the enabled fog, so the replacement
    // state needs a new one to reach the draw.
    scene.mesh->UpdateRS();
    // The fourth value is the on/off flag. Start, end and density are still passed on when fog is
    // off.
    EXPECT_EQ(ValuesDuringDraw(scene, "FogParams"), (std::vector<float>{1.0f, 2.0f, 0.25f, 0.0f}));
}

TEST(RendererAutoParameter, TheTextureMatrixHasOneElementPerTransformWithoutItsScale)
{
    Scene scene;
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    AutoRenderer renderer;
    // Declared with four elements on purpose, more than the effect has textures, so that the
    // resize to two can be observed.
    const ShaderRuntime::Handle handle =
        runtime.AddArrayParameter("TextureMatrix", ShaderValueType::Float4x4, 4, "TextureMatrix");
    renderer.duringDraw = [&] {
        Ptr<CgParameter> parameter(new CgParameter(&context, handle));
        EXPECT_TRUE(renderer.SetAutoParameter(parameter.Get()));
    };
    ASSERT_TRUE(renderer.BeginScene(scene.camera));
    renderer.DrawGeometry(scene.mesh);
    renderer.EndScene();
    const FakeShaderRuntime::Parameter* array = runtime.Find(handle);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->arraySize, 2);
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The second transform's fields land as follows: rotation[1] = 0.5 in row 0, column 1;
    // translation[0] = 0.25 in row 0, column 3; translation[2] = 4 in row 2, column 3.
    const std::vector<float> moved = {1, 0.5f, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 4, 0, 0, 0, 1};
    // Stops the test before the two element lookups below could run past the end.
    ASSERT_GE(array->elements.size(), 2u);
    EXPECT_EQ(runtime.Find(array->elements[0])->floats, identity);
    EXPECT_EQ(runtime.Find(array->elements[1])->floats, moved);
}

TEST(RendererAutoParameter, FrameTimesAndMissingSourcesGiveTheirAnswers)
{
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    AutoRenderer renderer;
    renderer.SetFrameTime(2.0, 0.04);
    // Makes a new parameter on each call, passes the answer out through the reference and returns
    // a copy of the floats, which is empty if nothing was written.
    auto set = [&](const char* semantic, ShaderValueType type, bool& answer) {
        const ShaderRuntime::Handle handle = runtime.AddParameter(semantic, type, semantic);
        Ptr<CgParameter> parameter(new CgParameter(&context, handle));
        answer = renderer.SetAutoParameter(parameter.Get());
        return runtime.Find(handle)->floats;
    };
    bool answer = false;
    // One over the frame time: 1 / 0.04 = 25. If nothing was written, at(0) throws and fails the
    // test rather than reading past the end.
    EXPECT_NEAR(set("FPS", ShaderValueType::Float, answer).at(0), 25.0f, 1e-4f);
    EXPECT_TRUE(answer);
    EXPECT_NEAR(set("FrameTime", ShaderValueType::Float, answer).at(0), 0.04f, 1e-6f);
    // CosTime and SinTime use the first argument of SetFrameTime, 2.0, in radians.
    EXPECT_NEAR(set("CosTime", ShaderValueType::Float, answer).at(0), std::cos(2.0f), 1e-6f);
    EXPECT_NEAR(set("SinTime", ShaderValueType::Float, answer).at(0), std::sin(2.0f), 1e-6f);
    // Outside a scene and a draw there is no camera, geometry or effect.
    for (const char* semantic : {"WORLD", "VIEW", "CAMERAPOS", "LIGHTPOS0", "FogParams", "TextureMatrix",
                                 "BoundingSphere"}) {
        SCOPED_TRACE(semantic);
        // A refusal must also leave the parameter unwritten, not filled with zeros.
        EXPECT_TRUE(set(semantic, ShaderValueType::Float4, answer).empty());
        EXPECT_FALSE(answer);
    }
    // A null parameter is refused, not dereferenced.
    EXPECT_FALSE(renderer.SetAutoParameter(nullptr));
}

TEST(RendererAutoParameter, AnIndexOutsideTheTableIsRefusedAndLeavesTheParameterAlone)
{
    FakeShaderRuntime runtime;
    CgContext context(nullptr, &runtime);
    AutoRenderer renderer;
    renderer.SetFrameTime(1.0, 0.5);
    // The name "p" differs from the semantic, which shows that the index checked below comes from
    // the semantic.
    const ShaderRuntime::Handle handle = runtime.AddParameter("p", ShaderValueType::Float, "TIME");
    Ptr<CgParameter> parameter(new CgParameter(&context, handle));
    ASSERT_EQ(parameter->GetSemanticIndex(), 43);
    // The count itself is the first index past the end; the others try the next one, one far
    // beyond and a negative one.
    for (int32_t index : {kShaderSemanticCount, kShaderSemanticCount + 1, 1000, -1}) {
        SCOPED_TRACE(index);
        parameter->SetSemanticIndex(index);
        EXPECT_FALSE(renderer.SetAutoParameter(parameter.Get()));
        EXPECT_EQ(runtime.Find(handle)->setCount, 0);
    }
    // With the valid index back, the same parameter is written once, so the refusals above were
    // due to the index and left the parameter usable.
    parameter->SetSemanticIndex(43);
    EXPECT_TRUE(renderer.SetAutoParameter(parameter.Get()));
    EXPECT_EQ(runtime.Find(handle)->setCount, 1);
}

} // namespace RendererAutoParameterTestLocal
