/*
 * Checks how EcoMesh merges its sources into one set of vertices and indices, and how it later
 * rewrites the result for a camera or an animation. The sources have vertex numbers as x and as
 * texture coordinates, so a merged vertex tells which source vertex it came from. Merging follows
 * AddInstance and GenerateInstances; FaceCamera and AnimateTextureCoordinates then work on the
 * generated buffers, which the helpers read back through a lock. Sources lie one after another in
 * the order they were added, so the second begins at the vertex count of the first.
 */
#include "effects/ecogrid/EcoMesh.h"

#include "core/objects/Object.h"
#include "effects/eco/EcoAnimatedBillboardsController.h"
#include "render/LockableEffect.h"
#include "scene/CameraProjections.h"
#include "scene/geometry/VertexDeclaration.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace EcoMeshTestLocal {

using namespace Ro3;
using VD = VertexDeclaration;

// A source of count vertices at (v, 0, 0) with indices 0..indexCount-1 (mod
// count), and, when asked, texture coordinates (v, v) in its first effect.
Ptr<LMesh> Source(const char* name, int32_t count, int32_t indexCount, bool coordinates = false)
{
    // The index count goes before the vertex count; sources with equal counts would not show a
    // mix-up, but 70000 vertices with 3 indices do.
    Ptr<LMesh> mesh(new LMesh(indexCount, count, 0, 0, 0));
    mesh->SetName(name);
    VertexAccess* positions =
        mesh->GetVertices()->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
    for (int32_t v = 0; v < count; ++v) {
        float* p = positions->Get<float>(v);
        p[0] = static_cast<float>(v);
        p[1] = 0.0f;
        p[2] = 0.0f;
    }
    mesh->GetVertices()->ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
    // With 4 vertices and 6 indices this writes 0, 1, 2, 3, 0, 1, so no index passes the last
    // vertex.
    for (int32_t i = 0; i < indexCount; ++i)
        *indices->Get<uint32_t>(i) = static_cast<uint32_t>(i % count);
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    if (coordinates) {
        Ptr<VertexDeclaration> declaration(new VertexDeclaration());
        declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STATIC);
        Ptr<VertexInterface> data(new VertexInterface(declaration.Get(), count));
        VertexAccess* uvs = data->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, true);
        for (int32_t v = 0; v < count; ++v) {
            uvs->Get<float>(v)[0] = static_cast<float>(v);
            uvs->Get<float>(v)[1] = static_cast<float>(v);
        }
        data->ReleaseVertexAccess(uvs);
        mesh->AttachEffect(new LockableEffect(data.Get(), nullptr));
    }
    mesh->UpdateMS(false);
    return mesh;
}

Vector3f MergedPosition(EcoMesh& mesh, int32_t v)
{
    VertexAccess* positions = mesh.GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true);
    const float* p = positions->Get<float>(v);
    // Copied out before the release, so the result does not depend on the lock.
    const Vector3f result(p[0], p[1], p[2]);
    mesh.GetVertices()->ReleaseVertexAccess(positions);
    return result;
}

Vector2f Coordinate(VertexInterface& data, int32_t v)
{
    VertexAccess* uvs = data.GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 0, true);
    const Vector2f result(uvs->Get<float>(v)[0], uvs->Get<float>(v)[1]);
    data.ReleaseVertexAccess(uvs);
    return result;
}

TEST(EcoMesh, BeyondShortIndicesIsBuiltWithWideIndices)
{
    Ptr<EcoMesh> mesh(new EcoMesh(false, false));
    mesh->SetName("forest_0_0");
    mesh->AddInstance(Source("first", 70000, 3).Get(), Transform());
    mesh->AddInstance(Source("second", 70000, 3).Get(), Transform());
    EXPECT_TRUE(mesh->IsDirty());
    LogCapture log;
    // Two times 70000 vertices exceed the 65536 that a 16-bit index can address; the merge reports
    // this and still completes, which clears the dirty state.
    mesh->GenerateInstances();
    EXPECT_TRUE(log.Contains("EcoMesh::GenerateInstances: Instance forest_0_0 with 140000 vertices does not fit "
                             "16-bit index buffers."));
    EXPECT_FALSE(mesh->IsDirty());
    ASSERT_EQ(mesh->GetVertices()->GetVertexQuantity(), 140000);
    ASSERT_EQ(mesh->GetIndices()->GetIndexQuantity(), 6);
    // The second source's indices keep their offset past 65535.
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::READ, true);
    // Entries 0 to 2 belong to the first source; entry 3 is 0 + 70000 and entry 5 is 2 + 70000.
    EXPECT_EQ(*indices->Get<uint32_t>(3), 70000u);
    EXPECT_EQ(*indices->Get<uint32_t>(5), 70002u);
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    EXPECT_EQ(mesh->GetHardwareIndexSize(), 4);
    // The last vertex of the second source: 139999 - 70000 = 69999, left in place by the default
    // transform.
    EXPECT_EQ(MergedPosition(*mesh, 139999), Vector3f(69999.0f, 0.0f, 0.0f));
}

TEST(EcoMesh, MergesPositionsByTransformAndCopiesCoordinates)
{
    Ptr<EcoMesh> mesh(new EcoMesh(false, false));
    Transform moved;
    moved.SetTranslate(Vector3f(0.0f, 5.0f, 7.0f));
    moved.SetUniformScale(2.0f);
    mesh->AddInstance(Source("a", 3, 3, true).Get(), Transform());
    mesh->AddInstance(Source("b", 3, 3, true).Get(), moved);
    mesh->GenerateInstances();
    EXPECT_EQ(MergedPosition(*mesh, 2), Vector3f(2.0f, 0.0f, 0.0f));
    // Vertex 5 is vertex 2 of the second source (5 - 3), so x is 2 * 2 + 0 = 4, while y and z are
    // the translation alone.
    EXPECT_EQ(MergedPosition(*mesh, 5), Vector3f(4.0f, 5.0f, 7.0f));
    ASSERT_EQ(mesh->GetEffects().GetQuantity(), 1);
    VertexInterface* coordinates = mesh->GetEffect(0)->GetVertexData();
    ASSERT_NE(coordinates, nullptr);
    // Vertex 4 is vertex 1 of the second source; the scale of 2 applies to positions and leaves
    // its coordinates at (1, 1).
    EXPECT_EQ(Coordinate(*coordinates, 4), Vector2f(1.0f, 1.0f));
}

TEST(EcoMesh, FaceCameraTurnsEachSourceTowardTheView)
{
    Ptr<EcoMesh> mesh(new EcoMesh(true, false));
    Transform placed;
    placed.SetTranslate(Vector3f(10.0f, 1.0f, 0.0f));
    placed.SetUniformScale(3.0f); // not applied when facing the camera
    Ptr<LMesh> source = Source("card", 3, 3);
    mesh->AddInstance(source.Get(), placed);
    mesh->GenerateInstances();
    mesh->UpdateGS(0.0);

    // A camera turned a quarter about the vertical: it views along +x.
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->GetLocal().SetRotate(Matrix3f(0, 0, 1, 0, 1, 0, -1, 0, 0));
    // Brings the world transform up to date with the local rotation, which the assertion below
    // reads.
    camera->UpdateGS(0.0);
    ASSERT_EQ(camera->GetWorld().GetMatrix().GetColumn(2), Vector3f(1.0f, 0.0f, 0.0f));
    mesh->FaceCamera(*camera);
    // Source vertex (1, 0, 0) turned by 90 degrees: +x goes to -z.
    const Vector3f turned = MergedPosition(*mesh, 1);
    // The turned vertex (0, 0, -1) plus the translation gives (10, 1, -1); with the scale of 3
    // applied, z would be -3.
    EXPECT_NEAR(turned.x, 10.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
    EXPECT_NEAR(turned.z, -1.0f, 1e-5f);
}

TEST(EcoMesh, AnimatedSourcesRefreshTheirCoordinates)
{
    Ptr<EcoMesh> mesh(new EcoMesh(true, true));
    EXPECT_TRUE(mesh->IsAnimated());
    // Both flags are needed: the second one without the first does not make the mesh animated.
    EXPECT_FALSE(EcoMesh(false, true).IsAnimated());
    Ptr<LMesh> animated = Source("flag", 4, 6, true);
    animated->AttachController(new EcoAnimatedBillboardsController(1.0, 2, 2, 4, false, 0.0f));
    Ptr<LMesh> crowded = Source("crowded", 4, 6, true);
    crowded->AttachController(new EcoAnimatedBillboardsController(1.0, 2, 2, 4, false, 0.0f));
    crowded->AttachController(new EcoAnimatedBillboardsController(1.0, 2, 2, 4, false, 0.0f));
    // Added first, the crowded source takes merged vertices 0 to 3 and the animated one 4 to 7, so
    // a copy that ignored the base would show.
    mesh->AddInstance(crowded.Get(), Transform());
    mesh->AddInstance(animated.Get(), Transform());
    mesh->GenerateInstances();
    VertexInterface* merged = mesh->GetEffect(0)->GetVertexData();
    ASSERT_NE(merged, nullptr);
    LogCapture log;
    EXPECT_TRUE(mesh->AnimateTextureCoordinates(0.6));
    EXPECT_TRUE(log.Contains("Animated billboard 'crowded' has more than one controller"));
    // The animated source's frame is what the merged mesh now holds at its base.
    VertexInterface* frame = animated->GetEffect(0)->GetVertexData();
    for (int32_t v = 0; v < 4; ++v)
        EXPECT_EQ(Coordinate(*merged, 4 + v), Coordinate(*frame, v)) << v;
    // The source with two controllers is passed over and keeps (3, 3) at its vertex 3. The same
    // vertex of the animated source has changed, so the comparison above is not merely between two
    // untouched copies.
    EXPECT_EQ(Coordinate(*merged, 3), Vector2f(3.0f, 3.0f));
    EXPECT_NE(Coordinate(*frame, 3), Vector2f(3.0f, 3.0f));
}

TEST(EcoMesh, MadeByTypeName)
{
    Ptr<Object> made = Object::NewFromRtti(EcoMesh::TYPE);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsDerived(LMesh::TYPE));
}

} // namespace EcoMeshTestLocal
