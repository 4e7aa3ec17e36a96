// The texture units of the renderer base: textures kept and switched between
// draws, coordinate generation and transforms per unit, spare units, the
// scene's end, frames into render-target textures and the draw timer.
#include "core/profiling/ProfileNode.h"
#include "core/system/LogCategories.h"
#include "render/images/FileImageDefinition.h"
#include "render/LockableEffect.h"
#include "render/RecordingRenderer.h"
#include "render/TextureTransform.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/textures/LTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/geometry/LMesh.h"
#include "support/LogCapture.h"
#include "support/StubTextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace RendererTextureTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Pass a null effect to get a bare mesh, which has no textures for the units. The render states
// are updated here, so the mesh can be drawn as returned.
Ptr<LMesh> Mesh(const char* name, LockableEffect* effect)
{
    Ptr<LMesh> mesh(new LMesh(3, 3, IndexBuffer::HINT_STATIC, VertexDeclaration::HINT_STATIC, 0));
    mesh->SetName(name);
    mesh->UpdateRS();
    if (effect != nullptr)
        mesh->SetActiveEffect(effect);
    return mesh;
}

Ptr<LTexture> MakeTexture(const char* name)
{
    Ptr<LTexture> texture(new LTexture(new FileImageDefinition(name, "")));
    // The recorded calls show this name, as in "SwitchTexture 0 snow".
    texture->SetName(name);
    return texture;
}

// The place in the list decides the unit: {snow, rock} puts snow on unit 0 and rock on unit 1. A
// null entry still takes up its place.
Ptr<LockableEffect> MakeEffect(const std::vector<LTexture*>& textures)
{
    Ptr<LockableEffect> effect(new LockableEffect());
    for (LTexture* texture : textures)
        effect->AppendTexture(texture);
    return effect;
}

// The calls that touch texture units, in order.
std::vector<std::string> UnitCalls(const RecordingRenderer& renderer)
{
    std::vector<std::string> units;
    for (const std::string& call : renderer.calls) {
        // This matches the whole call string, names included, so a mesh or texture whose name
        // holds "Texture" or "TexGen" would slip into the list. SetTextureTransform and
        // RestoreTextureTransform are matched on purpose.
        if (call.find("Texture") != std::string::npos || call.find("TexGen") != std::string::npos)
            units.push_back(call);
    }
    return units;
}

// Binding makes render-target storage through the renderer, or refuses.
class TargetManager : public StubTextureManager {
public:
    // Bind creates storage through this pointer, so the manager has to be initialized by a
    // renderer before the first bind.
    void Initialize(Renderer* given) override { renderer = given; }
    bool Bind(LTexture* texture, bool) override
    {
        // Counted before the check, so a refused bind shows up too.
        ++binds;
        return canBind && renderer->CreateTexture(texture, nullptr, false);
    }

    Renderer* renderer = nullptr;
    bool canBind = true;
    int binds = 0;
};

// Switches render targets on, since BeginFrame refuses without them. The tests declare the manager
// before the renderer, so it is destroyed after it.
class ManagedRenderer : public RecordingRenderer {
public:
    explicit ManagedRenderer(TextureManager* manager) : RecordingRenderer(manager) { Caps().renderTargets = true; }
};

// Searches the node's entries by name and gives null when there is none, which the timer test uses
// to show that nothing was recorded on a node.
const ProfileEntry* FindEntry(const ProfileNode* node, const char* name)
{
    for (int32_t i = 0; i < node->GetEntryCount(); ++i) {
        if (node->GetEntry(i)->name == String(name))
            return node->GetEntry(i);
    }
    return nullptr;
}

} // namespace

// Two effects share snow on unit 0 and differ on unit 1. The second draw must leave unit 0 alone
// and switch unit 1, and the counters must add up over the draws of one scene.
TEST(RendererTextures, UnitsKeepTheirTextureAndSwitchOnlyWhatChanged)
{
    RecordingRenderer renderer;
    renderer.Caps().textureUnits = 3;
    Ptr<LTexture> snow = MakeTexture("snow");
    Ptr<LTexture> rock = MakeTexture("rock");
    Ptr<LTexture> ice = MakeTexture("ice");
    Ptr<LMesh> first = Mesh("first", MakeEffect({snow, rock}));
    Ptr<LMesh> second = Mesh("second", MakeEffect({snow, ice}));
    renderer.BeginScene(nullptr);

    renderer.DrawGeometry(first);
    EXPECT_EQ(renderer.GetTexturesSwitched(), 2);
    EXPECT_EQ(renderer.GetTexturesKept(), 0);
    // Each textured unit gets its texture, then has the old coordinate generation disabled and the
    // new one enabled. The -1 stands where no mode was recorded yet. Unit 2 has no texture and
    // gets the disable call alone.
    const std::vector<std::string> firstDraw = {
        "SwitchTexture 0 snow", "DisableTexGen 0 -1", "EnableTexGen 0 0", "SwitchTexture 1 rock",
        "DisableTexGen 1 -1",   "EnableTexGen 1 1",   "DisableTexGen 2 -1",
    };
    EXPECT_EQ(UnitCalls(renderer), firstDraw);

    renderer.Clear();
    renderer.DrawGeometry(second);
    // The counters run on through the scene, and Clear empties only the recorded calls: 2 switches
    // from the first draw plus ice make 3, and snow is the one texture kept.
    EXPECT_EQ(renderer.GetTexturesSwitched(), 3);
    EXPECT_EQ(renderer.GetTexturesKept(), 1);
    // Nothing is recorded for unit 0. Unit 1 disables mode 0, recorded by the first draw, where
    // that draw had shown -1.
    const std::vector<std::string> secondDraw = {"SwitchTexture 1 ice", "DisableTexGen 1 0", "EnableTexGen 1 1",
                                                 "DisableTexGen 2 -1"};
    EXPECT_EQ(UnitCalls(renderer), secondDraw);
    // Snow was kept rather than switched in the second draw; all three textures must carry the
    // mark for this frame.
    for (LTexture* texture : {snow.Get(), rock.Get(), ice.Get()})
        EXPECT_TRUE(texture->IsUsedThisFrame()) << texture->GetName().GetText();

    // A new scene counts afresh.
    renderer.EndScene();
    renderer.BeginScene(nullptr);
    EXPECT_EQ(renderer.GetTexturesSwitched(), 0);
    EXPECT_EQ(renderer.GetTexturesKept(), 0);
    renderer.EndScene();
}

// An effect whose shader file never loaded (one the edition does not ship)
// is drawn by the fixed path, which needs the effect's textures on its units.
TEST(RendererTextures, AnEffectWhoseShaderDidNotLoadDrawsWithItsTexturesOnTheUnits)
{
    RecordingRenderer renderer;
    renderer.Caps().textureUnits = 2;
    Ptr<LTexture> tracks = MakeTexture("tracks");
    Ptr<LockableEffect> effect = MakeEffect({tracks});
    Ptr<ShaderEffectDef> shader(new ShaderEffectDef(String("shaders/missing.cgfx"), String(), false, String()));
    effect->SetShaderDef(shader.Get());
    // The definition is attached but has no loaded effect. That is what ShaderDrawsEffect goes by,
    // so having a definition is not enough to take the shader path.
    ASSERT_EQ(shader->GetEffect(), nullptr);
    EXPECT_FALSE(Renderer::ShaderDrawsEffect(effect.Get()));
    EXPECT_FALSE(Renderer::ShaderDrawsEffect(nullptr));
    Ptr<LMesh> mesh = Mesh("tracks", effect);
    renderer.BeginScene(nullptr);
    renderer.DrawGeometry(mesh);
    EXPECT_EQ(renderer.GetTexturesSwitched(), 1);
    const std::vector<std::string> calls = UnitCalls(renderer);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SwitchTexture 0 tracks"), calls.end());
    renderer.EndScene();
}

// Follows one renderer through four draws with less and less on its units. Each expected list
// depends on what the draw before it left bound, so the draws cannot be reordered.
TEST(RendererTextures, TransformsAreSetAndRestoredAndSpareUnitsCleared)
{
    RecordingRenderer renderer;
    renderer.Caps().textureUnits = 3;
    Ptr<LTexture> snow = MakeTexture("snow");
    Ptr<LTexture> rock = MakeTexture("rock");
    Ptr<LockableEffect> moving = MakeEffect({snow, rock});
    // Set on unit 1 alone; unit 0 keeps the transform it was made with, which is not sent to the
    // device.
    moving->SetTextureTransform(1, TextureTransform::Identity(2.0f, 2));
    Ptr<LMesh> first = Mesh("first", moving);
    Ptr<LMesh> second = Mesh("second", MakeEffect({snow}));

    renderer.DrawGeometry(first);
    EXPECT_EQ(renderer.Count("SetTextureTransform 1"), 1);
    EXPECT_EQ(renderer.Count("SetTextureTransform 0"), 0) << "a transform of dimension 0 is not set";

    // The same effect again: the transform is restored and set again.
    renderer.Clear();
    renderer.DrawGeometry(first);
    // Both textures are kept, so no switch and no coordinate generation call appears for units 0
    // and 1. The transform does not share in that saving, and unit 2, being spare, is disabled on
    // each draw.
    EXPECT_EQ(UnitCalls(renderer),
              (std::vector<std::string>{"RestoreTextureTransform 1", "SetTextureTransform 1", "DisableTexGen 2 -1"}));

    // One texture: unit 1 is spare now, so it is disabled and its transform restored.
    renderer.Clear();
    renderer.DrawGeometry(second);
    // DisableTexture goes to unit 1 because rock was bound there. Unit 2 never held a texture and
    // gets the coordinate generation call alone.
    EXPECT_EQ(UnitCalls(renderer), (std::vector<std::string>{"DisableTexture 1", "RestoreTextureTransform 1",
                                                             "DisableTexGen 1 -1", "DisableTexGen 2 -1"}));

    // No effect at all: every bound unit is cleared.
    renderer.Clear();
    Ptr<LMesh> bare = Mesh("bare", nullptr);
    renderer.DrawGeometry(bare);
    // Unit 1 was cleared by the draw before, so only unit 0 still has a texture to disable.
    EXPECT_EQ(UnitCalls(renderer), (std::vector<std::string>{"DisableTexture 0", "DisableTexGen 0 -1",
                                                             "DisableTexGen 1 -1", "DisableTexGen 2 -1"}));
}

// Asks for more than the unit table can hold: the device claims 40 units and the effect has 20
// textures, but binding stops after unit 15. A null entry inside the list clears its own unit and
// does not end the loop.
TEST(RendererTextures, AnUnlinkedEntryClearsItsUnitAndTheUnitsStopAtTheTable)
{
    RecordingRenderer renderer;
    renderer.Caps().textureUnits = 40;
    Ptr<LTexture> snow = MakeTexture("snow");
    Ptr<LTexture> rock = MakeTexture("rock");
    std::vector<LTexture*> many(20, rock.Get());
    many[0] = snow.Get();
    many[1] = nullptr;
    Ptr<LMesh> mesh = Mesh("many", MakeEffect(many));
    renderer.DrawGeometry(mesh);
    EXPECT_EQ(renderer.Count("SwitchTexture 0 snow"), 1);
    EXPECT_EQ(renderer.Count("DisableTexGen 1 -1"), 1);
    EXPECT_EQ(renderer.Count("EnableTexGen 1 1"), 0);
    EXPECT_EQ(renderer.Count("SwitchTexture 15 rock"), 1);
    EXPECT_EQ(renderer.Count("SwitchTexture 16 rock"), 0) << "the unit table has 16 units";
    // 16 units were filled from the list, less the null entry on unit 1.
    EXPECT_EQ(renderer.GetTexturesSwitched(), 15);
}

TEST(RendererTextures, GenerationModeComesFromTheTextureThroughItsLock)
{
    // The mode written into the texture, whether its sampling lock is held
    // elsewhere, and the mode the unit then records (shown by the next
    // switch, which disables the recorded mode).
    struct Case {
        int32_t mode;
        bool lockHeld;
        int32_t recorded;
    };
    // Modes are held to 0..5, so 9 is recorded as 5 and -2 as 0. When the lock is refused the mode
    // cannot be read and -1 is recorded, although 3 was written.
    const Case cases[] = {{3, false, 3}, {5, false, 5}, {9, false, 5}, {-2, false, 0}, {3, true, -1}};
    for (const Case& c : cases) {
        RecordingRenderer renderer;
        renderer.Caps().textureUnits = 1;
        Ptr<LTexture> texture = MakeTexture("t");
        TexParams* sampling = texture->AcquireTexParamsLock();
        ASSERT_NE(sampling, nullptr);
        sampling->TexGenMode = c.mode;
        // In the held case the test keeps the lock through both switches, so the renderer's own
        // attempt to take it is refused. The test gives it back at the end.
        if (!c.lockHeld)
            texture->ReleaseTexParamsLock();
        Ptr<LockableEffect> effect = MakeEffect({texture});
        // The first switch records the mode. The second is there to show it, since its first call
        // disables whatever the unit had recorded.
        renderer.SwitchTexGen(0, 0, effect);
        renderer.Clear();
        renderer.SwitchTexGen(0, 0, effect);
        EXPECT_EQ(renderer.calls.front(), "DisableTexGen 0 " + std::to_string(c.recorded)) << c.mode;
        if (c.lockHeld) {
            EXPECT_TRUE(texture->IsLocked()) << "a refused lock is not released";
            texture->ReleaseTexParamsLock();
        } else {
            EXPECT_FALSE(texture->IsLocked());
        }
    }
}

// Compares two ways of clearing. The scene's end disables the textures the table knows to be
// bound, while ResetTextureUnits disables one on each unit the device has, bound or not.
TEST(RendererTextures, SceneEndClearsBoundUnitsAndResetClearsEveryUnit)
{
    RecordingRenderer renderer;
    renderer.Caps().textureUnits = 3;
    Ptr<LTexture> snow = MakeTexture("snow");
    Ptr<LockableEffect> effect = MakeEffect({snow});
    effect->SetTextureTransform(0, TextureTransform::Identity(1.0f, 3));
    Ptr<LMesh> mesh = Mesh("mesh", effect);
    renderer.BeginScene(nullptr);
    renderer.DrawGeometry(mesh);
    renderer.Clear();
    renderer.EndScene();
    // Only unit 0 held a texture and a transform, so it alone gets those two calls; units 1 and 2
    // just have coordinate generation disabled.
    EXPECT_EQ(UnitCalls(renderer), (std::vector<std::string>{"DisableTexture 0", "RestoreTextureTransform 0",
                                                             "DisableTexGen 0 -1", "DisableTexGen 1 -1",
                                                             "DisableTexGen 2 -1"}));
    // After the scene the texture is switched in again.
    renderer.Clear();
    renderer.DrawGeometry(mesh);
    EXPECT_EQ(renderer.Count("SwitchTexture 0 snow"), 1);

    // A shader draw binds textures the table does not know: every unit goes.
    renderer.Clear();
    renderer.ResetTextureUnits();
    // Units 1 and 2 get DisableTexture here although the table has nothing on them. The transform
    // is still restored on unit 0 alone, where one was set.
    EXPECT_EQ(UnitCalls(renderer),
              (std::vector<std::string>{"DisableTexture 0", "RestoreTextureTransform 0", "DisableTexGen 0 -1",
                                        "DisableTexture 1", "DisableTexGen 1 -1", "DisableTexture 2",
                                        "DisableTexGen 2 -1"}));
    // The reset empties the render state cache as well, so the next draw sets its states anew.
    EXPECT_EQ(renderer.GetCachedState(GlobalState::ALPHA), nullptr);
}

// Runs three frames on one renderer: into a target without storage, into the same target once
// bound, and into a picture that is no target. Only the first may ask the manager to bind.
TEST(RendererTextures, FrameIntoATargetBindsItWhenItHasNoStorage)
{
    TargetManager manager;
    ManagedRenderer renderer(&manager);
    Ptr<LTexture> target(new LTexture(LTexture::TT_2D, 0, 3, 128, 64, 1));
    target->SetName("target");
    // The notice about binding is looked for in this log, so the capture is opened at LOG_INFO.
    LogCapture log(gLogRenderer, LOG_INFO);
    ASSERT_TRUE(renderer.BeginFrame(target));
    EXPECT_TRUE(log.Contains("Renderer::BeginFrame: texture target was not bound, binding now"));
    EXPECT_EQ(manager.binds, 1);
    // Storage has to exist before the target can be begun, and the size passed on is the texture's
    // own 128 by 64.
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"CreateTexture target", "BeginRenderTarget 128x64"}));
    EXPECT_TRUE(target->IsLocked()) << "the storage is locked for the frame";
    EXPECT_EQ(renderer.GetFrameCount(), 1);

    renderer.Clear();
    renderer.EndFrame();
    EXPECT_EQ(renderer.calls, std::vector<std::string>{"EndRenderTarget 128x64"});
    // EndFrame gives back the storage lock taken by BeginFrame; without that the next frame into
    // this target could not take it.
    EXPECT_FALSE(target->IsLocked());
    EXPECT_EQ(renderer.GetFrameCount(), 0);

    // Bound now: the next frame goes straight to the target.
    log.Clear();
    ASSERT_TRUE(renderer.BeginFrame(target));
    EXPECT_FALSE(log.Contains("binding now"));
    EXPECT_EQ(manager.binds, 1);
    renderer.EndFrame();

    // A texture that is no render target renders into the back buffer.
    renderer.Clear();
    Ptr<LTexture> picture(new LTexture(new FileImageDefinition("a.png", "")));
    ASSERT_TRUE(renderer.BeginFrame(picture));
    // The frame is opened and succeeds, but no render target is begun, and so none is ended
    // either.
    EXPECT_TRUE(renderer.calls.empty());
    renderer.EndFrame();
    EXPECT_TRUE(renderer.calls.empty());
}

// Stops BeginFrame at three different points. Each time it must return false, log its reason,
// leave the frame count at 0 and give back any lock it took itself.
TEST(RendererTextures, FrameIntoATargetFailsCleanly)
{
    struct Case {
        const char* what;
        bool canBind;
        bool targetReady;
        bool rendererLocked;
        const char* message;
    };
    const Case cases[] = {
        {"binding fails", false, true, false,
         "Renderer::BeginFrame: could not get render target lock, texture not bound or binding failed."},
        {"set-up fails", true, false, false, "Renderer::BeginFrame: could not setup render target"},
        {"storage locked", true, true, true,
         "Renderer::BeginFrame: could not get render target lock, texture not bound or binding failed."},
    };
    for (const Case& c : cases) {
        TargetManager manager;
        manager.canBind = c.canBind;
        ManagedRenderer renderer(&manager);
        renderer.renderTargetReady = c.targetReady;
        Ptr<LTexture> target(new LTexture(LTexture::TT_2D, 0, 3, 32, 32, 1));
        if (c.rendererLocked) {
            // Storage is made and locked up front, so BeginFrame finds the target bound but cannot
            // take its lock. It logs the same message as for a failed bind.
            renderer.CreateTexture(target, nullptr, false);
            ASSERT_TRUE(target->AcquireRendererLock());
        }
        LogCapture log;
        EXPECT_FALSE(renderer.BeginFrame(target)) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
        EXPECT_EQ(renderer.GetFrameCount(), 0) << c.what;
        // The target may still be locked only in the case where the test itself holds the lock.
        EXPECT_EQ(target->IsLocked(), c.rendererLocked) << c.what << ": no data lock is left behind";
        renderer.Clear();
        // After a refused BeginFrame there is no target to end, so this call must not reach
        // EndRenderTarget.
        renderer.EndFrame();
        EXPECT_EQ(renderer.Count("EndRenderTarget 32x32"), 0) << c.what;
        if (c.rendererLocked)
            target->ReleaseRendererLock();
    }
}

// The draw timer is entered on the profiling node of the geometry being drawn, so two draws of one
// mesh and one of another give counts of 2 and 1. The entry appears with the first draw, and the
// renderer's own node gets none.
TEST(RendererTextures, EachDrawIsTimedOnTheGeometrysOwnNode)
{
    RecordingRenderer renderer;
    Ptr<LMesh> mesh = Mesh("timed", nullptr);
    Ptr<LMesh> other = Mesh("other", nullptr);
    EXPECT_EQ(FindEntry(mesh->GetProfilingNode(), "Renderer::DrawPrimitive2"), nullptr);
    renderer.DrawGeometry(mesh);
    renderer.DrawGeometry(mesh);
    renderer.DrawGeometry(other);
    const ProfileEntry* entry = FindEntry(mesh->GetProfilingNode(), "Renderer::DrawPrimitive2");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->count, 2);
    const ProfileEntry* otherEntry = FindEntry(other->GetProfilingNode(), "Renderer::DrawPrimitive2");
    ASSERT_NE(otherEntry, nullptr);
    EXPECT_EQ(otherEntry->count, 1);
    EXPECT_EQ(FindEntry(renderer.GetProfiler(), "Renderer::DrawPrimitive2"), nullptr);
}

} // namespace RendererTextureTestLocal
