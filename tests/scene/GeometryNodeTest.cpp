// The node that batches its visible plain triangle meshes every frame: how
// batches form, are rebuilt and go, what is reported, and what is drawn.
#include "scene/GeometryNode.h"

#include "core/objects/Ptr.h"
#include "render/Effect.h"
#include "render/NullRenderer.h"
#include "render/states/AlphaState.h"
#include "scene/CameraProjections.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/LMesh.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace GeometryNodeTestLocal {

using namespace Ro3;
using VD = VertexDeclaration;

// Records every geometry handed to the drawing back end.
class RecordingRenderer : public NullRenderer {
public:
    RecordingRenderer() : NullRenderer(nullptr, nullptr) {}
    // Keeps the geometry that is current at each draw call, so the vector shows both the order of
    // the draws and any repeat. The pointers are raw and own nothing; the scene has to outlive
    // them.
    void DrawElements2() override { drawn.push_back(GetCurrentGeometry()); }
    std::vector<LockableGeometry*> drawn;
};

// A unit quad in the plane z = 0 at (x, y), with normals and uv.
Ptr<TriMesh> Quad(const char* name, float x, float y, Effect* effect, bool normals = true)
{
    // The corners run counter-clockwise seen from +z, and both triangles share the diagonal 0-2,
    // so the faces point the same way as the (0, 0, 1) normals below.
    auto* points = new Vector3f[4]{{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}};
    auto* indices = new int32_t[6]{0, 1, 2, 0, 2, 3};
    // With normals off, a null array goes to the mesh, which then has positions and indices but no
    // normals.
    Vector3f* normalData = normals ? new Vector3f[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}} : nullptr;
    Ptr<TriMesh> mesh(new TriMesh(new Vector3fArray(4, points, 0), new IntArray(6, indices, 0),
                                  normals ? new Vector3fArray(4, normalData, 0) : nullptr));
    mesh->SetName(name);
    mesh->SetAttachedEffect(effect);
    return mesh;
}

Ptr<Effect> TexturedEffect(Texture* texture)
{
    Ptr<Effect> effect(new Effect());
    effect->SetName("paint");
    effect->AppendTexture(texture);
    // One uv pair per corner, in the order of Quad's points. The count is fixed at four, so the
    // effect fits four-vertex meshes, and one effect can be shared by any number of quads.
    effect->AppendUVs(new Vector2fArray(4, new Vector2f[4]{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0));
    return effect;
}

Ptr<PerspectiveCamera> FrontCamera()
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // With 90 degrees, a square aspect and a height of 10, the view spans about ±10 in x and y on
    // the plane z = 0. The tests place quads inside or outside that window.
    camera->SetFrustumFov(90.0f, 1.0f, 0.5f, 100.0f);
    camera->SetFrame(Vector3f(0, 0, 10), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    return camera;
}

// Holds its own references to the parts, so a test can detach a quad from the node or attach it
// elsewhere and still use it.
struct Scene {
    Ptr<GeometryNode> node;
    Ptr<Texture> texture;
    Ptr<Effect> effect;
    Ptr<TriMesh> left;
    Ptr<TriMesh> right;
};

Scene TwoQuads()
{
    Scene scene;
    scene.node = new GeometryNode(100, 300, false, 4, 1);
    scene.node->SetName("batcher");
    scene.texture = new Texture();
    scene.effect = TexturedEffect(scene.texture.Get());
    scene.left = Quad("left", -3, 0, scene.effect.Get());
    scene.right = Quad("right", 2, 0, scene.effect.Get());
    scene.node->AttachChild(scene.left.Get());
    scene.node->AttachChild(scene.right.Get());
    // Transforms and render states are brought up to date once here. A test that later moves a
    // quad has to call UpdateGS again, and one that changes a state has to call UpdateRS again,
    // before it draws.
    scene.node->UpdateGS(0.0);
    scene.node->UpdateRS();
    return scene;
}

void DrawFrame(RecordingRenderer& renderer, Node& root, PerspectiveCamera& camera)
{
    // Cleared first, so drawn describes the latest frame alone.
    renderer.drawn.clear();
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with an empty
    // drawn list.
    ASSERT_TRUE(renderer.BeginScene(&camera));
    renderer.DrawScene(&root);
    renderer.EndScene();
}

std::vector<Vector3f> Positions(LockableGeometry& mesh)
{
    std::vector<Vector3f> values;
    VertexInterface& vertices = *mesh.GetVertices();
    // The values are copied out so that they stay usable after the access is released. If no
    // access is given, the loop is skipped and the result is empty.
    VertexAccess* access = vertices.GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true);
    for (int32_t i = 0; access != nullptr && i < vertices.GetVertexQuantity(); ++i) {
        const float* v = access->Get<float>(i);
        values.emplace_back(v[0], v[1], v[2]);
    }
    vertices.ReleaseVertexAccess(access);
    return values;
}

std::vector<uint32_t> Indices(LockableGeometry& mesh)
{
    // Values are widened to 32 bits, so the tests compare index lists without caring how the mesh
    // stores them.
    std::vector<uint32_t> values;
    VertexAccess* access = mesh.GetIndices()->GetIndexAccess(IndexInterface::READ, true);
    for (int32_t i = 0; access != nullptr && i < mesh.GetIndices()->GetIndexQuantity(); ++i)
        values.push_back(ReadIndexValue(*access, i));
    mesh.GetIndices()->ReleaseIndexAccess(access);
    return values;
}

TEST(GeometryNode, BatchIsBuiltRebuiltWithoutAMemberAndRemovedWithNone)
{
    Scene scene = TwoQuads();
    RecordingRenderer renderer;
    Ptr<PerspectiveCamera> camera = FrontCamera();
    // Drawing is what forms the batches; they are read only after a frame.
    DrawFrame(renderer, *scene.node, *camera);
    ASSERT_EQ(scene.node->GetBatches().size(), 1u);
    LMesh* combined = scene.node->GetBatches()[0].Mesh.Get();
    ASSERT_EQ(renderer.drawn, std::vector<LockableGeometry*>{combined});
    EXPECT_EQ(combined->GetVertices()->GetVertexQuantity(), 8);
    // The second quad's indices are raised by the four vertices of the first: its 0, 2, 3 become
    // 4, 6, 7.
    EXPECT_EQ(Indices(*combined), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // Vertex 4 is the first corner of the right quad, straight after the left quad's four.
    EXPECT_EQ(Positions(*combined)[4], Vector3f(2, 0, 0));
    EXPECT_EQ(combined->GetActiveEffect()->GetTextureQuantity(), 1);

    // The right quad moves out of view: the batch holds the left one alone.
    Transform away;
    // Moves the quad's x range from 2..3 to 502..503, far beyond the ±10 the camera sees.
    away.SetTranslate(Vector3f(500, 0, 0));
    scene.right->SetLocal(away);
    scene.node->UpdateGS(0.0);
    DrawFrame(renderer, *scene.node, *camera);
    ASSERT_EQ(scene.node->GetBatches().size(), 1u);
    // The rebuild refills the same combined mesh instead of making another, and its vertex count
    // drops from 8 to 4.
    EXPECT_EQ(scene.node->GetBatches()[0].Mesh.Get(), combined);
    EXPECT_EQ(combined->GetVertices()->GetVertexQuantity(), 4);
    EXPECT_EQ(Positions(*combined)[0], Vector3f(-3, 0, 0));

    // Both gone: no batch, nothing drawn. The node itself is kept from
    // culling, so that it is drawn and rebuilds with no member seen.
    scene.node->SetNoCull(true);
    scene.left->SetLocal(away);
    scene.node->UpdateGS(0.0);
    DrawFrame(renderer, *scene.node, *camera);
    EXPECT_TRUE(scene.node->GetBatches().empty());
    EXPECT_TRUE(renderer.drawn.empty());
}

TEST(GeometryNode, MembersThatDifferInBlendingGoToSeparateBatches)
{
    Scene scene = TwoQuads();
    // Both quads still share effect and texture, so the blending state is the one difference that
    // can split them. TwoQuads has already run UpdateRS, hence the second call below.
    scene.right->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    scene.node->UpdateRS();
    RecordingRenderer renderer;
    Ptr<PerspectiveCamera> camera = FrontCamera();
    DrawFrame(renderer, *scene.node, *camera);
    EXPECT_EQ(scene.node->GetBatches().size(), 2u);
    EXPECT_EQ(renderer.drawn.size(), 2u);
}

TEST(GeometryNode, TooLargeMeshIsReportedAndNotDrawn)
{
    Scene scene = TwoQuads();
    // The first argument is the vertex limit: 3 is one short of the quad's 4.
    Ptr<GeometryNode> small(new GeometryNode(3, 300, false, 1, 1));
    small->SetName("small");
    small->AttachChild(scene.left.Get());
    small->UpdateGS(0.0);
    small->UpdateRS();
    RecordingRenderer renderer;
    Ptr<PerspectiveCamera> camera = FrontCamera();
    // Starts after the attach and both updates, so the message it catches must come from drawing
    // the frame.
    LogCapture log;
    DrawFrame(renderer, *small, *camera);
    EXPECT_TRUE(log.Contains("GeometryNode 'small' was initialized to hold a maximum of 3 Vertices. Geometry 'left' "
                             "has 4 Vertices. Please increase the GeometryNode's value."));
    // A mesh that does not fit is skipped outright; it is not drawn on its own as a fallback.
    EXPECT_TRUE(renderer.drawn.empty());
    EXPECT_TRUE(small->GetBatches().empty());
}

TEST(GeometryNode, LockableChildDrawsAsUsualAndCulledLeavesJoinNoBatch)
{
    Scene scene = TwoQuads();
    Ptr<LMesh> lockable(new LMesh(3, 3, 0, 0, 0));
    lockable->SetName("lockable");
    scene.node->AttachChild(lockable.Get());
    Transform away;
    // The camera sits at z = 10 and looks toward −z, so z = 500 puts the quad behind it while its
    // x and y stay in line with the view.
    away.SetTranslate(Vector3f(0, 0, 500));
    scene.right->SetLocal(away);
    scene.node->UpdateGS(0.0);
    scene.node->UpdateRS();
    RecordingRenderer renderer;
    Ptr<PerspectiveCamera> camera = FrontCamera();
    DrawFrame(renderer, *scene.node, *camera);
    ASSERT_EQ(scene.node->GetBatches().size(), 1u);
    const auto& members = scene.node->GetBatches()[0].Members;
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].Mesh.Get(), scene.left.Get());
    ASSERT_EQ(renderer.drawn.size(), 2u);
    // The lockable mesh was attached last yet is drawn first: batches are drawn after the children
    // that draw themselves.
    EXPECT_EQ(renderer.drawn[0], lockable.Get());
    EXPECT_EQ(renderer.drawn[1], scene.node->GetBatches()[0].Mesh.Get());
}

TEST(GeometryNode, WideSubtreesAreCollectedWhole)
{
    // More children than a fixed stack of 1000 entries would hold.
    Ptr<GeometryNode> node(new GeometryNode(8000, 12000, false, 1200, 1));
    Ptr<Texture> texture(new Texture());
    Ptr<Effect> effect = TexturedEffect(texture.Get());
    for (int32_t i = 0; i < 1200; ++i) {
        // The quads overlap heavily on purpose. The last one, i = 1199, starts at (0.9, 1.19), so
        // all 1200 stay inside the view and none is lost to culling.
        Ptr<TriMesh> quad = Quad("q", static_cast<float>(i % 10) * 0.1f, static_cast<float>(i / 10) * 0.01f,
                                 effect.Get(), false);
        node->AttachChild(quad.Get());
    }
    node->UpdateGS(0.0);
    node->UpdateRS();
    RecordingRenderer renderer;
    Ptr<PerspectiveCamera> camera = FrontCamera();
    DrawFrame(renderer, *node, *camera);
    ASSERT_EQ(node->GetBatches().size(), 1u);
    EXPECT_EQ(node->GetBatches()[0].Members.size(), 1200u);
    // 1200 quads of 4 vertices make 4800, below the node's limit of 8000, so a single batch can
    // take them all.
    EXPECT_EQ(node->GetBatches()[0].Mesh->GetVertices()->GetVertexQuantity(), 4800);
}

TEST(GeometryNode, NormalsFollowEachMembersWorldTransform)
{
    Scene scene = TwoQuads();
    // The left quad stretched along x and sheared into a slope: its normals
    // must stay perpendicular to its surface.
    Transform slope;
    // Multiplying the normal (0, 0, 1) by this matrix would leave it unchanged, and its dot
    // product with (2, 0, 1) would be 1. Only the inverse transpose gives the right direction,
    // (-0.5, 0, 1), which then has to be normalized.
    slope.SetMatrix(Matrix3f(2, 0, 0, 0, 1, 0, 1, 0, 1)); // z += x
    slope.SetTranslate(Vector3f(-3, 0, 0));
    Ptr<TriMesh> tilted = Quad("tilted", 0, 0, scene.effect.Get());
    scene.node->DetachChild(scene.left.Get());
    scene.node->AttachChild(tilted.Get());
    tilted->SetLocal(slope);
    scene.node->UpdateGS(0.0);
    scene.node->UpdateRS();
    RecordingRenderer renderer;
    Ptr<PerspectiveCamera> camera = FrontCamera();
    DrawFrame(renderer, *scene.node, *camera);
    ASSERT_EQ(scene.node->GetBatches().size(), 1u);
    LMesh& combined = *scene.node->GetBatches()[0].Mesh;
    VertexAccess* normals = combined.GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_NORMAL, 0, true);
    ASSERT_NE(normals, nullptr);
    // The tilted quad's surface spans (2, 0, 1) and (0, 1, 0), so its
    // normal is (-1, 0, 2)/√5.
    const auto& members = scene.node->GetBatches()[0].Members;
    ASSERT_EQ(members.size(), 2u);
    // Vertices follow the order of the members, four for each quad, so the tilted quad starts at 0
    // or at 4. The test looks the order up rather than relying on where the attach placed it.
    const int32_t first = members[0].Mesh.Get() == tilted.Get() ? 0 : 4;
    const float* n = normals->Get<float>(first);
    // Copied before the release, since n points into the accessed vertex data.
    const Vector3f normal(n[0], n[1], n[2]);
    combined.GetVertices()->ReleaseVertexAccess(normals);
    EXPECT_NEAR(normal.Dot(Vector3f(2, 0, 1)), 0.0f, 1e-5f);
    EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);
    // A normal turned to the other side would pass the two checks above; the sign of z rules it
    // out.
    EXPECT_GT(normal.z, 0.0f);
}

} // namespace GeometryNodeTestLocal
