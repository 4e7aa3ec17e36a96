// Plain meshes turned into lockable ones: the lockable copy of one geometry,
// the effects' vertex data, and the walk over a tree with what it replaces,
// keeps, drops and moves.
#include "scene/geometry/TriMeshConversion.h"

#include "core/objects/Stream.h"
#include "render/Effect.h"
#include "render/LockableEffect.h"
#include "render/ShaderEffect.h"
#include "render/TextureEffect.h"
#include "render/states/AlphaState.h"
#include "render/states/ZBufferState.h"
#include "scene/Node.h"
#include "scene/animation/SkinningController.h"
#include "scene/SceneTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TriMeshConversionTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// A subclass of the plain mesh that the converter must leave alone.
class OtherMesh : public TriMesh {
    // Gives the subclass its own runtime type, so that it can be told apart from an exact TriMesh
    // although it derives from one.
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(OtherMesh, "Test.ConversionOtherMesh", TriMesh);

// Builds an engine array from a braced list. T and A are named by the caller, since A can't be
// deduced. The values are copied into a new[] block that is passed to the array and not freed
// here. An empty list gives an array of length 0, and shared sets the flag from which the
// converted interfaces take theirs.
template <class T, class A> Ptr<A> MakeArray(const std::vector<T>& values, const char* name, bool shared = true)
{
    auto* data = new T[values.size()];
    for (size_t i = 0; i < values.size(); ++i)
        data[i] = values[i];
    Ptr<A> array(new A(static_cast<int32_t>(values.size()), data, shared ? 1 : 0));
    array->SetName(name);
    return array;
}

// Makes a one-triangle mesh of type M, with corners that differ so a mixed-up vertex shows. The
// model bound is computed last because it depends on the vertices. With normals false the mesh has
// no normal array at all.
template <class M = TriMesh> Ptr<M> Triangle(const char* name, bool normals = true)
{
    Ptr<M> mesh(new M());
    mesh->SetName(name);
    mesh->SetVertices(MakeArray<Vector3f, Vector3fArray>({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, "positions").Get());
    if (normals)
        mesh->SetNormals(MakeArray<Vector3f, Vector3fArray>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, "normals").Get());
    mesh->SetIndices(MakeArray<int32_t, IntArray>({0, 1, 2}, "indices").Get());
    mesh->UpdateModelBound();
    return mesh;
}

Ptr<Effect> UvEffect(const char* name, int32_t vertexCount = 3)
{
    Ptr<Effect> effect(new Effect());
    effect->SetName(name);
    std::vector<Vector2f> uvs;
    for (int32_t i = 0; i < vertexCount; ++i)
        uvs.push_back(Vector2f(0.5f * static_cast<float>(i), 1.0f));
    effect->AppendUVs(MakeArray<Vector2f, Vector2fArray>(uvs, "uv0").Get());
    return effect;
}

// Reads one packed colour as a 32-bit number. A missing colour element or an index past the end
// gives 0, which matches none of the colours expected in these tests, so such a case fails the
// comparison instead of crashing.
uint32_t ColorAt(VertexInterface* vertices, int32_t i)
{
    VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_COLOR, 0, true);
    uint32_t packed = 0;
    if (access != nullptr && i < access->GetQuantity())
        std::memcpy(&packed, access->GetElement(i), sizeof(packed));
    vertices->ReleaseVertexAccess(access);
    return packed;
}

} // namespace

TEST(TriMeshConversion, TheLockableCopyHoldsTheGeometrysDataNamesAndBounds)
{
    Ptr<TriMesh> mesh = Triangle("rock");
    mesh->GetLocal().SetTranslate(Vector3f(1, 2, 3));
    mesh->SetForceCull(true);
    mesh->SetWorldBoundIsCurrent(true);
    // The mesh has no parent, so this update makes its world translation equal to the local one;
    // the copy can then be checked for both.
    mesh->UpdateGS(0.0);
    // Two different hints show that the index buffer takes the one passed in and not a fixed
    // value.
    for (int32_t indexHint : {IndexBuffer::HINT_STATIC, IndexBuffer::HINT_DYNAMIC_WRITE}) {
        Ptr<LMesh> copy(new LMesh(mesh.Get(), VD::HINT_STATIC, indexHint));
        EXPECT_EQ(copy->GetName(), String("rock"));
        EXPECT_EQ(copy->GetPrimitiveType(), LockableGeometry::PRIMITIVE_TRIANGLES);
        // The interfaces are named after the mesh with "-VI" and "-II" added, not after the arrays
        // they were filled from.
        EXPECT_EQ(copy->GetVertices()->GetName(), String("rock-VI"));
        EXPECT_EQ(copy->GetIndices()->GetName(), String("rock-II"));
        EXPECT_EQ(copy->GetIndices()->GetMemoryBuffer()->GetHint(), indexHint);
        const VD* declaration = copy->GetVertices()->GetDeclaration();
        // Position and normal are the whole declaration: colours and texture coordinates belong to
        // the effects and go into interfaces of their own.
        ASSERT_EQ(declaration->GetElementQuantity(), 2);
        EXPECT_EQ(declaration->GetElementUsage(0), VD::USAGE_POSITION);
        EXPECT_EQ(declaration->GetElementUsage(1), VD::USAGE_NORMAL);
        EXPECT_TRUE(copy->GetVertices()->IsShared());
        EXPECT_TRUE(copy->GetIndices()->IsShared());

        VertexAccess* positions =
            copy->GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true);
        ASSERT_NE(positions, nullptr);
        ASSERT_EQ(positions->GetQuantity(), 3);
        EXPECT_EQ(positions->Get<float>(1)[0], 2.0f);
        EXPECT_EQ(positions->Get<float>(2)[1], 2.0f);
        copy->GetVertices()->ReleaseVertexAccess(positions);
        VertexAccess* normals = copy->GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_NORMAL, 0, true);
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(normals->Get<float>(2)[2], 1.0f);
        copy->GetVertices()->ReleaseVertexAccess(normals);
        VertexAccess* indices = copy->GetIndices()->GetIndexAccess(IndexInterface::READ, true);
        ASSERT_NE(indices, nullptr);
        ASSERT_EQ(indices->GetQuantity(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            // The index width is the copy's choice, so the element type is asked before reading;
            // the wrong width would join or split neighbouring indices.
            const uint32_t index = indices->GetType() == VD::TYPE_SHORT1 ? *indices->Get<uint16_t>(i)
                                                                          : *indices->Get<uint32_t>(i);
            EXPECT_EQ(index, static_cast<uint32_t>(i));
        }
        copy->GetIndices()->ReleaseIndexAccess(indices);

        EXPECT_EQ(copy->GetLocal().GetTranslate(), Vector3f(1, 2, 3));
        EXPECT_EQ(copy->GetWorld().GetTranslate(), Vector3f(1, 2, 3));
        EXPECT_TRUE(copy->GetForceCull());
        EXPECT_TRUE(copy->IsWorldBoundCurrent());
        // The two flags are independent: the world bound was marked current on the source and
        // stays so, while the world transform is still recomputed by updates.
        EXPECT_FALSE(copy->IsWorldCurrent());
        EXPECT_EQ(copy->GetWorldBound(), mesh->GetWorldBound());
        EXPECT_EQ(copy->GetModelBound(), mesh->GetModelBound());
        EXPECT_EQ(copy->GetActiveEffect(), nullptr);
    }

    // Arrays not marked shared give unshared interfaces; no normals, no element.
    Ptr<TriMesh> own = Triangle("own", false);
    // The mesh is cut to one vertex, and the index list is emptied with it so that no index points
    // past that vertex.
    own->SetVertices(MakeArray<Vector3f, Vector3fArray>({{0, 0, 0}}, "p", false).Get());
    own->SetIndices(MakeArray<int32_t, IntArray>({}, "i", false).Get());
    Ptr<LMesh> ownCopy(new LMesh(own.Get(), VD::HINT_STATIC, IndexBuffer::HINT_STATIC));
    EXPECT_FALSE(ownCopy->GetVertices()->IsShared());
    EXPECT_FALSE(ownCopy->GetIndices()->IsShared());
    EXPECT_EQ(ownCopy->GetVertices()->GetDeclaration()->GetElementQuantity(), 1);
}

TEST(TriMeshConversion, AnEffectsColoursAndCoordinatesBecomeItsOwnVertexData)
{
    Ptr<Effect> effect(new Effect());
    effect->SetName("paint");
    // Two colours and two UV sets of equal length, with different values in each set, so that
    // swapped sets would show.
    effect->SetColorRGBAs(MakeArray<ColorRGBA, ColorRGBAArray>(
                              {ColorRGBA(1.0f, 0.0f, 0.0f, 0.5f), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)}, "colours")
                              .Get());
    effect->AppendUVs(MakeArray<Vector2f, Vector2fArray>({{0.25f, 0.5f}, {1, 1}}, "uv0").Get());
    effect->AppendUVs(MakeArray<Vector2f, Vector2fArray>({{0.75f, 0.125f}, {0, 0}}, "uv1").Get());
    LockableEffect converted(*effect, VD::HINT_STATIC);
    EXPECT_EQ(converted.GetName(), String("paint"));
    EXPECT_EQ(converted.GetShaderDef(), nullptr);
    VertexInterface* data = converted.GetVertexData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetName(), String("paint-eVI"));
    EXPECT_TRUE(data->IsShared());
    EXPECT_EQ(data->GetVertexQuantity(), 2);
    const VD* declaration = data->GetDeclaration();
    ASSERT_EQ(declaration->GetElementQuantity(), 3);
    // The colour comes first, then the UV sets in the order they were appended, told apart by
    // usage index 0 and 1.
    EXPECT_EQ(declaration->GetElementUsage(0), VD::USAGE_COLOR);
    EXPECT_EQ(declaration->GetElementUsage(1), VD::USAGE_TEXCOORD);
    EXPECT_EQ(declaration->GetElementUsageIndex(1), 0);
    EXPECT_EQ(declaration->GetElementUsage(2), VD::USAGE_TEXCOORD);
    EXPECT_EQ(declaration->GetElementUsageIndex(2), 1);
    // Red in the lowest byte, the order both renderers read.
    EXPECT_EQ(ColorAt(data, 0), 0x7F0000FFu);
    // Opaque blue puts 0xFF in both the alpha and the blue byte. For the half-transparent red
    // above, 0.5 * 255 = 127.5 is cut to 127, which is 0x7F, and not rounded up to 0x80.
    EXPECT_EQ(ColorAt(data, 1), 0xFFFF0000u);
    VertexAccess* uv1 = data->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 1, true);
    ASSERT_NE(uv1, nullptr);
    EXPECT_EQ(uv1->Get<float>(0)[0], 0.75f);
    EXPECT_EQ(uv1->Get<float>(0)[1], 0.125f);
    data->ReleaseVertexAccess(uv1);

    // RGB colours are opaque.
    Ptr<Effect> rgb(new Effect());
    rgb->SetColorRGBs(MakeArray<ColorRGB, ColorRGBArray>({ColorRGB(0.0f, 1.0f, 0.0f)}, "rgb").Get());
    LockableEffect fromRgb(*rgb, VD::HINT_STATIC);
    // Green alone gives 0x0000FF00; the top byte is filled with 0xFF because the RGB array has no
    // alpha to take.
    EXPECT_EQ(ColorAt(fromRgb.GetVertexData(), 0), 0xFF00FF00u);
}

TEST(TriMeshConversion, AnEffectWithoutArraysHasNoVerticesAndShortArraysFillTheirOwnLength)
{
    Ptr<Effect> empty(new Effect());
    LockableEffect none(*empty, VD::HINT_STATIC);
    // Even without arrays the effect has an interface, with zero vertices, so the quantity can be
    // read without a null check.
    ASSERT_NE(none.GetVertexData(), nullptr);
    EXPECT_EQ(none.GetVertexData()->GetVertexQuantity(), 0);

    // The last array decides the count; the longer colour array is cut, the
    // vertices past a shorter array stay zero.
    Ptr<Effect> uneven(new Effect());
    // Lengths 5, 3 and 2, in that order: the last array gives the count of 2 and the others are
    // cut to it. This colour array is also the only one not marked shared.
    uneven->SetColorRGBAs(
        MakeArray<ColorRGBA, ColorRGBAArray>(std::vector<ColorRGBA>(5, ColorRGBA(1, 1, 1, 1)), "c", false).Get());
    uneven->AppendUVs(MakeArray<Vector2f, Vector2fArray>({{1, 1}, {1, 1}, {1, 1}}, "long").Get());
    uneven->AppendUVs(MakeArray<Vector2f, Vector2fArray>({{2, 2}, {2, 2}}, "short").Get());
    LockableEffect converted(*uneven, VD::HINT_STATIC);
    EXPECT_EQ(converted.GetVertexData()->GetVertexQuantity(), 2);
    // One unshared array among shared ones is enough here to leave the whole interface unshared.
    EXPECT_FALSE(converted.GetVertexData()->IsShared());
    EXPECT_EQ(ColorAt(converted.GetVertexData(), 1), 0xFFFFFFFFu);

    // The reverse order, lengths 1 and 3: the count becomes 3, so the first UV set has a value
    // only for vertex 0.
    Ptr<Effect> longLast(new Effect());
    longLast->AppendUVs(MakeArray<Vector2f, Vector2fArray>({{2, 2}}, "short").Get());
    longLast->AppendUVs(MakeArray<Vector2f, Vector2fArray>({{1, 1}, {1, 1}, {1, 1}}, "long").Get());
    LockableEffect padded(*longLast, VD::HINT_STATIC);
    VertexInterface* data = padded.GetVertexData();
    ASSERT_EQ(data->GetVertexQuantity(), 3);
    VertexAccess* first = data->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 0, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Get<float>(0)[0], 2.0f);
    // Vertex 2 lies past the one-entry array and must read as zero, not as leftover memory.
    EXPECT_EQ(first->Get<float>(2)[0], 0.0f);
    data->ReleaseVertexAccess(first);
}

// Covers one level of mixed children plus a nested node. The walk replaces exact TriMesh children
// in place, goes down into nodes and leaves the rest where they are.
TEST(TriMeshConversion, ANodeGetsLockableMeshesInTheSameSlotsAndKeepsOtherElements)
{
    Ptr<Node> root(new Node());
    root->SetName("root");
    Ptr<TriMesh> plain = Triangle("plain");
    Ptr<OtherMesh> other = Triangle<OtherMesh>("other");
    Ptr<TestLeaf> leaf(new TestLeaf("leaf"));
    Ptr<Node> sub(new Node());
    Ptr<TriMesh> inner = Triangle("inner");
    sub->AttachChild(inner);
    root->SetChild(0, plain);
    // Skipping slot 1 leaves a hole in the child list. The walk has to step over the null entry,
    // and later children must not move down to fill it.
    root->SetChild(2, other);
    root->SetChild(3, leaf);
    root->SetChild(4, sub);

    // The second hint reaches the effects' vertex data and the last the index buffers. The dynamic
    // index hint is chosen so that the two levels of the tree can be told apart below.
    EXPECT_TRUE(ConvertTriMeshesToLMeshes(root, VD::HINT_STATIC, VD::HINT_STATIC, IndexBuffer::HINT_DYNAMIC_WRITE));
    ASSERT_EQ(root->GetQuantity(), 5);
    auto* converted = dynamic_cast<LMesh*>(root->GetChild(0));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetName(), String("plain"));
    EXPECT_EQ(converted->GetParent(), root.Get());
    // The local Ptr keeps the replaced mesh alive, which allows the check that it was detached
    // from the node.
    EXPECT_EQ(plain->GetParent(), nullptr);
    EXPECT_EQ(converted->GetIndices()->GetMemoryBuffer()->GetHint(), IndexBuffer::HINT_DYNAMIC_WRITE);
    EXPECT_EQ(root->GetChild(1), nullptr);
    EXPECT_EQ(root->GetChild(2), other.Get());
    EXPECT_EQ(root->GetChild(3), leaf.Get());
    // The nested node stays the same object; only its contents are exchanged.
    EXPECT_EQ(root->GetChild(4), sub.Get());
    auto* innerConverted = dynamic_cast<LMesh*>(sub->GetChild(0));
    ASSERT_NE(innerConverted, nullptr);
    EXPECT_EQ(innerConverted->GetName(), String("inner"));
    // Below the first level the indices are always static.
    EXPECT_EQ(innerConverted->GetIndices()->GetMemoryBuffer()->GetHint(), IndexBuffer::HINT_STATIC);
}

// Follows everything that hangs on a mesh through the conversion: states are shared, effects are
// rebuilt as lockable ones, and controllers are moved rather than copied.
TEST(TriMeshConversion, TheLockableMeshTakesStatesTransformsEffectsAndControllers)
{
    Ptr<Node> root(new Node());
    Ptr<TriMesh> mesh = Triangle("mesh");
    mesh->GetLocal().SetTranslate(Vector3f(4, 5, 6));
    mesh->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    mesh->SetGlobalState(new ZBufferState(true, true, GlobalState::CF_LEQUAL));
    mesh->AttachEffect(UvEffect("first"));
    // The cast selects the overload for a plain effect pointer. This null entry sits between two
    // real effects and must leave no gap, so "second" ends up at index 1.
    mesh->AttachEffect(static_cast<Effect*>(nullptr));
    mesh->AttachEffect(UvEffect("second"));
    Journal journal;
    Ptr<RecordingController> one(new RecordingController("one", &journal));
    Ptr<RecordingController> two(new RecordingController("two", &journal));
    mesh->AttachController(one);
    mesh->AttachController(two);
    root->AttachChild(mesh);
    // Updating before the conversion gives the mesh a valid world transform, which the new mesh is
    // expected to carry without an update of its own.
    root->UpdateGS(0.0);

    // Only the middle hint is dynamic, so finding it on the effect's vertex data shows that the
    // hints are not mixed up.
    EXPECT_TRUE(ConvertTriMeshesToLMeshes(root, VD::HINT_STATIC, VD::HINT_DYNAMIC_WRITE, IndexBuffer::HINT_STATIC));
    auto* converted = dynamic_cast<LMesh*>(root->GetChild(0));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetLocal().GetTranslate(), Vector3f(4, 5, 6));
    EXPECT_EQ(converted->GetWorld().GetTranslate(), Vector3f(4, 5, 6));
    EXPECT_EQ(converted->GetGlobalStateQuantity(), 2);
    // Equal pointers mean that both meshes refer to the same state object, so changing it through
    // one would show in the other.
    EXPECT_EQ(converted->GetGlobalState(GlobalState::ALPHA), mesh->GetGlobalState(GlobalState::ALPHA));
    EXPECT_EQ(converted->GetGlobalState(GlobalState::ZBUFFER), mesh->GetGlobalState(GlobalState::ZBUFFER));
    ASSERT_EQ(converted->GetEffects().GetQuantity(), 2);
    EXPECT_EQ(converted->GetEffect(0)->GetName(), String("first"));
    EXPECT_EQ(converted->GetEffect(1)->GetName(), String("second"));
    EXPECT_EQ(converted->GetEffect(0)->GetVertexData()->GetVertexQuantity(), 3);
    EXPECT_EQ(converted->GetEffect(0)->GetVertexData()->GetDeclaration()->GetElementHint(0), VD::HINT_DYNAMIC_WRITE);
    // Controllers belong to one object at a time: the old mesh must lose them, or both meshes
    // would be driven.
    EXPECT_EQ(mesh->GetControllerQuantity(), 0);
    ASSERT_EQ(converted->GetControllerQuantity(), 2);
    EXPECT_EQ(converted->GetController(0), one.Get());
    EXPECT_EQ(converted->GetController(1), two.Get());
    // The controller's back pointer has to follow the move, since that is the object it works on.
    // The order of the two controllers is kept as well.
    EXPECT_EQ(one->GetObject(), converted);
    EXPECT_FALSE(converted->IsWorldCurrent());

    // The moved controllers now run on the lockable mesh.
    root->UpdateGS(1.0);
    // The expected total is 1, although the tree was also updated at time 0.0 before the
    // conversion.
    EXPECT_EQ(one->updates, 1);
}

TEST(TriMeshConversion, AMovedSkinningControllerMakesTheWorldTheMeshsOwn)
{
    Ptr<Node> root(new Node());
    Ptr<TriMesh> mesh = Triangle("skinned");
    Ptr<RecordingController> other(new RecordingController("other", nullptr));
    mesh->AttachController(other);
    // The skinning controller is attached second, so it must be recognised wherever it stands in
    // the list and not just at its head.
    mesh->AttachController(Ptr<SkinningController>(new SkinningController()));
    root->AttachChild(mesh);
    root->UpdateGS(0.0);
    // The flag is off on the source mesh, so finding it set on the new one shows that the
    // conversion turned it on. Ordinary controllers alone leave it off, as the test before this
    // one shows.
    ASSERT_FALSE(mesh->IsWorldCurrent());
    EXPECT_TRUE(ConvertTriMeshesToLMeshes(root, VD::HINT_STATIC, VD::HINT_STATIC, IndexBuffer::HINT_STATIC));
    auto* converted = dynamic_cast<LMesh*>(root->GetChild(0));
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->GetControllerQuantity(), 2);
    // Skinning writes world positions: the world update leaves them alone.
    EXPECT_TRUE(converted->IsWorldCurrent());
}

// Attaches one effect of each kind: the texture effect is converted with its UV data, the shader
// effect leaves no entry behind.
TEST(TriMeshConversion, ShaderEffectsAreDropped)
{
    Ptr<Node> root(new Node());
    Ptr<TriMesh> mesh = Triangle("mesh");
    Ptr<TextureEffect> texturing(new TextureEffect());
    // The UV set is borrowed from a temporary effect, which gives the texture effect three
    // vertices to carry over.
    UvEffect("texture")->CopyTo(*texturing);
    texturing->SetName("texture");
    mesh->AttachEffect(texturing);
    Ptr<ShaderEffect> shading(new ShaderEffect());
    shading->SetName("shader");
    mesh->AttachEffect(shading);
    root->AttachChild(mesh);
    EXPECT_TRUE(ConvertTriMeshesToLMeshes(root, VD::HINT_STATIC, VD::HINT_STATIC, IndexBuffer::HINT_STATIC));
    auto* converted = dynamic_cast<LMesh*>(root->GetChild(0));
    ASSERT_NE(converted, nullptr);
    // A quantity of 1 also means that the dropped effect doesn't leave a null slot.
    ASSERT_EQ(converted->GetEffects().GetQuantity(), 1);
    EXPECT_EQ(converted->GetEffect(0)->GetName(), String("texture"));
    EXPECT_EQ(converted->GetEffect(0)->GetVertexData()->GetVertexQuantity(), 3);
}

// The tree function needs a place to put the result. A node offers its child slots and a mesh the
// slot in its parent; a null, a lone mesh or another kind of element gives false.
TEST(TriMeshConversion, RootsConvertOnlyWhenTheyAreNodesOrMeshesWithAParent)
{
    EXPECT_FALSE(ConvertTriMeshesToLMeshes(nullptr, 1, 1, 2));

    // A mesh without parent: false, and the mesh keeps everything.
    Ptr<TriMesh> lone = Triangle("lone");
    lone->AttachEffect(UvEffect("effect"));
    Ptr<RecordingController> controller(new RecordingController("c"));
    lone->AttachController(controller);
    EXPECT_FALSE(ConvertTriMeshesToLMeshes(lone, 1, 1, 2));
    // The refusal has to come before anything is moved, otherwise the controller would already
    // have left the mesh.
    EXPECT_EQ(lone->GetControllerQuantity(), 1);
    EXPECT_EQ(controller->GetObject(), lone.Get());

    Ptr<TestLeaf> leaf(new TestLeaf("leaf"));
    EXPECT_FALSE(ConvertTriMeshesToLMeshes(leaf, 1, 1, 2));

    // A mesh with a parent takes its place in the parent's slot.
    Ptr<Node> parent(new Node());
    Ptr<TriMesh> first = Triangle("first");
    Ptr<TriMesh> child = Triangle("child");
    parent->AttachChild(first);
    parent->AttachChild(child);
    EXPECT_TRUE(ConvertTriMeshesToLMeshes(child, 1, 1, IndexBuffer::HINT_DYNAMIC_WRITE));
    // The sibling is a plain mesh too, yet it stays: converting from a child touches that child's
    // slot and not the rest of the parent.
    EXPECT_EQ(parent->GetChild(0), first.Get());
    auto* converted = dynamic_cast<LMesh*>(parent->GetChild(1));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetName(), String("child"));
    // A mesh given as the root gets the index hint passed in, just as direct children of a root
    // node do.
    EXPECT_EQ(converted->GetIndices()->GetMemoryBuffer()->GetHint(), IndexBuffer::HINT_DYNAMIC_WRITE);

    // Another subclass with a parent stays, and the answer is still true.
    Ptr<OtherMesh> other = Triangle<OtherMesh>("other");
    parent->AttachChild(other);
    // True therefore doesn't promise that something was replaced; a caller who needs to know must
    // look at the slot.
    EXPECT_TRUE(ConvertTriMeshesToLMeshes(other, 1, 1, 2));
    EXPECT_EQ(parent->GetChild(2), other.Get());

    // An empty node converts to nothing and answers true.
    Ptr<Node> empty(new Node());
    EXPECT_TRUE(ConvertTriMeshesToLMeshes(empty, 1, 1, 2));
    EXPECT_EQ(ConvertTriMeshToLMesh(nullptr, 1, 1, 2), nullptr);
    // The function for a single mesh reports the same subclass by returning null, where the tree
    // function answers true.
    EXPECT_EQ(ConvertTriMeshToLMesh(other, 1, 1, 2), nullptr);
}

// Each bad mesh breaks one rule: indices below the vertex count, indices in whole triangles, and
// as many normals as vertices. It stays in its slot with a log line, and the walk goes on.
TEST(TriMeshConversion, MeshesWhoseArraysDoNotFitAreSkippedAndLogged)
{
    struct Case {
        const char* what;
        std::vector<int32_t> indices;
        int32_t normals;
        const char* line;
    };
    // In the first case the list {0, 1, 3} has 3 at position 2, while three vertices allow only 0
    // to 2; the message names both the position and the value.
    const Case cases[] = {
        {"index past the vertices", {0, 1, 3}, 3, "'bad' index 2 is 3, outside the 3 vertices"},
        {"indices not in threes", {0, 1}, 3, "'bad' has 2 indices, not a whole number of primitives"},
        {"a normal short", {0, 1, 2}, 2, "'bad' has 2 normals for 3 vertices"},
    };
    for (const Case& c : cases) {
        Ptr<Node> root(new Node());
        Ptr<TriMesh> bad = Triangle("bad");
        bad->SetIndices(MakeArray<int32_t, IntArray>(c.indices, "i").Get());
        // The parentheses make a vector of that many default normals. Only the count matters here,
        // not the directions.
        bad->SetNormals(MakeArray<Vector3f, Vector3fArray>(std::vector<Vector3f>(c.normals), "n").Get());
        // A sound mesh placed after the bad one shows that one failure doesn't end the walk.
        Ptr<TriMesh> good = Triangle("good");
        root->AttachChild(bad);
        root->AttachChild(good);
        // A new capture in each round keeps a line logged by an earlier case from satisfying this
        // one.
        LogCapture log;
        EXPECT_TRUE(ConvertTriMeshesToLMeshes(root, 1, 1, 2)) << c.what;
        EXPECT_TRUE(log.Contains(std::string("ConvertTriMeshToLMesh: ") + c.line)) << c.what;
        EXPECT_EQ(root->GetChild(0), bad.Get()) << c.what;
        EXPECT_NE(dynamic_cast<LMesh*>(root->GetChild(1)), nullptr) << c.what;
    }
    Ptr<TriMesh> noVertices(new TriMesh());
    LogCapture log;
    // The mesh was never named, so the log line shows an empty name between the quotes. The
    // single-mesh function returns null here and logs the reason.
    EXPECT_EQ(ConvertTriMeshToLMesh(noVertices, 1, 1, 2), nullptr);
    EXPECT_TRUE(log.Contains("ConvertTriMeshToLMesh: '' has no vertex array"));
}

} // namespace TriMeshConversionTestLocal
