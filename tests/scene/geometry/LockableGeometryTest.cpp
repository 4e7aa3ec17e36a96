// Lockable meshes: model bounds, effect choice at binding, the render-state
// comparison, effect lists, and the record across file versions.
#include "scene/geometry/LMesh.h"

#include "core/objects/Stream.h"
#include "render/states/AlphaState.h"
#include "render/RecordingRenderer.h"
#include "scene/Node.h"
#include "scene/SceneTestSupport.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace LockableGeometryTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// A mesh of count vertices along the x axis (x = 0, 2, 4...).
Ptr<LMesh> Line(int32_t count, const char* name = "line")
{
    // Three indices are asked for whatever the count. Only the positions are filled in below, so
    // tests should not rely on the values of other vertex elements or of the indices.
    Ptr<LMesh> mesh(new LMesh(3, count, IndexBuffer::HINT_STATIC, VD::HINT_STATIC, VD::HINT_STATIC));
    mesh->SetName(name);
    VertexAccess* positions = mesh->GetVertices()->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    for (int32_t i = 0; i < count; ++i) {
        float* point = positions->Get<float>(i);
        point[0] = 2.0f * static_cast<float>(i);
        point[1] = 0.0f;
        point[2] = 0.0f;
    }
    // The write access has to be given back before the mesh is bound, saved or measured, since
    // those steps read the same buffer.
    mesh->GetVertices()->ReleaseVertexAccess(positions);
    return mesh;
}

// An effect that brings vertex data of its own: a single element of the given usage and type, four
// vertices and no indices. Despite the name it can carry other elements, which the tests use to
// provoke or avoid a clash with the mesh's layout.
Ptr<LockableEffect> UvEffect(const char* name, int32_t usage = VD::USAGE_TEXCOORD, int32_t type = VD::TYPE_FLOAT2)
{
    Ptr<VD> declaration(new VD());
    declaration->AddElement(usage, type, 0, 0);
    Ptr<LockableEffect> effect(new LockableEffect(new VertexInterface(declaration, 4), nullptr));
    effect->SetName(name);
    return effect;
}

} // namespace

TEST(LockableGeometry, ModelBoundFitsThePositionsOrFallsBackToRadius10)
{
    Ptr<LMesh> mesh = Line(3);
    // Reaches the model bound through the general update, while the cases below call
    // UpdateModelBound() directly. With x at 0, 2 and 4 the centre is 2 and the radius 2.
    mesh->UpdateMS(true);
    EXPECT_NEAR(mesh->GetModelBound()->GetCenter().x, 2.0f, 1e-5f);
    EXPECT_NEAR(mesh->GetModelBound()->GetRadius(), 2.0f, 1e-4f);

    Ptr<LMesh> empty = Line(3);
    // The buffer still exists but has no vertices in use, so there is nothing to fit and the bound
    // becomes the default sphere of radius 10 at the origin.
    empty->GetVertices()->SetVertexQuantity(0);
    empty->UpdateModelBound();
    EXPECT_EQ(empty->GetModelBound()->GetRadius(), 10.0f);
    EXPECT_EQ(empty->GetModelBound()->GetCenter(), Vector3f(0.0f, 0.0f, 0.0f));

    // Positions that are not float triples or quadruples are not read.
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT2, 0, 0);
    Ptr<LMesh> flat(new LMesh(new IndexInterface(3), new VertexInterface(declaration, 3)));
    flat->UpdateModelBound();
    EXPECT_EQ(flat->GetModelBound()->GetRadius(), 10.0f);
    // A default-constructed mesh stands for one that is still being loaded: the update has to cope
    // with it and give the same default sphere.
    Ptr<LMesh> loading(new LMesh());
    loading->UpdateModelBound();
    EXPECT_EQ(loading->GetModelBound()->GetRadius(), 10.0f);
}

TEST(LockableGeometry, BindingChoosesTheFirstSupportedEffect)
{
    RecordingRenderer renderer;
    Ptr<LMesh> mesh = Line(3);
    Ptr<LockableEffect> first = UvEffect("first");
    Ptr<LockableEffect> second = UvEffect("second");
    mesh->AttachEffect(first);
    mesh->AttachEffect(second);
    // Only the second effect is listed as supported, so binding has to pass over the first one
    // although it was attached earlier.
    renderer.supported.insert(second.Get());
    mesh->Bind(&renderer, nullptr);
    EXPECT_EQ(mesh->GetActiveEffect(), second.Get());
    EXPECT_NE(mesh->GetVertices()->GetHardwareBuffer(), nullptr);
    EXPECT_EQ(renderer.GetBoundEffectQuantity(), 1);
    // Unbinding has to undo each part of the bind: the active effect, the hardware buffers and the
    // renderer's lists of what it holds.
    mesh->Unbind();
    EXPECT_EQ(mesh->GetActiveEffect(), nullptr);
    EXPECT_EQ(mesh->GetVertices()->GetHardwareBuffer(), nullptr);
    EXPECT_EQ(renderer.GetBoundVertexInterfaceQuantity(), 0);
    EXPECT_EQ(renderer.GetBoundEffectQuantity(), 0);

    // None supported: no active effect, the buffers are made all the same.
    Ptr<LockableEffect> unrelated(new LockableEffect());
    // An empty set counts as "everything is supported", as the tests that bind without filling it
    // show. Naming an effect the mesh doesn't have makes the set non-empty and so leaves both
    // attached effects unsupported.
    renderer.supported = {unrelated.Get()};
    mesh->Bind(&renderer, nullptr);
    EXPECT_EQ(mesh->GetActiveEffect(), nullptr);
    EXPECT_NE(mesh->GetIndices()->GetHardwareBuffer(), nullptr);
    mesh->Unbind();

    LogCapture log;
    // A null renderer is reported once and the call returns, with the mesh left unbound.
    mesh->Bind(nullptr, nullptr);
    EXPECT_EQ(log.Count("LockableGeometry::Bind(): pRenderer == NULL"), 1);
}

TEST(LockableGeometry, UnbindingWithoutAnInterfaceAsksTheRendererOnlyAboutThePresentOne)
{
    RecordingRenderer renderer;
    Ptr<LMesh> line = Line(3);
    // Shares the vertices of the other mesh and has no index interface, so binding and unbinding
    // must skip the missing half.
    Ptr<LMesh> withoutIndices(new LMesh(nullptr, line->GetVertices()));
    withoutIndices->Bind(&renderer, nullptr);
    ASSERT_NE(withoutIndices->GetVertices()->GetHardwareBuffer(), nullptr);
    // Opened after the bind, so only messages from unbinding are counted.
    LogCapture log;
    withoutIndices->Unbind();
    EXPECT_EQ(log.Count("called with NULL"), 0);
    EXPECT_EQ(withoutIndices->GetVertices()->GetHardwareBuffer(), nullptr);
    EXPECT_EQ(renderer.GetBoundVertexInterfaceQuantity(), 0);

    // Neither interface is present and nothing was ever bound; unbinding must still be quiet.
    Ptr<LMesh> empty(new LMesh());
    empty->Unbind();
    EXPECT_EQ(log.Count("called with NULL"), 0);
}

// ---- Which renderer a bound geometry goes back to

TEST(LockableGeometry, ItLeavesTheRendererThatBoundItWhicheverIsCurrent)
{
    struct Case {
        const char* label;
        bool otherStaysCurrent;
        // Destroyed bound instead of unbound first.
        bool destroyed;
    };
    const Case cases[] = {
        {"unbound while another renderer is current", true, false},
        {"unbound while no renderer is current", false, false},
        {"destroyed while another renderer is current", true, true},
        {"destroyed while no renderer is current", false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        // Declared before the mesh and the effect, so it is destroyed after them and is still
        // there if an assertion ends the round early.
        RecordingRenderer bound;
        Ptr<LMesh> mesh = Line(3);
        Ptr<LockableEffect> effect = UvEffect("uv");
        mesh->AttachEffect(effect);
        mesh->Bind(&bound, nullptr);
        ASSERT_EQ(mesh->GetActiveEffect(), effect.Get());
        ASSERT_EQ(bound.GetBoundVertexInterfaceQuantity(), 1);
        ASSERT_EQ(bound.GetBoundIndexInterfaceQuantity(), 1);
        ASSERT_EQ(bound.GetBoundEffectQuantity(), 1);

        // Creating a second renderer takes the place of the current one, and destroying it again
        // leaves none current. Either way the bound renderer is not the current one, which the
        // assertion below confirms before the real check starts.
        auto other = std::make_unique<RecordingRenderer>();
        if (!test.otherStaysCurrent)
            other.reset();
        ASSERT_NE(Renderer::GetCurrent(), &bound);
        if (test.destroyed) {
            // The mesh, its interfaces and its effect go without an unbind.
            mesh = nullptr;
            // The mesh holds a reference to its effect as well, so the effect's own clean-up runs
            // only once both pointers are cleared.
            effect = nullptr;
        } else {
            mesh->Unbind();
            EXPECT_EQ(mesh->GetVertices()->GetHardwareBuffer(), nullptr);
            EXPECT_EQ(mesh->GetIndices()->GetHardwareBuffer(), nullptr);
            // The effect has a vertex interface of its own, which the mesh's unbind must release
            // along with the mesh's buffers.
            EXPECT_EQ(effect->GetVertexData()->GetHardwareBuffer(), nullptr);
        }
        // The lists must be empty on the renderer that did the binding. Had the clean-up gone to
        // the current renderer instead, these counts would still be 1.
        EXPECT_EQ(bound.GetBoundVertexInterfaceQuantity(), 0);
        EXPECT_EQ(bound.GetBoundIndexInterfaceQuantity(), 0);
        EXPECT_EQ(bound.GetBoundEffectQuantity(), 0);
        // Walks whatever the lists still hold.
        bound.ReleaseHWBuffers();
    }
}

TEST(LockableGeometry, ARendererThatWentFirstLeavesTheCurrentOneAlone)
{
    Ptr<LMesh> mesh = Line(3);
    // Shared buffers are looked up in a renderer's table by their memory buffer, which is what
    // makes it possible to hit another renderer's entry by mistake.
    mesh->GetVertices()->SetShared(true);
    mesh->AttachEffect(UvEffect("uv"));
    auto first = std::make_unique<RecordingRenderer>();
    mesh->Bind(first.get(), nullptr);
    RecordingRenderer later;
    // The later renderer exists before the first one goes, so at the unbind the mesh's own
    // renderer is gone while another is current.
    first.reset();

    // The later renderer keeps its own hardware copy of the same shared data;
    // neither the unbind nor the mesh's end may take it from the later one.
    VertexBuffer* memory = mesh->GetVertices()->GetMemoryBuffer();
    Ptr<FakeHardwareVertexBuffer> own(new FakeHardwareVertexBuffer(mesh->GetVertices()->GetDeclaration(), 3));
    later.GetSharedVertexBuffers().Insert(memory, own.Get());
    mesh->Unbind();
    VertexBuffer** kept = later.GetSharedVertexBuffers().Find(memory);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, own.Get());
    // From here on the memory pointer serves only as a lookup key and must not be dereferenced,
    // because the buffer may have gone with the mesh.
    mesh = nullptr;
    // Looked up again instead of reusing the earlier result, since the table may have changed
    // while the mesh was destroyed.
    kept = later.GetSharedVertexBuffers().Find(memory);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, own.Get());
    // The table holds a plain pointer, and own is destroyed before later because it was declared
    // after it. Taking the entry out keeps the renderer from ending with a pointer to a dead
    // buffer.
    later.GetSharedVertexBuffers().Remove(memory);
}

// An effect is listed by one renderer at a time: bound to a second, it
// leaves the first one's list.
TEST(LockableGeometry, AnEffectBoundToASecondRendererLeavesTheFirstOnesList)
{
    RecordingRenderer first;
    RecordingRenderer second;
    Ptr<LMesh> mesh = Line(3);
    Ptr<LockableEffect> effect = UvEffect("uv");
    mesh->AttachEffect(effect);
    mesh->Bind(&first, nullptr);
    ASSERT_EQ(first.GetBoundEffectQuantity(), 1);
    ASSERT_EQ(first.GetBoundVertexInterfaceQuantity(), 1);
    // The mesh's hardware buffers are dropped by hand and Unbind() is deliberately not called. The
    // effect is therefore still on the first renderer's list when the second bind comes, and that
    // bind has to move it.
    mesh->GetVertices()->ReleaseHardwareBuffer();
    mesh->GetIndices()->ReleaseHardwareBuffer();
    mesh->Bind(&second, nullptr);
    EXPECT_EQ(first.GetBoundEffectQuantity(), 0);
    EXPECT_EQ(first.GetBoundVertexInterfaceQuantity(), 0);
    EXPECT_EQ(first.GetBoundIndexInterfaceQuantity(), 0);
    EXPECT_EQ(second.GetBoundEffectQuantity(), 1);
    EXPECT_EQ(second.GetBoundVertexInterfaceQuantity(), 1);
    // Destroying the mesh and its effect must clear the lists of the renderer that bound them
    // last.
    mesh = nullptr;
    effect = nullptr;
    EXPECT_EQ(second.GetBoundEffectQuantity(), 0);
    EXPECT_EQ(second.GetBoundVertexInterfaceQuantity(), 0);
    // Walks the first renderer's lists after the objects are gone; an entry left behind would be a
    // dangling pointer here.
    first.ReleaseHWBuffers();
}

TEST(LockableGeometry, EffectsThatRepeatAnElementAreRefused)
{
    Ptr<LMesh> mesh = Line(2);
    // Texture coordinates are not part of the mesh's layout, so this effect is accepted and
    // becomes number 0.
    mesh->AttachEffect(UvEffect("uv"));
    // Refused: the mesh's vertices already have a float3 normal. That is why number 1 below is
    // "normal2".
    mesh->AttachEffect(UvEffect("normal", VD::USAGE_NORMAL, VD::TYPE_FLOAT3));
    // The same usage with another type is another element.
    mesh->AttachEffect(UvEffect("normal2", VD::USAGE_NORMAL, VD::TYPE_FLOAT2));
    // The cast picks the overload that takes a plain effect pointer. A null adds nothing to the
    // list.
    mesh->AttachEffect(static_cast<LockableEffect*>(nullptr));
    ASSERT_EQ(mesh->GetEffects().GetQuantity(), 2);
    EXPECT_EQ(mesh->GetEffect(1)->GetName(), String("normal2"));
    Ptr<LockableEffect> plain(new LockableEffect());
    mesh->AttachEffect(plain);
    // Making an effect active also appends it to the list, even when it is there already: two
    // effects, plus the attach, plus this call give the 4 below.
    mesh->SetActiveEffect(plain);
    EXPECT_EQ(mesh->GetEffects().GetQuantity(), 4);
    // A negative index is treated as 0, while one past the end gives null.
    EXPECT_EQ(mesh->GetEffect(-1), mesh->GetEffect(0));
    EXPECT_EQ(mesh->GetEffect(3), plain.Get());
    EXPECT_EQ(mesh->GetEffect(5), nullptr);
    mesh->RemoveAllEffects();
    EXPECT_EQ(mesh->GetEffects().GetQuantity(), 0);
    EXPECT_EQ(mesh->GetActiveEffect(), nullptr);
}

TEST(LockableGeometry, SameRenderStatePairsEffectsInAnyOrder)
{
    Ptr<LMesh> a = Line(3, "a");
    Ptr<LMesh> b = Line(3, "b");
    Ptr<LockableEffect> plain(new LockableEffect());
    // The same kinds of effect are attached to b in the opposite order and under another name, so
    // neither the order nor the name may matter.
    a->AttachEffect(UvEffect("uv"));
    a->AttachEffect(plain);
    b->AttachEffect(new LockableEffect());
    b->AttachEffect(UvEffect("uv2"));
    a->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    b->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    EXPECT_TRUE(a->HasSameRenderState(b));
    EXPECT_TRUE(b->HasSameRenderState(a));

    // One differing field in the alpha state is enough to make the states differ.
    b->SetGlobalState(new AlphaState(true, 4, 1, false, 0, 0.0f));
    EXPECT_FALSE(a->HasSameRenderState(b));
    b->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    // A controller on one side also rules out equality, even with equal states. Detaching it
    // restores the match.
    b->AttachController(new RecordingController("c"));
    EXPECT_FALSE(a->HasSameRenderState(b));
    b->DetachAllControllers();
    EXPECT_TRUE(a->HasSameRenderState(b));
    // One effect each way unpaired: two plain effects against one plain and one with coordinates.
    Ptr<LMesh> c = Line(3, "c");
    c->AttachEffect(new LockableEffect());
    c->AttachEffect(new LockableEffect());
    c->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    // One of c's plain effects pairs with a's plain one; the other is left over, and so is a's
    // "uv". The number of effects is equal, so comparing counts alone would not catch this.
    EXPECT_FALSE(a->HasSameRenderState(c));
    // The layout of the vertices counts as well: this mesh passes 0 as its last hint and has no
    // normals.
    Ptr<LMesh> noNormals(new LMesh(3, 3, 0, VD::HINT_STATIC, 0));
    EXPECT_FALSE(Line(3)->HasSameRenderState(noNormals));
}

TEST(LockableGeometry, NullEffectsAreNeitherCountedNorWritten)
{
    Ptr<LMesh> mesh = Line(3, "saved");
    Ptr<LockableEffect> effect = UvEffect("uv");
    // Each call appends to the list, so it ends up as the effect, a null and the effect again,
    // with the effect active. The null must not reach the file.
    mesh->SetActiveEffect(effect);
    mesh->SetActiveEffect(nullptr);
    mesh->SetActiveEffect(effect);
    ASSERT_EQ(mesh->GetEffects().GetQuantity(), 3);
    Stream sizing;
    // The 8 is two four-byte references, one for each entry that is not null; counting the null
    // would give 12. The 16 is the rest of the mesh's part.
    EXPECT_EQ(mesh->GetDiskUsed(sizing) - mesh->Spatial::GetDiskUsed(sizing), 16 + 8);
    LoadedObjects loaded = LoadObjects(SaveOne(mesh));
    ASSERT_TRUE(loaded.linked);
    LMesh* copy = As<LMesh>(loaded.topLevel.at(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetEffects().GetQuantity(), 2);
    // Both references lead to the same object: the effect is shared after loading, not duplicated.
    EXPECT_EQ(copy->GetEffect(0), copy->GetEffect(1));
    EXPECT_EQ(copy->GetEffect(0)->GetName(), String("uv"));
    // The current layout has no active-effect reference: it is chosen at binding.
    EXPECT_EQ(copy->GetActiveEffect(), nullptr);
    EXPECT_EQ(copy->GetPrimitiveType(), LockableGeometry::PRIMITIVE_TRIANGLES);
    ASSERT_NE(copy->GetVertices(), nullptr);
    // The interface was given no name, and the loaded one has a name made from the mesh's own.
    EXPECT_EQ(copy->GetVertices()->GetName(), String("saved-VI"));
    // Fitting the bound again shows that the positions came through: x from 0 to 4 gives radius 2
    // and not the default of 10.
    copy->UpdateModelBound();
    EXPECT_NEAR(copy->GetModelBound()->GetRadius(), 2.0f, 1e-4f);
}

TEST(LockableGeometry, VersionOnePointEightCarriesTheActiveEffect)
{
    Ptr<LMesh> mesh = Line(3, "old");
    mesh->AttachEffect(UvEffect("uv"));
    std::vector<uint8_t> bytes = SaveOne(mesh);
    // The same file in the 1.8 layout: header, an active-effect reference
    // before the effect list (count 1 and the effect's id), and no enabled
    // byte in the effect's record.
    const char newHeader[] = "Dovel Quarn Object File 1.10";
    // The text is 28 characters long and its last two are the minor version, so overwriting bytes
    // 26 and 27 turns 1.10 into 1.08. The check stops the test if the current version moves on.
    ASSERT_EQ(0, std::memcmp(bytes.data(), newHeader, 28));
    bytes[26] = '0';
    bytes[27] = '8';
    const std::string effectType = "Ro3.LockableEffect";
    auto effectAt = std::search(bytes.begin(), bytes.end(), effectType.begin(), effectType.end());
    ASSERT_NE(effectAt, bytes.end());
    uint32_t effectId = 0;
    // An object's four-byte id follows its type name directly. References elsewhere in the file
    // repeat this id.
    std::memcpy(&effectId, &*(effectAt + effectType.size()), 4);
    // The count 1 followed by the id is the byte pattern of the mesh's effect list, used first to
    // find the list and then as the source of the inserted reference.
    std::vector<uint8_t> list = {1, 0, 0, 0};
    list.insert(list.end(), reinterpret_cast<uint8_t*>(&effectId), reinterpret_cast<uint8_t*>(&effectId) + 4);
    auto listAt = std::search(bytes.begin(), bytes.end(), list.begin(), list.end());
    ASSERT_NE(listAt, bytes.end());
    const size_t listOffset = static_cast<size_t>(listAt - bytes.begin());
    effectAt = std::search(bytes.begin(), bytes.end(), effectType.begin(), effectType.end());
    const std::vector<uint8_t> tail = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    auto enabledAt = std::search(effectAt, bytes.end(), tail.begin(), tail.end());
    ASSERT_NE(enabledAt, bytes.end());
    // Removes only the ninth byte of the pattern, the 1 that marks the effect as enabled. It has
    // to come before the insert, which may reallocate the vector and invalidate enabledAt.
    bytes.erase(enabledAt + 8);
    // Skips the count in the pattern and inserts just the four id bytes, so the file now reads id,
    // 1, id: the active effect, then the list.
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(listOffset), list.begin() + 4, list.end());

    LoadedObjects loaded = LoadObjects(bytes);
    ASSERT_TRUE(loaded.linked);
    LMesh* copy = As<LMesh>(loaded.topLevel.at(0));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetEffects().GetQuantity(), 1);
    // The extra reference must set the active effect without adding a second entry, and must lead
    // to the same object as the list.
    EXPECT_EQ(copy->GetActiveEffect(), copy->GetEffect(0));
    // With no enabled byte in the old record, the effect has to come out enabled.
    EXPECT_TRUE(copy->GetActiveEffect()->IsEnabled());
    EXPECT_EQ(copy->GetVertices()->GetMaxVertexQuantity(), 3);
}

TEST(LockableGeometry, RenderStateUpdateHandsStatesAndLights)
{
    Ptr<Node> root(new Node());
    Ptr<LMesh> mesh = Line(3);
    root->AttachChild(mesh);
    Ptr<AlphaState> alpha(new AlphaState());
    root->SetGlobalState(alpha);
    Ptr<Light> light(new Light());
    root->AttachLight(light);
    // The alpha state and the light sit on the root only; this pass collects them on the way down
    // and stores them in the mesh.
    root->UpdateRS();
    EXPECT_EQ(mesh->GetState(GlobalState::ALPHA), alpha.Get());
    EXPECT_EQ(mesh->GetStates()[GlobalState::ALPHA], alpha.Get());
    // No fog state is set along the path, so the slot holds the shared default instead of null.
    EXPECT_EQ(mesh->GetState(GlobalState::FOG), GlobalState::GetDefault(GlobalState::FOG));
    ASSERT_EQ(mesh->GetLights().GetQuantity(), 1);
    EXPECT_EQ(mesh->GetLights()[0].Get(), light.Get());
}

} // namespace LockableGeometryTestLocal
