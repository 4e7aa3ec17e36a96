// The draw sequence of one geometry, the state cache, frames, anisotropy,
// buffer registries, colour packing and the null renderer.
#include "core/system/LogCategories.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorState.h"
#include "render/states/FogState.h"
#include "render/NullRenderer.h"
#include "render/RecordingRenderer.h"
#include "render/shaders/ShaderDef.h"
#include "render/shaders/ShaderManager.h"
#include "render/textures/TextureManager.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/geometry/LMesh.h"
#include "support/LogCapture.h"
#include "support/StubTextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace RendererDrawTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// The name ends up in the recorded call strings, so a test can look for "DrawElements2 first" and
// tell one mesh's draw from another's.
Ptr<LMesh> Mesh(const char* name)
{
    Ptr<LMesh> mesh(new LMesh(3, 3, IndexBuffer::HINT_STATIC, VD::HINT_STATIC, 0));
    mesh->SetName(name);
    return mesh;
}

// The state setters among the calls, in order.
std::vector<std::string> StateCalls(const RecordingRenderer& renderer)
{
    // A call counts as a state setter when it starts with "Set" and holds "State " with the space
    // after it. Cutting at the first space drops the state's name, so "SetAlphaState blended"
    // becomes "SetAlphaState" and the order can be compared without regard to names.
    std::vector<std::string> states;
    for (const std::string& call : renderer.calls)
        if (call.rfind("Set", 0) == 0 && call.find("State ") != std::string::npos)
            states.push_back(call.substr(0, call.find(' ')));
    return states;
}

class TestShaderDef : public ShaderDef {
public:
    explicit TestShaderDef(const char* identifier) : ShaderDef("", false, identifier) {}
};

// Records what a renderer passes to its texture manager. The destructor adds 1 to the counter
// where the shader manager's adds 10, so one sum shows which of the two were destroyed and how
// often.
class CountingTextureManager : public StubTextureManager {
public:
    explicit CountingTextureManager(int* deleted) : deleted(deleted) {}
    ~CountingTextureManager() override { ++*deleted; }
    void Initialize(Renderer* given) override { renderer = given; }
    String GetStatisticsText() override { return String("texture statistics"); }
    void UpdateVideoPlayers(double appTime, double) override { lastTime = appTime; }
    Renderer* renderer = nullptr;
    double lastTime = 0.0;
    // Belongs to the test and must outlive the manager, because the destructor writes through it.
    int* deleted;
};

// Answers yes to each shader query so that set-up is not held back by shader support. Its
// destructor adds 10, which keeps its share of the sum apart from the texture manager's 1.
class CountingShaderManager : public ShaderManager {
public:
    explicit CountingShaderManager(int* deleted) : deleted(deleted) {}
    ~CountingShaderManager() override { *deleted += 10; }
    void Initialize(Renderer* given) override { renderer = given; }
    bool LoadShaderDef(ShaderDef*) override { return true; }
    void UnloadShaderDef(ShaderDef*) override {}
    void Update() override {}
    bool IsSupported(ShaderDef*) override { return true; }
    bool IsAvailable() override { return true; }
    void ReleaseAll() override {}
    String LoadShader(const String&) override { return String(); }
    void InitReplacements() override {}
    Renderer* renderer = nullptr;
    int* deleted;
};

} // namespace

// The cache compares states by identity: a setter is skipped when the unit of state already holds
// the same object. The colour state is the exception and is set on each draw. The test draws one
// mesh twice and then a sibling that differs in its alpha state alone, so each list of setters
// shows what the cache let through.
TEST(RendererDraw, StatesInTheirOrderThroughTheIdentityCacheColourEveryTime)
{
    RecordingRenderer renderer;
    Ptr<Node> root(new Node());
    Ptr<LMesh> first = Mesh("first");
    Ptr<LMesh> second = Mesh("second");
    root->AttachChild(first);
    root->AttachChild(second);
    Ptr<AlphaState> blended(new AlphaState(true, 4, 5, false, 0, 0.0f));
    blended->SetName("blended");
    second->SetGlobalState(blended);
    // Runs after the alpha state is attached, so that the second mesh is drawn with it and the
    // first with the default.
    root->UpdateRS();

    renderer.DrawGeometry(first);
    const std::vector<std::string> order = {"SetAlphaState",      "SetCullState",          "SetFogState",
                                            "SetMaterialState",   "SetShadeState",         "SetWireframeState",
                                            "SetZBufferState",    "SetColorBufferState",   "SetStencilBufferState",
                                            "SetColorState",      "SetZBiasState"};
    EXPECT_EQ(StateCalls(renderer), order);
    EXPECT_EQ(renderer.calls.front(), "SetAlphaState " + std::string(GlobalState::GetDefault(0)->GetName().GetText()));
    EXPECT_EQ(renderer.Count("EnableLighting 7"), 1);
    EXPECT_EQ(renderer.Count("DrawElements2 first"), 1);
    // The first draw leaves its state in the cache; this entry is what lets the next draw skip
    // SetAlphaState.
    EXPECT_EQ(renderer.GetCachedState(GlobalState::ALPHA), GlobalState::GetDefault(GlobalState::ALPHA));

    // The same states again: only the colour state is set.
    renderer.Clear();
    renderer.DrawGeometry(first);
    EXPECT_EQ(StateCalls(renderer), std::vector<std::string>{"SetColorState"});
    // Another alpha state: alpha and colour.
    renderer.Clear();
    renderer.DrawGeometry(second);
    EXPECT_EQ(StateCalls(renderer), (std::vector<std::string>{"SetAlphaState", "SetColorState"}));
    EXPECT_EQ(renderer.calls.front(), "SetAlphaState blended");
    // Leaves out the first two recorded calls and looks at the rest of the draw, which must open
    // with OnBeforeDraw and close with DisableLighting.
    const std::vector<std::string> sequence(renderer.calls.begin() + 2, renderer.calls.end());
    EXPECT_EQ(sequence.front(), "OnBeforeDraw");
    EXPECT_EQ(sequence.back(), "DisableLighting");
    // The current geometry is held during a draw and is null again once DrawGeometry has returned.
    EXPECT_EQ(renderer.GetCurrentGeometry(), nullptr);
    // A scene's end clears the cache.
    renderer.BeginScene(nullptr);
    renderer.EndScene();
    EXPECT_EQ(renderer.GetCachedState(GlobalState::ALPHA), nullptr);
}

// Draws two meshes that carry the same fog object, one with a shader on its effect and one without
// an effect. The shader draw replaces the mesh's fog by the default and leaves the texture units
// alone; the fixed path uses the fog as given and goes through each unit.
TEST(RendererDraw, AShaderEffectGetsTheDefaultFogAndNoTextureSetUp)
{
    RecordingRenderer renderer;
    // Two units, so that the plain draw further down has to show a DisableTexGen call for unit 0
    // and for unit 1.
    renderer.Caps().textureUnits = 2;
    Ptr<LMesh> mesh = Mesh("shaded");
    Ptr<FogState> fog(new FogState());
    fog->SetName("own fog");
    mesh->SetGlobalState(fog);
    mesh->UpdateRS();
    mesh->SetActiveEffect(new LockableEffect(nullptr, new TestShaderDef("skin")));
    renderer.DrawGeometry(mesh);
    EXPECT_EQ(renderer.Count("SetFogState " + std::string(GlobalState::GetDefault(GlobalState::FOG)->GetName().GetText())),
              1);
    EXPECT_EQ(renderer.Count("DisableTexGen 0 -1"), 0);

    Ptr<LMesh> plain = Mesh("plain");
    plain->SetGlobalState(fog);
    plain->UpdateRS();
    renderer.Clear();
    renderer.DrawGeometry(plain);
    EXPECT_EQ(renderer.Count("SetFogState own fog"), 1);
    EXPECT_EQ(renderer.Count("DisableTexGen 0 -1"), 1);
    EXPECT_EQ(renderer.Count("DisableTexGen 1 -1"), 1);
}

// The level is a share of the device's maximum, held between 0 and 1, and the result does not fall
// below 1. With a maximum of 16, level 0.5 gives 8, 2.5 is cut to 1 and gives 16, and 0.01 gives
// 0.16, which is raised to 1.
TEST(RendererDraw, AnisotropyFromTheLevel)
{
    RecordingRenderer renderer;
    renderer.Caps().maxAnisotropy = 16;
    struct Case {
        float level;
        int32_t anisotropy;
    };
    for (const Case& c : {Case{0.0f, 1}, Case{2.5f, 16}, Case{0.5f, 8}, Case{1.0f, 16}, Case{0.01f, 1}, Case{-1.0f, 1}}) {
        renderer.SetAnisotropy(c.level);
        EXPECT_EQ(renderer.GetAnisotropy(), c.anisotropy) << c.level;
    }
    // This setter changes the anisotropy as well: 0.25 of 16 is 4, which replaces the 1 left by
    // the last case above.
    renderer.SetTextureUnitBudget(0.25f);
    EXPECT_EQ(renderer.GetAnisotropy(), 4);
}

// BeginFrame refuses and counts nothing while the device has no render targets. The capability is
// switched on halfway, so both answers come from one renderer.
TEST(RendererDraw, FramesNeedRenderTargets)
{
    RecordingRenderer renderer;
    EXPECT_FALSE(renderer.BeginFrame(nullptr));
    EXPECT_EQ(renderer.GetFrameCount(), 0);
    // An EndFrame with no open frame must not push the count below 0.
    renderer.EndFrame();
    EXPECT_EQ(renderer.GetFrameCount(), 0);
    renderer.Caps().renderTargets = true;
    LogCapture log;
    EXPECT_TRUE(renderer.BeginFrame(nullptr));
    // A second BeginFrame without an EndFrame still succeeds, but is logged. Two EndFrame calls
    // then bring the count back to 0.
    EXPECT_TRUE(renderer.BeginFrame(nullptr));
    EXPECT_EQ(log.Count("Renderer::BeginFrame() was called without a previous EndFrame()"), 1);
    renderer.EndFrame();
    renderer.EndFrame();
    EXPECT_EQ(renderer.GetFrameCount(), 0);
    // A version record is two words. {0, 0} is accepted, {0, 1} is too new, and a null record is
    // refused.
    const uint32_t record[2] = {0, 0};
    EXPECT_TRUE(renderer.IsVersionSupported(record));
    const uint32_t newer[2] = {0, 1};
    EXPECT_FALSE(renderer.IsVersionSupported(newer));
    EXPECT_FALSE(renderer.IsVersionSupported(nullptr));
}

// Releasing an interface that is listed twice is logged the first time; further ones are counted
// silently until a release finds its interface listed once. That release reports the count, here
// 2, for the two duplicates before it.
TEST(RendererDraw, ADuplicateInterfaceIsLoggedOnceUntilANormalRelease)
{
    RecordingRenderer renderer;
    Ptr<LMesh> mesh = Mesh("Road");
    mesh->GetVertices()->SetName("Road-VI");
    mesh->Bind(&renderer, nullptr);
    // Bind has already registered these vertices, so this call makes the second entry that the
    // release below reports.
    renderer.AddBoundVertexInterface(mesh->GetVertices());
    Ptr<LMesh> other = Mesh("Other");
    other->Bind(&renderer, nullptr);
    renderer.AddBoundVertexInterface(other->GetVertices());
    LogCapture log;
    renderer.ReleaseVertexInterface(mesh->GetVertices());
    renderer.ReleaseVertexInterface(other->GetVertices());
    EXPECT_EQ(log.Count("was found 2 times in the list"), 1);
    // Four entries were listed, two for each mesh, and two releases removed them: a release drops
    // the duplicates too.
    EXPECT_EQ(renderer.GetBoundVertexInterfaceQuantity(), 0);
    EXPECT_EQ(mesh->GetVertices()->GetHardwareBuffer(), nullptr);
    // A normal release ends the run and reports it.
    Ptr<LMesh> third = Mesh("Third");
    third->Bind(&renderer, nullptr);
    renderer.ReleaseVertexInterface(third->GetVertices());
    EXPECT_EQ(log.Count("last error was repeated 2 times"), 1);
    renderer.ReleaseVertexInterface(nullptr);
    EXPECT_EQ(log.Count("Renderer2::ReleaseVertexInterface: called with NULL"), 1);
}

TEST(RendererDraw, ReleasingHardwareBuffersEmptiesTheRegistriesAndBindingAgainRestoresThem)
{
    RecordingRenderer renderer;
    Ptr<LMesh> mesh = Mesh("mesh");
    // Set before Bind, which then enters the buffer in the shared registry as well; the count of 1
    // below depends on it.
    mesh->GetVertices()->SetShared(true);
    mesh->Bind(&renderer, nullptr);
    EXPECT_EQ(renderer.GetSharedVertexBuffers().GetCount(), 1);
    LogCapture log(gLogRenderer2);
    renderer.ReleaseHWBuffers();
    EXPECT_EQ(log.Count("Renderer2::ReleaseHWBuffers, released 1 VBs, 1 IBs, 0 Effects, 0 Shaders"), 1);
    EXPECT_EQ(renderer.GetSharedVertexBuffers().GetCount(), 0);
    EXPECT_EQ(mesh->GetVertices()->GetHardwareBuffer(), nullptr);
    EXPECT_EQ(mesh->GetIndices()->GetHardwareBuffer(), nullptr);
    // Nothing binds the mesh by hand here. Drawing it inside a scene makes the hardware buffer
    // again.
    renderer.BeginScene(nullptr);
    renderer.DrawGeometry(mesh);
    renderer.EndScene();
    EXPECT_NE(mesh->GetVertices()->GetHardwareBuffer(), nullptr);
    renderer.DumpDebugOutput();
    EXPECT_EQ(log.Count("VertexBuffer: 'mesh-VI'"), 0);
    EXPECT_EQ(log.Count("---------------- renderer debug output start ---------------"), 1);
    EXPECT_EQ(log.Count("VertexBuffer Memory usage:"), 1);
}

// No UpdateRS runs here, so both the leaf and its parent have states to report. The walk takes one
// step up, hence a single "Getting parent ->", and stops at the node without a parent.
TEST(RendererDraw, ValidateStatesListsWhatIsMissingUpToTheRoot)
{
    RecordingRenderer renderer;
    Ptr<Node> root(new Node());
    root->SetName("root");
    Ptr<LMesh> mesh = Mesh("leaf");
    root->AttachChild(mesh);
    LogCapture log;
    renderer.ValidateStates(mesh);
    EXPECT_EQ(log.Count("'leaf' lacks the states"), 1);
    EXPECT_EQ(log.Count("Getting parent ->"), 1);
    EXPECT_EQ(log.Count("'root' lacks the states"), 1);
    EXPECT_EQ(log.Count(" is root node"), 1);
}

TEST(RendererDraw, PackingClampsAndUnpackingInverts)
{
    struct Case {
        float r, g, b, a;
        uint32_t packed;
    };
    // Red sits in the lowest byte, then green, blue, and alpha in the highest. Channels are
    // clamped to 0..1, scaled by 255 and cut to whole numbers: 0.5 gives 127.5, stored as 0x7F,
    // while 2.0 becomes 0xFF and -1.0 becomes 0.
    const Case cases[] = {{1.0f, 0.5f, 0.0f, 1.0f, 0xFF007FFFu},
                          {2.0f, -1.0f, 0.0f, 1.0f, 0xFF0000FFu},
                          {0.0f, 0.0f, 1.0f, 0.0f, 0x00FF0000u}};
    for (const Case& c : cases)
        EXPECT_EQ(Renderer::PackColorDefault(c.r, c.g, c.b, c.a), c.packed);
    ColorRGBA color;
    Renderer::UnpackColorDefault(color, 0xFF007FFFu);
    EXPECT_EQ(color.r, 1.0f);
    // Green comes back as 127/255, about 0.498, and not as 0.5, because packing dropped the
    // fraction.
    EXPECT_NEAR(color.g, 127.0f / 255.0f, 1e-7f);
    EXPECT_EQ(color.a, 1.0f);
    EXPECT_EQ(Renderer::PackColorForRenderer(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)), 0xFF0000FFu);
    {
        // While this renderer lives it is the current one, so PackColorForRenderer goes to it
        // instead of the default packing used above. It packs opaque red to 0 and unpacks 0 to
        // white.
        NullRenderer null(nullptr, nullptr);
        EXPECT_EQ(Renderer::PackColorForRenderer(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)), 0u);
        EXPECT_EQ(null.UnpackColor(0), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    }
}

TEST(NullRenderer, OwnsItsManagersAndDrawsSilently)
{
    int deleted = 0;
    // The renderer takes over both managers and deletes them, so the test must not. The pointers
    // may be used inside the block below but not after it.
    auto* textures = new CountingTextureManager(&deleted);
    auto* shaders = new CountingShaderManager(&deleted);
    {
        NullRenderer renderer(textures, shaders);
        EXPECT_EQ(Renderer::GetKind(), Renderer::KIND_NULL);
        EXPECT_EQ(textures->renderer, &renderer);
        EXPECT_EQ(shaders->renderer, &renderer);
        EXPECT_EQ(renderer.GetTextureManager(), textures);
        EXPECT_EQ(renderer.GetHardwareLevel(), 3);
        EXPECT_EQ(renderer.GetDriverLevel(), 3);
        EXPECT_TRUE(renderer.IsDeviceReady());
        EXPECT_FALSE(renderer.BeginFrame(nullptr));
        // The application time is handed on to the texture manager's video update, and the frame
        // rate is the inverse of the frame's length: 1 / 0.02 is 50.
        renderer.SetFrameTime(12.5, 0.02);
        EXPECT_EQ(textures->lastTime, 12.5);
        EXPECT_DOUBLE_EQ(renderer.GetFPS(), 50.0);

        Ptr<Node> root(new Node());
        Ptr<LMesh> mesh = Mesh("mesh");
        mesh->SetActiveEffect(new LockableEffect());
        root->AttachChild(mesh);
        root->UpdateGS(0.0);
        root->UpdateRS();
        Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
        LogCapture log;
        EXPECT_TRUE(renderer.BeginScene(camera));
        renderer.ClearBuffers();
        renderer.DrawScene(root);
        renderer.EndScene();
        renderer.DisplayBackBuffer();
        EXPECT_EQ(log.LineCount(), 0u);
        // BeginScene reported success but the count stays at 0, and EndScene logs no complaint
        // about it.
        EXPECT_EQ(renderer.GetSceneCount(), 0);
        EXPECT_EQ(mesh->GetVertices()->GetHardwareBuffer(), nullptr);
    }
    // 1 from the texture manager and 10 from the shader manager: each was deleted exactly once.
    EXPECT_EQ(deleted, 11);
    EXPECT_EQ(Renderer::GetCurrent(), nullptr);
}

} // namespace RendererDrawTestLocal
