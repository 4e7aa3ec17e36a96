// Instanced meshes: the corners of each billboard mode, sorting, fading and
// colours, the copies of a source mesh and their culling, buffer sizes and
// the stored record.
#include "scene/generated/InstanceMesh.h"

#include "core/scene/Controller.h"
#include "render/Renderer.h"
#include "scene/CameraProjections.h"
#include "scene/generated/DecalInstanceMesh.h"
#include "scene/generated/GeomInstanceMesh.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace InstanceMeshTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// At the origin looking down -z, right +x, up +y.
Ptr<PerspectiveCamera> Eye()
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(90.0f, 1.0f, 1.0f, 1000.0f);
    return camera;
}

// Reads one model-space position. The point is copied out before the access is released, so the
// caller holds no pointer into the buffer. The index counts drawn vertices: corner c of the q-th
// drawn quad is 4q + c, which differs from the instance number once an instance is hidden.
Vector3f Corner(LockableGeometry& mesh, int32_t vertex)
{
    VertexInterface* vertices = mesh.GetVertices();
    VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, false);
    const Vector3f point = *access->Get<Vector3f>(vertex);
    vertices->ReleaseVertexAccess(access);
    return point;
}

// Compares each component by itself, so a failure names the corner through the label and shows
// which axis is off.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Being both a controller and a camera hook, one object can be attached to a mesh and receive its
// camera. The recorded pointers own nothing and are only good while the test holds the camera.
class HookRecorder : public Controller, public InstanceCameraHook {
public:
    void OnInstanceCamera(Camera* camera) override { cameras.push_back(camera); }
    std::vector<Camera*> cameras;
};

// A triangle of three vertices (0,0,0), (1,0,0), (0,1,0).
Ptr<LMesh> Triangle()
{
    // The index count comes first and the vertex count second; a triangle needs three of both, so
    // a swap would not show here.
    Ptr<LMesh> mesh(new LMesh(3, 3, IndexBuffer::HINT_STATIC, VD::HINT_STATIC, 0));
    VertexAccess* positions =
        mesh->GetVertices()->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    *positions->Get<Vector3f>(0) = Vector3f(0, 0, 0);
    *positions->Get<Vector3f>(1) = Vector3f(1, 0, 0);
    *positions->Get<Vector3f>(2) = Vector3f(0, 1, 0);
    mesh->GetVertices()->ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, false);
    for (int32_t i = 0; i < 3; ++i)
        *indices->Get<int32_t>(i) = i;
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    return mesh;
}

} // namespace

TEST(InstanceMesh, ActiveQuantityAboveTheMaximumChangesNothing)
{
    Ptr<DecalInstanceMesh> mesh(new DecalInstanceMesh(4, nullptr, 1));
    mesh->SetActiveQuantity(3);
    // A quantity outside 0 to 4 is refused, not clamped: after 5 and after -1 the value is still
    // the 3 set before. The maximum itself is accepted.
    mesh->SetActiveQuantity(5);
    EXPECT_EQ(mesh->GetActiveQuantity(), 3);
    mesh->SetActiveQuantity(-1);
    EXPECT_EQ(mesh->GetActiveQuantity(), 3);
    mesh->SetActiveQuantity(4);
    EXPECT_EQ(mesh->GetActiveQuantity(), 4);
}

TEST(InstanceMesh, FadeStepTable)
{
    struct Case {
        float start, value, end, expected;
    };
    // The step is (value - start) / (end - start), held between 0 and 1: for 10, 15, 20 it is 5 /
    // 10 = 0.5. A descending range works by the same quotient, as 20, 15, 10 gives -5 / -10 = 0.5.
    // With start equal to end the quotient has no meaning, so the result jumps from 0 to 1, and a
    // value exactly on the edge already counts as 1.
    const Case cases[] = {
        {10, 5, 20, 0},  {10, 15, 20, 0.5f}, {10, 25, 20, 1}, {20, 15, 10, 0.5f},
        {10, 9.99f, 10, 0}, {10, 10, 10, 1},  {10, 11, 10, 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(InstanceMesh::FadeStep(c.start, c.value, c.end), c.expected)
            << c.start << " " << c.value << " " << c.end;
}

TEST(DecalInstanceMesh, SpriteCornersFaceTheCameraAndScale)
{
    Ptr<DecalInstanceMesh> mesh(new DecalInstanceMesh(3, nullptr, 1));
    EXPECT_TRUE(mesh->GetNoCull());
    mesh->SetActiveQuantity(2);
    mesh->GetPositions()->GetData()[0] = Vector3f(1, 2, -10);
    mesh->GetPositions()->GetData()[1] = Vector3f(-3, 0, -20);
    // Instance 0 keeps the default size of 1, so with the scale of 0.5 its corners lie 0.5 from
    // its centre along each axis; instance 1 gets 2 x 0.5 = 1.
    mesh->GetSizes()->GetData()[1] = 2.0f;
    mesh->SetSizeScale(0.5f);
    // The mesh stands at (0, 0, -1): corners are in its frame.
    Transform world;
    // Instance positions are world positions, while the vertices are written relative to the mesh:
    // (1, 2, -10) less (0, 0, -1) is (1, 2, -9). The world transform must therefore be set before
    // the update.
    world.SetTranslate(Vector3f(0, 0, -1));
    mesh->SetWorld(world);
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateInstances(camera.Get());
    // A = (right + up) x 0.5, B = (up - right) x 0.5.
    const Vector3f m0(1, 2, -9);
    ExpectNear(Corner(*mesh, 0), m0 - Vector3f(-0.5f, 0.5f, 0), "corner 0");
    ExpectNear(Corner(*mesh, 1), m0 + Vector3f(0.5f, 0.5f, 0), "corner 1");
    ExpectNear(Corner(*mesh, 2), m0 + Vector3f(-0.5f, 0.5f, 0), "corner 2");
    ExpectNear(Corner(*mesh, 3), m0 - Vector3f(0.5f, 0.5f, 0), "corner 3");
    // Vertex 5 is corner 1 of the second quad, which lies at plus right plus up from the centre.
    ExpectNear(Corner(*mesh, 5), Vector3f(-3, 0, -19) + Vector3f(1, 1, 0), "second quad, size 2");
    // Two active quads take 2 x 6 indices; the third slot is allocated but not drawn.
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 12);
    // The update also stores the camera's world transform as the previous one.
    EXPECT_EQ(mesh->GetPreviousCamera(), camera->GetWorld());
}

TEST(DecalInstanceMesh, MotionQuadStretchesAlongTheMotion)
{
    Ptr<DecalInstanceMesh> mesh(new DecalInstanceMesh(1, nullptr, 1));
    mesh->SetActiveQuantity(1);
    mesh->SetBillboardMode(DecalInstanceMesh::BM_MOTION_QUAD);
    mesh->GetPositions()->GetData()[0] = Vector3f(0, 0, -10);
    // The half length of the quad is the motion's length plus the size, 2 + 1 = 3, while the half
    // width stays at the size, 1. Corner 0 is thus at (-3, -1, -10) and corner 2 at (3, 1, -10).
    mesh->GetMotionVectors()->GetData()[0] = Vector3f(2, 0, 0);
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateInstances(camera.Get());
    // e = (0, 0, 1), d = (1, 0, 0), side = e x d = (0, 1, 0), P = (3, 0, 0).
    const Vector3f m(0, 0, -10);
    ExpectNear(Corner(*mesh, 0), m - Vector3f(3, 1, 0), "corner 0");
    ExpectNear(Corner(*mesh, 1), m + Vector3f(3, -1, 0), "corner 1");
    ExpectNear(Corner(*mesh, 2), m + Vector3f(3, 1, 0), "corner 2");
    ExpectNear(Corner(*mesh, 3), m - Vector3f(3, -1, 0), "corner 3");
}

TEST(DecalInstanceMesh, StreaksBehindTheCameraTakeNoQuadAndStillOnesAreSprites)
{
    Ptr<DecalInstanceMesh> mesh(new DecalInstanceMesh(3, nullptr, 1));
    mesh->SetActiveQuantity(3);
    mesh->SetBillboardMode(DecalInstanceMesh::BM_STREAK);
    mesh->SetInverseFrameTime(60.0);
    // The camera looks down -z, so a positive z is behind it. This instance must be left out
    // completely, not drawn as an empty quad.
    mesh->GetPositions()->GetData()[0] = Vector3f(0, 0, 10); // behind
    mesh->GetPositions()->GetData()[1] = Vector3f(0, 0, -10); // still
    mesh->GetPositions()->GetData()[2] = Vector3f(1, 0, -10);
    mesh->GetMotionVectors()->GetData()[2] = Vector3f(0.5f, 0, 0);
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateInstances(camera.Get());
    // Quads are packed without gaps: with instance 0 hidden, instance 1 takes vertices 0 to 3 and
    // instance 2 takes 4 to 7. The corner numbers below follow that drawn order, while the hidden
    // flags are indexed by instance.
    EXPECT_EQ(mesh->GetDrawnQuantity(), 2);
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 12);
    EXPECT_EQ(mesh->GetHidden()[0], 1);
    EXPECT_EQ(mesh->GetHidden()[1], 0);
    // The still instance is packed first, oriented by the camera's axes:
    // corners m + F' + S' ... with F = up and side = right.
    ExpectNear(Corner(*mesh, 0), Vector3f(1, 1, -10), "still, corner 0");
    ExpectNear(Corner(*mesh, 2), Vector3f(-1, -1, -10), "still, corner 2");
    // The moving one is stretched along x on screen, beyond its size.
    const Vector3f a = Corner(*mesh, 4);
    const Vector3f c = Corner(*mesh, 6);
    // An unstretched quad of size 1 is 2 units wide, as the still one shows with x from -1 to 1,
    // so anything wider proves the stretch.
    EXPECT_GT(std::fabs(a.x - c.x), 2.0f);
}

TEST(DecalInstanceMesh, SortModeOneListsBackToFront)
{
    Ptr<DecalInstanceMesh> mesh(new DecalInstanceMesh(4, nullptr, 1));
    mesh->SetActiveQuantity(4);
    // 5 and 5.01 are close enough to share a bucket, which tests that the sort is stable: instance
    // 0 stays ahead of instance 3 although 3 is slightly farther away.
    const float distances[4] = {5.0f, 50.0f, 500.0f, 5.01f};
    for (int32_t i = 0; i < 4; ++i)
        mesh->GetPositions()->GetData()[i] = Vector3f(0, 0, -distances[i]);
    mesh->SetSortMode(1);
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->SortInstances(camera.Get());
    // Beyond 100 units everything shares the last bucket; equal buckets keep
    // the order the instances came in.
    EXPECT_EQ(mesh->GetSortedIndices(), (std::vector<int32_t>{2, 1, 0, 3}));
    // Mode 0 has to restore the plain instance order, not leave the earlier sorted list in place.
    mesh->SetSortMode(0);
    mesh->SortInstances(camera.Get());
    EXPECT_EQ(mesh->GetSortedIndices(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(DecalInstanceMesh, AtlasFramesPickTheirCells)
{
    // Three divisions along each side give 3 x 3 = 9 cells, each a third of the texture wide.
    Ptr<DecalInstanceMesh> mesh(new DecalInstanceMesh(2, nullptr, 3));
    EXPECT_EQ(mesh->GetFrameCount(), 9);
    EXPECT_FLOAT_EQ(mesh->GetCellWidth(), 0.33333334f);
    mesh->SetActiveQuantity(2);
    mesh->GetPositions()->GetData()[0] = Vector3f(0, 0, -5);
    mesh->GetPositions()->GetData()[1] = Vector3f(0, 0, -6);
    // Frame 5 sits in column 5 % 3 = 2 and row 5 / 3 = 1, so ua is 2/3 and va is 1/3. Instance 0
    // keeps frame 0, the cell at the origin.
    mesh->GetFrames()->GetData()[1] = 5;
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateInstances(camera.Get());
    // Texture coordinates are read from the vertex data of the mesh's first effect, not from the
    // mesh's own vertices where the positions are.
    VertexInterface* own = mesh->GetEffect(0)->GetVertexData();
    VertexAccess* uv = own->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 0, false);
    const float w = 1.0f / 3.0f;
    // Frame 5: column 2, row 1; corners (ua, va + h), (ua, va), (ua + w, va), (ua + w, va + h).
    EXPECT_FLOAT_EQ(uv->Get<Vector2f>(4)->x, 2 * w);
    EXPECT_FLOAT_EQ(uv->Get<Vector2f>(4)->y, 2 * w);
    EXPECT_FLOAT_EQ(uv->Get<Vector2f>(6)->x, 3 * w);
    EXPECT_FLOAT_EQ(uv->Get<Vector2f>(6)->y, w);
    EXPECT_FLOAT_EQ(uv->Get<Vector2f>(1)->y, 0.0f);
    own->ReleaseVertexAccess(uv);
}

TEST(DecalInstanceMesh, ColoursFadeWithDistanceAndOpacity)
{
    Ptr<DecalInstanceMesh> mesh(new DecalInstanceMesh(2, nullptr, 1));
    mesh->SetActiveQuantity(2);
    mesh->GetPositions()->GetData()[0] = Vector3f(0, 0, -15);
    mesh->GetPositions()->GetData()[1] = Vector3f(0, 0, -5);
    // The colour parameter blends between the two ends of the colour range: 0.5 between (0, 0, 0)
    // and (1, 1, 0.5) gives (0.5, 0.5, 0.25). Instance 1 keeps the default and shows the upper
    // end.
    mesh->GetColorParameters()->GetData()[0] = 0.5f;
    mesh->GetAlphas()->GetData()[0] = 0.8f;
    mesh->SetColorRange(Vector3f(0, 0, 0), Vector3f(1, 1, 0.5f));
    // The fade runs from full opacity at 10 units to none at 20, so the instance at 15 units loses
    // half.
    mesh->SetFarFade(10.0f, 20.0f);
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateInstances(camera.Get());
    VertexInterface* own = mesh->GetEffect(0)->GetVertexData();
    VertexAccess* colors = own->GetVertexAccess(VertexInterface::READ, VD::USAGE_COLOR, 0, false);
    // Instance 0: rgb (0.5, 0.5, 0.25), alpha 0.8 x (1 - 0.5) = 0.4.
    EXPECT_EQ(*colors->Get<uint32_t>(0), Renderer::PackColorDefault(0.5f, 0.5f, 0.25f, 0.4f));
    // All corners of a quad share one colour; vertex 3 is the last corner of instance 0.
    EXPECT_EQ(*colors->Get<uint32_t>(3), *colors->Get<uint32_t>(0));
    // Instance 1 is nearer than the fade: full opacity.
    EXPECT_EQ(*colors->Get<uint32_t>(4), Renderer::PackColorDefault(1.0f, 1.0f, 0.5f, 1.0f));
    own->ReleaseVertexAccess(colors);

    // Far fading alone leaves rgb as it is and changes only alpha. With near fading on, rgb is
    // multiplied as well: at 5 units of a 0 to 10 range, (1, 1, 0.5) becomes (0.5, 0.5, 0.25).
    mesh->SetFadeNear(true);
    mesh->SetNearFade(0.0f, 10.0f);
    mesh->UpdateInstances(camera.Get());
    // The earlier access was released before the update rewrote the colours, so a new one is
    // needed to read them.
    colors = own->GetVertexAccess(VertexInterface::READ, VD::USAGE_COLOR, 0, false);
    // Instance 1 at 5 units: near step 0.5, premultiplied by opacity x fade.
    EXPECT_EQ(*colors->Get<uint32_t>(4), Renderer::PackColorDefault(0.5f, 0.5f, 0.25f, 0.5f));
    own->ReleaseVertexAccess(colors);
}

TEST(DecalInstanceMesh, ManyInstancesNeverGetSixteenBitHardwareIndices)
{
    // 100 quads use 400 vertices, well within two-byte indices. A two-byte index reaches vertex
    // 65,535, which is exactly filled by 16,384 quads; one quad more needs four bytes.
    Ptr<DecalInstanceMesh> small(new DecalInstanceMesh(100, nullptr, 1));
    EXPECT_EQ(small->GetHardwareIndexSize(), 2);
    // 16,385 quads need 65,540 vertices.
    Ptr<DecalInstanceMesh> large(new DecalInstanceMesh(16385, nullptr, 1));
    EXPECT_EQ(large->GetVertices()->GetMaxVertexQuantity(), 65540);
    EXPECT_EQ(large->GetHardwareIndexSize(), 4);
}

TEST(DecalInstanceMesh, PreDrawHandsTheCameraToTheFirstController)
{
    Ptr<DecalInstanceMesh> mesh(new DecalInstanceMesh(1, nullptr, 1));
    Ptr<HookRecorder> hook(new HookRecorder());
    mesh->AttachController(hook.Get());
    Ptr<PerspectiveCamera> camera = Eye();
    // PreDraw has to find the hook through the attached controller, and must call it once, not
    // once per instance or per effect.
    mesh->PreDraw(camera.Get());
    ASSERT_EQ(hook->cameras.size(), 1u);
    EXPECT_EQ(hook->cameras[0], camera.Get());
}

TEST(DecalInstanceMesh, RecordRoundTripsAndRefusesCountsPastTheMaximum)
{
    Ptr<DecalInstanceMesh> mesh(new DecalInstanceMesh(5, nullptr, 2));
    mesh->SetName("spray");
    mesh->SetActiveQuantity(3);
    mesh->GetPositions()->GetData()[2] = Vector3f(1, 2, 3);
    mesh->GetSizes()->GetData()[1] = 4.0f;
    mesh->SetBillboardMode(DecalInstanceMesh::BM_STREAK_PREVIOUS);
    std::vector<uint8_t> bytes = SaveOne(mesh.Get());
    Ptr<Object> loaded = LoadOne(bytes);
    DecalInstanceMesh* copy = As<DecalInstanceMesh>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetActiveQuantity(), 3);
    EXPECT_EQ(copy->GetMaxQuantity(), 5);
    EXPECT_EQ(copy->GetAtlasDivisions(), 2);
    EXPECT_EQ(copy->GetFrameCount(), 4);
    EXPECT_EQ(copy->GetBillboardMode(), DecalInstanceMesh::BM_STREAK_PREVIOUS);
    EXPECT_EQ(copy->GetPositions()->GetData()[2], Vector3f(1, 2, 3));
    EXPECT_EQ(copy->GetSizes()->GetData()[1], 4.0f);
    // The hidden flags are sized by the maximum of 5, not by the 3 active instances, so raising
    // the active quantity after loading stays within the array.
    EXPECT_EQ(copy->GetHidden().size(), 5u);
    Stream stream;
    // Equal stored sizes show that the loaded copy would write as many bytes as the original.
    EXPECT_EQ(copy->GetDiskUsed(stream), mesh->GetDiskUsed(stream));

    // ActiveQuantity 3 and MaxQuantity 5 stand side by side in the record.
    const uint8_t pattern[8] = {3, 0, 0, 0, 5, 0, 0, 0};
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
    // Stops the test here if the run is missing, since the next step writes through the iterator.
    ASSERT_NE(found, bytes.end());
    const int32_t tooMany = 6;
    // Only the active quantity is overwritten, making it 6 of at most 5. The load must then fail
    // as a whole and return null, rather than clamp the count.
    std::memcpy(&*found, &tooMany, 4);
    EXPECT_EQ(LoadOne(bytes), nullptr);
}

TEST(GeomInstanceMesh, CopiesTheSourceToEachInstanceInFrontOfTheCamera)
{
    Ptr<LMesh> source = Triangle();
    Ptr<GeomInstanceMesh> mesh(new GeomInstanceMesh(source.Get(), 4));
    EXPECT_EQ(mesh->GetVerticesPerInstance(), 3);
    EXPECT_EQ(mesh->GetIndicesPerInstance(), 3);
    mesh->SetActiveQuantity(3);
    mesh->GetPositions()->GetData()[0] = Vector3f(0, 0, -5);
    mesh->GetPositions()->GetData()[1] = Vector3f(0, 0, 5); // behind
    mesh->GetPositions()->GetData()[2] = Vector3f(2, 0, -7);
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateInstances(camera.Get());
    // Instance 1 is behind the camera and is skipped, so the vertices of instance 2 follow
    // straight after those of instance 0, at 3 to 5.
    EXPECT_EQ(mesh->GetDrawnQuantity(), 2);
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 6);
    EXPECT_EQ(mesh->GetHidden()[1], 1);
    EXPECT_EQ(Corner(*mesh, 1), Vector3f(1, 0, -5));
    EXPECT_EQ(Corner(*mesh, 3), Vector3f(2, 0, -7));
    // Vertex 5 is the source's third vertex moved by instance 2: (0, 1, 0) + (2, 0, -7). The
    // copies are only moved, not turned to the camera, and such small whole numbers allow exact
    // comparison.
    EXPECT_EQ(Corner(*mesh, 5), Vector3f(2, 1, -7));
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::READ, false);
    // Each copy's indices are shifted by the vertices already written: source index 1 plus 3 gives
    // 4. The shift follows drawn copies, not instance numbers.
    EXPECT_EQ(*indices->Get<int32_t>(4), 4);
    mesh->GetIndices()->ReleaseIndexAccess(indices);
}

TEST(GeomInstanceMesh, SwayMovesVerticesByTheirHeight)
{
    Ptr<LMesh> source = Triangle();
    Ptr<GeomInstanceMesh> mesh(new GeomInstanceMesh(source.Get(), 1));
    mesh->SetActiveQuantity(1);
    mesh->GetPositions()->GetData()[0] = Vector3f(0, 0, -5);
    mesh->SetSway(true);
    // A fixed time makes the sway repeatable. At 2.0 the top moves by sin(2) x 0.3, about 0.273,
    // in x and by sin(1.6) x 0.3, about 0.3, in z.
    mesh->SetTime(2.0);
    Ptr<PerspectiveCamera> camera = Eye();
    // The offset grows with the height of the source vertex, so at height 0 it vanishes and the
    // foot can be compared exactly.
    mesh->UpdateInstances(camera.Get());
    // The foot (height 0) stays; the top (0, 1, -5) sways.
    EXPECT_EQ(Corner(*mesh, 0), Vector3f(0, 0, -5));
    const Vector3f top = Corner(*mesh, 2);
    EXPECT_FLOAT_EQ(top.x, std::sin(2.0f + 0.0f) * 0.3f);
    EXPECT_FLOAT_EQ(top.z, -5.0f + std::sin(2.0f * 0.3f + 1.0f) * 0.3f);
}

} // namespace InstanceMeshTestLocal
